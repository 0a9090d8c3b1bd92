/*
 * Checks inherited_page_resources, which finds a page's /Resources either on the page dictionary
 * itself or by climbing its /Parent chain. Each case builds a small PDF with PdfBuilder, loads it,
 * and passes object 3 as the page. On success the result holds a dictionary pointer, which is null
 * when nothing usable was found. The dictionary that was found is identified by its /Marker name.
 */
#include "document/page_tree.hpp"

#include <gtest/gtest.h>

#include <string>

#include "inspection_fixture.hpp"
#include "pdf_builder.hpp"

namespace vorn::page_tree {
namespace {

using fixtures::PdfBuilder;

struct ResourceCase {
  const char* name;
  std::string page;    // object 3
  std::string parent;  // object 2
  // Expected: the /Marker value of the resource dictionary found, or empty for none.
  std::string marker;
};

class InheritedResources : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(InheritedResources, ComeFromTheFirstNodeThatHasThem) {
  const auto& c = GetParam();
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, c.parent);
  pdf.object(3, c.page);
  // Objects 4, 5 and 6 exist in every case so that a case can refer to them: an indirect resource
  // dictionary, a stream, and a grandparent node.
  pdf.object(4, "<< /Marker /Indirect >>");
  pdf.stream(5, "/Marker /Stream", "");
  pdf.object(6, "<< /Type /Pages /Resources << /Marker /Grandparent >> >>");
  pdf.finish_with_table("/Root 1 0 R");
  const auto loaded = testing::load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  const auto* page = loaded->document.find({3, 0})->as_dictionary();
  ASSERT_NE(page, nullptr);
  const auto resources = inherited_page_resources(loaded->document, *page, SafetyLimits{});
  ASSERT_TRUE(resources);
  // An empty marker expects success with a null pointer. A stream, a dangling reference or a
  // non-dictionary in /Resources ends the search without falling back to the parent, while
  // /Resources null is climbed past.
  if (c.marker.empty()) {
    EXPECT_EQ(*resources, nullptr);
  } else {
    ASSERT_NE(*resources, nullptr);
    EXPECT_EQ(*(*resources)->find("Marker")->as_name(), c.marker);
  }
}

// The fourth argument names each instantiation after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, InheritedResources,
    ::testing::Values(
        ResourceCase{"Own", "<< /Parent 2 0 R /Resources << /Marker /Own >> >>",
                     "<< /Resources 4 0 R >>", "Own"},
        ResourceCase{"FromParent", "<< /Parent 2 0 R >>", "<< /Resources 4 0 R >>", "Indirect"},
        ResourceCase{"FromGrandparent", "<< /Parent 2 0 R >>", "<< /Parent 6 0 R >>",
                     "Grandparent"},
        ResourceCase{"NullIsSkipped", "<< /Parent 2 0 R /Resources null >>",
                     "<< /Resources 4 0 R >>", "Indirect"},
        ResourceCase{"StreamGivesNone", "<< /Parent 2 0 R /Resources 5 0 R >>",
                     "<< /Resources 4 0 R >>", ""},
        ResourceCase{"MissingTargetGivesNone", "<< /Parent 2 0 R /Resources 99 0 R >>",
                     "<< /Resources 4 0 R >>", ""},
        ResourceCase{"OtherKindGivesNone", "<< /Parent 2 0 R /Resources 7 >>",
                     "<< /Resources 4 0 R >>", ""},
        ResourceCase{"NoneAnywhere", "<< /Parent 2 0 R >>", "<< /Type /Pages >>", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A /Parent chain that loops is climbed once round; only a chain longer than the depth limit is
// an error.
TEST(InheritedResources, ParentCyclesEndTheClimbAndLongChainsAreDepthErrors) {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Parent 3 0 R >>");
  pdf.object(3, "<< /Parent 2 0 R >>");
  pdf.object(4, "<< /Parent 5 0 R >>");
  pdf.object(5, "<< /Parent 6 0 R >>");
  pdf.object(6, "<< /Resources << >> >>");
  pdf.finish_with_table("/Root 1 0 R");
  const auto loaded = testing::load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  SafetyLimits limits;
  // Page 3's parent is 2, whose parent is 3 again, and neither has /Resources, so the climb ends
  // with no result rather than an error.
  const auto cycle = inherited_page_resources(
      loaded->document, *loaded->document.find({3, 0})->as_dictionary(), limits);
  ASSERT_TRUE(cycle);
  EXPECT_EQ(*cycle, nullptr);
  // From object 4 the resources sit two /Parent steps up (4 to 5 to 6). A depth of 1 therefore
  // fails with that limit in the error, and a depth of 2 succeeds.
  limits.max_reference_depth = 1;
  const auto* start = loaded->document.find({4, 0})->as_dictionary();
  const auto deep = inherited_page_resources(loaded->document, *start, limits);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), PdfError::reference_depth(1));
  limits.max_reference_depth = 2;
  const auto found = inherited_page_resources(loaded->document, *start, limits);
  ASSERT_TRUE(found);
  EXPECT_NE(*found, nullptr);
}

}  // namespace
}  // namespace vorn::page_tree
