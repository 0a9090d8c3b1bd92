/*
 * Binds PDF/UA-1 structure and tagging findings to rule identifiers.
 * validate_ua_structure_elements reads the structure tree record, the other document features and
 * the action summary. validate_ua_content_tagging reads only the content execution summary. Every
 * row except the form structure row is built by ua_located. The form structure row's writer,
 * report_form_structure, composes its own messages from per-form usage counts. The filespec
 * identifier has two rows over different summaries, so both may add failures under it.
 * list_ua_structure_rules lists every row in evaluation order, including that identifier twice.
 */
#include "engine/rules/ua_structure.hpp"

#include <fmt/format.h>

#include "engine/rules/ua_rows.hpp"

namespace vorn::validation {
namespace {

using Features = DocumentFeatureSummary;
using Tree = StructureTreeSummary;

// The structure rules over the structure tree walk's record, in order.
const RuleRow<Tree> kStructureRows[] = {
    ua_located("PDFUA1-STRUCT-ELEMENT-PARENT-001", &Tree::structure_elements_missing_parent),
    ua_located("PDFUA1-FORM-CHILDREN-001",
               &Tree::form_elements_without_role_with_invalid_children),
    ua_located("PDFUA1-TOCI-PARENT-001", &Tree::toci_elements_not_contained_in_toc),
    ua_located("PDFUA1-TR-PARENT-001", &Tree::tr_elements_not_contained_in_table_section),
    ua_located("PDFUA1-LI-PARENT-001", &Tree::li_elements_not_contained_in_list),
    ua_located("PDFUA1-LBODY-PARENT-001", &Tree::lbody_elements_not_contained_in_li),
    ua_located("PDFUA1-THEAD-PARENT-001", &Tree::thead_elements_not_contained_in_table),
    ua_located("PDFUA1-TBODY-PARENT-001", &Tree::tbody_elements_not_contained_in_table),
    ua_located("PDFUA1-TFOOT-PARENT-001", &Tree::tfoot_elements_not_contained_in_table),
    ua_located("PDFUA1-TH-PARENT-001", &Tree::th_elements_not_contained_in_tr),
    ua_located("PDFUA1-TD-PARENT-001", &Tree::td_elements_not_contained_in_tr),
    ua_located("PDFUA1-TR-KIDS-001", &Tree::tr_elements_with_invalid_children),
    ua_located("PDFUA1-TOC-KIDS-001", &Tree::toc_elements_with_invalid_children),
    ua_located("PDFUA1-TOC-CAPTION-001", &Tree::toc_elements_with_caption_not_first),
    ua_located("PDFUA1-L-CAPTION-001", &Tree::list_elements_with_caption_not_first),
    ua_located("PDFUA1-L-KIDS-001", &Tree::list_elements_with_invalid_children),
    ua_located("PDFUA1-LI-KIDS-001", &Tree::list_items_with_invalid_children),
    ua_located("PDFUA1-TABLE-KIDS-001", &Tree::table_elements_with_invalid_children),
    ua_located("PDFUA1-THEAD-KIDS-001", &Tree::thead_elements_with_invalid_children),
    ua_located("PDFUA1-TBODY-KIDS-001", &Tree::tbody_elements_with_invalid_children),
    ua_located("PDFUA1-TFOOT-KIDS-001", &Tree::tfoot_elements_with_invalid_children),
    ua_located("PDFUA1-TABLE-CAPTION-COUNT-001", &Tree::table_elements_with_multiple_captions),
    ua_located("PDFUA1-TABLE-CAPTION-POSITION-001",
               &Tree::table_elements_with_caption_not_first_or_last),
    ua_located("PDFUA1-TABLE-THEAD-COUNT-001", &Tree::table_elements_with_multiple_theads),
    ua_located("PDFUA1-TABLE-TFOOT-COUNT-001", &Tree::table_elements_with_multiple_tfoots),
    ua_located("PDFUA1-TABLE-TFOOT-TBODY-001", &Tree::table_elements_with_tfoot_without_tbody),
    ua_located("PDFUA1-TABLE-THEAD-TBODY-001", &Tree::table_elements_with_thead_without_tbody),
    ua_located("PDFUA1-TABLE-COLUMN-ROWSPAN-001",
               &Tree::table_elements_with_unequal_column_row_spans),
    ua_located("PDFUA1-TABLE-ROW-COLUMNSPAN-001",
               &Tree::table_elements_with_unequal_row_column_spans),
    ua_located("PDFUA1-TABLE-CELL-INTERSECTION-001", &Tree::table_cells_with_intersections),
    ua_located("PDFUA1-TABLE-HEADERS-SCOPE-001", &Tree::table_cells_with_undetermined_headers),
    ua_located("PDFUA1-TABLE-HEADERS-UNDEFINED-001", &Tree::table_cells_with_undefined_headers),
    ua_located("PDFUA1-FIGURE-ALTERNATIVE-TEXT-001",
               &Tree::figure_elements_missing_alternative_text),
    ua_located("PDFUA1-FORMULA-ALTERNATIVE-TEXT-001",
               &Tree::formula_elements_missing_alternative_text),
    ua_located("PDFUA1-NOTE-ID-001", &Tree::note_elements_missing_id),
    ua_located("PDFUA1-NOTE-ID-UNIQUE-001", &Tree::note_elements_with_duplicate_id),
};

// The rules over the other document features that follow them. The filespec rule has a
// second list, met by the action walk, evaluated right after under the same identifier.
const RuleRow<Features> kFeatureRows[] = {
    ua_located("PDFUA1-OPTIONAL-CONTENT-NAME-001", &Features::optional_content_missing_names),
    ua_located("PDFUA1-OPTIONAL-CONTENT-AS-001", &Features::optional_content_as_entries),
    ua_located("PDFUA1-FILE-SPEC-F-AND-UF-001", &Features::file_specs_missing_or_empty_f_or_uf),
};

// The same filespec rule over the action walk's findings.
const RuleRow<ActionSummary> kActionFileSpecRow = ua_located(
    "PDFUA1-FILE-SPEC-F-AND-UF-001", &ActionSummary::file_specs_missing_or_empty_f_or_uf);

// The heading rows read the same tree as kStructureRows. They are kept apart because they are
// evaluated after the feature and filespec rows, so their failures come later.
const RuleRow<Tree> kHeadingRows[] = {
    ua_located("PDFUA1-HEADING-NESTING-001", &Tree::heading_elements_with_invalid_nesting),
    ua_located("PDFUA1-HEADING-CHILD-COUNT-001",
               &Tree::structure_elements_with_multiple_h_children),
    ua_located("PDFUA1-HEADING-STRUCTURE-001",
               &Tree::heading_elements_with_h_in_presence_of_hn),
};

// Tagging rows over the content execution record: artifacts inside tagged content, tagged content
// inside artifacts, then untagged content.
const RuleRow<ContentExecutionSummary> kTaggingRows[] = {
    ua_located("PDFUA1-ARTIFACT-NESTED-001",
               &ContentExecutionSummary::artifacts_inside_tagged_content),
    ua_located("PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001",
               &ContentExecutionSummary::tagged_content_inside_artifacts),
    ua_located("PDFUA1-CONTENT-TAGGING-001", &ContentExecutionSummary::untagged_content),
};

// A form XObject whose marked content carries MCIDs has one semantic parent only when content
// invokes it once: one failure per form invoked more often, in ascending object order.
void report_form_structure(std::string_view rule, const ContentExecutionSummary& content,
                           ValidationProfile, ValidationFailures& failures) {
  // Each entry pairs a form identifier with its usage record. The iteration order of form_xobjects
  // is the failure order.
  for (const auto& [id, use] : content.form_xobjects) {
    // Forms without MCIDs are skipped whatever their count, and a count of 0 or 1 passes. For
    // example, a form with MCIDs referenced 1 time yields nothing. The same form referenced 3
    // times yields one failure stating "referenced 3 times".
    if (!use.contains_mcid || use.references < 2) continue;
    // The form's object and generation numbers are formatted into the message, for example "(12,
    // 0)". The identifier is also passed to failure alongside the Conformance category.
    failures.push(failure(
        rule,
        fmt::format("Form XObject ({}, {}) contains marked content with MCIDs and is referenced {} "
                    "times; its semantic parent is not unique",
                    id.object_number, id.generation, use.references),
        id, FailureCategory::Conformance));
  }
}

// A Written row whose writer is report_form_structure. That function's profile parameter is
// unnamed, so the profile does not change what it reports.
const RuleRow<ContentExecutionSummary> kFormStructureRow = {.id = "PDFUA1-FORM-STRUCTURE-001",
                                                            .kind = RuleKind::Written,
                                                            .profiles = kPdfua1,
                                                            .written = report_form_structure};

}  // namespace

// Order of failures: tree rows, feature rows, the action filespec row, then heading rows. Moving a
// call changes the order in which failures are appended.
void validate_ua_structure_elements(const RuleContext& context, ValidationFailures& failures) {
  const InspectionSummary& in = context.inspections;
  evaluate_rows<Tree>(kStructureRows, in.document_features.structure_tree, context.profile,
                      failures);
  // The last feature row is the filespec rule, and the next call evaluates the same identifier
  // over the action walk. Failures from both sources therefore sit next to each other.
  evaluate_rows<Features>(kFeatureRows, in.document_features, context.profile, failures);
  // The same identifier as the last feature row, with its findings read from in.actions instead of
  // document_features.
  evaluate_row(kActionFileSpecRow, in.actions, context.profile, failures);
  evaluate_rows<Tree>(kHeadingRows, in.document_features.structure_tree, context.profile,
                      failures);
}

// The three tagging rows come first; the form structure row follows them.
void validate_ua_content_tagging(const RuleContext& context, ValidationFailures& failures) {
  evaluate_rows<ContentExecutionSummary>(kTaggingRows, context.inspections.content, context.profile,
                                         failures);
  evaluate_row(kFormStructureRow, context.inspections.content, context.profile, failures);
}

// Listing mirrors evaluation: both structure-element operations' rows, then the two tagging
// groups. The filespec identifier is listed once per row, so it appears twice.
void list_ua_structure_rules(RuleCatalogue& catalogue) {
  list_rows(kStructureRows, catalogue);
  list_rows(kFeatureRows, catalogue);
  list_row(kActionFileSpecRow, catalogue);
  list_rows(kHeadingRows, catalogue);
  list_rows(kTaggingRows, catalogue);
  list_row(kFormStructureRow, catalogue);
}

}  // namespace vorn::validation
