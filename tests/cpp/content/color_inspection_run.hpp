#pragma once

// The colour inspection run over selections made from a small fixture document, for the tests of
// ICC profiles and of DeviceN and Separation spaces.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../document/inspection_fixture.hpp"
#include "content/content_summary.hpp"
#include "content/icc_based.hpp"
#include "pdf_builder.hpp"

namespace vorn::color_testing {

using fixtures::PdfBuilder;
using platform::PdfObject;

using Objects = std::vector<std::pair<int, std::string>>;
using Streams = std::vector<std::tuple<int, std::string, std::string>>;

inline std::string file_with(const Objects& objects, const Streams& streams = {}) {
  return testing::table_file([&](PdfBuilder& pdf) {
    for (const auto& [number, body] : objects) pdf.object(number, body);
    for (const auto& [number, entries, data] : streams) pdf.stream(number, entries, data);
  });
}

inline PdfObject ref(std::uint32_t number) { return PdfObject::reference({number, 0}); }

inline SelectedColorSpace selection(PdfObject value, std::string context, std::uint64_t occurrences = 1) {
  return SelectedColorSpace{std::move(value), std::move(context), occurrences};
}

struct Run {
  std::optional<testing::LoadedFixture> loaded;
  PdfResult<IccBasedSummary> result = IccBasedSummary{};
};

// Inspects the selections over the document of `bytes`. The selections are made from the
// loaded document by `select`, so they may copy its objects.
template <typename Select>
Run inspect_file(const std::string& bytes, Select select, const SafetyLimits& limits = {},
                 bool uses_default_gray = false) {
  Run run;
  run.loaded = testing::load_fixture(bytes, limits);
  EXPECT_TRUE(run.loaded);
  if (!run.loaded) return run;
  ContentExecutionSummary content;
  content.uses_default_gray = uses_default_gray;
  content.selected_color_spaces = select(run.loaded->document);
  run.result = icc_based::inspect(run.loaded->document, content, limits);
  return run;
}

inline Run inspect_file(const std::string& bytes, std::vector<SelectedColorSpace> selections,
                 const SafetyLimits& limits = {}, bool uses_default_gray = false) {
  return inspect_file(
      bytes, [&](const platform::ReaderDocument&) { return selections; }, limits,
      uses_default_gray);
}

inline IccBasedSummary summary_of(const Run& run) {
  EXPECT_TRUE(run.result) << (run.result ? "" : run.result.error().message());
  return run.result ? *run.result : IccBasedSummary{};
}

inline std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
  std::vector<std::string> out;
  for (const auto& failure : failures) out.push_back(failure.description);
  return out;
}

using Texts = std::vector<std::string>;

}  // namespace vorn::color_testing
