// Reads and validates one file through the entry operations, exhaustively or lazily, printing
// the elapsed seconds of the whole call (reading the file included) and the outcome as
// key=value pairs on one line.
//
//   vorn_bench_validate FILE [--lazy] [--profile CODE] [--max-object-count N] [--unlimited]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/validation.hpp"

// Reads options after FILE, then times one validation call. argv[1] is always the file and is
// never read as an option. Exit status is 2 for usage or argument errors and 0 otherwise, even
// when validation fails, because the error goes into the printed line.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: vorn_bench_validate FILE [--lazy] [--profile CODE] [--max-object-count N] [--unlimited]\n");
    return 2;
  }
  vorn::ValidationOptions options;
  bool lazy = false;
  // Options apply left to right. A later --unlimited replaces an earlier --max-object-count, while
  // --max-object-count after --unlimited changes that one limit within the unlimited set.
  // --profile or --max-object-count as the last argument, with no value, falls through to the
  // unknown-argument branch.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lazy") == 0) {
      lazy = true;
    } else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc) {
      const auto profile = vorn::validation_profile_from_str(argv[++i]);
      if (!profile) {
        std::fprintf(stderr, "unknown profile %s\n", argv[i]);
        return 2;
      }
      options.profile = *profile;
    } else if (std::strcmp(argv[i], "--unlimited") == 0) {
      options.limits = vorn::unlimited_limits();
    } else if (std::strcmp(argv[i], "--max-object-count") == 0 && i + 1 < argc) {
      // strtoull yields 0 when the value has no leading digits.
      options.limits.max_object_count = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  // The clock starts before validate_pdf or validate_pdf_lazy is handed the path, so reading the
  // file is part of the measured time.
  const auto start = std::chrono::steady_clock::now();
  std::string outcome;
  if (lazy) {
    const auto answer = vorn::validation::validate_pdf_lazy(argv[1], options);
    outcome = answer ? std::string("profile=") + std::string(vorn::as_str(answer->profile)) +
                           " compliant=" + (answer->is_compliant ? "yes" : "no")
                     : "error=\"" + answer.error().message() + "\"";
  } else {
    const auto report = vorn::validation::validate_pdf(argv[1], options);
    outcome = report ? std::string("profile=") + std::string(vorn::as_str(report->profile)) +
                           " compliant=" + (report->is_compliant ? "yes" : "no") +
                           " failures=" + std::to_string(report->failures.size())
                     : "error=\"" + report.error().message() + "\"";
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds=%.6f %s\n", seconds, outcome.c_str());
  return 0;
}
