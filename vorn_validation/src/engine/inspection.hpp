#pragma once

// What one validation inspects, the stages at which the staged run reports progress, and the
// record that gathers every inspector's summary.

#include <cstdint>
#include <optional>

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

// What content execution showed about the optional inspections; an absent fact is unknown.
struct ContentDiscovery {
  std::optional<bool> font_use;
  std::optional<bool> xobject_use;
  std::optional<bool> annotation;
  std::optional<bool> form_candidate;
  std::optional<bool> action_candidate;
};

// Which optional inspections one validation needs. The profile alone never rules an inspection
// out; content execution settles the unknown needs.
struct InspectionPlan {
  FeatureDemand document_features;
  InspectionNeed font_details = InspectionNeed::Unknown;
  InspectionNeed xobjects = InspectionNeed::Unknown;
  InspectionNeed annotations = InspectionNeed::Unknown;
  InspectionNeed forms = InspectionNeed::Unknown;
  InspectionNeed actions = InspectionNeed::Unknown;
  InspectionNeed unicode_names = InspectionNeed::Unknown;
  // The content findings that only PDF/UA-1 reads (content neither tagged nor an artifact, text
  // without a language).
  InspectionNeed pdfua_content = InspectionNeed::Unknown;

  // The profile's plan: its feature demand, every need unknown except the Unicode names, which
  // PDF/A-2 and PDF/A-3 require, and the PDF/UA-1 content findings, which only PDF/UA-1 reads.
  static InspectionPlan for_profile(ValidationProfile profile) {
    InspectionPlan plan;
    plan.document_features = FeatureDemand::for_profile(profile);
    if (is_pdfa_2_or_3(profile)) plan.unicode_names = InspectionNeed::Required;
    plan.pdfua_content = profile == ValidationProfile::PdfUa1 ? InspectionNeed::Required
                                                              : InspectionNeed::NotApplicable;
    return plan;
  }

  // The plan settled by what content showed: an unknown need becomes required with a true fact
  // and not applicable with a false one; with an absent fact the font, XObject and annotation
  // needs become not applicable while the form and action needs stay unknown. Known needs, the
  // feature demand and the Unicode-name need are kept.
  InspectionPlan after_content_discovery(const ContentDiscovery& facts) const {
    const auto settle = [](InspectionNeed need, std::optional<bool> fact,
                           InspectionNeed when_absent) {
      if (need != InspectionNeed::Unknown) return need;
      if (!fact) return when_absent;
      return *fact ? InspectionNeed::Required : InspectionNeed::NotApplicable;
    };
    InspectionPlan settled = *this;
    settled.font_details = settle(font_details, facts.font_use, InspectionNeed::NotApplicable);
    settled.xobjects = settle(xobjects, facts.xobject_use, InspectionNeed::NotApplicable);
    settled.annotations = settle(annotations, facts.annotation, InspectionNeed::NotApplicable);
    settled.forms = settle(forms, facts.form_candidate, InspectionNeed::Unknown);
    settled.actions = settle(actions, facts.action_candidate, InspectionNeed::Unknown);
    return settled;
  }

  friend bool operator==(const InspectionPlan&, const InspectionPlan&) = default;
};

// The summaries of one validation; the default has every member empty. Every member has an
// initialiser, so a summary can be built with designated initialisers of the members it needs.
struct InspectionSummary {
  HeaderSummary header{};
  ContentExecutionSummary content{};
  FontEmbeddingSummary font_embedding{};
  IccBasedSummary icc_based{};
  XObjectSummary xobjects{};
  GraphicsSummary graphics{};
  AnnotationSummary annotations{};
  ActionSummary actions{};
  FormSummary forms{};
  DocumentFeatureSummary document_features{};
  ObjectLimitsSummary object_limits{};
  StreamSafetySummary stream_safety{};
  UnicodeNameSummary unicode_names{};
};

}  // namespace vorn
