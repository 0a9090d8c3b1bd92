/*
 * Tests a table-driven rule frame in which each row reads one shared summary struct and reports
 * failures for a profile according to its kind. `kRows` holds five rows over `Lists`;
 * `RowKindsAndFamilies` runs `evaluate_rows` on that table under several profiles and checks the
 * failures and check counts through `expect_failures`. `ListedProfiles` runs `list_rows` on the
 * same table and checks each row's catalogue profiles, in row order. The remaining tests check
 * profile-set membership and three helpers over finding lists: sorting, joining and removing
 * exemptions.
 */
#include "engine/rule_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/expect_failures.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

// A summary with one list per family, an id list and a flag.
struct Lists {
  // Each row with findings reads one of these three lists, chosen by the profile's family: in the
  // cases below PDF/A-1b reports from `pdfa_1`, PDF/A-2a from `pdfa_2` and PDF/UA-1 from
  // `pdfua_1`.
  std::vector<RuleFailure> pdfa_1;
  std::vector<RuleFailure> pdfa_2;
  std::vector<RuleFailure> pdfua_1;
  // Read by the id-list row, and by the flag row for both its object and its message.
  std::vector<PdfObjectId> ids;
  // Only the Single and Written rows read this, so clearing it silences both of them.
  bool flag = false;
};

// The catalogue entries follow this order, and `ListedProfiles` compares them by index, so
// reordering rows means reordering its expectations too.
const RuleRow<Lists> kRows[] = {
    {.id = "PDFA1B-FAMILY-001",
     .kind = RuleKind::Aggregate,
     .findings = {&Lists::pdfa_1, &Lists::pdfa_2, &Lists::pdfua_1}},
    {.id = "PDFA1B-LOCATED-001",
     .kind = RuleKind::Located,
     .label = "direct profile",
     .findings = pdfa_2_3_only(&Lists::pdfa_2)},
    {.id = "PDFA1B-IDS-001",
     .kind = RuleKind::IdList,
     .message = "an object is wrong",
     .ids = every_pdfa(&Lists::ids)},
    {.id = "PDFA1A-FLAG-001",
     .kind = RuleKind::Single,
     .category = FailureCategory::Metadata,
     .profiles = kLevelA,
     .fails = [](const Lists& l, ValidationProfile) { return l.flag; },
     .object =
         [](const Lists& l, ValidationProfile) {
           // The first id names the object, or none when the list is empty; with the three ids of
           // `many_ids` the flag row still names 7 0.
           return l.ids.empty() ? std::nullopt : std::optional(l.ids[0]);
         },
     .compose =
         [](const Lists& l, ValidationProfile p) {
           // Under PdfA2a `as_str` gives "2a", so with one id the message reads "2a flag with 1
           // ids".
           return std::string(as_str(p)) + " flag with " + std::to_string(l.ids.size()) + " ids";
         }},
    {.id = "PDFA1B-WRITTEN-001",
     .kind = RuleKind::Written,
     .profiles = kPdfa23,
     .written = [](std::string_view id, const Lists& l, ValidationProfile p,
                   ValidationFailures& failures) {
       // Pushes a failure only when the flag is set, and the row's profiles are `kPdfa23`, so the
       // PDF/A-1b and PDF/UA-1 cases expect nothing from it.
       if (l.flag)
         failures.push(failure(id, std::string("written for ") + std::string(as_str(p)),
                               std::nullopt, FailureCategory::Conformance));
     }},
};

using Expected = testing::ExpectedFailure;

// The two ids differ in both number and generation, so an expected failure shows which finding it
// came from.
constexpr PdfObjectId kSeven{7, 0};
constexpr PdfObjectId kNine{9, 1};
constexpr auto kC = FailureCategory::Conformance;

