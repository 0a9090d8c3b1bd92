/*
 * Test helper that checks a ValidationFailures result against an expected table. The entry count
 * must match exactly. Each entry is then compared by position on rule id, message, object id and
 * category, and last the failed-check counter is compared.
 */
#pragma once

// Compares the failures of a rule evaluation with a table row: every failure field in order,
// and the failed checks.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/failures.hpp"

namespace vorn::testing {

struct ExpectedFailure {
  // The object defaults to none and the category to Conformance, so a row given only an id and a
  // message expects an unlocated conformance failure.
  ExpectedFailure(std::string id, std::string text,
                  std::optional<PdfObjectId> object = std::nullopt,
                  FailureCategory kind = FailureCategory::Conformance)
      : rule_id(std::move(id)), message(std::move(text)), object_id(object), category(kind) {}

  std::string rule_id;
  std::string message;
  std::optional<PdfObjectId> object_id;
  FailureCategory category;
};

inline void expect_failures(const ValidationFailures& failures,
                            const std::vector<ExpectedFailure>& expected, std::uint64_t checks,
                            const std::string& name) {
  // ASSERT_EQ returns from this void helper when the counts differ, so the loop never indexes past
  // the end of entries. A count mismatch therefore reports no per-field differences.
  ASSERT_EQ(failures.entries.size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ValidationFailure& actual = failures.entries[i];
    EXPECT_EQ(actual.rule_id, expected[i].rule_id) << name << " #" << i;
    EXPECT_EQ(actual.message, expected[i].message) << name << " #" << i;
    EXPECT_EQ(actual.object_id, expected[i].object_id) << name << " #" << i;
    EXPECT_EQ(actual.category, expected[i].category) << name << " #" << i;
  }
  EXPECT_EQ(failures.failed_checks, checks) << name;
}

}  // namespace vorn::testing
