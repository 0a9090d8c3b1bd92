#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/model.hpp"
#include "engine/failures.hpp"
#include "engine/profiles.hpp"

namespace vorn {

struct JsonValidationReport;  // engine/json.hpp

// Rule counters of a report.
struct ValidationCounts {
  std::uint64_t total = 0;   // rules implemented for the profile
  std::uint64_t passed = 0;  // total - failed, never below 0
  std::uint64_t failed = 0;  // distinct rule identifiers among the failures

  friend bool operator==(const ValidationCounts&, const ValidationCounts&) = default;
};

// Check counter of a report: one per single failure plus one per finding of every
// aggregated failure.
struct ValidationCheckCounts {
  std::uint64_t failed = 0;

  friend bool operator==(const ValidationCheckCounts&, const ValidationCheckCounts&) = default;
};

// The result of an exhaustive validation. Built once by validation::finish_report; only the
// source path is set afterwards, by the file-validating entry.
struct ValidationReport {
  // The validated file's path as given (its bytes, not necessarily UTF-8); absent for a
  // byte buffer.
  std::optional<std::string> source;
  ValidationProfile profile = ValidationProfile::PdfA1b;
  bool is_compliant = true;
  ValidationCounts rules;
  ValidationCheckCounts checks;
  PdfDocument document;
  std::vector<ValidationFailure> failures;  // sorted by rule identifier

  ValidationReport with_source(std::string path) && {
    source = std::move(path);
    return std::move(*this);
  }
  ValidationReport with_source(std::string path) const& {
    ValidationReport copy = *this;
    copy.source = std::move(path);
    return copy;
  }

  // The JSON form of the report (defined in engine/json.cpp).
  JsonValidationReport json_report() const;

  friend bool operator==(const ValidationReport&, const ValidationReport&) = default;
};

// "[<rule>] <Category>: <message>", then " (object <number> <generation>)" when the failure
// names an object.
std::string display_text(const ValidationFailure& failure);

// The plain-text report: a header of six lines, then one line per failure; every line ends
// with a line feed. The source path is not shown.
std::string display_text(const ValidationReport& report);

namespace validation {

// The identifier a rule written with a PDF/A-1 family ("PDFA1B-", "PDFA1A-") carries under
// a PDF/A-2 or PDF/A-3 profile: that profile's family followed by the rest of the identifier.
// Every other identifier, and every identifier under PDF/A-1 and PDF/UA-1, is unchanged.
std::string remap_local_rule_id(std::string_view rule_id, ValidationProfile profile);

// Turns the accumulator of a rule evaluation into the report: identifiers get the profile's
// family, failures are sorted stably by identifier bytes (nothing is removed), and the rule
// and check counters are filled in. The source is absent.
ValidationReport finish_report(ValidationProfile profile, PdfDocument document,
                               ValidationFailures failures);

}  // namespace validation
}  // namespace vorn
