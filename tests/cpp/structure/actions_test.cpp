/*
 * Checks the action inspection on small paged fixtures. load builds the catalog, one page and
 * extra objects, run calls inspect with InspectionNeed::Required, and findings flattens an
 * ActionSummary into "list: description" strings through the member-pointer map kLists. The table
 * test covers catalog, page, annotation, outline, name-tree and form-field owners. Each case runs
 * twice, once over held objects and once over a table that lets go of each page's objects. Further
 * tests pin object ids and contexts, SafetyLimits bounds, the media-clip /Alt check, walk depth,
 * cycles, and matching results between held and released tables.
 */
#include "structure/actions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "document/catalog.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"
#include "structure/context_text.hpp"
#include "structure/paged_fixture.hpp"

namespace vorn::actions {
namespace {

using platform::ReaderDocument;

using Object = fixtures::FixtureObject;

using Fixture = testing::PagedDocument;

// Catalog 1 with `catalog_entries`, one page 3 with `page` entries, then `objects`.
Fixture load(const std::string& catalog_entries, const std::string& page = "",
             const std::vector<Object>& objects = {}, bool reading_again = false) {
  // The single page string becomes a one-element page list.
  return testing::load_paged(catalog_entries, {page}, objects, reading_again);
}

// Default SafetyLimits give the reference depth of 256 that DepthOfTheWalk expects. Required makes
// inspect report failures, such as exceeded bounds, as errors.
PdfResult<ActionSummary> run(const Fixture& fixture, const SafetyLimits& limits = {}) {
  return inspect(fixture.document, fixture.pages, limits, InspectionNeed::Required);
}

using List = std::vector<RuleFailure> ActionSummary::*;
// std::map orders lists by name, so findings emits them alphabetically. For example,
// catalog_with_additional_actions comes before invalid_action_types.
const std::map<std::string, List> kLists = {
    {"invalid_action_types", &ActionSummary::invalid_action_types},
    {"invalid_action_types_pdfa2", &ActionSummary::invalid_action_types_pdfa2},
    {"invalid_named_actions", &ActionSummary::invalid_named_actions},
    {"widgets_with_actions", &ActionSummary::widgets_with_actions},
    {"widgets_with_additional_actions", &ActionSummary::widgets_with_additional_actions},
    {"fields_with_additional_actions", &ActionSummary::fields_with_additional_actions},
    {"catalog_with_additional_actions", &ActionSummary::catalog_with_additional_actions},
    {"pages_with_additional_actions", &ActionSummary::pages_with_additional_actions},
    {"outline_entries", &ActionSummary::outline_entries},
    {"file_specs_with_embedded_files", &ActionSummary::file_specs_with_embedded_files},
    {"file_specs_missing_f_or_uf", &ActionSummary::file_specs_missing_f_or_uf},
    {"file_specs_missing_or_empty_f_or_uf", &ActionSummary::file_specs_missing_or_empty_f_or_uf},
    {"media_clips_missing_ct", &ActionSummary::media_clips_missing_ct},
    {"media_clips_missing_alt", &ActionSummary::media_clips_missing_alt},
};

// Every finding as "list: description".
std::vector<std::string> findings(const ActionSummary& summary) {
  // Within each list, entries keep the order the summary holds them in.
  std::vector<std::string> result;
  for (const auto& [name, list] : kLists) {
    for (const auto& finding : summary.*list) {
      // Only a finding seen more than once gets a count. With occurrences of 2 the text ends " (2
      // times)"; with 1 nothing is added.
      result.push_back(name + ": " + finding.description +
                       (finding.occurrences > 1
                            ? " (" + std::to_string(finding.occurrences) + " times)"
                            : std::string()));
    }
  }
  return result;
}

// Launch fails both type lists, while GoToE fails only invalid_action_types. /Print is flagged as
// a named action but /NextPage is not. Unknown triggers such as /XX give nothing, and a /Next
// array is walked like a single /Next.
TEST(Actions, EachOwnerAndEachCheck) {
  struct Case {
    const char* name;
    std::string catalog;
    std::string page;
    std::vector<Object> objects;
    std::vector<std::string> expected;
  };
  // Object 20 is the clip's dictionary and lacks /CT. Its /Alt holds only a language with no text.
  const std::string clip = "/S /Rendition /R << /S /MR /C 20 0 R >>";
  // In the rendition case both renditions point at object 20, but the clip findings appear once,
  // with the /OpenAction context. The shared action 12 in the widget case is judged once, at
  // annotation 0's /A.
  const Case cases[] = {
      {"a destination as /OpenAction", "/OpenAction [3 0 R /Fit]", "", {}, {}},
      {"Launch as /OpenAction",
       "/OpenAction << /S /Launch >>",
       "",
       {},
       {"invalid_action_types: catalog /OpenAction has a missing or forbidden /S",
        "invalid_action_types_pdfa2: catalog /OpenAction has a missing or forbidden /S"}},
      {"GoToE",
       "/OpenAction << /S /GoToE >>",
       "",
       {},
       {"invalid_action_types: catalog /OpenAction has a missing or forbidden /S"}},
      {"named actions",
       "/OpenAction << /S /Named /N /Print /Next [<< /S /Named /N /NextPage >>] >>",
       "",
       {},
       {"invalid_named_actions: catalog /OpenAction has a missing or forbidden named action /N"}},
      {"catalog /AA in trigger order",
       "/AA << /DP << /S /Launch >> /WC << /S /JavaScript >> /XX << /S /Foo >> >>",
       "",
       {},
       {"invalid_action_types: catalog /AA /WC has a missing or forbidden /S",
        "invalid_action_types: catalog /AA /DP has a missing or forbidden /S",
        "invalid_action_types_pdfa2: catalog /AA /WC has a missing or forbidden /S",
        "invalid_action_types_pdfa2: catalog /AA /DP has a missing or forbidden /S",
        "catalog_with_additional_actions: document catalog contains /AA"}},
      {"page /AA as a stream is ignored",
       "",
       "/AA 21 0 R",
       {{21, "/O << /S /Launch >>", ""}},
       {"pages_with_additional_actions: page 1 contains /AA"}},
      {"rendition media clips",
       "/OpenAction << " + clip + " /Next << " + clip + " >> >>",
       "",
       {{20, "<< /Alt [(en)] >>"}},
       {"invalid_action_types: catalog /OpenAction has a missing or forbidden /S",
        "invalid_action_types: catalog /OpenAction /Next has a missing or forbidden /S",
        "invalid_action_types_pdfa2: catalog /OpenAction has a missing or forbidden /S",
        "invalid_action_types_pdfa2: catalog /OpenAction /Next has a missing or forbidden /S",
        "media_clips_missing_ct: catalog /OpenAction media clip is missing /CT",
        "media_clips_missing_alt: catalog /OpenAction media clip is missing /Alt or /Alt has an "
        "incorrect value"}},
      {"an embedded file reached by GoToR",
       "/OpenAction << /S /GoToR /F << /F (a.pdf) /EF << /F 22 0 R >> >> >>",
       "",
       {{22, "", ""}},
       {"file_specs_with_embedded_files: catalog /OpenAction /F contains an EF entry",
        "file_specs_missing_f_or_uf: catalog /OpenAction /F embedded-file specification is missing "
        "/F or /UF",
        "file_specs_missing_or_empty_f_or_uf: catalog /OpenAction /F embedded-file specification "
        "is missing or has an "
        "empty /F or /UF"}},
      {"widgets and shared actions",
       "",
       "/Annots [10 0 R 11 0 R]",
       {{10, "<< /Subtype /Widget /A 12 0 R /AA << /Fo 12 0 R >> >>"},
        {11, "<< /Subtype /Link /A 12 0 R >>"},
        {12, "<< /S /Launch >>"}},
       {"invalid_action_types: annotation 0 on page 1 /A has a missing or forbidden /S",
        "invalid_action_types_pdfa2: annotation 0 on page 1 /A has a missing or forbidden /S",
        "widgets_with_actions: annotation 0 on page 1 is a Widget containing /A",
        "widgets_with_additional_actions: annotation 0 on page 1 is a Widget containing /AA"}},
      {"outline order and actions",
       "/Outlines << /First 30 0 R >>",
       "",
       {{30, "<< /A << /S /Launch >> /First 31 0 R /Next 32 0 R >>"},
        {31, "<< >>"},
        {32, "<< /A 33 0 R >>"},
        {33, "/S /JavaScript", ""}},
       {"invalid_action_types: outline item /A has a missing or forbidden /S",
        "invalid_action_types: outline item sibling /A has a missing or forbidden /S",
        "invalid_action_types_pdfa2: outline item /A has a missing or forbidden /S",
        "invalid_action_types_pdfa2: outline item sibling /A has a missing or forbidden /S",
        "outline_entries: outline item is an outline entry",
        "outline_entries: outline item child is an outline entry (2 times)"}},
      {"the JavaScript name tree, its kids and /Next chains",
       "/Names << /JavaScript << /Kids [50 0 R] >> >>",
       "",
       {{50,
         "<< /Names [(init) << /S /JavaScript /JS (1) /Next << /S /Launch >> >> (lib) 51 0 R] >>"},
        {51, "<< /S /JavaScript /JS (2) >>"}},
       {"invalid_action_types: JavaScript name tree entry (init) has a missing or forbidden /S",
        "invalid_action_types: JavaScript name tree entry (init) /Next has a missing or forbidden "
        "/S",
        "invalid_action_types: JavaScript name tree entry (lib) has a missing or forbidden /S",
        "invalid_action_types_pdfa2: JavaScript name tree entry (init) has a missing or forbidden "
        "/S",
        "invalid_action_types_pdfa2: JavaScript name tree entry (init) /Next has a missing or "
        "forbidden /S",
        "invalid_action_types_pdfa2: JavaScript name tree entry (lib) has a missing or forbidden "
        "/S"}},
      {"a name dictionary given as a stream holds no scripts",
       "/Names 52 0 R",
       "",
       {{52, "/JavaScript << /Names [(a) << /S /JavaScript >>] >>", ""}},
       {}},
      {"field /AA as a stream",
       "/AcroForm << /Fields [40 0 R] >>",
       "",
       {{40, "<< /T (f) /AA 41 0 R /Kids [42 0 R] >>"},
        {41, "/K << /S /JavaScript >>", ""},
        {42, "<< /T (g) /AA << /V << /S /GoTo >> >> >>"}},
       {"invalid_action_types: AcroForm field 0 /AA /K has a missing or forbidden /S",
        "invalid_action_types_pdfa2: AcroForm field 0 /AA /K has a missing or forbidden /S",
        "fields_with_additional_actions: AcroForm field 0 contains /AA",
        "fields_with_additional_actions: AcroForm field 0 child 0 contains /AA"}},
  };
  // Each case names itself through SCOPED_TRACE so failures say which owner broke.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Also with a table that lets go of each page's objects when the page is done.
    for (const bool reading_again : {false, true}) {
      const auto summary = run(load(c.catalog, c.page, c.objects, reading_again));
      ASSERT_TRUE(summary.has_value()) << summary.error().message();
      // Findings come list by list (lists in name order), each list in walk order.
      auto expected = c.expected;
      // Sorting by the prefix before ':' matches kLists' name order. The sort is stable, so walk
      // order within a list stays as written in the case.
      std::ranges::stable_sort(expected, {}, [](const std::string& finding) {
        return finding.substr(0, finding.find(':'));
      });
      // The streamed label tells which of the two tables produced a mismatch.
      EXPECT_EQ(findings(*summary), expected) << (reading_again ? "read again" : "held");
    }
  }
}

// Action 12 is reachable from the catalog /OpenAction and from the page /AA /O. Widget 10 appears
// twice in /Annots.
TEST(Actions, ObjectIdsAndContexts) {
  for (const bool reading_again : {false, true}) {
    SCOPED_TRACE(reading_again ? "read again" : "held");
    const auto fixture = load(
        "/OpenAction 12 0 R", "/AA << /O 12 0 R >> /Annots [10 0 R 10 0 R]",
        {{10, "<< /Subtype /Widget /A << /S /URI >> >>"}, {12, "<< /S /Launch >>"}}, reading_again);
    const auto summary = run(fixture);
    ASSERT_TRUE(summary.has_value());
    // The shared action is judged once, at the catalog; the Widget listed twice once.
    EXPECT_EQ(summary->invalid_action_types,
              (std::vector<RuleFailure>{
                  {PdfObjectId{12, 0}, "catalog /OpenAction has a missing or forbidden /S"}}));
    // The widget's own /S /URI action is allowed, so the widget shows up only in
    // widgets_with_actions.
    EXPECT_EQ(summary->widgets_with_actions,
              (std::vector<RuleFailure>{
                  {PdfObjectId{10, 0}, "annotation 0 on page 1 is a Widget containing /A"}}));
    // Page findings carry the page object's id, 3 0 in this fixture.
    EXPECT_EQ(summary->pages_with_additional_actions,
              (std::vector<RuleFailure>{{PdfObjectId{3, 0}, "page 1 contains /AA"}}));
  }
}

// four_steps allows only four objects in the name-tree walk. scripts counts occurrences in
// invalid_action_types.
TEST(Actions, JavaScriptNameTreeWithinBounds) {
  SafetyLimits four_steps;
  four_steps.max_object_count = 4;
  struct Case {
    const char* name;
    std::vector<Object> objects;
    SafetyLimits limits;
    std::optional<PdfError> error;
    // scripts is 2 in the second case: script 54 once, plus the inline dictionary under (c). It is
    // unused when an error is expected.
    std::uint64_t scripts;
  } cases[] = {
      // Each is walked once: met again among its own descendants, it adds nothing.
      {"kids that name each other",
       {{50, "<< /Kids [51 0 R] >>"}, {51, "<< /Kids [50 0 R] /Names [(a) 52 0 R] >>"},
        {52, "<< /S /JavaScript >>"}},
       {},
       std::nullopt,
       1},
      // Node 51 and the /Names array 53 are read once; the script 54 is judged once.
      {"shared kids and values",
       {{50, "<< /Kids [51 0 R 51 0 R 52 0 R] >>"},
        {51, "<< /Names 53 0 R >>"},
        {52, "<< /Names 53 0 R >>"},
        {53, "[(a) 54 0 R (b) 54 0 R (c) << /S /JavaScript >>]"},
        {54, "<< /S /JavaScript >>"}},
       {},
       std::nullopt,
       2},
      {"more nodes and values than objects allowed",
       {{50, "<< /Kids [51 0 R] >>"}, {51, "<< /Names [(a) 1 (b) 2 (c) 3] >>"}},
       four_steps,
       PdfError::bound_exceeded("name-tree nodes and values", 4, "max_object_count"),
       0},
  };
  // The numbers in the third case are not actions. Nodes 50 and 51 plus the three values exceed
  // the four allowed, and the walk fails with a bound error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case hangs its tree under /Names /JavaScript at object 50.
    const auto summary = run(load("/Names << /JavaScript 50 0 R >>", "", c.objects), c.limits);
    if (c.error) {
      ASSERT_FALSE(summary.has_value());
      EXPECT_EQ(summary.error(), *c.error);
    } else {
      ASSERT_TRUE(summary.has_value()) << summary.error().message();
      // occurrence_count adds up occurrences across entries, so merged duplicates still count.
      EXPECT_EQ(occurrence_count(summary->invalid_action_types), c.scripts);
    }
  }
}

