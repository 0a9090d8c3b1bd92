/*
 * Binds PDF/UA-1 language and interactive findings to rule identifiers. Each constant row ties one
 * identifier to one finding list of one inspection summary, and three entry points evaluate groups
 * of these rows against the summaries in the caller's RuleContext. validate_ua_language_tags
 * evaluates the single row that reads two summaries. validate_ua_text_languages runs the ten text
 * language rows across five summaries, and validate_ua_interactive runs the XFA, annotation,
 * field, form reference and media clip rows. The order of the evaluate calls fixes the order in
 * which failures are appended, and the listing function registers the same rows in that order.
 */
#include "engine/rules/ua_language_annotations.hpp"

#include "engine/rules/ua_rows.hpp"

namespace vorn::validation {
namespace {

// The text language rules, each over the summary that holds its list; their order is the
// order of the calls below.
const RuleRow<ActionSummary> kOutlineLanguageRow =
    ua_located("PDFUA1-OUTLINE-LANGUAGE-001", &ActionSummary::outline_entries);

// These rows read document_features.structure_tree, not a top-level summary, so they need their
// own array. Their order here is the order of their failures.
const RuleRow<StructureTreeSummary> kStructureTextLanguageRows[] = {
    ua_located("PDFUA1-ACTUAL-TEXT-LANGUAGE-001",
               &StructureTreeSummary::actual_text_language_failures),
    ua_located("PDFUA1-ALT-TEXT-LANGUAGE-001", &StructureTreeSummary::alt_text_language_failures),
    ua_located("PDFUA1-E-TEXT-LANGUAGE-001",
               &StructureTreeSummary::expansion_text_language_failures),
};

// The three span rows mirror the three structure rows above for ActualText, Alt and E on marked
// content. The plain text rule comes last.
const RuleRow<ContentExecutionSummary> kContentTextLanguageRows[] = {
    ua_located("PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001",
               &ContentExecutionSummary::span_actual_text_language_failures),
    ua_located("PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001",
               &ContentExecutionSummary::span_alt_text_language_failures),
    ua_located("PDFUA1-SPAN-E-TEXT-LANGUAGE-001",
               &ContentExecutionSummary::span_expansion_text_language_failures),
    ua_located("PDFUA1-TEXT-LANGUAGE-001", &ContentExecutionSummary::text_language_failures),
};

// Annotation Contents and field TU languages are single rows because each summary contributes one
// list. They are evaluated after the content rows, annotations before fields.
const RuleRow<AnnotationSummary> kAnnotationLanguageRow = ua_located(
    "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", &AnnotationSummary::contents_language_failures);

const RuleRow<FormSummary> kFieldLanguageRow =
    ua_located("PDFUA1-FORM-FIELD-TU-LANGUAGE-001", &FormSummary::tu_language_failures);

// The interactive rules, in order: dynamic XFA, the annotation rules, the form rules, the form
// XObject reference rule, the media clip rules.
const RuleRow<FormSummary> kDynamicXfaRow =
    ua_aggregate("PDFUA1-DYNAMIC-XFA-001", &FormSummary::dynamic_xfa_forms);

// Seven annotation rows over one summary. The nesting rules come first, then the Contents and Alt
// rules, the TrapNet and PrinterMark rules, and last the per-page Tabs rule.
const RuleRow<AnnotationSummary> kAnnotationRows[] = {
    ua_located("PDFUA1-ANNOTATION-ANNOT-TAG-001",
               &AnnotationSummary::annotations_not_nested_in_annot),
    ua_located("PDFUA1-LINK-LINK-TAG-001", &AnnotationSummary::links_not_nested_in_link),
    ua_located("PDFUA1-LINK-CONTENTS-001", &AnnotationSummary::links_missing_contents),
    ua_located("PDFUA1-ANNOTATION-CONTENTS-ALT-001",
               &AnnotationSummary::annotations_missing_contents_or_alt),
    ua_located("PDFUA1-TRAPNET-ANNOTATION-001", &AnnotationSummary::trapnet_annotations),
    ua_located("PDFUA1-PRINTER-MARK-ARTIFACT-001", &AnnotationSummary::printer_mark_annotations),
    ua_located("PDFUA1-PAGE-TABS-001", &AnnotationSummary::pages_missing_tabs),
};

const RuleRow<FormSummary> kFieldRows[] = {
    ua_located("PDFUA1-FORM-FIELD-TU-ALT-001", &FormSummary::widgets_missing_tu_or_alt),
    ua_located("PDFUA1-WIDGET-FORM-TAG-001", &FormSummary::widgets_not_nested_in_form),
};

// This row reads XObjectSummary, not FormSummary, which is why it is a separate constant evaluated
// with in.xobjects.
const RuleRow<XObjectSummary> kFormReferenceRow =
    ua_located("PDFUA1-FORM-REFERENCE-001", &XObjectSummary::form_reference);

// Invalid tags of the structure tree first, then those of marked content; not sorted.
const RuleRow<RuleContext> kLanguageTagRow = {
    .id = "PDFUA1-LANGUAGE-TAG-001",
    .kind = RuleKind::Written,
    .profiles = kPdfua1,
    .written = [](std::string_view id, const RuleContext& context, ValidationProfile,
                  ValidationFailures& failures) {
      // The tree list comes from document_features and the second from the content summary.
      // Joining them makes one failure list under one identifier, instead of two evaluations.
      const StructureTreeSummary& tree = context.inspections.document_features.structure_tree;
      aggregate_failures_with_location(
          joined_findings(tree.language_failures_pdfua1,
                          context.inspections.content.language_failures_pdfua1),
          id, failures, std::nullopt);
    }};

const RuleRow<ActionSummary> kMediaClipRows[] = {
    ua_located("PDFUA1-MEDIA-CLIP-CT-001", &ActionSummary::media_clips_missing_ct),
    ua_located("PDFUA1-MEDIA-CLIP-ALT-001", &ActionSummary::media_clips_missing_alt),
};

}  // namespace

// This overload passes the context itself as the row's input, since the row's writer pulls two
// summaries out of it.
void validate_ua_language_tags(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kLanguageTagRow, context, failures);
}

