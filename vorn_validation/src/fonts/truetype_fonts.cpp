/*
 * Decides the TrueType encoding and cmap findings for one font dictionary.
 * `Scanner::inspect_truetype_font` reads the descriptor's symbolic flag, gets the declared
 * encoding from `truetype_encoding` and the embedded program's cmap records from
 * `truetype_cmap_summary`, then adds failures to the scanner's finding lists, one list per
 * profile. `truetype_encoding` calls `differences_are_unicode_compliant`, which judges a
 * /Differences array's names through a per-array cache in `FontStreams` and then looks for a (3,1)
 * cmap record in the /FontFile2 program. Each resolution error is passed up as is rather than
 * turned into a finding.
 */
#include "fonts/truetype_fonts.hpp"

#include <unordered_set>

#include <fmt/format.h>

#include "document/font_encodings.hpp"
#include "document/object_resolution.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_inspection.hpp"
#include "fonts/unicode_maps.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using platform::ReaderDocument;

// A glyph name that some predefined table gives to a code, a Symbol glyph name or ".notdef".
bool is_known_glyph_name(std::string_view name) {
  // Built once on first call: the union of every name the four predefined tables give to codes 0
  // to 255; a code with no name in a table adds nothing.
  static const std::unordered_set<std::string_view> kTableNames = [] {
    std::unordered_set<std::string_view> names;
    using font_encodings::PredefinedEncoding;
    for (const auto table : {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman,
                             PredefinedEncoding::MacExpert, PredefinedEncoding::WinAnsi}) {
      for (int code = 0; code < 256; ++code) {
        if (const auto found = font_encodings::glyph_name(table, static_cast<std::uint8_t>(code)))
          names.insert(*found);
      }
    }
    return names;
  }();
  return name == ".notdef" || is_symbol_glyph_name(name) || kTableNames.contains(name);
}

// The names of a /Differences array: yes when there is at least one and every item that is not
// an integer is a known glyph name.
PdfResult<bool> differences_names_known(const ReaderDocument& document,
                                        const platform::PdfArray& items,
                                        const SafetyLimits& limits) {
  // Stays false for an array of integers only, so such an array counts as not naming known glyphs.
  bool any_name = false;
  for (const auto& item : items) {
    // An integer item is a starting code, not a name, and is skipped; a resolution error stops the
    // whole judgement.
    const auto code = resolved_integer(document, item, limits);
    if (!code) return std::unexpected(code.error());
    if (*code) continue;
    const auto resolved =
        object_resolution::resolve_optional(document, item, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    // An item that resolves to nothing or to a non-name fails the array just as an unknown name
    // does.
    const std::string* name = *resolved != nullptr ? (*resolved)->as_name() : nullptr;
    if (name == nullptr || !is_known_glyph_name(*name)) return false;
    any_name = true;
  }
  return any_name;
}

}  // namespace

PdfResult<bool> differences_are_unicode_compliant(FontStreams& streams, const PdfDictionary& font,
                                                  const PdfDictionary& encoding) {
  const auto& document = streams.document;
  const auto& limits = streams.limits;
  const auto* entry = encoding.find("Differences");
  // No /Differences entry leaves nothing to judge, so the encoding passes; a null value passes
  // likewise below.
  if (entry == nullptr) return true;
  const auto differences =
      object_resolution::resolve_optional(document, *entry, limits.max_reference_depth);
  if (!differences) return std::unexpected(differences.error());
  if (*differences == nullptr || (*differences)->is_null()) return true;
  const auto* items = (*differences)->as_array();
  // An entry that is not an array, or an empty array, fails.
  if (items == nullptr || items->empty()) return false;
  // Fonts often share one /Differences array: its names are judged once.
  const auto known = streams.parsed<bool>(
      items, ParsedKind::DifferencesNames, [&]() -> PdfResult<std::shared_ptr<const bool>> {
        const auto judged = differences_names_known(document, *items, limits);
        if (!judged) return std::unexpected(judged.error());
        return std::make_shared<const bool>(*judged);
      });
  if (!known) return std::unexpected(known.error());
  // Unknown names fail before any font program is read.
  if (!**known) return false;

  const auto descriptor = font_descriptor_dictionary(document, font, limits);
  if (!descriptor) return std::unexpected(descriptor.error());
  // Without a descriptor or an embedded /FontFile2 there is no cmap to check, so known names alone
  // pass.
  if (*descriptor == nullptr) return true;
  const auto file = resolved_stream_entry(document, **descriptor, "FontFile2", limits);
  if (!file) return std::unexpected(file.error());
  if (!*file) return true;
  const auto program = truetype_program(streams, *(*file)->stream);
  if (!program) return std::unexpected(program.error());
  // A stream that did not parse as an sfnt program fails.
  if (!(*program)->view) return false;
  const auto& view = *(*program)->view;
  // Passes only if some encoding record is (3,1): records (1,0) and (3,1) pass, records (1,0) and
  // (3,0) fail.
  for (std::size_t i = 0; i < view.encoding_record_count(); ++i) {
    const auto record = view.encoding_record(i);
    if (record.platform == 3 && record.encoding == 1) return true;
  }
  return false;
}