// Only an array of language/text pairs with non-empty text is correct. An empty array passes; a
// lone language, an empty text or a plain string fails. A name used as the language and a
// reference to the string object 21 also pass.
TEST(Actions, MediaClipAlt) {
  struct Case {
    const char* alt;
    bool correct;
  } cases[] = {{"[(en) (Caption)]", true}, {"[]", true},         {"[(en)]", false},
               {"[(en) ()]", false},       {"(Caption)", false}, {"[/en 21 0 R]", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alt);
    const auto fixture =
        load("", "", {{20, std::string("<< /Alt ") + c.alt + " >>"}, {21, "(text)"}});
    // Object 20 is looked up directly and checked without running the full inspection.
    const auto* clip = fixture.document.find(PdfObjectId{20, 0})->as_dictionary();
    EXPECT_EQ(has_correct_media_clip_alt(fixture.document, *clip, SafetyLimits{}), c.correct);
  }
}

TEST(Actions, DepthOfTheWalk) {
  // 300 outline items side by side pass: siblings stand at one depth, and their contexts (here
  // the one the last item's action carries) are held to the context length, their latest steps
  // kept. The entries keep the first item and the first that differs, and count all 300.
  std::vector<Object> items;
  // Item 100+i links to 101+i through /Next, and only the last item, 399, carries a Launch action.
  for (int index = 0; index < 300; ++index) {
    items.push_back({100 + index, index + 1 < 300 ? fmt::format("<< /Next {} 0 R >>", 101 + index)
                                                  : "<< /A << /S /Launch >> >>"});
  }
  // With default limits, 300 siblings pass because siblings stand at one depth.
  const auto flat = run(load("/Outlines << /First 100 0 R >>", "", items));
  ASSERT_TRUE(flat.has_value()) << flat.error().message();
  // The 300 outline entries collapse into two: the first item, and the first description that
  // differs, which carries the rest of the count.
  ASSERT_EQ(flat->outline_entries.size(), 2U);
  EXPECT_EQ(flat->outline_entries[0],
            (RuleFailure{PdfObjectId{100, 0}, "outline item is an outline entry"}));
  EXPECT_EQ(flat->outline_entries[1].description, "outline item sibling is an outline entry");
  EXPECT_EQ(occurrence_count(flat->outline_entries), 300U);
  ASSERT_EQ(flat->invalid_action_types.size(), 1U);
  constexpr std::string_view kFinding = " has a missing or forbidden /S";
  const std::string& last = flat->invalid_action_types.front().description;
  // The context part is capped at kContextTextBytes, so the description can add at most the
  // finding text.
  EXPECT_LE(last.size(), context_text::kContextTextBytes + kFinding.size());
  EXPECT_TRUE(last.starts_with("outline item sibling sibling")) << last;
  // The middle of the long sibling chain is dropped and marked with " ... ", while the start and
  // the latest steps stay.
  EXPECT_NE(last.find(" ... sibling sibling"), std::string::npos) << last;
  EXPECT_TRUE(last.ends_with(" sibling sibling /A" + std::string(kFinding))) << last;
  // 300 items each the /First of the one before nest past the reference depth.
  std::vector<Object> nested;
  // Here each item is the /First of the one before, so the depth grows with every step until it
  // passes 256.
  for (int index = 0; index < 300; ++index) {
    nested.push_back(
        {100 + index, index + 1 < 300 ? fmt::format("<< /First {} 0 R >>", 101 + index) : "<< >>"});
  }
  const auto deep = run(load("/Outlines << /First 100 0 R >>", "", nested));
  ASSERT_FALSE(deep.has_value());
  // Exceeding the depth fails the whole inspection instead of giving a partial summary.
  EXPECT_EQ(deep.error(), PdfError::reference_depth(256));
  // The same chain of /Next actions, and an outline cycle that the seen set cuts.
  std::vector<Object> actions;
  // A /Next chain of 300 GoTo actions deepens the walk in the same way and fails with the same
  // error.
  for (int index = 0; index < 300; ++index) {
    actions.push_back({100 + index, index + 1 < 300
                                        ? fmt::format("<< /S /GoTo /Next {} 0 R >>", 101 + index)
                                        : "<< /S /GoTo >>"});
  }
  const auto chain = run(load("/OpenAction 100 0 R", "", actions));
  ASSERT_FALSE(chain.has_value());
  EXPECT_EQ(chain.error(), PdfError::reference_depth(256));
  // unlimited_limits lifts the depth bound, and the same chain completes.
  const auto unlimited = run(load("/OpenAction 100 0 R", "", actions), unlimited_limits());
  ASSERT_TRUE(unlimited.has_value());
  // Items 30 and 31 name each other through /Next. The seen set stops the walk after each has been
  // met once.
  const auto cycle = run(load("/Outlines << /First 30 0 R >>", "",
                              {{30, "<< /Next 31 0 R >>"}, {31, "<< /Next 30 0 R >>"}}));
  ASSERT_TRUE(cycle.has_value());
  // Each of the two items counts once, even though the loop could go on forever.
  EXPECT_EQ(occurrence_count(cycle->outline_entries), 2U);
}

