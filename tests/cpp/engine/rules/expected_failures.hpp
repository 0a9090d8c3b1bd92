#pragma once

// One expected rule failure and the comparison of an accumulator with a list of them.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/failures.hpp"

namespace vorn::testing {

struct ExpectedFailure {
  std::string rule_id;
  std::string message;
  std::optional<PdfObjectId> object_id;
  FailureCategory category = FailureCategory::Conformance;
};

inline void expect_failures(const ValidationFailures& failures,
                            const std::vector<ExpectedFailure>& expected, std::uint64_t checks,
                            const std::string& name) {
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
