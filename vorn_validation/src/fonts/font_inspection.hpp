#pragma once

// The font inspection: every font with which content showed text is recorded once per
// resource (a composite font together with its descendant CIDFont), its dictionary is checked,
// and the passes over the recorded fonts run in a fixed order. The result names no rule; the
// engine turns its lists into rule failures.
//
// Checked today: the font dictionaries (/Type, /BaseFont, /FirstChar, /LastChar, /Widths, the
// subtype of the embedded font file), the encoding and cmap subtables of TrueType fonts, whether
// each visible font embeds a program that opens as
// the kind its descriptor promises, composite fonts (CIDSet of subsets, CIDToGIDMap, the CMap and
// its CIDSystemInfo, writing mode, references and CIDs) and the document-wide scan of embedded
// CMaps, the CIDs and .notdef glyphs of rendered text, the glyphs and widths of simple embedded
// TrueType fonts, the Unicode mappings of rendered text (ToUnicode CMaps and their values) and
// Private Use Area text without /ActualText, subset character sets (/CharSet, /CIDSet), and the
// glyphs and widths of Type 1, Type 3, Type1C, CIDFontType2 and CIDFontType0C fonts.
//
// Errors: `ReferenceDepth` from object resolution, `FontDecodeLimit` from decoding a font stream
// beyond `max_decoded_stream_size`, `TotalDecodedStreamLimit` when content and retained font
// streams pass `max_total_decoded_content_size`, and `UnicodeCmapMappingLimit` from a ToUnicode
// CMap end the inspection without a partial summary.

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "content/content_summary.hpp"
#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/inspection_need.hpp"
#include "document/limits.hpp"
#include "document/object_resolution.hpp"
#include "fonts/cff_program.hpp"
#include "fonts/cmap_program.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/font_summary.hpp"
#include "fonts/font_walk.hpp"
#include "fonts/simple_font_glyphs.hpp"
#include "fonts/type1_program.hpp"
#include "fonts/unicode_maps.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// The font inspection of one validation. `decoded_content` holds the streams that content
// execution decoded (`execution.decoded_content_bytes` counts them): a glyph procedure found
// there is not decoded again. `failures` ends with the content's text shown in fonts the file
// does not hold (`missing_fonts`, copied). With `NotApplicable` only the findings that do not
// depend on font uses come back (those and the graphics-state nesting findings, copied).
PdfResult<FontEmbeddingSummary> inspect(const platform::ReaderDocument& document,
                                        const ContentExecutionSummary& execution,
                                        const content_support::DecodedContentCache& decoded_content,
                                        const SafetyLimits& limits, InspectionNeed need);

// One font aggregated over its selections (one per resource key).
struct FontUse {
  platform::PdfObject object;  // as the content selected it, unresolved
  const platform::PdfDictionary* dictionary = nullptr;  // what `object` resolves to
  std::optional<PdfObjectId> object_id;
  std::string description;
  std::optional<std::string> subtype;
  bool embedded = false;
  // The rendering mode of the first recording was not 3 (invisible text).
  bool visible = false;
  // The bytes shown with the font, in order: those content execution recorded for each
  // selection that adds some (viewed, not copied; a font that is not composite keeps only their
  // values). `joined_shown_bytes` puts them in one string where a composite font's decoder needs
  // them whole; `unique_shown_bytes` serves whoever judges each byte.
  std::vector<const content_support::ShownBytes*> shown_bytes;
  std::set<std::uint8_t> unique_shown_bytes;
  // The text runs of every selection, as content execution recorded them.
  std::vector<const FontTextRun*> text_runs;
  bool has_shown_bytes() const { return !shown_bytes.empty(); }
  std::string joined_shown_bytes() const;
  // Absent: not computed; empty: the shown bytes did not decode; otherwise the CIDs in order.
  std::optional<std::vector<std::uint16_t>> rendered_cids;
  std::set<std::uint16_t> unique_rendered_cids;
};

