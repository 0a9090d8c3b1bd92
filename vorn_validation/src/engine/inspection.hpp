#pragma once

// What one validation inspects, the stages at which the staged run reports progress, and the
// record that gathers every inspector's summary.

#include <cstdint>

#include "content/content_summary.hpp"
#include "document/inspection_need.hpp"
#include "document/stream_safety.hpp"
#include "document/syntax_summary.hpp"
#include "document/unicode_names.hpp"
#include "engine/profiles.hpp"
#include "fonts/font_summary.hpp"
#include "structure/feature_summary.hpp"

namespace vorn {

// The stages of the staged run, in declaration order (numbers 0 to 11, the bit positions of
// the lazy stage masks). The run reports them in another order: Actions and Forms come before
// Annotations.
enum class InspectionStage : std::uint8_t {
  DocumentFeatures,
  Content,
  IccBased,
  XObjects,
  Graphics,
  Annotations,
  Actions,
  Forms,
  DocumentFeaturesComplete,
  StreamSafety,
  UnicodeNames,
  Complete,
};

// Which optional inspections one validation needs.
struct InspectionPlan {
  FeatureDemand document_features;
  InspectionNeed font_details = InspectionNeed::Unknown;
  InspectionNeed xobjects = InspectionNeed::Unknown;
  InspectionNeed annotations = InspectionNeed::Unknown;
  InspectionNeed forms = InspectionNeed::Unknown;
  InspectionNeed actions = InspectionNeed::Unknown;
  InspectionNeed unicode_names = InspectionNeed::Unknown;

  friend bool operator==(const InspectionPlan&, const InspectionPlan&) = default;
};

// The summaries of one validation; the default has every member empty.
struct InspectionSummary {
  HeaderSummary header;
  ContentExecutionSummary content;
  FontEmbeddingSummary font_embedding;
  IccBasedSummary icc_based;
  XObjectSummary xobjects;
  GraphicsSummary graphics;
  AnnotationSummary annotations;
  ActionSummary actions;
  FormSummary forms;
  DocumentFeatureSummary document_features;
  ObjectLimitsSummary object_limits;
  StreamSafetySummary stream_safety;
  UnicodeNameSummary unicode_names;
};

}  // namespace vorn
