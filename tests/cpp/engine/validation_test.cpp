#include "engine/validation.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>

#include <optional>
#include <string>
#include <vector>

#include "content/content_executor.hpp"
#include "engine/json.hpp"
#include "engine/preparation.hpp"
#include "engine/staged_run.hpp"
#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"
#include "test_sizes.hpp"
#include "validation_fixture.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;
using S = InspectionStage;

const std::string kDeclared1b = testing::identified_pdf({testing::pdfa_identification("1", "B")});
const std::string kDeclaredUa =
    testing::identified_pdf({testing::pdfua_identification("1") + testing::dc_title("T")});
const std::string kUndeclared = testing::identified_pdf({});
const std::string kFlatePacket2b = testing::identified_pdf(
    {.descriptions = testing::pdfa_identification("2", "B"), .flate_metadata = true});

std::string read_fixture(const std::string& name) {
  return test_pdf::read_file(std::string(VORN_FIXTURE_DIR) + "/" + name);
}

SafetyLimits limits_with(void (*change)(SafetyLimits&)) {
  SafetyLimits limits;
  if (change != nullptr) change(limits);
  return limits;
}

// What each road answers for one input: an error text, or the profile and verdict.
struct RoadCase {
  const char* name;
  std::string bytes;
  std::optional<P> profile;
  SafetyLimits limits;
  std::optional<ValidationError::Kind> error;  // none: success with `settled`
  std::optional<PdfError::Kind> pdf_error;
  P settled;
};

class BothRoads : public ::testing::TestWithParam<RoadCase> {};

TEST_P(BothRoads, SettleTheProfileOrFailInTheSameWay) {
  const auto& c = GetParam();
  const auto report =
      validate_bytes_with_mode(c.bytes, c.profile, c.limits, ValidationMode::Exhaustive);
  const auto answer = validate_bytes_lazy(c.bytes, c.profile, c.limits);
  if (c.error) {
    ASSERT_FALSE(report);
    ASSERT_FALSE(answer);
    EXPECT_EQ(report.error().variant(), *c.error);
    EXPECT_EQ(answer.error().variant(), *c.error);
    if (c.pdf_error) {
      EXPECT_EQ(report.error().pdf_error()->kind(), *c.pdf_error) << report.error().message();
      EXPECT_EQ(answer.error().pdf_error()->kind(), *c.pdf_error) << answer.error().message();
    }
    return;
  }
  ASSERT_TRUE(report) << report.error().message();
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(report->profile, c.settled);
  EXPECT_EQ(answer->profile, c.settled);
  EXPECT_FALSE(report->source.has_value());
}

