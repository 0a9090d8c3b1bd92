// Reads one file and runs the raw file-structure scan over it, printing the elapsed seconds
// of the scan alone and a few counts as key=value pairs on one line.
//
//   vorn_bench_raw_scan FILE [--max-object-count N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_input.hpp"
#include "document/limits.hpp"
#include "document/syntax_scan.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--max-object-count N]\n", argv[0]);
    return 2;
  }
  vorn::SafetyLimits limits;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--max-object-count") == 0)
      limits.max_object_count = std::strtoull(argv[i + 1], nullptr, 10);
  }
  const auto input = vorn::bench::read_input(argv[1]);
  if (!input) return 2;
  const std::string& bytes = *input;

  const auto start = std::chrono::steady_clock::now();
  const auto index = vorn::syntax::scan_raw_index(bytes, limits);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!index) {
    std::printf("seconds=%.6f error=\"%s\"\n", elapsed.count(), index.error().message().c_str());
    return 1;
  }
  std::printf(
      "seconds=%.6f bytes=%zu revisions=%zu objects=%llu streams=%zu endobj=%zu endstream=%zu\n",
      elapsed.count(), bytes.size(), index->revisions.size(),
      static_cast<unsigned long long>(index->object_header_count), index->streams.size(),
      index->keyword_positions.endobj.size(), index->keyword_positions.endstream.size());
  return 0;
}
