#include "engine/rules/document_structure.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/expect_failures.hpp"
#include "engine/passing_summaries.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

using Expected = testing::ExpectedFailure;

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

void linearized(HeaderSummary& h, std::optional<std::string> first,
                std::optional<std::string> last) {
  h.is_linearized = true;
  h.has_first_linearized_trailer_id = first.has_value();
  h.first_linearized_trailer_id = std::move(first);
  h.last_trailer_id = std::move(last);
}

TEST(DocumentStructureRules, EveryRule) {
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
         d.catalog_metadata.is_stream = false;
         d.catalog_metadata.has_filter = true;
       },
       {kStructure}},
      {"filtered metadata stream",
       P::PdfA2b,
       [](PdfDocument& d, HeaderSummary&) { d.catalog_metadata.has_filter = true; },
       {kFilter}},
      {"filtered stream without /Subtype /XML",
       P::PdfA3b,
       [](PdfDocument& d, HeaderSummary&) {
         d.catalog_metadata.has_filter = true;
         d.catalog_metadata.subtype_is_xml = false;
       },
       {kStructure, kFilter}},
      {"no /Metadata",
       P::PdfA1a,
       [](PdfDocument& d, HeaderSummary&) {
         d.catalog_metadata = CatalogMetadataStream{};
         d.xmp_object.reset();
       },
       {{kStructure.rule_id, kStructure.message, std::nullopt, FailureCategory::Metadata}}},
  };
  for (const Case& c : cases) {
    PdfDocument document = testing::passing_document(c.profile);
    InspectionSummary inspections = testing::passing_inspections();
    c.change(document, inspections.header);
    ValidationFailures failures;
    run_all(RuleContext{document, inspections, c.profile, std::nullopt}, failures);
    testing::expect_failures(failures, c.expected, c.expected.size(), c.name);
  }
}

}  // namespace
}  // namespace vorn::validation
