/*
 * Checks five rule groups against one InspectionSummary per case: colour spaces, level A language,
 * Unicode names, Unicode mapping and values, and private use and .notdef. run starts each case
 * from a passing document and passing inspections for the profile, lets fill plant findings, then
 * calls the single rule group and compares the failures and the check count. The cases show which
 * lists each PDF/A part reads. They also show how the findings of one rule join into one failure
 * with the first message, keeping an object ID only when the findings share it. Direct findings
 * get a prefix naming them as direct.
 */
#include "engine/rules/color_language_unicode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/passing_summaries.hpp"
#include "engine/rules/expected_failures.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;
using testing::direct_finding;
using testing::ExpectedFailure;
using testing::finding;

using RuleGroup = void (*)(const RuleContext&, ValidationFailures&);

struct Case {
  const char* name;
  ValidationProfile profile;
  RuleGroup rules;
  // Writes the case's findings into the otherwise passing summary; an empty lambda leaves it
  // passing.
  std::function<void(InspectionSummary&)> fill;
  std::vector<ExpectedFailure> expected;
  // The number of findings the group reads for this profile, not the number of failures.
  std::uint64_t checks;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The passing baseline means the only failures are those planted by fill.
    const PdfDocument document = testing::passing_document(c.profile);
    InspectionSummary inspections = testing::passing_inspections();
    c.fill(inspections);
    ValidationFailures failures;
    c.rules(RuleContext{document, inspections, c.profile, std::nullopt}, failures);
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

TEST(ColorLanguageUnicodeRules, ColorSpaces) {
  // Only the PDF/A-2 ICC list gets a finding, with no object. Parts 2 and 3 report it with a
  // "direct profile: " prefix, while PDF/A-1 ignores it.
  const auto direct_icc = [](InspectionSummary& s) {
    s.icc_based.failures_pdfa2 = {direct_finding("ICC profile has version 5.0")};
  };
  run({
      {"nothing found", P::PdfA2b, validate_color_spaces, [](InspectionSummary&) {}, {}, 0},
      {"direct profile under PDF/A-2b",
       P::PdfA2b,
       validate_color_spaces,
       direct_icc,
       {{"PDFA1B-ICCBASED-001", "direct profile: ICC profile has version 5.0"}},
       1},
      {"PDF/A-1b reads the PDF/A-1 list only", P::PdfA1b, validate_color_spaces, direct_icc, {}, 0},
      {"indirect profiles under PDF/A-1b",
       P::PdfA1b,
       validate_color_spaces,
       [](InspectionSummary& s) {
         // Two findings on the same object 7 0 give one failure that keeps that object and counts
         // two checks.
         s.icc_based.failures = {finding("ICC profile 7 0 has version 4.0", 7),
                                 finding("ICC profile 7 0 has version 4.0", 7)};
       },
       {{"PDFA1B-ICCBASED-001", "ICC profile 7 0 has version 4.0", PdfObjectId{7, 0}}},
       2},
      {"component counts for every part",
       P::PdfA3u,
       validate_color_spaces,
       [](InspectionSummary& s) {
         // A direct finding comes first and object 9 0 second. The failure takes the first message
         // with its prefix and, since the objects differ, no object ID.
         s.icc_based.component_failures = {
             direct_finding("ICC profile has 3 components, the space 4"),
             finding("ICC profile 9 0 has 1 component", 9)};
       },
       {{"PDFA1B-ICCBASED-COMPONENTS-001",
         "direct profile: ICC profile has 3 components, the space 4"}},
       2},
      {"DeviceN components: PDF/A-1 list",
       P::PdfA1a,
       validate_color_spaces,
       [](InspectionSummary& s) {
         // Under PDF/A-1a only the PDF/A-1 component list counts; the _pdfa2 list, the colorants
         // and the separations add no failure and no check.
         s.icc_based.invalid_devicen_components = {
             direct_finding("DeviceN space has 9 components")};
         s.icc_based.invalid_devicen_components_pdfa2 = {
             direct_finding("DeviceN space has 33 components")};
         s.icc_based.invalid_devicen_colorants = {finding("DeviceN 4 0 lacks Colorants", 4)};
         s.icc_based.inconsistent_separations = {finding("Separation 5 0 differs", 5)};
       },
       {{"PDFA1B-DEVICEN-COMPONENTS-001", "direct DeviceN space: DeviceN space has 9 components"}},
       1},
      {"DeviceN and Separation under PDF/A-2u",
       P::PdfA2u,
       validate_color_spaces,
       [](InspectionSummary& s) {
         // Under PDF/A-2u the _pdfa2 component list replaces the PDF/A-1 one, and colorants and
         // separations become rules of their own. The two separation findings join into one
         // failure, for four checks in all.
         s.icc_based.invalid_devicen_components = {
             direct_finding("DeviceN space has 9 components")};
         s.icc_based.invalid_devicen_components_pdfa2 = {
             direct_finding("DeviceN space has 33 components")};
         s.icc_based.invalid_devicen_colorants = {
             direct_finding("DeviceN spot colourant lacks Colorants")};
         // Separation messages get no "direct" prefix, unlike the DeviceN messages.
         s.icc_based.inconsistent_separations = {direct_finding("Separation /Spot differs"),
                                                 direct_finding("Separation /Spot differs")};
       },
       {{"PDFA1B-DEVICEN-COMPONENTS-001", "direct DeviceN space: DeviceN space has 33 components"},
        {"PDFA1B-DEVICEN-COLORANTS-001",
         "direct DeviceN space: DeviceN spot colourant lacks Colorants"},
        {"PDFA1B-SEPARATION-CONSISTENCY-001", "Separation /Spot differs"}},
       4},
  });
}

TEST(ColorLanguageUnicodeRules, LevelALanguage) {
  // Each language list has a PDF/A-1 form and a _pdfa23 form. Structure findings and content
  // findings give separate failures under the same rule ID.
  const auto both = [](InspectionSummary& s) {
    StructureTreeSummary& tree = s.document_features.structure_tree;
    tree.language_failures = {finding("structure element 8 0 has /Lang \"x\"", 8)};
    tree.language_failures_pdfa23 = {finding("structure element 8 0 has /Lang \"1x\"", 8)};
    s.content.language_failures = {direct_finding("page 1 marked content has /Lang \"y\"")};
    s.content.language_failures_pdfa23 = {direct_finding("page 1 marked content has /Lang \"1y\""),
                                          direct_finding("page 2 marked content has /Lang \"1y\"")};
  };
  // PDF/A-3a reads the _pdfa23 lists: one structure finding and two content findings make three
  // checks, and the content failure takes its first message and no object.
  run({
      {"structure and content under PDF/A-3a",
       P::PdfA3a,
       validate_level_a_language,
       both,
       {{"PDFA1A-LANG-001", "structure element 8 0 has /Lang \"1x\"", PdfObjectId{8, 0}},
        {"PDFA1A-LANG-001", "page 1 marked content has /Lang \"1y\""}},
       3},
      {"PDF/A-1a reads the PDF/A-1 lists",
       P::PdfA1a,
       validate_level_a_language,
       both,
       {{"PDFA1A-LANG-001", "structure element 8 0 has /Lang \"x\"", PdfObjectId{8, 0}},
        {"PDFA1A-LANG-001", "page 1 marked content has /Lang \"y\""}},
       2},
      {"content only",
       P::PdfA2a,
       validate_level_a_language,
       [](InspectionSummary& s) {
         s.content.language_failures_pdfa23 = {direct_finding("span has /Lang \"\"")};
       },
       {{"PDFA1A-LANG-001", "span has /Lang \"\""}},
       1},
  });
}

TEST(ColorLanguageUnicodeRules, UnicodeNames) {
  // Resource-name and structure-type findings feed one rule, so under PDF/A-2b they join. The
  // failure takes the first message, and since objects 6 0 and 9 0 differ it has no object ID.
  const auto both = [](InspectionSummary& s) {
    s.unicode_names.failures = {finding("font 6 0 /BaseFont is not UTF-8", 6)};
    s.document_features.structure_tree.invalid_unicode_structure_types = {
        finding("structure type of 9 0 is not UTF-8", 9)};
  };
  run({
      {"resource and structure names joined",
       P::PdfA2b,
       validate_unicode_names,
       both,
       {{"PDFA1B-UNICODE-NAME-001", "font 6 0 /BaseFont is not UTF-8"}},
       2},
      {"structure names alone",
       P::PdfA3u,
       validate_unicode_names,
       [](InspectionSummary& s) {
         // On its own, the structure finding keeps its object, 9 0.
         s.document_features.structure_tree.invalid_unicode_structure_types = {
             finding("structure type of 9 0 is not UTF-8", 9)};
       },
       {{"PDFA1B-UNICODE-NAME-001", "structure type of 9 0 is not UTF-8", PdfObjectId{9, 0}}},
       1},
      {"not a PDF/A-1 rule", P::PdfA1b, validate_unicode_names, both, {}, 0},
  });
}

TEST(ColorLanguageUnicodeRules, UnicodeMappingAndValues) {
  const RuleFailure type3 = finding("Type 3 font 11 0 code 65 has no Unicode value", 11);
  const RuleFailure truetype = finding("font 12 0 code 66 has no Unicode value", 12);
  // The Type 3 finding is both a mapping failure and an exemption, which leaves no mapping failure
  // under parts 2 and 3; the value finding stands on its own.
  const auto exempt_only = [type3](InspectionSummary& s) {
    s.font_embedding.invalid_unicode_mappings = {type3};
    s.font_embedding.unicode_mapping_type3_exemptions = {type3};
    s.font_embedding.invalid_unicode_values = {finding("font 12 0 maps code 1 to U+FFFE", 12)};
  };
  // The mapping list holds the Type 3 finding twice and the other font once. Exempting the Type 3
  // finding drops both copies, so one finding and one check remain.
  const auto exempt_and_kept = [type3, truetype](InspectionSummary& s) {
    s.font_embedding.invalid_unicode_mappings = {type3, truetype, type3};
    s.font_embedding.unicode_mapping_type3_exemptions = {type3};
  };
  // Under PDF/A-1a the exempt Type 3 finding still counts, and the value finding is never read.
  run({
      {"exempt Type 3 findings under PDF/A-2u",
       P::PdfA2u,
       validate_unicode_mapping_and_values,
       exempt_only,
       {{"PDFA1B-UNICODE-VALUE-001", "font 12 0 maps code 1 to U+FFFE", PdfObjectId{12, 0}}},
       1},
      {"kept findings are counted alone",
       P::PdfA3a,
       validate_unicode_mapping_and_values,
       exempt_and_kept,
       {{"PDFA1A-UNICODE-MAPPING-001", "font 12 0 code 66 has no Unicode value",
         PdfObjectId{12, 0}}},
       1},
      {"PDF/A-1a takes the list whole and has no value rule",
       P::PdfA1a,
       validate_unicode_mapping_and_values,
       exempt_only,
       {{"PDFA1A-UNICODE-MAPPING-001", "Type 3 font 11 0 code 65 has no Unicode value",
         PdfObjectId{11, 0}}},
       1},
      {"PDF/A-1b has neither rule",
       P::PdfA1b,
       validate_unicode_mapping_and_values,
       exempt_and_kept,
       {},
       0},
      {"PDF/A-2b has neither rule",
       P::PdfA2b,
       validate_unicode_mapping_and_values,
       exempt_and_kept,
       {},
       0},
  });
}

TEST(ColorLanguageUnicodeRules, PrivateUseAndNotdef) {
  // One private-use finding and two .notdef findings on objects 12 0 and 13 0; the .notdef failure
  // keeps only the first message and has no object.
  const auto both = [](InspectionSummary& s) {
    s.font_embedding.unicode_pua_without_actual_text = {
        finding("font 12 0 maps code 7 to U+E000", 12)};
    s.font_embedding.notdef_glyphs = {finding("font 12 0 shows .notdef", 12),
                                      finding("font 13 0 shows .notdef", 13)};
  };
  // Here only PDF/A-2a reads the private-use list, while both part 2 levels read .notdef. Part 1
  // reads neither, so the check counts run 3, 2, 0 and 0.
  run({
      {"PDF/A-2a: both rules",
       P::PdfA2a,
       validate_private_use_and_notdef,
       both,
       {{"PDFA1A-UNICODE-PUA-ACTUALTEXT-001", "font 12 0 maps code 7 to U+E000",
         PdfObjectId{12, 0}},
        {"PDFA1B-NOTDEF-GLYPH-001", "font 12 0 shows .notdef"}},
       3},
      {"PDF/A-2u: .notdef only",
       P::PdfA2u,
       validate_private_use_and_notdef,
       both,
       {{"PDFA1B-NOTDEF-GLYPH-001", "font 12 0 shows .notdef"}},
       2},
      {"PDF/A-1a: neither", P::PdfA1a, validate_private_use_and_notdef, both, {}, 0},
      {"PDF/A-1b: neither", P::PdfA1b, validate_private_use_and_notdef, both, {}, 0},
  });
}

}  // namespace
}  // namespace vorn::validation
