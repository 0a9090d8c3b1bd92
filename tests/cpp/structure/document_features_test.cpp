#include "structure/document_features.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf_builder.hpp"
#include "platform/reader.hpp"

namespace vorn::document_features {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

constexpr FeatureDemand kPdfUa1 = FeatureDemand::for_profile(ValidationProfile::PdfUa1);
constexpr FeatureDemand kPdfA1b = FeatureDemand::for_profile(ValidationProfile::PdfA1b);
constexpr FeatureDemand kPdfA2b = FeatureDemand::for_profile(ValidationProfile::PdfA2b);

struct Object {
  int number;
  std::string body;
};

// A file whose catalog (1) has `catalog_entries` beside /Type and /Pages, with `objects` after
// the empty page tree (2).
ReaderDocument load(const std::string& catalog_entries, const std::vector<Object>& objects = {},
                    const std::string& catalog_type = "Catalog") {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /" + catalog_type + " /Pages 2 0 R " + catalog_entries + " >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (const auto& object : objects) pdf.object(object.number, object.body);
  pdf.finish_with_table("/Root 1 0 R");
  auto document = ReaderDocument::load(pdf.bytes(), {false, 1 << 20});
  EXPECT_TRUE(document.has_value());
  return std::move(*document);
}

PdfResult<DocumentFeatureSummary> features(const ReaderDocument& document, FeatureDemand demand,
                                           const SafetyLimits& limits = {}) {
  EmbeddedFileValidator validator(
      [](std::string_view, ValidationProfile) -> PdfResult<bool> { return true; });
  return inspect(document, {}, limits, demand, validator);
}

PdfObjectId id(std::uint32_t number) { return PdfObjectId{number, 0}; }

TEST(DocumentFeatureCatalog, MarkInfoAndViewerPreferences) {
  struct Case {
    const char* name;
    std::string catalog;
    std::vector<Object> objects;
    std::optional<PdfObjectId> mark_info_id;
    bool mark_info_is_dictionary;
    std::optional<bool> marked;
    std::optional<bool> suspects;
    std::optional<PdfObjectId> preferences_id;
    bool preferences_is_dictionary;
    std::optional<bool> display_doc_title;
  } cases[] = {
      {"nothing", "", {}, {}, false, {}, {}, {}, false, {}},
      {"direct MarkInfo", "/MarkInfo << /Marked true >>", {}, {}, true, true, {}, {}, false, {}},
      {"Marked not a boolean",
       "/MarkInfo << /Marked 1 /Suspects false >>",
       {},
       {},
       true,
       {},
       false,
       {},
       false,
       {}},
      {"indirect values",
       "/MarkInfo 5 0 R /ViewerPreferences 6 0 R",
       {{5, "<< /Marked 7 0 R /Suspects true >>"},
        {6, "<< /DisplayDocTitle 7 0 R >>"},
        {7, "false"}},
       id(5),
       true,
       false,
       true,
       id(6),
       true,
       false},
      {"missing targets",
       "/MarkInfo 9 0 R /ViewerPreferences 8 0 R",
       {},
       id(9),
       false,
       {},
       {},
       id(8),
       false,
       {}},
      {"streams and arrays are no dictionaries",
       "/MarkInfo 5 0 R /ViewerPreferences [ << /DisplayDocTitle true >> ]",
       {{5, "<< /Marked true /Length 0 >>\nstream\n\nendstream"}},
       id(5),
       false,
       {},
       {},
       {},
       false,
       {}},
      {"direct DisplayDocTitle",
       "/ViewerPreferences << /DisplayDocTitle true >>",
       {},
       {},
       false,
       {},
       {},
       {},
       true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load(c.catalog, c.objects);
    const auto summary = features(document, kPdfA1b);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->catalog_id, id(1));
    EXPECT_EQ(summary->mark_info_object_id, c.mark_info_id);
    EXPECT_EQ(summary->mark_info_is_dictionary, c.mark_info_is_dictionary);
    EXPECT_EQ(summary->marked, c.marked);
    EXPECT_EQ(summary->suspects, c.suspects);
    EXPECT_EQ(summary->viewer_preferences_object_id, c.preferences_id);
    EXPECT_EQ(summary->viewer_preferences_is_dictionary, c.preferences_is_dictionary);
    EXPECT_EQ(summary->display_doc_title, c.display_doc_title);
  }
}

TEST(DocumentFeatureCatalog, NoCatalogGivesOnlyTheRootId) {
  const auto document = load("/MarkInfo << /Marked true >> /StructTreeRoot << >>", {}, "Pages");
  const auto summary = features(document, kPdfUa1);
  ASSERT_TRUE(summary.has_value());
  DocumentFeatureSummary expected;
  expected.catalog_id = id(1);
  EXPECT_EQ(*summary, expected);
}

TEST(DocumentFeatureCatalog, ReferenceChainTooDeepEndsTheInspection) {
  const auto document =
      load("/MarkInfo << /Marked 5 0 R >>", {{5, "6 0 R"}, {6, "7 0 R"}, {7, "true"}});
  SafetyLimits limits;
  limits.max_reference_depth = 2;
  const auto summary = features(document, kPdfA1b, limits);
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error().kind(), PdfError::Kind::ReferenceDepth);
}

