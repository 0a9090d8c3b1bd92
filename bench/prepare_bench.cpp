// Reads one file and prepares it for validation (raw scan, repair, load through the reader,
// page list and document summary), printing the elapsed seconds of the preparation alone and a
// few facts as key=value pairs on one line. With --phases the steps are timed one by one
// instead (scan, repair, reader load, summary).
//
//   vorn_bench_prepare FILE [--max-object-count N] [--phases]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_input.hpp"
#include "document/limits.hpp"
#include "document/load.hpp"
#include "document/repair.hpp"
#include "document/syntax_scan.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int run_phases(const std::string& bytes, const vorn::SafetyLimits& limits) {
  auto start = Clock::now();
  const auto scan = vorn::syntax::scan_raw_index(bytes, limits);
  const double scan_seconds = since(start);
  if (!scan) {
    std::printf("error=\"%s\"\n", scan.error().message().c_str());
    return 1;
  }
  start = Clock::now();
  const bool repaired = vorn::syntax::repair_for_reader(bytes).has_value();
  const double repair_seconds = since(start);
  start = Clock::now();
  const auto document = vorn::model::load_document(bytes, limits, *scan);
  const double load_seconds = since(start);
  if (!document) {
    std::printf("error=\"%s\"\n", document.error().message().c_str());
    return 1;
  }
  start = Clock::now();
  const auto summary = vorn::PdfDocument::normalize(*document, limits, std::nullopt, true);
  const double summary_seconds = since(start);
  std::printf(
      "scan=%.3f repair=%.3f repaired=%d load=%.3f (includes its own repair) summary=%.3f%s\n",
      scan_seconds, repair_seconds, repaired ? 1 : 0, load_seconds, summary_seconds,
      summary ? "" : " summary_error=1");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--max-object-count N] [--phases]\n", argv[0]);
    return 2;
  }
  vorn::SafetyLimits limits;
  bool phases = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--max-object-count") == 0 && i + 1 < argc) {
      limits.max_object_count = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--phases") == 0) {
      phases = true;
    }
  }
  const auto input = vorn::bench::read_input(argv[1]);
  if (!input) return 2;
  const std::string& bytes = *input;
  if (phases) return run_phases(bytes, limits);

  const auto start = Clock::now();
  const auto prepared = vorn::PdfDocument::prepare_for_validation(bytes, limits);
  const double seconds = since(start);
  if (!prepared) {
    std::printf("seconds=%.6f error=\"%s\"\n", seconds, prepared.error().message().c_str());
    return 1;
  }
  std::printf("seconds=%.6f bytes=%zu objects=%llu pages=%llu fonts=%llu\n", seconds, bytes.size(),
              static_cast<unsigned long long>(prepared->normalized.object_count),
              static_cast<unsigned long long>(prepared->normalized.page_count),
              static_cast<unsigned long long>(prepared->normalized.fonts.total));
  return 0;
}
