#include "document/page_tree.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "document/catalog.hpp"
#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"

namespace vorn {
namespace {

using platform::PdfObject;
using fixtures::PdfBuilder;
using test_pdf::load_or_die;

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
  if (!catalog || !*catalog) return std::vector<PageEntry>{};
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

// Newer qpdf versions refuse to load a file without a /Root dictionary holding a page-tree
// dictionary, so the catalog cases take their trailer from values: it holds `root` (none: no
// /Root entry). Object 1 is `object_one` and object 2 the name /Catalog, read from a file whose
// own catalog (object 3) is left out of the document.
platform::ReaderDocument catalog_document(const std::optional<PdfObject>& root,
                                          const std::string& object_one) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add(object_one);
  pdf.add("/Catalog");
  pdf.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>");
  std::vector<platform::ReaderDocument::ObjectEntry> objects =
      load_or_die(pdf.finish_with_table("/Root 3 0 R").bytes(), false).objects();
  objects.pop_back();
  std::vector<platform::PdfDictionary::Entry> trailer;
  if (root) trailer.push_back({"Root", *root});
  return platform::ReaderDocument::from_objects(std::move(objects),
                                                platform::PdfDictionary::from_entries(trailer));
}

TEST(Catalog, RootMustBeAReferenceToADictionaryTypedCatalog) {
  const PdfObject one = PdfObject::reference({1, 0});
  const PdfObject direct = PdfObject::dictionary(
      platform::PdfDictionary::from_entries({{"Type", PdfObject::name("Catalog")}}));
  const struct {
    std::string root;  // the /Root entry as it reads in a file
    std::optional<PdfObject> root_value;
    std::string object_one;
    bool found;
  } cases[] = {
      {"/Root 1 0 R", one, "<< /Type /Catalog >>", true},
      {"/Root << /Type /Catalog >>", direct, "<< /Type /Catalog >>", false},
      {"/Root 1 0 R", one, "<< /Type 2 0 R >>", false},  // object 2 is the name /Catalog
      {"/Root 1 0 R", one, "<< /Type /Catalogue >>", false},
      {"/Root 1 0 R", one, "[/Type /Catalog]", false},
      {"/Root 9 0 R", PdfObject::reference({9, 0}), "<< /Type /Catalog >>", false},
      {"", std::nullopt, "<< /Type /Catalog >>", false},
  };
  for (const auto& c : cases) {
    const auto document = catalog_document(c.root_value, c.object_one);
    auto catalog = catalog::resolve_catalog(document, 256);
    ASSERT_TRUE(catalog.has_value()) << c.root << c.object_one;
    EXPECT_EQ(catalog->has_value(), c.found) << c.root << " " << c.object_one;
    auto within_limits = catalog::resolve_catalog(document, SafetyLimits{});
    ASSERT_TRUE(within_limits.has_value());
    EXPECT_EQ(within_limits->has_value(), c.found) << c.root << " " << c.object_one;
    if (c.found) {
      EXPECT_EQ((*catalog)->object_id, (PdfObjectId{1, 0}));
      EXPECT_EQ((*catalog)->dictionary, document.find({1, 0})->as_dictionary());
    }
    const bool is_reference = c.root.find(" R") != std::string::npos;
    EXPECT_EQ(catalog::root_reference_id(document).has_value(), is_reference) << c.root;
  }
}

TEST(PageTree, CollectsPagesInOrderWithRepeatsAndDirectPages) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add(
      "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 7 << /Type /Page /Direct true >> 99 0 R "
      "5 0 R 6 0 R] >>");
  pdf.add("<< /Type /Page >>");
  pdf.add("<< /Type /Pages /Kids 8 0 R >>");
  pdf.add("<< /Type /Pages >>");                       // no /Kids: nothing, no error
  pdf.add(fixtures::stream_body("/Type /Page", "x"));  // a stream is skipped
  pdf.add("(not a dictionary)");
  pdf.add("[9 0 R]");
  pdf.add("<< /Type /Page >>");
  const auto document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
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

// One direct page of 64 KB under a /Pages node that the root lists 4000 times: the 4000
// entries share one copy of the page (4000 copies would take 256 MB from a 100 KB file).
TEST(PageTree, DirectPageReachedAlongManyPathsIsCopiedOnce) {
  std::string kids;
  for (int i = 0; i < 4000; ++i) kids += "3 0 R ";
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [" + kids + "] >>");
  pdf.add("<< /Type /Pages /Kids [<< /Type /Page /Filler (" + std::string(65536, 'x') + ") >>] >>");
  const auto document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  auto pages = pages_of(document);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  ASSERT_TRUE(pages.has_value()) << pages.error().message();
  ASSERT_EQ(pages->size(), 4000u);
  const platform::PdfDictionary* first = pages->front().resolve(document);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->find("Filler")->as_string()->size(), 65536u);
  for (const PageEntry& page : *pages) {
    EXPECT_TRUE(page.is_direct());
    EXPECT_EQ(page.resolve(document), first);
  }
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // kilobytes
}

