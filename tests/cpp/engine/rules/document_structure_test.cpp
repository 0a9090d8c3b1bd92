/*
 * Checks the six document-structure rules, from encryption through the metadata stream's filter.
 * Each case changes one field of a passing document or header summary and lists the failures
 * expected. run_all calls every rule in a fixed order on one RuleContext, and the two-failure
 * cases list their failures in that order. A second test builds real files whose XMP is stored
 * either plain or through FlateDecode, and compares the full and lazy validations of the two.
 */
#include "engine/rules/document_structure.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/expect_failures.hpp"
#include "engine/passing_summaries.hpp"
#include "engine/validation.hpp"
#include "engine/validation_fixture.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

using Expected = testing::ExpectedFailure;

// Each constant fixes rule ID, message, object and category. The encryption and trailer rules are
// Conformance with no object; the metadata rules are Metadata, against object 2 0 of the passing
// document.
const Expected kEncryption = {"PDFA1B-ENCRYPTION-001", "PDF/A-1b does not permit encryption",
                              std::nullopt, FailureCategory::Conformance};
const Expected kTrailerId = {"PDFA1B-TRAILER-ID-001",
                             "the applicable document trailer does not contain an ID entry",
                             std::nullopt, FailureCategory::Conformance};
const Expected kLinearized = {
    "PDFA1B-LINEARIZED-TRAILER-ID-001",
    "the first-page and last trailer ID values differ in a linearized PDF", std::nullopt,
    FailureCategory::Conformance};
const Expected kCatalog = {"PDFA1B-CATALOG-001",
                           "document trailer does not resolve to a Catalog dictionary",
                           PdfObjectId{1, 0}, FailureCategory::Conformance};
const Expected kStructure = {
    "PDFA1B-METADATA-STRUCTURE-001",
    "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML",
    PdfObjectId{2, 0}, FailureCategory::Metadata};
const Expected kFilter = {"PDFA1B-METADATA-FILTER-001",
                          "the catalog metadata stream dictionary contains a Filter key",
                          PdfObjectId{2, 0}, FailureCategory::Metadata};

struct Case {
  const char* name;
  ValidationProfile profile;
  // Mutates the passing document and the header summary before the rules run.
  void (*change)(PdfDocument&, HeaderSummary&);
  std::vector<Expected> expected;
};

// The six rules in their order, each one check, over one document.
void run_all(const RuleContext& context, ValidationFailures& failures) {
  validate_encryption(context, failures);
  validate_trailer_id(context, failures);
  validate_linearized_trailer_id(context, failures);
  validate_catalog(context, failures);
  validate_metadata_stream_structure(context, failures);
  validate_metadata_stream_filter(context, failures);
}

// Marks the header linearized for the cases below. Under PDF/A-1 the first-page and last IDs are
// compared byte for byte, so "abc" against "abd", or an empty first ID, fails. A missing last ID
// skips the comparison, and a missing first ID fails both rules. Under parts 2 and 3 nothing is
// compared, but the first-page ID must be present and non-empty.
void linearized(HeaderSummary& h, std::optional<std::string> first,
                std::optional<std::string> last) {
  h.is_linearized = true;
  // The presence flag follows the optional, so an empty string counts as written.
  h.has_first_linearized_trailer_id = first.has_value();
  h.first_linearized_trailer_id = std::move(first);
  h.last_trailer_id = std::move(last);
}

