/*
 * Tests the annotation inspection `inspect` over small paged fixtures and compares the finding
 * lists of the summary it returns. `kLists` maps each list name to a member pointer, so `filled`
 * can reduce a summary to its non-empty lists; the per-annotation cases then compare those names.
 * Further tests cover the page /Tabs finding and its texts, the NotApplicable need, parent-tree
 * walks over cycles and object limits, agreement of `ParentTreeIndex` with
 * `find_number_tree_entry`, the rectangle helpers, and equal results whether the object table lets
 * go of objects or holds them all.
 */
#include "structure/annotations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/catalog.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"
#include "structure/paged_fixture.hpp"

namespace vorn::annotations {
namespace {

using platform::ReaderDocument;

using Object = fixtures::FixtureObject;
using Fixture = testing::PagedDocument;

// Pages 3, 4, ... with the given entries, then `objects`.
Fixture load(const std::vector<std::string>& pages, const std::vector<Object>& objects = {},
             const std::string& catalog_entries = "") {
  // The argument order differs from `load_paged`, which takes the catalog entries first; this
  // wrapper lets most cases omit objects and catalog entries.
  return testing::load_paged(catalog_entries, pages, objects);
}

// `catalog_contains_lang` defaults to true, so the /Contents language check finds a catalog
// language unless a case turns it off. The limits are default-constructed and the need is
// Required.
PdfResult<AnnotationSummary> run(const Fixture& fixture, bool catalog_contains_lang = true,
                                 const SafetyLimits& limits = {},
                                 InspectionNeed need = InspectionNeed::Required) {
  // The page list comes from the fixture's own page-tree walk, so page numbers and page object ids
  // in the findings follow the fixture's layout.
  return inspect(fixture.document, fixture.pages, catalog_contains_lang, limits, need);
}

using List = std::vector<RuleFailure> AnnotationSummary::*;
// A std::map iterates in key order, so `filled` yields names sorted, and the per-annotation test
// sorts its expected names to match. A summary list left out of this table is never seen by the
// tests that go through `filled`.
const std::map<std::string, List> kLists = {
    {"pages_missing_tabs", &AnnotationSummary::pages_missing_tabs},
    {"invalid_subtypes", &AnnotationSummary::invalid_subtypes},
    {"invalid_subtypes_pdfa2", &AnnotationSummary::invalid_subtypes_pdfa2},
    {"invalid_opacities", &AnnotationSummary::invalid_opacities},
    {"invalid_flags", &AnnotationSummary::invalid_flags},
    {"invalid_flags_pdfa2", &AnnotationSummary::invalid_flags_pdfa2},
    {"missing_flags_pdfa2", &AnnotationSummary::missing_flags_pdfa2},
    {"missing_appearances_pdfa2", &AnnotationSummary::missing_appearances_pdfa2},
    {"color_uses", &AnnotationSummary::color_uses},
    {"invalid_appearance_entries", &AnnotationSummary::invalid_appearance_entries},
    {"invalid_button_appearances", &AnnotationSummary::invalid_button_appearances},
    {"invalid_other_appearances", &AnnotationSummary::invalid_other_appearances},
    {"annotations_not_nested_in_annot", &AnnotationSummary::annotations_not_nested_in_annot},
    {"links_not_nested_in_link", &AnnotationSummary::links_not_nested_in_link},
    {"links_missing_contents", &AnnotationSummary::links_missing_contents},
    {"annotations_missing_contents_or_alt",
     &AnnotationSummary::annotations_missing_contents_or_alt},
    {"trapnet_annotations", &AnnotationSummary::trapnet_annotations},
    {"printer_mark_annotations", &AnnotationSummary::printer_mark_annotations},
    {"contents_language_failures", &AnnotationSummary::contents_language_failures},
};

// The names of the lists that hold a finding, each with its findings.
std::map<std::string, std::vector<RuleFailure>> filled(const AnnotationSummary& summary) {
  // The findings are copied rather than referenced, so the returned map stays valid after the
  // summary is gone.
  std::map<std::string, std::vector<RuleFailure>> result;
  // Empty lists are skipped, so an empty result means none of the listed members holds a finding.
  for (const auto& [name, list] : kLists) {
    if (!(summary.*list).empty()) result[name] = summary.*list;
  }
  return result;
}

// Objects every case may use: 11 an appearance stream, 12 a button field, 13 a colour array.
const std::vector<Object> kShared = {
    {11, "<< /Length 0 >>\nstream\n\nendstream"},
    {12, "<< /FT /Btn /T (check) >>"},
    {13, "[1 0 0]"},
};

// A rectangle outside the page (so that the structure checks are passed over) and one inside.
constexpr const char* kOut = "/Rect [200 200 210 210]";
// The edge cases below show the page box runs from 0 to 100; a rectangle is outside if it passes
// the box by any amount, and one on the edge counts as inside.
constexpr const char* kIn = "/Rect [10 10 20 20]";

// Each case puts annotation 10 alone on one page and expects exactly the named lists to hold one
// finding each, all naming object 10.
TEST(Annotations, PerAnnotationChecksFillTheirLists) {
  struct Case {
    const char* name;
    std::string annotation;  // entries of annotation 10, the only one on page 1
    // Names of the lists that should hold a finding; order does not matter because it is sorted
    // before the comparison.
    std::vector<std::string> lists;
    // Extra objects, added after the shared ones and annotation 10, for example structure element
    // 20.
    std::vector<Object> objects = {};
    // Catalog entries, such as the structure tree in `parent_tree`.
    std::string catalog = "";
    // Passed to `run`; false makes /Contents need a language of its own or one from its structure
    // element.
    bool catalog_contains_lang = true;
  };
  // Outside the page, Print flag (4) set, and a normal appearance pointing at stream 11, so
  // `/Subtype /Text` plus this string gives no finding at all, as the first case shows.
  const std::string ok = std::string(kOut) + " /F 4 /AP << /N 11 0 R >>";
  // The number tree maps key 0 to object 20, which each case using it supplies. The role map sends
  // MyLink to Link, while A and B map to each other, a cycle.
  const std::string parent_tree =
      "/StructTreeRoot << /ParentTree << /Nums [0 20 0 R] >> /RoleMap << /MyLink /Link /A /B /B /A "
      ">> >>";
  // /F is a bit field: 2 Hidden, 4 Print, 8 NoZoom, 32 NoView, 256 ToggleNoView. So 6 = 4 + 2, 12
  // = 4 + 8, 36 = 4 + 32, 260 = 4 + 256. A Popup without /F lands only in invalid_flags, while a
  // Text without /F also lands in missing_flags_pdfa2.
  const Case cases[] = {
      {"a printable Text with its appearance", "/Subtype /Text " + ok, {}},
      {"Popup without /F",
       "/Subtype /Popup " + std::string(kOut) + " /AP << /N 11 0 R >>",
       {"invalid_flags"}},
      {"Text without /F",
       "/Subtype /Text " + std::string(kOut) + " /AP << /N 11 0 R >>",
       {"invalid_flags", "missing_flags_pdfa2"}},
      {"/F 6: Print and Hidden",
       "/Subtype /Text /F 6 " + std::string(kOut) + " /AP << /N 11 0 R >>",
       {"invalid_flags", "invalid_flags_pdfa2"}},
      {"/F 12: Print and NoZoom",
       "/Subtype /Text /F 12 " + std::string(kOut) + " /AP << /N 11 0 R >>",
       {}},
      {"/F 260: Print and ToggleNoView, refused under PDF/A-2/3 only",
       "/Subtype /Text /F 260 " + std::string(kOut) + " /AP << /N 11 0 R >>",
       {"invalid_flags_pdfa2"}},
      {"/F 36: Print and NoView",
       "/Subtype /Text /F 36 " + std::string(kOut) + " /AP << /N 11 0 R >>",
       {"invalid_flags", "invalid_flags_pdfa2"}},
      {"/CA 1.0", "/Subtype /Text /CA 1.0 " + ok, {}},
      {"/CA 1", "/Subtype /Text /CA 1 " + ok, {}},
      {"/CA 0.5", "/Subtype /Text /CA 0.5 " + ok, {"invalid_opacities"}},
      {"/CA as a name is ignored", "/Subtype /Text /CA /Half " + ok, {}},
      {"/C array", "/Subtype /Text /C [1 0 0] " + ok, {"color_uses"}},
      {"/IC through a reference", "/Subtype /Square /IC 13 0 R " + ok, {"color_uses"}},
      {"/C not an array", "/Subtype /Text /C 1 " + ok, {}},
      {"PDF/A-2 subtype only", "/Subtype /Polygon " + ok, {"invalid_subtypes"}},
      {"unknown subtype",
       "/Subtype /Movie3D " + ok,
       {"invalid_subtypes", "invalid_subtypes_pdfa2"}},
      {"missing subtype", ok, {"invalid_subtypes", "invalid_subtypes_pdfa2"}},
      {"Square without /AP of zero size", "/Subtype /Square /F 4 /Rect [200 200 200 200]", {}},
      {"Square without /AP",
       "/Subtype /Square /F 4 " + std::string(kOut),
       {"missing_appearances_pdfa2"}},
      {"Link without /AP", "/Subtype /Link /F 4 " + std::string(kOut), {}},
      {"/AP with /N and /D",
       "/Subtype /Text /F 4 " + std::string(kOut) + " /AP << /N 11 0 R /D 11 0 R >>",
       {"invalid_appearance_entries"}},
      {"/AP as a stream is not judged",
       "/Subtype /Text /F 4 " + std::string(kOut) + " /AP 11 0 R",
       {}},
      {"check box with a state dictionary",
       "/Subtype /Widget /Parent 12 0 R /F 4 " + std::string(kOut) +
           " /AP << /N << /On 11 0 R >> >>",
       {}},
      {"check box whose normal appearance is a stream",
       "/Subtype /Widget /Parent 12 0 R /F 4 " + std::string(kOut) + " /AP << /N 11 0 R >>",
       {"invalid_button_appearances"}},
      {"check box with an empty state dictionary",
       "/Subtype /Widget /FT /Btn /F 4 " + std::string(kOut) + " /AP << /N << >> >>",
       {"invalid_button_appearances"}},
      {"Text whose normal appearance is a dictionary",
       "/Subtype /Text /F 4 " + std::string(kOut) + " /AP << /N << /On 11 0 R >> >>",
       {"invalid_other_appearances"}},
      {"normal appearance missing its target",
       "/Subtype /Text /F 4 " + std::string(kOut) + " /AP << /N 99 0 R >>",
       {"invalid_other_appearances"}},
      {"visible Link outside any structure",
       "/Subtype /Link /F 4 " + std::string(kIn),
       {"links_not_nested_in_link", "links_missing_contents"}},
      {"hidden Link is judged on its flags only",
       "/Subtype /Link /F 6 " + std::string(kIn),
       {"invalid_flags", "invalid_flags_pdfa2"}},
      {"Link one unit beyond the crop box", "/Subtype /Link /F 4 /Rect [90 90 101 100]", {}},
      {"Link on the box edge is inside",
       "/Subtype /Link /F 4 /Rect [0 0 100 100]",
       {"links_not_nested_in_link", "links_missing_contents"}},
      {"Link nested through the role map",
       "/Subtype /Link /F 4 /StructParent 0 /Contents (go) " + std::string(kIn),
       {},
       {{20, "<< /S /MyLink >>"}},
       parent_tree},
      {"role-map cycle gives no type",
       "/Subtype /Link /F 4 /StructParent 0 /Contents (go) " + std::string(kIn),
       {"links_not_nested_in_link"},
       {{20, "<< /S /A >>"}},
       parent_tree},
      {"visible Text without structure or contents",
       "/Subtype /Text /F 4 /AP << /N 11 0 R >> " + std::string(kIn),
       {"annotations_not_nested_in_annot", "annotations_missing_contents_or_alt"}},
      {"Text in an Annot element with /Alt",
       "/Subtype /Text /F 4 /StructParent 0 /AP << /N 11 0 R >> " + std::string(kIn),
       {},
       {{20, "<< /S /Annot /Alt (a note) >>"}},
       parent_tree},
      {"visible TrapNet",
       "/Subtype /TrapNet /F 4 /Contents (t) /AP << /N 11 0 R >> " + std::string(kIn),
       {"trapnet_annotations", "annotations_not_nested_in_annot"}},
      {"PrinterMark in the structure",
       "/Subtype /PrinterMark /F 4 /StructParent 0 /AP << /N 11 0 R >> " + std::string(kIn),
       {"printer_mark_annotations"},
       {{20, "<< /S /Annot >>"}},
       parent_tree},
      {"/Contents without any language",
       "/Subtype /Text /Contents (x) " + ok,
       {"contents_language_failures"},
       {},
       "",
       false},
      {"/Contents with the element's /Lang",
       "/Subtype /Text /StructParent 0 /Contents (x) " + ok,
       {},
       {{20, "<< /S /Annot /Lang (en) >>"}},
       parent_tree,
       false},
  };
  // SCOPED_TRACE tags each failure with the case name, since all cases share one loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so objects from one case never reach the next.
    auto objects = kShared;
    // The annotation is always object 10, the id each finding is checked against.
    objects.push_back({10, "<< /Type /Annot " + c.annotation + " >>"});
    objects.insert(objects.end(), c.objects.begin(), c.objects.end());
    // The page carries /Tabs /S, so pages_missing_tabs never adds a finding to these cases.
    const auto fixture = load({"/Tabs /S /Annots [10 0 R]"}, objects, c.catalog);
    const auto summary = run(fixture, c.catalog_contains_lang);
    ASSERT_TRUE(summary.has_value());
    std::vector<std::string> names;
    // `filled` returns names in map order, so `names` comes out sorted.
    for (const auto& [name, findings] : filled(*summary)) {
      names.push_back(name);
      // Each filled list must hold exactly one finding; a second finding in one list fails here,
      // not silently.
      ASSERT_EQ(findings.size(), 1U);
      EXPECT_EQ(findings.front().object_id, (PdfObjectId{10, 0}));
      // Descriptions begin with the annotation's index in /Annots (0) and the page number counted
      // from 1.
      EXPECT_TRUE(findings.front().description.starts_with("annotation 0 on page 1 "))
          << findings.front().description;
    }
    // The expected names are sorted because `names` arrives in map order, not in the order the
    // case lists them.
    auto expected = c.lists;
    std::ranges::sort(expected);
    EXPECT_EQ(names, expected);
  }
}

// Three pages: page 1 with an empty /Annots, page 2 naming annotation 10, and page 3 naming 10
// plus a direct Text annotation. Pages start at object 3, so page 3 is object 5.
TEST(Annotations, FindingTextsAndTheTabsPass) {
  const auto fixture =
      load({"/Tabs /S /Annots []", "/Tabs /S /Annots [10 0 R]",
            "/Tabs /R /Annots [10 0 R << /Subtype /Text /F 4 /Rect [200 200 210 210] >>]"},
           {{10, "<< /Subtype /Text /F 6 /Rect [200 200 210 210] >>"}});
  // Annotation 10 has /F 6 (Print with Hidden) and neither annotation has /AP, which explains the
  // expected flag and appearance findings.
  const auto summary = run(fixture);
  ASSERT_TRUE(summary.has_value());
  // The empty /Annots of page 1 needs no /Tabs; page 3 has /Tabs /R.
  ASSERT_EQ(summary->pages_missing_tabs.size(), 1U);
  // PdfObjectId{5, 0} is page 3: the first page is object 3.
  EXPECT_EQ(summary->pages_missing_tabs.front(),
            (RuleFailure{PdfObjectId{5, 0}, "page 3 has annotations but no /Tabs /S entry"}));
  // Annotation 10 is on pages 2 and 3: judged once, with the context of page 2.
  EXPECT_EQ(
      summary->invalid_flags_pdfa2,
      (std::vector<RuleFailure>{
          {PdfObjectId{10, 0}, "annotation 0 on page 2 has invalid PDF/A-2/3 annotation flags"}}));
  // The direct annotation has no object id.
  EXPECT_EQ(
      summary->missing_appearances_pdfa2,
      (std::vector<RuleFailure>{
          {PdfObjectId{10, 0}, "annotation 0 on page 2 has no required /AP appearance dictionary"},
          {std::nullopt, "annotation 1 on page 3 has no required /AP appearance dictionary"}}));
}

// Annotation 10 would fail several checks (unknown subtype, no /F), yet with NotApplicable the
// summary equals a default one.
TEST(Annotations, NotApplicableReadsNothing) {
  const auto fixture = load({"/Annots [10 0 R]"}, {{10, "<< /Subtype /Movie3D >>"}});
  const auto summary = run(fixture, true, {}, InspectionNeed::NotApplicable);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(*summary, AnnotationSummary{});
}

// A parent tree whose kid names its ancestor is walked once round: the node met again adds
// nothing, and the run ends in a summary. One with more nodes than `max_object_count` is walked
// too: each node is an object walked once, and the load holds the objects to that limit.
TEST(Annotations, ParentTreeWalks) {
  // A Link inside the page with /StructParent 7 and no /Contents; its nesting depends on what key
  // 7 resolves to in the parent tree.
  const std::string annotation = "<< /Subtype /Link /F 4 /StructParent 7 /Rect [10 10 20 20] >>";
  // Adds annotation 10 and element 30 (a /Link element) to the given tree nodes, and roots
  // /ParentTree at object 20.
  const auto with_tree = [&](std::vector<Object> objects) {
    objects.push_back({10, annotation});
    objects.push_back({30, "<< /S /Link >>"});
    return load({"/Tabs /S /Annots [10 0 R]"}, objects, "/StructTreeRoot << /ParentTree 20 0 R >>");
  };
  // Nodes 20 and 21 list each other as kids; key 7, held by 21, resolves to element 30.
  const auto cycle = run(with_tree({{20, "<< /Kids [21 0 R] >>"},
                                    {21, "<< /Kids [20 0 R] /Nums [7 30 0 R] >>"}}));
  // The cycle must end in a summary, not an error.
  ASSERT_TRUE(cycle.has_value()) << cycle.error().message();
  EXPECT_TRUE(cycle->links_not_nested_in_link.empty()) << "key 7 names the Link, below the cycle";

  // Key 7 is in the third node, and names a Span: the walk reached it.
  SafetyLimits two_objects;
  // Two objects allowed, while the tree below has three nodes (20, 21, 22).
  two_objects.max_object_count = 2;
  // Key 7 sits only in the last node, 22, and names element 31, so the expected finding can only
  // come from reaching that node.
  const auto three_nodes = run(with_tree({{20, "<< /Kids [21 0 R 22 0 R] >>"},
                                          {21, "<< /Nums [1 30 0 R] >>"},
                                          {22, "<< /Nums [7 31 0 R] >>"},
                                          {31, "<< /S /Span >>"}}),
                               true, two_objects);
  // Passing the object limit is not allowed to turn into an error.
  ASSERT_TRUE(three_nodes.has_value()) << three_nodes.error().message();
  EXPECT_EQ(three_nodes->links_not_nested_in_link,
            (std::vector<RuleFailure>{
                {PdfObjectId{10, 0},
                 "annotation 0 on page 1 is not nested within a Link structure element"}}));
}

// Builds one index from root 20 and checks that it answers every key the same way as the direct
// search.
TEST(Annotations, ParentTreeIndexAnswersAsTheSearch) {
  // Keys in /Kids order, the first occurrence of 3 wins; node 23 leads back to the root, whose
  // kids were all met already: the search for a key it cannot find ends without it.
  const auto fixture = load({}, {{20, "<< /Kids [21 0 R 22 0 R 23 0 R] >>"},
                                 {21, "<< /Nums [1 (a) 3 (b) /x (skipped) 4] >>"},
                                 {22, "<< /Nums [3 (c) 5 (d)] >>"},
                                 {23, "<< /Kids [20 0 R] /Nums [6 (e)] >>"}});
  // The fixture has no pages; this test reads objects straight from the document.
  const auto* tree = fixture.document.find(PdfObjectId{20, 0})->as_dictionary();
  ASSERT_NE(tree, nullptr);
  const SafetyLimits limits;
  // The index is built once and then queried for each key; the search walks the tree on each call.
  const ParentTreeIndex index(fixture.document, *tree, limits);
  // Key 9 is in no node, so both must report it absent (a null pointer inside a value result).
  for (const std::int64_t key : {1, 3, 4, 5, 6, 9}) {
    SCOPED_TRACE(key);
    const auto searched = find_number_tree_entry(fixture.document, *tree, key, limits);
    const auto indexed = index.find(key);
    ASSERT_TRUE(searched.has_value()) << searched.error().message();
    ASSERT_TRUE(indexed.has_value()) << indexed.error().message();
    // Presence must agree first; the values are then compared only when a value was found.
    ASSERT_EQ(*searched == nullptr, *indexed == nullptr);
    if (*searched != nullptr) {
      // `same_value` compares contents, since the two answers need not be the same object.
      EXPECT_TRUE(platform::same_value(**searched, **indexed));
    }
  }
  // Key 4 stands alone at the end of its /Nums, so the search goes on round the cycle, once.
  EXPECT_EQ(*index.find(4), nullptr);
  // 3 occurs in nodes 21 (b) and 22 (c); the first in /Kids order, node 21, wins.
  EXPECT_EQ(*(*index.find(3))->as_string(), "b");
  // 6 is held only by node 23, which is reached even though its own kid points back to the root.
  EXPECT_EQ(*(*index.find(6))->as_string(), "e");
}

// Shared objects are read once: a number-tree kid listed many times (its pairs met at its first
// visit, so a small object limit is not passed), an /Annots array that several pages name (its
// direct annotations judged for the first page only), and a role-map chain that many
// annotations' elements share (a cycle, so no Link type is reached).
TEST(Annotations, SharedObjectsAreReadOnce) {
  // Two objects allowed; root 20 lists kid 21 four times.
  SafetyLimits two_nodes;
  two_nodes.max_object_count = 2;
  // Both pages name /Annots array 40, holding two direct Links whose struct parents 1 and 2 map to
  // elements /A and /B; the role map sends A and B to each other.
  const auto fixture = load(
      {"/Tabs /S /Annots 40 0 R", "/Tabs /S /Annots 40 0 R"},
      {{20, "<< /Kids [21 0 R 21 0 R 21 0 R 21 0 R] >>"},
       {21, "<< /Nums [1 30 0 R 2 31 0 R] >>"},
       {30, "<< /S /A >>"},
       {31, "<< /S /B >>"},
       {40, "[<< /Subtype /Link /F 4 /StructParent 1 /Rect [10 10 20 20] /Contents (x) >> "
            "<< /Subtype /Link /F 4 /StructParent 2 /Rect [10 10 20 20] /Contents (x) >>]"}},
      "/StructTreeRoot << /ParentTree 20 0 R /RoleMap << /A /B /B /A >> >>");
  // Passes only if repeated visits to kid 21 are not counted against the limit of two.
  const auto summary = run(fixture, true, two_nodes);
  ASSERT_TRUE(summary.has_value()) << summary.error().message();
  // Only page 1 is reported, and with no object id, since both annotations are direct objects
  // inside the shared array.
  EXPECT_EQ(summary->links_not_nested_in_link,
            (std::vector<RuleFailure>{
                {std::nullopt,
                 "annotation 0 on page 1 is not nested within a Link structure element"},
                {std::nullopt,
                 "annotation 1 on page 1 is not nested within a Link structure element"}}));
}

// `rectangle` accepts any mix of integers and reals, but not three entries or a reference among
// the four.
TEST(Annotations, Rectangles) {
  using platform::PdfObject;
  const auto number = [](double value) { return PdfObject::real(value); };
  EXPECT_EQ(rectangle(PdfObject::array({number(1), PdfObject::integer(2), number(3), number(4)})),
            (Rectangle{1, 2, 3, 4}));
  EXPECT_EQ(rectangle(PdfObject::array({number(1), number(2), number(3)})), std::nullopt);
  EXPECT_EQ(
      rectangle(PdfObject::array({number(1), number(2), number(3), PdfObject::reference({5, 0})})),
      std::nullopt);
  // The corners are reordered so the lower-left comes first: {10, 20, 0, 5} becomes {0, 5, 10,
  // 20}.
  EXPECT_EQ(normalized_rectangle({10, 20, 0, 5}), (Rectangle{0, 5, 10, 20}));
}

// The checks of each annotation let go of what they read, and the parent tree's index and the
// role map are kept as copies: over a table that lets go of its objects the inspection finds
// what it finds over one that holds everything (the sanitizer build sees any view kept past the
// reads it points into). Annotations, elements and appearances are shared between pages.
TEST(AnnotationsLettingGo, FindWhatAnInspectionOverHeldObjectsFinds) {
  // Inside the page box, so the structure and contents checks apply.
  const std::string rect = "/Rect [10 10 20 20] ";
  // The flag from `expect_alike_when_letting_go` is passed on as `load_paged`'s last argument,
  // choosing which of the two tables is built.
  const auto load_both = [&](bool reading_again) {
    return testing::load_paged(
        "/StructTreeRoot 30 0 R",
        {"/Tabs /S /Annots [10 0 R 11 0 R 12 0 R]", "/Annots [10 0 R 13 0 R 14 0 R]",
         "/Annots 15 0 R"},
        {{10, "<< /Subtype /Link /F 4 " + rect + "/StructParent 0 /Contents (go) >>"},
         {11, "<< /Subtype /Link /F 4 " + rect + "/StructParent 1 >>"},
         {12, "<< /Subtype /Text /F 4 " + rect + "/StructParent 2 /AP << /N 16 0 R >> >>"},
         {13, "<< /Subtype /Text " + rect + "/StructParent 3 /AP << /N 16 0 R >> /CA 0.5 >>"},
         {14, "<< /Subtype /Widget /F 4 " + rect + "/FT /Btn /AP << /N 16 0 R >> >>"},
         {15, "[10 0 R 12 0 R]"},
         {16, "/Subtype /Form /BBox [0 0 1 1]", "q Q"},
         {30, "<< /ParentTree 31 0 R /RoleMap 32 0 R >>"},
         {31, "<< /Kids [33 0 R 34 0 R] >>"},
         {32, "<< /MyLink /Link /Note /MyNote /MyNote /Annot >>"},
         {33, "<< /Nums [0 35 0 R 1 36 0 R] >>"},
         {34, "<< /Nums [2 37 0 R 3 35 0 R] >>"},
         {35, "<< /S /MyLink >>"},
         {36, "<< /S /P >>"},
         {37, "<< /S /Note /Alt (a note) >>"}},
        reading_again);
  };
  // Runs the inspection over both loads and compares the `filled` maps, so any list that differs
  // fails the test.
  testing::expect_alike_when_letting_go(
      load_both, [](const testing::PagedDocument& document) { return run(document); },
      [](const auto& summary) { return filled(summary); });
}

}  // namespace
}  // namespace vorn::annotations