// The profile is copied once and handed to every evaluation. Summaries are read in the order
// outline actions, structure tree, content, annotations, forms, and that is the failure order.
void validate_ua_text_languages(const RuleContext& context, ValidationFailures& failures) {
  const InspectionSummary& in = context.inspections;
  const ValidationProfile profile = context.profile;
  evaluate_row(kOutlineLanguageRow, in.actions, profile, failures);
  evaluate_rows<StructureTreeSummary>(kStructureTextLanguageRows,
                                      in.document_features.structure_tree, profile, failures);
  evaluate_rows<ContentExecutionSummary>(kContentTextLanguageRows, in.content, profile, failures);
  evaluate_row(kAnnotationLanguageRow, in.annotations, profile, failures);
  evaluate_row(kFieldLanguageRow, in.forms, profile, failures);
}

// Both the XFA row and the field rows read in.forms, but the annotation rows are evaluated between
// them. Keeping this order keeps the failure order the comment above the XFA row describes.
void validate_ua_interactive(const RuleContext& context, ValidationFailures& failures) {
  const InspectionSummary& in = context.inspections;
  const ValidationProfile profile = context.profile;
  evaluate_row(kDynamicXfaRow, in.forms, profile, failures);
  evaluate_rows<AnnotationSummary>(kAnnotationRows, in.annotations, profile, failures);
  evaluate_rows<FormSummary>(kFieldRows, in.forms, profile, failures);
  evaluate_row(kFormReferenceRow, in.xobjects, profile, failures);
  evaluate_rows<ActionSummary>(kMediaClipRows, in.actions, profile, failures);
}

// The catalogue order follows evaluation across the three operations: the language tag row first,
// then the text language rows, then the interactive rows. A row added to a validating function
// needs a matching line here to be listed.
void list_ua_language_annotation_rules(RuleCatalogue& catalogue) {
  list_row(kLanguageTagRow, catalogue);
  list_row(kOutlineLanguageRow, catalogue);
  list_rows(kStructureTextLanguageRows, catalogue);
  list_rows(kContentTextLanguageRows, catalogue);
  list_row(kAnnotationLanguageRow, catalogue);
  list_row(kFieldLanguageRow, catalogue);
  list_row(kDynamicXfaRow, catalogue);
  list_rows(kAnnotationRows, catalogue);
  list_rows(kFieldRows, catalogue);
  list_row(kFormReferenceRow, catalogue);
  list_rows(kMediaClipRows, catalogue);
}

}  // namespace vorn::validation
