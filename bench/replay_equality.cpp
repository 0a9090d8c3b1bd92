// For every PDF file below the given folders, validates it twice, once as callers do and once
// with content execution keeping no stream run for replay (every stream runs again), and prints
// the files whose JSON reports or lazy answers differ: "PATH<TAB>WHAT". The profile is the one
// that the file's folder names (PDF_A-1b, PDF_UA-1, ...), else the declared one. The last line
// counts the files compared and the files that differ; the exit status is 1 when any differ.
//
//   vorn_replay_equality FOLDER...

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_input.hpp"
#include "content/content_executor.hpp"
#include "document/limits.hpp"
#include "engine/json.hpp"
#include "engine/staged_run.hpp"
#include "engine/validation.hpp"

namespace {

using namespace vorn;

// The report's JSON text, or the error's text.
template <typename Result, typename Text>
std::string outcome(const Result& result, Text&& text) {
  return result ? text(*result) : "error: " + result.error().message();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
      if (entry.is_regular_file() && entry.path().extension() == ".pdf")
        files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  auto every_stream = inspection::Inspectors::standard();
  every_stream.content = content_support::execute_content_running_every_stream;
  const inspection::RunContext replayed{};
  const inspection::RunContext run_again{&every_stream, 0};
  const SafetyLimits limits;
  const auto report_text = [](const ValidationReport& report) { return json_text(report); };
  const auto answer_text = [](const ComplianceResult& answer) {
    return std::string(answer.is_compliant ? "compliant" : "not compliant");
  };
  std::size_t compared = 0;
  std::size_t differ = 0;
  for (const auto& path : files) {
    const auto input = bench::read_input(path.c_str());
    if (!input) continue;
    const auto profile = bench::profile_of(path);
    ++compared;
    const auto exhaustive = [&](const inspection::RunContext& context) {
      return outcome(validation::validate_bytes_with_mode(*input, profile, limits,
                                                          ValidationMode::Exhaustive, context),
                     report_text);
    };
    const auto lazy = [&](const inspection::RunContext& context) {
      return outcome(validation::validate_bytes_lazy(*input, profile, limits, context),
                     answer_text);
    };
    const bool reports_differ = exhaustive(replayed) != exhaustive(run_again);
    const bool answers_differ = lazy(replayed) != lazy(run_again);
    if (reports_differ || answers_differ) {
      ++differ;
      std::printf("%s\t%s%s\n", path.c_str(), reports_differ ? "report " : "",
                  answers_differ ? "lazy answer" : "");
    }
  }
  std::printf("%zu files compared, %zu differ\n", compared, differ);
  return differ == 0 ? 0 : 1;
}
