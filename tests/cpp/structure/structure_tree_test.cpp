#include "structure/structure_tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "paged_fixture.hpp"
#include "platform/reader.hpp"
#include "test_sizes.hpp"

namespace vorn::document_features {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;
using Object = fixtures::FixtureObject;

constexpr FeatureDemand kPdfUa1 = FeatureDemand::for_profile(ValidationProfile::PdfUa1);
constexpr FeatureDemand kPdfA2b = FeatureDemand::for_profile(ValidationProfile::PdfA2b);

PdfObjectId id(std::uint32_t number) { return PdfObjectId{number, 0}; }

// A file whose catalog (1) has `catalog_entries` beside /Type and /Pages, with `objects` after
// the empty page tree (2).
ReaderDocument load(const std::string& catalog_entries, const std::vector<Object>& objects = {}) {
  return testing::load_paged(catalog_entries, {}, objects).document;
}

// The walk from catalog 1.
PdfResult<StructureTreeSummary> walk(const ReaderDocument& document, FeatureDemand demand,
                                     const SafetyLimits& limits = {}) {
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
  const auto untagged = walk(document, kPdfA2b);
  ASSERT_TRUE(untagged.has_value());
  EXPECT_TRUE(untagged->tagged_text_language.empty());
}

TEST(StructureTree, TextWithoutLanguage) {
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

TEST(StructureTree, WalkErrors) {
  struct Case {
    const char* name;
    std::vector<Object> objects;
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
  std::vector<ReaderDocument::ObjectEntry> objects;
  objects.push_back({id(1), PdfObject::dictionary(PdfDictionary::from_entries(
                                {{"StructTreeRoot", PdfObject::reference(id(3))},
                                 {"Type", PdfObject::name("Catalog")}}))});
  objects.push_back({id(3), PdfObject::dictionary(PdfDictionary::from_entries(
                                {{"K", PdfObject::reference(id(4))}}))});
  for (std::uint32_t n = 4; n < 4 + kDepth; ++n) {
    std::vector<PdfDictionary::Entry> entries{{"K", PdfObject::reference(id(n + 1))}};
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
  limits.max_reference_depth = UINT64_MAX;
  limits.max_object_count = UINT64_MAX;
  const auto summary = walk(document, kPdfUa1, limits);
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(summary->valid);
  EXPECT_EQ(summary->tagged_text_language, (std::set<TaggedContentId>{{id(2), 7}}));
}

}  // namespace
}  // namespace vorn::document_features
