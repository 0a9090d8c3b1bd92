#include "engine/rule_catalogue.hpp"

#include "engine/profiles.hpp"
#include "engine/report.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// Ids that two rows report under the profiles named, on purpose: one rule whose findings two
// walks (or two lists) gather, each reported as its own failure. Every other id a report can
// show stands in one row per profile.
struct SharedId {
  std::string_view id;
  ProfileSet profiles;
  std::string_view why;
};

constexpr SharedId kSharedIds[] = {
    {"PDFA1B-INTEGER-RANGE-001", kPdfa, "objects, then content streams"},
    {"PDFA1B-REAL-RANGE-001", kPdfa, "objects, then content streams"},
    {"PDFA1B-STRING-LENGTH-001", kPdfa, "objects, then content streams"},
    {"PDFA1B-NAME-LENGTH-001", kPdfa, "objects, then content streams"},
    {"PDFA1B-IMAGE-INTERPOLATE-001", kPdfa, "image XObjects, then inline images"},
    {"PDFA1B-XOBJECT-OPI-001", kPdfa1,
     "forms, then images (PDF/A-2/3 report form OPI under the PostScript id)"},
    {"PDFA1A-LANG-001", kLevelA, "the structure tree, then marked content"},
    {"PDFA1B-TRANSPARENCY-GROUP-CS-001", kPdfa23, "transparency groups, then pages"},
    {"PDFA1B-FILE-SPEC-F-AND-UF-001", kPdfa23, "document features, then actions"},
    {"PDFUA1-FILE-SPEC-F-AND-UF-001", kPdfua1, "document features, then actions"},
    {"PDFA1B-CID-SUBSET-CIDSET-001", kPdfa1, "a CIDSet that is wrong, then one that is missing"},
    {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", kPdfa1,
     "the encoding, then the cmap subtables (their own id under PDF/A-2/3)"},
};

std::size_t rows_sharing(std::string_view id, ValidationProfile profile) {
  for (const SharedId& shared : kSharedIds)
    if (shared.profiles.contains(profile) && remap_local_rule_id(shared.id, profile) == id)
      return 2;
  return 1;
}

// A reported id leads to its row: under each profile the id a report shows (the row's id with
// the profile's family, `remap_local_rule_id`) stands in one row of the catalogue, or in the two
// that `kSharedIds` names. So two rows of PDF/A-1 families never meet under one PDF/A-2/3 family.
TEST(RuleCatalogue, EveryReportedIdStandsInOneRowPerProfile) {
  for (const ValidationProfile profile : kAllValidationProfiles) {
    std::map<std::string, std::size_t> rows;
    for (const CatalogueEntry& entry : rule_catalogue())
      if (entry.profiles.contains(profile)) ++rows[remap_local_rule_id(entry.id, profile)];
    for (const auto& [id, count] : rows)
      EXPECT_EQ(count, rows_sharing(id, profile)) << id << " under " << as_str(profile);
    for (const SharedId& shared : kSharedIds) {
      if (!shared.profiles.contains(profile)) continue;
      const std::string id = remap_local_rule_id(shared.id, profile);
      EXPECT_EQ(rows[id], 2U) << id << ": " << shared.why;
    }
  }
}

}  // namespace
}  // namespace vorn::validation
