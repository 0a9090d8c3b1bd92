// Nested content: form XObjects, images with masks and alternates, tiling and shading patterns,
// Type 3 glyph procedures and annotation appearances, with the bounds that keep hostile nesting
// finite.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/content_executor.hpp"

#include "../document/inspection_fixture.hpp"
#include "agreed_outcome.hpp"
#include "pdf_builder.hpp"

namespace vorn {
namespace {

using Object = fixtures::FixtureObject;

// One page (3) under the page tree (2) with its content stream (4); the page dictionary gets
// `page_entries`, the other objects are written as given.
struct NestedFile {
  std::string content;
  std::string page_entries = "/Resources << >>";
  std::vector<Object> objects = {};
};

std::string build(const NestedFile& file) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + file.page_entries + " >>");
  pdf.stream(4, "", file.content);
  pdf.objects(file.objects);
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

PdfResult<ContentExecutionSummary> run(const NestedFile& file, const SafetyLimits& limits = {}) {
  const auto bytes = build(file);
  auto loaded = testing::load_fixture(bytes, limits);
  EXPECT_TRUE(loaded);
  if (!loaded) return std::unexpected(PdfError::unexpected_object("fixture"));
  const std::vector<PageEntry> pages{PageEntry::indirect({3, 0})};
  content_support::DecodedContentCache cache;
  return content_support::execute_content(loaded->document, pages, cache, {}, limits,
                                          bytes.size());
}

ContentExecutionSummary summary_of(const NestedFile& file, const SafetyLimits& limits = {}) {
  auto result = run(file, limits);
  EXPECT_TRUE(result) << (result ? "" : result.error().message());
  return result ? std::move(*result) : ContentExecutionSummary{};
}

std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
  std::vector<std::string> out;
  for (const auto& failure : failures) out.push_back(failure.description);
  return out;
}

std::vector<std::string> contexts(const ContentExecutionSummary& summary) {
  std::vector<std::string> out;
  for (const auto& selection : summary.selected_color_spaces) out.push_back(selection.context);
  return out;
}

XObjectUse use_of(const ContentExecutionSummary& summary, const ResourceKey& key) {
  const auto found = summary.xobjects.find(key);
  EXPECT_NE(found, summary.xobjects.end());
  return found != summary.xobjects.end() ? found->second
                                         : XObjectUse{key, platform::PdfObject::null()};
}

constexpr const char* kForm = "/Type /XObject /Subtype /Form /BBox [0 0 1 1]";

TEST(NestedForms, RunWithTheirOwnResourcesAndContext) {
  const auto summary = summary_of(
      {"/Fm Do /Fm Do /Fm Do",
       "/Resources << /XObject << /Fm 10 0 R >> /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 "
       "<000000>] >> >>",
       {{10, fmt::format("{} /Resources << /ColorSpace << /CS1 /DeviceCMYK >> >>", kForm),
         "/CS1 cs /CS0 CS foo"}}});
  const auto use = use_of(summary, ResourceKey::indirect({10, 0}));
  EXPECT_EQ(use.occurrences, 3U);
  EXPECT_TRUE(use.painted);
  EXPECT_EQ(summary.form_xobjects.at({10, 0}).references, 3U);
  EXPECT_EQ(contexts(summary),
            (std::vector<std::string>{"page 1/XObject /Fm/cs", "page 1/XObject /Fm/CS"}));
  EXPECT_EQ(summary.undefined_operators.at("foo"), "page 1/XObject /Fm");
  EXPECT_EQ(texts(summary.inherited_resources),
            (std::vector<std::string>{
                "page 1/XObject /Fm refers to resources inherited from its page: /CS0"}));

  SafetyLimits two;
  two.max_form_invocations = 2;
  const auto limited = run(
      {"/Fm Do /Fm Do /Fm Do", "/Resources << /XObject << /Fm 10 0 R >> >>", {{10, kForm, "0 g"}}},
      two);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind(), PdfError::Kind::FormInvocationLimit);
  EXPECT_EQ(std::get<PdfError::FormInvocationLimit>(limited.error().fields()).limit, 2U);
}

