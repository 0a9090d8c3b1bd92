/*
 * Tests the two ways findings are merged into a list: the `DistinctFindings` index, which keeps
 * each distinct object and description once, and `add_tallied`, which holds at most two findings.
 * One case table feeds both, and `expect_same_reads` checks that whatever a merged list keeps, it
 * gives the same first finding, sameness and occurrence total as the raw list of every finding
 * added. The later tests cover several lists sharing one index, descriptions given in two parts,
 * many mixed findings checked against a `std::map`, and very long runs of equal findings.
 */
#include "base/rule_failure.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_sizes.hpp"

namespace vorn {
namespace {

// Generation 0 ids; the case that compares `{5, 1}` with `kFive` relies on generation alone
// telling them apart.
constexpr PdfObjectId kFive{5, 0};
constexpr PdfObjectId kSix{6, 0};

// A finding written without a count counts once, as three equal ones kept give 3; a third brace
// value is an occurrence count already tallied.
struct FindingCase {
  const char* name;
  std::vector<RuleFailure> added;
  // What a distinct-findings index keeps of `added`.
  std::vector<RuleFailure> kept;
};

const std::vector<FindingCase>& finding_cases() {
  // Built once on first call and shared by both table-driven tests.
  static const std::vector<FindingCase> cases = {
      {"nothing added", {}, {}},
      {"equal findings without object",
       {{std::nullopt, "a"}, {std::nullopt, "a"}, {std::nullopt, "a"}},
       {{std::nullopt, "a", 3}}},
      {"objects met in turn keep the order first met",
       {{kSix, "a"}, {kFive, "a"}, {kSix, "a"}, {kFive, "a"}, {kSix, "a"}},
       {{kSix, "a", 3}, {kFive, "a", 2}}},
      {"an object and no object differ, generations differ",
       {{kFive, "a"}, {std::nullopt, "a"}, {PdfObjectId{5, 1}, "a"}, {kFive, "a"}},
       {{kFive, "a", 2}, {std::nullopt, "a"}, {PdfObjectId{5, 1}, "a"}}},
      {"descriptions differ by a byte or a prefix",
       {{kFive, "ab"}, {kFive, "a"}, {kFive, "ac"}, {kFive, "a"}},
       {{kFive, "ab"}, {kFive, "a", 2}, {kFive, "ac"}}},
      {"findings already counted add their occurrences",
       {{kFive, "a", 4}, {kFive, "a"}, {kFive, "a", 10}},
       {{kFive, "a", 15}}},
      {"occurrences saturate",
       {{kFive, "a", UINT64_MAX - 1}, {kFive, "a", 3}},
       {{kFive, "a", UINT64_MAX}}},
  };
  return cases;
}

// What the rules read of `list` is what the list of every occurrence, `added`, gives: the first
// finding, whether all findings name one object with one description, the occurrences.
void expect_same_reads(const std::vector<RuleFailure>& list,
                       const std::vector<RuleFailure>& added) {
  // An empty list counts as alike, since the loop body, and so `front()`, never runs.
  const auto alike = [](const std::vector<RuleFailure>& findings) {
    for (const RuleFailure& finding : findings) {
      if (finding.object_id != findings.front().object_id ||
          finding.description != findings.front().description)
        return false;
    }
    return true;
  };
  EXPECT_EQ(alike(list), alike(added));
  EXPECT_EQ(list.empty(), added.empty());
  // Reads `front()` only when both lists hold something.
  if (!added.empty() && !list.empty()) {
    EXPECT_EQ(list.front().description, added.front().description);
    EXPECT_EQ(list.front().object_id, added.front().object_id);
  }
  EXPECT_EQ(occurrence_count(list), occurrence_count(added));
}

TEST(DistinctFindings, KeepsEachFindingOnceInFirstMetOrderWithEveryOccurrence) {
  for (const FindingCase& c : finding_cases()) {
    SCOPED_TRACE(c.name);
    DistinctFindings index;
    std::vector<RuleFailure> list;
    for (const RuleFailure& finding : c.added) index.add(list, finding);
    EXPECT_EQ(list, c.kept);
    expect_same_reads(list, c.added);
  }
}

TEST(TalliedFindings, HoldAtMostTwoFindingsAndWhatTheRulesRead) {
  for (const FindingCase& c : finding_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<RuleFailure> list;
    for (const RuleFailure& finding : c.added) add_tallied(list, finding);
    // A case with three distinct findings, such as differing descriptions, still leaves at most
    // two entries.
    EXPECT_LE(list.size(), 2U);
    expect_same_reads(list, c.added);
  }
  // A finding per item of a long outline: two are held, every one counted.
  const std::size_t items = test::sized(100'000, 10'000);
  std::vector<RuleFailure> list;
  for (std::size_t i = 0; i < items; ++i) {
    // Ids start at 1, so `PdfObjectId{1, 0}` is item 0; each description is joined from the two
    // parts.
    add_tallied(list, PdfObjectId{static_cast<std::uint32_t>(i + 1), 0},
                "outline item " + std::to_string(i), " is an outline entry");
  }
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0], (RuleFailure{PdfObjectId{1, 0}, "outline item 0 is an outline entry"}));
  // Only the description of the second entry is checked; its object is not.
  EXPECT_EQ(list[1].description, "outline item 1 is an outline entry");
  EXPECT_EQ(occurrence_count(list), items);
}

