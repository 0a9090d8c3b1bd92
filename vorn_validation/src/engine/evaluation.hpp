#pragma once

// Rule evaluation: turns the document summary and the inspection summaries into rule failures,
// in the fixed order of the profile's rule sequence.

#include <optional>
#include <string_view>
#include <vector>

#include "document/model.hpp"
#include "document/syntax_summary.hpp"
#include "engine/failures.hpp"
#include "engine/inspection.hpp"
#include "engine/profiles.hpp"

namespace vorn::validation {

// Evaluates the rules of `profile`. In `Lazy` mode the evaluation returns at the first lazy stop
// after a failure, and, when `stage` is given, at the stage stops of that stage. Rule
// identifiers carry the PDF/A-1 families ("PDFA1B", "PDFA1A") or "PDFUA1"; the report renames
// and sorts them. Never fails.
ValidationFailures collect_validation_failures(const PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage);

// The same evaluation, also appending to `visited` the name of every sequence row it evaluates,
// in order (a row skipped for the profile or by its condition is not named). For tests and
// diagnostics.
ValidationFailures collect_validation_failures(const PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage,
                                               std::vector<std::string_view>& visited);

// The lazy road's preflight, before any inspector runs: whether a preflight row of the profile's
// sequence (identification, XMP, header, trailer identifiers, encryption, catalog and metadata
// stream; the rows that read only the document summary and the file header) finds a failure,
// evaluated in sequence order over `document` and the header of `syntax`. The rows are the
// sequence's own, so a failed preflight is a failed evaluation.
bool has_preflight_failure(const PdfDocument& document, const SyntaxSummary& syntax,
                           ValidationProfile profile);

}  // namespace vorn::validation