// Nested content without resources of its own looks its names up in those of the content that
// paints it, then in the page's, and inherits every name it finds so: it uses the font its
// painter holds, wherever it is painted from. Content with resources of its own sees only those
// and the page's.
TEST(NestedResources, ContentWithoutResourcesInheritsThoseOfItsPainter) {
  struct Case {
    const char* name;
    NestedFile file;
    std::vector<std::string> inherited;
    std::vector<std::string> fonts;
    std::vector<std::string> missing = {};
  };
  const std::string text = "BT /F0 1 Tf (a) Tj ET";
  const Object helvetica = {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  // A Type 3 font (13) whose glyph /a (14) runs `glyph`, with `resources` when given.
  const auto type3 = [](std::string resources, std::string glyph) {
    return std::vector<Object>{
        {13, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
             "/CharProcs << /a 14 0 R >> /Encoding << /Differences [97 /a] >> " +
                 resources + " >>"},
        {14, "", "1 0 d0 " + glyph}};
  };
  const auto with = [](std::vector<Object> objects, std::vector<Object> more) {
    objects.insert(objects.end(), more.begin(), more.end());
    return objects;
  };
  const std::string from_a = "page 1/XObject /A/XObject /I refers to resources inherited from ";
  const Case cases[] = {
      {"a form painted from a form",
       {"/A Do",
        "/Resources << /XObject << /A 10 0 R >> >>",
        {{10, fmt::format("{} /Resources << /Font << /F0 20 0 R >> /XObject << /I 11 0 R >> >>",
                          kForm),
          "/I Do"},
         {11, kForm, text},
         helvetica}},
       {from_a + "the content that paints it: /F0"},
       {"font object 20 0"}},
      {"a form painted from a form that has none either",
       {"/A Do",
        "/Resources << /XObject << /A 10 0 R /I 11 0 R >> /Font << /F0 20 0 R >> >>",
        {{10, kForm, "/I Do"}, {11, kForm, text}, helvetica}},
       {from_a + "its page: /F0",
        "page 1/XObject /A refers to resources inherited from its page: /I"},
       {"font object 20 0"}},
      {"a form with resources of its own, painted from a form",
       {"/A Do",
        "/Resources << /XObject << /A 10 0 R >> >>",
        {{10, fmt::format("{} /Resources << /Font << /F0 20 0 R >> /XObject << /I 11 0 R >> >>",
                          kForm),
          "/I Do"},
         {11, fmt::format("{} /Resources << >>", kForm), text},
         helvetica}},
       {},
       {},
       {"page 1/XObject /A/XObject /I/Font /F0, which no resource dictionary in scope defines"}},
      {"a tiling pattern painted from a form, without its painter's colour spaces",
       {"/A Do",
        "/Resources << /XObject << /A 10 0 R >> >>",
        {{10, fmt::format("{} /Resources << /Font << /F0 20 0 R >> /Pattern << /P 12 0 R >> "
                          "/ColorSpace << /CS0 /DeviceRGB >> >>", kForm),
          "/Pattern cs /P scn 0 0 1 1 re f"},
         {12, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
          "/CS0 cs " + text},
         helvetica}},
       {"page 1/XObject /A/Pattern /P refers to resources inherited from the content that paints "
        "it: /F0"},
       {"font object 20 0"}},
      {"the glyphs of a Type 3 font without resources, shown from a form",
       {"/A Do",
        "/Resources << /XObject << /A 10 0 R >> >>",
        with({{10, fmt::format("{} /Resources << /Font << /T3 13 0 R /F0 20 0 R >> >>", kForm),
               "BT /T3 1 Tf (a) Tj ET"},
              helvetica},
             type3("", text))},
       {"font object 13 0/CharProc /a refers to resources inherited from the content that paints "
        "it: /F0"},
       {"font object 13 0", "font object 20 0"}},
      {"a form painted from a glyph procedure",
       {"BT /T3 1 Tf (a) Tj ET",
        "/Resources << /Font << /T3 13 0 R >> >>",
        with({{11, kForm, text}, helvetica},
             type3("/Resources << /XObject << /Fm 11 0 R >> /Font << /F0 20 0 R >> >>", "/Fm Do"))},
       {"font object 13 0/CharProc /a/XObject /Fm refers to resources inherited from the content "
        "that paints it: /F0"},
       {"font object 13 0", "font object 20 0"}},
      {"an appearance",
       {"",
        "/Resources << /Font << /F0 20 0 R >> >> /Annots [10 0 R]",
        {{10, "<< /Subtype /Square /AP << /N 11 0 R >> >>"}, {11, kForm, text}, helvetica}},
       {"page 1/annotation 0/appearance /N refers to resources inherited from its page: /F0"},
       {"font object 20 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary = summary_of(c.file);
    EXPECT_EQ(texts(summary.inherited_resources), c.inherited);
    std::vector<std::string> fonts;
    for (const auto& font : summary.fonts) fonts.push_back(font.description);
    EXPECT_EQ(fonts, c.fonts);
    EXPECT_EQ(texts(summary.missing_fonts), c.missing);
  }
  // The pattern's /CS0 stays a name: its painter's colour spaces do not apply in it.
  const auto pattern = summary_of(cases[3].file);
  ASSERT_EQ(pattern.selected_color_spaces.size(), 2U);
  ASSERT_NE(pattern.selected_color_spaces[1].value.as_name(), nullptr);
  EXPECT_EQ(*pattern.selected_color_spaces[1].value.as_name(), "CS0");
}

TEST(NestedForms, SelfPaintingFormRunsOnceAndMarkedContentReachesTheFormStack) {
  const auto summary = summary_of(
      {"/Fm Do",
       "/Resources << /XObject << /Fm 10 0 R >> >>",
       {{10, fmt::format("{} /Resources << /XObject << /Fm 10 0 R /In 11 0 R >> >>", kForm),
         "/Fm Do /P << /MCID 0 >> BDC /In Do EMC"},
        {11, kForm, "0 g"}}});
  EXPECT_EQ(use_of(summary, ResourceKey::indirect({10, 0})).occurrences, 2U);
  EXPECT_EQ(summary.form_xobjects.at({10, 0}).references, 2U);
  EXPECT_TRUE(summary.form_xobjects.at({10, 0}).contains_mcid);
  EXPECT_FALSE(summary.form_xobjects.at({11, 0}).contains_mcid);
  // The form ran once: its inner form once.
  EXPECT_EQ(summary.form_xobjects.at({11, 0}).references, 1U);
}

TEST(NestedForms, RepeatedRunsKeepTheFindingsOfEachContext) {
  // One stream painted under two names: parsed once, its findings worded for each place.
  const auto summary =
      summary_of({"/A Do /B Do",
                  "/Resources << /XObject << /A 10 0 R /B 10 0 R >> >>",
                  {{10, kForm, fmt::format("/{} 0 0 5000000000 re f", std::string(130, 'n'))}}});
  EXPECT_EQ(texts(summary.overlong_names),
            (std::vector<std::string>{
                "page 1/XObject /A contains a name of 130 bytes, exceeding the 127-byte limit",
                "page 1/XObject /B contains a name of 130 bytes, exceeding the 127-byte limit"}));
  EXPECT_EQ(texts(summary.out_of_range_integers),
            (std::vector<std::string>{
                "page 1/XObject /A/re contains integer value 5000000000 outside the PDF/A range",
                "page 1/XObject /B/re contains integer value 5000000000 outside the PDF/A range"}));
}

TEST(NestedImages, MasksAlternatesAndColourSpaces) {
  const auto summary =
      summary_of({"/Im Do /Nm Do /Mk Do",
                  "/Resources << /XObject << /Im 10 0 R /Nm 11 0 R /Mk 12 0 R >> >>",
                  {{10,
                    "/Subtype /Image /ColorSpace /DeviceRGB /SMask 13 0 R /Mask 14 0 R /Alternates "
                    "[ << /Image 15 0 R >> 5 ]",
                    "x"},
                   {11, "/Subtype /Image /ColorSpace /DeviceGray /SMask null", "x"},
                   {12, "/Subtype /Image /ImageMask true /ColorSpace /DeviceGray", "x"},
                   {13, "/Subtype /Image /ColorSpace /DeviceGray", "x"},
                   {14, "[1 2]"},
                   {15, "/Subtype /Image /ColorSpace /DeviceCMYK", "x"}}});
  EXPECT_TRUE(use_of(summary, ResourceKey::indirect({13, 0})).soft_mask);
  EXPECT_TRUE(use_of(summary, ResourceKey::indirect({14, 0})).explicit_mask);
  EXPECT_TRUE(use_of(summary, ResourceKey::indirect({15, 0})).alternate);
  const auto null_mask = use_of(summary, ResourceKey::direct("page 1/XObject /Nm/SMask"));
  EXPECT_TRUE(null_mask.soft_mask);
  EXPECT_TRUE(null_mask.object.is_null());
  // The soft mask's DeviceGray is no colour use; the alternate's colour space is.
  EXPECT_EQ(contexts(summary),
            (std::vector<std::string>{"page 1/XObject /Im", "page 1/XObject /Im/Alternate 0",
                                      "page 1/XObject /Nm"}));
  EXPECT_TRUE(summary.pages_with_transparency.contains(1));

  const auto null_only = summary_of({"/Nm Do",
                                     "/Resources << /XObject << /Nm 11 0 R >> >>",
                                     {{11, "/Subtype /Image /SMask null", "x"}}});
  EXPECT_TRUE(null_only.pages_with_transparency.empty());
}

TEST(NestedAppearances, StreamsRunAsFormsWithTheirStateContexts) {
  const auto summary = summary_of(
      {"",
       "/Resources << >> /Annots [10 0 R]",
       {{10, "<< /Subtype /Widget /AP << /N << /On 11 0 R /Off 12 0 R >> /D 11 0 R >> >>"},
        {11, "/BBox [0 0 1 1] /Resources << /ColorSpace << /CS0 [/Indexed /DeviceGray 0 <00>] >> >>",
         "/CS0 cs"},
        {12, "/Subtype /Form /BBox [0 0 1 1]", "0 0 1 rg"}}});
  EXPECT_EQ(contexts(summary),
            (std::vector<std::string>{"page 1/annotation 0/appearance /N/Off/DefaultRGB",
                                      "page 1/annotation 0/appearance /N/On/cs",
                                      "page 1/annotation 0/appearance /D/cs"}));
  EXPECT_TRUE(use_of(summary, ResourceKey::indirect({11, 0})).appearance);
  EXPECT_EQ(summary.form_xobjects.at({11, 0}).references, 2U);
}

TEST(NestedPatterns, TilingRunsWithoutThePageColourSpacesAndShadingNamesItsSpace) {
  const auto summary = summary_of(
      {"/Pattern cs /Pt scn 0 0 1 1 re f /Sh scn 0 0 1 1 re f",
       "/Resources << /Pattern << /Pt 10 0 R /Sh 11 0 R >> /Font << /F1 12 0 R >> "
       "/ColorSpace << /CS0 /DeviceCMYK >> >>",
       {{10, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
         "/CS0 cs BT /F1 1 Tf (a) Tj ET"},
        {11, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB >> >>"},
        {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}});
  EXPECT_EQ(contexts(summary), (std::vector<std::string>{"page 1/cs", "page 1/Pattern /Pt/cs",
                                                         "page 1/Pattern /Sh/Shading"}));
  // Without resources of its own the pattern does not see the page's /CS0 ...
  EXPECT_TRUE(summary.selected_color_spaces[1].value.as_name() != nullptr);
  EXPECT_EQ(*summary.selected_color_spaces[1].value.as_name(), "CS0");
  // ... but does see its fonts.
  ASSERT_EQ(summary.fonts.size(), 1U);
  ASSERT_EQ(summary.fonts[0].text_runs.size(), 1U);
  EXPECT_EQ(summary.fonts[0].text_runs[0].shown_bytes, "a");
}

// A Type 3 font (10) whose glyph /a is object 11 and /b object 12.
NestedFile type3_file(std::string content, std::string glyph_a, std::string glyph_b) {
  return {std::move(content),
          "/Resources << /Font << /T3 10 0 R >> >>",
          {{10,
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
            "/CharProcs << /a 11 0 R /b 12 0 R >> /Encoding << /Differences [97 /a /b] >> "
            "/FirstChar 97 /LastChar 98 /Widths [1 1] >>"},
           {11, "", std::move(glyph_a)},
           {12, "", std::move(glyph_b)}}};
}

TEST(NestedGlyphs, UncolouredGlyphsIgnoreColourAndInvisibleTextStillRunsThem) {
  struct Case {
    const char* name;
    NestedFile file;
    std::vector<std::string> contexts;
  };
  const Case cases[] = {
      {"ColouredAndUncoloured",
       type3_file("BT /T3 1 Tf (ab) Tj ET", "1 0 d0 1 0 0 rg", "1 0 0 0 1 1 d1 0 0 1 rg"),
       {"font object 10 0/CharProc /a/DefaultRGB"}},
      {"InvisibleText",
       type3_file("BT 3 Tr /T3 1 Tf (aa) Tj ET", "0 g", "0 g"),
       {"font object 10 0/CharProc /a/DefaultGray"}},
      {"FiveNumbersAndD1",
       type3_file("BT /T3 1 Tf (b) Tj ET", "", "1 0 0 0 1 d1 0 g"),
       {"font object 10 0/CharProc /b/DefaultGray"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(contexts(summary_of(c.file)), c.contexts);
  }
}

TEST(NestedGlyphs, UncolouredTest) {
  const std::pair<std::string_view, bool> cases[] = {
      {"0 0 0 0 10 10 d1", true},
      {"  0 0.5 -1 +2 10 .5 d1 0 g", true},
      {"0 0 d0", false},
      {"0 0 0 0 10 d1", false},
      {"0 0 0 0 10 10 10 d1", false},
      {"/N 0 0 0 0 10 d1", false},
      {"0 0 0 0 10 10", false},
      {"", false},
      {"0 0 0 0 10 10 (s) d1", false},
      {"0 0 0 0 10 10 d1/Im0 Do", true},
      {"%\n0 0 0 0 10 10 d1", true},
  };
  for (const auto& [content, uncoloured] : cases) {
    EXPECT_EQ(content_support::is_uncolored_type3_glyph(content), uncoloured) << content;
  }
}

TEST(NestedBounds, NestingDepthCountsEveryLevel) {
  // Forms 10 .. 14, each painting the next.
  NestedFile chain{"/X Do", "/Resources << /XObject << /X 10 0 R >> >>"};
  for (int n = 10; n < 15; ++n) {
    chain.objects.push_back(
        {n, fmt::format("{} /Resources << /XObject << /X {} 0 R >> >>", kForm, n + 1), "/X Do"});
  }
  chain.objects.push_back({15, kForm, "0 g"});
  SafetyLimits limits;
  limits.max_reference_depth = 6;
  EXPECT_TRUE(run(chain, limits));
  limits.max_reference_depth = 5;
  const auto deep = run(chain, limits);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind(), PdfError::Kind::ReferenceDepth);
}

TEST(NestedBounds, FormsPaintedUnderManyNamesRunOnceOrCountAgainstTheBound) {
  // A form of 1000 bytes painted under `names` names: each name is another context. A form that
  // finds what it found runs once and is replayed under the other names, though it selects a
  // font; one painted from a start of its own under each name (another rendering mode) runs again
  // for every name after the first, and counts against sixteen times the decode total; painted
  // again under one name, neither runs again.
  const auto painted = [](std::string_view body, int names, int times, bool own_start) {
    std::string content;
    std::string entries;
    for (int i = 0; i < names; ++i) {
      if (own_start) content += fmt::format("{} Tr ", i);
      for (int k = 0; k < times; ++k) content += fmt::format("/F{} Do ", i);
      entries += fmt::format("/F{} 10 0 R ", i);
    }
    std::string form = fmt::format("{} %", body);
    form.resize(1000, 'x');
    return NestedFile{
        content, fmt::format("/Resources << /XObject << {}>> >>", entries), {{10, kForm, form}}};
  };
  SafetyLimits limits;
  limits.max_total_decoded_content_size = 20000;
  const auto once = run(painted("/F1 1 Tf", 1, 2000, true), limits);
  ASSERT_TRUE(once) << once.error().message();
  EXPECT_EQ(once->form_xobjects.at({10, 0}).references, 2000U);
  for (const auto* body : {"0 0 1 1 re f", "/F1 1 Tf 0 0 1 1 re f"}) {
    SCOPED_TRACE(body);
    const auto replayed = run(painted(body, 400, 1, false), limits);
    ASSERT_TRUE(replayed) << replayed.error().message();
    ASSERT_EQ(replayed->untagged_content.size(), 400U);
    EXPECT_EQ(replayed->untagged_content[399].description,
              "page 1/XObject /F399 contains path painting that is neither /Artifact nor tagged "
              "real content");
  }
  EXPECT_TRUE(run(painted("/F1 1 Tf", 321, 1, true), limits));       // 320 runs again: 320000
  const auto over = run(painted("/F1 1 Tf", 322, 1, true), limits);  // 321000
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(),
            "bytes of content streams run again exceed the limit of 320000 (16 x "
            "max_total_decoded_content_size)");
}

TEST(NestedBounds, KeptRunsAddTheirCountsAgain) {
  // Patterns 10 .. 29 each paint the next twice; the last selects a colour space, paints an
  // image and a form that shows text, and has an integer out of range: 2^20 times over, each
  // counted.
  NestedFile file{"/Pattern cs /P scn 0 0 1 1 re f", "/Resources << /Pattern << /P 10 0 R >> >>"};
  const std::string tiling =
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1";
  for (int n = 10; n < 30; ++n) {
    file.objects.push_back({n,
                            fmt::format("{} /Resources << /Pattern << /P {} 0 R >> >>", tiling, n + 1),
                            "/Pattern cs /P scn 0 0 1 1 re f /P scn 0 0 1 1 re f"});
  }
  file.objects.push_back(
      {30, tiling + " /Resources << /XObject << /Im 31 0 R /Fm 32 0 R >> >>",
       "/DeviceRGB cs /Im Do /Fm Do 0 0 1 5000000000 re f"});
  file.objects.push_back({31,
                          "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray",
                          "x"});
  file.objects.push_back(
      {32, fmt::format("{} /Resources << /Font << /F 33 0 R >> >>", kForm), "BT /F 1 Tf (a) Tj ET"});
  file.objects.push_back({33, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  const auto summary = summary_of(file, unlimited_limits());
  constexpr std::uint64_t kRuns = std::uint64_t{1} << 20;
  EXPECT_EQ(use_of(summary, ResourceKey::indirect({31, 0})).occurrences, kRuns);
  EXPECT_EQ(summary.form_xobjects.at({32, 0}).references, kRuns);
  ASSERT_EQ(summary.fonts.size(), 1U);
  ASSERT_EQ(summary.fonts[0].text_runs.size(), 1U);
  EXPECT_EQ(summary.fonts[0].text_runs[0].occurrences, kRuns);
  std::uint64_t rgb = 0;
  for (const auto& selection : summary.selected_color_spaces) {
    if (selection.context.ends_with("/cs") && selection.value.as_name() &&
        *selection.value.as_name() == "DeviceRGB") {
      rgb += selection.occurrences;
    }
  }
  EXPECT_EQ(rgb, kRuns);
  ASSERT_EQ(summary.out_of_range_integers.size(), 1U);
  EXPECT_EQ(summary.out_of_range_integers[0].occurrences, kRuns);

  // The form runs count as invocations, kept or not.
  auto limits = unlimited_limits();
  limits.max_form_invocations = kRuns - 1;
  const auto over = run(file, limits);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind(), PdfError::Kind::FormInvocationLimit);
}

TEST(NestedBounds, KeptRunsReopenTheMarkedContentTheyLeftOpen) {
  // The form opens a tagged sequence and leaves it open: after two paints, two are open, so the
  // text after them is tagged and the second /EMC still closes one.
  const auto summary = summary_of(
      {"/Fm Do /Fm Do EMC BT (a) Tj ET EMC BT (b) Tj ET",
       "/Resources << /XObject << /Fm 10 0 R >> >>",
       {{10, kForm, "/P << /MCID 0 >> BDC"}}});
  EXPECT_EQ(texts(summary.untagged_content),
            (std::vector<std::string>{
                "page 1 contains text that is neither /Artifact nor tagged real content"}));
  EXPECT_TRUE(summary.form_xobjects.at({10, 0}).contains_mcid);
}

// The page paints form 10, which fills with pattern 11, which shows "a" in the Type 3 font 12
// (with `font_entries` and `font_resources`), whose glyph procedure 13 runs `glyph`.
NestedFile form_pattern_glyph(std::string_view font_entries, std::string_view font_resources,
                              std::string glyph) {
  return {"/Fm Do",
          "/Resources << /XObject << /Fm 10 0 R >> >>",
          {{10, fmt::format("{} /Resources << /Pattern << /P 11 0 R >> >>", kForm),
            "/Pattern cs /P scn 0 0 1 1 re f"},
           {11,
            "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
            "/Resources << /Font << /T3 12 0 R >> >>",
            "BT /T3 1 Tf (a) Tj ET"},
           {12, fmt::format("<< /Type /Font /Subtype /Type3 {}/CharProcs << /a 13 0 R >> "
                            "/Encoding << /Differences [97 /a] >> /Resources << {} >> >>",
                            font_entries, font_resources)},
           {13, "", std::move(glyph)}}};
}

// Patterns 10 .. 10 + levels - 1, each painting the next twice (under two names when
// `two_names`), the last one painting a rectangle (and leaving an /Artifact sequence open when
// `leaves_open`): 2^levels executions of the last one. Each pattern stream carries `padding`
// bytes of comment.
NestedFile pattern_fan_out(int levels, std::size_t padding, bool two_names = false,
                           bool leaves_open = false) {
  NestedFile file{"/Pattern cs /P scn 0 0 1 1 re f", "/Resources << /Pattern << /P 10 0 R >> >>"};
  const std::string tiling =
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1";
  const std::string comment = "\n%" + std::string(padding, 'x') + "\n";
  for (int n = 10; n < 10 + levels; ++n) {
    file.objects.push_back(
        {n,
         fmt::format("{} /Filter /FlateDecode /Resources << /Pattern << /P {} 0 R /Q {} 0 R >> >>",
                     tiling, n + 1, n + 1),
         fixtures::flate(std::string("/Pattern cs /P scn 0 0 1 1 re f ") +
                           (two_names ? "/Q" : "/P") + " scn 0 0 1 1 re f" + comment)});
  }
  file.objects.push_back({10 + levels, tiling + " /Filter /FlateDecode",
                          fixtures::flate(std::string("0 0 1 1 re f") +
                                          (leaves_open ? " /Artifact BMC" : "") + comment)});
  return file;
}

// Forms 10 .. 10 + length - 1, each painting the next.
NestedFile form_chain(int length) {
  NestedFile file{"/X Do", "/Resources << /XObject << /X 10 0 R >> >>"};
  for (int n = 10; n < 10 + length; ++n) {
    file.objects.push_back(
        {n, fmt::format("{} /Resources << /XObject << /X {} 0 R >> >>", kForm, n + 1), "/X Do"});
  }
  return file;
}

// A row names the function that writes its file: GoogleTest builds every row of the table when
// the binary starts, in each process ctest starts, and some of these files are megabytes.
struct HostileCase {
  const char* name;
  NestedFile (*file)();
  testing::AgreedOutcome outcome;
};

class HostileNesting : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileNesting, EndsWithTheAgreedOutcome) {
  const auto& c = GetParam();
  const NestedFile file = c.file();
  testing::expect_agreed_outcome([&](const SafetyLimits& limits) { return run(file, limits); },
                                 c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileNesting,
    ::testing::Values(
        HostileCase{"SelfPaintingForm",
                    [] {
                      return NestedFile{
                          "/Fm Do",
                          "/Resources << /XObject << /Fm 10 0 R >> >>",
                          {{10, fmt::format("{} /Resources << /XObject << /Fm 10 0 R >> >>", kForm),
                            "/Fm Do /Fm Do"}}};
                    },
                    {std::nullopt, std::nullopt}},
        HostileCase{
            "FormPatternGlyphCycle",
            [] {
              return form_pattern_glyph(
                  "/FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] ",
                  "/XObject << /Fm 10 0 R >> /Pattern << /P 11 0 R >>",
                  "0 0 d0 /Fm Do /Pattern cs /P scn 0 0 1 1 re f BT /T3 1 Tf (a) Tj ET");
            },
            {std::nullopt, std::nullopt}},
        // 2^30 uses of the last pattern: each level runs once and is added again.
        HostileCase{"PatternFanOut",
                    [] { return pattern_fan_out(30, 128 * 1024); },
                    {std::nullopt, std::nullopt}},
        // The same under two names per level, the last pattern leaving a sequence open, so that
        // no run that paints it is kept: 2^30 contexts, beyond the bound on runs again.
        HostileCase{"PatternFanOutUnderTwoNames",
                    [] { return pattern_fan_out(30, 1024 * 1024, true, true); },
                    {PdfError::Kind::BoundExceeded, PdfError::Kind::BoundExceeded}},
        // Eight glyphs that each show all eight: cut at every running one, the runs again
        // follow every order of the glyphs, beyond the bound on runs again inside cycles.
        HostileCase{"GlyphsShowingEachOther",
                    [] {
                      NestedFile file{"BT /T 1 Tf (abcdefgh) Tj ET",
                                      "/Resources << /Font << /T 10 0 R >> >>"};
                      std::string procs;
                      for (int i = 0; i < 8; ++i) {
                        procs += fmt::format("/{} {} 0 R ", static_cast<char>('a' + i), 11 + i);
                        file.objects.push_back(
                            {11 + i, "", "0 0 d0 BT /T 1 Tf (abcdefgh) Tj ET"});
                      }
                      file.objects.push_back(
                          {10, fmt::format("<< /Type /Font /Subtype /Type3 /CharProcs << {}>> "
                                           "/Encoding << /Differences [97 /a /b /c /d /e /f /g "
                                           "/h] >> /Resources << /Font << /T 10 0 R >> >> >>",
                                           procs)});
                      return file;
                    },
                    {PdfError::Kind::BoundExceeded, PdfError::Kind::BoundExceeded}},
        // Beyond the depth limit, or under lifted limits the nesting ceiling.
        HostileCase{"ChainOfTenThousandForms",
                    [] { return form_chain(10000); },
                    {PdfError::Kind::ReferenceDepth, PdfError::Kind::BoundExceeded}}),
    [](const auto& row) { return std::string(row.param.name); });

// Under two names per level, without a sequence left open, each pattern's run is kept and
// replayed under the other name, making its calls again: 2^30 replays of the last one, each
// counting what its record holds and the context it writes, end at the bound on runs again.
TEST(NestedBounds, ReplayedFanOutEndsAtTheBound) {
  const auto result = run(pattern_fan_out(30, 1024 * 1024, true));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), PdfError::Kind::BoundExceeded) << result.error().message();
}

TEST(NestedBounds, CyclesAreCutWhereTheyCloseAndFormsRunOnce) {
  const auto summary =
      summary_of(form_pattern_glyph("", "/XObject << /Fm 10 0 R >>", "0 0 d0 /Fm Do 0 g"));
  EXPECT_EQ(summary.form_xobjects.at({10, 0}).references, 2U);
  EXPECT_EQ(contexts(summary),
            (std::vector<std::string>{"page 1/XObject /Fm/cs",
                                      "font object 12 0/CharProc /a/DefaultGray"}));
}

}  // namespace
}  // namespace vorn