// A description given in two parts is the parts joined, wherever they are split.
TEST(TalliedFindings, DescriptionsInTwoPartsCompareJoined) {
  std::vector<RuleFailure> list;
  // `true` means the finding became a new entry; `false` means it was counted into one already
  // held.
  EXPECT_TRUE(add_tallied(list, kFive, "outline item", " is an outline entry"));
  EXPECT_FALSE(add_tallied(list, kFive, "outline item is", " an outline entry"));
  EXPECT_FALSE(add_tallied(list, kFive, "outline item is an outline entry", ""));
  EXPECT_TRUE(add_tallied(list, kFive, "outline item", " is an outline entr"));
  // Two entries are already held, so this differing finding is counted into the second entry,
  // which then reads 2.
  EXPECT_FALSE(add_tallied(list, std::nullopt, "outline item", " is an outline entry"));
  EXPECT_EQ(list, (std::vector<RuleFailure>{{kFive, "outline item is an outline entry", 3},
                                            {kFive, "outline item is an outline entr", 2}}));
}

TEST(DistinctFindings, ListsAreKeptApartAndPositionsAnswered) {
  DistinctFindings index;
  std::vector<RuleFailure> first;
  std::vector<RuleFailure> second;
  // Each result pairs the finding's position in that list with whether it was new; the same
  // finding added to another list is new there.
  EXPECT_EQ(index.add(first, {kFive, "a"}), std::pair(std::size_t{0}, true));
  EXPECT_EQ(index.add(second, {kFive, "a"}), std::pair(std::size_t{0}, true));
  EXPECT_EQ(index.add(first, {kSix, "a"}), std::pair(std::size_t{1}, true));
  EXPECT_EQ(index.add(first, {kFive, "a"}), std::pair(std::size_t{0}, false));
  // The already-counted `{kFive, "a", 2}` adds 2 to the one occurrence in `second`, giving 3.
  index.add_all(second, {{kSix, "b"}, {kFive, "a", 2}, {kSix, "b"}});
  EXPECT_EQ(first, (std::vector<RuleFailure>{{kFive, "a", 2}, {kSix, "a"}}));
  EXPECT_EQ(second, (std::vector<RuleFailure>{{kFive, "a", 3}, {kSix, "b", 2}}));
}

// Thousands of distinct findings, each met several times in an order that mixes them: the index
// grows and probes past taken slots, and keeps what a map of the findings met keeps.
TEST(DistinctFindings, ManyMixedFindingsKeepWhatAMapKeeps) {
  DistinctFindings index;
  std::vector<RuleFailure> list;
  std::vector<RuleFailure> expected;
  std::map<std::pair<std::optional<PdfObjectId>, std::string>, std::size_t> positions;
  for (std::uint32_t i = 0; i < 30'000; ++i) {
    // 7919 and 5000 share no factor, so the 30'000 steps meet each n six times in a scattered
    // order. For example, i = 1 gives n = 2919, which is divisible by 3, so that finding has no
    // object and reads "finding 919".
    const std::uint32_t n = (i * 7919U) % 5'000U;
    RuleFailure finding{n % 3 == 0 ? std::nullopt : std::optional(PdfObjectId{n % 97, 0}),
                        "finding " + std::to_string(n % 1'000)};
    index.add(list, finding);
    // `try_emplace` keeps the position first recorded, matching the first-met order the index
    // keeps.
    const auto [kept, fresh] =
        positions.try_emplace({finding.object_id, finding.description}, expected.size());
    if (fresh) {
      expected.push_back(finding);
    } else {
      ++expected[kept->second].occurrences;
    }
  }
  EXPECT_GT(list.size(), 1'000U);
  EXPECT_EQ(list, expected);
}

// A list met once per visit of an element that many parents share holds one finding per
// distinct object and description, however often they are met.
TEST(DistinctFindings, ManyEqualFindingsHoldWhatTheRulesNeed) {
  const std::size_t visits = test::sized(1'000'000, 100'000);
  const std::string text = "a structure element dictionary does not contain the /P parent entry";
  DistinctFindings index;
  std::vector<RuleFailure> list;
  for (std::size_t i = 0; i < visits; ++i) {
    // The object is named on every fourth visit (i % 4 == 3), so the null-object finding from i =
    // 0 comes first and `kFive` from i = 3 comes second.
    index.add(list, RuleFailure{i % 4 == 3 ? std::optional(kFive) : std::nullopt, text});
  }
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0].object_id, std::nullopt);
  EXPECT_EQ(list[1].object_id, kFive);
  EXPECT_EQ(list[1].occurrences, visits / 4);
  EXPECT_EQ(occurrence_count(list), visits);
  // The list must never have grown past its two distinct entries, whatever the number of visits.
  EXPECT_LE(list.capacity(), 2U);
}

}  // namespace
}  // namespace vorn