using E = ValidationError::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, BothRoads,
    ::testing::Values(
        RoadCase{"Declared", kDeclared1b, std::nullopt, {}, std::nullopt, std::nullopt, P::PdfA1b},
        RoadCase{"GivenWinsOverDeclared",
                 kDeclared1b,
                 P::PdfA3u,
                 {},
                 std::nullopt,
                 std::nullopt,
                 P::PdfA3u},
        RoadCase{
            "DeclaredUa", kDeclaredUa, std::nullopt, {}, std::nullopt, std::nullopt, P::PdfUa1},
        RoadCase{"Undeclared",
                 kUndeclared,
                 std::nullopt,
                 {},
                 E::MissingProfileDeclaration,
                 std::nullopt,
                 P::PdfA1b},
        RoadCase{"UndeclaredWithAProfile",
                 kUndeclared,
                 P::PdfA2b,
                 {},
                 std::nullopt,
                 std::nullopt,
                 P::PdfA2b},
        RoadCase{"InvalidDeclaration",
                 testing::identified_pdf({testing::pdfa_identification("4", "B")}),
                 std::nullopt,
                 {},
                 E::InvalidProfileDeclaration,
                 std::nullopt,
                 P::PdfA1b},
        // Too large wins over the missing declaration.
        RoadCase{"TooLargeBeforeTheProfile", kUndeclared, std::nullopt,
                 limits_with([](SafetyLimits& l) { l.max_input_size = 100; }), E::Pdf,
                 PdfError::Kind::InputTooLarge, P::PdfA1b},
        // The declaration is looked at before any inspection limit.
        RoadCase{"ProfileBeforeContentLimits", kUndeclared, std::nullopt,
                 limits_with([](SafetyLimits& l) { l.max_decoded_stream_size = 1; }),
                 E::MissingProfileDeclaration, std::nullopt, P::PdfA1b},
        // A packet stored through FlateDecode is decoded within the decoded-size limit, under
        // every part, on both roads.
        RoadCase{"FlatePacketBeyondTheStreamLimit", kFlatePacket2b, P::PdfA2b,
                 limits_with([](SafetyLimits& l) { l.max_decoded_stream_size = 64; }), E::Pdf,
                 PdfError::Kind::XmpDecodeLimit, P::PdfA2b},
        RoadCase{"NotAPdf", "hello", P::PdfA1b, {}, E::Pdf, PdfError::Kind::Parse, P::PdfA1b}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LazyRoad, ContentLimitErrorWinsOverAFailedPreflight) {
  // No trailer /ID: the PDF/A-1b preflight fails; the content stream still has to be decodable
  // within the limits.
  testing::IdentifiedDocument layout{testing::pdfa_identification("1", "B")};
  layout.trailer_id = false;
  const std::string bytes = testing::identified_pdf(layout);
  const auto failed = validate_bytes_lazy(bytes, std::nullopt, SafetyLimits{});
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->is_compliant);
  SafetyLimits tight;
  tight.max_total_decoded_content_size = 2;  // the content stream has 3 bytes
  const auto refused = validate_bytes_lazy(bytes, std::nullopt, tight);
  ASSERT_FALSE(refused);
  EXPECT_EQ(*refused.error().pdf_error(), PdfError::total_content_decode_limit(2))
      << refused.error().message();
}

TEST(LazyRoad, UnavailableContentIsNeverCompliant) {
  const std::string locked = read_fixture("load/locked-user-password.pdf");
  ASSERT_FALSE(locked.empty());
  for (const P profile : {P::PdfA1b, P::PdfA2u, P::PdfUa1}) {
    const auto answer = validate_bytes_lazy(locked, profile, SafetyLimits{});
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_FALSE(answer->is_compliant) << as_str(profile);
  }
  const auto undeclared = validate_bytes_lazy(locked, std::nullopt, SafetyLimits{});
  ASSERT_FALSE(undeclared);
  EXPECT_EQ(undeclared.error().variant(), E::MissingProfileDeclaration);
}

// A rule evaluation that records the stages it was asked at and fails at one of them.
struct EvaluationSpy {
  std::vector<std::optional<S>> stages;
  std::optional<std::optional<S>> fail_at;

  inspection::RunContext context() {
    inspection::RunContext context;
    context.evaluate = [this](const PdfDocument&, const InspectionSummary&, ValidationProfile,
                              ValidationMode mode, std::optional<S> stage) {
      EXPECT_EQ(mode, ValidationMode::Lazy);
      stages.push_back(stage);
      ValidationFailures failures;
      if (fail_at && *fail_at == stage)
        failures.push(failure("RULE", "fails", std::nullopt, FailureCategory::Conformance));
      return failures;
    };
    return context;
  }
};

TEST(LazyRoad, EvaluatesAtTheStagesOfTheProfile) {
  struct Row {
    const std::string* bytes;
    P profile;
    std::vector<std::optional<S>> stages;
  };
  const std::vector<Row> rows = {
      {&kDeclared1b,
       P::PdfA1b,
       {S::Content, S::IccBased, S::XObjects, S::Graphics, S::Actions, S::Forms, S::Annotations,
        S::DocumentFeaturesComplete, S::StreamSafety, S::UnicodeNames, S::Complete}},
      {&kDeclaredUa,
       P::PdfUa1,
       {S::DocumentFeatures, S::Content, S::Actions, S::Forms, S::Annotations, S::Complete}},
  };
  for (const Row& row : rows) {
    EvaluationSpy spy;
    const auto answer = validate_bytes_lazy(*row.bytes, row.profile, SafetyLimits{}, spy.context());
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_TRUE(answer->is_compliant);
    EXPECT_EQ(spy.stages, row.stages) << as_str(row.profile);
  }
}

