/*
 * Validates every corpus PDF once, with no profile given, both exhaustively and lazily, and for
 * files that yield a report also runs the preflight under that report's profile. Everything the
 * run writes to standard error is captured. The outcomes are cached in one static run that three
 * tests read. The first test checks that nothing reached standard error and prints counts per
 * profile folder. The second checks that lazy and exhaustive answers agree on profile and verdict.
 * The third checks that the preflight fails exactly when a rule it stands in for failed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_files.hpp"
#include "document/load.hpp"
#include "engine/evaluation.hpp"
#include "engine/preparation.hpp"
#include "engine/validation.hpp"
#include "platform/test_pdf.hpp"

namespace vorn::validation {
namespace {

// Whether a report's rule identifier belongs to the rules that the lazy preflight stands in for:
// identification, XMP, header, trailer identifiers, encryption, catalog and metadata stream.
bool is_preflight_rule(std::string_view rule_id) {
  // Identifiers are "FAMILY-RULE"; one without a dash never counts as a preflight rule.
  const auto dash = rule_id.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view family = rule_id.substr(0, dash);
  const std::string_view rule = rule_id.substr(dash + 1);
  // Under PDF/UA-1 only the listed rules count; the "XMP-" and "ID-" prefixes apply only to the
  // other families.
  if (family == "PDFUA1") {
    static const std::set<std::string_view> kUa = {
        "ID-SCHEMA-001",      "ID-PART-001", "ID-PART-PREFIX-001", "ID-AMD-PREFIX-001",
        "ID-CORR-PREFIX-001", "HEADER-001",  "ENCRYPTION-P-001",   "METADATA-STRUCTURE-001",
        "METADATA-TITLE-001"};
    return kUa.contains(rule);
  }
  static const std::set<std::string_view> kPdfA = {
      "HEADER-001",     "HEADER-BINARY-COMMENT-001", "POST-EOF-DATA-001",
      "TRAILER-ID-001", "LINEARIZED-TRAILER-ID-001", "ENCRYPTION-001",
      "CATALOG-001",    "METADATA-FILTER-001",       "METADATA-STRUCTURE-001"};
  return kPdfA.contains(rule) || rule.starts_with("XMP-") || rule.starts_with("ID-");
}

// What both roads and the preflight make of one corpus file, under its declared profile.
struct FileOutcome {
  std::filesystem::path path;
  std::string folder;
  ValidationResult<ValidationReport> report;
  ValidationResult<ComplianceResult> answer;
  // Left empty when the exhaustive run gave no report or the preparation failed; the preflight
  // test skips such files.
  std::optional<bool> preflight_failed;  // when the preparation and the profile succeeded
};

// The corpus run, made once for all the tests that read it; the text written to the standard
// error stream during the run is kept.
struct CorpusRun {
  bool present = false;
  std::vector<FileOutcome> files;
  std::string stderr_text;
};

// Redirects descriptor 2 rather than the stream, so writes made straight to the descriptor are
// caught too; if no temporary file can be made, `run` goes uncaptured and the result is empty.
std::string captured_stderr(const std::function<void()>& run) {
  // Flushed first so text buffered earlier is not written into the sink.
  std::fflush(stderr);
  std::FILE* sink = std::tmpfile();
  if (sink == nullptr) {
    run();
    return {};
  }
  // Keeps the original descriptor so it can be restored after the run.
  const int saved = ::dup(2);
  ::dup2(::fileno(sink), 2);
  run();
  // Flushed before restoring, so text still buffered lands in the sink and not on the real stream.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // The sink was written from its start; rewinding lets it be read back whole.
  std::rewind(sink);
  std::string text;
  std::array<char, 4096> buffer{};
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), sink))
    text.append(buffer.data(), got);
  std::fclose(sink);
  return text;
}

const CorpusRun& corpus_run() {
  // A function-local static: built on the first call, and shared by every test after that.
  static const CorpusRun run = [] {
    CorpusRun result;
    const std::filesystem::path root = test::corpus_root();
    const std::vector<std::filesystem::path> paths = test::corpus_pdf_files();
    // With no files each test skips instead of passing vacuously.
    result.present = !paths.empty();
    result.stderr_text = captured_stderr([&] {
      for (const auto& path : paths) {
        const std::string bytes = test_pdf::read_file(path);
        const SafetyLimits limits;
        // The folder that names the profile: the second level under the corpus root
        // ("verapdf/PDF_A-1b/...").
        const auto relative = path.lexically_relative(root);
        // For "verapdf/PDF_A-1b/x.pdf" this gives "verapdf/PDF_A-1b"; a file lying directly under
        // the root is grouped by its own name.
        auto component = relative.begin();
        const std::string top = component->string();
        const std::string folder =
            ++component != relative.end() ? top + "/" + component->string() : top;
        FileOutcome outcome{
            path, folder,
            validate_bytes_with_mode(bytes, std::nullopt, limits, ValidationMode::Exhaustive),
            validate_bytes_lazy(bytes, std::nullopt, limits), std::nullopt};
        // The preflight needs a profile, so it runs only where the exhaustive run produced a
        // report to take one from.
        if (outcome.report) {
          auto preparation =
              model::prepare_for_validation_without_font_summary(bytes, limits);
          if (preparation) {
            outcome.preflight_failed = has_preflight_failure(
                preparation->normalized, preparation->with_syntax(bytes, limits),
                outcome.report->profile);
          }
        }
        result.files.push_back(std::move(outcome));
      }
    });
    return result;
  }();
  return run;
}

TEST(CorpusValidation, EveryFileEndsInAReportOrAnErrorAndNothingIsWrittenToStderr) {
  const CorpusRun& run = corpus_run();
  if (!run.present) GTEST_SKIP() << "no corpus";
  EXPECT_EQ(run.stderr_text, "");
  // By corpus folder: compliant / non-compliant / errors by their kind.
  std::map<std::string, std::map<std::string, std::size_t>> counts;
  for (const FileOutcome& file : run.files) {
    auto& folder = counts[file.folder];
    if (file.report) {
      ++folder[file.report->is_compliant ? "compliant" : "non-compliant"];
    } else {
      const ValidationError& error = file.report.error();
      EXPECT_FALSE(error.message().empty()) << file.path;
      static constexpr std::array<const char*, 4> kKinds = {"input", "parser", "safety limit",
                                                            "profile"};
      // The label is picked by the kind's numeric value, so this array's order must follow the
      // order of the error kinds.
      ++folder[std::string("error (") + kKinds[static_cast<std::size_t>(error.kind())] + ")"];
    }
    // Lazy verdicts are counted in the same folder map, beside the exhaustive ones.
    if (file.answer)
      ++counts[file.folder][file.answer->is_compliant ? "lazy compliant" : "lazy non-compliant"];
  }
  std::cout << "exhaustive validation of " << run.files.size()
            << " corpus files, by profile folder\n";
  for (const auto& [folder, outcomes] : counts) {
    std::cout << "  " << folder << ":";
    for (const auto& [outcome, count] : outcomes)
      std::cout << " " << outcome << " " << count << ";";
    std::cout << "\n";
  }
}

TEST(CorpusValidation, TheLazyAnswerIsTheExhaustiveVerdict) {
  const CorpusRun& run = corpus_run();
  if (!run.present) GTEST_SKIP() << "no corpus";
  for (const FileOutcome& file : run.files) {
    // A file where either road ended in an error has no verdict to compare.
    if (!file.report || !file.answer) continue;
    EXPECT_EQ(file.answer->profile, file.report->profile) << file.path;
    EXPECT_EQ(file.answer->is_compliant, file.report->is_compliant) << file.path;
  }
}

TEST(CorpusValidation, ThePreflightPassesExactlyWhenItsRulesFindNothing) {
  const CorpusRun& run = corpus_run();
  if (!run.present) GTEST_SKIP() << "no corpus";
  for (const FileOutcome& file : run.files) {
    // A set value implies the exhaustive report exists, so reading its failures below is valid.
    if (!file.preflight_failed) continue;
    const auto& failures = file.report->failures;
    const bool rule_failed = std::any_of(
        failures.begin(), failures.end(),
        [](const ValidationFailure& failure) { return is_preflight_rule(failure.rule_id); });
    EXPECT_EQ(*file.preflight_failed, rule_failed) << file.path;
  }
}

}  // namespace
}  // namespace vorn::validation
