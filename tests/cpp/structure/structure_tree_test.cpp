/*
 * Tests `inspect_structure_tree` walking from catalog 1. It covers root and role-map facts, which
 * marked content is covered by a language, and the language of /Alt, /ActualText and /E. It also
 * covers walk errors from limits and from cycles in the kid graph, a very deep tree walked without
 * recursion, and equal summaries over a table that holds its objects and one that lets go of them.
 * Files come from `load_paged` with no pages; the deep tree is built straight from objects.
 */
#include "structure/structure_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "paged_fixture.hpp"
#include "pdf_builder.hpp"
#include "platform/reader.hpp"
#include "test_sizes.hpp"

namespace vorn::document_features {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;
using Object = fixtures::FixtureObject;

// PDF/UA-1 runs the role-map and element rules. The root case shows PDF/A-2b walks without the
// role map.
constexpr FeatureDemand kPdfUa1 = FeatureDemand::for_profile(ValidationProfile::PdfUa1);
constexpr FeatureDemand kPdfA2b = FeatureDemand::for_profile(ValidationProfile::PdfA2b);

PdfObjectId id(std::uint32_t number) { return PdfObjectId{number, 0}; }

// A file whose catalog (1) has `catalog_entries` beside /Type and /Pages, with `objects` after
// the empty page tree (2).
ReaderDocument load(const std::string& catalog_entries, const std::vector<Object>& objects = {}) {
  // No pages are given, so the page tree stays empty.
  return testing::load_paged(catalog_entries, {}, objects).document;
}

// The walk from catalog 1.
PdfResult<StructureTreeSummary> walk(const ReaderDocument& document, FeatureDemand demand,
                                     const SafetyLimits& limits = {}) {
  // Object 1 is the catalog in every document these tests build.
  return inspect_structure_tree(document, *document.find(id(1))->as_dictionary(), limits, demand);
}

TEST(StructureTree, RootAndRoleMapFacts) {
  const std::string tree = "/StructTreeRoot 3 0 R";
  const std::string chapter_kid = "/K << /S /Chapter >>";
  struct Case {
    const char* name;
    std::string catalog;
    std::vector<Object> objects;
    FeatureDemand demand;
    std::optional<PdfObjectId> root_id;
    // A missing root object 9 is present but invalid, with its id kept. An array root is present
    // and invalid, with no id. A null root counts as absent. Chapter mapped to the custom Book
    // still counts as unmapped. A PDF/A-2b walk reports no role-map facts, even for a self-remap
    // or an unmapped kid.
    bool present, valid, cycle, unmapped, standard_remap;
  } cases[] = {
      {"no tree", "", {}, kPdfUa1, {}, false, false, false, false, false},
      {"null root", "/StructTreeRoot null", {}, kPdfUa1, {}, false, false, false, false, false},
      {"missing root",
       "/StructTreeRoot 9 0 R",
       {},
       kPdfUa1,
       id(9),
       true,
       false,
       false,
       false,
       false},
      {"root not a dictionary",
       "/StructTreeRoot [ ]",
       {},
       kPdfUa1,
       {},
       true,
       false,
       false,
       false,
       false},
      {"PDF/A-2b walks without the role map",
       tree,
       {{3, "<< /RoleMap << /P /Span >> " + chapter_kid + " >>"}},
       kPdfA2b,
       id(3),
       true,
       true,
       false,
       false,
       false},
      {"standard remap",
       tree,
       {{3, "<< /RoleMap << /P /Span >> >>"}},
       kPdfUa1,
       id(3),
       true,
       true,
       false,
       false,
       true},
      {"self mapping is a cycle",
       tree,
       {{3, "<< /RoleMap << /P /P >> >>"}},
       kPdfUa1,
       id(3),
       true,
       true,
       true,
       false,
       false},
      {"two-name cycle",
       tree,
       {{3, "<< /RoleMap 4 0 R >>"}, {4, "<< /A /B /B /A >>"}},
       kPdfUa1,
       id(3),
       true,
       true,
       true,
       false,
       false},
      {"mapped custom type",
       tree,
       {{3, "<< /RoleMap << /Chapter /Sect >> " + chapter_kid + " >>"}},
       kPdfUa1,
       id(3),
       true,
       true,
       false,
       false,
       false},
      {"unmapped custom type",
       tree,
       {{3, "<< " + chapter_kid + " >>"}},
       kPdfUa1,
       id(3),
       true,
       true,
       false,
       true,
       false},
      {"custom type mapped to a custom type",
       tree,
       {{3, "<< /RoleMap << /Chapter /Book >> /K [ 4 0 R ] >>"}, {4, "<< /S /Chapter /P 3 0 R >>"}},
       kPdfUa1,
       id(3),
       true,
       true,
       false,
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load(c.catalog, c.objects);
    const auto summary = walk(document, c.demand);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->root_object_id, c.root_id);
    EXPECT_EQ(summary->present, c.present);
    EXPECT_EQ(summary->valid, c.valid);
    EXPECT_EQ(summary->role_map_has_cycle, c.cycle);
    EXPECT_EQ(summary->has_unmapped_type, c.unmapped);
    EXPECT_EQ(summary->role_map_has_standard_remap, c.standard_remap);
  }
}

TEST(StructureTree, TaggedTextLanguage) {
  // Element 5 sets /Lang (en) and /Pg 4. Its integer kids 0 and 1 and MCR 6 give MCIDs 0, 1 and 2,
  // and Span 8 inherits both to add 3. The string kid adds nothing, nor does MCR 7, whose /MCID is
  // a reference to the integer 4.
  const std::vector<Object> objects{
      {3, "<< /K [ 5 0 R 10 0 R ] >>"},
      {4, "<< /Type /Page >>"},
      {5, "<< /S /P /Lang (en) /Pg 4 0 R /K [ 0 1 (x) 6 0 R 7 0 R 8 0 R ] >>"},
      {6, "<< /Type /MCR /MCID 2 >>"},
      {7, "<< /Type /MCR /MCID 9 0 R >>"},
      // A child element inherits the language and the page.
      {8, "<< /S /Span /K 3 >>"},
      {9, "4"},
      // Without a language in effect nothing is covered.
      {10, "<< /S /P /Pg 4 0 R /K 5 >>"},
  };
  const auto document = load("/StructTreeRoot 3 0 R", objects);
  const auto tagged = walk(document, kPdfUa1);
  ASSERT_TRUE(tagged.has_value());
  const std::set<TaggedContentId> expected{{id(4), 0}, {id(4), 1}, {id(4), 2}, {id(4), 3}};
  EXPECT_EQ(tagged->tagged_text_language, expected);
  // Under PDF/A-2b no language coverage is gathered.
  const auto untagged = walk(document, kPdfA2b);
  ASSERT_TRUE(untagged.has_value());
  EXPECT_TRUE(untagged->tagged_text_language.empty());
}

TEST(StructureTree, TextWithoutLanguage) {
  // Element 3 gives one finding for each text, including an /ActualText reached through a
  // reference. The inline Figure, whose /Alt is a name, gives none, and neither does the Figure
  // under the Div with /Lang (de).
  const auto document =
      load("/Lang (en) /StructTreeRoot << /K [ 3 0 R << /S /Figure /Alt /Picture >> 4 0 R ] >>",
           {{3, "<< /S /Figure /Alt (Picture) /ActualText 5 0 R /E (x) >>"},
            {4, "<< /S /Div /Lang (de) /K << /S /Figure /Alt (Bild) >> >>"},
            {5, "(text)"}});
  const auto tree = walk(document, kPdfUa1);
  ASSERT_TRUE(tree.has_value());
  const auto one = [](const char* key) {
    return std::vector<RuleFailure>{
        {id(3), std::string("a structure element /") + key +
                    " string has no local, inherited, or catalog /Lang"}};
  };
  EXPECT_EQ(tree->alt_text_language_failures, one("Alt"));
  EXPECT_EQ(tree->actual_text_language_failures, one("ActualText"));
  EXPECT_EQ(tree->expansion_text_language_failures, one("E"));
}

// Each case expects either a summary or an error of the given kind.
TEST(StructureTree, WalkErrors) {
  struct Case {
    const char* name;
    std::vector<Object> objects;
    // The kids-array-inside-itself case runs under `unlimited_limits()`, so only cycle handling
    // can stop it. Nested arrays count toward the reference depth: three levels exceed a depth of
    // 2. With an object count of 3, three integer kids end the walk but two do not.
    SafetyLimits limits;
    std::optional<PdfError::Kind> error;
  } cases[] = {
      // Met again among its own descendants, an element (or /K array) is being walked already,
      // and the walk goes on without it.
      {"kid refers back to the root", {{3, "<< /K 3 0 R >>"}}, {}, std::nullopt},
      {"element is its own ancestor",
       {{3, "<< /K [ 4 0 R ] >>"}, {4, "<< /S /Div /K [ 5 0 R ] >>"}, {5, "<< /S /P /K 4 0 R >>"}},
       {},
       std::nullopt},
      {"kids array inside itself", {{3, "<< /K 4 0 R >>"}, {4, "[ 4 0 R 1 ]"}}, unlimited_limits(),
       std::nullopt},
      {"same element twice under one parent",
       {{3, "<< /K [ 4 0 R 4 0 R ] >>"}, {4, "<< /S /P /K 0 >>"}},
       {},
       std::nullopt},
      {"nesting deeper than the reference depth",
       {{3, "<< /K [ [ [ << /S /P >> ] ] ] >>"}},
       SafetyLimits{.max_reference_depth = 2},
       PdfError::Kind::ReferenceDepth},
      {"more kid visits than the object count",
       {{3, "<< /K [ 1 2 3 ] >>"}},
       SafetyLimits{.max_object_count = 3},
       PdfError::Kind::BoundExceeded},
      {"kid visits within the object count",
       {{3, "<< /K [ 1 2 ] >>"}},
       SafetyLimits{.max_object_count = 3},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load("/StructTreeRoot 3 0 R", c.objects);
    const auto summary = walk(document, kPdfUa1, c.limits);
    // A case with no error kind must walk successfully.
    ASSERT_EQ(summary.has_value(), !c.error.has_value());
    if (c.error) {
      EXPECT_EQ(summary.error().kind(), *c.error);
    }
  }
}

TEST(StructureTree, DeepTreeUnderLiftedLimitsNeedsNoCallStack) {
  // 200000 nested elements (100000 in the sanitizer build, whose frames are larger), each the only
  // kid of the one before: a recursive walk would run out of stack long before the end.
  constexpr auto kDepth = static_cast<std::uint32_t>(test::sized(200000, 100000));
  // The file is built straight from objects, with no parsed bytes. The deepest element's /K is
  // object 4 + kDepth, the integer 7.
  std::vector<ReaderDocument::ObjectEntry> objects;
  objects.push_back({id(1), PdfObject::dictionary(PdfDictionary::from_entries(
                                {{"StructTreeRoot", PdfObject::reference(id(3))},
                                 {"Type", PdfObject::name("Catalog")}}))});
  objects.push_back({id(3), PdfObject::dictionary(PdfDictionary::from_entries(
                                {{"K", PdfObject::reference(id(4))}}))});
  for (std::uint32_t n = 4; n < 4 + kDepth; ++n) {
    std::vector<PdfDictionary::Entry> entries{{"K", PdfObject::reference(id(n + 1))}};
    // Only the outermost element sets the language and the page. Page 2 is only referenced, never
    // defined.
    if (n == 4) {
      entries.push_back({"Lang", PdfObject::string("en")});
      entries.push_back({"Pg", PdfObject::reference(id(2))});
    }
    entries.push_back({"S", PdfObject::name("P")});
    objects.push_back(
        {id(n), PdfObject::dictionary(PdfDictionary::from_entries(std::move(entries)))});
  }
  objects.push_back({id(4 + kDepth), PdfObject::integer(7)});
  const auto document = ReaderDocument::from_objects(
      std::move(objects), PdfDictionary::from_entries({{"Root", PdfObject::reference(id(1))}}));
  SafetyLimits limits;
  // Both limits are lifted so that depth alone is exercised.
  limits.max_reference_depth = UINT64_MAX;
  limits.max_object_count = UINT64_MAX;
  const auto summary = walk(document, kPdfUa1, limits);
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(summary->valid);
  // The MCID 7 at the bottom inherits the language and page from 200000 levels up.
  EXPECT_EQ(summary->tagged_text_language, (std::set<TaggedContentId>{{id(2), 7}}));
}

// ---- Over a table that lets go of its objects, as a validation loads them ----

// Catalog 1 (with /StructTreeRoot 3 0 R and `catalog_entries`), an empty page tree 2 and
// `objects`, read again (`reading_again`) as a validation reads them.
testing::PagedDocument load_tagged(const std::string& catalog_entries,
                                   const std::vector<Object>& objects, bool reading_again) {
  // The /StructTreeRoot entry comes first, so the given entries follow it in the catalog.
  return testing::load_paged("/StructTreeRoot 3 0 R " + catalog_entries, {}, objects,
                             reading_again);
}

// Elements of more kids than are held with their parent: a Div of 70 kids (headings, Notes
// sharing an /ID string object, lists) and a Table of 70 rows that are one shared row.
std::vector<Object> elements_of_many_kids() {
  std::string kids;
  std::string rows;
  for (int i = 0; i < 70; ++i) {
    // The kids cycle through the heading 6, the Note 7 and the list 8, about 23 times each.
    kids += std::to_string(6 + i % 3) + " 0 R ";
    rows += "12 0 R ";
  }
  return {{3, "<< /K [5 0 R 11 0 R] >>"},
          {5, "<< /S /Div /K [" + kids + "] >>"},
          {6, "<< /S /H /K [9 0 R] >>"},
          {7, "<< /S /Note /ID 10 0 R >>"},
          {8, "<< /S /L /K [<< /S /LI >> << /S /Caption >>] >>"},
          {9, "<< /S /Span >>"},
          {10, "(n)"},
          {11, "<< /S /Table /K [" + rows + "] >>"},
          {12, "<< /S /TR /K [<< /S /TD /A 13 0 R >> << /S /TH >>] >>"},
          {13, "<< /O /Table /Headers [(x)] >>"}};
}

// The walk lets go of each element once it is done with it and reads it again where it meets it
// again: what it finds is what it finds over a table that holds everything. The sanitizer build
// sees any view kept past the reads it points into.
TEST(StructureTreeLettingGo, FindsWhatAWalkOverHeldObjectsFinds) {
  // The cases cover elements and a /K array met under two parents and again among their
  // descendants, Notes whose /ID strings must outlive their element for later comparison, and
  // tables that share rows, cells and header attributes. They also cover a role reached through a
  // referenced class map, role-mapped types, and elements of many kids.
  struct Case {
    const char* name;
    std::string catalog;
    std::vector<Object> objects;
  } cases[] = {
      {"elements and a /K array under two parents, met again among their descendants",
       "/Lang (en)",
       {{3, "<< /K [5 0 R 6 0 R] >>"},
        {5, "<< /S /Div /P 3 0 R /Lang (de) /Pg 4 0 R /K 7 0 R >>"},
        {6, "<< /S /Sect /P 3 0 R /K 7 0 R /ActualText (x) >>"},
        {7, "[8 0 R 9 0 R << /Type /MCR /MCID 3 >>]"},
        {8, "<< /S /P /K [0 1] /Alt 11 0 R >>"},
        {9, "<< /S /H1 /K [10 0 R << /S /H >>] >>"},
        {10, "<< /S /Span /K 5 0 R /Lang (xx-) >>"},
        {11, "(alt)"}}},
      {"Notes whose identifiers are let go of before another Note compares them",
       "",
       {{3, "<< /K [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>"},
        {5, "<< /S /Note /ID 10 0 R >>"},
        {6, "<< /S /Note /ID 10 0 R >>"},
        {7, "<< /S /Note /ID (alpha) >>"},
        {8, "<< /S /Sect /K [11 0 R 12 0 R] >>"},
        {9, "<< /S /Note /ID (beta) >>"},
        {10, "(alpha)"},
        {11, "<< /S /Note /ID (beta) >>"},
        {12, "<< /S /Note /ID 13 0 R >>"},
        {13, "(gamma)"}}},
      {"tables sharing rows, cells and header attributes",
       "",
       {{3, "<< /K [5 0 R 14 0 R] >>"},
        {5, "<< /S /Table /K [6 0 R 6 0 R 12 0 R] >>"},
        {6, "<< /S /TR /K [<< /S /TH /ID (h1) /A << /O /Table /Scope /Column >> >> 7 0 R] >>"},
        {7, "<< /S /TD /A 8 0 R >>"},
        {8, "<< /O /Table /Headers [(h1) (h2)] >>"},
        {12, "<< /S /TR /K [13 0 R 7 0 R] >>"},
        {13, "<< /S /TD /A << /O /Table /RowSpan 2 >> >>"},
        {14, "<< /S /Table /K [6 0 R 15 0 R] >>"},
        {15, "<< /S /TBody /K [12 0 R] >>"}}},
      {"forms, roles through the class map, role-mapped types",
       "",
       {{3, "<< /ClassMap 9 0 R /RoleMap << /Para /P /Box /Form >> /K [5 0 R 6 0 R] >>"},
        {5, "<< /S /Box /C /Field >>"},
        {6, "<< /S /Form /K << /Type /OBJR /Obj 7 0 R >> >>"},
        {7, "<< /Type /Annot /Subtype /Widget >>"},
        {9, "<< /Field << /O /PrintField /Role /cb >> >>"}}},
      {"elements of many kids", "", elements_of_many_kids()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto held = load_tagged(c.catalog, c.objects, false);
    const auto let_go = load_tagged(c.catalog, c.objects, true);
    // Each pair of documents is compared under PDF/UA-1 and PDF/A-2a.
    for (const FeatureDemand demand :
         {kPdfUa1, FeatureDemand::for_profile(ValidationProfile::PdfA2a)}) {
      const auto expected = walk(held.document, demand);
      const auto walked = walk(let_go.document, demand);
      ASSERT_TRUE(expected.has_value() && walked.has_value());
      // The whole summaries must compare equal, not just chosen lists.
      EXPECT_EQ(*walked, *expected);
    }
  }
}

// An element of many kids is held while they are walked, not read again for each; each kid is
// read for its parent's rules and for its own visit, and nothing the walk read stays held.
TEST(StructureTreeLettingGo, ReadsEachObjectAFewTimesAndHoldsNoneOnceDone) {
  // Element 5's /K refers to array 6, which lists 1000 P elements, objects 7 to 1006.
  constexpr std::uint32_t kKids = 1000;
  std::string kids;
  std::vector<Object> objects{{3, "<< /K 5 0 R >>"}, {5, "<< /S /Div /K 6 0 R >>"}};
  for (std::uint32_t n = 0; n < kKids; ++n) {
    kids += std::to_string(7 + n) + " 0 R ";
    objects.push_back({static_cast<int>(7 + n), "<< /S /P /K 0 >>"});
  }
  objects.push_back({6, "[" + kids + "]"});
  const auto loaded = load_tagged("", objects, true);
  const ReaderDocument& document = loaded.document;
  const platform::ObjectTable& table = document.objects();
  // Counts only the re-reads caused by the walk below.
  const auto before = table.reads_again();
  ASSERT_TRUE(walk(document, kPdfUa1).has_value());
  const auto walked = table.reads_again() - before;
  // Each kid is read at least once, and no more than twice plus a few reads for the root, the Div
  // and the array.
  EXPECT_GE(walked, kKids);
  EXPECT_LE(walked, 2 * kKids + 8);
  // After the walk, looking up every number from 3 to 1006 re-reads 3, 5, 6 and the 1000 kids,
  // that is kKids + 3 = 1003 reads. Object 4 does not exist, so nothing the walk read was still
  // held.
  for (std::uint32_t n = 3; n < 7 + kKids; ++n) document.find(id(n));
  EXPECT_EQ(table.reads_again() - before - walked, kKids + 3);
}

}  // namespace
}  // namespace vorn::document_features