PdfResult<TrueTypeEncoding> truetype_encoding(FontStreams& streams, const PdfDictionary& font) {
  const auto& document = streams.document;
  const auto& limits = streams.limits;
  // The defaults (no name, no differences, compliant) are returned as they are when /Encoding is
  // absent, resolves to nothing, or is neither a name nor a dictionary.
  TrueTypeEncoding result;
  const auto* entry = font.find("Encoding");
  if (entry == nullptr) return result;
  const auto encoding =
      object_resolution::resolve_optional(document, *entry, limits.max_reference_depth);
  if (!encoding) return std::unexpected(encoding.error());
  if (*encoding == nullptr) return result;
  // A name encoding has no differences, so those fields keep their defaults.
  if (const std::string* name = (*encoding)->as_name()) {
    result.name = *name;
    return result;
  }
  const PdfDictionary* dictionary = (*encoding)->as_dictionary();
  if (dictionary == nullptr) return result;
  auto base = resolved_name(document, *dictionary, "BaseEncoding", limits);
  if (!base) return std::unexpected(base.error());
  // A dictionary without /BaseEncoding leaves `name` empty.
  result.name = std::move(*base);
  if (const auto* differences = dictionary->find("Differences")) {
    const auto resolved =
        object_resolution::resolve_optional(document, *differences, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    // A null /Differences counts as absent.
    result.has_differences = *resolved != nullptr && !(*resolved)->is_null();
  }
  // Runs even without /Differences; in that case it returns true.
  const auto compliant = differences_are_unicode_compliant(streams, font, *dictionary);
  if (!compliant) return std::unexpected(compliant.error());
  result.differences_unicode_compliant = *compliant;
  return result;
}

PdfResult<std::optional<CmapSummary>> truetype_cmap_summary(FontStreams& streams,
                                                            const PdfDictionary* descriptor) {
  // No descriptor, no /FontFile2, an unparsed program or no cmap all give no summary, which
  // callers tell apart from a summary with zero records.
  if (descriptor == nullptr) return std::optional<CmapSummary>();
  const auto file =
      resolved_stream_entry(streams.document, *descriptor, "FontFile2", streams.limits);
  if (!file) return std::unexpected(file.error());
  if (!*file) return std::optional<CmapSummary>();
  const auto program = truetype_program(streams, *(*file)->stream);
  if (!program) return std::unexpected(program.error());
  const auto& view = (*program)->view;
  if (!view || !view->cmap) return std::optional<CmapSummary>();
  CmapSummary summary;
  summary.records = view->encoding_record_count();
  for (std::size_t i = 0; i < summary.records; ++i) {
    const auto record = view->encoding_record(i);
    // The flags stay set once any record matches; `records` counts every record, including several
    // that point at one subtable.
    summary.has_symbol = summary.has_symbol || (record.platform == 3 && record.encoding == 0);
    summary.has_unicode = summary.has_unicode || (record.platform == 3 && record.encoding == 1);
  }
  return std::optional<CmapSummary>(summary);
}

PdfResult<void> Scanner::inspect_truetype_font(const platform::PdfDictionary& font,
                                               std::optional<PdfObjectId> object_id,
                                               std::string_view description) {
  // Each finding names the font by object id and description; `list` picks the profile.
  const auto add = [&](std::vector<RuleFailure>& list, std::string_view detail) {
    list.push_back(font_failure(object_id, description, detail));
  };
  const auto descriptor = font_descriptor_dictionary(document, font, limits);
  if (!descriptor) return std::unexpected(descriptor.error());
  bool symbolic = false;
  if (*descriptor != nullptr) {
    const auto flags = object_resolution::resolved_integer(document, **descriptor, "Flags",
                                                           limits.max_reference_depth);
    if (!flags) return std::unexpected(flags.error());
    // Bit 3 (value 4) of /Flags is the symbolic flag; a missing /Flags leaves the font
    // non-symbolic.
    symbolic = *flags && (**flags & 4) != 0;
  }
  const auto encoding = truetype_encoding(streams, font);
  if (!encoding) return std::unexpected(encoding.error());

  if (symbolic) {
    // Fires when /Encoding is a name or a dictionary with /BaseEncoding; a dictionary without one
    // leaves `name` empty and passes.
    if (encoding->name)
      add(findings.invalid_symbolic_truetype_encodings, "is symbolic but specifies an /Encoding");
    const auto summary = truetype_cmap_summary(streams, *descriptor);
    if (!summary) return std::unexpected(summary.error());
    // A count other than one goes to the first list; the PDF/A-2 list also gets it only when no
    // (3,0) record exists. Records (1,0) and (3,1) land in both lists, records (1,0) and (3,0)
    // only in the first.
    if (*summary && (*summary)->records != 1) {
      const auto detail =
          fmt::format("is symbolic but its embedded TrueType program contains {} cmap subtables",
                      (*summary)->records);
      add(findings.invalid_symbolic_truetype_cmaps, detail);
      if (!(*summary)->has_symbol) add(findings.invalid_symbolic_truetype_cmaps_pdfa2, detail);
    }
    // A symbolic font skips every non-symbolic rule below.
    return {};
  }

  const auto embedded = font_is_embedded(streams, font);
  if (!embedded) return std::unexpected(embedded.error());
  const auto summary = truetype_cmap_summary(streams, *descriptor);
  if (!summary) return std::unexpected(summary.error());
  // Only an embedded program with a readable cmap has its subtables checked.
  if (*embedded && *summary) {
    const auto& cmaps = **summary;
    constexpr std::string_view kTemplate =
        "is non-symbolic but its embedded TrueType program has {} cmap subtables{}";
    // Zero records fail (with none, `has_symbol` is always false), and so does a lone (3,0)
    // record.
    if (!cmaps.has_symbol && cmaps.records == 0) {
      add(findings.invalid_nonsymbolic_truetype_cmaps,
          fmt::format(fmt::runtime(kTemplate), cmaps.records, " and no Microsoft Symbol cmap"));
    } else if (cmaps.has_symbol && cmaps.records == 1) {
      add(findings.invalid_nonsymbolic_truetype_cmaps,
          fmt::format(fmt::runtime(kTemplate), cmaps.records,
                      " including a Microsoft Symbol cmap"));
    }
  }
  constexpr std::string_view kPdfA =
      "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";
  constexpr std::string_view kPdfUa =
      "is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding mapping "
      "to the Adobe Glyph "
      "List and Microsoft Unicode cmap";
  // A missing name compares unequal to both, so a font without a named encoding fails all three
  // profiles and skips the checks below.
  if (encoding->name != "MacRomanEncoding" && encoding->name != "WinAnsiEncoding") {
    add(findings.invalid_nonsymbolic_truetype_encodings, kPdfA);
    add(findings.invalid_nonsymbolic_truetype_encodings_pdfa2, kPdfA);
    add(findings.invalid_nonsymbolic_truetype_encodings_pdfua1, kPdfUa);
    return {};
  }
  // Differences over a named base always fail the first profile; the PDF/A-2 and PDF/UA-1 lists
  // get a finding only when a name is unknown or the program lacks a (3,1) record.
  if (encoding->has_differences) {
    add(findings.invalid_nonsymbolic_truetype_encodings, kPdfA);
    if (!encoding->differences_unicode_compliant) {
      add(findings.invalid_nonsymbolic_truetype_encodings_pdfa2, kPdfA);
      add(findings.invalid_nonsymbolic_truetype_encodings_pdfua1, kPdfUa);
      return {};
    }
  }
  // An otherwise passing encoding still fails PDF/UA-1 when an embedded program has no readable
  // cmap or no (3,1) record.
  if (*embedded && (!*summary || !(*summary)->has_unicode)) {
    add(findings.invalid_nonsymbolic_truetype_encodings_pdfua1, kPdfUa);
  }
  return {};
}

}  // namespace vorn::font_embedding
