// The PDF/A-1b metadata folders of the shared corpus against the identification, XMP and
// document information rules: a "-pass" file draws no failure of these rules, a "-fail" file
// whose report fails draws at least one, unless only other rules fail it. Skipped without the
// corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_files.hpp"
#include "engine/validation.hpp"
#include "platform/test_pdf.hpp"

namespace vorn::validation {
namespace {

bool is_metadata_rule(std::string_view rule_id) {
  const auto dash = rule_id.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view rule = rule_id.substr(dash + 1);
  return rule.starts_with("XMP-") || rule.starts_with("ID-") || rule.starts_with("INFO-");
}

struct FolderScore {
  int files = 0;
  int agreeing = 0;
  int other_rules = 0;  // "-fail" files failed only by rules outside this group
  std::vector<std::string> disagreeing;
};

// Files whose verdict differs from their name for a reason the report explains.
const std::set<std::string, std::less<>> kKnownDisagreements = {};

TEST(MetadataRulesCorpus, MetadataFoldersAgreeWithTheirNames) {
  const std::filesystem::path root = test::corpus_root() / "verapdf" / "PDF_A-1b" / "6.7 Metadata";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus";
  std::vector<std::filesystem::path> paths;
  for (const auto& path : test::corpus_pdf_files())
    if (path.string().starts_with(root.string() + "/")) paths.push_back(path);
  std::map<std::string, FolderScore> folders;
  for (const auto& path : paths) {
    const std::string name = path.filename().string();
    const bool expect_pass = name.find("-pass") != std::string::npos;
    FolderScore& score = folders[path.parent_path().filename().string()];
    ++score.files;
    const auto report =
        validate_pdf_bytes(test_pdf::read_file(path),
                           ValidationOptions{.profile = ValidationProfile::PdfA1b, .limits = {}});
    bool agrees = false;
    if (report) {
      const bool own = std::ranges::any_of(
          report->failures, [](const ValidationFailure& f) { return is_metadata_rule(f.rule_id); });
      if (expect_pass) {
        agrees = !own;
      } else if (own) {
        agrees = true;
      } else if (!report->failures.empty()) {
        ++score.other_rules;
        agrees = true;
      }
    }
    if (agrees) {
      ++score.agreeing;
    } else {
      score.disagreeing.push_back(name);
    }
  }
  std::cout << "folder | files | agreeing (of which failed by other rules) | disagreeing\n";
  for (const auto& [folder, score] : folders) {
    std::cout << folder << " | " << score.files << " | " << score.agreeing << " ("
              << score.other_rules << ") | " << score.disagreeing.size() << "\n";
    for (const auto& name : score.disagreeing) {
      std::cout << "  disagrees: " << name << "\n";
      EXPECT_TRUE(kKnownDisagreements.contains(name)) << name;
    }
  }
}

}  // namespace
}  // namespace vorn::validation