// The input of one recording.
struct SelectedFont {
  ResourceKey key;
  platform::PdfObject object;
  std::string description;
};

// "{description} {detail}" with the font's object id.
RuleFailure font_failure(std::optional<PdfObjectId> object_id, std::string_view description,
                         std::string_view detail);

// The key of a font object: indirect for a reference, otherwise direct named "{context}/direct".
ResourceKey object_key(const platform::PdfObject& object, std::string_view context);

// "descendant font object {} {}" for a reference, else "direct descendant font of {parent}".
std::string describe_descendant(const platform::PdfObject& object,
                                std::string_view parent_description);

// The bit of `cid` in a /CIDSet (CID 0 is the high bit of the first byte); a CID beyond the data
// is not set.
bool cid_set_contains(std::string_view cid_set, std::uint16_t cid);

// The worker record of one inspection, handed to every pass.
class Scanner {
 public:
  // `decoded_before`: the content bytes decoded before, counted against the total;
  // `decoded_content`: the streams content execution decoded (see `FontStreams`).
  Scanner(const platform::ReaderDocument& document, const SafetyLimits& limits,
          std::uint64_t decoded_before,
          const content_support::DecodedContentCache& decoded_content)
      : document(document),
        limits(limits),
        streams(document, limits, decoded_before, decoded_content) {}

  // Records one selection of a font: the first selection of a key checks the font dictionary
  // and, for a composite font, records its first descendant CIDFont under its own key; later
  // selections add their shown bytes and text runs. The bytes and runs are viewed, not copied:
  // they must outlive the Scanner.
  PdfResult<void> record_font(const SelectedFont& selected, std::int64_t rendering_mode,
                              const content_support::ShownBytes& shown_bytes,
                              const FontTextRuns& text_runs);

  // The dictionary checks of one recorded font (see fonts/font_dictionary_checks.cpp).
  PdfResult<void> inspect_font_dictionary(const platform::PdfDictionary& font,
                                          std::optional<PdfObjectId> object_id,
                                          std::string_view description, std::string_view subtype);

  // The checks of a Type 0 font and its first descendant (see fonts/composite_fonts.cpp).
  PdfResult<void> inspect_composite_font(const platform::PdfDictionary& font,
                                         std::optional<PdfObjectId> object_id,
                                         std::string_view description, std::int64_t rendering_mode);
  // The encoding and cmap rules of a TrueType font (see fonts/truetype_fonts.cpp).
  PdfResult<void> inspect_truetype_font(const platform::PdfDictionary& font,
                                        std::optional<PdfObjectId> object_id,
                                        std::string_view description);
  // The CIDSystemInfo findings of a CIDFont (`font_info`) and its CMap (`cmap_info`).
  void record_type0_system_info(std::optional<PdfObjectId> object_id, std::string_view description,
                                const std::optional<CidSystemInfo>& font_info,
                                const std::optional<CidSystemInfo>& cmap_info);

