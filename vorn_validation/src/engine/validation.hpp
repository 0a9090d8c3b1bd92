#pragma once

// The core's front door: validate a file or a byte buffer exhaustively into a report, or answer
// lazily whether it complies. Every call owns all of its data and keeps nothing afterwards, so
// calls may run at once on different threads. Errors are returned, never thrown, and an error is
// never turned into a negative answer.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/load.hpp"
#include "engine/profiles.hpp"
#include "engine/report.hpp"
#include "engine/staged_run.hpp"

namespace vorn {

// The answer of the lazy road.
struct ComplianceResult {
  ValidationProfile profile = ValidationProfile::PdfA1b;  // given or declared
  bool is_compliant = false;

  friend bool operator==(const ComplianceResult&, const ComplianceResult&) = default;
};

}  // namespace vorn

namespace vorn::validation {

// Entry operations. A path is taken as given (its bytes); a byte buffer is borrowed for the call.
ValidationResult<ValidationReport> validate_pdf(const std::string& path,
                                                const ValidationOptions& options);
ValidationResult<ValidationReport> validate_pdf_bytes(std::string_view bytes,
                                                      const ValidationOptions& options);
ValidationResult<ComplianceResult> validate_pdf_lazy(const std::string& path,
                                                     const ValidationOptions& options);
ValidationResult<bool> is_pdf_compliant(const std::string& path, const ValidationOptions& options);
ValidationResult<bool> is_pdf_compliant_bytes(std::string_view bytes,
                                              const ValidationOptions& options);

// Core drivers.
// Reads a whole file within `max_input_size`: the size is checked before reading and again
// on the bytes read (a file that grows meanwhile is refused too).
ValidationResult<std::string> read_file(const std::string& path, const SafetyLimits& limits);
// The exhaustive road; the report has no source.
ValidationResult<ValidationReport> validate_bytes_with_mode(
    std::string_view bytes, std::optional<ValidationProfile> profile, const SafetyLimits& limits,
    ValidationMode mode);
// The exhaustive road of a run in `context` (with its inspectors: tests and the bench).
ValidationResult<ValidationReport> validate_bytes_with_mode(
    std::string_view bytes, std::optional<ValidationProfile> profile, const SafetyLimits& limits,
    ValidationMode mode, const inspection::RunContext& context);
// The lazy road; also used for the nested validation of embedded files.
ValidationResult<ComplianceResult> validate_bytes_lazy(std::string_view bytes,
                                                       std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits);
// What a lazy run prepared of its bytes, kept for the next lazy run of the same bytes (the nested
// validation of an embedded file tries it as two profiles): the preparation or its error, the
// syntax summary, and what the content-limit check of a failed preflight decoded. A staged run
// consumes the preparation; the next run then prepares the bytes again.
struct LazyPreparation {
  std::string_view bytes;
  std::optional<PdfResult<ValidationPreparation>> preparation;
  std::optional<SyntaxSummary> syntax;
  std::optional<std::uint64_t> content_decoded;
};
// The lazy road of a run in `context`: with its inspectors, nested `context.nesting_depth` levels
// inside validations of files that embed the document. A run nested deeper than
// `inspection::kMaxNestedValidationDepth` is `BoundExceeded`, without looking at the bytes.
// With `kept`, what an earlier run kept there of the same bytes (the same view) is taken instead
// of being made again, and what this run makes is kept there: the answer and the decoded bytes
// it charges are those of a run that makes everything afresh.
ValidationResult<ComplianceResult> validate_bytes_lazy(std::string_view bytes,
                                                       std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits,
                                                       const inspection::RunContext& context,
                                                       LazyPreparation* kept = nullptr);
// The lazy road after a passed preflight: the staged run whose callback evaluates the rules
// ready at each evaluated stage and stops at the first failure. True when a failure was found;
// a run that reported no stage (the content is unavailable) is evaluated once without a stage.
PdfResult<bool> lazy_run_finds_failure(ValidationPreparation preparation, std::string_view bytes,
                                       const SafetyLimits& limits, const SyntaxSummary& syntax,
                                       ValidationProfile profile,
                                       const inspection::RunContext& context);

}  // namespace vorn::validation
