#pragma once

// The font inspection: every font with which content showed text is recorded once per
// resource (a composite font together with its descendant CIDFont), its dictionary is checked,
// and the passes over the recorded fonts run in a fixed order. The result names no rule; the
// engine turns its lists into rule failures.
//
// Checked today: the font dictionaries (/Type, /BaseFont, /FirstChar, /LastChar, /Widths, the
// subtype of the embedded font file) and whether each visible font embeds a program that opens
// as the kind its descriptor promises. The passes over embedded CMaps, rendered glyphs, Unicode
// mappings and subset sets are not run yet: their lists stay empty.
//
// Errors: `ReferenceDepth` from object resolution and `FontDecodeLimit` from decoding a font
// file beyond `max_decoded_stream_size` end the inspection without a partial summary.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "content/content_summary.hpp"
#include "document/error.hpp"
#include "document/inspection_need.hpp"
#include "document/limits.hpp"
#include "document/object_resolution.hpp"
#include "fonts/font_summary.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// The font inspection of one validation. With `NotApplicable` only the findings that do not
// depend on content come back (the content's graphics-state nesting findings, copied).
PdfResult<FontEmbeddingSummary> inspect(const platform::ReaderDocument& document,
                                        const ContentExecutionSummary& execution, const SafetyLimits& limits,
                                        InspectionNeed need);

// One font aggregated over its selections (one per resource key).
struct FontUse {
  platform::PdfObject object;  // as the content selected it, unresolved
  std::optional<PdfObjectId> object_id;
  std::string description;
  std::optional<std::string> subtype;
  bool embedded = false;
  // The rendering mode of the first recording was not 3 (invisible text).
  bool visible = false;
  std::string shown_bytes;
  std::set<std::uint8_t> unique_shown_bytes;
  struct ShownText {
    std::string shown_bytes;
    bool actual_text_present = false;
    std::optional<PdfObjectId> page_object_id;
    std::optional<std::int64_t> marked_content_id;
  };
  std::vector<ShownText> shown_text_actual_text;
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
RuleFailure font_failure(std::optional<PdfObjectId> object_id, std::string_view description, std::string_view detail);

// The key of a font object: indirect for a reference, otherwise direct named "{context}/direct".
ResourceKey object_key(const platform::PdfObject& object, std::string_view context);

// "descendant font object {} {}" for a reference, else "direct descendant font of {parent}".
std::string describe_descendant(const platform::PdfObject& object, std::string_view parent_description);

// Stable sort by object id (findings without one first) and description bytes, then drop each
// finding equal in both to the one before it.
void sort_and_deduplicate(std::vector<RuleFailure>& findings);

// The worker record of one inspection, handed to every pass.
class Scanner {
 public:
  Scanner(const platform::ReaderDocument& document, const SafetyLimits& limits)
      : document(document), limits(limits) {}

  // Records one selection of a font: the first selection of a key checks the font dictionary
  // and, for a composite font, records its first descendant CIDFont under its own key; later
  // selections add their shown bytes and text runs.
  PdfResult<void> record_font(const SelectedFont& selected, std::int64_t rendering_mode, std::string_view shown_bytes,
                              const std::vector<FontTextRun>& text_runs);

  // The dictionary checks of one recorded font (see fonts/font_dictionaries.cpp).
  PdfResult<void> inspect_font_dictionary(const platform::PdfDictionary& font, std::optional<PdfObjectId> object_id,
                                          std::string_view description, std::string_view subtype);

  const platform::ReaderDocument& document;
  const SafetyLimits& limits;
  // In key order: the order of every pass and of the unembedded-font findings.
  std::map<ResourceKey, FontUse> uses;
  // The findings; `failures` is filled at the end from `uses`.
  FontEmbeddingSummary findings;

 private:
  // Records the font of `selected` when its key is new; none when it was not recorded (known key,
  // unusable object or subtype), else the font dictionary and its subtype.
  struct Recorded {
    const platform::PdfDictionary* dictionary = nullptr;
    std::string subtype;
  };
  PdfResult<std::optional<Recorded>> record_one(const SelectedFont& selected, std::int64_t rendering_mode,
                                                std::string_view shown_bytes,
                                                const std::vector<FontTextRun>& text_runs);
};

}  // namespace vorn::font_embedding
