#include "content/decoded_content_cache.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "../document/inspection_fixture.hpp"
#include "content/content_executor.hpp"
#include "pdf_builder.hpp"

namespace vorn {
namespace {

using content_support::ContentExecutor;
using content_support::DecodedContentCache;

// Streams 20 (3 bytes) and 21 (6 bytes, painting /Fm) are page content; 22 (11 bytes) is the
// form /Fm (that pages may name as their content too); 30 is the array [20 0 R].
constexpr std::uint32_t kStreams[] = {20, 21, 22};

struct PlanCase {
  const char* name;
  std::vector<std::string> contents;  // the /Contents of each page
  // The streams whose bytes the cache keeps after each page.
  std::vector<std::set<std::uint32_t>> kept_after;
  std::uint64_t decoded_bytes;
};

std::string document(const PlanCase& c) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < c.contents.size(); ++i) kids += fmt::format("{} 0 R ", 10 + i);
  pdf.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, c.contents.size()));
  for (std::size_t i = 0; i < c.contents.size(); ++i) {
    pdf.object(static_cast<int>(10 + i),
               fmt::format("<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Fm 22 0 R "
                           ">> >> /Contents {} >>",
                           c.contents[i]));
  }
  pdf.stream(20, "", "q Q");
  pdf.stream(21, "", "/Fm Do");
  pdf.stream(22, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 m 1 1 l");
  pdf.object(30, "[20 0 R]");
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

class PlannedReads : public ::testing::TestWithParam<PlanCase> {};

// Page content is let go once the last page that names it has run; forms, and content nested
// deeper than a /Contents array, are kept; a stream read again after it was let go is decoded
// again but counted once.
TEST_P(PlannedReads, LetPageContentGoAfterItsLastPage) {
  const PlanCase& c = GetParam();
  const std::string bytes = document(c);
  const auto loaded = testing::load_fixture(bytes);
  ASSERT_TRUE(loaded);
  std::vector<PageEntry> pages;
  for (std::size_t i = 0; i < c.contents.size(); ++i)
    pages.push_back(PageEntry::indirect({static_cast<std::uint32_t>(10 + i), 0}));
  DecodedContentCache cache;
  const SafetyLimits limits;
  cache.plan_page_reads(loaded->document, pages, limits.max_reference_depth);
  ContentExecutor executor(loaded->document, limits, cache, {}, bytes.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    const auto done = executor.execute_page(pages[i], static_cast<std::uint32_t>(i + 1));
    ASSERT_TRUE(done) << done.error().message();
    std::set<std::uint32_t> kept;
    for (const std::uint32_t number : kStreams) {
      if (cache.find({number, 0}) != nullptr) kept.insert(number);
    }
    EXPECT_EQ(kept, c.kept_after[i]);
  }
  EXPECT_EQ(executor.take_summary().decoded_content_bytes, c.decoded_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlannedReads,
    ::testing::Values(
        PlanCase{"OnePageEach", {"20 0 R", "[21 0 R]"}, {{}, {22}}, 3 + 6 + 11},
        PlanCase{"SharedByTwoPages", {"20 0 R", "[20 0 R 21 0 R]"}, {{20}, {22}}, 3 + 6 + 11},
        PlanCase{"IndirectArrayOfTwoPages", {"30 0 R", "30 0 R"}, {{20}, {}}, 3},
        PlanCase{"NamedTwiceByOnePage", {"[20 0 R 20 0 R]", "21 0 R"}, {{}, {22}}, 3 + 6 + 11},
        PlanCase{"NestedArrayIsKept", {"[[20 0 R]]"}, {{20}}, 3},
        // A form run takes a planned read too: let go early, decoded again for the page.
        PlanCase{"FormAlsoNamedAsContent", {"21 0 R", "22 0 R"}, {{}, {22}}, 6 + 11},
        PlanCase{"ContentPaintedAsFormAfterItsLastPage", {"22 0 R", "21 0 R"}, {{}, {22}}, 11 + 6},
        PlanCase{"MissingAndOtherValuesArePassedOver", {"[99 0 R 20 0 R 5]", "99 0 R"}, {{}, {}},
                 3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vorn
