#include "engine/validation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "content/content_support.hpp"
#include "document/internal_error.hpp"
#include "document/load.hpp"
#include "engine/declared_profile.hpp"
#include "engine/preflight.hpp"

namespace vorn::validation {
namespace {

// Closes the descriptor on every path out of `read_file`.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

ValidationResult<ValidationProfile> settle_profile(std::optional<ValidationProfile> given,
                                                   const PdfDocument& document) {
  if (given) return *given;
  return declared_profile(document);
}

ValidationResult<ValidationReport> exhaustive(std::string_view bytes,
                                              std::optional<ValidationProfile> given,
                                              const SafetyLimits& limits, ValidationMode mode,
                                              const inspection::RunContext& context) {
  auto preparation = PdfDocument::prepare_for_validation(bytes, limits);
  if (!preparation) return std::unexpected(preparation.error());
  const auto profile = settle_profile(given, preparation->normalized);
  if (!profile) return std::unexpected(profile.error());
  const InspectionPlan plan = InspectionPlan::for_profile(*profile);
  auto inspected =
      inspection::into_inspections(std::move(*preparation), bytes, limits, plan, context);
  if (!inspected) return std::unexpected(inspected.error());
  ValidationFailures failures =
      context.evaluate(inspected->document, inspected->inspections, *profile, mode, std::nullopt);
  return finish_report(*profile, std::move(inspected->document), std::move(failures));
}

// The stages after which a lazy PDF/UA-1 run evaluates its rules.
constexpr std::array kPdfUa1LazyStages = {
    InspectionStage::DocumentFeatures, InspectionStage::Content, InspectionStage::Annotations,
    InspectionStage::Actions,          InspectionStage::Forms,   InspectionStage::Complete,
};

bool evaluates_at(ValidationProfile profile, InspectionStage stage) {
  if (profile == ValidationProfile::PdfUa1)
    return std::ranges::find(kPdfUa1LazyStages, stage) != kPdfUa1LazyStages.end();
  return stage != InspectionStage::DocumentFeatures;
}

}  // namespace

ValidationResult<std::string> read_file(const std::string& path, const SafetyLimits& limits) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(ValidationError::input_io_from_errno(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0)
    return std::unexpected(ValidationError::input_io_from_errno(errno));
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
  if (size > limits.max_input_size) {
    return std::unexpected(PdfError::input_too_large(size, limits.max_input_size));
  }
  // One byte past the limit tells a file that grew since its size was asked.
  const std::uint64_t cap =
      limits.max_input_size == kUnlimited ? kUnlimited : limits.max_input_size + 1;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, cap)));
  constexpr std::size_t kChunk = 1 << 16;
  while (bytes.size() < cap) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, cap - bytes.size()));
    const std::size_t before = bytes.size();
    bytes.resize(before + want);
    const ssize_t got = ::read(file.get(), bytes.data() + before, want);
    if (got < 0) {
      if (errno == EINTR) {
        bytes.resize(before);
        continue;
      }
      return std::unexpected(ValidationError::input_io_from_errno(errno));
    }
    bytes.resize(before + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  if (bytes.size() > limits.max_input_size) {
    return std::unexpected(PdfError::input_too_large(bytes.size(), limits.max_input_size));
  }
  return bytes;
}

ValidationResult<ValidationReport> validate_bytes_with_mode(
    std::string_view bytes, std::optional<ValidationProfile> profile, const SafetyLimits& limits,
    ValidationMode mode) {
  return exhaustive(bytes, profile, limits, mode, inspection::RunContext{});
}

ValidationResult<ComplianceResult> validate_bytes_lazy(std::string_view bytes,
                                                       std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits) {
  return validate_bytes_lazy(bytes, profile, limits, inspection::RunContext{});
}

