/*
 * Checks validate_ua_structure_elements and validate_ua_content_tagging on a passing PDF/UA-1
 * document whose inspection summary each case edits. A case gives its edit, the failures expected
 * in report order and the number of checks. The loop builds fresh fixtures and compares through
 * expect_failures. The cases pin down how repeated findings merge into one failure, when that
 * failure keeps an object id, and that failures follow the rule table rather than the order in
 * which the lists were filled.
 */
#include "engine/rules/ua_structure.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/passing_summaries.hpp"
#include "expected_failures.hpp"

namespace vorn::validation {
namespace {

using testing::ExpectedFailure;
using testing::finding;
using Case = testing::RuleCase<InspectionSummary>;

TEST(UaStructureRules, EveryRow) {
  const std::vector<Case> cases = {
      {"no findings", [](InspectionSummary&) {}, {}, 0},
      {"three TR findings on one object with one text",
       [](InspectionSummary& i) {
         // Three copies of one finding on object 7 give one failure that keeps object 7, while the
         // check count is 3, one per finding.
         i.document_features.structure_tree.tr_elements_not_contained_in_table_section.assign(
             3, finding(PdfObjectId{7, 0}, "TR"));
       },
       {{"PDFUA1-TR-PARENT-001", "TR", PdfObjectId{7, 0}}},
       3},
      {"three TR findings on different objects",
       [](InspectionSummary& i) {
         // With objects 7, 8 and 7, the merged failure takes the first finding's text "TR 7" and
         // drops the object id.
         i.document_features.structure_tree.tr_elements_not_contained_in_table_section = {
             finding(PdfObjectId{7, 0}, "TR 7"), finding(PdfObjectId{8, 0}, "TR 8"),
             finding(PdfObjectId{7, 0}, "TR 7")};
       },
       {{"PDFUA1-TR-PARENT-001", "TR 7", std::nullopt}},
       3},
      {"findings of rules far apart come in table order",
       [](InspectionSummary& i) {
         // The lists are filled heading, note, parent, headers but reported parent, headers, note,
         // heading. The note list's two findings, one without an object, give one failure without
         // an id. The checks total 1 + 2 + 1 + 1 = 5.
         StructureTreeSummary& f = i.document_features.structure_tree;
         f.heading_elements_with_h_in_presence_of_hn = {finding(PdfObjectId{20, 0}, "H and Hn")};
         f.note_elements_with_duplicate_id = {finding(PdfObjectId{21, 0}, "duplicate note"),
                                              finding(std::nullopt, "duplicate note")};
         f.structure_elements_missing_parent = {finding(PdfObjectId{22, 0}, "no parent")};
         f.table_cells_with_undefined_headers = {finding(std::nullopt, "undefined header")};
       },
       {{"PDFUA1-STRUCT-ELEMENT-PARENT-001", "no parent", PdfObjectId{22, 0}},
        {"PDFUA1-TABLE-HEADERS-UNDEFINED-001", "undefined header", std::nullopt},
        {"PDFUA1-NOTE-ID-UNIQUE-001", "duplicate note", std::nullopt},
        {"PDFUA1-HEADING-STRUCTURE-001", "H and Hn", PdfObjectId{20, 0}}},
       5},
      {"a filespec found by both walks fails twice, before the heading rules",
       [](InspectionSummary& i) {
         // Object 9 appears in both the document-features list and the actions list. The result is
         // two failures under one identifier, each with its own text, not merged. The optional
         // content rule reports first even though its list is filled last.
         i.document_features.file_specs_missing_or_empty_f_or_uf = {
             finding(PdfObjectId{9, 0}, "name tree entry")};
         i.actions.file_specs_missing_or_empty_f_or_uf = {
             finding(PdfObjectId{9, 0}, "launch action")};
         i.document_features.structure_tree.heading_elements_with_invalid_nesting = {
             finding(PdfObjectId{4, 0}, "H3 after H1")};
         i.document_features.optional_content_as_entries = {finding(PdfObjectId{5, 0}, "AS entry")};
       },
       {{"PDFUA1-OPTIONAL-CONTENT-AS-001", "AS entry", PdfObjectId{5, 0}},
        {"PDFUA1-FILE-SPEC-F-AND-UF-001", "name tree entry", PdfObjectId{9, 0}},
        {"PDFUA1-FILE-SPEC-F-AND-UF-001", "launch action", PdfObjectId{9, 0}},
        {"PDFUA1-HEADING-NESTING-001", "H3 after H1", PdfObjectId{4, 0}}},
       4},
  };
  for (const Case& c : cases) {
    const PdfDocument document = testing::passing_document(ValidationProfile::PdfUa1);
    InspectionSummary inspections = testing::passing_inspections();
    c.change(inspections);
    ValidationFailures failures;
    validate_ua_structure_elements(
        RuleContext{document, inspections, ValidationProfile::PdfUa1, std::nullopt}, failures);
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

// Builds the exact message expected from the form structure rule: form_message("(12, 0)", 2) gives
// "Form XObject (12, 0) contains marked content with MCIDs and is referenced 2 times; its semantic
// parent is not unique".
std::string form_message(const char* key, int count) {
  return std::string("Form XObject ") + key +
         " contains marked content with MCIDs and is referenced " + std::to_string(count) +
         " times; its semantic parent is not unique";
}

TEST(UaStructureRules, ContentTaggingAndFormStructure) {
  const std::vector<Case> cases = {
      {"form with MCIDs invoked once, form without MCIDs invoked three times",
       [](InspectionSummary& i) {
         // Neither form fails, so no checks are counted. One has MCIDs but only one reference; the
         // other has three references but no MCIDs.
         i.content.form_xobjects[PdfObjectId{12, 0}] = {.contains_mcid = true, .references = 1};
         i.content.form_xobjects[PdfObjectId{13, 0}] = {.contains_mcid = false, .references = 3};
       },
       {},
       0},
      {"two forms with MCIDs invoked more than once, in object order after the tagging lists",
       [](InspectionSummary& i) {
         // Object 40 1 is inserted first, yet the failures come as 12 0 then 40 1, after the
         // artifact and untagged-content failures.
         i.content.form_xobjects[PdfObjectId{40, 1}] = {.contains_mcid = true, .references = 3};
         i.content.form_xobjects[PdfObjectId{12, 0}] = {.contains_mcid = true, .references = 2};
         // Both untagged findings sit on object 3, but the expected failure has no object id and
         // takes the first text. With one artifact finding and two forms, the checks total 5.
         i.content.untagged_content = {finding(PdfObjectId{3, 0}, "untagged text"),
                                       finding(PdfObjectId{3, 0}, "untagged path")};
         i.content.artifacts_inside_tagged_content = {finding(std::nullopt, "artifact in P")};
       },
       {{"PDFUA1-ARTIFACT-NESTED-001", "artifact in P", std::nullopt},
        {"PDFUA1-CONTENT-TAGGING-001", "untagged text", std::nullopt},
        {"PDFUA1-FORM-STRUCTURE-001", form_message("(12, 0)", 2), PdfObjectId{12, 0}},
        {"PDFUA1-FORM-STRUCTURE-001", form_message("(40, 1)", 3), PdfObjectId{40, 1}}},
       5},
      {"tagged content inside an artifact",
       [](InspectionSummary& i) {
         // A single finding keeps its object id 3 in the failure.
         i.content.tagged_content_inside_artifacts = {finding(PdfObjectId{3, 0}, "MCID 4")};
       },
       {{"PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", "MCID 4", PdfObjectId{3, 0}}},
       1},
  };
  for (const Case& c : cases) {
    const PdfDocument document = testing::passing_document(ValidationProfile::PdfUa1);
    InspectionSummary inspections = testing::passing_inspections();
    c.change(inspections);
    ValidationFailures failures;
    // Only the content tagging rules run here, not the structure element rules above.
    validate_ua_content_tagging(
        RuleContext{document, inspections, ValidationProfile::PdfUa1, std::nullopt}, failures);
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

}  // namespace
}  // namespace vorn::validation
