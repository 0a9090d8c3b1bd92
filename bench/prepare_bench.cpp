// Reads one file and prepares it for validation (raw scan, repair, load through the reader,
// page list and document summary), printing the elapsed seconds of the preparation alone and a
// few facts as key=value pairs on one line. With --phases the steps are timed one by one
// instead (scan, repair, reader load, summary). With --held it also prints the heap memory that
// the prepared result holds (`held`: bytes in use after preparation less those in use before it),
// the part of it that goes when the loaded document is destroyed (`document`), the number of
// values in that document (`values`: every object, array element, dictionary value and stream
// dictionary value, the trailer's included) and `bytes_per_value`, document / values. The
// allocator's per-thread cache keeps a few freed blocks counted as in use, which blurs the
// figures of small files by some kilobytes; GLIBC_TUNABLES=glibc.malloc.tcache_count=0 removes
// that.
//
//   vorn_bench_prepare FILE [--max-object-count N] [--phases] [--held]

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_input.hpp"
#include "document/limits.hpp"
#include "document/load.hpp"
#include "document/repair.hpp"
#include "document/syntax_scan.hpp"
#include "engine/preparation.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bytes the allocator has handed out and not yet taken back, mapped chunks included.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Every value of the document: each top-level object and, below it, every array element,
// dictionary value and stream dictionary value. Only containers wait on the stack, so counting
// a huge flat array takes no memory of its own.
std::uint64_t count_values(const vorn::platform::ReaderDocument& document) {
  using vorn::platform::PdfObject;
  std::vector<const PdfObject*> pending;
  std::uint64_t values = 0;
  const auto visit = [&](const PdfObject& object) {
    ++values;
    if (object.as_array() != nullptr || object.as_dictionary() != nullptr ||
        object.as_stream() != nullptr) {
      pending.push_back(&object);
    }
  };
  for (const auto& entry : document.trailer().entries()) visit(entry.value);
  for (const auto& entry : document.objects()) visit(entry.object);
  while (!pending.empty()) {
    const PdfObject* object = pending.back();
    pending.pop_back();
    const vorn::platform::PdfDictionary* dictionary = object->as_dictionary();
    if (const auto* stream = object->as_stream()) dictionary = &stream->dictionary;
    if (dictionary != nullptr) {
      for (const auto& entry : dictionary->entries()) visit(entry.value);
    } else if (const auto* array = object->as_array()) {
      for (const PdfObject& item : *array) visit(item);
    }
  }
  return values;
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
  const auto summary = vorn::model::normalize(*document, limits, std::nullopt, true);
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
  bool held = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--max-object-count") == 0 && i + 1 < argc) {
      limits.max_object_count = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--phases") == 0) {
      phases = true;
    } else if (std::strcmp(argv[i], "--held") == 0) {
      held = true;
    }
  }
  const auto input = vorn::bench::read_input(argv[1]);
  if (!input) return 2;
  const std::string& bytes = *input;
  if (phases) return run_phases(bytes, limits);

  const std::size_t heap_before = heap_in_use();
  const auto start = Clock::now();
  auto prepared = vorn::model::prepare_for_validation(bytes, limits);
  const double seconds = since(start);
  if (!prepared) {
    std::printf("seconds=%.6f error=\"%s\"\n", seconds, prepared.error().message().c_str());
    return 1;
  }
  std::printf("seconds=%.6f bytes=%zu objects=%llu pages=%llu fonts=%llu", seconds, bytes.size(),
              static_cast<unsigned long long>(prepared->normalized.object_count),
              static_cast<unsigned long long>(prepared->normalized.page_count),
              static_cast<unsigned long long>(prepared->normalized.fonts.total));
  if (held) {
    malloc_trim(0);
    const std::size_t in_use = heap_in_use();
    const std::size_t held_bytes = in_use > heap_before ? in_use - heap_before : 0;
    const std::uint64_t values = count_values(prepared->document);
    { const auto document = std::move(prepared->document); }
    malloc_trim(0);
    const std::size_t without = heap_in_use();
    const std::size_t document_bytes = in_use > without ? in_use - without : 0;
    std::printf(
        " held=%zu document=%zu values=%llu bytes_per_value=%.1f", held_bytes, document_bytes,
        static_cast<unsigned long long>(values),
        values > 0 ? static_cast<double>(document_bytes) / static_cast<double>(values) : 0.0);
  }
  std::printf("\n");
  return 0;
}
