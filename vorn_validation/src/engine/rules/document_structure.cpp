#include "engine/rules/document_structure.hpp"

namespace vorn::validation {
namespace {

using C = RuleContext;

bool absent_or_empty(const std::optional<std::string>& id) { return !id || id->empty(); }

// Which trailer must carry an ID: the first-page trailer of a linearized file, else the last
// one. PDF/A-1 accepts the reader's trailer ID for a file that is not linearized; PDF/A-2/3
// require a non-empty ID in the raw trailer.
bool trailer_id_missing(const C& c, ValidationProfile profile) {
  const HeaderSummary& header = c.inspections.header;
  if (kPdfa1.contains(profile)) {
    if (header.is_linearized) return !header.has_first_linearized_trailer_id;
    return !header.last_trailer_id && !c.document.trailer_id;
  }
  return absent_or_empty(header.is_linearized ? header.first_linearized_trailer_id
                                              : header.last_trailer_id);
}

// A linearized file whose last trailer ID is not repeated, byte for byte, in the first-page
// trailer.
bool linearized_trailer_ids_differ(const C& c, ValidationProfile) {
  const HeaderSummary& header = c.inspections.header;
  if (!header.is_linearized || !header.last_trailer_id) return false;
  return header.first_linearized_trailer_id != header.last_trailer_id;
}

std::optional<PdfObjectId> metadata_object(const C& c, ValidationProfile) {
  return c.document.xmp_object;
}

const RuleRow<C> kEncryptionRow = {
    .id = "PDFA1B-ENCRYPTION-001",
    .kind = RuleKind::Single,
    .message = "PDF/A-1b does not permit encryption",
    .profiles = kPdfa,
    .fails = [](const C& c, ValidationProfile) { return c.document.encrypted; }};

const RuleRow<C> kTrailerIdRow = {
    .id = "PDFA1B-TRAILER-ID-001",
    .kind = RuleKind::Single,
    .message = "the applicable document trailer does not contain an ID entry",
    .profiles = kPdfa,
    .fails = trailer_id_missing};

const RuleRow<C> kLinearizedTrailerIdRow = {
    .id = "PDFA1B-LINEARIZED-TRAILER-ID-001",
    .kind = RuleKind::Single,
    .message = "the first-page and last trailer ID values differ in a linearized PDF",
    .profiles = kPdfa1,
    .fails = linearized_trailer_ids_differ};

const RuleRow<C> kCatalogRow = {
    .id = "PDFA1B-CATALOG-001",
    .kind = RuleKind::Single,
    .message = "document trailer does not resolve to a Catalog dictionary",
    .profiles = kPdfa,
    .fails = [](const C& c, ValidationProfile) { return !c.document.catalog_present; },
    .object = [](const C& c, ValidationProfile) { return c.document.catalog_reference; }};

const RuleRow<C> kMetadataStructureRow = {
    .id = "PDFA1B-METADATA-STRUCTURE-001",
    .kind = RuleKind::Single,
    .message = "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML",
    .category = FailureCategory::Metadata,
    .profiles = kPdfa,
    .fails = [](const C& c, ValidationProfile) { return !c.document.catalog_metadata.is_valid(); },
    .object = metadata_object};

// ISO 19005-1 (6.7.2) forbids a Filter on the metadata stream; ISO 19005-2 and -3 do not, and
// their packets are read through the filters like any other.
const RuleRow<C> kMetadataFilterRow = {
    .id = "PDFA1B-METADATA-FILTER-001",
    .kind = RuleKind::Single,
    .message = "the catalog metadata stream dictionary contains a Filter key",
    .category = FailureCategory::Metadata,
    .profiles = kPdfa1,
    .fails =
        [](const C& c, ValidationProfile) {
          return c.document.catalog_metadata.is_stream && c.document.catalog_metadata.has_filter;
        },
    .object = metadata_object};

}  // namespace

void validate_encryption(const C& c, ValidationFailures& f) { evaluate_row(kEncryptionRow, c, f); }
void validate_trailer_id(const C& c, ValidationFailures& f) { evaluate_row(kTrailerIdRow, c, f); }
void validate_linearized_trailer_id(const C& c, ValidationFailures& f) {
  evaluate_row(kLinearizedTrailerIdRow, c, f);
}
void validate_catalog(const C& c, ValidationFailures& f) { evaluate_row(kCatalogRow, c, f); }
void validate_metadata_stream_structure(const C& c, ValidationFailures& f) {
  evaluate_row(kMetadataStructureRow, c, f);
}
void validate_metadata_stream_filter(const C& c, ValidationFailures& f) {
  evaluate_row(kMetadataFilterRow, c, f);
}

void list_document_structure_rules(RuleCatalogue& catalogue) {
  for (const RuleRow<C>* row : {&kEncryptionRow, &kTrailerIdRow, &kLinearizedTrailerIdRow,
                                &kCatalogRow, &kMetadataStructureRow, &kMetadataFilterRow})
    list_row(*row, catalogue);
}

}  // namespace vorn::validation
