#pragma once

// Hostile content fixtures end the same way under the default limits and under lifted ones:
// with the agreed error, or well.

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "document/error.hpp"
#include "document/limits.hpp"

namespace vorn::testing {

// The error kind with default limits and with lifted limits; none for a run that ends well.
struct AgreedOutcome {
  std::optional<PdfError::Kind> with_limits;
  std::optional<PdfError::Kind> unlimited;
};

// Runs `run(limits)` (which gives a `PdfResult`) under both sets of limits.
template <typename Run>
void expect_agreed_outcome(Run&& run, const AgreedOutcome& outcome) {
  for (const auto& [limits, expected] : {std::pair{SafetyLimits{}, outcome.with_limits},
                                         std::pair{unlimited_limits(), outcome.unlimited}}) {
    const auto result = run(limits);
    if (expected) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().kind(), *expected);
    } else {
      EXPECT_TRUE(result) << result.error().message();
    }
  }
}

}  // namespace vorn::testing
