/*
 * Tests collect_validation_failures, which evaluates a profile's rule rows in a fixed order over a
 * PdfDocument and its InspectionSummary. Each test starts from passing_document and
 * passing_inspections, then records the rows visited or alters the inputs so chosen rows run or
 * fail. It then compares the rule ids and failed-check counts returned. In lazy mode the walk ends
 * at the given stage's stop or at the first stop after a failure; exhaustive mode ignores the
 * stage.
 */
#include "engine/evaluation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/passing_summaries.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;
using S = InspectionStage;
using Names = std::vector<std::string_view>;
using testing::passing_document;
using testing::passing_inspections;

// Joins row lists in order, so each expected trace reads as the named blocks above.
Names concat(std::initializer_list<Names> parts) {
  Names all;
  for (const Names& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The PDF/A rows, in order, split where profiles and stages cut them.
const Names kPdfaDocument = {"header",
                             "trailer id",
                             "catalog",
                             "metadata stream structure",
                             "metadata stream filter",
                             "xmp parse",
                             "xmp packet",
                             "identification schema",
                             "identification values"};
// Colour rows, reached in lazy mode only from the ICC-based stage onward.
const Names kPdfaColour = {"color spaces", "device color spaces"};
// The XObjects, Forms and DocumentFeaturesComplete stages stop inside or at the end of this block.
const Names kPdfaToForms = {"xobjects", "graphics", "annotations",
                            "actions",  "forms",    "document features"};
// The last PDF/A rows, visited only when no earlier stop ends the walk.
const Names kPdfaFonts = {"font dictionaries", "unicode mapping and values",
                          "private use and notdef", "font embedding"};

// The PDF/UA-1 rows.
const Names kUaDocument = {"identification schema",
                           "identification part",
                           "part prefix",
                           "amd prefix",
                           "corr prefix",
                           "header",
                           "encryption permissions",
                           "metadata stream",
                           "metadata title",
                           "metadata language",
                           "viewer preferences",
                           "mark info",
                           "suspects",
                           "struct tree root",
                           "role map",
                           "structure elements"};

// A nullopt stage means none is given, which in lazy mode leaves only failures to stop the walk.
struct TraceCase {
  const char* name;
  ValidationProfile profile;
  ValidationMode mode;
  std::optional<InspectionStage> stage;
  Names rows;
};

// Which rows each evaluation visits on a document that passes every rule, so that only the
// stage stops and the profile tests end or shape the walk.
TEST(RuleSequences, RowsVisitedPerStage) {
  const auto lazy = ValidationMode::Lazy;
  const auto exhaustive = ValidationMode::Exhaustive;
  // Between kPdfaDocument and the colour rows, PDF/A-1 adds info consistency, level A adds tagged
  // document, and all add output intents. PDF/A-2 and -3 put unicode names before file structure.
  // PDF/A-1 has no such row, so its UnicodeNames stage stops after file structure. A stage with no
  // stop in the profile runs to the end.
  const std::vector<TraceCase> cases = {
      {"PDF/A-1b after content", P::PdfA1b, lazy, S::Content,
       concat({kPdfaDocument, {"info consistency", "output intents"}})},
      {"PDF/A-1a after content", P::PdfA1a, lazy, S::Content,
       concat({kPdfaDocument, {"info consistency", "tagged document", "output intents"}})},
      {"PDF/A-2b after ICC-based colour", P::PdfA2b, lazy, S::IccBased,
       concat({kPdfaDocument, {"output intents"}, kPdfaColour})},
      {"PDF/A-3a after XObjects", P::PdfA3a, lazy, S::XObjects,
       concat({kPdfaDocument, {"tagged document", "output intents"}, kPdfaColour, {"xobjects"}})},
      {"PDF/A-2u after forms", P::PdfA2u, lazy, S::Forms,
       concat({kPdfaDocument,
               {"output intents"},
               kPdfaColour,
               {"xobjects", "graphics", "annotations", "actions", "forms"}})},
      {"PDF/A-2b after the complete document features", P::PdfA2b, lazy,
       S::DocumentFeaturesComplete,
       concat({kPdfaDocument, {"output intents"}, kPdfaColour, kPdfaToForms})},
      {"PDF/A-3u after stream safety", P::PdfA3u, lazy, S::StreamSafety,
       concat({kPdfaDocument,
               {"output intents"},
               kPdfaColour,
               kPdfaToForms,
               {"unicode names", "file structure"}})},
      {"PDF/A-1b after Unicode names", P::PdfA1b, lazy, S::UnicodeNames,
       concat({kPdfaDocument,
               {"info consistency", "output intents"},
               kPdfaColour,
               kPdfaToForms,
               {"file structure"}})},
      {"PDF/A-1a complete", P::PdfA1a, lazy, S::Complete,
       concat({kPdfaDocument,
               {"info consistency", "tagged document", "output intents"},
               kPdfaColour,
               kPdfaToForms,
               {"file structure"},
               kPdfaFonts})},
      {"PDF/A-2b, a stage no PDF/A stop names", P::PdfA2b, lazy, S::DocumentFeatures,
       concat({kPdfaDocument,
               {"output intents"},
               kPdfaColour,
               kPdfaToForms,
               {"unicode names", "file structure"},
               kPdfaFonts})},
      {"PDF/A-3b exhaustive ignores the stage", P::PdfA3b, exhaustive, S::Content,
       concat({kPdfaDocument,
               {"output intents"},
               kPdfaColour,
               kPdfaToForms,
               {"unicode names", "file structure"},
               kPdfaFonts})},
      {"PDF/UA-1 after document features", P::PdfUa1, lazy, S::DocumentFeatures, kUaDocument},
      {"PDF/UA-1 after content", P::PdfUa1, lazy, S::Content,
       concat({kUaDocument, {"content tagging"}})},
      {"PDF/UA-1 after actions", P::PdfUa1, lazy, S::Actions,
       concat({kUaDocument, {"content tagging", "language tags", "interactive"}})},
      {"PDF/UA-1 after annotations", P::PdfUa1, lazy, S::Annotations,
       concat({kUaDocument, {"content tagging", "language tags", "interactive"}})},
      {"PDF/UA-1, a stage no PDF/UA-1 stop names", P::PdfUa1, lazy, S::IccBased,
       concat({kUaDocument, {"content tagging", "language tags", "interactive", "fonts"}})},
      {"PDF/UA-1 lazy without stage", P::PdfUa1, lazy, std::nullopt,
       concat({kUaDocument, {"content tagging", "language tags", "interactive", "fonts"}})},
  };
  // visited receives each row's name in the order it is evaluated.
  for (const TraceCase& c : cases) {
    Names visited;
    const ValidationFailures failures = collect_validation_failures(
        passing_document(c.profile), passing_inspections(), c.profile, c.mode, c.stage, visited);
    // gtest builds the message only when the expectation fails, that is when entries is non-empty,
    // so front() is never read on an empty list.
    EXPECT_TRUE(failures.is_empty()) << c.name << ": " << failures.entries.front().rule_id;
    EXPECT_EQ(visited, c.rows) << c.name;
  }
}

// Rows that run only on a condition of the document.
TEST(RuleSequences, ConditionalRows) {
  struct Case {
    const char* name;
    ValidationProfile profile;
    // Alters the passing inputs so the row's condition holds or does not.
    void (*change)(PdfDocument&, InspectionSummary&);
    std::string_view row;
    bool visited;
  };
  // Linearization adds the linearized trailer id row for PDF/A-1 only. The encryption row runs
  // only for encrypted documents. The PDF/UA-1 text languages row runs only when the catalog lacks
  // a language.
  const Case cases[] = {
      {"no XMP: no XMP packet rules", P::PdfA2b,
       [](PdfDocument& d, InspectionSummary&) { d.xmp.reset(); }, "xmp packet", false},
      {"no identification schema: no part or conformance", P::PdfA2b,
       [](PdfDocument& d, InspectionSummary&) { d.xmp->pdfa_identification_present = false; },
       "identification values", false},
      {"linearized PDF/A-1", P::PdfA1b,
       [](PdfDocument&, InspectionSummary& i) { i.header.is_linearized = true; },
       "linearized trailer id", true},
      {"linearized PDF/A-2", P::PdfA2b,
       [](PdfDocument&, InspectionSummary& i) { i.header.is_linearized = true; },
       "linearized trailer id", false},
      {"not linearized PDF/A-1", P::PdfA1b, [](PdfDocument&, InspectionSummary&) {},
       "linearized trailer id", false},
      {"encrypted", P::PdfA3b, [](PdfDocument& d, InspectionSummary&) { d.encrypted = true; },
       "encryption", true},
      {"not encrypted", P::PdfA3b, [](PdfDocument&, InspectionSummary&) {}, "encryption", false},
      {"PDF/UA-1 without XMP: no prefix rules", P::PdfUa1,
       [](PdfDocument& d, InspectionSummary&) { d.xmp.reset(); }, "amd prefix", false},
      {"PDF/UA-1 with a catalog language: no text language rules", P::PdfUa1,
       [](PdfDocument&, InspectionSummary&) {}, "text languages", false},
      {"PDF/UA-1 without a catalog language", P::PdfUa1,
       [](PdfDocument&, InspectionSummary& i) {
         // The passing inspections report a catalog language; clearing it brings the text
         // languages row in.
         i.document_features.catalog_contains_lang = false;
       },
       "text languages", true},
  };
  for (const Case& c : cases) {
    PdfDocument document = passing_document(c.profile);
    InspectionSummary inspections = passing_inspections();
    c.change(document, inspections);
    Names visited;
    // Exhaustive mode without a stage, so only the document's conditions decide whether the row
    // runs.
    collect_validation_failures(document, inspections, c.profile, ValidationMode::Exhaustive,
                                std::nullopt, visited);
    // Only presence is checked, not position, since other rows around it may differ.
    EXPECT_EQ(std::find(visited.begin(), visited.end(), c.row) != visited.end(), c.visited)
        << c.name;
  }
}

using Change = void (*)(PdfDocument&, InspectionSummary&);

// Failures of rows 2 (header), 3 (trailer id), 14 (output intents), 16 (device colour) and 24
// (stream safety) of the PDF/A sequence, as one document.
void fail_across_the_sequence(PdfDocument& d, InspectionSummary& i) {
  i.header.has_binary_comment = false;
  i.header.last_trailer_id.reset();
  OutputIntentSummary intent;
  intent.is_dictionary_based = true;
  // With passing_inspections, this intent alone fails the output intents row, which yields one
  // check.
  intent.subtype = "GTS_PDFA1";
  intent.dest_output_profile_is_stream = true;
  intent.dest_output_profile_id = PdfObjectId{7, 0};
  d.output_intents_summary.entries = {intent};
  i.icc_based.device_cmyk_context = "page 1";
  // Two bad lengths count as two failed checks under one rule id, which is why the exhaustive case
  // gives six ids but seven checks.
  i.stream_safety.invalid_lengths = {PdfObjectId{5, 0}, PdfObjectId{6, 0}};
  i.stream_safety.invalid_eol_markers = {PdfObjectId{5, 0}};
}

TEST(RuleSequences, StopsAndOrder) {
  struct Case {
    const char* name;
    ValidationProfile profile;
    ValidationMode mode;
    std::optional<InspectionStage> stage;
    Change change;
    std::vector<std::string> rule_ids;
    // The expected failed_checks, which counts findings rather than rule ids.
    std::uint64_t checks;
  };
  const auto lazy = ValidationMode::Lazy;
  const auto exhaustive = ValidationMode::Exhaustive;
  const std::vector<Case> cases = {
      {"exhaustive: every row, in row order",
       P::PdfA2b,
       exhaustive,
       std::nullopt,
       fail_across_the_sequence,
       {"PDFA1B-HEADER-BINARY-COMMENT-001", "PDFA1B-TRAILER-ID-001", "PDFA1B-OUTPUTINTENT-001",
        "PDFA1B-DEVICE-CMYK-001", "PDFA1B-STREAM-LENGTH-001", "PDFA1B-STREAM-EOL-001"},
       7},
      {"lazy without stage: the first lazy stop after a failure",
       P::PdfA2b,
       lazy,
       std::nullopt,
       fail_across_the_sequence,
       {"PDFA1B-HEADER-BINARY-COMMENT-001"},
       1},
      {"lazy: a row is evaluated completely before its stop",
       P::PdfA3b,
       lazy,
       std::nullopt,
       [](PdfDocument&, InspectionSummary& i) {
         // Name length and both stream rules fail before the same stop, so lazy mode keeps all
         // three ids and four checks.
         i.stream_safety.invalid_lengths = {PdfObjectId{5, 0}, PdfObjectId{6, 0}};
         i.stream_safety.invalid_eol_markers = {PdfObjectId{5, 0}};
         i.object_limits.overlong_names = {PdfObjectId{4, 0}};
       },
       {"PDFA1B-NAME-LENGTH-001", "PDFA1B-STREAM-LENGTH-001", "PDFA1B-STREAM-EOL-001"},
       4},
      {"lazy at the content stage: nothing after the output intents",
       P::PdfA1b,
       lazy,
       S::Content,
       [](PdfDocument&, InspectionSummary& i) {
         // Both failures lie after the content stage's stop, so neither row runs and no check
         // fails.
         i.icc_based.device_rgb_context = "page 1";
         i.stream_safety.invalid_lengths = {PdfObjectId{5, 0}};
       },
       {},
       0},
      {"lazy at the ICC-based stage: the device rules run",
       P::PdfA1b,
       lazy,
       S::IccBased,
       [](PdfDocument&, InspectionSummary& i) {
         // The ICC-based stop follows the device colour rows and precedes stream safety, so only
         // the RGB failure is reported.
         i.icc_based.device_rgb_context = "page 1";
         i.stream_safety.invalid_lengths = {PdfObjectId{5, 0}};
       },
       {"PDFA1B-DEVICE-RGB-001"},
       1},
      {"encrypted, content unavailable, exhaustive: the encryption failure only",
       P::PdfA2b,
       exhaustive,
       std::nullopt,
       [](PdfDocument& d, InspectionSummary& i) {
         // With the content unreadable, encryption is the only failure reported, even in
         // exhaustive mode with every later row set to fail.
         d.encrypted = true;
         d.encrypted_content_unavailable = true;
         fail_across_the_sequence(d, i);
       },
       {"PDFA1B-ENCRYPTION-001"},
       1},
      {"encrypted, content unavailable, lazy at a stage",
       P::PdfA1b,
       lazy,
       S::Complete,
       [](PdfDocument& d, InspectionSummary&) {
         // A stage of Complete does not change this: encryption is still the only failure.
         d.encrypted = true;
         d.encrypted_content_unavailable = true;
       },
       {"PDFA1B-ENCRYPTION-001"},
       1},
      {"encrypted, readable, exhaustive: encryption first, then every later row",
       P::PdfA2b,
       exhaustive,
       std::nullopt,
       [](PdfDocument& d, InspectionSummary& i) {
         // Readable encrypted content lets exhaustive mode continue: encryption comes first, then
         // the six ids of the shared failure set.
         d.encrypted = true;
         fail_across_the_sequence(d, i);
       },
       {"PDFA1B-ENCRYPTION-001", "PDFA1B-HEADER-BINARY-COMMENT-001", "PDFA1B-TRAILER-ID-001",
        "PDFA1B-OUTPUTINTENT-001", "PDFA1B-DEVICE-CMYK-001", "PDFA1B-STREAM-LENGTH-001",
        "PDFA1B-STREAM-EOL-001"},
       8},
      {"encrypted, readable, lazy",
       P::PdfA2b,
       lazy,
       std::nullopt,
       [](PdfDocument& d, InspectionSummary& i) {
         // Lazy mode stops at the encryption failure before reaching the header.
         d.encrypted = true;
         fail_across_the_sequence(d, i);
       },
       {"PDFA1B-ENCRYPTION-001"},
       1},
      {"an aggregate over five findings and two single failures count seven checks",
       P::PdfA1b,
       exhaustive,
       std::nullopt,
       [](PdfDocument&, InspectionSummary& i) {
         i.header.has_binary_comment = false;
         i.header.has_post_eof_data = true;
         // Five findings of one rule give one entry but five checks; with the two single failures
         // that makes 7.
         i.content.out_of_range_integers.assign(
             5, RuleFailure{std::nullopt, "page 1 contains integer value 1e10"});
       },
       {"PDFA1B-HEADER-BINARY-COMMENT-001", "PDFA1B-POST-EOF-DATA-001", "PDFA1B-INTEGER-RANGE-001"},
       7},
  };
  for (const Case& c : cases) {
    PdfDocument document = passing_document(c.profile);
    InspectionSummary inspections = passing_inspections();
    c.change(document, inspections);
    const ValidationFailures failures =
        collect_validation_failures(document, inspections, c.profile, c.mode, c.stage);
    std::vector<std::string> ids;
    for (const ValidationFailure& f : failures.entries) ids.push_back(f.rule_id);
    EXPECT_EQ(ids, c.rule_ids) << c.name;
    EXPECT_EQ(failures.failed_checks, c.checks) << c.name;
  }
}

}  // namespace
}  // namespace vorn::validation
