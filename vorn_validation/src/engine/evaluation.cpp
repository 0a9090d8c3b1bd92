/*
 * Runs the validation rules as ordered tables of rows, one table for the PDF/A profiles and one
 * for PDF/UA-1. collect walks the chosen table in order, skipping rows whose profile set or
 * condition excludes the document. In Lazy mode it returns at a lazy-stop row once any failure is
 * collected, or at the row whose stage stop names the given inspection stage.
 * has_preflight_failure evaluates only the preflight rows over a summary holding just the header,
 * answering before any inspector has run. The row order therefore decides which rules have run
 * when a stop is taken.
 */
#include "engine/evaluation.hpp"

#include <cstdint>
#include <span>

#include "engine/rule_frame.hpp"
#include "engine/rules/annotations_actions_forms.hpp"
#include "engine/rules/color_language_unicode.hpp"
#include "engine/rules/document_features.hpp"
#include "engine/rules/document_structure.hpp"
#include "engine/rules/file_structure.hpp"
#include "engine/rules/fonts.hpp"
#include "engine/rules/identification_xmp.hpp"
#include "engine/rules/info_consistency.hpp"
#include "engine/rules/output_intents.hpp"
#include "engine/rules/tagging.hpp"
#include "engine/rules/ua_document.hpp"
#include "engine/rules/ua_fonts.hpp"
#include "engine/rules/ua_language_annotations.hpp"
#include "engine/rules/ua_structure.hpp"
#include "engine/rules/xobjects_graphics.hpp"

namespace vorn::validation {
namespace {

using S = InspectionStage;

// A set of stages: bit n stands for the stage whose ordinal is n.
struct StageSet {
  // Room for stage ordinals 0 to 15.
  std::uint16_t bits = 0;

