#pragma once

#include "content/content_summary.hpp"
#include "document/stream_safety.hpp"
#include "document/syntax_summary.hpp"
#include "engine/failures.hpp"
#include "engine/profiles.hpp"
#include "engine/rule_frame.hpp"
#include "structure/feature_summary.hpp"

// Rules on the file structure, implementation limits, streams and signatures of the PDF/A
// profiles. Each operation appends its failures, all of category Conformance, in a fixed order
// and never fails.
namespace vorn::validation {

// Header form, binary comment and data after the last %%EOF.
void validate_header(ValidationProfile profile, const HeaderSummary& header,
                     ValidationFailures& failures);

// Embedded files in filespecs (PDF/A-1 only): the document-feature findings, then
// the action findings, as one list.
void validate_pdf_specifications(ValidationProfile profile,
                                 const DocumentFeatureSummary& document_features,
                                 const ActionSummary& actions, ValidationFailures& failures);

// Limits of numbers, strings, names, arrays, dictionaries and the object count, in objects and
// in content streams.
void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentExecutionSummary& content, ValidationFailures& failures);

// External stream data, filters, signatures, cross-reference syntax, hexadecimal strings,
// stream lengths and end-of-line markers.
void validate_stream_safety(ValidationProfile profile, const StreamSafetySummary& streams,
                            const ContentExecutionSummary& content, ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_file_structure_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