ValidationResult<ComplianceResult> validate_bytes_lazy(std::string_view bytes,
                                                       std::optional<ValidationProfile> given,
                                                       const SafetyLimits& limits,
                                                       const inspection::RunContext& context) {
  // A file embedded in itself, directly or not, would otherwise be validated without end.
  if (context.nesting_depth > inspection::kMaxNestedValidationDepth) {
    return ComplianceResult{given.value_or(ValidationProfile::PdfA1b), false};
  }
  auto preparation = PdfDocument::prepare_for_validation_without_font_summary(bytes, limits);
  if (!preparation) return std::unexpected(preparation.error());
  const auto profile = settle_profile(given, preparation->normalized);
  if (!profile) return std::unexpected(profile.error());
  const SyntaxSummary syntax = preparation->with_syntax(bytes, limits);

  if (has_preflight_failure(preparation->normalized, syntax, *profile)) {
    // Content that cannot be decoded within the limits is still refused with the limit error.
    if (auto within = content_support::check_content_limits(preparation->document,
                                                            preparation->pages, limits);
        !within) {
      return std::unexpected(within.error());
    }
    return ComplianceResult{*profile, false};
  }

  const auto found =
      lazy_run_finds_failure(std::move(*preparation), bytes, limits, syntax, *profile, context);
  if (!found) return std::unexpected(found.error());
  return ComplianceResult{*profile, !*found};
}

PdfResult<bool> lazy_run_finds_failure(ValidationPreparation preparation, std::string_view bytes,
                                       const SafetyLimits& limits, const SyntaxSummary& syntax,
                                       ValidationProfile profile,
                                       const inspection::RunContext& context) {
  bool found = false;
  bool evaluated = false;
  auto inspected = inspection::into_inspections_with_syntax_staged(
      std::move(preparation), bytes, limits, syntax, InspectionPlan::for_profile(profile),
      [&](InspectionStage stage, const PdfDocument& document,
          const InspectionSummary& summary) -> PdfResult<bool> {
        if (!evaluates_at(profile, stage)) return false;
        evaluated = true;
        found =
            !context.evaluate(document, summary, profile, ValidationMode::Lazy, stage).is_empty();
        return found;
      },
      context);
  if (!inspected) return std::unexpected(inspected.error());
  if (!evaluated) {
    // No stage was reported (the content is unavailable): the rules are still evaluated once,
    // over what the run gathered, so that such a run never passes unexamined.
    found = !context
                 .evaluate(inspected->document, inspected->inspections, profile,
                           ValidationMode::Lazy, std::nullopt)
                 .is_empty();
  }
  return found;
}

// The entry operations run under the last guard: an exception that a fault not yet found lets
// escape becomes an internal parse error instead of ending the caller's process.
ValidationResult<ValidationReport> validate_pdf(const std::string& path,
                                                const ValidationOptions& options) {
  return catch_internal_errors([&]() -> ValidationResult<ValidationReport> {
    const auto bytes = read_file(path, options.limits);
    if (!bytes) return std::unexpected(bytes.error());
    auto report = validate_bytes_with_mode(*bytes, options.profile, options.limits,
                                           ValidationMode::Exhaustive);
    if (!report) return std::unexpected(report.error());
    return std::move(*report).with_source(path);
  });
}

ValidationResult<ValidationReport> validate_pdf_bytes(std::string_view bytes,
                                                      const ValidationOptions& options) {
  return catch_internal_errors([&] {
    return validate_bytes_with_mode(bytes, options.profile, options.limits,
                                    ValidationMode::Exhaustive);
  });
}

ValidationResult<ComplianceResult> validate_pdf_lazy(const std::string& path,
                                                     const ValidationOptions& options) {
  return catch_internal_errors([&]() -> ValidationResult<ComplianceResult> {
    const auto bytes = read_file(path, options.limits);
    if (!bytes) return std::unexpected(bytes.error());
    return validate_bytes_lazy(*bytes, options.profile, options.limits);
  });
}

ValidationResult<bool> is_pdf_compliant(const std::string& path, const ValidationOptions& options) {
  const auto answer = validate_pdf_lazy(path, options);
  if (!answer) return std::unexpected(answer.error());
  return answer->is_compliant;
}

ValidationResult<bool> is_pdf_compliant_bytes(std::string_view bytes,
                                              const ValidationOptions& options) {
  const auto answer = catch_internal_errors(
      [&] { return validate_bytes_lazy(bytes, options.profile, options.limits); });
  if (!answer) return std::unexpected(answer.error());
  return answer->is_compliant;
}

}  // namespace vorn::validation
