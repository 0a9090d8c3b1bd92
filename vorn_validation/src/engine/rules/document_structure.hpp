#pragma once

#include "engine/rule_frame.hpp"

// The first rules of every PDF/A evaluation: encryption, the trailer identifiers, the catalog
// and the catalog's metadata stream. Each operation evaluates one rule, a single failure of one
// check, and never fails; the sequence puts a lazy stop after each.
namespace vorn::validation {

// "PDFA1B-ENCRYPTION-001" (only called for an encrypted document).
void validate_encryption(const RuleContext& context, ValidationFailures& failures);
// "PDFA1B-TRAILER-ID-001": which trailer must carry an ID depends on the part and on
// linearization.
void validate_trailer_id(const RuleContext& context, ValidationFailures& failures);
// "PDFA1B-LINEARIZED-TRAILER-ID-001" (PDF/A-1; a file that is not linearized passes).
void validate_linearized_trailer_id(const RuleContext& context, ValidationFailures& failures);
// "PDFA1B-CATALOG-001".
void validate_catalog(const RuleContext& context, ValidationFailures& failures);
// "PDFA1B-METADATA-STRUCTURE-001".
void validate_metadata_stream_structure(const RuleContext& context, ValidationFailures& failures);
// "PDFA1B-METADATA-FILTER-001" (PDF/A-1).
void validate_metadata_stream_filter(const RuleContext& context, ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_document_structure_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