TEST(LazyRoad, StopsAtTheFirstStageWithAFailure) {
  EvaluationSpy spy;
  spy.fail_at = S::Content;
  const auto answer = validate_bytes_lazy(kDeclared1b, std::nullopt, SafetyLimits{}, spy.context());
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->is_compliant);
  EXPECT_EQ(spy.stages, (std::vector<std::optional<S>>{S::Content}));
}

TEST(LazyRoad, ARunWithoutStagesIsEvaluatedOnce) {
  const std::string locked = read_fixture("load/locked-user-password.pdf");
  auto preparation =
      model::prepare_for_validation_without_font_summary(locked, SafetyLimits{});
  ASSERT_TRUE(preparation);
  const SyntaxSummary syntax = preparation->with_syntax(locked, SafetyLimits{});
  EvaluationSpy spy;
  spy.fail_at.emplace(std::nullopt);
  const auto found = lazy_run_finds_failure(std::move(*preparation), locked, SafetyLimits{}, syntax,
                                            P::PdfUa1, spy.context());
  ASSERT_TRUE(found);
  EXPECT_TRUE(*found);
  EXPECT_EQ(spy.stages, (std::vector<std::optional<S>>{std::nullopt}));
}

// The runs of one file as one profile after another (the nested validation of an embedded
// file) share what they prepared of it: a failed preflight leaves the preparation and what its
// content check decoded for the next run, a staged run consumes it. The answers and the decoded
// bytes charged are those of runs that prepare everything afresh.
TEST(LazyRoad, RunsOfTheSameBytesShareWhatTheyPrepared) {
  const struct {
    const char* name;
    const std::string* bytes;
    bool kept_after_first;
  } rows[] = {
      {"no identification: both preflights fail", &kUndeclared, true},
      {"declared PDF/A-1b: the first run is staged", &kDeclared1b, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::uint64_t fresh_spent = 0;
    std::uint64_t shared_spent = 0;
    inspection::RunContext fresh;
    fresh.spent_bytes = &fresh_spent;
    inspection::RunContext shared;
    shared.spent_bytes = &shared_spent;
    LazyPreparation kept;
    const ValidationPreparation* first = nullptr;
    for (const P profile : {P::PdfA1b, P::PdfA2b}) {
      const auto alone = validate_bytes_lazy(*row.bytes, profile, SafetyLimits{}, fresh);
      const auto with_kept = validate_bytes_lazy(*row.bytes, profile, SafetyLimits{}, shared, &kept);
      ASSERT_TRUE(alone && with_kept);
      EXPECT_EQ(*alone, *with_kept);
      EXPECT_EQ(fresh_spent, shared_spent);
      ASSERT_EQ(kept.preparation.has_value(), row.kept_after_first || profile == P::PdfA2b);
      if (profile == P::PdfA1b && kept.preparation) first = &**kept.preparation;
      if (profile == P::PdfA2b && row.kept_after_first) {
        EXPECT_EQ(&**kept.preparation, first);
      }
    }
  }
}

TEST(NestedRuns, EmbeddingItselfEndsAfterEightLevels) {
  // A document-features inspector that validates the document itself as an embedded file: each
  // nested run does the same, one level deeper, until the nesting ceiling ends the validation.
  inspection::Inspectors inspectors = inspection::Inspectors::standard();
  int calls = 0;
  inspectors.document_features =
      [&](const platform::ReaderDocument&, const inspection::Inspectors::Pages&,
          const SafetyLimits&, FeatureDemand,
          document_features::EmbeddedFileValidator& embedded) -> PdfResult<DocumentFeatureSummary> {
    ++calls;
    const auto verdict = embedded.conforms(PdfObjectId{9, 0}, kDeclared1b);
    if (!verdict) return std::unexpected(verdict.error());
    return DocumentFeatureSummary{};
  };
  inspection::RunContext context;
  context.inspectors = &inspectors;
  const auto answer = validate_bytes_lazy(kDeclared1b, std::nullopt, SafetyLimits{}, context);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind(), ValidationErrorKind::SafetyLimit);
  EXPECT_EQ(answer.error().message(),
            "embedded-file nesting levels exceed the limit of 8 (internal ceiling)");
  EXPECT_EQ(calls, static_cast<int>(inspection::kMaxNestedValidationDepth) + 1);
  // A run started one level too deep ends at once.
  context.nesting_depth = inspection::kMaxNestedValidationDepth + 1;
  calls = 0;
  const auto too_deep = validate_bytes_lazy(kDeclared1b, std::nullopt, SafetyLimits{}, context);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(*too_deep.error().pdf_error(), inspection::nested_validation_depth_error());
  EXPECT_EQ(calls, 0);
}

