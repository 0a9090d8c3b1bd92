#include "engine/validation.hpp"

#include <fcntl.h>
#include <sys/mman.h>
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
#include "engine/evaluation.hpp"
#include "engine/preparation.hpp"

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

// Reads up to `size` bytes into `buffer`; fewer only at the end of the file.
ValidationResult<std::size_t> read_into(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ValidationError::input_io_from_errno(errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Asks for large pages where `buffer` spans whole 2 MiB regions, before anything touches it: a
// large input then costs one page fault per 2 MiB instead of one per 4 KiB. Only a hint.
void advise_large_pages(char* buffer, std::size_t size) {
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t first = (start + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t last = (start + size) & ~(kLarge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

ValidationResult<ValidationProfile> settle_profile(std::optional<ValidationProfile> given,
                                                   const PdfDocument& document) {
  if (given) return *given;
  return declared_profile(document);
}

ValidationResult<ValidationReport> exhaustive(std::string_view bytes,
                                              std::optional<ValidationProfile> given,
                                              const SafetyLimits& limits, ValidationMode mode,
                                              const inspection::RunContext& context) {
  auto preparation = model::prepare_for_validation(bytes, limits);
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
  // The file is read once into a buffer of exactly its size. A read past that end tells a
  // file that grew since its size was asked (or one without a size): its further bytes are
  // appended, up to one byte past the limit.
  std::string bytes;
  ValidationResult<std::size_t> read = 0;
  bytes.resize_and_overwrite(static_cast<std::size_t>(size), [&](char* buffer, std::size_t n) {
    advise_large_pages(buffer, n);
    read = read_into(file.get(), buffer, n);
    return read ? *read : 0;
  });
  if (!read) return std::unexpected(read.error());
  if (*read < size) return bytes;  // the file shrank
  const std::uint64_t cap =
      limits.max_input_size == kUnlimited ? kUnlimited : limits.max_input_size + 1;
  std::array<char, 4096> more{};
  while (bytes.size() < cap) {
    const auto got = read_into(file.get(), more.data(), more.size());
    if (!got) return std::unexpected(got.error());
    bytes.append(more.data(),
                 static_cast<std::size_t>(std::min<std::uint64_t>(*got, cap - bytes.size())));
    if (*got < more.size()) break;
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

ValidationResult<ValidationReport> validate_bytes_with_mode(
    std::string_view bytes, std::optional<ValidationProfile> profile, const SafetyLimits& limits,
    ValidationMode mode, const inspection::RunContext& context) {
  return exhaustive(bytes, profile, limits, mode, context);
}

ValidationResult<ComplianceResult> validate_bytes_lazy(std::string_view bytes,
                                                       std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits) {
  return validate_bytes_lazy(bytes, profile, limits, inspection::RunContext{});
}

ValidationResult<ComplianceResult> validate_bytes_lazy(std::string_view bytes,
                                                       std::optional<ValidationProfile> given,
                                                       const SafetyLimits& limits,
                                                       const inspection::RunContext& context,
                                                       LazyPreparation* kept) {
  // A file embedded in itself, directly or not, would otherwise be validated without end.
  if (context.nesting_depth > inspection::kMaxNestedValidationDepth) {
    return std::unexpected(inspection::nested_validation_depth_error());
  }
  LazyPreparation own;
  LazyPreparation& run = kept != nullptr ? *kept : own;
  if (run.bytes.data() != bytes.data() || run.bytes.size() != bytes.size()) {
    run = LazyPreparation{};
    run.bytes = bytes;
  }
  if (!run.preparation) {
    run.preparation = model::prepare_for_validation_without_font_summary(bytes, limits);
    run.syntax.reset();
    run.content_decoded.reset();
  }
  if (!*run.preparation) return std::unexpected(run.preparation->error());
  ValidationPreparation& preparation = **run.preparation;
  const auto profile = settle_profile(given, preparation.normalized);
  if (!profile) return std::unexpected(profile.error());
  if (!run.syntax) run.syntax = preparation.with_syntax(bytes, limits);
  const SyntaxSummary& syntax = *run.syntax;

  if (has_preflight_failure(preparation.normalized, syntax, *profile)) {
    // Content that cannot be decoded within the limits is still refused with the limit error.
    // A nested run decodes within what the validation has left, and charges what it decoded
    // (what an earlier run of the same preparation decoded, without decoding it again).
    std::uint64_t own_spent = 0;
    std::uint64_t& spent = context.spent_bytes != nullptr ? *context.spent_bytes : own_spent;
    if (!run.content_decoded) {
      std::uint64_t decoded = 0;
      if (auto within = content_support::check_content_limits(
              preparation.document, preparation.pages, inspection::limits_left(limits, spent),
              &decoded);
          !within) {
        return std::unexpected(inspection::whole_total_error(within.error(), limits));
      }
      run.content_decoded = decoded;
    }
    if (auto charged = inspection::charge_decoded(spent, *run.content_decoded, limits);
        !charged) {
      return std::unexpected(charged.error());
    }
    return ComplianceResult{*profile, false};
  }

  const SyntaxSummary staged_syntax = std::move(*run.syntax);
  ValidationPreparation staged = std::move(preparation);
  run.preparation.reset();
  run.syntax.reset();
  const auto found =
      lazy_run_finds_failure(std::move(staged), bytes, limits, staged_syntax, *profile, context);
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
