#pragma once

// The failures a rule table test expects, and the one comparison every case runs.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/failures.hpp"

namespace vorn::testing {

struct ExpectedFailure {
  std::string rule_id;
  std::string message;
  std::optional<PdfObjectId> object_id = std::nullopt;
  FailureCategory category = FailureCategory::Conformance;
};

// One finding with an object.
inline RuleFailure finding(std::string description, std::uint32_t object_number) {
  return RuleFailure{PdfObjectId{object_number, 0}, std::move(description)};
}

// One finding about a direct object.
inline RuleFailure direct_finding(std::string description) {
  return RuleFailure{std::nullopt, std::move(description)};
}

// One finding about `object`, or about a direct object when it is absent.
inline RuleFailure finding(std::optional<PdfObjectId> object, std::string description) {
  return RuleFailure{object, std::move(description)};
}

// One row of a rule table test: a change to inputs that pass every rule, the failures it gives and
// the failed checks they count.
template <typename Input>
struct RuleCase {
  const char* name;
  void (*change)(Input&);
  std::vector<ExpectedFailure> expected;
  std::uint64_t checks;
};

// A finding list of a summary, named for the tests that fill every list at once.
template <typename Summary>
struct NamedList {
  std::vector<RuleFailure> Summary::*list;
  std::string_view name;
};

// A summary whose list i holds one finding on object `first_object` + i, described by the
// list's name.
template <typename Summary>
Summary every_list_filled(std::span<const NamedList<Summary>> lists, std::uint32_t first_object) {
  Summary summary;
  std::uint32_t number = first_object;
  for (const NamedList<Summary>& entry : lists)
    summary.*entry.list = {finding(std::string(entry.name), number++)};
  return summary;
}

// The failure that the finding of the named list gives in a summary of every_list_filled.
template <typename Summary>
ExpectedFailure from_list(std::span<const NamedList<Summary>> lists, std::uint32_t first_object,
                          std::string rule_id, std::string_view name) {
  std::uint32_t number = first_object;
  for (const NamedList<Summary>& entry : lists) {
    if (entry.name == name) break;
    ++number;
  }
  return {std::move(rule_id), std::string(name), PdfObjectId{number, 0}};
}

// Compares identifiers, messages, objects, categories and order, and the failed-check count.
inline void expect_failures(const ValidationFailures& failures,
                            const std::vector<ExpectedFailure>& expected, std::uint64_t checks,
                            std::string_view name) {
  ASSERT_EQ(failures.entries.size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(failures.entries[i].rule_id, expected[i].rule_id) << name << " #" << i;
    EXPECT_EQ(failures.entries[i].message, expected[i].message) << name << " #" << i;
    EXPECT_EQ(failures.entries[i].object_id, expected[i].object_id) << name << " #" << i;
    EXPECT_EQ(failures.entries[i].category, expected[i].category) << name << " #" << i;
  }
  EXPECT_EQ(failures.failed_checks, checks) << name;
}

}  // namespace vorn::testing