  constexpr bool contains(InspectionStage stage) const {
    // Example: bits 0b101 holds the stages of ordinal 0 and 2; shifting right by the ordinal
    // brings that stage's bit to the bottom.
    return (bits >> static_cast<unsigned>(stage) & 1U) != 0;
  }
};

template <typename... Stages>
constexpr StageSet stages(Stages... named) {
  // A fold over | that sets one bit per named stage; stages(S::StreamSafety, S::UnicodeNames) sets
  // two. It needs at least one stage, so rows without a stage stop keep the default empty set.
  return StageSet{static_cast<std::uint16_t>(((1U << static_cast<unsigned>(named)) | ...))};
}

// One row of an evaluation sequence: a group of rules evaluated completely, then the stops.
struct SequenceStep {
  std::string_view name;
  // Adds the row's failures to the collection shared by every row of one run.
  void (*evaluate)(const RuleContext&, ValidationFailures&);
  // Evaluated only for these profiles and, when set, when the condition holds.
  ProfileSet profiles = kAllProfiles;
  // Null means the row runs whenever its profile set allows it.
  bool (*applies)(const RuleContext&) = nullptr;
  // Lazy stop: in Lazy mode, return once a failure has been collected.
  bool lazy_stop = false;
  // Stage stop: in Lazy mode with one of these stages, return whatever was collected.
  StageSet stage_stop = {};
  // Checked after the row ran: return at once in either mode when it holds.
  bool (*ends_evaluation)(const RuleContext&) = nullptr;
  // The row reads only the document summary and the file header: the lazy road's preflight
  // evaluates it before any inspector runs.
  bool preflight = false;
};

// Row conditions: rows that read the XMP packet run only when one was parsed, and the
// identification values row only when the PDF/A schema is declared.
bool has_xmp(const RuleContext& c) { return c.document.xmp.has_value(); }
bool declares_pdfa_identification(const RuleContext& c) {
  return c.document.xmp && c.document.xmp->pdfa_identification_present;
}

// The level-A tagging rows: mark information, the structure tree, then the language aggregates.
void validate_tagged_document(const RuleContext& c, ValidationFailures& f) {
  // All three checks run inside one row, so a lazy stop after this row is taken only once all
  // three have added their failures.
  validate_mark_info(c.inspections.document_features, c.profile, f);
  validate_structure_tree(c.inspections.document_features, f);
  validate_level_a_language(c, f);
}

// Rows run top to bottom, and the preflight rows form the leading run of the table. The encryption
// row applies only to encrypted documents; when their content is unavailable it ends the run in
// either mode, after its own failures are recorded.
const SequenceStep kPdfaSequence[] = {
    {.name = "encryption",
     .evaluate = validate_encryption,
     .applies = [](const RuleContext& c) { return c.document.encrypted; },
     .lazy_stop = true,
     .ends_evaluation =
         [](const RuleContext& c) { return c.document.encrypted_content_unavailable; },
     .preflight = true},
    {.name = "header",
     .evaluate = [](const RuleContext& c,
                    ValidationFailures& f) { validate_header(c.profile, c.inspections.header, f); },
     .lazy_stop = true,
     .preflight = true},
    {.name = "trailer id",
     .evaluate = validate_trailer_id,
     .lazy_stop = true,
     .preflight = true},
    {.name = "linearized trailer id",
     .evaluate = validate_linearized_trailer_id,
     .profiles = kPdfa1,
     .applies = [](const RuleContext& c) { return c.inspections.header.is_linearized; },
     .lazy_stop = true,
     .preflight = true},
    {.name = "catalog",
     .evaluate = validate_catalog,
     .lazy_stop = true,
     .preflight = true},
    {.name = "metadata stream structure",
     .evaluate = validate_metadata_stream_structure,
     .lazy_stop = true,
     .preflight = true},
    {.name = "metadata stream filter",
     .evaluate = validate_metadata_stream_filter,
     .lazy_stop = true,
     .preflight = true},
    {.name = "xmp parse",
     .evaluate = validate_xmp_parse,
     .lazy_stop = true,
     .preflight = true},
    {.name = "xmp packet",
     .evaluate = validate_xmp_packet,
     .applies = has_xmp,
     .lazy_stop = true,
     .preflight = true},
    {.name = "identification schema",
     .evaluate = validate_identification_schema,
     .lazy_stop = true,
     .preflight = true},
    {.name = "identification values",
     .evaluate = validate_identification_values,
     .applies = declares_pdfa_identification,
     .lazy_stop = true,
     .preflight = true},
    {.name = "info consistency",
     .evaluate = [](const RuleContext& c,
                    ValidationFailures& f) { validate_info_consistency(c.document, f); },
     .profiles = kPdfa1,
     .lazy_stop = true},
    {.name = "tagged document",
     .evaluate = validate_tagged_document,
     .profiles = kLevelA,
     .lazy_stop = true},
    {.name = "output intents",
     .evaluate = [](const RuleContext& c,
                    ValidationFailures& f) { validate_output_intents(c.profile, c.document, f); },
     .lazy_stop = true,
     .stage_stop = stages(S::Content)},
    {.name = "color spaces", .evaluate = validate_color_spaces, .lazy_stop = true},
    {.name = "device color spaces",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           // Device colour spaces are judged against the output colour space, which context_of
           // fills only for the PDF/A profiles.
           validate_device_color_spaces(c.output_color_space, c.inspections.icc_based, f);
         },
     .lazy_stop = true,
     .stage_stop = stages(S::IccBased)},
    {.name = "xobjects",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           // In Lazy mode with the XObjects stage, the run ends after this row whether or not
           // anything was found.
           validate_xobjects(c.profile, c.inspections.xobjects, f);
         },
     .lazy_stop = true,
     .stage_stop = stages(S::XObjects)},
    {.name = "graphics",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           // Graphics rules also read the content inspection and the output colour space.
           validate_graphics(c.profile, c.inspections.graphics, c.inspections.content,
                             c.output_color_space, f);
         },
     .lazy_stop = true,
     .stage_stop = stages(S::Graphics)},
    {.name = "annotations",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           validate_annotations(c.output_color_space, c.profile, c.inspections.annotations, f);
         },
     .lazy_stop = true,
     .stage_stop = stages(S::Annotations)},
    {.name = "actions",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           validate_actions(c.profile, c.inspections.actions, f);
         },
     .lazy_stop = true,
     .stage_stop = stages(S::Actions)},
    {.name = "forms",
     .evaluate = [](const RuleContext& c,
                    ValidationFailures& f) { validate_forms(c.inspections.forms, f); },
     .lazy_stop = true,
     .stage_stop = stages(S::Forms)},
    {.name = "document features",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           // This row also reads the actions summary. Its stop names DocumentFeaturesComplete,
           // while the PDF/UA table stops on DocumentFeatures.
           validate_document_features(c.profile, c.inspections.document_features,
                                      c.inspections.actions, f);
         },
     .lazy_stop = true,
     .stage_stop = stages(S::DocumentFeaturesComplete)},
    {.name = "unicode names", .evaluate = validate_unicode_names, .profiles = kPdfa23},
    {.name = "file structure",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           // One row holds three validators, all run before its lazy stop is checked. The row
           // stops for either of two stages; the unicode names row before it has no stop of its
           // own, so a run given UnicodeNames evaluates that row and then ends here.
           const InspectionSummary& in = c.inspections;
           validate_pdf_specifications(c.profile, in.document_features, in.actions, f);
           validate_object_limits(c.profile, in.object_limits, in.content, f);
           validate_stream_safety(c.profile, in.stream_safety, in.content, f);
         },
     .lazy_stop = true,
     .stage_stop = stages(S::StreamSafety, S::UnicodeNames)},
    {.name = "font dictionaries",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           // The font dictionary and private-use rows carry no lazy stop. Their failures are
           // collected together with the next rows', so a lazy run ends after the unicode mapping
           // row or at the table's end.
           validate_font_dictionaries(c.profile, c.inspections.font_embedding, f);
         }},
    {.name = "unicode mapping and values",
     .evaluate = validate_unicode_mapping_and_values,
     .lazy_stop = true},
    {.name = "private use and notdef", .evaluate = validate_private_use_and_notdef},
    {.name = "font embedding",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           // Last row: what the table collected is returned when the loop ends.
           validate_font_embedding(c.inspections.font_embedding, f);
         }},
};