  // The decoded bytes of a font stream, decoded once and counted once against
  // `max_total_decoded_content_size` (see fonts/font_streams.hpp). `referring` is the value that
  // led to the stream. Errors: `FontDecodeLimit`, `TotalDecodedStreamLimit`.
  PdfResult<std::shared_ptr<const std::string>> cached_font_stream(
      const platform::PdfObject& referring, const platform::PdfStream& stream);
  // The Type 1 program of a /FontFile stream, read once.
  PdfResult<std::shared_ptr<const CachedType1Program>> cached_type1_program(
      const platform::PdfObject& referring, const platform::PdfStream& stream);
  // The CFF program of a /FontFile3 stream, read once.
  PdfResult<std::shared_ptr<const CachedCffProgram>> cached_cff_program(
      const platform::PdfObject& referring, const platform::PdfStream& stream);
  // The parsed ToUnicode CMap of a stream (null when it is malformed), parsed once. Errors also
  // `UnicodeCmapMappingLimit` and `UnicodeCmapHeldLimit`.
  PdfResult<std::shared_ptr<const UnicodeCmap>> cached_unicode_cmap(
      const platform::PdfObject& referring, const platform::PdfStream& stream);
  // The Unicode checks of visible rendered text, and of the ToUnicode CMaps of the other fonts
  // (see fonts/unicode_maps.cpp).
  PdfResult<void> inspect_rendered_unicode_mappings();
  PdfResult<void> inspect_unicode_values();
  // Text mapped into the Private Use Area without /ActualText around it.
  PdfResult<void> inspect_unicode_pua_actual_text();
  // The font needs no ToUnicode CMap: a simple font on an unchanged MacRoman, MacExpert or
  // WinAnsi encoding, a Type 1 font whose glyphs are all standard Latin or all Symbol glyphs
  // (`program_encoding`: the encoding of its embedded Type 1 program, if any), or a Type 0 font on
  // one of the Adobe GB1, CNS1, Japan1 or Korea1 collections.
  PdfResult<bool> unicode_mapping_exception(WalkedFont& font,
                                            const Type1ProgramEncoding* program_encoding);
  // A font's /ToUnicode entry as the Unicode passes read it.
  struct ToUnicode {
    enum class State : std::uint8_t { Absent, Unresolved, NotAStream, Malformed, Read };
    State state = State::Absent;
    std::shared_ptr<const UnicodeCmap> map;  // when `Read`
  };
  PdfResult<ToUnicode> to_unicode(const platform::PdfDictionary& font);

  // The passes over rendered text (see fonts/rendered_glyphs.cpp): the CIDs of composite-font
  // text, the .notdef glyph in visible text and in any text-showing operation, and the glyphs and
  // widths of simple embedded TrueType fonts.
  PdfResult<void> cache_rendered_cids();
  // The codes that select .notdef in a simple font, by the road of its glyph passes
  // (fonts/simple_font_glyphs.hpp): for a Type 1 font with a program that reads, through its
  // names; for a TrueType font whose glyph road the checks follow, a /Differences .notdef and
  // every code that reaches no glyph; otherwise the codes that the font dictionary decides are
  // .notdef (for other TrueType and for Type 3 fonts: through /Differences). Read once per font.
  PdfResult<NotdefCodes> notdef_codes(WalkedFont& font);
  // The glyph road of a simple embedded TrueType font (`TrueTypeCodeGlyphs`); none for another
  // kind of use, a font that is not embedded, one without a descriptor or without a /FontFile2
  // whose sfnt view opens, and one whose encoding the road does not follow. Read once per font.
  PdfResult<std::optional<TrueTypeCodeGlyphs>> truetype_code_glyphs(WalkedFont& font);
  PdfResult<void> inspect_rendered_notdef_glyphs();
  PdfResult<void> inspect_pdfua1_notdef_glyphs();
  PdfResult<void> inspect_rendered_truetype_glyphs();
  // Subset character sets (see fonts/subset_sets.cpp): the /CharSet of a Type 1 subset at
  // recording, then the passes over rendered Type 1 glyphs and over CIDs.
  PdfResult<void> inspect_type1_subset_font(const platform::PdfDictionary& font,
                                            std::optional<PdfObjectId> object_id,
                                            std::string_view description);
  PdfResult<void> inspect_rendered_type1_subset_charsets();
  // The /CIDSet of a composite font's subset CIDFont sets every CID its visible text renders
  // and every CID its program holds (PDF/UA-1: the program's CIDs alone); at most one finding
  // per font and list.
  PdfResult<void> inspect_cid_subset_sets();
  // The CIDs for which an embedded CIDFont program holds a glyph (CID 0 left out): the charset of
  // a CIDFontType0C program, which a subset cuts down to the glyphs it keeps; the glyphs with
  // outlines that a CIDFontType2 /CIDToGIDMap reaches, since a TrueType subset keeps every glyph
  // id and empties the glyphs it drops. None when the program cannot be examined (no /CIDToGIDMap,
  // no glyph locations).
  PdfResult<std::optional<std::set<std::uint16_t>>> cid_font_program_cids(
      FontParts& cid_font, std::string_view subtype);
  // Glyph presence and widths of Type 1 programs, Type 3 fonts, Type1C programs and CIDFont
  // descendants (see fonts/glyph_widths.cpp). A shown CID 0 is the .notdef pass's one finding; a
  // CIDFontType2 descendant adds one for another CID that its /CIDToGIDMap leads to glyph 0.
  PdfResult<void> inspect_rendered_type1_glyphs();
  PdfResult<void> inspect_rendered_type3_glyphs();
  PdfResult<void> inspect_rendered_cidfont_glyphs();
  PdfResult<void> inspect_rendered_cff_type1_glyphs();
  PdfResult<void> inspect_rendered_cff_cidfont_glyphs(const FontUse& use, FontParts& cid_font);

