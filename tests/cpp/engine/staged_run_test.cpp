/*
 * Tests the inspection plan and the staged inspection run. InspectionPlan::for_profile sets the
 * starting needs for each profile, and after_content_discovery settles the Unknown ones from facts
 * found in content. The staged run calls the inspectors in a fixed order and calls back after each
 * one with its stage number, so the caller can stop or fail the run. Spy replaces every inspector
 * through RunContext, records each call with the need it was given, and returns summaries the test
 * picks, so the tests can check the order, the settled needs and how errors end the run. Two tests
 * run the real inspectors through into_inspections on built PDFs.
 */
#include "engine/staged_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../document/inspection_fixture.hpp"
#include "engine/preparation.hpp"
#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"

namespace vorn::inspection {
namespace {

using N = InspectionNeed;
using P = ValidationProfile;
using S = InspectionStage;

TEST(InspectionPlan, ForEachProfile) {
  struct Row {
    P profile;
    // The expected FeatureDemand bit mask, compared as a whole.
    std::uint16_t demand;
    N unicode_names;
    // Only the PDF/UA-1 row sets this; the other rows keep the NotApplicable default.
    N pdfua_content = N::NotApplicable;
  };
  const Row rows[] = {
      {P::PdfA1b, 0x0080, N::Unknown},
      {P::PdfA1a, 0x008b, N::Unknown},
      {P::PdfA2b, 0x0e64, N::Required},
      {P::PdfA2u, 0x0e64, N::Required},
      {P::PdfA2a, 0x0e6f, N::Required},
      {P::PdfA3b, 0x1664, N::Required},
      {P::PdfA3u, 0x1664, N::Required},
      {P::PdfA3a, 0x166f, N::Required},
      {P::PdfUa1, 0x0333, N::Unknown, N::Required},
  };
  for (const Row& row : rows) {
    const InspectionPlan plan = InspectionPlan::for_profile(row.profile);
    EXPECT_EQ(plan.document_features.bits, row.demand) << as_str(row.profile);
    EXPECT_EQ(plan.unicode_names, row.unicode_names) << as_str(row.profile);
    EXPECT_EQ(plan.pdfua_content, row.pdfua_content) << as_str(row.profile);
    // Every profile leaves these five needs Unknown at the start; content discovery settles them
    // later.
    for (const N need :
         {plan.font_details, plan.xobjects, plan.annotations, plan.forms, plan.actions}) {
      EXPECT_EQ(need, N::Unknown) << as_str(row.profile);
    }
  }
}

TEST(InspectionPlan, AfterContentDiscovery) {
  struct Row {
    N before;
    std::optional<bool> fact;
    N font_xobject_annotation;  // what the three needs settled with an absent fact become
    N form_action;
  };
  // An Unknown need becomes Required on a true fact and NotApplicable on a false one. With no
  // fact, fonts, XObjects and annotations settle NotApplicable while forms and actions stay
  // Unknown. A need that is already Required or NotApplicable keeps its value whatever the fact.
  const Row rows[] = {
      {N::Unknown, true, N::Required, N::Required},
      {N::Unknown, false, N::NotApplicable, N::NotApplicable},
      {N::Unknown, std::nullopt, N::NotApplicable, N::Unknown},
      {N::Required, false, N::Required, N::Required},
      {N::NotApplicable, true, N::NotApplicable, N::NotApplicable},
  };
  for (const Row& row : rows) {
    InspectionPlan plan;
    // Set so the test can check that settling leaves the feature demand and the Unicode name need
    // untouched.
    plan.document_features = FeatureDemand{0x333};
    plan.font_details = plan.xobjects = plan.annotations = plan.forms = plan.actions = row.before;
    plan.unicode_names = N::Unknown;
    const InspectionPlan settled =
        plan.after_content_discovery({row.fact, row.fact, row.fact, row.fact, row.fact});
    EXPECT_EQ(settled.font_details, row.font_xobject_annotation);
    EXPECT_EQ(settled.xobjects, row.font_xobject_annotation);
    EXPECT_EQ(settled.annotations, row.font_xobject_annotation);
    EXPECT_EQ(settled.forms, row.form_action);
    EXPECT_EQ(settled.actions, row.form_action);
    EXPECT_EQ(settled.document_features.bits, 0x333);
    EXPECT_EQ(settled.unicode_names, N::Unknown);
  }
}

// Inspectors that record their calls (with the need they were given) and answer summaries
// that the test chooses.
struct Spy {
  // Inspector names in call order, with ":Need" appended when the inspector gets a need, plus
  // "stage N" entries from the run callback.
  std::vector<std::string> events;
  // Returned by the features and content inspectors. Tests edit them to change what content
  // discovery finds.
  DocumentFeatureSummary features;
  ContentExecutionSummary content;
  std::optional<std::string> failing;  // the inspector that answers an error
  Inspectors inspectors;