TEST(DocumentFeatureStructureTree, RootAndRoleMapFacts) {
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
      {"no walk for PDF/A-1b",
       tree,
       {{3, "<< /Type /StructTreeRoot >>"}},
       kPdfA1b,
       {},
       false,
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
    const auto summary = features(document, c.demand);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->structure_tree.root_object_id, c.root_id);
    EXPECT_EQ(summary->structure_tree.present, c.present);
    EXPECT_EQ(summary->structure_tree.valid, c.valid);
    EXPECT_EQ(summary->structure_tree.role_map_has_cycle, c.cycle);
    EXPECT_EQ(summary->structure_tree.has_unmapped_type, c.unmapped);
    EXPECT_EQ(summary->structure_tree.role_map_has_standard_remap, c.standard_remap);
  }
}

TEST(DocumentFeatureStructureTree, RoleMapChaseAndReadingAreBoundedByTheObjectCount) {
  const auto document = load("");
  const PdfObject role_map = PdfObject::dictionary(PdfDictionary::from_entries(
      {{"A", PdfObject::name("B")}, {"B", PdfObject::name("A")}, {"C", PdfObject::integer(1)}}));
  SafetyLimits limits;
  limits.max_object_count = 3;
  EXPECT_TRUE(inspect_role_map(document, role_map, limits).has_cycle);
  limits.max_object_count = 2;
  EXPECT_FALSE(inspect_role_map(document, role_map, limits).has_cycle);
  limits.max_object_count = 1;
  const auto first_only = inspect_role_map(document, role_map, limits);
  EXPECT_EQ(first_only.mappings, (std::map<std::string, std::string>{{"A", "B"}}));
}

TEST(DocumentFeatureStructureTree, ResolvedStandardType) {
  const std::map<std::string, std::string> mappings{
      {"Chapter", "Section"}, {"Section", "Sect"}, {"P", "Span"}, {"Loop", "Loop"}};
  struct Case {
    std::string source;
    std::uint64_t max_steps;
    std::optional<std::string> expected;
  } cases[] = {
      {"Chapter", 3, "Sect"}, {"Chapter", 2, std::nullopt}, {"P", 5, "P"},
      {"P", 0, std::nullopt}, {"Loop", 100, std::nullopt},  {"Unknown", 5, std::nullopt},
      {"p", 5, std::nullopt},
  };
  std::vector<PdfDictionary::Entry> entries;
  for (const auto& [key, value] : mappings) entries.push_back({key, PdfObject::name(value)});
  const auto document = load("");
  const RoleMapSummary role_map = inspect_role_map(
      document, PdfObject::dictionary(PdfDictionary::from_entries(std::move(entries))), {});
  for (const auto& c : cases) {
    EXPECT_EQ(resolved_standard_type(c.source, mappings, c.max_steps), c.expected)
        << c.source << " " << c.max_steps;
    EXPECT_EQ(mapped_standard_type(c.source, role_map, c.max_steps), c.expected)
        << c.source << " " << c.max_steps;
  }
}

