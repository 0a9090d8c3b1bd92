#include "engine/rule_catalogue.hpp"

#include "engine/profiles.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace vorn::validation {
namespace {

// The rule identifiers quoted in the engine's sources.
std::set<std::string> quoted_rule_ids() {
  const std::filesystem::path root =
      std::filesystem::path(VORN_SOURCE_DIR) / "vorn_validation" / "src" / "engine";
  const std::regex id("\"(PDF(?:A1[AB]|UA1)-[A-Za-z0-9-]+-[0-9]{3})\"");
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator it(source.begin(), source.end(), id), end; it != end; ++it)
      ids.insert((*it)[1].str());
  }
  return ids;
}

// A rule whose table is not listed would be missing from the catalogue; an entry without a
// quoted identifier would list a rule that nothing reports.
TEST(RuleCatalogue, HoldsEveryRuleTheEngineNames) {
  std::set<std::string> listed;
  for (const CatalogueEntry& entry : rule_catalogue()) listed.emplace(entry.id);
  const std::set<std::string> quoted = quoted_rule_ids();
  ASSERT_FALSE(quoted.empty());
  for (const std::string& id : quoted) EXPECT_TRUE(listed.contains(id)) << id << " is not listed";
  for (const std::string& id : listed) EXPECT_TRUE(quoted.contains(id)) << id << " is not quoted";
}

// The profiles of an entry lie in its identifier's family: a row that forgot its profiles would
// hold for all nine.
TEST(RuleCatalogue, EveryEntryHoldsProfilesOfItsFamilyOnly) {
  for (const CatalogueEntry& entry : rule_catalogue()) {
    const ProfileSet family = entry.id.starts_with("PDFUA1-") ? kPdfua1 : kPdfa;
    EXPECT_NE(entry.profiles, ProfileSet{}) << entry.id;
    EXPECT_EQ(entry.profiles & family, entry.profiles) << entry.id;
  }
}

// The report's total of a profile is a fixed figure (engine/profiles.cpp), not a count of these
// tables, which hold more distinct identifiers than the figure for seven of the nine profiles.
// What the figure must never do is claim more rules than the catalogue holds for its profile:
// removing rows below it fails here.
TEST(RuleCatalogue, ReportedTotalsNeverExceedTheRulesItHolds) {
  for (const ValidationProfile profile : kAllValidationProfiles) {
    std::set<std::string_view> ids;
    for (const CatalogueEntry& entry : rule_catalogue())
      if (entry.profiles.contains(profile)) ids.insert(entry.id);
    EXPECT_GE(ids.size(), implemented_check_count(profile)) << as_str(profile);
  }
}

}  // namespace
}  // namespace vorn::validation