// In the PDF/UA-1 table the identification rows come before the header. From the role map on no
// row has a lazy stop, so from there a lazy run ends only at a stage stop or the table's end.
const SequenceStep kPdfua1Sequence[] = {
    {.name = "identification schema",
     .evaluate = validate_ua_identification_schema,
     .lazy_stop = true,
     .preflight = true},
    {.name = "identification part",
     .evaluate = validate_ua_identification_part,
     .lazy_stop = true,
     .preflight = true},
    {.name = "part prefix",
     .evaluate = validate_ua_part_prefix,
     .applies = has_xmp,
     .lazy_stop = true,
     .preflight = true},
    {.name = "amd prefix",
     .evaluate = validate_ua_amd_prefix,
     .applies = has_xmp,
     .lazy_stop = true,
     .preflight = true},
    {.name = "corr prefix",
     .evaluate = validate_ua_corr_prefix,
     .applies = has_xmp,
     .lazy_stop = true,
     .preflight = true},
    {.name = "header",
     .evaluate = validate_ua_header,
     .lazy_stop = true,
     .preflight = true},
    {.name = "encryption permissions",
     .evaluate = validate_ua_encryption_permissions,
     .lazy_stop = true,
     .preflight = true},
    {.name = "metadata stream",
     .evaluate = validate_ua_metadata_stream,
     .lazy_stop = true,
     .preflight = true},
    {.name = "metadata title",
     .evaluate = validate_ua_metadata_title,
     .lazy_stop = true,
     .preflight = true},
    {.name = "metadata language", .evaluate = validate_ua_metadata_language, .lazy_stop = true},
    {.name = "viewer preferences", .evaluate = validate_viewer_preferences, .lazy_stop = true},
    {.name = "mark info",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           // The same mark-information check as in the PDF/A tagged-document row, here as a row of
           // its own.
           validate_mark_info(c.inspections.document_features, c.profile, f);
         },
     .lazy_stop = true},
    {.name = "suspects",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           validate_suspects(c.inspections.document_features, f);
         },
     .lazy_stop = true},
    {.name = "struct tree root",
     .evaluate =
         [](const RuleContext& c, ValidationFailures& f) {
           validate_struct_tree_root_presence(c.inspections.document_features, f);
         },
     .lazy_stop = true},
    {.name = "role map", .evaluate = validate_role_map},
    {.name = "structure elements",
     .evaluate = validate_ua_structure_elements,
     .stage_stop = stages(S::DocumentFeatures)},
    {.name = "content tagging",
     .evaluate = validate_ua_content_tagging,
     .stage_stop = stages(S::Content)},
    {.name = "language tags", .evaluate = validate_ua_language_tags},
    {.name = "text languages",
     .evaluate = validate_ua_text_languages,
     .applies =
         [](const RuleContext& c) {
           // Text languages are checked only when the feature summary reports no language entry in
           // the catalog.
           return !c.inspections.document_features.catalog_contains_lang;
         }},
    {.name = "interactive",
     .evaluate = validate_ua_interactive,
     .stage_stop = stages(S::Annotations, S::Actions, S::Forms)},
    {.name = "fonts", .evaluate = validate_ua_fonts},
};