  // What the passes read through a walked font (fonts/font_walk.hpp), each resolved at the first
  // request and kept: a font's descriptor (null: none) and the stream under `key` in it (none:
  // no descriptor, or no stream there); its embedded programs, null where there is none (a
  // TrueType program that does not open and a CFF program that does not parse count as none),
  // the CFF program of a /FontFile3 whose /Subtype is `file_subtype` (Type1C, CIDFontType0C);
  // and of a Type 0 font its first descendant CIDFont (null: none) and the decoder of its
  // /Encoding (null: none).
  PdfResult<const platform::PdfDictionary*> descriptor(FontParts& font);
  PdfResult<std::optional<StreamEntry>> descriptor_file(FontParts& font, std::string_view key);
  PdfResult<std::shared_ptr<const CachedType1Program>> embedded_type1_program(FontParts& font);
  PdfResult<std::shared_ptr<const TrueTypeProgram>> embedded_truetype_program(FontParts& font);
  PdfResult<std::shared_ptr<const CachedCffProgram>> embedded_cff_program(
      FontParts& font, std::string_view file_subtype);
  PdfResult<FontParts*> descendant(WalkedFont& font);
  PdfResult<std::shared_ptr<const CmapDecoder>> composite_decoder(WalkedFont& font);
  // A descriptor's /FontFile3 when it resolves to a stream whose /Subtype is `file_subtype`.
  PdfResult<std::optional<StreamEntry>> cff_font_file(const platform::PdfDictionary& descriptor,
                                                      std::string_view file_subtype);

  const platform::ReaderDocument& document;
  const SafetyLimits& limits;
  // Every stream decoded and parsed once, counted once against the total.
  FontStreams streams;
  // The bytes that the parsed ToUnicode maps hold together.
  std::uint64_t unicode_cmap_held_bytes = 0;
  // In key order: the order of every pass and of the unembedded-font findings.
  std::map<ResourceKey, FontUse> uses;
  // Each recorded font once, in key order: what every pass walks (fonts/font_walk.hpp).
  std::vector<WalkedFont> fonts;
  // The findings; `failures` is filled at the end from `uses`.
  FontEmbeddingSummary findings;

 private:
  // The /CIDSet of a composite font's subset CIDFont descendant.
  struct SubsetCidSet {
    FontParts* cid_font = nullptr;
    std::string subtype;
    std::shared_ptr<const std::string> bytes;
  };
  PdfResult<std::optional<SubsetCidSet>> subset_cid_set(WalkedFont& font);

  // Records the font of `selected` when its key is new; none when it was not recorded (known key,
  // unusable object or subtype), else the font dictionary and its subtype.
  struct Recorded {
    const platform::PdfDictionary* dictionary = nullptr;
    std::string subtype;
  };
  PdfResult<std::optional<Recorded>> record_one(const SelectedFont& selected,
                                                std::int64_t rendering_mode,
                                                const content_support::ShownBytes& shown_bytes,
                                                const FontTextRuns& text_runs);
};

}  // namespace vorn::font_embedding