TEST(NestedRuns, EmbeddedBytesAreChargedOverEveryLevel) {
  // Each run embeds the document once more; the bytes given to nested runs add up across the
  // levels, so the third nested run goes past a budget of two and a half documents.
  inspection::Inspectors inspectors = inspection::Inspectors::standard();
  int calls = 0;
  inspectors.document_features =
      [&](const platform::ReaderDocument&, const inspection::Inspectors::Pages&,
          const SafetyLimits&, FeatureDemand,
          document_features::EmbeddedFileValidator& embedded) -> PdfResult<DocumentFeatureSummary> {
    ++calls;
    const auto verdict = embedded.conforms(std::nullopt, kDeclared1b);
    if (!verdict) return std::unexpected(verdict.error());
    return DocumentFeatureSummary{};
  };
  inspection::RunContext context;
  context.inspectors = &inspectors;
  SafetyLimits limits;
  limits.max_total_decoded_content_size = kDeclared1b.size() * 5 / 2;
  const auto answer = validate_bytes_lazy(kDeclared1b, std::nullopt, limits, context);
  ASSERT_FALSE(answer);
  EXPECT_EQ(*answer.error().pdf_error(),
            PdfError::total_content_decode_limit(limits.max_total_decoded_content_size));
  EXPECT_EQ(calls, 3);
}

TEST(NestedRuns, SafetyLimitsOfANestedRunEndTheOuterRun) {
  inspection::Inspectors inspectors = inspection::Inspectors::standard();
  testing::IdentifiedDocument big{testing::pdfa_identification("1", "B")};
  big.content = std::string(64, ' ');
  big.trailer_id = false;  // fails the preflight, so only its content limits are checked
  const std::string embedded_bytes = testing::identified_pdf(big);
  inspectors.document_features =
      [&](const platform::ReaderDocument&, const inspection::Inspectors::Pages&,
          const SafetyLimits&, FeatureDemand,
          document_features::EmbeddedFileValidator& embedded) -> PdfResult<DocumentFeatureSummary> {
    const auto verdict = embedded.conforms(std::nullopt, embedded_bytes);
    if (!verdict) return std::unexpected(verdict.error());
    return DocumentFeatureSummary{};
  };
  inspection::RunContext context;
  context.inspectors = &inspectors;
  SafetyLimits limits;
  limits.max_total_decoded_content_size =
      10;  // the outer content (3 bytes) fits, the embedded does not
  const auto answer = validate_bytes_lazy(kDeclared1b, std::nullopt, limits, context);
  ASSERT_FALSE(answer);
  EXPECT_EQ(*answer.error().pdf_error(), PdfError::total_content_decode_limit(10));
}

