#include "engine/validation.hpp"

// Placeholder until the drivers are built: every entry answers with the same error, so no
// caller can mistake it for a validation.
namespace vorn::validation {
namespace {
ValidationError not_built() { return PdfError::parse(PlainError{"validation drivers are not built yet"}); }
}  // namespace

ValidationResult<ValidationReport> validate_pdf(const std::string&, const ValidationOptions&) {
  return std::unexpected(not_built());
}
ValidationResult<ValidationReport> validate_pdf_bytes(std::string_view, const ValidationOptions&) {
  return std::unexpected(not_built());
}
ValidationResult<ComplianceResult> validate_pdf_lazy(const std::string&, const ValidationOptions&) {
  return std::unexpected(not_built());
}
ValidationResult<bool> is_pdf_compliant(const std::string&, const ValidationOptions&) {
  return std::unexpected(not_built());
}
ValidationResult<bool> is_pdf_compliant_bytes(std::string_view, const ValidationOptions&) {
  return std::unexpected(not_built());
}
ValidationResult<std::string> read_file(const std::string&, const SafetyLimits&) { return std::unexpected(not_built()); }
ValidationResult<ValidationReport> validate_bytes_with_mode(std::string_view, std::optional<ValidationProfile>,
                                                            const SafetyLimits&, ValidationMode) {
  return std::unexpected(not_built());
}
ValidationResult<ComplianceResult> validate_bytes_lazy(std::string_view, std::optional<ValidationProfile>,
                                                       const SafetyLimits&) {
  return std::unexpected(not_built());
}
ValidationResult<ComplianceResult> validate_bytes_lazy(std::string_view, std::optional<ValidationProfile>,
                                                       const SafetyLimits&, const inspection::RunContext&) {
  return std::unexpected(not_built());
}

}  // namespace vorn::validation