// The inspection lets go of what each page and each step of its walk reads, and reads it again
// where it meets it again: it finds what it finds over a table that holds everything (the
// sanitizer build sees any view kept past the reads it points into). Outline items, actions
// and annotations are shared between owners and pages.
TEST(ActionsLettingGo, FindWhatAnInspectionOverHeldObjectsFinds) {
  // Three pages share annotation array 20 and annotation 21. Action 12 is reached from outlines,
  // the catalog, page /AA, widgets, a link and a form field, and action 13 from /Next, outline
  // items and a link. This spreads the shared reads across pages and owners.
  const auto load_both = [](bool reading_again) {
    return testing::load_paged(
        "/Outlines 10 0 R /OpenAction 12 0 R /AcroForm 23 0 R /Names << /JavaScript 26 0 R >>",
        {"/AA << /O 12 0 R /C << /S /Launch /Next 13 0 R >> >> /Annots 20 0 R", "/Annots 20 0 R",
         "/Annots [21 0 R << /Subtype /Link /A 12 0 R >> 22 0 R]"},
        {{10, "<< /First 11 0 R /Last 15 0 R >>"},
         {11, "<< /Title (a) /A 12 0 R /First 14 0 R /Next 15 0 R >>"},
         {12, "<< /S /Named /N /Print /Next [13 0 R << /S /URI >>] >>"},
         {13, "<< /S /GoToR /F << /Type /Filespec /F (x.pdf) /EF << /F 16 0 R >> >> >>"},
         {14, "<< /Title (b) /A << /S /Launch >> /Next 15 0 R >>"},
         {15, "<< /Title (c) /A 13 0 R /First 14 0 R >>"},
         {16, "/Type /EmbeddedFile", "abc"},
         {20, "[21 0 R 22 0 R]"},
         {21, "<< /Subtype /Widget /A << /S /JavaScript >> /AA << /E 12 0 R >> >>"},
         {22, "<< /Subtype /Link /A 13 0 R >>"},
         {23, "<< /Fields [24 0 R] >>"},
         {24, "<< /FT /Tx /T (f) /AA << /K 12 0 R >> /Kids [25 0 R] >>"},
         {25, "<< /T (g) /Parent 24 0 R /AA << /F << /S /Launch >> >> >>"},
         {26, "<< /Names [(js) 27 0 R] >>"},
         {27, "<< /S /JavaScript /JS (x) >>"}},
        reading_again);
  };
  // The held and let-go runs are compared through the same findings strings, so any difference in
  // lists, order or counts shows up.
  testing::expect_alike_when_letting_go(
      load_both, [](const testing::PagedDocument& document) { return run(document); },
      [](const auto& summary) { return findings(summary); });
}

}  // namespace
}  // namespace vorn::actions