TEST(DocumentStructureRules, EveryRule) {
  // The trailer ID cases separate the parts. PDF/A-1 accepts the reader's trailer_id when the raw
  // last ID is absent or empty, and fails only when both are gone. PDF/A-2 and -3 need a non-empty
  // raw last ID.
  const std::vector<Case> cases = {
      {"passing document", P::PdfA2b, [](PdfDocument&, HeaderSummary&) {}, {}},
      {"encrypted",
       P::PdfA3u,
       [](PdfDocument& d, HeaderSummary&) { d.encrypted = true; },
       {kEncryption}},
      {"PDF/A-1, no raw trailer ID but the reader's",
       P::PdfA1b,
       [](PdfDocument&, HeaderSummary& h) { h.last_trailer_id.reset(); },
       {}},
      {"PDF/A-2, no raw trailer ID but the reader's",
       P::PdfA2b,
       [](PdfDocument&, HeaderSummary& h) { h.last_trailer_id.reset(); },
       {kTrailerId}},
      {"PDF/A-1, no trailer ID at all",
       P::PdfA1a,
       [](PdfDocument& d, HeaderSummary& h) {
         // With both IDs gone, even PDF/A-1 fails the trailer ID rule.
         h.last_trailer_id.reset();
         d.trailer_id.reset();
       },
       {kTrailerId}},
      {"PDF/A-1, empty raw trailer ID",
       P::PdfA1b,
       [](PdfDocument&, HeaderSummary& h) { h.last_trailer_id = ""; },
       {}},
      {"PDF/A-2, empty last trailer ID",
       P::PdfA2a,
       [](PdfDocument&, HeaderSummary& h) { h.last_trailer_id = ""; },
       {kTrailerId}},
      {"PDF/A-1 linearized, equal IDs",
       P::PdfA1b,
       [](PdfDocument&, HeaderSummary& h) { linearized(h, "abc", "abc"); },
       {}},
      {"PDF/A-1 linearized, IDs differ in one byte",
       P::PdfA1b,
       [](PdfDocument&, HeaderSummary& h) { linearized(h, "abc", "abd"); },
       {kLinearized}},
      {"PDF/A-2 linearized, IDs differ",
       P::PdfA2b,
       [](PdfDocument&, HeaderSummary& h) { linearized(h, "abc", "abd"); },
       {}},
      {"PDF/A-1 linearized, no first-page ID",
       P::PdfA1a,
       [](PdfDocument&, HeaderSummary& h) { linearized(h, std::nullopt, "abc"); },
       {kTrailerId, kLinearized}},
      {"PDF/A-1 linearized, no last ID",
       P::PdfA1b,
       [](PdfDocument&, HeaderSummary& h) { linearized(h, "abc", std::nullopt); },
       {}},
      {"PDF/A-1 linearized, first-page ID written but empty",
       P::PdfA1b,
       [](PdfDocument&, HeaderSummary& h) { linearized(h, "", "abc"); },
       {kLinearized}},
      {"PDF/A-3 linearized, empty first-page ID",
       P::PdfA3b,
       [](PdfDocument&, HeaderSummary& h) { linearized(h, "", "abc"); },
       {kTrailerId}},
      {"PDF/A-3 linearized, no last ID",
       P::PdfA3a,
       [](PdfDocument&, HeaderSummary& h) { linearized(h, "abc", std::nullopt); },
       {}},
      {"no catalog",
       P::PdfA2u,
       [](PdfDocument& d, HeaderSummary&) { d.catalog_present = false; },
       {kCatalog}},
      {"metadata is a dictionary",
       P::PdfA1b,
       [](PdfDocument& d, HeaderSummary&) {
         // A non-stream with a filter fails only the structure rule; the filter rule adds nothing
         // for it.
         d.catalog_metadata.is_stream = false;
         d.catalog_metadata.has_filter = true;
       },
       {kStructure}},
      {"PDF/A-1, filtered metadata stream",
       P::PdfA1b,
       [](PdfDocument& d, HeaderSummary&) { d.catalog_metadata.has_filter = true; },
       {kFilter}},
      {"PDF/A-2, filtered metadata stream",
       P::PdfA2b,
       [](PdfDocument& d, HeaderSummary&) { d.catalog_metadata.has_filter = true; },
       {}},
      {"PDF/A-3, filtered metadata stream",
       P::PdfA3u,
       [](PdfDocument& d, HeaderSummary&) { d.catalog_metadata.has_filter = true; },
       {}},
      {"PDF/A-1, filtered stream without /Subtype /XML",
       P::PdfA1a,
       [](PdfDocument& d, HeaderSummary&) {
         // Under PDF/A-1 a filtered stream lacking /Subtype /XML fails both metadata rules; under
         // PDF/A-3 it fails only the structure rule.
         d.catalog_metadata.has_filter = true;
         d.catalog_metadata.subtype_is_xml = false;
       },
       {kStructure, kFilter}},
      {"PDF/A-3, filtered stream without /Subtype /XML",
       P::PdfA3b,
       [](PdfDocument& d, HeaderSummary&) {
         d.catalog_metadata.has_filter = true;
         d.catalog_metadata.subtype_is_xml = false;
       },
       {kStructure}},
      {"no /Metadata",
       P::PdfA1a,
       [](PdfDocument& d, HeaderSummary&) {
         // With no metadata at all the structure failure has no object to name, so its expectation
         // drops the object ID.
         d.catalog_metadata = CatalogMetadataStream{};
         d.xmp_object.reset();
       },
       {{kStructure.rule_id, kStructure.message, std::nullopt, FailureCategory::Metadata}}},
  };
  for (const Case& c : cases) {
    // Each case starts fresh from the passing baseline, so no change carries over to the next
    // case.
    PdfDocument document = testing::passing_document(c.profile);
    InspectionSummary inspections = testing::passing_inspections();
    c.change(document, inspections.header);
    ValidationFailures failures;
    run_all(RuleContext{document, inspections, c.profile, std::nullopt}, failures);
    // The check count equals the failure count, so passing rules add no checks.
    testing::expect_failures(failures, c.expected, c.expected.size(), c.name);
  }
}

