/*
 * Runs a prepared document through a fixed table of twelve steps: each step calls one inspector of
 * the context's `Inspectors`, stores that inspector's summary, and then reports its stage to a
 * callback that may stop the run. Content execution settles the plan's open needs into `settled`,
 * which most later steps read. One decoded-byte total is shared with the nested validations of
 * embedded files through `RunContext::spent_bytes`. Embedded files and content execution charge
 * that total, and content decoding is given only what remains of it. Each step runs inside an
 * object-table scope that ends with its stage.
 */
#include "engine/staged_run.hpp"

#include <array>
#include <memory>
#include <utility>

#include "content/content_executor.hpp"
#include "content/graphics_state.hpp"
#include "content/icc_based.hpp"
#include "content/xobject_inspection.hpp"
#include "document/stream_safety.hpp"
#include "document/unicode_names.hpp"
#include "engine/validation.hpp"
#include "fonts/font_inspection.hpp"
#include "structure/actions.hpp"
#include "structure/annotations.hpp"
#include "structure/document_features.hpp"
#include "structure/forms.hpp"

namespace vorn::inspection {

const Inspectors& Inspectors::standard() {
  // A function-local static, built once on the first call; the designated initializers must follow
  // the member order of `Inspectors`.
  static const Inspectors inspectors{
      .document_features = document_features::inspect,
      .content = content_support::execute_content,
      .icc_based = icc_based::inspect,
      .xobjects = xobject::inspect,
      .graphics = graphics::inspect,
      .actions = actions::inspect,
      .forms = forms::inspect,
      .annotations = annotations::inspect,
      .stream_safety = stream_safety::inspect,
      .unicode_names = unicode_names::inspect,
      .font_embedding = font_embedding::inspect,
  };
  return inspectors;
}

namespace {

// The nested validation of an embedded file: a lazy run one level deeper, with the same
// inspectors. Only its document-level error is passed on; a profile error cannot arise since
// the profile is given. A run one level past the nesting ceiling is `BoundExceeded`. The runs
// of one file as its profiles one after another share what they prepare of it
// (`validation::LazyPreparation`), as long as none of them consumed it.
document_features::EmbeddedFileValidator::NestedRun nested_run(const SafetyLimits& limits,
                                                               const RunContext& context) {
  return [limits, context](std::string_view bytes, ValidationProfile profile,
                           document_features::EmbeddedFileValidator::FileState& kept)
             -> PdfResult<bool> {
    // A context at depth 8 is refused here, before the deeper run starts, so a nested run never
    // sees a depth above `kMaxNestedValidationDepth`.
    if (context.nesting_depth >= kMaxNestedValidationDepth) {
      return std::unexpected(nested_validation_depth_error());
    }
    RunContext inner = context;
    ++inner.nesting_depth;
    // The state kept for one file is created here on the first call, and only as a
    // `LazyPreparation`, which is what makes the cast below hold on every later call for that
    // file.
    if (!kept) kept = std::make_shared<validation::LazyPreparation>();
    auto* prepared = static_cast<validation::LazyPreparation*>(kept.get());
    const auto answer = validation::validate_bytes_lazy(bytes, profile, limits, inner, prepared);
    // Only a document-level `PdfError` aborts the outer validation; any other error of the nested
    // run counts as a non-compliant embedded file.
    if (!answer) {
      if (const PdfError* error = answer.error().pdf_error()) return std::unexpected(*error);
      return false;
    }
    return answer->is_compliant;
  };
}

template <typename Summary>
PdfResult<void> store(PdfResult<Summary> found, Summary& member) {
  // On error the member is left as it was and the error passes unchanged.
  if (!found) return std::unexpected(found.error());
  member = std::move(*found);
  return {};
}

}  // namespace

PdfResult<void> charge_decoded(std::uint64_t& spent, std::uint64_t bytes,
                               const SafetyLimits& limits) {
  const std::uint64_t limit = limits.max_total_decoded_content_size;
  // Written so that nothing can wrap, unlike `spent + bytes > limit`. With a limit of 100 and 60
  // spent, 50 more bytes fails (60 > 50), while 40 more passes (60 > 60 is false) and brings
  // `spent` to 100.
  if (bytes > limit || spent > limit - bytes) {
    return std::unexpected(PdfError::total_content_decode_limit(limit));
  }
  spent += bytes;
  return {};
}

SafetyLimits limits_left(const SafetyLimits& limits, std::uint64_t spent) {
  SafetyLimits left = limits;
  // Clamped at zero: with a limit of 100 and 120 already spent, the run gets a total of 0 rather
  // than a wrapped value.
  left.max_total_decoded_content_size =
      spent < limits.max_total_decoded_content_size ? limits.max_total_decoded_content_size - spent
                                                    : 0;
  return left;
}

PdfError whole_total_error(PdfError error, const SafetyLimits& limits) {
  // A run decoding under `limits_left` reports the lowered total; this reports the validation's
  // full limit instead, so every such error names the same figure.
  if (error.kind() != PdfError::Kind::TotalContentDecodeLimit) return error;
  return PdfError::total_content_decode_limit(limits.max_total_decoded_content_size);
}

PdfError nested_validation_depth_error() {
  return PdfError::bound_exceeded("embedded-file nesting levels", kMaxNestedValidationDepth,
                                  "internal ceiling");
}

PdfResult<InspectedDocument> into_inspections_with_syntax_staged(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits,
    const SyntaxSummary& syntax, const InspectionPlan& plan, const StageCallback& on_stage,
    const RunContext& context) {
  const Inspectors& run = *context.inspectors;
  // The syntax inspection has read the raw objects: from here on only the stream-safety
  // inspection reads the raw scan, and only its streams.
  preparation.raw_scan.keep_streams_only();
  const std::vector<PageEntry> no_pages;
  const std::vector<PageEntry>& pages = preparation.pages ? *preparation.pages : no_pages;
  const platform::ReaderDocument& document = preparation.document;
  InspectedDocument result{std::move(preparation.normalized), {}};
  InspectionSummary& summary = result.inspections;
  summary.header = syntax.header;
  // No inspector runs and no stage is reported here; the caller gets only the header in the
  // summary.
  if (result.document.encrypted_content_unavailable) return result;

  std::uint64_t own_spent_bytes = 0;
  RunContext nested_context = context;
  // At the top level the count lives in this frame; a nested run instead writes into its caller's
  // counter. The lambda below and `nested_run` both charge through this same reference.
  if (nested_context.spent_bytes == nullptr) nested_context.spent_bytes = &own_spent_bytes;
  std::uint64_t& spent = *nested_context.spent_bytes;
  document_features::EmbeddedFileValidator embedded_files(
      nested_run(limits, nested_context),
      [&](std::string_view embedded) { return charge_decoded(spent, embedded.size(), limits); });
  content_support::DecodedContentCache cache;
  // `settled` starts as a copy of the caller's plan and is replaced once content execution has
  // run; the document-features step still reads `plan`.
  InspectionPlan settled = plan;

  using Step = std::pair<InspectionStage, std::function<PdfResult<void>()>>;
  const std::array<Step, 12> steps{{
      {InspectionStage::DocumentFeatures,
       [&]() -> PdfResult<void> {
         // The object limits come from the syntax inspection and are copied before the
         // document-features inspector runs.
         summary.object_limits = syntax.object_limits;
         return store(
             run.document_features(document, pages, limits, plan.document_features, embedded_files),
             summary.document_features);
       }},
      {InspectionStage::Content,
       [&]() -> PdfResult<void> {
         // Content decoding is held to the part of the total still unspent. Its total-limit error
         // is turned back into the whole limit, and what it decoded is then charged to the shared
         // count.
         auto content = run.content(document, pages, cache,
                                    summary.document_features.structure_tree.tagged_text_language,
                                    limits_left(limits, spent), bytes.size(), plan.pdfua_content);
         if (!content) return std::unexpected(whole_total_error(content.error(), limits));
         if (auto charged = charge_decoded(spent, content->decoded_content_bytes, limits);
             !charged) {
           return charged;
         }
         const DocumentFeatureSummary& features = summary.document_features;
         // The needs left open in the plan are decided from what content execution found: font and
         // XObject use, annotations, and candidates for forms and actions.
         settled = plan.after_content_discovery({
             .font_use = !content->fonts.empty(),
             .xobject_use = !content->xobjects.empty(),
             .annotation = content->has_annotations,
             .form_candidate = features.catalog_has_acro_form || content->has_widget_annotations,
             .action_candidate =
                 features.catalog_has_action_candidates || content->has_page_or_annotation_actions,
         });
         // The content summary is moved only after the plan is settled, because settling reads
         // `content`.
         summary.content = std::move(*content);
         return {};
       }},
      {InspectionStage::IccBased,
       [&] { return store(run.icc_based(document, summary.content, limits), summary.icc_based); }},
      {InspectionStage::XObjects,
       [&] {
         return store(run.xobjects(document, summary.content, limits, settled.xobjects),
                      summary.xobjects);
       }},
      {InspectionStage::Graphics,
       [&] {
         return store(run.graphics(document, summary.content, pages, limits), summary.graphics);
       }},
      {InspectionStage::Actions,
       [&] {
         return store(run.actions(document, pages, limits, settled.actions), summary.actions);
       }},
      {InspectionStage::Forms,
       [&] { return store(run.forms(document, pages, limits, settled.forms), summary.forms); }},
      {InspectionStage::Annotations,
       [&] {
         return store(
             run.annotations(document, pages, summary.document_features.catalog_contains_lang,
                             limits, settled.annotations),
             summary.annotations);
       }},
      // From here on every document-level, annotation, action and form finding is present.
      {InspectionStage::DocumentFeaturesComplete, [] { return PdfResult<void>{}; }},
      {InspectionStage::StreamSafety,
       [&] {
         // It receives the raw scan cut down to its streams at the top of this function; the
         // lambda reads `preparation` by reference, and the parameter lives until the run returns.
         return store(run.stream_safety(document, limits, bytes, syntax, preparation.raw_scan,
                                        preparation.positions),
                      summary.stream_safety);
       }},
      {InspectionStage::UnicodeNames,
       [&] {
         return store(run.unicode_names(document, pages, limits, settled.unicode_names),
                      summary.unicode_names);
       }},
      {InspectionStage::Complete,
       [&] {
         // The font inspection reads the same decoded-content cache that content execution filled.
         return store(
             run.font_embedding(document, summary.content, cache, limits, settled.font_details),
             summary.font_embedding);
       }},
  }};

  // The array order is the stage order the callback sees. A stop breaks out of the loop, so the
  // members of later stages keep their default values.
  for (const auto& [stage, step] : steps) {
    // What a stage reads again of the objects is let go when it ends: its summary holds copies.
    if (auto done = [&] {
          const platform::ObjectTable::Scope scope(document.objects());
          return step();
        }();
        !done)
      return std::unexpected(done.error());
    // The callback runs after the step's object scope has closed, and sees only the summaries
    // stored so far.
    const auto answer = on_stage(stage, result.document, summary);
    if (!answer) return std::unexpected(answer.error());
    if (*answer) break;
  }
  return result;
}

PdfResult<InspectedDocument> into_inspections_with_syntax(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits,
    const SyntaxSummary& syntax, const InspectionPlan& plan, const RunContext& context) {
  // The callback never stops the run, so all twelve stages run unless an inspector fails.
  return into_inspections_with_syntax_staged(
      std::move(preparation), bytes, limits, syntax, plan,
      [](InspectionStage, const PdfDocument&, const InspectionSummary&) -> PdfResult<bool> {
        return false;
      },
      context);
}

PdfResult<InspectedDocument> into_inspections(ValidationPreparation preparation,
                                              std::string_view bytes, const SafetyLimits& limits,
                                              const InspectionPlan& plan,
                                              const RunContext& context) {
  // The syntax summary is taken from the preparation before the preparation is moved into the run.
  const SyntaxSummary syntax = preparation.with_syntax(bytes, limits);
  return into_inspections_with_syntax(std::move(preparation), bytes, limits, syntax, plan, context);
}

}  // namespace vorn::inspection
