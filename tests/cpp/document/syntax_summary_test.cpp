/*
 * Pins which lists of an ObjectLimitsSummary syntax::record_real and syntax::record_string_length
 * add an object id to. Each real case starts from an empty summary and checks the PDF/A-1 range
 * list, the PDF/A-2 range list and the PDF/A-2 underflow list. A second test checks that every
 * offending call appends its id, repeats included.
 */
#include "document/syntax_summary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vorn {
namespace {

// The expected outcome for one value: whether its id must land in the PDF/A-1 range list, the
// PDF/A-2 range list and the PDF/A-2 underflow list.
struct RealCase {
  double value;
  bool pdfa1_range;
  bool pdfa2_range;
  bool pdfa2_underflow;
};

// The borders pinned are these. 32767 passes while 32767.5 fails PDF/A-1. 3.4e38 passes while
// 3.5e38 fails PDF/A-2. 1.175e-38 passes while 1e-40 underflows. Zero of either sign, infinity and
// NaN are never underflow.
TEST(ObjectLimitsSummary, RealTestsAreMadeInDoublePrecision) {
  const double inf = std::numeric_limits<double>::infinity();
  const RealCase cases[] = {
      {0.0, false, false, false},
      {-0.0, false, false, false},
      {32767.0, false, false, false},
      {32767.5, true, false, false},
      {-32767.5, true, false, false},
      {3.4e38, true, false, false},
      // Above the largest 32-bit float: still a finite double, and out of range for PDF/A-2/3.
      {3.5e38, true, true, false},
      {1e39, true, true, false},
      {-1e300, true, true, false},
      {inf, true, true, false},
      {std::nan(""), true, true, false},
      {1.175e-38, false, false, false},
      {1e-40, false, false, true},
      {-1e-300, false, false, true},
  };
  const PdfObjectId id{7, 1};
  for (const auto& c : cases) {
    // A fresh summary for each case, so a size of 1 means this value alone was recorded.
    ObjectLimitsSummary summary;
    syntax::record_real(summary, id, c.value);
    EXPECT_EQ(summary.out_of_range_reals.size(), c.pdfa1_range ? 1u : 0u) << c.value;
    EXPECT_EQ(summary.out_of_range_reals_pdfa_2.size(), c.pdfa2_range ? 1u : 0u) << c.value;
    EXPECT_EQ(summary.underflow_reals_pdfa_2.size(), c.pdfa2_underflow ? 1u : 0u) << c.value;
  }
}

TEST(ObjectLimitsSummary, EveryOffendingValueIsListed) {
  ObjectLimitsSummary summary;
  syntax::record_real(summary, {3, 0}, 1e39);
  syntax::record_real(summary, {3, 0}, 1e40);
  syntax::record_string_length(summary, {0, 0}, 40000);
  syntax::record_string_length(summary, {4, 0}, 70000);
  syntax::record_string_length(summary, {5, 0}, 32767);
  // Object 3 appears twice because each of its two reals is out of range; ids are not
  // deduplicated.
  EXPECT_EQ(summary.out_of_range_reals_pdfa_2, (std::vector<PdfObjectId>{{3, 0}, {3, 0}}));
  // 70000 exceeds the PDF/A-1 string limit but 40000 does not; both exceed the PDF/A-2 limit, and
  // 32767 exceeds neither.
  EXPECT_EQ(summary.overlong_strings, (std::vector<PdfObjectId>{{4, 0}}));
  EXPECT_EQ(summary.overlong_strings_pdfa_2, (std::vector<PdfObjectId>{{0, 0}, {4, 0}}));
}

}  // namespace
}  // namespace vorn