TEST(DocumentFeatureStructureTree, LongRoleMapChainsStayLinear) {
  // T0 -> T1 -> ... -> T(n-1) -> Sect, and U0 -> U1 -> ... -> U(n-1) -> U0: chasing every key
  // anew would take n * n steps.
  constexpr int kLength = 100000;
  std::vector<PdfDictionary::Entry> entries;
  for (int i = 0; i < kLength; ++i) {
    const std::string next = i + 1 < kLength ? std::to_string(i + 1) : "";
    entries.push_back(
        {"T" + std::to_string(i), PdfObject::name(next.empty() ? "Sect" : "T" + next)});
    entries.push_back(
        {"U" + std::to_string(i), PdfObject::name("U" + (next.empty() ? "0" : next))});
  }
  const auto document = load("");
  const PdfObject value = PdfObject::dictionary(PdfDictionary::from_entries(std::move(entries)));
  const RoleMapSummary role_map = inspect_role_map(document, value, {});
  EXPECT_TRUE(role_map.has_cycle);
  EXPECT_EQ(mapped_standard_type("T0", role_map, kLength + 1), "Sect");
  EXPECT_EQ(mapped_standard_type("T0", role_map, kLength), std::nullopt);
  EXPECT_EQ(mapped_standard_type("U5", role_map, 1000000), std::nullopt);
}

TEST(DocumentFeatureStructureTree, TaggedTextLanguage) {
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
  const auto tagged = features(document, kPdfUa1);
  ASSERT_TRUE(tagged.has_value());
  const std::set<TaggedContentId> expected{{id(4), 0}, {id(4), 1}, {id(4), 2}, {id(4), 3}};
  EXPECT_EQ(tagged->structure_tree.tagged_text_language, expected);
  const auto untagged = features(document, kPdfA2b);
  ASSERT_TRUE(untagged.has_value());
  EXPECT_TRUE(untagged->structure_tree.tagged_text_language.empty());
}

TEST(DocumentFeatureStructureTree, TextWithoutLanguage) {
  const auto document =
      load("/Lang (en) /StructTreeRoot << /K [ 3 0 R << /S /Figure /Alt /Picture >> 4 0 R ] >>",
           {{3, "<< /S /Figure /Alt (Picture) /ActualText 5 0 R /E (x) >>"},
            {4, "<< /S /Div /Lang (de) /K << /S /Figure /Alt (Bild) >> >>"},
            {5, "(text)"}});
  const auto tree =
      inspect_structure_tree(document, *document.find(id(1))->as_dictionary(), {}, kPdfUa1);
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

TEST(DocumentFeatureStructureTree, WalkErrors) {
  struct Case {
    const char* name;
    std::vector<Object> objects;
    SafetyLimits limits;
    std::optional<PdfError::Kind> error;
  } cases[] = {
      {"kid refers back to the root", {{3, "<< /K 3 0 R >>"}}, {}, PdfError::Kind::ReferenceDepth},
      {"element is its own ancestor",
       {{3, "<< /K [ 4 0 R ] >>"}, {4, "<< /S /Div /K [ 5 0 R ] >>"}, {5, "<< /S /P /K 4 0 R >>"}},
       {},
       PdfError::Kind::ReferenceDepth},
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
    const auto summary = features(document, kPdfUa1, c.limits);
    ASSERT_EQ(summary.has_value(), !c.error.has_value());
    if (c.error) {
      EXPECT_EQ(summary.error().kind(), *c.error);
    }
  }
}

TEST(DocumentFeatureStructureTree, DeepTreeUnderLiftedLimitsNeedsNoCallStack) {
  // 200000 nested elements, each the only kid of the one before: a recursive walk would run out
  // of stack long before the end.
  constexpr std::uint32_t kDepth = 200000;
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
  const auto summary = features(document, kPdfUa1, limits);
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(summary->structure_tree.valid);
  EXPECT_EQ(summary->structure_tree.tagged_text_language, (std::set<TaggedContentId>{{id(2), 7}}));
}

}  // namespace
}  // namespace vorn::document_features
