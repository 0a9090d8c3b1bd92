// Prepares one file for validation and then executes its content, printing the elapsed and the
// processor seconds of the execution alone, the decoded content bytes and, with --counts, how many findings of
// each content kind the execution made (one key=value pair each, all on one line).
//
//   vorn_bench_content FILE [--counts] [--unlimited] [--rounds N]
//
// With --rounds the execution runs N times over the one preparation (for a profiler to see it
// alone) and the figures printed are those of the fastest round.

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "bench_input.hpp"
#include "content/content_executor.hpp"
#include "document/limits.hpp"
#include "document/load.hpp"
#include "document/model.hpp"
#include "engine/preparation.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Processor seconds of this process so far (the bench runs one thread).
double cpu_seconds() {
  // Reads the CPU time of the whole process, which equals the bench's own time only because it
  // runs one thread.
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  // Joins the two parts into fractional seconds; for example, tv_sec 2 and tv_nsec 250000000 give
  // 2.25.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Each pair starts with a space, so the output continues the line that main has begun with seconds
// and decoded bytes. The newline is written by main.
void print_counts(const vorn::ContentExecutionSummary& s) {
  const auto count = [](const char* name, std::size_t n) { std::printf(" %s=%zu", name, n); };
  count("selected_color_spaces", s.selected_color_spaces.size());
  count("xobjects", s.xobjects.size());
  count("extgstates", s.extgstates.size());
  count("fonts", s.fonts.size());
  count("excessive_graphics_state_nesting", s.excessive_graphics_state_nesting.size());
  count("invalid_rendering_intents", s.invalid_rendering_intents.size());
  count("undefined_operators", s.undefined_operators.size());
  // The inline image contexts and the hex string flags are printed as 0 or 1. They record whether
  // such a finding exists, not how many.
  count("inline_image_lzw", s.inline_image_lzw_context ? 1 : 0);
  count("inline_image_invalid_filter", s.inline_image_invalid_filter_context ? 1 : 0);
  count("inline_image_interpolate", s.inline_image_interpolate_context ? 1 : 0);
  count("odd_hex_string", s.has_odd_hex_string ? 1 : 0);
  count("non_hex_character", s.has_non_hex_character ? 1 : 0);
  count("out_of_range_integers", s.out_of_range_integers.size());
  count("out_of_range_reals", s.out_of_range_reals.size());
  count("underflow_reals_pdfa_2", s.underflow_reals_pdfa_2.size());
  count("overlong_names", s.overlong_names.size());
  count("overlong_strings", s.overlong_strings.size());
  count("overlong_strings_pdfa_2", s.overlong_strings_pdfa_2.size());
  count("language_failures", s.language_failures.size());
  count("language_failures_pdfa23", s.language_failures_pdfa23.size());
  count("language_failures_pdfua1", s.language_failures_pdfua1.size());
  count("text_language_failures", s.text_language_failures.size());
  count("span_actual_text_language_failures", s.span_actual_text_language_failures.size());
  count("span_alt_text_language_failures", s.span_alt_text_language_failures.size());
  count("span_expansion_text_language_failures", s.span_expansion_text_language_failures.size());
  count("artifacts_inside_tagged_content", s.artifacts_inside_tagged_content.size());
  count("tagged_content_inside_artifacts", s.tagged_content_inside_artifacts.size());
  count("untagged_content", s.untagged_content.size());
  count("uses_default_gray", s.uses_default_gray ? 1 : 0);
  count("inherited_resources", s.inherited_resources.size());
  count("icc_cmyk_overprint", s.icc_cmyk_overprint.size());
  count("missing_fonts", s.missing_fonts.size());
  count("pages_with_transparency", s.pages_with_transparency.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--counts] [--unlimited]\n", argv[0]);
    return 2;
  }
  bool counts = false;
  int rounds = 1;
  vorn::SafetyLimits limits;
  // Options are read from argv[2] onward, and unknown arguments are ignored. --rounds takes the
  // next argument as its count. atoi gives 0 for text that is not a number, and max clamps it to
  // 1, so "--rounds x" or "--rounds 0" both run once.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--counts") == 0) counts = true;
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--unlimited") == 0) {
      // The same limits go to both the preparation and every execution round.
      limits = vorn::unlimited_limits();
    }
  }
  const auto input = vorn::bench::read_input(argv[1]);
  if (!input) return 2;
  // Preparation happens once, outside the timed loop, so the printed figures cover content
  // execution only.
  const auto prepared = vorn::model::prepare_for_validation(*input, limits);
  if (!prepared) {
    std::printf("prepare_error=\"%s\"\n", prepared.error().message().c_str());
    return 1;
  }
  // When there is no page list, nothing is executed. The run reports encrypted=1 with zero seconds
  // and exits with 0.
  if (!prepared->pages) {
    std::printf("seconds=0 encrypted=1\n");
    return 0;
  }
  // Every round gets an empty set of tagged marked content.
  const std::set<vorn::content_support::TaggedMarkedContent> tagged;
  double seconds = 0;
  double cpu = 0;
  std::optional<vorn::PdfResult<vorn::ContentExecutionSummary>> summary;
  for (int round = 0; round < rounds; ++round) {
    // Each round gets a fresh cache. Otherwise later rounds would reuse content decoded in earlier
    // rounds and look faster than a first execution.
    vorn::content_support::DecodedContentCache cache;
    const auto start = Clock::now();
    const double cpu_start = cpu_seconds();
    auto run = vorn::content_support::execute_content(prepared->document, *prepared->pages, cache,
                                                      tagged, limits, input->size());
    const double round_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double round_cpu = cpu_seconds() - cpu_start;
    // Keeps the wall and CPU seconds of the round with the least CPU time. The first round is
    // always taken because summary is still empty. For CPU times 0.30, 0.25 and 0.28, the 0.25
    // round's figures are printed. The summary kept is always the last round's.
    if (!summary || round_cpu < cpu) seconds = round_seconds, cpu = round_cpu;
    summary = std::move(run);
  }
  // summary is always engaged here because rounds is at least 1. This tests whether the last
  // execution failed.
  if (!*summary) {
    std::printf("seconds=%.6f error=\"%s\"\n", seconds, summary->error().message().c_str());
    return 1;
  }
  // The decoded byte count comes from the last round's summary.
  std::printf("seconds=%.6f cpu_seconds=%.6f decoded=%llu", seconds, cpu,
              static_cast<unsigned long long>((*summary)->decoded_content_bytes));
  if (counts) print_counts(**summary);
  std::printf("\n");
  return 0;
}
