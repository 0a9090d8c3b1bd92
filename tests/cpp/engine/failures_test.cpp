/*
 * Tests for how findings become failure entries. aggregate_failures_with_location folds every
 * finding for one rule into a single entry. It keeps the object only when all findings name the
 * same one, takes the first finding's message, and adds each finding's count to failed_checks.
 * push adds one check per entry and stops at UINT64_MAX instead of wrapping.
 */
#include "engine/failures.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Row three pairs this with {12, 1}, which differs only in the second field; that alone is enough
// to drop the object.
constexpr PdfObjectId kTwelve{12, 0};

TEST(AggregateFailures, ObjectKeptOnlyWhenAllFindingsAgree) {
  struct Case {
    std::vector<RuleFailure> findings;
    std::optional<std::string_view> label;
    std::string message;
    std::optional<PdfObjectId> object;
    std::uint64_t checks;
  };
  // Rows two and eight keep the first message, "a", even though a later finding says "b". Rows
  // five and six show that the label is prefixed as "label: message" only when the kept entry has
  // no object.
  const Case cases[] = {
      {{{kTwelve, "a"}, {kTwelve, "a"}, {kTwelve, "a"}}, std::nullopt, "a", kTwelve, 3},
      {{{kTwelve, "a"}, {kTwelve, "b"}, {kTwelve, "a"}}, std::nullopt, "a", std::nullopt, 3},
      {{{kTwelve, "a"}, {PdfObjectId{12, 1}, "a"}}, std::nullopt, "a", std::nullopt, 2},
      {{{std::nullopt, "x"}, {std::nullopt, "x"}}, std::nullopt, "x", std::nullopt, 2},
      {{{std::nullopt, "x"}}, "direct profile", "direct profile: x", std::nullopt, 1},
      {{{kTwelve, "x"}}, "direct profile", "x", kTwelve, 1},
      // A finding kept once for three equal ones counts three checks, as three findings do.
      {{{kTwelve, "a", 3}}, std::nullopt, "a", kTwelve, 3},
      {{{kTwelve, "a", 2}, {kTwelve, "b"}}, std::nullopt, "a", std::nullopt, 3},
  };
  for (const Case& c : cases) {
    ValidationFailures failures;
    // A fresh ValidationFailures per case means each row's single entry and check count come from
    // its own findings alone.
    validation::aggregate_failures_with_location(c.findings, "PDFA1B-TEST-001", failures, c.label);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].message, c.message);
    EXPECT_EQ(failures.entries[0].object_id, c.object);
    EXPECT_EQ(failures.entries[0].category, FailureCategory::Conformance);
    EXPECT_EQ(failures.failed_checks, c.checks);
  }
}

// An empty finding list adds no entry and no checks, rather than an entry with an empty message.
TEST(AggregateFailures, EmptyListDoesNothing) {
  ValidationFailures failures;
  validation::aggregate_failures({}, "PDFA1B-TEST-001", failures);
  EXPECT_TRUE(failures.is_empty());
  EXPECT_EQ(failures.failed_checks, 0u);
}

TEST(ValidationFailures, PushCountsAndSaturates) {
  ValidationFailures failures;
  failures.push(validation::failure("R-001", "m", std::nullopt, FailureCategory::Metadata));
  failures.push(validation::failure("R-002", "m", kTwelve, FailureCategory::Conformance));
  EXPECT_EQ(failures.failed_checks, 2u);
  // Setting the counter to its maximum directly checks that both push and aggregate_failures
  // saturate there. Entries still grow to four, so only the counter is capped.
  failures.failed_checks = UINT64_MAX;
  failures.push(validation::failure("R-003", "m", std::nullopt, FailureCategory::Metadata));
  EXPECT_EQ(failures.failed_checks, UINT64_MAX);
  validation::aggregate_failures({{std::nullopt, "x"}}, "R-004", failures);
  EXPECT_EQ(failures.failed_checks, UINT64_MAX);
  EXPECT_EQ(failures.entries.size(), 4u);
}

}  // namespace
}  // namespace vorn