TEST(PageTree, ErrorsCarryTheirLimitsAndTexts) {
  const struct {
    std::string kids;
    PdfError::Kind kind;
    std::string message;
  } cases[] = {
      {"[3 0 R]", PdfError::Kind::UnexpectedObject,
       "required object has an unexpected type: page tree node has a missing or unrecognized "
       "/Type"},
      {"[<< /Kids [] >>]", PdfError::Kind::UnexpectedObject,
       "required object has an unexpected type: page tree node has a missing or unrecognized "
       "/Type"},
  };
  for (const auto& c : cases) {
    PdfBuilder pdf;
    pdf.header();
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids " + c.kids + " >>");
    pdf.add("<< /Type /Pagess >>");
    const auto document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
    auto pages = pages_of(document);
    ASSERT_FALSE(pages.has_value()) << c.kids;
    EXPECT_EQ(pages.error().kind(), c.kind) << c.kids;
    EXPECT_EQ(pages.error().message(), c.message) << c.kids;
  }
}

// A document of a catalog (object 1, its /Pages object 2) and `objects` from object 2 on.
std::string tree_bytes(const std::vector<std::string>& objects) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  for (const auto& object : objects) pdf.add(object);
  return pdf.finish_with_table("/Root 1 0 R").bytes();
}

platform::ReaderDocument tree_document(const std::vector<std::string>& objects) {
  return load_or_die(tree_bytes(objects));
}

// The page list of `objects` from a table that lets go of each page as soon as it is listed,
// and of the nodes when the walk ends: the same as from a table that holds them, and every page
// of it is read again when next asked for.
void expect_same_list_reading_again(const std::string& name,
                                    const std::vector<std::string>& objects,
                                    const SafetyLimits& limits) {
  const std::string bytes = tree_bytes(objects);
  const auto document = test_pdf::load_reading_again(bytes);
  auto pages = pages_of(document, limits);
  ASSERT_TRUE(pages.has_value()) << name << ": " << pages.error().message();
  EXPECT_EQ(describe(*pages), describe(*pages_of(tree_document(objects), limits))) << name;
  const platform::ObjectTable& table = document.objects();
  for (const PageEntry& page : *pages) {
    if (page.is_direct()) continue;
    const auto before = table.reads_again();
    page.resolve(document);
    EXPECT_EQ(table.reads_again(), before + 1) << name;
    table.let_go();
  }
}

