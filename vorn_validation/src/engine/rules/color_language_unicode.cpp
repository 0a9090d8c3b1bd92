/*
 * Applies the level-A language, colour-space and Unicode rules of the PDF/A profiles to summaries
 * held in a RuleContext. Most functions pick one summary out of context.inspections and evaluate a
 * constant row or row table against it with context.profile. The Unicode name row is typed on
 * RuleContext itself, so its lambda can read two summaries at once. Rows that share an identifier
 * are kept apart because they read different summary types, and list_color_language_unicode_rules
 * lists every row in the order the validate functions use them.
 */
#include "engine/rules/color_language_unicode.hpp"

#include <vector>

namespace vorn::validation {
namespace {

using Tree = StructureTreeSummary;
using Content = ContentExecutionSummary;
using Colors = IccBasedSummary;
using Fonts = FontEmbeddingSummary;

// Invalid language tags of the structure tree, then those met in marked content: two separate
// aggregates under one identifier.
const RuleRow<Tree> kStructureLanguageRow = {
    .id = "PDFA1A-LANG-001",
    .kind = RuleKind::Located,
    .profiles = kLevelA,
    .findings = by_pdfa_part(&Tree::language_failures, &Tree::language_failures_pdfa23)};

// Has the same identifier and profiles as kStructureLanguageRow but is typed on the content
// summary, so validate_level_a_language evaluates it as a second row after the structure one.
const RuleRow<Content> kContentLanguageRow = {
    .id = "PDFA1A-LANG-001",
    .kind = RuleKind::Located,
    .profiles = kLevelA,
    .findings = by_pdfa_part(&Content::language_failures, &Content::language_failures_pdfa23)};

// Every row here is Located. The first four also carry a label naming what was inspected, while
// the Separation row has none.
const RuleRow<Colors> kColorSpaceRows[] = {
    {.id = "PDFA1B-ICCBASED-001",
     .kind = RuleKind::Located,
     .label = "direct profile",
     .findings = by_pdfa_part(&Colors::failures, &Colors::failures_pdfa2)},
    {.id = "PDFA1B-ICCBASED-COMPONENTS-001",
     .kind = RuleKind::Located,
     .label = "direct profile",
     .findings = every_pdfa(&Colors::component_failures)},
    {.id = "PDFA1B-DEVICEN-COMPONENTS-001",
     .kind = RuleKind::Located,
     .label = "direct DeviceN space",
     .findings = by_pdfa_part(&Colors::invalid_devicen_components,
                              &Colors::invalid_devicen_components_pdfa2)},
    {.id = "PDFA1B-DEVICEN-COLORANTS-001",
     .kind = RuleKind::Located,
     .label = "direct DeviceN space",
     .findings = pdfa_2_3_only(&Colors::invalid_devicen_colorants)},
    {.id = "PDFA1B-SEPARATION-CONSISTENCY-001",
     .kind = RuleKind::Located,
     .findings = pdfa_2_3_only(&Colors::inconsistent_separations)},
};

// One aggregate over the invalid resource names followed by the structure type names that are
// not UTF-8, in that order.
const RuleRow<RuleContext> kUnicodeNameRow = {
    .id = "PDFA1B-UNICODE-NAME-001",
    .kind = RuleKind::Written,
    .profiles = kPdfa23,
    .written = [](std::string_view id, const RuleContext& context, ValidationProfile,
                  ValidationFailures& failures) {
      // The tree is reached through document_features because this row receives the whole context
      // rather than one summary.
      const StructureTreeSummary& tree = context.inspections.document_features.structure_tree;
      aggregate_failures(joined_findings(context.inspections.unicode_names.failures,
                                         tree.invalid_unicode_structure_types),
                         id, failures);
    }};

// PDF/A-2/3 exempt some Type 3 glyphs from the mapping requirement; PDF/A-1a takes every finding.
const RuleRow<Fonts> kUnicodeRows[] = {
    {.id = "PDFA1A-UNICODE-MAPPING-001",
     .kind = RuleKind::Written,
     .profiles = kLevelAOrU,
     .written = [](std::string_view id, const Fonts& fonts, ValidationProfile profile,
                   ValidationFailures& failures) {
       // The row's profiles are kLevelAOrU, and this branch splits that set: PDF/A-1 profiles
       // aggregate the raw list, and any other profile aggregates the list with the Type 3
       // exemptions taken out.
       if (kPdfa1.contains(profile)) {
         aggregate_failures(fonts.invalid_unicode_mappings, id, failures);
       } else {
         aggregate_failures(without_exemptions(fonts.invalid_unicode_mappings,
                                               fonts.unicode_mapping_type3_exemptions),
                            id, failures);
       }
     }},
    {.id = "PDFA1B-UNICODE-VALUE-001",
     .profiles = kPdfa23LevelAOrU,
     .findings = every_pdfa(&Fonts::invalid_unicode_values)},
};

// Both rows add a .profiles narrowing: the private-use rule applies only to kPdfa23LevelA, and the
// .notdef rule to any kPdfa23 profile.
const RuleRow<Fonts> kPrivateUseAndNotdefRows[] = {
    {.id = "PDFA1A-UNICODE-PUA-ACTUALTEXT-001",
     .profiles = kPdfa23LevelA,
     .findings = every_pdfa(&Fonts::unicode_pua_without_actual_text)},
    {.id = "PDFA1B-NOTDEF-GLYPH-001",
     .profiles = kPdfa23,
     .findings = every_pdfa(&Fonts::notdef_glyphs)},
};

}  // namespace

void validate_level_a_language(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kStructureLanguageRow, context.inspections.document_features.structure_tree,
               context.profile, failures);
  evaluate_row(kContentLanguageRow, context.inspections.content, context.profile, failures);
}

void validate_color_spaces(const RuleContext& context, ValidationFailures& failures) {
  evaluate_rows<Colors>(kColorSpaceRows, context.inspections.icc_based, context.profile, failures);
}

void validate_unicode_names(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kUnicodeNameRow, context, failures);
}

// Both rows read the font embedding summary. The mapping row decides inside its lambda which
// profiles drop Type 3 exemptions, while the value row is limited by kPdfa23LevelAOrU.
void validate_unicode_mapping_and_values(const RuleContext& context, ValidationFailures& failures) {
  evaluate_rows<Fonts>(kUnicodeRows, context.inspections.font_embedding, context.profile,
                       failures);
}

void validate_private_use_and_notdef(const RuleContext& context, ValidationFailures& failures) {
  evaluate_rows<Fonts>(kPrivateUseAndNotdefRows, context.inspections.font_embedding,
                       context.profile, failures);
}

// Lists the rows in the same order the validate functions evaluate them, so the two
// PDFA1A-LANG-001 rows appear one after the other.
void list_color_language_unicode_rules(RuleCatalogue& catalogue) {
  list_row(kStructureLanguageRow, catalogue);
  list_row(kContentLanguageRow, catalogue);
  list_rows(kColorSpaceRows, catalogue);
  list_row(kUnicodeNameRow, catalogue);
  list_rows(kUnicodeRows, catalogue);
  list_rows(kPrivateUseAndNotdefRows, catalogue);
}

}  // namespace vorn::validation
