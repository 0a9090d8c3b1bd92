#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/object_id.hpp"
#include "engine/failures.hpp"
#include "engine/profiles.hpp"
#include "engine/report.hpp"

namespace vorn {

enum class JsonErrorKind : std::uint8_t { Parser, Operational };

// An error entry of the JSON format. This system never writes one, but the format has room
// for it.
struct JsonError {
  JsonErrorKind kind = JsonErrorKind::Parser;
  std::string rule;
  std::string message;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

struct JsonFailure {
  std::string rule;
  std::string message;
  std::optional<PdfObjectId> object_id;
  FailureCategory category = FailureCategory::Conformance;

  friend bool operator==(const JsonFailure&, const JsonFailure&) = default;
};

// The JSON report; the field order is the member order of the written object.
struct JsonValidationReport {
  std::optional<std::string> file;
  std::optional<ValidationProfile> profile;
  bool compliant = false;
  std::optional<ValidationCounts> rules;
  std::optional<ValidationCheckCounts> checks;
  std::vector<JsonFailure> failures;
  std::optional<JsonError> error;

  friend bool operator==(const JsonValidationReport&, const JsonValidationReport&) = default;
};

// The compact JSON text of a report: members in field order, absent optional members left
// out ("profile" and "object_id" are written as null instead), standard JSON escapes with
// non-ASCII characters written as UTF-8. Text that is not well-formed UTF-8 is written with
// U+FFFD for every maximal ill-formed subsequence, so the output is always valid UTF-8.
std::string json_text(const JsonValidationReport& report);

// json_text(report.json_report()).
std::string json_text(const ValidationReport& report);

// The text with every maximal ill-formed UTF-8 subsequence replaced by U+FFFD.
std::string well_formed_utf8(std::string_view text);

}  // namespace vorn