// A node reached along two paths lists its pages each time; its /Kids array is walked once and
// listed again from what that walk listed, also when two nodes share one /Kids array.
TEST(PageTree, NodesReachedAgainListTheirPagesAgain) {
  const struct {
    std::string name;
    std::vector<std::string> objects;  // objects 2, 3, ... (1 is the catalog)
    std::vector<std::string> pages;
  } cases[] = {
      {"page twice",
       {"<< /Type /Pages /Kids [3 0 R 3 0 R] >>", "<< /Type /Page >>"},
       {"3 0", "3 0"}},
      {"node twice",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] >>", "<< /Type /Pages /Kids [5 0 R 6 0 R] >>",
        "<< /Type /Page >>", "<< /Type /Page >>", "<< /Type /Page >>"},
       {"5 0", "6 0", "4 0", "5 0", "6 0"}},
      {"shared kids",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages /Kids 5 0 R >>",
        "<< /Type /Pages /Kids 5 0 R >>", "[6 0 R << /Type /Pages /Kids [6 0 R] >>]",
        "<< /Type /Page >>"},
       {"6 0", "6 0", "6 0", "6 0"}},
      {"direct pages under a node twice",
       {"<< /Type /Pages /Kids [3 0 R 3 0 R] >>",
        "<< /Type /Pages /Kids [<< /Type /Page >> 4 0 R] >>", "<< /Type /Page >>"},
       {"direct", "4 0", "direct", "4 0"}},
  };
  for (const auto& c : cases) {
    const auto document = tree_document(c.objects);
    auto pages = pages_of(document);
    ASSERT_TRUE(pages.has_value()) << c.name << ": " << pages.error().message();
    EXPECT_EQ(describe(*pages), c.pages) << c.name;
    expect_same_list_reading_again(c.name, c.objects, {});
  }
}

// A loop that lets go of each page when it is done reads each page once, and the node above
// the pages once for all of them, though every page climbs to it for what it inherits; what the
// loop read is let go when it ends.
TEST(PageLoops, EachPageIsLetGoAndTheNodesAboveAreReadOnce) {
  const std::string bytes = tree_bytes(
      {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 3 0 R] /MediaBox [0 0 10 10] /Resources << >> >>",
       "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>",
       "<< /Type /Page /Parent 2 0 R >>"});
  const auto document = test_pdf::load_reading_again(bytes);
  const platform::ObjectTable& table = document.objects();
  const auto pages = pages_of(document);
  ASSERT_TRUE(pages.has_value());
  const auto before = table.reads_again();
  std::vector<std::uint64_t> numbers;
  const auto visit = [&](const PageEntry&, const platform::PdfDictionary& page,
                         std::uint64_t number) -> PdfResult<void> {
    numbers.push_back(number);
    auto resources = page_tree::inherited_page_resources(document, page, {});
    if (!resources) return std::unexpected(resources.error());
    EXPECT_NE(*resources, nullptr);
    return {};
  };
  auto looped =
      page_tree::for_each_page(document, *pages, 32, page_tree::PageReads::LetGoEachPage, visit);
  ASSERT_TRUE(looped.has_value());
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  // Four pages (page 3 twice) and the node.
  EXPECT_EQ(table.reads_again() - before, 5U);
  document.find({2, 0});
  document.find({3, 0});
  EXPECT_EQ(table.reads_again() - before, 7U);
}

// A chain of `levels` /Pages nodes, each naming the next twice, above one page: 2^levels
// entries from levels + 2 objects.
std::string doubling_tree(int levels) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  for (int i = 0; i < levels; ++i)
    pdf.add(fmt::format("<< /Type /Pages /Kids [{0} 0 R {0} 0 R] >>", i + 3));
  pdf.add("<< /Type /Page >>");
  return pdf.finish_with_table("/Root 1 0 R").bytes();
}

// The list holds at most `max_object_count` entries; the error says it counted entries. A tree
// that doubles at each of its 21 levels is not walked 2^21 times to find that out.
TEST(PageTree, PageListBeyondTheObjectCountNamesItsEntries) {
  const auto document =
      tree_document({"<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R] >>", "<< /Type /Page >>"});
  SafetyLimits limits;
  limits.max_object_count = 3;
  EXPECT_EQ(pages_of(document, limits)->size(), 3u);
  limits.max_object_count = 2;
  auto pages = pages_of(document, limits);
  ASSERT_FALSE(pages.has_value());
  EXPECT_EQ(pages.error().kind(), PdfError::Kind::BoundExceeded);
  EXPECT_EQ(pages.error().message(), "page-list entries exceed the limit of 2 (max_object_count)");

  EXPECT_EQ(pages_of(load_or_die(doubling_tree(19)))->size(), std::size_t{1} << 19);
  auto doubled = pages_of(load_or_die(doubling_tree(21)));
  ASSERT_FALSE(doubled.has_value());
  EXPECT_EQ(doubled.error().message(),
            "page-list entries exceed the limit of 1000000 (max_object_count)");
}