// Nested runs spend the validation's one decoded total: each embedded file's bytes once,
// however many profiles it is tried as, and the content each run decodes. Two files of 64 bytes
// of content that fail as PDF/A-1b and as PDF/A-2b (four runs) fit exactly, one byte less does not.
TEST(NestedRuns, ShareTheDecodedTotal) {
  inspection::Inspectors inspectors = inspection::Inspectors::standard();
  testing::IdentifiedDocument failing{testing::pdfa_identification("1", "B")};
  failing.content = std::string(64, ' ');
  failing.trailer_id = false;  // fails the preflight of both profiles; its content is decoded
  const std::string embedded_bytes = testing::identified_pdf(failing);
  int runs = 0;
  inspectors.document_features =
      [&](const platform::ReaderDocument&, const inspection::Inspectors::Pages&,
          const SafetyLimits&, FeatureDemand,
          document_features::EmbeddedFileValidator& embedded) -> PdfResult<DocumentFeatureSummary> {
    for (int file = 0; file < 2; ++file) {
      const auto verdict = embedded.conforms(std::nullopt, embedded_bytes);
      if (!verdict) return std::unexpected(verdict.error());
      EXPECT_FALSE(*verdict);
    }
    runs = static_cast<int>(embedded.nested_runs());
    return DocumentFeatureSummary{};
  };
  inspection::RunContext context;
  context.inspectors = &inspectors;
  SafetyLimits limits;
  limits.max_total_decoded_content_size = 10'000'000;
  std::uint64_t spent = 0;
  context.spent_bytes = &spent;
  ASSERT_TRUE(validate_bytes_lazy(kDeclared1b, std::nullopt, limits, context));
  EXPECT_EQ(runs, 4);
  // The outer content and the two files' bytes and contents: 2 x (bytes + 2 x 64) + outer.
  const std::uint64_t outer = spent - 2 * (embedded_bytes.size() + 2 * 64);
  EXPECT_LT(outer, 64U);
  limits.max_total_decoded_content_size = spent;
  spent = 0;
  EXPECT_TRUE(validate_bytes_lazy(kDeclared1b, std::nullopt, limits, context));
  limits.max_total_decoded_content_size = spent - 1;
  spent = 0;
  const auto answer = validate_bytes_lazy(kDeclared1b, std::nullopt, limits, context);
  ASSERT_FALSE(answer);
  EXPECT_EQ(*answer.error().pdf_error(),
            PdfError::total_content_decode_limit(limits.max_total_decoded_content_size));
}

