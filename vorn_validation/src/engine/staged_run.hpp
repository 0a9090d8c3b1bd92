#pragma once

// The staged run: every inspector runs once over a prepared document, in a fixed order, and a
// caller-supplied callback after each stage sees the summaries gathered so far and may stop the
// run (or abort it with an error).
//
// The run consumes a `ValidationPreparation`, but it calls the inspectors of content, fonts and
// structure, which only this layer may call: so it is a free function here rather than a member
// of the preparation.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/load.hpp"
#include "document/model.hpp"
#include "document/syntax_summary.hpp"
#include "engine/evaluation.hpp"
#include "engine/inspection.hpp"
#include "structure/embedded_files.hpp"

namespace vorn::inspection {

// The inspectors a run calls, one member per stage. `standard()` holds the real ones; tests put
// spies in their place.
struct Inspectors {
  using Pages = std::vector<PageEntry>;
  std::function<PdfResult<DocumentFeatureSummary>(const platform::ReaderDocument&, const Pages&,
                                                  const SafetyLimits&, FeatureDemand,
                                                  document_features::EmbeddedFileValidator&)>
      document_features;
  // The size of the input the document was read from, and the need of the PDF/UA-1 content
  // findings, come last.
  std::function<PdfResult<ContentExecutionSummary>(
      const platform::ReaderDocument&, const Pages&, content_support::DecodedContentCache&,
      const std::set<TaggedContentId>&, const SafetyLimits&, std::uint64_t, InspectionNeed)>
      content;
  std::function<PdfResult<IccBasedSummary>(const platform::ReaderDocument&,
                                           const ContentExecutionSummary&, const SafetyLimits&)>
      icc_based;
  std::function<PdfResult<XObjectSummary>(const platform::ReaderDocument&,
                                          const ContentExecutionSummary&, const SafetyLimits&,
                                          InspectionNeed)>
      xobjects;
  std::function<PdfResult<GraphicsSummary>(const platform::ReaderDocument&,
                                           const ContentExecutionSummary&, const Pages&,
                                           const SafetyLimits&)>
      graphics;
  std::function<PdfResult<ActionSummary>(const platform::ReaderDocument&, const Pages&,
                                         const SafetyLimits&, InspectionNeed)>
      actions;
  std::function<PdfResult<FormSummary>(const platform::ReaderDocument&, const Pages&,
                                       const SafetyLimits&, InspectionNeed)>
      forms;
  std::function<PdfResult<AnnotationSummary>(const platform::ReaderDocument&, const Pages&, bool,
                                             const SafetyLimits&, InspectionNeed)>
      annotations;
  std::function<PdfResult<StreamSafetySummary>(const platform::ReaderDocument&, const SafetyLimits&,
                                               std::string_view, const SyntaxSummary&,
                                               const RawScanIndex&, const PositionMap&)>
      stream_safety;
  std::function<PdfResult<UnicodeNameSummary>(const platform::ReaderDocument&, const Pages&,
                                              const SafetyLimits&, InspectionNeed)>
      unicode_names;
  std::function<PdfResult<FontEmbeddingSummary>(
      const platform::ReaderDocument&, const ContentExecutionSummary&,
      const content_support::DecodedContentCache&, const SafetyLimits&, InspectionNeed)>
      font_embedding;

  static const Inspectors& standard();
};

// Nested validations of embedded files reach at most this many levels below the validation a
// caller started; an embedded file one level deeper ends the validation with `BoundExceeded`.
inline constexpr std::uint32_t kMaxNestedValidationDepth = 8;

// The error of a nested validation one level past `kMaxNestedValidationDepth`.
PdfError nested_validation_depth_error();

// The decoded total that one validation and the runs nested in it share (`RunContext::
// spent_bytes`): `charge_decoded` adds `bytes` to `spent`, or is `TotalContentDecodeLimit` when
// they would pass `max_total_decoded_content_size`; `limits_left` is `limits` with the total
// lowered to what is left, for the decoding of one run; `whole_total_error` turns the total
// error of such a run back into the error of the validation's own limit (other errors pass).
PdfResult<void> charge_decoded(std::uint64_t& spent, std::uint64_t bytes,
                               const SafetyLimits& limits);
SafetyLimits limits_left(const SafetyLimits& limits, std::uint64_t spent);
PdfError whole_total_error(PdfError error, const SafetyLimits& limits);

// Where a run stands: which inspectors it calls and how deep it is nested inside validations of
// the files that embed its document (0 for a validation that a caller started).
struct RunContext {
  using Evaluate = std::function<ValidationFailures(const PdfDocument&, const InspectionSummary&,
                                                    ValidationProfile, ValidationMode,
                                                    std::optional<InspectionStage>)>;
  const Inspectors* inspectors = &Inspectors::standard();
  std::uint32_t nesting_depth = 0;
  // The decoded bytes the whole validation has spent so far, nested runs included: each embedded
  // file's own bytes (once, however many profiles it is tried as) and the content every run
  // decoded. Every run's content is held to what remains of `max_total_decoded_content_size`,
  // so a compressed embedded file that itself embeds many cannot multiply the work. Null at the
  // top level: the staged run then keeps the count.
  std::uint64_t* spent_bytes = nullptr;
  // The rule evaluation of the drivers; tests put a spy in its place.
  Evaluate evaluate = [](const PdfDocument& document, const InspectionSummary& inspections,
                         ValidationProfile profile, ValidationMode mode,
                         std::optional<InspectionStage> stage) {
    return validation::collect_validation_failures(document, inspections, profile, mode, stage);
  };
};

// What a run hands back: the document summary and the inspection summaries.
struct InspectedDocument {
  PdfDocument document;
  InspectionSummary inspections;
};

// Called after each stage with the summaries gathered so far: true stops the run at once (with
// success), an error aborts it.
using StageCallback =
    std::function<PdfResult<bool>(InspectionStage, const PdfDocument&, const InspectionSummary&)>;

// The staged run over `preparation` (consumed). `bytes` are the input the preparation and
// `syntax` were made from. Stages are reported in the order DocumentFeatures, Content, IccBased,
// XObjects, Graphics, Actions, Forms, Annotations, DocumentFeaturesComplete, StreamSafety,
// UnicodeNames, Complete; each inspector's summary is in place before its stage's callback. The
// plan's unknown needs are settled after content execution. A document whose content is
// unavailable runs no inspector and reports no stage: its summary holds only the header. The
// first inspector error, or callback error, ends the run; a stop returns what was gathered, later
// members left empty. The decoded-content cache lives for the run only; the font inspection
// takes the glyph procedures content execution decoded from it.
PdfResult<InspectedDocument> into_inspections_with_syntax_staged(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits,
    const SyntaxSummary& syntax, const InspectionPlan& plan, const StageCallback& on_stage,
    const RunContext& context = {});

// The whole run, never stopped.
PdfResult<InspectedDocument> into_inspections_with_syntax(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits,
    const SyntaxSummary& syntax, const InspectionPlan& plan, const RunContext& context = {});
// The syntax inspection of `bytes`, then the whole run.
PdfResult<InspectedDocument> into_inspections(ValidationPreparation preparation,
                                              std::string_view bytes, const SafetyLimits& limits,
                                              const InspectionPlan& plan,
                                              const RunContext& context = {});

}  // namespace vorn::inspection