// A node listed again is as deep below its new place as below its first: with depth 3 the page
// under node 3 stands at depth 2 first, at depth 3 when node 4 names node 3 again.
TEST(PageTree, NodeListedAgainKeepsTheDepthLimit) {
  const auto document =
      tree_document({"<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages /Kids [5 0 R] >>",
                     "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page >>"});
  SafetyLimits limits;
  limits.max_reference_depth = 4;
  ASSERT_TRUE(pages_of(document, limits).has_value());
  EXPECT_EQ(describe(*pages_of(document, limits)), (std::vector<std::string>{"5 0", "5 0"}));
  limits.max_reference_depth = 3;
  auto deep = pages_of(document, limits);
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().kind(), PdfError::Kind::ReferenceDepth);
  EXPECT_EQ(std::get<PdfError::ReferenceDepth>(deep.error().fields()).limit, 3u);
}

// A node met again among its own descendants is being walked already: it adds nothing there, and
// the walk goes on to list every page once per path, under the lifted limits too (where a walk
// that followed the cycle would never end).
TEST(PageTree, CyclesAddNothingAndTheWalkGoesOn) {
  const struct {
    std::string name;
    std::vector<std::string> objects;  // objects 2, 3, ... (1 is the catalog)
    std::vector<std::string> pages;
  } cases[] = {
      {"node among its own kids", {"<< /Type /Pages /Kids [3 0 R 2 0 R] >>", "<< /Type /Page >>"},
       {"3 0"}},
      {"node below its own kid",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "<< /Type /Page >>",
        "<< /Type /Pages /Kids [2 0 R 3 0 R] >>"},
       {"3 0", "3 0"}},
      // A direct node whose /Kids are the kids it stands in: no reference marks the path.
      {"kids leading back into themselves",
       {"<< /Type /Pages /Kids 3 0 R >>", "[4 0 R << /Type /Pages /Kids 3 0 R >>]",
        "<< /Type /Page >>"},
       {"4 0"}},
      {"the root among the kids of a page-tree leaf",
       {"<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Pages /Kids [4 0 R 2 0 R] >>",
        "<< /Type /Page >>"},
       {"4 0"}},
  };
  for (const auto& c : cases) {
    const auto document = tree_document(c.objects);
    for (const SafetyLimits& limits : {SafetyLimits{}, unlimited()}) {
      auto pages = pages_of(document, limits);
      ASSERT_TRUE(pages.has_value()) << c.name << ": " << pages.error().message();
      EXPECT_EQ(describe(*pages), c.pages) << c.name;
      expect_same_list_reading_again(c.name, c.objects, limits);
    }
  }
}

// A chain of /Pages nodes: the catalog's /Pages is node 2 at depth 0, and the page sits below
// `levels` nodes, at depth `levels`.
std::string nested_tree(int levels) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  for (int i = 0; i < levels; ++i) {
    pdf.add(fmt::format("<< /Type /Pages /Kids [{} 0 R] >>", i + 3));
  }
  pdf.add("<< /Type /Page >>");
  return pdf.finish_with_table("/Root 1 0 R").bytes();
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
  EXPECT_EQ(std::get<PdfError::ReferenceDepth>(deep.error().fields()).limit, 256u);
}

TEST(PageTree, DeepTreesWithLiftedLimitsStayOffTheStack) {
  const auto document = load_or_die(nested_tree(20000));
  auto pages = pages_of(document, unlimited());
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(describe(*pages), std::vector<std::string>{"20002 0"});
}

TEST(PageTree, NoPagesEntryGivesAnEmptyList) {
  const auto document = catalog_document(PdfObject::reference({1, 0}), "<< /Type /Catalog >>");
  auto pages = pages_of(document);
  ASSERT_TRUE(pages.has_value());
  EXPECT_TRUE(pages->empty());
}

}  // namespace
}  // namespace vorn
