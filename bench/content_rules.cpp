// For every PDF file below a folder, runs the inspections twice, once with content execution and
// once with an empty content summary in its place, evaluates the rules of the profile that the
// file's folder names (PDF_A-1b, PDF_UA-1, ...) and prints the rule identifiers that only the
// run with content execution fails, one line per file: "PATH<TAB>RULE RULE ...". Files without
// such a rule print nothing; errors print "PATH<TAB>error: TEXT".
//
//   vorn_content_rules FOLDER

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench_input.hpp"
#include "document/limits.hpp"
#include "document/load.hpp"
#include "engine/evaluation.hpp"
#include "engine/preparation.hpp"
#include "engine/profiles.hpp"
#include "engine/staged_run.hpp"

namespace {

using namespace vorn;

std::optional<std::set<std::string>> failed_rules(const std::string& bytes,
                                                  ValidationProfile profile,
                                                  const inspection::RunContext& context,
                                                  std::string& error) {
  const SafetyLimits limits;
  auto prepared = model::prepare_for_validation(bytes, limits);
  if (!prepared) {
    error = prepared.error().message();
    return std::nullopt;
  }
  auto inspected = inspection::into_inspections(std::move(*prepared), bytes, limits,
                                                InspectionPlan::for_profile(profile), context);
  if (!inspected) {
    error = inspected.error().message();
    return std::nullopt;
  }
  const auto failures =
      validation::collect_validation_failures(inspected->document, inspected->inspections, profile,
                                              ValidationMode::Exhaustive, std::nullopt);
  std::set<std::string> rules;
  for (const auto& failure : failures.entries) rules.insert(failure.rule_id);
  return rules;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    if (entry.is_regular_file() && entry.path().extension() == ".pdf")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  auto without_content = inspection::Inspectors::standard();
  without_content.content = [](const auto&, const auto&, auto&, const auto&, const auto&,
                               std::uint64_t,
                               InspectionNeed) -> PdfResult<ContentExecutionSummary> {
    return ContentExecutionSummary{};
  };
  const inspection::RunContext with{};
  const inspection::RunContext without{&without_content, 0};
  for (const auto& path : files) {
    const auto profile = bench::profile_of(path);
    if (!profile) continue;
    const auto input = bench::read_input(path.c_str());
    if (!input) continue;
    std::string error;
    const auto full = failed_rules(*input, *profile, with, error);
    if (!full) {
      std::printf("%s\terror: %s\n", path.c_str(), error.c_str());
      continue;
    }
    const auto base = failed_rules(*input, *profile, without, error);
    if (!base) continue;
    std::string added;
    for (const auto& rule : *full) {
      if (!base->contains(rule)) added += (added.empty() ? "" : " ") + rule;
    }
    if (!added.empty()) std::printf("%s\t%s\n", path.c_str(), added.c_str());
  }
  return 0;
}
