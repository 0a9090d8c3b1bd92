/*
 * Turns a FontEmbeddingSummary into PDF/A font failures. validate_font_dictionaries runs the
 * findings rows of two tables one after the other, so failures follow table order. The second
 * table reuses ids from the first under other profile gates. The embedding rule is a single
 * Written row that builds its own message. list_font_rules registers both tables and that row in
 * the same order.
 */
#include "engine/rules/fonts.hpp"

#include <optional>
#include <string>

#include "base/saturating.hpp"

namespace vorn::validation {
namespace {

using F = FontEmbeddingSummary;

// The font dictionary rules, in evaluation order.
const RuleRow<F> kFontDictionaryRows[] = {
    {.id = "PDFA1B-FONT-TYPE-001", .findings = every_pdfa(&F::invalid_types)},
    {.id = "PDFA1B-FONT-SUBTYPE-001", .findings = every_pdfa(&F::invalid_subtypes)},
    {.id = "PDFA1B-FONT-BASEFONT-001", .findings = every_pdfa(&F::invalid_base_fonts)},
    {.id = "PDFA1B-FONT-FIRSTCHAR-001", .findings = every_pdfa(&F::invalid_first_chars)},
    {.id = "PDFA1B-FONT-LASTCHAR-001", .findings = every_pdfa(&F::invalid_last_chars)},
    {.id = "PDFA1B-FONT-WIDTHS-001", .findings = every_pdfa(&F::invalid_widths)},
    {.id = "PDFA1B-FONT-FILE-SUBTYPE-001",
     .findings =
         by_pdfa_part(&F::invalid_font_file_subtypes, &F::invalid_font_file_subtypes_pdfa2)},
    {.id = "PDFA1B-TYPE0-CID-SYSTEM-INFO-001",
     .findings = by_pdfa_part(&F::incompatible_type0_system_info,
                              &F::incompatible_type0_system_info_pdfa2)},
    {.id = "PDFA1B-CIDTOGIDMAP-001",
     .findings = by_pdfa_part(&F::invalid_cid_to_gid_maps, &F::invalid_cid_to_gid_maps_pdfa2)},
    {.id = "PDFA1B-CMAP-EMBEDDING-001", .findings = pdfa_2_3_only(&F::unembedded_cmaps)},
    {.id = "PDFA1B-CMAP-WMODE-001", .findings = every_pdfa(&F::invalid_cmap_wmodes)},
    {.id = "PDFA1B-CMAP-CID-RANGE-001", .findings = every_pdfa(&F::invalid_cmap_cids)},
    {.id = "PDFA1B-CMAP-REFERENCE-001", .findings = pdfa_2_3_only(&F::invalid_cmap_references)},
    {.id = "PDFA1B-CMAP-MAX-CID-001", .findings = every_pdfa(&F::oversized_cmap_cids)},
    {.id = "PDFA1B-TYPE1-SUBSET-CHARSET-001",
     .findings =
         by_pdfa_part(&F::invalid_type1_subset_charsets, &F::invalid_type1_subset_charsets_pdfa2)},
    {.id = "PDFA1B-CID-SUBSET-CIDSET-001", .findings = every_pdfa(&F::invalid_cid_subset_cidsets)},
    {.id = "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001",
     .findings = by_pdfa_part(&F::invalid_nonsymbolic_truetype_encodings,
                              &F::invalid_nonsymbolic_truetype_encodings_pdfa2)},
    {.id = "PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001",
     .findings = every_pdfa(&F::invalid_symbolic_truetype_encodings)},
    {.id = "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001",
     .findings = by_pdfa_part(&F::invalid_symbolic_truetype_cmaps,
                              &F::invalid_symbolic_truetype_cmaps_pdfa2)},
    {.id = "PDFA1B-TRUETYPE-GLYPH-PRESENCE-001",
     .findings = every_pdfa(&F::missing_truetype_glyphs)},
    {.id = "PDFA1B-TYPE1-GLYPH-PRESENCE-001", .findings = every_pdfa(&F::missing_type1_glyphs)},
    {.id = "PDFA1B-TRUETYPE-GLYPH-WIDTH-001",
     .findings = every_pdfa(&F::inconsistent_truetype_widths)},
    {.id = "PDFA1B-GRAPHICS-STATE-NESTING-001",
     .findings = every_pdfa(&F::excessive_graphics_state_nesting)},
};

// After the table: the non-symbolic cmap findings have their own identifier under PDF/A-2/3;
// under PDF/A-1 they carry the encoding identifier, missing CIDSets the CIDSet identifier, and
// the CMap embedding rule reads every unembedded CMap.
const RuleRow<F> kFontDictionaryAdditions[] = {
    {.id = "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001",
     .findings = pdfa_2_3_only(&F::invalid_nonsymbolic_truetype_cmaps)},
    {.id = "PDFA1B-CID-SUBSET-CIDSET-001", .findings = pdfa_1_only(&F::missing_cid_subset_cidsets)},
    {.id = "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001",
     .findings = pdfa_1_only(&F::invalid_nonsymbolic_truetype_cmaps)},
    {.id = "PDFA1B-CMAP-EMBEDDING-001", .findings = pdfa_1_only(&F::unembedded_cmaps_pdfa1)},
};

// An aggregate whose message puts a fixed phrase before the first finding's description.
const RuleRow<F> kFontEmbeddingRow = {
    .id = "PDFA1B-FONT-EMBEDDING-001",
    .kind = RuleKind::Written,
    .profiles = kPdfa,
    .written = [](std::string_view id, const F& fonts, ValidationProfile,
                  ValidationFailures& failures) {
      // The lambda reads the summary's general failures list, and an empty list appends nothing
      // and counts nothing.
      const auto& findings = fonts.failures;
      if (findings.empty()) return;
      // joined_failure gives one description and one object for all findings, and the message puts
      // the fixed phrase in front of it. For example, a description "F1 on page 2" gives "font
      // program is not embedded for F1 on page 2".
      auto [description, object] = joined_failure(findings);
      failures.entries.push_back(failure(id, "font program is not embedded for " + description,
                                         object, FailureCategory::Conformance));
      // Only one failure entry is added, but failed_checks grows by the occurrence_count of every
      // finding.
      failures.failed_checks = saturating_add(failures.failed_checks, occurrence_count(findings));
    }};

}  // namespace

void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& fonts,
                                ValidationFailures& failures) {
  // The main table runs first, in its listed order.
  evaluate_rows<F>(kFontDictionaryRows, fonts, profile, failures);
  // The additions follow the whole table, so under PDF/A-1 a failure from
  // missing_cid_subset_cidsets comes after every table failure, even though it shares an id with a
  // table row.
  evaluate_rows<F>(kFontDictionaryAdditions, fonts, profile, failures);
}

// The row holds for every PDF/A profile, whose sequence alone calls this.
void validate_font_embedding(const FontEmbeddingSummary& font_embedding,
                             ValidationFailures& failures) {
  // The lambda ignores its profile argument, so the PdfA1b passed here matters only for the row's
  // kPdfa gate.
  evaluate_row(kFontEmbeddingRow, font_embedding, ValidationProfile::PdfA1b, failures);
}

// The addition rows are listed as well, so ids that appear in both tables enter the catalogue
// twice.
void list_font_rules(RuleCatalogue& catalogue) {
  list_rows(kFontDictionaryRows, catalogue);
  list_rows(kFontDictionaryAdditions, catalogue);
  list_row(kFontEmbeddingRow, catalogue);
}

}  // namespace vorn::validation