// A metadata stream stored through FlateDecode reads as its plain twin: under PDF/A-2 and -3 it
// gives exactly the same failures and lazy answer; under PDF/A-1 the filter rule fails besides.
TEST(DocumentStructureRules, FlatePacketReadsAsItsPlainTwin) {
  // Builds the identified test file with the given XMP descriptions, with its metadata stream
  // either plain or Flate-encoded.
  const auto pdf = [](const std::string& descriptions, bool flate) {
    testing::IdentifiedDocument layout{descriptions};
    layout.flate_metadata = flate;
    return testing::identified_pdf(layout);
  };
  // Findings of the packet itself: a predefined property of the wrong shape and an undeclared
  // extension property.
  const std::string findings =
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
      "xmlns:e=\"http://example.com/e/\"><xmp:CreateDate>never</xmp:CreateDate><e:x>1</e:x>"
      "</rdf:Description>";
  struct Case {
    P profile;
    const char* part;
    const char* conformance;
    bool filter_fails;
  };
  // filter_fails marks the PDF/A-1 profiles, the only ones expected to fail the filter rule on the
  // encoded stream.
  const Case cases[] = {{P::PdfA1b, "1", "B", true},
                        {P::PdfA1a, "1", "A", true},
                        {P::PdfA2b, "2", "B", false},
                        {P::PdfA2u, "2", "U", false},
                        {P::PdfA3b, "3", "B", false},
                        {P::PdfA3a, "3", "A", false}};
  for (const Case& c : cases) {
    const std::string identification = testing::pdfa_identification(c.part, c.conformance);
    const ValidationOptions options{.profile = c.profile, .limits = {}};
    const auto plain = validate_pdf_bytes(pdf(identification + findings, false), options);
    const auto filtered = validate_pdf_bytes(pdf(identification + findings, true), options);
    ASSERT_TRUE(plain && filtered) << as_str(c.profile);
    // The planted findings must fail the plain file, so the comparison below is never between two
    // empty lists.
    ASSERT_FALSE(plain->failures.empty()) << as_str(c.profile);
    std::vector<ValidationFailure> remaining = filtered->failures;
    // Finds the filter failure by its rule-ID suffix, whatever the part's prefix.
    const auto filter_failure = std::ranges::find_if(remaining, [](const ValidationFailure& f) {
      return f.rule_id.ends_with("-METADATA-FILTER-001");
    });
    ASSERT_EQ(filter_failure != remaining.end(), c.filter_fails) << as_str(c.profile);
    if (c.filter_fails) {
      EXPECT_EQ(filter_failure->message, kFilter.message);
      // Object 4 0 is where the filter failure points in this file layout.
      EXPECT_EQ(filter_failure->object_id, (PdfObjectId{4, 0}));
      // Once it is erased, the list must match the plain failures exactly, in order.
      remaining.erase(filter_failure);
    }
    EXPECT_EQ(remaining, plain->failures) << as_str(c.profile);
    // The failed-check count grows by one only where the filter rule fails.
    EXPECT_EQ(filtered->checks.failed, plain->checks.failed + (c.filter_fails ? 1 : 0))
        << as_str(c.profile);

    // The lazy answer: filtered, the plain answer under PDF/A-2 and -3, false under PDF/A-1.
    // The untagged file passes plainly at levels B and U.
    const auto plain_answer = is_pdf_compliant_bytes(pdf(identification, false), options);
    const auto filtered_answer = is_pdf_compliant_bytes(pdf(identification, true), options);
    ASSERT_TRUE(plain_answer && filtered_answer) << as_str(c.profile);
    // Level A profiles are not asserted to pass on the untagged file.
    if (!kLevelA.contains(c.profile)) {
      EXPECT_TRUE(*plain_answer) << as_str(c.profile);
    }
    // The encoded file is compliant exactly when the plain one is and the part does not fail the
    // filter rule.
    EXPECT_EQ(*filtered_answer, *plain_answer && !c.filter_fails) << as_str(c.profile);
  }
}

}  // namespace
}  // namespace vorn::validation
