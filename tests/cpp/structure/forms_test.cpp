/*
 * Tests the forms inspection on small documents that have one catalog, one page and extra numbered
 * objects. The covered checks are /NeedAppearances, dynamic XFA detection, the field tree walk
 * with its context text and depth, /TU language, and widget findings. Most cases run inspect
 * through run and check the FormSummary lists. Limit cases instead expect the whole run to end
 * with an error. Two tests call for_each_form_field directly to see the visit order, contexts and
 * depths.
 */
#include "structure/forms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <string>
#include <utility>
#include <vector>

#include "document/catalog.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"
#include "structure/context_text.hpp"
#include "structure/paged_fixture.hpp"

namespace vorn::forms {
namespace {

using platform::ReaderDocument;

using Object = fixtures::FixtureObject;

using Fixture = testing::PagedDocument;

// Catalog 1 with `catalog_entries`, one page 3 with `page` entries, then `objects`.
Fixture load(const std::string& catalog_entries, const std::string& page,
             const std::vector<Object>& objects = {}) {
  // The single page string becomes the one page's dictionary entries.
  return testing::load_paged(catalog_entries, {page}, objects);
}

PdfResult<FormSummary> run(const Fixture& fixture, const SafetyLimits& limits = {}) {
  // InspectionNeed::Required is passed on every run; SafetyLimits defaults unless a test lowers
  // one.
  return inspect(fixture.document, fixture.pages, limits, InspectionNeed::Required);
}

TEST(Forms, NeedAppearances) {
  struct Case {
    const char* value;
    bool finding;
  } cases[] = {{"false", false}, {"null", false}, {"9 0 R", false},
               {"true", true},   {"1", true},     {"/true", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto fixture =
        load("/AcroForm 5 0 R", "",
             {{5, std::string("<< /Fields [] /NeedAppearances ") + c.value + " >>"}});
    const auto summary = run(fixture);
    ASSERT_TRUE(summary.has_value());
    if (c.finding) {
      EXPECT_EQ(summary->invalid_need_appearances,
                (std::vector<RuleFailure>{
                    {PdfObjectId{5, 0},
                     "the catalog AcroForm has /NeedAppearances true or a non-boolean value"}}));
    } else {
      EXPECT_TRUE(summary->invalid_need_appearances.empty());
    }
  }
}

TEST(Forms, DynamicXfa) {
  // A form counts as dynamic only when a dynamicRender element's text is exactly "required". It
  // does not matter whether the element has a namespace prefix or sits under a default namespace.
  const std::string dynamic =
      "<template><subform><dynamicRender>required</dynamicRender></subform></template>";
  const std::string with_prefix =
      "<x:t xmlns:x=\"urn:a\"><x:dynamicRender>required</x:dynamicRender></x:t>";
  const std::string with_default = "<t xmlns=\"urn:b\"><dynamicRender>required</dynamicRender></t>";
  const std::string stat = "<config><dynamicRender>forbidden</dynamicRender></config>";
  struct Case {
    const char* name;
    std::string xfa;
    std::vector<Object> objects;
    bool dynamic;
  } cases[] = {
      {"a dynamic stream", "20 0 R", {{20, "", dynamic}}, true},
      {"a prefixed element", "20 0 R", {{20, "", with_prefix}}, true},
      {"a default namespace", "20 0 R", {{20, "", with_default}}, true},
      {"leading space",
       "20 0 R",
       {{20, "", "<a><dynamicRender> required</dynamicRender></a>"}},
       false},
      {"trailing space",
       "20 0 R",
       {{20, "", "<a><dynamicRender>required </dynamicRender></a>"}},
       false},
      {"other case",
       "20 0 R",
       {{20, "", "<a><dynamicRender>Required</dynamicRender></a>"}},
       false},
      {"split by a comment",
       "20 0 R",
       {{20, "", "<a><dynamicRender>requ<!-- -->ired</dynamicRender></a>"}},
       false},
      {"a document type declaration",
       "20 0 R",
       {{20, "", "<!DOCTYPE a><a><dynamicRender>required</dynamicRender></a>"}},
       false},
      {"not UTF-8",
       "20 0 R",
       {{20, "", "<a\xff><dynamicRender>required</dynamicRender></a\xff>"}},
       false},
      {"the config packet settles it",
       "[(preamble) 20 0 R (config) 21 0 R (template) 22 0 R]",
       {{20, "", dynamic}, {21, "", stat}, {22, "", dynamic}},
       false},
      {"config not a stream: every packet in order",
       "[(preamble) 20 0 R (config) 99 0 R (template) 22 0 R]",
       {{20, "", stat}, {22, "", dynamic}},
       true},
      {"a string is no packet list", "(xdp)", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = c.objects;
    // The AcroForm object 5 is added after the case's objects and points /XFA at the case's value.
    objects.push_back({5, "<< /Fields [] /XFA " + c.xfa + " >>"});
    const auto fixture = load("/AcroForm 5 0 R", "", objects);
    const auto summary = run(fixture);
    ASSERT_TRUE(summary.has_value());
    // Each AcroForm yields at most one dynamic form entry.
    EXPECT_EQ(summary->dynamic_xfa_forms.size(), c.dynamic ? 1U : 0U);
  }
}

// Decoding the 64-byte XFA stream against a limit of 16 does not produce a finding. It ends the
// run with xfa_decode_limit carrying that limit.
TEST(Forms, XfaBeyondTheDecodedSizeLimitEndsTheRun) {
  const auto fixture =
      load("/AcroForm << /XFA 20 0 R >>", "", {{20, "", std::string(64, 'x')}});
  SafetyLimits limits;
  limits.max_decoded_stream_size = 16;
  const auto summary = run(fixture, limits);
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error(), PdfError::xfa_decode_limit(16));
}

// XML beyond the bounds that hold under every limit was never read to its end: whether the form
// is dynamic is not known, and the run ends with the bound that stopped the reading. Within the
// bounds, the same form is read.
TEST(Forms, XfaBeyondAnXmlBoundEndsTheRun) {
  // nested wraps one dynamicRender element in the given number of <a> elements.
  const auto nested = [](int levels) {
    std::string text;
    for (int level = 0; level < levels; ++level) text += "<a>";
    text += "<dynamicRender>required</dynamicRender>";
    for (int level = 0; level < levels; ++level) text += "</a>";
    return text;
  };
  // many puts the given number of empty <b/> elements after one dynamicRender element. The node
  // bound falls between 99996 and 99997 of them.
  const auto many = [](int elements) {
    std::string text = "<t><dynamicRender>required</dynamicRender>";
    for (int element = 0; element < elements; ++element) text += "<b/>";
    return text + "</t>";
  };
  struct Case {
    const char* name;
    std::string xfa;
    std::optional<std::pair<std::string, std::uint64_t>> bound;
  } cases[] = {
      {"nested 127 levels deep", nested(127), std::nullopt},
      {"nested 128 levels deep", nested(128), std::pair{"XML nesting levels", 128}},
      {"99996 elements", many(99996), std::nullopt},
      {"99997 elements", many(99997), std::pair{"XML nodes", 100000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary = run(load("/AcroForm << /XFA 20 0 R >>", "", {{20, "", c.xfa}}));
    if (!c.bound) {
      ASSERT_TRUE(summary.has_value()) << summary.error().message();
      EXPECT_EQ(summary->dynamic_xfa_forms.size(), 1U);
      continue;
    }
    ASSERT_FALSE(summary.has_value());
    // The error names the XML quantity with " in an XFA stream" appended. Its bound is "internal
    // ceiling" rather than a SafetyLimits field.
    ASSERT_EQ(summary.error().kind(), PdfError::Kind::BoundExceeded);
    const auto& bound = std::get<PdfError::BoundExceeded>(summary.error().fields());
    EXPECT_EQ(bound.quantity, c.bound->first + " in an XFA stream");
    EXPECT_EQ(bound.limit, c.bound->second);
    EXPECT_EQ(bound.bound, "internal ceiling");
  }
}

TEST(Forms, FieldWalkAndTuLanguage) {
  // Field 10 (with /TU) twice in /Fields, its kid 11 with /T and /TU, its kid 12 without /T (a
  // Widget: not visited, nor its kid 13); a top-level entry 14 without /T is visited.
  const std::vector<Object> objects = {
      {5, "<< /Fields [10 0 R 14 0 R 10 0 R] >>"},
      {10, "<< /T (a) /TU (first) /Kids [12 0 R 11 0 R] >>"},
      {11, "<< /T (b) /TU (second) /Parent 10 0 R >>"},
      {12, "<< /TU (widget) /Kids [13 0 R] >>"},
      {13, "<< /T (c) /TU (under a widget) >>"},
      {14, "<< /TU (no name) >>"},
  };
  std::vector<std::string> visited;
  const auto fixture = load("/AcroForm 5 0 R", "", objects);
  const auto* acro_form = fixture.document.find(PdfObjectId{5, 0})->as_dictionary();
  const auto walk = for_each_form_field(
      fixture.document, *acro_form, SafetyLimits{},
      [&](const platform::PdfDictionary&, std::optional<PdfObjectId> id, std::string_view context,
          std::uint64_t depth) -> PdfResult<void> {
        // Each visit is recorded as "context object depth" so that order, naming and depth can be
        // checked in one comparison.
        visited.push_back(fmt::format("{} {} {}", context, id->object_number, depth));
        return {};
      });
  ASSERT_TRUE(walk.has_value());
  // Field 10 is visited once although /Fields lists it twice. Kid 11 is "child 1" because it comes
  // second in /Kids after 12. Entry 14 keeps its /Fields index 1, and depth is 0 at the top and 1
  // for a kid.
  EXPECT_EQ(visited,
            (std::vector<std::string>{"AcroForm field 0 10 0", "AcroForm field 0 child 1 11 1",
                                      "AcroForm field 1 14 0"}));

  const auto summary = run(fixture);
  ASSERT_TRUE(summary.has_value());
  // The three failures belong to the visited fields that have /TU (10, 11 and 14); 12 and 13 are
  // never visited.
  ASSERT_EQ(summary->tu_language_failures.size(), 3U);
  EXPECT_EQ(
      summary->tu_language_failures.front(),
      (RuleFailure{PdfObjectId{10, 0},
                   "AcroForm field 0 has /TU without an associated structure or catalog /Lang"}));
  // A catalog /Lang settles every field.
  const auto with_lang = run(load("/AcroForm 5 0 R /Lang (en)", "", objects));
  ASSERT_TRUE(with_lang.has_value());
  EXPECT_TRUE(with_lang->tu_language_failures.empty());
}

TEST(Forms, FieldTreeDeeperThanTheLimitEndsTheRun) {
  std::vector<Object> objects = {{5, "<< /Fields [10 0 R] >>"}};
  // This builds the chain 10 through 15, each naming the next as its kid, and ends at leaf 16,
  // which is visited at depth 6.
  for (int level = 0; level < 6; ++level) {
    objects.push_back(
        {10 + level, fmt::format("<< /T (f{}) /Kids [{} 0 R] >>", level, 11 + level)});
  }
  objects.push_back({16, "<< /T (leaf) >>"});
  const auto fixture = load("/AcroForm 5 0 R", "", objects);
  SafetyLimits limits;
  limits.max_reference_depth = 5;
  const auto summary = run(fixture, limits);
  ASSERT_FALSE(summary.has_value());
  // A limit of 5 is below the leaf's depth of 6, so the run fails. A limit of 6 lets it pass, so a
  // depth equal to the limit is allowed.
  EXPECT_EQ(summary.error(), PdfError::reference_depth(5));
  limits.max_reference_depth = 6;
  EXPECT_TRUE(run(fixture, limits).has_value());
}

// Under lifted limits a chain of fields nests as deep as it goes; each context keeps its head
// and latest steps within the context length, so the walk stays linear.
TEST(Forms, DeepFieldChainsKeepShortContexts) {
  constexpr int kDepth = 3000;
  // This chain spans objects 10 through 3009; each one except the last has the next as its only
  // kid.
  std::vector<Object> objects = {{5, "<< /Fields [10 0 R] >>"}};
  for (int level = 0; level < kDepth; ++level) {
    objects.push_back({10 + level, level + 1 < kDepth
                                       ? fmt::format("<< /T (f) /Kids [{} 0 R] >>", 11 + level)
                                       : std::string("<< /T (leaf) >>")});
  }
  const auto fixture = load("/AcroForm 5 0 R", "", objects);
  const auto* acro_form = fixture.document.find(PdfObjectId{5, 0})->as_dictionary();
  std::size_t longest = 0;
  std::string deepest;
  const auto walk = for_each_form_field(
      fixture.document, *acro_form, unlimited_limits(),
      [&](const platform::PdfDictionary&, std::optional<PdfObjectId>, std::string_view context,
          std::uint64_t) -> PdfResult<void> {
        longest = std::max(longest, context.size());
        // Overwritten on each visit, so it ends holding the context of the last field reached, the
        // leaf at the bottom of the chain.
        deepest = context;
        return {};
      });
  ASSERT_TRUE(walk.has_value()) << walk.error().message();
  EXPECT_LE(longest, context_text::kContextTextBytes);
  // The shortened context still starts with the top steps and ends with the latest ones.
  EXPECT_TRUE(deepest.starts_with("AcroForm field 0 child 0 child 0")) << deepest;
  EXPECT_TRUE(deepest.ends_with(" child 0 child 0")) << deepest;
}

TEST(Forms, Widgets) {
  struct Case {
    const char* name;
    std::string widget;
    std::vector<std::string> findings;  // initials: N nesting, T /TU-/Alt, A appearance
    std::vector<Object> objects = {};
  };
  // The normal appearance points at object 30, which is added below as an empty stream.
  const std::string ap = "/AP << /N 30 0 R >>";
  const Case cases[] = {
      {"visible, no structure, no /TU", "/Rect [10 10 20 20] /F 4 " + ap, {"N", "T"}},
      {"hidden without /AP", "/Rect [10 10 20 20] /F 2", {"A"}},
      {"outside the crop box without /AP", "/Rect [200 200 220 220] /F 4", {"A"}},
      {"/AP as a stream", "/Rect [200 200 220 220] /AP 30 0 R", {"A"}},
      {"zero rectangle", "/Rect [10 10 10 10] /F 2", {}},
      {"almost zero rectangle", "/Rect [10 10 10 10.5] /F 2", {"A"}},
      {"zero rectangle with a reference", "/Rect [10 10 10 31 0 R] /F 2", {"A"}, {{31, "10"}}},
      {"own /TU", "/Rect [10 10 20 20] /F 4 /TU (name) " + ap, {"N"}},
      {"own /TU under a field without one",
       "/Rect [10 10 20 20] /F 4 /TU (name) /Parent 32 0 R " + ap,
       {"N", "T"},
       {{32, "<< /FT /Tx /T (f) >>"}}},
      {"the field's /TU",
       "/Rect [10 10 20 20] /F 4 /Parent 32 0 R " + ap,
       {"N"},
       {{32, "<< /FT /Tx /T (f) /TU (name) >>"}}},
      {"in a Form element with /Alt",
       "/Rect [10 10 20 20] /F 4 /StructParent 3 " + ap,
       {},
       {{33, "<< /S /Form /Alt (input) >>"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = c.objects;
    objects.push_back({30, "", ""});
    objects.push_back({20, "<< /Type /Annot /Subtype /Widget " + c.widget + " >>"});
    // The Text annotation 21 is never reported, because the checks apply only to widgets.
    objects.push_back({21, "<< /Subtype /Text /Rect [10 10 20 20] >>"});
    // /Annots lists widget 20 twice; the size check below expects at most one finding per list, so
    // the repeat is not reported again.
    const auto fixture = load("/StructTreeRoot << /ParentTree << /Nums [3 33 0 R] >> >>",
                              "/Annots [20 0 R 21 0 R 20 0 R]", objects);
    const auto summary = run(fixture);
    ASSERT_TRUE(summary.has_value());
    std::vector<std::string> found;
    if (!summary->widgets_not_nested_in_form.empty()) found.push_back("N");
    if (!summary->widgets_missing_tu_or_alt.empty()) found.push_back("T");
    if (!summary->widgets_without_appearances.empty()) found.push_back("A");
    EXPECT_EQ(found, c.findings);
    for (const auto* list :
         {&summary->widgets_not_nested_in_form, &summary->widgets_missing_tu_or_alt,
          &summary->widgets_without_appearances}) {
      for (const auto& finding : *list) {
        EXPECT_EQ(finding.object_id, (PdfObjectId{20, 0}));
        // Widgets are counted from 0 and pages from 1 in the description.
        EXPECT_TRUE(finding.description.starts_with("Widget annotation 0 on page 1 "))
            << finding.description;
      }
      EXPECT_LE(list->size(), 1U);
    }
  }
}

}  // namespace
}  // namespace vorn::forms