// A tagged file of many tables whose data cells each name ten header ids that their table's
// header row defines: the ids read (tables x cells x 10) are many more than the objects of the
// file and than `max_object_count`, which only the ~3,300 element visits count against, and the
// file gets a report without table failures.
TEST(TaggedTables, TenHeaderIdsPerCellOverManyTablesGiveAReport) {
  constexpr int kTables = 30;
  constexpr int kSize = 10;
  std::string header_row = "<< /S /TR /K [";
  for (int i = 0; i < kSize; ++i) header_row += "<< /S /TH /ID (h" + std::to_string(i) + ") >> ";
  header_row += "] >>";
  const std::string cell = "<< /S /TD /A << /O /Table /Headers [(h0) (h1) (h2) (h3) (h4) (h5) "
                           "(h6) (h7) (h8) (h9)] >> >> ";
  std::string row = "<< /S /TR /K [";
  for (int i = 0; i < kSize; ++i) row += cell;
  row += "] >>";
  std::string table = "<< /S /Table /P 4 0 R /K [" + header_row;
  for (int i = 1; i < kSize; ++i) table += " " + row;
  table += "] >>";
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R "
                "/MarkInfo << /Marked true >> >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  std::string kids;
  for (int i = 0; i < kTables; ++i) kids += std::to_string(5 + i) + " 0 R ";
  pdf.object(4, "<< /Type /StructTreeRoot /K [" + kids + "] >>");
  for (int i = 0; i < kTables; ++i) pdf.object(5 + i, table);
  pdf.finish_with_table("/Root 1 0 R");
  SafetyLimits limits;
  limits.max_object_count = 20'000;
  static_assert(kTables * (kSize - 1) * kSize * 10 > 20'000);
  const auto report =
      validate_bytes_with_mode(pdf.bytes(), P::PdfUa1, limits, ValidationMode::Exhaustive);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  for (const ValidationFailure& failure : report->failures)
    EXPECT_FALSE(failure.rule_id.starts_with("PDFUA1-TABLE")) << failure.message;
}

// Thirty-two pages share one content stream of `q Q` (4 MiB decoded from about 4 KB; the bench
// times the same file with 32 MiB, 42 KB), each with an ExtGState of its own that the stream never
// reads, in a file that is otherwise PDF/A-2b clean: it is compliant on both roads. (The stream
// runs once; the other pages replay its run.)
TEST(SharedContent, PagesSharingOneLargeStreamAreCompliant) {
  constexpr int kPages = 32;
  const std::size_t stream_bytes = test::sized(std::size_t{4} << 20, std::size_t{1} << 20);
  std::string content;
  content.reserve(stream_bytes);
  while (content.size() < stream_bytes) content += "q Q\n";
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>");
  std::string kids;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  pdf.stream(3, "/Type /Metadata /Subtype /XML",
             "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
                 testing::pdfa_identification("2", "B") +
                 "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
  pdf.stream(4, "/Filter /FlateDecode", fixtures::flate(content));
  for (int i = 0; i < kPages; ++i) {
    const auto own = std::to_string(11 + 2 * i);
    pdf.object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << "
                           "/ExtGState << /GS0 " + own + " 0 R >> >> /Contents 4 0 R >>");
    pdf.object(11 + 2 * i, "<< /Type /ExtGState /LW " + std::to_string(i + 1) + " >>");
  }
  pdf.finish_with_table("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                        "<00112233445566778899AABBCCDDEEFF>]");
  const auto report = validate_bytes_with_mode(pdf.bytes(), P::PdfA2b, SafetyLimits{},
                                               ValidationMode::Exhaustive);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_TRUE(report->is_compliant);
  for (const ValidationFailure& failure : report->failures) ADD_FAILURE() << failure.rule_id;
  const auto answer = validate_bytes_lazy(pdf.bytes(), std::nullopt, SafetyLimits{});
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->profile, P::PdfA2b);
  EXPECT_TRUE(answer->is_compliant);
}

// Pages duplicated from one, as `qpdf in.pdf --pages in.pdf 1,1,... -- out.pdf`
// writes them: each page a small dictionary naming the one content stream and, unless
// `own_fonts`, the one resource dictionary (with `own_fonts`, each page has a font object of its
// own under /F1). The stream holds `content_bytes` of text in a simple and a composite font, in
// marked content with MCIDs, with an image now and then and a form at the end.
std::string pages_duplicated_from_one(int pages, bool own_fonts,
                                      std::size_t content_bytes = 100'000) {
  std::string content;
  for (int line = 0; content.size() < content_bytes; ++line) {
    const int y = 800 - line % 70 * 11;
    if (line % 10 == 0) content += fmt::format("/P << /MCID {} >> BDC\n", line / 10);
    content += fmt::format("BT /F1 10 Tf 72 {} Td (Line {} of the page, in Helvetica.) Tj ET\n",
                           y, line);
    if (line % 20 == 5) {
      content += fmt::format("BT /F2 10 Tf 72 {} Td <00{:02x}004100{:02x}> Tj ET\n", y,
                             line % 256, line * 7 % 256);
    }
    if (line % 10 == 9) content += "EMC\n";
    if (line % 100 == 50) content += "q 10 0 0 10 400 400 cm /Im0 Do Q\n";
  }
  content += "EMC\n/Fm0 Do\n";
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 100 + 2 * i);
  pdf.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  constexpr std::string_view kResources =
      "/Font << /F1 {} 0 R /F2 7 0 R >> /XObject << /Im0 9 0 R /Fm0 10 0 R >>";
  pdf.object(3, fmt::format("<< {} >>", fmt::format(kResources, 6)));
  pdf.stream(4, "/Filter /FlateDecode", fixtures::flate(content));
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  pdf.object(6, helvetica);
  pdf.object(7, "<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H "
                "/DescendantFonts [8 0 R] >>");
  pdf.object(8, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /CIDSystemInfo << "
                "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>");
  pdf.stream(9, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                "/ColorSpace /DeviceGray", "a");
  pdf.stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 10 10 l S");
  for (int i = 0; i < pages; ++i) {
    const int page = 100 + 2 * i;
    const auto resources =
        own_fonts ? fmt::format("<< {} >>", fmt::format(kResources, page + 1)) : "3 0 R";
    pdf.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                 "/Resources {} /Contents 4 0 R >>",
                                 resources));
    if (own_fonts) pdf.object(page + 1, helvetica);
  }
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