TEST(RuleFrame, RowKindsAndFamilies) {
  Lists lists;
  // The list holds the same finding twice, yet PDF/A-1b expects a single "one-a" failure from the
  // family row.
  lists.pdfa_1 = {{kSeven, "one-a"}, {kSeven, "one-a"}};
  // The first finding has no object, and PDF/A-2a expects "two-a" without an object from both the
  // family row and the located row, which prefixes its label.
  lists.pdfa_2 = {{std::nullopt, "two-a"}, {kNine, "two-b"}, {kNine, "two-c"}};
  lists.pdfua_1 = {{kNine, "ua"}};
  lists.ids = {kSeven};
  lists.flag = true;
  // With three ids, the id-list row reports no object and the flag message counts 3.
  Lists many_ids = lists;
  many_ids.ids = {kSeven, kNine, kSeven};
  const Lists empty;  // a named object: a case row only keeps a reference
  struct Case {
    const char* name;
    ValidationProfile profile;
    const Lists& input;
    std::vector<Expected> expected;
    // The number of checks the evaluation counts, which `expect_failures` compares along with the
    // failures.
    std::uint64_t checks;
  };
  const std::vector<Case> cases = {
      {"PDF/A-1b reads the PDF/A-1 list; the flag is level A only",
       P::PdfA1b,
       lists,
       {{"PDFA1B-FAMILY-001", "one-a", kSeven, kC},
        {"PDFA1B-IDS-001", "an object is wrong", kSeven, kC}},
       3},
      {"PDF/A-2a reads the PDF/A-2/3 lists",
       P::PdfA2a,
       lists,
       {{"PDFA1B-FAMILY-001", "two-a", std::nullopt, kC},
        {"PDFA1B-LOCATED-001", "direct profile: two-a", std::nullopt, kC},
        {"PDFA1B-IDS-001", "an object is wrong", kSeven, kC},
        {"PDFA1A-FLAG-001", "2a flag with 1 ids", kSeven, FailureCategory::Metadata},
        {"PDFA1B-WRITTEN-001", "written for 2a", std::nullopt, kC}},
       9},
      {"PDF/UA-1 reads its own list and nothing without one",
       P::PdfUa1,
       lists,
       {{"PDFA1B-FAMILY-001", "ua", kNine, kC}},
       1},
      {"several ids name no object",
       P::PdfA1a,
       many_ids,
       {{"PDFA1B-FAMILY-001", "one-a", kSeven, kC},
        {"PDFA1B-IDS-001", "an object is wrong", std::nullopt, kC},
        {"PDFA1A-FLAG-001", "1a flag with 3 ids", kSeven, FailureCategory::Metadata}},
       6},
      {"empty lists and a clear flag", P::PdfA3a, empty, {}, 0},
  };
  for (const Case& c : cases) {
    ValidationFailures failures;
    // Failures start empty in every case, so each case sees only what its own evaluation adds.
    evaluate_rows<Lists>(kRows, c.input, c.profile, failures);
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

// The catalogue lists a row for its profiles, narrowed to the families that have a list.
TEST(RuleFrame, ListedProfiles) {
  RuleCatalogue catalogue;
  list_rows(kRows, catalogue);
  const std::vector<std::pair<std::string_view, ProfileSet>> expected = {
      {"PDFA1B-FAMILY-001", kAllProfiles}, {"PDFA1B-LOCATED-001", kPdfa23},
      {"PDFA1B-IDS-001", kPdfa},           {"PDFA1A-FLAG-001", kLevelA},
      {"PDFA1B-WRITTEN-001", kPdfa23},
  };
  // Asserted rather than expected, so the indexing below never goes past the catalogue's end.
  ASSERT_EQ(catalogue.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(catalogue[i].id, expected[i].first);
    EXPECT_EQ(catalogue[i].profiles, expected[i].second) << expected[i].first;
  }
}

TEST(RuleFrame, ProfileSets) {
  struct Case {
    ProfileSet set;
    std::vector<ValidationProfile> members;
  };
  const Case cases[] = {
      {kPdfa1, {P::PdfA1b, P::PdfA1a}},
      {kPdfa23, {P::PdfA2b, P::PdfA2a, P::PdfA2u, P::PdfA3b, P::PdfA3a, P::PdfA3u}},
      {kLevelA, {P::PdfA1a, P::PdfA2a, P::PdfA3a}},
      {kLevelAOrU, {P::PdfA1a, P::PdfA2a, P::PdfA2u, P::PdfA3a, P::PdfA3u}},
      {kPdfa23LevelAOrU, {P::PdfA2a, P::PdfA2u, P::PdfA3a, P::PdfA3u}},
      {kPdfa23LevelA, {P::PdfA2a, P::PdfA3a}},
      {kPdfua1, {P::PdfUa1}},
  };
  for (const Case& c : cases) {
    for (const ValidationProfile profile : kAllValidationProfiles) {
      // Membership is checked for all profiles, so a set that holds an extra profile fails as
      // surely as one that lacks a member.
      const bool member = std::find(c.members.begin(), c.members.end(), profile) != c.members.end();
      EXPECT_EQ(c.set.contains(profile), member) << c.set.bits << " " << as_str(profile);
    }
  }
}

// Renders each finding as "number.generation description", or "- description" without an object,
// so expectations are plain strings.
std::vector<std::string> texts(const std::vector<RuleFailure>& findings) {
  std::vector<std::string> out;
  for (const RuleFailure& f : findings) {
    out.push_back((f.object_id ? std::to_string(f.object_id->object_number) + "." +
                                     std::to_string(f.object_id->generation) + " "
                               : std::string("- ")) +
                  f.description);
  }
  return out;
}

TEST(RuleFrame, FindingOrder) {
  const std::vector<RuleFailure> first = {
      {PdfObjectId{10, 0}, "b"}, {std::nullopt, "z"}, {PdfObjectId{2, 1}, "a"}};
  const std::vector<RuleFailure> second = {
      {PdfObjectId{2, 0}, "b"}, {PdfObjectId{10, 0}, "ab"}, {PdfObjectId{10, 0}, "a"},
      {std::nullopt, "a"},      {PdfObjectId{10, 0}, "b"},  {PdfObjectId{3, 0}, "\xc3\xa9"},
      {PdfObjectId{3, 0}, "z"}};
  // The expected order puts findings without an object first, then sorts by object number,
  // generation and description byte by byte; "z" (0x7a) precedes "\xc3\xa9", whose first byte is
  // 0xc3. Both "10.0 b" copies stay.
  EXPECT_EQ(texts(sorted_findings(first, second)),
            (std::vector<std::string>{"- a", "- z", "2.0 b", "2.1 a", "3.0 z", "3.0 \xc3\xa9",
                                      "10.0 a", "10.0 ab", "10.0 b", "10.0 b"}));
  // The joined list keeps the first list's order unchanged and puts the second list's finding
  // after it.
  EXPECT_EQ(texts(joined_findings(first, {{std::nullopt, "x"}})),
            (std::vector<std::string>{"10.0 b", "- z", "2.1 a", "- x"}));
}

TEST(RuleFrame, ExemptionFilter) {
  const std::vector<RuleFailure> findings = {{PdfObjectId{4, 0}, "font 4 0 code 1"},
                                             {std::nullopt, "direct font code 2"},
                                             {PdfObjectId{4, 1}, "font 4 0 code 1"},
                                             {PdfObjectId{4, 0}, "font 4 0 code 1"},
                                             {PdfObjectId{5, 0}, "font 5 0 code 3"}};
  struct Case {
    const char* name;
    std::vector<RuleFailure> exemptions;
    std::vector<std::string> kept;
  };
  // A finding is removed only when both object and description match an exemption: every copy of 4
  // 0 goes, 4 1 stays, and a trailing space or another generation exempts nothing.
  const std::vector<Case> cases = {
      {"no exemptions",
       {},
       {"4.0 font 4 0 code 1", "- direct font code 2", "4.1 font 4 0 code 1", "4.0 font 4 0 code 1",
        "5.0 font 5 0 code 3"}},
      {"same object and text: every copy goes",
       {{PdfObjectId{4, 0}, "font 4 0 code 1"}},
       {"- direct font code 2", "4.1 font 4 0 code 1", "5.0 font 5 0 code 3"}},
      {"both without object",
       {{std::nullopt, "direct font code 2"}},
       {"4.0 font 4 0 code 1", "4.1 font 4 0 code 1", "4.0 font 4 0 code 1",
        "5.0 font 5 0 code 3"}},
      {"another generation or text is not equal",
       {{PdfObjectId{5, 1}, "font 5 0 code 3"}, {PdfObjectId{4, 0}, "font 4 0 code 1 "}},
       {"4.0 font 4 0 code 1", "- direct font code 2", "4.1 font 4 0 code 1", "4.0 font 4 0 code 1",
        "5.0 font 5 0 code 3"}},
      {"all exempt", findings, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(texts(without_exemptions(findings, c.exemptions)), c.kept) << c.name;
}

}  // namespace
}  // namespace vorn::validation
