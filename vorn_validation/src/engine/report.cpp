/*
 * Renders finished reports as plain text, and builds a report from a rule evaluation's failures.
 * finish_report remaps rule identifiers to the profile's family first, then sorts the failures
 * stably. It then counts the distinct identifiers, which gives the rules failed and, against the
 * profile's total, the rules passed.
 */
#include "engine/report.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vorn {

std::string display_text(const ValidationFailure& failure) {
  std::string line =
      fmt::format("[{}] {}: {}", failure.rule_id, display_text(failure.category), failure.message);
  if (failure.object_id) {
    line += fmt::format(" (object {} {})", failure.object_id->object_number,
                        failure.object_id->generation);
  }
  return line;
}

std::string display_text(const ValidationReport& report) {
  std::string text;
  // The first header line names the family: PDF/UA for PdfUa1, and PDF/A for every other profile.
  text += fmt::format("{} validation\n",
                      report.profile == ValidationProfile::PdfUa1 ? "PDF/UA" : "PDF/A");
  text += fmt::format("Profile: {}\n", display_name(report.profile));
  text += fmt::format("Result: {}\n",
                      report.is_compliant ? "no failures in implemented checks" : "failed");
  text += fmt::format("Rules: {} passed, {} failed, {} total\n", report.rules.passed,
                      report.rules.failed, report.rules.total);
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

// The family that replaces "PDFA1B"/"PDFA1A" under a PDF/A-2 or PDF/A-3 profile ("PDFA2B" ...
// "PDFA3U"); nothing when identifiers stay.
std::optional<std::string> family_of(ValidationProfile profile) {
  // Every PDF/A-2 and PDF/A-3 row of the profile table has both a part and a conformance level, so
  // both dereferences hold. For example, PdfA2u gives "PDFA2U".
  if (!is_pdfa_2_or_3(profile)) return std::nullopt;
  return fmt::format("PDFA{}{}", *pdfa_part(profile), *pdfa_conformance(profile));
}

bool has_local_family(std::string_view rule_id) {
  return rule_id.starts_with("PDFA1A-") || rule_id.starts_with("PDFA1B-");
}

}  // namespace

std::string remap_local_rule_id(std::string_view rule_id, ValidationProfile profile) {
  const std::optional<std::string> family = family_of(profile);
  if (!family || !has_local_family(rule_id)) return std::string(rule_id);
  std::string remapped(*family);
  // Both local prefixes without their hyphen are six characters long. So "PDFA1B-x" under PdfA3a
  // becomes "PDFA3A-x".
  remapped += rule_id.substr(6);  // keeps the hyphen
  return remapped;
}

ValidationReport finish_report(ValidationProfile profile, PdfDocument document,
                               ValidationFailures failures) {
  std::vector<ValidationFailure>& entries = failures.entries;
  // Remapping happens before sorting, so the order and the distinct count are computed on the
  // final identifiers.
  for (ValidationFailure& failure : entries)
    failure.rule_id = remap_local_rule_id(failure.rule_id, profile);
  // std::string compares its characters as unsigned bytes.
  std::ranges::stable_sort(entries, {}, &ValidationFailure::rule_id);

  // This relies on the sort placing equal identifiers next to each other. For example, the sorted
  // ids A, A, B give 2.
  std::uint64_t distinct = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || entries[i].rule_id != entries[i - 1].rule_id) ++distinct;
  }

  ValidationReport report;
  report.profile = profile;
  report.rules.total = implemented_check_count(profile);
  report.rules.failed = distinct;
  // Clamped, so that more distinct failed identifiers than the profile's total gives 0 passed
  // instead of wrapping around.
  report.rules.passed = report.rules.total > distinct ? report.rules.total - distinct : 0;
  report.checks.failed = failures.failed_checks;
  // A report is compliant exactly when no failure entry is left. The failed check count plays no
  // part.
  report.is_compliant = entries.empty();
  report.document = std::move(document);
  report.failures = std::move(entries);
  return report;
}

}  // namespace validation
}  // namespace vorn