// The pages of the documents duplicated from one, and their limits: the decoded total is lowered
// to 4 MiB, which the one stream keeps within, so that the bound on streams run again is mostly
// its share of the input and fewer pages pass it.
constexpr int kDuplicatedPages = static_cast<int>(test::sized(200, 40));
SafetyLimits duplicated_pages_limits() {
  SafetyLimits limits;
  limits.max_total_decoded_content_size = std::uint64_t{4} << 20;
  return limits;
}

// The stream run again on every page would pass the bound on streams run again: its kept run is
// replayed instead, and the report is the report of running it on every page (without the
// bound), its findings under each page.
TEST(SharedContent, PagesDuplicatedFromOneReportWhatRunningEveryPageReports) {
  const SafetyLimits limits = duplicated_pages_limits();
  auto every_stream = inspection::Inspectors::standard();
  every_stream.content = content_support::execute_content_running_every_stream;
  const inspection::RunContext run_again{&every_stream, 0};
  const auto bytes = pages_duplicated_from_one(kDuplicatedPages, false);
  EXPECT_GT(std::uint64_t{kDuplicatedPages - 1} * 100'000,
            256 * bytes.size() + limits.max_total_decoded_content_size / 32);
  for (const auto profile : {P::PdfA2b, P::PdfUa1}) {
    SCOPED_TRACE(static_cast<int>(profile));
    const auto report = validate_bytes_with_mode(bytes, profile, limits, ValidationMode::Exhaustive);
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->document.page_count, std::uint64_t{kDuplicatedPages});
    const auto every_page = validate_bytes_with_mode(bytes, profile, unlimited_limits(),
                                                     ValidationMode::Exhaustive, run_again);
    ASSERT_TRUE(every_page) << every_page.error().message();
    EXPECT_EQ(json_text(*report), json_text(*every_page));
    if (profile == P::PdfUa1) {
      EXPECT_NE(json_text(*report).find(fmt::format("page {} text has no", 1)),
                std::string::npos);
    }
  }
}

