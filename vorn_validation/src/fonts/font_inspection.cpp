/*
 * Records each font that content execution saw showing text, once per resource key, and runs the
 * font passes over what was recorded. `inspect` passes every execution font to
 * `Scanner::record_font`, which follows a Type 0 font to its first descendant and calls
 * `record_one` at each step. `record_one` checks the dictionary on the first selection of a key;
 * later selections only append bytes and runs to that key's `FontUse` in `uses`. Once recording
 * ends, each use gets its unique shown bytes and enters `fonts`, the passes run in a fixed order
 * on the shared `Scanner`, and `failures` is rebuilt from the uses.
 */
#include "fonts/font_inspection.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "fonts/composite_fonts.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_streams.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;

// A font whose /Subtype is not one of these is never recorded, so it gets neither dictionary
// checks nor an unembedded-font finding.
constexpr std::array<std::string_view, 7> kAcceptedSubtypes = {
    "Type1", "MMType1", "TrueType", "Type3", "Type0", "CIDFontType0", "CIDFontType2"};

void add_text_runs(FontUse& use, const FontTextRuns& runs) {
  use.text_runs.reserve(use.text_runs.size() + runs.size());
  // Stores pointers to the runs, not copies, so `runs` must outlive the use.
  for (const auto& run : runs) use.text_runs.push_back(&run);
}

void add_shown_bytes(FontUse& use, const content_support::ShownBytes& bytes) {
  // Empty byte sets are not kept, so `has_shown_bytes` is true only when some selection actually
  // showed bytes.
  if (!bytes.empty()) use.shown_bytes.push_back(&bytes);
}

}  // namespace

std::string FontUse::joined_shown_bytes() const {
  std::string out;
  // Joins the selections in the order they were recorded.
  for (const auto* bytes : shown_bytes) out += bytes->joined();
  return out;
}

RuleFailure font_failure(std::optional<PdfObjectId> object_id, std::string_view description,
                         std::string_view detail) {
  // For example, description "font F1" and detail "has a missing or invalid /BaseFont" give "font
  // F1 has a missing or invalid /BaseFont".
  return RuleFailure{object_id, fmt::format("{} {}", description, detail)};
}

ResourceKey object_key(const PdfObject& object, std::string_view context) {
  // A reference keys by its object id, so every selection of one indirect font meets the same
  // `FontUse`.
  if (const auto id = object.as_reference()) return ResourceKey::indirect(*id);
  // For example, context "X/descendant 0" gives the direct key "X/descendant 0/direct".
  return ResourceKey::direct(fmt::format("{}/direct", context));
}

std::string describe_descendant(const PdfObject& object, std::string_view parent_description) {
  if (const auto id = object.as_reference()) {
    return fmt::format("descendant font object {} {}", id->object_number, id->generation);
  }
  return fmt::format("direct descendant font of {}", parent_description);
}

PdfResult<void> Scanner::record_font(const SelectedFont& selected, std::int64_t rendering_mode,
                                     const content_support::ShownBytes& shown_bytes,
                                     const FontTextRuns& text_runs) {
  // A composite font leads to its first descendant, which may itself be composite: the chain is
  // followed in a loop (a chain of composite fonts in a hostile file never deepens the call
  // stack), and the composite fonts on the chain are kept so that a chain that comes back to one
  // of them ends there.
  std::set<ResourceKey> active;
  SelectedFont current = selected;
  const content_support::ShownBytes no_bytes;
  const content_support::ShownBytes* bytes = &shown_bytes;
  const FontTextRuns no_runs;
  const FontTextRuns* runs = &text_runs;
  for (;;) {
    const auto recorded = record_one(current, rendering_mode, *bytes, *runs);
    if (!recorded) return std::unexpected(recorded.error());
    // The loop stops at a key seen before (nullopt), at an object that was not recorded, and at
    // any subtype other than Type0.
    if (!*recorded || (*recorded)->subtype != "Type0") return {};
    if (!active.insert(current.key).second) return {};
    const PdfDictionary& font = *(*recorded)->dictionary;
    const auto* descendants_entry = font.find("DescendantFonts");
    if (descendants_entry == nullptr) return {};
    const auto descendants = object_resolution::resolve_optional(document, *descendants_entry,
                                                                 limits.max_reference_depth);
    if (!descendants) return std::unexpected(descendants.error());
    if (*descendants == nullptr || (*descendants)->as_array() == nullptr ||
        (*descendants)->as_array()->empty()) {
      return {};
    }
    // Only the first descendant is followed; any others in /DescendantFonts are never recorded.
    const PdfObject& first = (*descendants)->as_array()->front();
    SelectedFont descendant{object_key(first, current.description + "/descendant 0"), first,
                            describe_descendant(first, current.description)};
    current = std::move(descendant);
    // The shown bytes and text runs stay with the Type 0 font; its descendant is recorded with
    // empty ones.
    bytes = &no_bytes;
    runs = &no_runs;
  }
}

