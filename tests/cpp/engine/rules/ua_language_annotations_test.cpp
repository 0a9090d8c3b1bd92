/*
 * Runs the PDF/UA-1 language-tag, text-language and interactive rules in their sequence order.
 * They run against a passing document and a passing inspection summary, and each case changes only
 * the summary lists it needs. Every case gives its name, a lambda that edits the
 * InspectionSummary, the failures expected in report order, and the number of checks passed to
 * expect_failures. The loop rebuilds the fixtures for each case and compares the result. The cases
 * pin down the catalog /Lang gate, how several findings of one rule become one failure, and a rule
 * order that does not depend on object numbers.
 */
#include "engine/rules/ua_language_annotations.hpp"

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

// Rows 16 to 18 as the sequence runs them: the text language rules only without catalog /Lang.
void run_all(const RuleContext& c, ValidationFailures& f) {
  validate_ua_language_tags(c, f);
  // Because this gate sits in the helper, the catalog /Lang case expects zero failures and zero
  // checks even though a span finding is present. passing_inspections leaves the catalog flag set,
  // so a case must clear it to reach these rules.
  if (!c.inspections.document_features.catalog_contains_lang) validate_ua_text_languages(c, f);
  validate_ua_interactive(c, f);
}

using Case = testing::RuleCase<InspectionSummary>;