std::span<const SequenceStep> sequence_of(ValidationProfile profile) {
  // Any profile other than PDF/UA-1 takes the PDF/A table; rows narrow this further through their
  // profile sets.
  if (profile == ValidationProfile::PdfUa1) return kPdfua1Sequence;
  return kPdfaSequence;
}

RuleContext context_of(const PdfDocument& document, const InspectionSummary& inspections,
                       ValidationProfile profile) {
  // PDF/UA-1 rules get no output colour space; for every PDF/A profile it is taken from the
  // document by pdfa_output_color_space.
  if (profile == ValidationProfile::PdfUa1)
    return RuleContext{document, inspections, profile, std::nullopt};
  return RuleContext{document, inspections, profile, pdfa_output_color_space(document)};
}

// Whether the row is evaluated for the context's profile and document.
bool runs(const SequenceStep& step, const RuleContext& context) {
  // Example: the info consistency row has the profile set kPdfa1, so for a PDF/A-2 profile it is
  // skipped.
  return step.profiles.contains(context.profile) &&
         (step.applies == nullptr || step.applies(context));
}

ValidationFailures collect(const PdfDocument& document, const InspectionSummary& inspections,
                           ValidationProfile profile, ValidationMode mode,
                           std::optional<InspectionStage> stage,
                           std::vector<std::string_view>* visited) {
  const RuleContext context = context_of(document, inspections, profile);
  ValidationFailures failures;
  const bool lazy = mode == ValidationMode::Lazy;
  for (const SequenceStep& step : sequence_of(profile)) {
    // Skipped rows still reach the stop checks below, so a failure collected earlier ends a lazy
    // run at the next lazy-stop row even when that row did not run.
    if (runs(step, context)) {
      // Only rows that ran are listed, in table order.
      if (visited != nullptr) visited->push_back(step.name);
      step.evaluate(context, failures);
      // Checked right after the row's own failures are added, and it holds in both modes.
      if (step.ends_evaluation != nullptr && step.ends_evaluation(context)) return failures;
    }
    if (lazy && step.lazy_stop && !failures.is_empty()) return failures;
    // A stage stop is taken only when a stage was given, and it returns even when nothing was
    // collected.
    if (lazy && stage && step.stage_stop.contains(*stage)) return failures;
  }
  return failures;
}

}  // namespace

ValidationFailures collect_validation_failures(const PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage) {
  return collect(document, inspections, profile, mode, stage, nullptr);
}

// Same as above, and also records the name of each row that ran.
ValidationFailures collect_validation_failures(const PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage,
                                               std::vector<std::string_view>& visited) {
  return collect(document, inspections, profile, mode, stage, &visited);
}

bool has_preflight_failure(const PdfDocument& document, const SyntaxSummary& syntax,
                           ValidationProfile profile) {
  // The header is copied in, not assigned over a default one: g++ 12 at -O3 takes the copy
  // assignment of its optional texts for a read of the unset strings they replace.
  const InspectionSummary inspections{.header = syntax.header};
  // The summary holds only the header, so the rows evaluated here must read nothing else from the
  // inspections.
  const RuleContext context = context_of(document, inspections, profile);
  ValidationFailures failures;
  // Preflight rows are evaluated in table order and the answer comes at the first failure. Stops
  // and ends_evaluation are not consulted, and the failures themselves are dropped.
  for (const SequenceStep& step : sequence_of(profile)) {
    if (!step.preflight || !runs(step, context)) continue;
    step.evaluate(context, failures);
    if (!failures.is_empty()) return true;
  }
  // No preflight row found a failure; the later rows may still fail.
  return false;
}

}  // namespace vorn::validation
