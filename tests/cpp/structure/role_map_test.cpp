/*
 * Tests how a role-map dictionary is read into a summary and how a structure type is resolved
 * through it to a standard type. `inspect_role_map` turns the dictionary into a `RoleMapSummary`
 * of name-to-name mappings and a cycle flag, bounded by `SafetyLimits::max_object_count`.
 * `resolved_standard_type` works on a plain map and `mapped_standard_type` on the summary, and the
 * cases expect both to give the same answer for the same step budget. Every document here is
 * empty, so nothing is read from a file.
 */
#include "structure/role_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/reader.hpp"
#include "test_sizes.hpp"

namespace vorn::document_features {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// Role maps are given as values; the document only resolves them.
ReaderDocument empty_document() { return ReaderDocument::from_objects({}, PdfDictionary{}); }

// The object count bounds both the entries read and the cycle chase: at 3 the A -> B -> A cycle is
// reported, at 2 it is not, and at 1 only the first entry, A -> B, is kept. The non-name value
// under C never becomes a mapping.
TEST(RoleMap, RoleMapChaseAndReadingAreBoundedByTheObjectCount) {
  const ReaderDocument document = empty_document();
  const PdfObject role_map = PdfObject::dictionary(PdfDictionary::from_entries(
      {{"A", PdfObject::name("B")}, {"B", PdfObject::name("A")}, {"C", PdfObject::integer(1)}}));
  SafetyLimits limits;
  limits.max_object_count = 3;
  EXPECT_TRUE(inspect_role_map(document, role_map, limits).has_cycle);
  limits.max_object_count = 2;
  EXPECT_FALSE(inspect_role_map(document, role_map, limits).has_cycle);
  limits.max_object_count = 1;
  const auto first_only = inspect_role_map(document, role_map, limits);
  EXPECT_EQ(first_only.mappings, (std::map<std::string, std::string>{{"A", "B"}}));
}

// The cases show each name looked at takes one step: Chapter, Section, Sect need 3, so a budget of
// 2 gives nothing. P is standard and is given back as itself without following its mapping to
// Span, yet 0 steps still gives nothing. Loop maps to itself, and Unknown is neither mapped nor
// standard. Lowercase p shows names are compared case by case.
TEST(RoleMap, ResolvedStandardType) {
  const std::map<std::string, std::string> mappings{
      {"Chapter", "Section"}, {"Section", "Sect"}, {"P", "Span"}, {"Loop", "Loop"}};
  struct Case {
    std::string source;
    std::uint64_t max_steps;
    std::optional<std::string> expected;
  } cases[] = {
      {"Chapter", 3, "Sect"}, {"Chapter", 2, std::nullopt}, {"P", 5, "P"},
      {"P", 0, std::nullopt}, {"Loop", 100, std::nullopt},  {"Unknown", 5, std::nullopt},
      {"p", 5, std::nullopt},
  };
  // The same mappings, written as a dictionary of names, so that both resolvers see identical
  // input.
  std::vector<PdfDictionary::Entry> entries;
  for (const auto& [key, value] : mappings) entries.push_back({key, PdfObject::name(value)});
  const ReaderDocument document = empty_document();
  const RoleMapSummary role_map = inspect_role_map(
      document, PdfObject::dictionary(PdfDictionary::from_entries(std::move(entries))), {});
  // Each case is checked against both resolvers, with the source and budget printed on failure.
  for (const auto& c : cases) {
    EXPECT_EQ(resolved_standard_type(c.source, mappings, c.max_steps), c.expected)
        << c.source << " " << c.max_steps;
    EXPECT_EQ(mapped_standard_type(c.source, role_map, c.max_steps), c.expected)
        << c.source << " " << c.max_steps;
  }
}

TEST(RoleMap, LongRoleMapChainsStayLinear) {
  // T0 -> T1 -> ... -> T(n-1) -> Sect, and U0 -> U1 -> ... -> U(n-1) -> U0: chasing every key
  // anew would take n * n steps (minutes at the sanitizer build's size too).
  constexpr int kLength = static_cast<int>(test::sized(100000, 25000));
  std::vector<PdfDictionary::Entry> entries;
  for (int i = 0; i < kLength; ++i) {
    // The last index has no successor: its T entry maps to Sect, and its U entry maps back to U0,
    // closing one cycle of kLength names.
    const std::string next = i + 1 < kLength ? std::to_string(i + 1) : "";
    entries.push_back(
        {"T" + std::to_string(i), PdfObject::name(next.empty() ? "Sect" : "T" + next)});
    entries.push_back(
        {"U" + std::to_string(i), PdfObject::name("U" + (next.empty() ? "0" : next))});
  }
  const ReaderDocument document = empty_document();
  const PdfObject value = PdfObject::dictionary(PdfDictionary::from_entries(std::move(entries)));
  const RoleMapSummary role_map = inspect_role_map(document, value, {});
  // The U chain makes the map cyclic even though every T key resolves.
  EXPECT_TRUE(role_map.has_cycle);
  // Resolving T0 takes kLength + 1 steps, one for each T name and one for Sect, so a budget one
  // step smaller gives nothing.
  EXPECT_EQ(mapped_standard_type("T0", role_map, kLength + 1), "Sect");
  EXPECT_EQ(mapped_standard_type("T0", role_map, kLength), std::nullopt);
  // U5 lies on the cycle, so even a budget far past the chain length never reaches a standard
  // type.
  EXPECT_EQ(mapped_standard_type("U5", role_map, 1000000), std::nullopt);
}

}  // namespace
}  // namespace vorn::document_features