PdfResult<std::optional<Scanner::Recorded>> Scanner::record_one(
    const SelectedFont& selected, std::int64_t rendering_mode,
    const content_support::ShownBytes& shown_bytes, const FontTextRuns& text_runs) {
  // For a known key, the runs are always added, while bytes are added only for visible text. The
  // use's `visible` flag keeps the value from its first recording.
  if (const auto known = uses.find(selected.key); known != uses.end()) {
    add_text_runs(known->second, text_runs);
    if (rendering_mode != 3) add_shown_bytes(known->second, shown_bytes);
    return std::nullopt;
  }
  const auto resolved =
      object_resolution::resolve_optional(document, selected.object, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfDictionary* font = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
  // A non-dictionary is not stored in `uses`, so a later selection of the same key tries the
  // resolution again.
  if (font == nullptr) return std::nullopt;
  const auto subtype_name = resolved_name(document, *font, "Subtype", limits);
  if (!subtype_name) return std::unexpected(subtype_name.error());
  if (!*subtype_name) return std::nullopt;
  const std::string subtype = utf8::lossy_utf8(**subtype_name);
  if (std::ranges::find(kAcceptedSubtypes, subtype) == kAcceptedSubtypes.end()) return std::nullopt;
  const auto object_id = selected.key.object_id();

  // The checks run before the use is stored, so a check error leaves the key unrecorded and ends
  // the whole inspection.
  if (auto checked = inspect_font_dictionary(*font, object_id, selected.description, subtype);
      !checked) {
    return std::unexpected(checked.error());
  }
  if (subtype == "Type1" || subtype == "MMType1") {
    if (auto checked = inspect_type1_subset_font(*font, object_id, selected.description);
        !checked) {
      return std::unexpected(checked.error());
    }
  }
  if (subtype == "TrueType") {
    if (auto checked = inspect_truetype_font(*font, object_id, selected.description); !checked) {
      return std::unexpected(checked.error());
    }
  }
  if (subtype == "Type0") {
    if (auto checked =
            inspect_composite_font(*font, object_id, selected.description, rendering_mode);
        !checked) {
      return std::unexpected(checked.error());
    }
  }
  bool embedded = false;
  // Type 3 and Type 0 fonts keep `embedded` false; the final failure loop leaves out these two
  // subtypes.
  if (subtype != "Type3" && subtype != "Type0") {
    const auto found = font_is_embedded(streams, *font);
    if (!found) return std::unexpected(found.error());
    embedded = *found;
  }
  FontUse use;
  use.object = selected.object;
  use.dictionary = font;
  use.object_id = object_id;
  use.description = selected.description;
  use.subtype = subtype;
  use.embedded = embedded;
  use.visible = rendering_mode != 3;
  add_shown_bytes(use, shown_bytes);
  add_text_runs(use, text_runs);
  // The key enters `uses` only after every check has passed, and a composite font is then followed
  // by `record_font`.
  uses.emplace(selected.key, std::move(use));
  return Recorded{font, subtype};
}

PdfResult<std::shared_ptr<const std::string>> Scanner::cached_font_stream(
    const PdfObject& /*referring*/, const platform::PdfStream& stream) {
  // `referring` is unused; decoding and counting are shared through `streams`, keyed by the
  // stream.
  return streams.bytes(stream);
}

PdfResult<std::shared_ptr<const CachedType1Program>> Scanner::cached_type1_program(
    const PdfObject& /*referring*/, const platform::PdfStream& stream) {
  // The parsed program is cached under the stream's address and `ParsedKind::Type1Program`, so
  // each /FontFile stream is read once.
  return streams.parsed<CachedType1Program>(
      &stream, ParsedKind::Type1Program,
      [&]() -> PdfResult<std::shared_ptr<const CachedType1Program>> {
        auto bytes = streams.bytes(stream);
        if (!bytes) return std::unexpected(bytes.error());
        return std::make_shared<const CachedType1Program>(std::move(*bytes));
      });
}

PdfResult<std::shared_ptr<const CachedCffProgram>> Scanner::cached_cff_program(
    const PdfObject& /*referring*/, const platform::PdfStream& stream) {
  return cff_program(streams, stream);
}

PdfResult<FontEmbeddingSummary> inspect(const platform::ReaderDocument& document,
                                        const ContentExecutionSummary& execution,
                                        const content_support::DecodedContentCache& decoded_content,
                                        const SafetyLimits& limits, InspectionNeed need) {
  // Without font uses, only the document-wide scan of embedded CMaps runs. The failures are then
  // just the content's missing fonts, with no unembedded-font findings.
  if (need == InspectionNeed::NotApplicable) {
    FontStreams streams(document, limits, execution.decoded_content_bytes, decoded_content);
    auto oversized = inspect_all_embedded_cmap_cids(streams);
    if (!oversized) return std::unexpected(oversized.error());
    FontEmbeddingSummary summary;
    summary.oversized_cmap_cids = std::move(*oversized);
    summary.excessive_graphics_state_nesting = execution.excessive_graphics_state_nesting;
    summary.failures = execution.missing_fonts;
    return summary;
  }
  Scanner scanner(document, limits, execution.decoded_content_bytes, decoded_content);
  scanner.findings.excessive_graphics_state_nesting = execution.excessive_graphics_state_nesting;
  for (const auto& font : execution.fonts) {
    const SelectedFont selected{font.key, font.object, font.description};
    if (auto recorded =
            scanner.record_font(selected, font.rendering_mode, font.shown_bytes, font.text_runs);
        !recorded) {
      return std::unexpected(recorded.error());
    }
  }
  scanner.fonts.reserve(scanner.uses.size());
  // For example, selections showing bytes 0x41 0x42 and 0x41 set bits 65 and 66, so
  // `unique_shown_bytes` becomes {65, 66}.
  for (auto& [key, use] : scanner.uses) {
    std::bitset<256> shown;
    for (const auto* bytes : use.shown_bytes) shown |= bytes->values();
    for (std::size_t byte = 0; byte < shown.size(); ++byte) {
      if (shown[byte]) use.unique_shown_bytes.insert(static_cast<std::uint8_t>(byte));
    }
    // The unique bytes are set on the use before it is handed to `fonts`.
    scanner.fonts.emplace_back(use);
  }
  // This is the first pass, so `rendered_cids` is filled before each later pass runs.
  if (auto checked = scanner.cache_rendered_cids(); !checked)
    return std::unexpected(checked.error());
  auto oversized = inspect_all_embedded_cmap_cids(scanner.streams);
  if (!oversized) return std::unexpected(oversized.error());
  scanner.findings.oversized_cmap_cids = std::move(*oversized);
  if (auto checked = scanner.inspect_rendered_notdef_glyphs(); !checked)
    return std::unexpected(checked.error());
  if (auto checked = scanner.inspect_pdfua1_notdef_glyphs(); !checked)
    return std::unexpected(checked.error());
  // This list is sorted and deduplicated after the CMap scan and the two .notdef passes, and
  // before the glyph passes.
  sort_and_deduplicate(scanner.findings.invalid_cmap_cids);
  if (auto checked = scanner.inspect_rendered_truetype_glyphs(); !checked)
    return std::unexpected(checked.error());
  if (auto checked = scanner.inspect_rendered_type1_glyphs(); !checked)
    return std::unexpected(checked.error());
  if (auto checked = scanner.inspect_rendered_type3_glyphs(); !checked)
    return std::unexpected(checked.error());
  sort_and_deduplicate(scanner.findings.notdef_glyphs);
  sort_and_deduplicate(scanner.findings.notdef_glyphs_pdfua1);
  if (auto checked = scanner.inspect_rendered_cff_type1_glyphs(); !checked)
    return std::unexpected(checked.error());
  if (auto checked = scanner.inspect_rendered_cidfont_glyphs(); !checked)
    return std::unexpected(checked.error());
  if (auto checked = scanner.inspect_rendered_unicode_mappings(); !checked)
    return std::unexpected(checked.error());
  if (auto checked = scanner.inspect_unicode_values(); !checked)
    return std::unexpected(checked.error());
  if (auto checked = scanner.inspect_unicode_pua_actual_text(); !checked)
    return std::unexpected(checked.error());
  if (auto checked = scanner.inspect_rendered_type1_subset_charsets(); !checked)
    return std::unexpected(checked.error());
  if (auto checked = scanner.inspect_cid_subset_sets(); !checked)
    return std::unexpected(checked.error());

  // The findings move into the summary. `failures` is then cleared and rebuilt from the uses in
  // key order, followed by the missing fonts.
  FontEmbeddingSummary summary = std::move(scanner.findings);
  summary.failures.clear();
  for (auto& [key, use] : scanner.uses) {
    // A font counts as unembedded only when its first recording was visible, it holds no valid
    // program, and it is neither Type 3 nor Type 0.
    if (use.visible && !use.embedded && use.subtype != "Type3" && use.subtype != "Type0") {
      summary.failures.push_back(RuleFailure{use.object_id, std::move(use.description)});
    }
  }
  // Text shown with a font the file does not hold is not embedded either.
  summary.failures.insert(summary.failures.end(), execution.missing_fonts.begin(),
                          execution.missing_fonts.end());
  return summary;
}

}  // namespace vorn::font_embedding