  // Gives the text after ":" in events; any value other than Required or NotApplicable prints as
  // Unknown.
  static std::string need_text(N need) {
    return need == N::Required        ? "Required"
           : need == N::NotApplicable ? "NotApplicable"
                                      : "Unknown";
  }
  // Records the call before checking for failure, so a failing inspector still shows up as the
  // last event. It returns the error form_invocation_limit(1) when failing equals name, and the
  // summary otherwise; an unset failing never matches.
  template <typename Summary>
  PdfResult<Summary> answer(const std::string& name, Summary summary,
                            std::optional<N> need = std::nullopt) {
    events.push_back(need ? name + ":" + need_text(*need) : name);
    if (failing == name) return std::unexpected(PdfError::form_invocation_limit(1));
    return summary;
  }

  // Every lambda captures this, so fields set after construction, such as features, content or
  // failing, are read at call time.
  Spy() {
    using Pages = Inspectors::Pages;
    using Doc = platform::ReaderDocument;
    inspectors.document_features =
        [this](const Doc&, const Pages&, const SafetyLimits&, FeatureDemand,
               document_features::EmbeddedFileValidator&) { return answer("features", features); };
    inspectors.content = [this](const Doc&, const Pages&, content_support::DecodedContentCache&,
                                const std::set<TaggedContentId>&, const SafetyLimits&,
                                std::uint64_t, N) { return answer("content", content); };
    inspectors.icc_based = [this](const Doc&, const ContentExecutionSummary&, const SafetyLimits&) {
      // The icc summary always holds one failure, so a run's icc_based failures show whether this
      // inspector was called: one after a full run, none after a stop at content.
      IccBasedSummary summary;
      summary.failures.push_back({std::nullopt, "icc"});
      return answer("icc", summary);
    };
    inspectors.xobjects = [this](const Doc&, const ContentExecutionSummary&, const SafetyLimits&,
                                 N need) { return answer("xobjects", XObjectSummary{}, need); };
    inspectors.graphics = [this](const Doc&, const ContentExecutionSummary&, const Pages&,
                                 const SafetyLimits&) {
      return answer("graphics", GraphicsSummary{});
    };
    inspectors.actions = [this](const Doc&, const Pages&, const SafetyLimits&, N need) {
      return answer("actions", ActionSummary{}, need);
    };
    inspectors.forms = [this](const Doc&, const Pages&, const SafetyLimits&, N need) {
      return answer("forms", FormSummary{}, need);
    };
    inspectors.annotations = [this](const Doc&, const Pages&, bool, const SafetyLimits&, N need) {
      return answer("annotations", AnnotationSummary{}, need);
    };
    inspectors.stream_safety = [this](const Doc&, const SafetyLimits&, std::string_view,
                                      const SyntaxSummary&, const RawScanIndex&,
                                      const PositionMap&) {
      return answer("stream_safety", StreamSafetySummary{});
    };
    inspectors.unicode_names = [this](const Doc&, const Pages&, const SafetyLimits&, N need) {
      return answer("unicode_names", UnicodeNameSummary{}, need);
    };
    inspectors.font_embedding = [this](const Doc&, const ContentExecutionSummary&,
                                       const content_support::DecodedContentCache&,
                                       const SafetyLimits&, N need) {
      return answer("fonts", FontEmbeddingSummary{}, need);
    };
  }

