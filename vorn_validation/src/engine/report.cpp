#include "engine/report.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vorn {

std::string display_text(const ValidationFailure& failure) {
  std::string line = fmt::format("[{}] {}: {}", failure.rule_id, display_text(failure.category), failure.message);
  if (failure.object_id) {
    line += fmt::format(" (object {} {})", failure.object_id->object_number, failure.object_id->generation);
  }
  return line;
}

std::string display_text(const ValidationReport& report) {
  std::string text;
  text += fmt::format("{} validation\n", report.profile == ValidationProfile::PdfUa1 ? "PDF/UA" : "PDF/A");
  text += fmt::format("Profile: {}\n", display_name(report.profile));
  text += fmt::format("Result: {}\n", report.is_compliant ? "no failures in implemented checks" : "failed");
  text += fmt::format("Rules: {} passed, {} failed, {} total\n", report.rules.passed, report.rules.failed,
                      report.rules.total);
  text += fmt::format("Checks: {} failed\n", report.checks.failed);
  text += fmt::format("Document: PDF {}, {} page(s), {} object(s)\n", report.document.version,
                      report.document.page_count, report.document.object_count);
  for (const ValidationFailure& failure : report.failures) {
    text += display_text(failure);
    text += '\n';
  }
  return text;
}

namespace validation {
namespace {

// The family that replaces "PDFA1B"/"PDFA1A" under the profile; nothing when identifiers stay.
std::optional<std::string_view> family_of(ValidationProfile profile) {
  switch (profile) {
    case ValidationProfile::PdfA2b: return "PDFA2B";
    case ValidationProfile::PdfA2a: return "PDFA2A";
    case ValidationProfile::PdfA2u: return "PDFA2U";
    case ValidationProfile::PdfA3b: return "PDFA3B";
    case ValidationProfile::PdfA3a: return "PDFA3A";
    case ValidationProfile::PdfA3u: return "PDFA3U";
    case ValidationProfile::PdfA1b:
    case ValidationProfile::PdfA1a:
    case ValidationProfile::PdfUa1: return std::nullopt;
  }
  return std::nullopt;
}

bool has_local_family(std::string_view rule_id) {
  return rule_id.starts_with("PDFA1A-") || rule_id.starts_with("PDFA1B-");
}

}  // namespace

std::string remap_local_rule_id(std::string_view rule_id, ValidationProfile profile) {
  const std::optional<std::string_view> family = family_of(profile);
  if (!family || !has_local_family(rule_id)) return std::string(rule_id);
  std::string remapped(*family);
  remapped += rule_id.substr(6);  // keeps the hyphen
  return remapped;
}

ValidationReport finish_report(ValidationProfile profile, PdfDocument document, ValidationFailures failures) {
  std::vector<ValidationFailure>& entries = failures.entries;
  if (const std::optional<std::string_view> family = family_of(profile)) {
    for (ValidationFailure& failure : entries) {
      if (has_local_family(failure.rule_id)) failure.rule_id.replace(0, 6, *family);
    }
  }
  // std::string compares its characters as unsigned bytes.
  std::ranges::stable_sort(entries, {}, &ValidationFailure::rule_id);

  std::uint64_t distinct = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || entries[i].rule_id != entries[i - 1].rule_id) ++distinct;
  }

  ValidationReport report;
  report.profile = profile;
  report.rules.total = implemented_check_count(profile);
  report.rules.failed = distinct;
  report.rules.passed = report.rules.total > distinct ? report.rules.total - distinct : 0;
  report.checks.failed = failures.failed_checks;
  report.is_compliant = entries.empty();
  report.document = std::move(document);
  report.failures = std::move(entries);
  return report;
}

}  // namespace validation
}  // namespace vorn