// Pages that each find another font under /F1 run the stream again, up to the bound: a stream
// of 200 KB, whose runs pass the bound sooner than the input that each page adds raises it. (A
// suite of its own, so that ctest runs it beside the comparison above.)
TEST(SharedContentBound, PagesWithFontsOfTheirOwnRunItAgainUpToTheBound) {
  const auto own_fonts = validate_bytes_with_mode(
      pages_duplicated_from_one(kDuplicatedPages, true, 200'000), P::PdfA2b,
      duplicated_pages_limits(), ValidationMode::Exhaustive);
  ASSERT_FALSE(own_fonts);
  ASSERT_NE(own_fonts.error().pdf_error(), nullptr);
  EXPECT_EQ(own_fonts.error().pdf_error()->kind(), PdfError::Kind::BoundExceeded);
  EXPECT_TRUE(own_fonts.error().message().starts_with("bytes of content streams run again"))
      << own_fonts.error().message();
}

TEST(EntryOperations, FilesAndBuffersAgree) {
  const auto file = fixtures::write_temp_file(kDeclared1b);
  ASSERT_FALSE(file.path().empty());
  const ValidationOptions options{};
  const auto from_file = validate_pdf(file.path().string(), options);
  const auto from_bytes = validate_pdf_bytes(kDeclared1b, options);
  ASSERT_TRUE(from_file && from_bytes);
  EXPECT_EQ(from_file->source, file.path().string());
  EXPECT_FALSE(from_bytes->source.has_value());
  EXPECT_EQ(from_file->is_compliant, from_bytes->is_compliant);
  const auto lazy = validate_pdf_lazy(file.path().string(), options);
  ASSERT_TRUE(lazy);
  EXPECT_EQ(is_pdf_compliant(file.path().string(), options), lazy->is_compliant);
  EXPECT_EQ(is_pdf_compliant_bytes(kDeclared1b, options), lazy->is_compliant);
  // Errors stay errors.
  const auto missing = is_pdf_compliant(file.path().string() + ".missing", options);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().variant(), E::InputIo);
  EXPECT_FALSE(is_pdf_compliant_bytes(kUndeclared, options));
}

// Ghostscript embeds Cantarell as a Type1C subset re-encoded with Lslash, eacute, Euro and curly
// quotes through /Differences and writes no ToUnicode map: its glyphs are all of the Latin
// character set, so PDF/A-2u asks for no map. The file has no output intent (DeviceGray text),
// and it declares level B.
TEST(FixtureFiles, LatinType1cFontNeedsNoUnicodeMap) {
  const std::string bytes = read_fixture("pdf/ghostscript-cantarell-pdfa2b.pdf");
  ValidationOptions options;
  options.profile = P::PdfA2u;
  const auto report = validate_pdf_bytes(bytes, options);
  ASSERT_TRUE(report.has_value());
  std::vector<std::string> fired;
  for (const auto& failure : report->failures) fired.push_back(failure.rule_id);
  EXPECT_EQ(fired,
            (std::vector<std::string>{"PDFA2U-DEVICE-GRAY-001", "PDFA2U-ID-CONFORMANCE-001"}));
}

TEST(ReadFile, SizeIsCheckedBeforeAndAfterReading) {
  const auto file = fixtures::write_temp_file(std::string(100, 'x'));
  ASSERT_FALSE(file.path().empty());
  const std::string path = file.path().string();
  struct Row {
    const char* name;
    std::string path;
    std::uint64_t max_input_size;
    std::optional<std::string> error;  // the message; none: the bytes are read
    int os_error = 0;                  // the error number an input error carries
  };
  const Row rows[] = {
      {"WithinTheLimit", path, 100, std::nullopt},
      {"Unlimited", path, kUnlimited, std::nullopt},
      {"OverTheLimit", path, 99,
       "input is 100 bytes, exceeding the 99-byte limit (max_input_size)"},
      {"Missing", path + ".missing", 100,
       "could not read input: No such file or directory (os error 2)", ENOENT},
      {"Directory", file.path().parent_path().string(), kUnlimited,
       "could not read input: Is a directory (os error 21)", EISDIR},
      // Its metadata gives the size 0; the bytes read are more than the limit.
      {"GrowsWhileRead", "/proc/self/status", 10,
       "input is 11 bytes, exceeding the 10-byte limit (max_input_size)"},
  };
  for (const Row& row : rows) {
    SafetyLimits limits;
    limits.max_input_size = row.max_input_size;
    const auto bytes = read_file(row.path, limits);
    if (row.error) {
      ASSERT_FALSE(bytes) << row.name;
      EXPECT_EQ(bytes.error().message(), *row.error) << row.name;
      EXPECT_EQ(bytes.error().os_error(), row.os_error) << row.name;
    } else {
      ASSERT_TRUE(bytes) << row.name << ": " << bytes.error().message();
      EXPECT_EQ(*bytes, std::string(100, 'x')) << row.name;
    }
  }
}

}  // namespace
}  // namespace vorn::validation