  // The staged run over `bytes` as PDF/UA-1, each stage recorded among the inspector calls;
  // the callback stops at `stop_at` or fails at `fail_at`.
  PdfResult<InspectedDocument> run(const std::string& bytes,
                                   std::optional<S> stop_at = std::nullopt,
                                   std::optional<S> fail_at = std::nullopt) {
    // A preparation failure is reported with its message and returned as the run's error.
    auto preparation = model::prepare_for_validation(bytes, SafetyLimits{});
    EXPECT_TRUE(preparation) << preparation.error().message();
    if (!preparation) return std::unexpected(preparation.error());
    // The syntax summary comes from the same bytes and is handed to the staged run.
    const SyntaxSummary syntax = preparation->with_syntax(bytes, SafetyLimits{});
    return into_inspections_with_syntax_staged(
        std::move(*preparation), bytes, SafetyLimits{}, syntax,
        InspectionPlan::for_profile(P::PdfUa1),
        [&](S stage, const PdfDocument&, const InspectionSummary&) -> PdfResult<bool> {
          // The stage number is the enum value, which need not match the run order: annotations
          // report stage 5 after stages 6 and 7.
          events.push_back("stage " + std::to_string(static_cast<int>(stage)));
          if (fail_at == stage) return std::unexpected(PdfError::unexpected_object("stage"));
          return stop_at == stage;
        },
        RunContext{&inspectors, 0});
  }
};

// A Type 3 glyph procedure that content execution ran is read by the font inspection from what
// content decoded: a total of the content stream and the procedure, once each, is enough.
TEST(StagedRun, FontInspectionReadsTheGlyphProceduresContentDecoded) {
  // The string shows glyph A twice, and the encoding maps it to /a.
  const std::string content = "BT /F 10 Tf (AA) Tj ET";
  const std::string head = "600 0 d0\n";
  // The procedure is exactly 4000 bytes: the 9-byte d0 line followed by 3991 spaces.
  const std::string procedure = head + std::string(4000 - head.size(), ' ');
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << /F 10 0 R "
             ">> >> /Contents 5 0 R >>");
  pdf.stream(5, "", content);
  pdf.object(10,
             "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
             "0.001 0 0] /CharProcs << /a 11 0 R >> /Encoding << /Differences [65 /a] >> "
             "/FirstChar 65 /LastChar 65 /Widths [500] /Resources << >> >>");
  pdf.stream(11, "", procedure);
  pdf.finish_with_table("/Root 1 0 R");
  const std::string bytes = pdf.bytes();
  SafetyLimits limits;
  // 22 content bytes plus 4000 procedure bytes gives 4022; decoding the procedure a second time
  // would exceed this total.
  limits.max_total_decoded_content_size = content.size() + procedure.size();
  auto preparation = model::prepare_for_validation(bytes, limits);
  ASSERT_TRUE(preparation) << preparation.error().message();
  // Uses the real inspectors under a PDF/A-2b plan, not the Spy.
  const auto run = into_inspections(std::move(*preparation), bytes, limits,
                                    InspectionPlan::for_profile(P::PdfA2b));
  ASSERT_TRUE(run) << run.error().message();
  // Equality with the limit shows that the content and the procedure were each counted once.
  EXPECT_EQ(run->inspections.content.decoded_content_bytes, limits.max_total_decoded_content_size);
  // The width check read the procedure: 600 there, 500 in /Widths.
  ASSERT_EQ(run->inspections.font_embedding.inconsistent_truetype_widths.size(), 1U);
  EXPECT_NE(run->inspections.font_embedding.inconsistent_truetype_widths[0].description.find(
                "width 600.000 in its /CharProc"),
            std::string::npos);
}

// A document to which the builder callback adds nothing; the runs below find no pages in it.
const std::string kEmptyDocument = testing::table_file([](fixtures::PdfBuilder&) {});

TEST(StagedRun, ReportsEveryStageAfterItsInspectorInTheRunOrder) {
  Spy spy;
  const auto run = spy.run(kEmptyDocument);
  ASSERT_TRUE(run) << run.error().message();
  // Nothing in use: the font, XObject and annotation needs settle as not applicable, form and
  // action needs as not applicable too (their facts are false); Unicode names stay unknown.
  const std::vector<std::string> expected = {"features",
                                             "stage 0",
                                             "content",
                                             "stage 1",
                                             "icc",
                                             "stage 2",
                                             "xobjects:NotApplicable",
                                             "stage 3",
                                             "graphics",
                                             "stage 4",
                                             "actions:NotApplicable",
                                             "stage 6",
                                             "forms:NotApplicable",
                                             "stage 7",
                                             "annotations:NotApplicable",
                                             "stage 5",
                                             "stage 8",
                                             "stream_safety",
                                             "stage 9",
                                             "unicode_names:Unknown",
                                             "stage 10",
                                             "fonts:NotApplicable",
                                             "stage 11"};
  // Annotations report stage 5, then stage 8 follows with no inspector call between them.
  EXPECT_EQ(spy.events, expected);
  // The one failure comes from the Spy's icc inspector.
  EXPECT_EQ(run->inspections.icc_based.failures.size(), 1U);
  // The empty document gives a page count of zero.
  EXPECT_EQ(run->document.page_count, 0U);
}

TEST(StagedRun, ContentSettlesTheNeedsOfLaterInspectors) {
  Spy spy;
  spy.features.catalog_has_acro_form = true;  // forms needed without any widget
  // A font use, an actions flag and an XObject use in the content summary, together with the
  // catalog AcroForm flag, settle fonts, actions, XObjects and forms as Required. Nothing sets
  // annotations, which stay NotApplicable.
  spy.content.fonts.push_back({ResourceKey::direct("F"), {}, "font", 0, {}, {}, {}, {}});
  spy.content.has_page_or_annotation_actions = true;
  spy.content.xobjects.emplace(ResourceKey::direct("X"), XObjectUse{ResourceKey::direct("X"), {}});
  ASSERT_TRUE(spy.run(kEmptyDocument));
  // Each event is searched anywhere in the list, so this test checks only the needs, not the
  // order.
  for (const char* event : {"xobjects:Required", "actions:Required", "forms:Required",
                            "annotations:NotApplicable", "fonts:Required"}) {
    EXPECT_NE(std::find(spy.events.begin(), spy.events.end(), event), spy.events.end()) << event;
  }
}

TEST(StagedRun, AStopAtContentRunsNoLaterInspector) {
  Spy spy;
  // S::Content is stage 1, and the callback returns true there.
  const auto run = spy.run(kEmptyDocument, S::Content);
  ASSERT_TRUE(run);
  EXPECT_EQ(spy.events, (std::vector<std::string>{"features", "stage 0", "content", "stage 1"}));
  // The Spy's icc inspector would have added a failure, so an empty list shows it never ran.
  EXPECT_TRUE(run->inspections.icc_based.failures.empty());
}

TEST(StagedRun, ErrorsOfInspectorsAndCallbacksEndTheRun) {
  Spy failing_inspector;
  // graphics answers an error; the run returns that error and no "stage 4" follows the "graphics"
  // event.
  failing_inspector.failing.emplace("graphics");
  const auto by_inspector = failing_inspector.run(kEmptyDocument);
  ASSERT_FALSE(by_inspector);
  EXPECT_EQ(by_inspector.error(), PdfError::form_invocation_limit(1));
  EXPECT_EQ(failing_inspector.events.back(), "graphics");

  Spy failing_callback;
  // The callback fails at XObjects, stage 3, after the xobjects inspector has already run.
  const auto by_callback = failing_callback.run(kEmptyDocument, std::nullopt, S::XObjects);
  ASSERT_FALSE(by_callback);
  EXPECT_EQ(by_callback.error(), PdfError::unexpected_object("stage"));
  EXPECT_EQ(failing_callback.events.back(), "stage 3");
}

TEST(StagedRun, UnavailableContentRunsNothingAndKeepsOnlyTheHeader) {
  const std::string bytes =
      test_pdf::read_file(std::string(VORN_FIXTURE_DIR) + "/load/locked-user-password.pdf");
  ASSERT_FALSE(bytes.empty());
  Spy spy;
  auto preparation = model::prepare_for_validation(bytes, SafetyLimits{});
  ASSERT_TRUE(preparation);
  // Computed here only so the run's header can be compared with it.
  const SyntaxSummary syntax = preparation->with_syntax(bytes, SafetyLimits{});
  const auto run = spy.run(bytes);
  ASSERT_TRUE(run);
  // Encrypted content that cannot be read calls no inspector and no stage callback.
  EXPECT_TRUE(spy.events.empty());
  EXPECT_TRUE(run->document.encrypted_content_unavailable);
  EXPECT_EQ(run->inspections.header, syntax.header);
  // The object limits stay at their default.
  EXPECT_EQ(run->inspections.object_limits, ObjectLimitsSummary{});
}

TEST(StagedRun, StreamFindingsOfARepairedLoadAreThoseOfTheInput) {
  // Junk before the header, offsets counted from the junk: the reader loads a repaired copy
  // without the junk, whose stream positions the run maps back to the input. The stream's
  // /Length counts the CR LF before "endstream" as data; its markers are in place.
  fixtures::PdfBuilder pdf;
  // Ten junk bytes before the header shift every offset the builder records.
  pdf.raw("0123456789");
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  fixtures::StreamStyle style;
  // The 10 data bytes plus the CR LF give the /Length of 12.
  style.length = "12";
  style.before_endstream = "\r\n";
  pdf.stream(4, "", "0123456789", style);
  pdf.finish_with_table("/Root 1 0 R");
  const std::string& bytes = pdf.bytes();
  auto preparation = model::prepare_for_validation(bytes, SafetyLimits{});
  ASSERT_TRUE(preparation);
  // A non-identity position map shows that the reader loaded a repaired copy.
  ASSERT_FALSE(preparation->positions.is_identity());
  const auto run = into_inspections(std::move(*preparation), bytes, SafetyLimits{},
                                    InspectionPlan::for_profile(P::PdfA2b));
  ASSERT_TRUE(run) << run.error().message();
  // Only object 4's length is reported, and the markers, in place in the input, give no finding.
  EXPECT_EQ(run->inspections.stream_safety.invalid_lengths, (std::vector<PdfObjectId>{{4, 0}}));
  EXPECT_TRUE(run->inspections.stream_safety.invalid_eol_markers.empty());
}

}  // namespace
}  // namespace vorn::inspection
