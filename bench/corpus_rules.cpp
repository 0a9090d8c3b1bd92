// Validates every PDF file below a folder under the profile its folder names (PDF_A-1b, PDF_UA-1,
// ...) and tells, per rule identifier, on how many files the rule fired and how that agrees with
// the verdict each file name announces ("-pass" or "-fail"):
//
//   vorn_corpus_rules FOLDER [--files]
//
// One line per rule: "RULE fired F: on -fail files X, on -pass files Y (false alarms)", sorted by
// rule identifier; then one line per profile folder with the agreement of the whole verdict.
// With --files, first one line per file: "EXPECTED VERDICT PATH<TAB>RULE RULE ...", where VERDICT
// is pass, fail or "error: TEXT".

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_input.hpp"
#include "engine/profiles.hpp"
#include "engine/validation.hpp"

namespace {

using namespace vorn;

struct RuleTally {
  int on_fail_files = 0;
  int on_pass_files = 0;
};

struct FolderTally {
  int files = 0;
  int agree = 0;
  int false_fail = 0;
  int false_pass = 0;
  int errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [--files]\n", argv[0]);
    return 2;
  }
  const bool list_files = argc > 2 && std::strcmp(argv[2], "--files") == 0;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    if (entry.is_regular_file() && entry.path().extension() == ".pdf")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::map<std::string, RuleTally> rules;
  std::map<std::string, FolderTally> folders;
  for (const auto& path : files) {
    const auto profile = bench::profile_of(path);
    const std::string name = path.filename().string();
    const bool expect_pass = name.find("-pass") != std::string::npos;
    const bool expect_fail = name.find("-fail") != std::string::npos;
    if (!profile || expect_pass == expect_fail) continue;
    const auto input = bench::read_input(path.c_str());
    if (!input) continue;
    ValidationOptions options;
    options.profile = *profile;
    const auto report = validation::validate_pdf_bytes(*input, options);
    auto& folder = folders[std::string(display_name(*profile))];
    ++folder.files;
    std::set<std::string> fired;
    std::string verdict;
    if (!report) {
      ++folder.errors;
      verdict = "error: " + report.error().message();
    } else {
      for (const auto& failure : report->failures) fired.insert(failure.rule_id);
      verdict = report->is_compliant ? "pass" : "fail";
      if (report->is_compliant == expect_pass) {
        ++folder.agree;
      } else if (expect_pass) {
        ++folder.false_fail;
      } else {
        ++folder.false_pass;
      }
    }
    for (const auto& rule : fired) {
      auto& tally = rules[rule];
      ++(expect_fail ? tally.on_fail_files : tally.on_pass_files);
    }
    if (list_files) {
      std::string listed;
      for (const auto& rule : fired) listed += (listed.empty() ? "" : " ") + rule;
      std::printf("%s %s %s\t%s\n", expect_pass ? "pass" : "fail", verdict.c_str(), path.c_str(),
                  listed.c_str());
    }
  }
  for (const auto& [rule, tally] : rules) {
    std::printf("%s fired %d: on -fail files %d, on -pass files %d\n", rule.c_str(),
                tally.on_fail_files + tally.on_pass_files, tally.on_fail_files,
                tally.on_pass_files);
  }
  for (const auto& [name, tally] : folders) {
    std::printf("%s: files %d, agree %d, false fail %d, false pass %d, error %d\n", name.c_str(),
                tally.files, tally.agree, tally.false_fail, tally.false_pass, tally.errors);
  }
  return 0;
}
