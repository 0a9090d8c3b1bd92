#include "document/page_tree.hpp"

#include <gtest/gtest.h>

#include "document/catalog.hpp"
#include "platform/pdf_bytes.hpp"

namespace vorn {
namespace {

using test_pdf::load_or_die;
using test_pdf::PdfBytes;

SafetyLimits unlimited() {
  SafetyLimits limits;
  limits.max_reference_depth = kUnlimited;
  limits.max_object_count = kUnlimited;
  return limits;
}

PdfResult<std::vector<PageEntry>> pages_of(const platform::ReaderDocument& document,
                                           const SafetyLimits& limits = {}) {
  auto catalog = catalog::resolve_catalog(document, limits.max_reference_depth);
  EXPECT_TRUE(catalog.has_value() && catalog->has_value());
  return page_tree::collect_pages(document, *(*catalog)->dictionary, limits);
}

std::vector<std::string> describe(const std::vector<PageEntry>& pages) {
  std::vector<std::string> out;
  for (const auto& page : pages) {
    out.push_back(page.object_id() ? fmt::format("{} {}", page.object_id()->object_number,
                                                 page.object_id()->generation)
                                   : "direct");
  }
  return out;
}

TEST(Catalog, RootMustBeAReferenceToADictionaryTypedCatalog) {
  const struct {
    std::string root;
    std::string object_one;
    bool found;
  } cases[] = {
      {"/Root 1 0 R", "<< /Type /Catalog >>", true},
      {"/Root << /Type /Catalog >>", "<< /Type /Catalog >>", false},
      {"/Root 1 0 R", "<< /Type 2 0 R >>", false},  // object 2 is the name /Catalog
      {"/Root 1 0 R", "<< /Type /Catalogue >>", false},
      {"/Root 1 0 R", "[/Type /Catalog]", false},
      {"/Root 9 0 R", "<< /Type /Catalog >>", false},
      {"", "<< /Type /Catalog >>", false},
  };
  for (const auto& c : cases) {
    PdfBytes pdf;
    pdf.trailer = c.root;
    pdf.add(c.object_one);
    pdf.add("/Catalog");
    const auto document = load_or_die(pdf.build(), false);
    auto catalog = catalog::resolve_catalog(document, 256);
    ASSERT_TRUE(catalog.has_value()) << c.root << c.object_one;
    EXPECT_EQ(catalog->has_value(), c.found) << c.root << " " << c.object_one;
    if (c.found) {
      EXPECT_EQ((*catalog)->object_id, (PdfObjectId{1, 0}));
      EXPECT_EQ((*catalog)->dictionary, document.find({1, 0})->as_dictionary());
    }
    const bool is_reference = c.root.find(" R") != std::string::npos;
    EXPECT_EQ(catalog::root_reference_id(document).has_value(), is_reference) << c.root;
  }
}

TEST(PageTree, CollectsPagesInOrderWithRepeatsAndDirectPages) {
  PdfBytes pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 7 << /Type /Page /Direct true >> 99 0 R "
          "5 0 R 6 0 R] >>");
  pdf.add("<< /Type /Page >>");
  pdf.add("<< /Type /Pages /Kids 8 0 R >>");
  pdf.add("<< /Type /Pages >>");  // no /Kids: nothing, no error
  pdf.add(test_pdf::stream_body("/Type /Page", "x"));  // a stream is skipped
  pdf.add("(not a dictionary)");
  pdf.add("[9 0 R]");
  pdf.add("<< /Type /Page >>");
  const auto document = load_or_die(pdf.build());
  auto pages = pages_of(document);
  ASSERT_TRUE(pages.has_value()) << pages.error().message();
  EXPECT_EQ(describe(*pages), (std::vector<std::string>{"3 0", "9 0", "3 0", "direct"}));
  const platform::PdfDictionary* direct = (*pages)[3].resolve(document);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->find("Direct")->as_bool(), true);
  EXPECT_TRUE((*pages)[3].is_direct());
  EXPECT_EQ((*pages)[0].resolve(document), document.find({3, 0})->as_dictionary());
  // An indirect entry whose object is a stream, or missing, gives no dictionary.
  EXPECT_EQ(PageEntry::indirect({6, 0}).resolve(document), nullptr);
  EXPECT_EQ(PageEntry::indirect({99, 0}).resolve(document), nullptr);
}

TEST(PageTree, ErrorsCarryTheirLimitsAndTexts) {
  const struct {
    std::string kids;
    PdfError::Kind kind;
    std::string message;
  } cases[] = {
      {"[2 0 R]", PdfError::Kind::ReferenceDepth,
       "reference chain exceeds the configured depth of 256"},
      {"[3 0 R]", PdfError::Kind::UnexpectedObject,
       "required object has an unexpected type: page tree node has a missing or unrecognized "
       "/Type"},
      {"[<< /Kids [] >>]", PdfError::Kind::UnexpectedObject,
       "required object has an unexpected type: page tree node has a missing or unrecognized "
       "/Type"},
  };
  for (const auto& c : cases) {
    PdfBytes pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids " + c.kids + " >>");
    pdf.add("<< /Type /Pagess >>");
    const auto document = load_or_die(pdf.build());
    auto pages = pages_of(document);
    ASSERT_FALSE(pages.has_value()) << c.kids;
    EXPECT_EQ(pages.error().kind(), c.kind) << c.kids;
    EXPECT_EQ(pages.error().message(), c.message) << c.kids;
  }
}

TEST(PageTree, StepsBeyondTheObjectCountAreTooManyObjects) {
  PdfBytes pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R] >>");
  pdf.add("<< /Type /Page >>");
  const auto document = load_or_die(pdf.build());
  SafetyLimits limits;
  limits.max_object_count = 4;
  EXPECT_EQ(pages_of(document, limits)->size(), 3u);
  limits.max_object_count = 3;
  auto pages = pages_of(document, limits);
  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error().kind(), PdfError::Kind::TooManyObjects);
  EXPECT_EQ(pages.error().value(0), 4u);
  EXPECT_EQ(pages.error().value(1), 3u);
}

// A chain of /Pages nodes: the catalog's /Pages is node 2 at depth 0, and the page sits below
// `levels` nodes, at depth `levels`.
std::string nested_tree(int levels) {
  PdfBytes pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  for (int i = 0; i < levels; ++i) {
    pdf.add(fmt::format("<< /Type /Pages /Kids [{} 0 R] >>", i + 3));
  }
  pdf.add("<< /Type /Page >>");
  return pdf.build();
}

TEST(PageTree, DepthTwoHundredFiftyFivePassesAndTwoHundredFiftySixFails) {
  const auto passes = load_or_die(nested_tree(255));
  auto pages = pages_of(passes);
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(pages->size(), 1u);

  const auto fails = load_or_die(nested_tree(256));
  auto deep = pages_of(fails);
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().kind(), PdfError::Kind::ReferenceDepth);
  EXPECT_EQ(deep.error().value(0), 256u);
}

TEST(PageTree, DeepTreesWithLiftedLimitsStayOffTheStack) {
  const auto document = load_or_die(nested_tree(20000));
  auto pages = pages_of(document, unlimited());
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(describe(*pages), std::vector<std::string>{"20002 0"});
}

TEST(PageTree, NoPagesEntryGivesAnEmptyList) {
  PdfBytes pdf;
  pdf.add("<< /Type /Catalog >>");
  const auto document = load_or_die(pdf.build());
  auto pages = pages_of(document);
  ASSERT_TRUE(pages.has_value());
  EXPECT_TRUE(pages->empty());
}

}  // namespace
}  // namespace vorn