TEST(UaLanguageAnnotationRules, EveryRow) {
  const std::vector<Case> cases = {
      {"no findings", [](InspectionSummary&) {}, {}, 0},
      {"catalog /Lang: a span without language is not judged",
       [](InspectionSummary& i) {
         // The catalog flag stays as passing_inspections sets it, so this finding is never read.
         i.content.span_actual_text_language_failures = {finding(PdfObjectId{3, 0}, "span")};
       },
       {},
       0},
      {"no catalog /Lang: the span fails",
       [](InspectionSummary& i) {
         // Clearing the flag is what lets validate_ua_text_languages run and report the span.
         i.document_features.catalog_contains_lang = false;
         i.content.span_actual_text_language_failures = {finding(PdfObjectId{3, 0}, "span")};
       },
       {{"PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", "span", PdfObjectId{3, 0}}},
       1},
      {"an invalid tag in the structure tree and in marked content: one failure, the tree's text, "
       "two checks",
       [](InspectionSummary& i) {
         // The two PDF/UA-1 tag findings, on objects 1 and 3, come back as one failure with the
         // structure tree's text and no object id, while the check count is 2, one per finding.
         i.document_features.structure_tree.language_failures_pdfua1 = {
             finding(PdfObjectId{1, 0}, "catalog /Lang xx-")};
         i.content.language_failures_pdfua1 = {
             finding(PdfObjectId{3, 0}, "marked content /Lang -")};
         // The list without the pdfua1 suffix also gets a finding, but no expected failure carries
         // its text, so the UA tag rule reports nothing from it.
         i.document_features.structure_tree.language_failures = {
             finding(PdfObjectId{1, 0}, "read by PDF/A only")};
       },
       {{"PDFUA1-LANGUAGE-TAG-001", "catalog /Lang xx-", std::nullopt}},
       2},
      {"every text language rule, in order",
       [](InspectionSummary& i) {
         // Findings are set on objects 10 down to 2, the reverse of the report order, so the
         // expected order can only come from the rule order, not from object numbers or the order
         // of assignment.
         i.document_features.catalog_contains_lang = false;
         i.forms.tu_language_failures = {finding(PdfObjectId{10, 0}, "tu")};
         i.annotations.contents_language_failures = {finding(PdfObjectId{9, 0}, "contents")};
         i.content.text_language_failures = {finding(PdfObjectId{8, 0}, "text")};
         i.content.span_expansion_text_language_failures = {finding(PdfObjectId{7, 0}, "span e")};
         i.content.span_alt_text_language_failures = {finding(PdfObjectId{6, 0}, "span alt")};
         i.content.span_actual_text_language_failures = {finding(PdfObjectId{5, 0}, "span actual")};
         StructureTreeSummary& tree = i.document_features.structure_tree;
         tree.expansion_text_language_failures = {finding(PdfObjectId{4, 0}, "e")};
         tree.alt_text_language_failures = {finding(PdfObjectId{3, 0}, "alt")};
         tree.actual_text_language_failures = {finding(PdfObjectId{2, 0}, "actual")};
         // The two outline findings on objects 1 and 11 make one failure without an object id and
         // add two checks: nine single findings plus two gives 11.
         i.actions.outline_entries = {finding(PdfObjectId{1, 0}, "outline"),
                                      finding(PdfObjectId{11, 0}, "outline")};
       },
       {{"PDFUA1-OUTLINE-LANGUAGE-001", "outline", std::nullopt},
        {"PDFUA1-ACTUAL-TEXT-LANGUAGE-001", "actual", PdfObjectId{2, 0}},
        {"PDFUA1-ALT-TEXT-LANGUAGE-001", "alt", PdfObjectId{3, 0}},
        {"PDFUA1-E-TEXT-LANGUAGE-001", "e", PdfObjectId{4, 0}},
        {"PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", "span actual", PdfObjectId{5, 0}},
        {"PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", "span alt", PdfObjectId{6, 0}},
        {"PDFUA1-SPAN-E-TEXT-LANGUAGE-001", "span e", PdfObjectId{7, 0}},
        {"PDFUA1-TEXT-LANGUAGE-001", "text", PdfObjectId{8, 0}},
        {"PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", "contents", PdfObjectId{9, 0}},
        {"PDFUA1-FORM-FIELD-TU-LANGUAGE-001", "tu", PdfObjectId{10, 0}}},
       11},
      {"every interactive rule, in order",
       [](InspectionSummary& i) {
         // Object numbers again run against the report order: media clip alt gets 13 and is
         // reported last. One finding per list gives 13 checks.
         i.actions.media_clips_missing_alt = {finding(PdfObjectId{13, 0}, "clip alt")};
         i.actions.media_clips_missing_ct = {finding(PdfObjectId{12, 0}, "clip ct")};
         i.xobjects.form_reference = {finding(PdfObjectId{11, 0}, "ref")};
         i.forms.widgets_not_nested_in_form = {finding(PdfObjectId{10, 0}, "widget tag")};
         i.forms.widgets_missing_tu_or_alt = {finding(PdfObjectId{9, 0}, "tu or alt")};
         i.annotations.pages_missing_tabs = {finding(PdfObjectId{8, 0}, "tabs")};
         i.annotations.printer_mark_annotations = {finding(PdfObjectId{7, 0}, "printer mark")};
         i.annotations.trapnet_annotations = {finding(PdfObjectId{6, 0}, "trapnet")};
         i.annotations.annotations_missing_contents_or_alt = {
             finding(PdfObjectId{5, 0}, "contents or alt")};
         i.annotations.links_missing_contents = {finding(PdfObjectId{4, 0}, "link contents")};
         i.annotations.links_not_nested_in_link = {finding(PdfObjectId{3, 0}, "link tag")};
         i.annotations.annotations_not_nested_in_annot = {finding(PdfObjectId{2, 0}, "annot tag")};
         i.forms.dynamic_xfa_forms = {finding(PdfObjectId{1, 0}, "dynamic XFA")};
       },
       {{"PDFUA1-DYNAMIC-XFA-001", "dynamic XFA", PdfObjectId{1, 0}},
        {"PDFUA1-ANNOTATION-ANNOT-TAG-001", "annot tag", PdfObjectId{2, 0}},
        {"PDFUA1-LINK-LINK-TAG-001", "link tag", PdfObjectId{3, 0}},
        {"PDFUA1-LINK-CONTENTS-001", "link contents", PdfObjectId{4, 0}},
        {"PDFUA1-ANNOTATION-CONTENTS-ALT-001", "contents or alt", PdfObjectId{5, 0}},
        {"PDFUA1-TRAPNET-ANNOTATION-001", "trapnet", PdfObjectId{6, 0}},
        {"PDFUA1-PRINTER-MARK-ARTIFACT-001", "printer mark", PdfObjectId{7, 0}},
        {"PDFUA1-PAGE-TABS-001", "tabs", PdfObjectId{8, 0}},
        {"PDFUA1-FORM-FIELD-TU-ALT-001", "tu or alt", PdfObjectId{9, 0}},
        {"PDFUA1-WIDGET-FORM-TAG-001", "widget tag", PdfObjectId{10, 0}},
        {"PDFUA1-FORM-REFERENCE-001", "ref", PdfObjectId{11, 0}},
        {"PDFUA1-MEDIA-CLIP-CT-001", "clip ct", PdfObjectId{12, 0}},
        {"PDFUA1-MEDIA-CLIP-ALT-001", "clip alt", PdfObjectId{13, 0}}},
       13},
  };
  for (const Case& c : cases) {
    // Fresh fixtures for each case keep one case's edits out of the next.
    const PdfDocument document = testing::passing_document(ValidationProfile::PdfUa1);
    InspectionSummary inspections = testing::passing_inspections();
    c.change(inspections);
    ValidationFailures failures;
    // Profile PdfUa1 matches the passing document built above.
    run_all(RuleContext{document, inspections, ValidationProfile::PdfUa1, std::nullopt}, failures);
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

}  // namespace
}  // namespace vorn::validation
