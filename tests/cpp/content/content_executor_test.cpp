#include "content/content_executor.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bitset>
#include <string>
#include <utility>
#include <vector>

#include "../document/inspection_fixture.hpp"
#include "agreed_outcome.hpp"
#include "pdf_builder.hpp"
#include "test_sizes.hpp"

namespace vorn {
namespace {

using content_support::ContentExecutor;
using content_support::TaggedMarkedContent;
using fixtures::PdfBuilder;

// One page (object 3) under the page tree (2) with its content stream (4). `page_entries` goes
// into the page dictionary (its /Resources among them), `objects` are written as they stand.
struct PageFile {
  std::string content;
  std::string page_entries = "/Resources << >>";
  std::vector<std::pair<int, std::string>> objects = {};
  std::string pages_entries = "";
  std::string content_filter = "";
  std::string contents = "4 0 R";  // the page's /Contents
};

std::string build(const PageFile& file) {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + file.pages_entries + " >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents " + file.contents + " " +
                    file.page_entries + " >>");
  pdf.stream(4, file.content_filter, file.content);
  for (const auto& [number, body] : file.objects) {
    if (body.starts_with("stream:")) {
      pdf.stream(number, "/N 4", body.substr(7));
    } else {
      pdf.object(number, body);
    }
  }
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

PdfResult<ContentExecutionSummary> run(const PageFile& file, const SafetyLimits& limits = {},
                                       const std::set<TaggedMarkedContent>& tagged = {}) {
  const auto bytes = build(file);
  auto loaded = testing::load_fixture(bytes, limits);
  EXPECT_TRUE(loaded);
  if (!loaded) return std::unexpected(PdfError::unexpected_object("fixture"));
  const std::vector<PageEntry> pages{PageEntry::indirect({3, 0})};
  content_support::DecodedContentCache cache;
  // The loaded document must outlive the summary's copies of its values: they are copies.
  return content_support::execute_content(loaded->document, pages, cache, tagged, limits,
                                          bytes.size());
}

// Runs the pages of `bytes` whose object numbers are `pages`, in order.
PdfResult<ContentExecutionSummary> run_pages(const std::string& bytes,
                                             const std::vector<std::uint32_t>& pages,
                                             const SafetyLimits& limits = {}) {
  auto loaded = testing::load_fixture(bytes, limits);
  EXPECT_TRUE(loaded);
  if (!loaded) return std::unexpected(PdfError::unexpected_object("fixture"));
  std::vector<PageEntry> entries;
  for (const auto number : pages) entries.push_back(PageEntry::indirect({number, 0}));
  content_support::DecodedContentCache cache;
  return content_support::execute_content(loaded->document, entries, cache, {}, limits,
                                          bytes.size());
}

ContentExecutionSummary summary_of(const PageFile& file, const SafetyLimits& limits = {}) {
  auto result = run(file, limits);
  EXPECT_TRUE(result) << (result ? "" : result.error().message());
  return result ? std::move(*result) : ContentExecutionSummary{};
}

std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
  std::vector<std::string> out;
  for (const auto& failure : failures) out.push_back(failure.description);
  return out;
}

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

SafetyLimits unlimited() { return unlimited_limits(); }

TEST(ContentExecution, GraphicsStateNesting) {
  EXPECT_TRUE(summary_of({repeat("q ", 28)}).excessive_graphics_state_nesting.empty());
  EXPECT_EQ(texts(summary_of({repeat("q ", 30)}).excessive_graphics_state_nesting),
            (std::vector<std::string>{"page 1 reaches graphics-state nesting depth 29",
                                      "page 1 reaches graphics-state nesting depth 30"}));
  // A q with an operand saves nothing; Q on an empty stack does nothing.
  EXPECT_TRUE(summary_of({"Q " + repeat("1 q ", 40)}).excessive_graphics_state_nesting.empty());
  // 256 saves are within the depth limit; the 257th passes it (no reference chain: the saves).
  EXPECT_TRUE(run({repeat("q ", 256)}));
  const auto deep = run({repeat("q ", 257)});
  ASSERT_FALSE(deep);
  ASSERT_EQ(deep.error().kind(), PdfError::Kind::BoundExceeded);
  const auto& bound = std::get<PdfError::BoundExceeded>(deep.error().fields());
  EXPECT_EQ(bound.quantity, "nested graphics-state saves");
  EXPECT_EQ(bound.limit, 256u);
  EXPECT_EQ(bound.bound, "max_reference_depth");
}

TEST(ContentExecution, FontUsesAndTextRuns) {
  const std::string shows = "3 Tr (ab) Tj 0 Tr [(c) -5 (d)] TJ (c) ' (c) '";
  const auto summary = summary_of(
      {"BT /F1 12 Tf " + shows + " /F2 1 Tf " + shows +
           " /F9 1 Tf (x) Tj /D1 1 Tf (y) Tj /D2 1 Tf (z) Tj ET",
       "/Resources << /Font << /F1 10 0 R /F2 11 0 R /D1 << /Subtype /Type1 >> /D2 << /Subtype "
       "/Type1 >> >> >>",
       {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica >>"},
        {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}});
  ASSERT_EQ(summary.fonts.size(), 4U);
  const auto& f1 = summary.fonts[0];
  EXPECT_EQ(f1.description, "font object 10 0");
  EXPECT_EQ(f1.rendering_mode, 3);
  EXPECT_EQ(f1.shown_bytes.joined(), "cdcc");
  ASSERT_EQ(f1.text_runs.size(), 3U);
  EXPECT_EQ(f1.text_runs[0].shown_bytes, "ab");
  EXPECT_EQ(f1.text_runs[2].shown_bytes, "c");
  EXPECT_EQ(f1.text_runs[2].occurrences, 2U);
  EXPECT_EQ(f1.text_runs[0].page_object_id(), (PdfObjectId{3, 0}));
  // A font that is not composite keeps the values of the bytes shown, not the bytes, and its
  // runs of one context are one run holding each byte value shown, in order of value.
  const auto& f2 = summary.fonts[1];
  EXPECT_EQ(f2.shown_bytes.size(), 4U);
  EXPECT_EQ(f2.shown_bytes.values(), std::bitset<256>().set('c').set('d'));
  EXPECT_EQ(f2.shown_bytes.joined(), "");
  ASSERT_EQ(f2.text_runs.size(), 1U);
  EXPECT_EQ(f2.text_runs[0].shown_bytes, "abcd");
  EXPECT_EQ(f2.text_runs[0].occurrences, 4U);
  EXPECT_EQ(f2.text_runs[0].page_object_id(), std::nullopt);
  // Two direct fonts of one stream are two resources.
  EXPECT_EQ(summary.fonts[2].description, "direct font /D1 in page 1");
  EXPECT_EQ(summary.fonts[2].key, ResourceKey::direct("page 1/Font /D1"));
  EXPECT_EQ(summary.fonts[3].key, ResourceKey::direct("page 1/Font /D2"));
  EXPECT_TRUE(summary.uses_default_gray);
  // /F9 names no font: its text is text in a missing font.
  EXPECT_EQ(texts(summary.missing_fonts),
            std::vector<std::string>{
                "page 1/Font /F9, which no resource dictionary in scope defines"});
}

// Visible text shown after Tf named a font that leads to no font dictionary, in each way a name
// can miss one, and the texts that are not such text.
TEST(ContentExecution, TextInMissingFonts) {
  constexpr std::string_view kUndefined = "page 1/Font /F9, which no resource dictionary in scope "
                                          "defines";
  constexpr std::string_view kNotADictionary = "page 1/Font /F9, which is not a font dictionary";
  struct Case {
    const char* name;
    PageFile file;
    std::vector<std::string_view> missing;
    std::size_t font_uses = 0;
  };
  const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const Case cases[] = {
      {"no /Font", {"BT /F9 12 Tf (abc) Tj ET"}, {kUndefined}},
      {"a /Font that is no dictionary",
       {"BT /F9 12 Tf (abc) Tj ET", "/Resources << /Font 10 0 R >>", {{10, "[1 2]"}}},
       {kUndefined}},
      {"an entry of another kind",
       {"BT /F9 12 Tf (abc) Tj ET", "/Resources << /Font << /F9 10 0 R >> >>", {{10, "5"}}},
       {kNotADictionary}},
      {"a dangling entry",
       {"BT /F9 12 Tf (abc) Tj ET", "/Resources << /Font << /F9 99 0 R >> >>"},
       {kNotADictionary}},
      {"a null entry", {"BT /F9 12 Tf (abc) Tj ET", "/Resources << /Font << /F9 null >> >>"},
       {kNotADictionary}},
      {"invisible", {"BT 3 Tr /F9 1 Tf (a) Tj ET"}, {}},
      {"nothing shown", {"BT /F9 1 Tf () Tj [] TJ ET"}, {}},
      {"restored to a font", {"BT /F1 1 Tf q /F9 1 Tf Q (a) Tj ET",
                              "/Resources << /Font << /F1 10 0 R >> >>", {{10, helvetica}}},
       {}, 1},
      {"a font selected after it", {"BT /F9 1 Tf /F1 1 Tf (a) Tj ET",
                                    "/Resources << /Font << /F1 10 0 R >> >>", {{10, helvetica}}},
       {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary = summary_of(c.file);
    const auto found = texts(summary.missing_fonts);
    EXPECT_EQ(found, std::vector<std::string>(c.missing.begin(), c.missing.end()));
    for (const auto& finding : summary.missing_fonts)
      EXPECT_EQ(finding.object_id, (PdfObjectId{4, 0}));
    EXPECT_EQ(summary.fonts.size(), c.font_uses);
  }
  // Text shown twice after one Tf and once after another is one finding, met three times.
  const auto counted = summary_of({"BT /F9 1 Tf (a) Tj (b) Tj /F9 1 Tf (c) Tj ET"});
  EXPECT_EQ(texts(counted.missing_fonts), std::vector<std::string>{std::string(kUndefined)});
  ASSERT_EQ(counted.missing_fonts.size(), 1U);
  EXPECT_EQ(counted.missing_fonts[0].occurrences, 3U);
}

// A composite font's run views its bytes where the stream it ran from has them when the
// operation's one literal string is written without escapes; any other run holds bytes of its
// own (a simple font's run: each byte value once). Either way they outlive the cache of decoded
// streams (dropped by `run`), and only a composite font keeps the shown bytes in order.
TEST(ContentExecution, TextRunsViewTheirStreamOrHoldTheirOwnBytes) {
  struct Case {
    std::string shows;
    std::string bytes;
    bool in_stream;
  };
  const std::vector<Case> cases = {
      {"(plain text) Tj", "plain text", true},
      {"3 Tr (hidden) Tj", "hidden", true},
      {"0 0 (spaced) \"", "spaced", true},
      {"[(one)] TJ", "one", true},
      {"[(t) -5 (wo)] TJ", "two", false},
      {"(esc\\)aped) Tj", "esc)aped", false},
      {"(\\101B) Tj", "AB", false},
      {"(li\\\nne) Tj", "line", false},
      {"<414243> Tj", "ABC", false},
      // Texts of 16 bytes and more, byte values from 0 to 255 among them.
      {"(a line of text longer than sixteen bytes) Tj", "a line of text longer than sixteen bytes",
       true},
      {"<00FF7F80414243444546474849505152C0> Tj",
       std::string("\x00\xFF\x7F\x80" "ABCDEFGHIPQR" "\xC0", 17), false},
  };
  for (const auto& c : cases) {
    for (const std::string subtype : {"Type1", "Type0"}) {
      SCOPED_TRACE(c.shows + " " + subtype);
      const auto summary = summary_of(
          {"BT /F1 12 Tf " + c.shows + " " + c.shows + " ET", "/Resources << /Font << /F1 10 0 R >> >>",
           {{10, "<< /Type /Font /Subtype /" + subtype + " /BaseFont /Helvetica >>"}}});
      ASSERT_EQ(summary.fonts.size(), 1U);
      const auto& use = summary.fonts[0];
      ASSERT_EQ(use.text_runs.size(), 1U);
      const auto& run = use.text_runs[0];
      const bool composite = subtype == "Type0";
      std::string values = c.bytes;
      std::ranges::sort(values, {}, [](char byte) { return static_cast<unsigned char>(byte); });
      values.erase(std::unique(values.begin(), values.end()), values.end());
      EXPECT_EQ(run.shown_bytes, composite ? c.bytes : values);
      EXPECT_EQ(run.occurrences, 2U);
      ASSERT_EQ(use.viewed_streams.size(), composite && c.in_stream ? 1U : 0U);
      if (!use.viewed_streams.empty()) {
        const std::string_view stream = *use.viewed_streams[0];
        EXPECT_GE(run.shown_bytes.data(), stream.data());
        EXPECT_LE(run.shown_bytes.data() + run.shown_bytes.size(), stream.data() + stream.size());
      }
      const bool hidden = c.shows.starts_with("3 Tr");
      EXPECT_EQ(use.shown_bytes.keeps_bytes(), subtype == "Type0");
      EXPECT_EQ(use.shown_bytes.joined(), subtype == "Type0" && !hidden ? c.bytes + c.bytes : "");
      EXPECT_EQ(use.shown_bytes.size(), hidden ? 0U : 2 * c.bytes.size());
    }
  }
}

// A simple font's runs keep apart what its checks tell apart: the /ActualText in effect, and
// the page and marked-content id where a structure element's /ActualText covers them (here MCID 0
// of page 3); the bytes of each are its byte values.
TEST(ContentExecution, SimpleFontRunsKeepTheirContextsApart) {
  const auto summary = summary_of(
      {"BT /F1 1 Tf /P <</MCID 0>> BDC (ba) Tj EMC /P <</MCID 1>> BDC (cd) Tj EMC "
       "/Span <</ActualText (x)>> BDC (ef) Tj EMC (hg) Tj /P <</MCID 0>> BDC (ca) Tj EMC "
       "3 Tr (ab) Tj ET",
       "/Resources << /Font << /F1 10 0 R >> >>",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica >>"},
        {11, "<< /Type /StructElem /S /P /Pg 3 0 R /K 0 /ActualText (x) >>"}}});
  ASSERT_EQ(summary.fonts.size(), 1U);
  std::vector<std::string> runs;
  for (const auto& run : summary.fonts[0].text_runs) {
    runs.push_back(fmt::format("{} mcid {} actual {} x{}", run.shown_bytes,
                               run.marked_content_id().value_or(-1), run.actual_text_present(),
                               run.occurrences));
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"abc mcid 0 actual false x2",
                                            "abcdgh mcid -1 actual false x3",
                                            "ef mcid -1 actual true x1"}));
}

// Shows in a row, in turn with another font, and back after a change of context, each count
// on the run their own fields find, whether /ActualText covers it (MCID 0 of page 3) or not.
TEST(ContentExecution, RepeatedShowsCountOnTheRunTheirFieldsFind) {
  const auto summary = summary_of(
      {"BT /F1 1 Tf (a) Tj (b) Tj /F2 1 Tf (z) Tj /F1 1 Tf (c) Tj "
       "/P <</MCID 0>> BDC (d) Tj (e) Tj EMC (f) Tj /P <</MCID 1>> BDC (g) Tj EMC "
       "/P <</MCID 0>> BDC /F2 1 Tf (y) Tj /F1 1 Tf (h) Tj EMC "
       "/Span <</ActualText (x)>> BDC (i) Tj (j) Tj EMC (k) Tj ET",
       "/Resources << /Font << /F1 10 0 R /F2 12 0 R >> >>",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica >>"},
        {11, "<< /Type /StructElem /S /P /Pg 3 0 R /K 0 /ActualText (x) >>"},
        {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}}});
  ASSERT_EQ(summary.fonts.size(), 2U);
  std::vector<std::string> runs;
  for (const auto& use : summary.fonts) {
    for (const auto& run : use.text_runs) {
      runs.push_back(fmt::format("{} mcid {} actual {} x{}", run.shown_bytes,
                                 run.marked_content_id().value_or(-1), run.actual_text_present(),
                                 run.occurrences));
    }
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"abcfgk mcid -1 actual false x6",
                                            "deh mcid 0 actual false x3",
                                            "ij mcid -1 actual true x2",
                                            "z mcid -1 actual false x1",
                                            "y mcid 0 actual false x1"}));
}

// Pages 10 and 11, whose content streams are `first` and `second`, both showing text in font
// object 5 of `subtype` under the name /F1; `more` is written as it stands as object 6.
std::string two_pages_of_one_font(std::string_view subtype, const std::string& first,
                                  const std::string& second, const std::string& more = "null") {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>");
  pdf.stream(3, "", first);
  pdf.stream(4, "", second);
  pdf.object(5, fmt::format("<< /Type /Font /Subtype /{} /BaseFont /Helvetica >>", subtype));
  pdf.object(6, more);
  for (const int page : {10, 11}) {
    pdf.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R "
                                 ">> >> /Contents {} 0 R >>",
                                 page == 10 ? 3 : 4));
  }
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

// The text runs of the one font of the pages `pages` of `bytes`, each as "bytes@page xcount"
// ("-" for no page).
std::vector<std::string> runs_of_one_font(const std::string& bytes,
                                          const std::vector<std::uint32_t>& pages) {
  const auto summary = run_pages(bytes, pages);
  EXPECT_TRUE(summary);
  std::vector<std::string> out;
  if (!summary || summary->fonts.size() != 1) return out;
  for (const auto& run : summary->fonts[0].text_runs) {
    const auto page = run.page_object_id();
    out.push_back(fmt::format("{}@{} x{}", run.shown_bytes,
                              page ? std::to_string(page->object_number) : "-", run.occurrences));
  }
  return out;
}

// Runs are counted on the first equal run, and a run names its page: a page listed again
// adds to the runs it made the first time, whichever pages came between.
TEST(ContentExecution, PagesListedAgainAddToTheirFirstRuns) {
  const auto bytes = two_pages_of_one_font("Type0", "BT /F1 1 Tf (same) Tj (same) Tj ET",
                                           "BT /F1 1 Tf (same) Tj (other) Tj ET");
  using Runs = std::vector<std::string>;
  EXPECT_EQ(runs_of_one_font(bytes, {10, 11}), (Runs{"same@10 x2", "same@11 x1", "other@11 x1"}));
  EXPECT_EQ(runs_of_one_font(bytes, {10, 11, 10, 11, 10}),
            (Runs{"same@10 x6", "same@11 x2", "other@11 x2"}));
  EXPECT_EQ(runs_of_one_font(bytes, {11, 11, 10}),
            (Runs{"same@11 x2", "other@11 x2", "same@10 x2"}));
}

// A font that is not composite is read by its byte values, and a page only where /ActualText
// covers it with its MCID (here MCID 0 of page 10): its other runs are one for every page.
TEST(ContentExecution, SimpleFontRunsKeepTheirPageOnlyWhereActualTextCoversThem) {
  const auto bytes =
      two_pages_of_one_font("Type1", "BT /F1 1 Tf (ab) Tj /P << /MCID 0 >> BDC (c) Tj EMC ET",
                            "BT /F1 1 Tf (d) Tj /P << /MCID 0 >> BDC (e) Tj EMC ET",
                            "<< /Type /StructElem /S /P /Pg 10 0 R /K [0] /ActualText (x) >>");
  EXPECT_EQ(runs_of_one_font(bytes, {10, 11, 10}),
            (std::vector<std::string>{"abde@- x4", "c@10 x2"}));
}

TEST(ContentExecution, ColourSelectionsAreResolvedAndInterned) {
  const auto summary = summary_of(
      {"/DeviceRGB cs 0 0 1 rg /CS0 CS /G cs " + repeat("0 g ", 1000) + "1 k",
       "/Resources << /ColorSpace << /CS0 [/Indexed /CS1 1 <000000>] /CS1 [/ICCBased 10 0 R] "
       "/DefaultCMYK [/ICCBased 10 0 R] >> >>",
       {{10, "stream:0123"}}});
  std::vector<std::string> seen;
  for (const auto& selection : summary.selected_color_spaces) {
    std::string value = selection.value.as_name() != nullptr ? *selection.value.as_name() : "array";
    if (const auto* items = selection.value.as_array(); items != nullptr && items->size() > 1) {
      value += (*items)[1].as_array() != nullptr ? "+resolved base" : "";
    }
    seen.push_back(fmt::format("{} @ {} x{}", value, selection.context, selection.occurrences));
  }
  // A bare name is held once, at its first context, counting every selection of it.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "DeviceRGB @ page 1/cs x2", "array+resolved base @ page 1/CS x1",
                      "DeviceGray @ page 1/cs x1001", "array @ page 1/DefaultCMYK x1"}));
}

// A colour space is resolved once per name and resources; every later selection gets the same
// value and does to the stream's inherited names what the first did.
TEST(ContentExecution, RememberedColourSpacesActAsResolvedOnes) {
  // Page resources inherited from the page tree: /CS0 (an Indexed space over /CS1) counts as
  // inherited in each stream that selects it; /CS2, a device space, never does, even after a
  // font of that name was looked up.
  const auto summary = summary_of(
      {"/CS0 cs /CS0 cs /Fm Do /CS2 cs /CS2 Tf /CS2 cs",
       "",
       {{10, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 15 >>\nstream\n/CS0 cs /CS0 CS\nendstream"}},
       "/Resources << /XObject << /Fm 10 0 R >> /Font << /CS2 11 0 R >> /ColorSpace << /CS0 "
       "[/Indexed /CS1 1 <000000>] /CS1 /DeviceRGB /CS2 /DeviceGray >> >>"});
  EXPECT_EQ(texts(summary.inherited_resources),
            (std::vector<std::string>{
                "page 1/XObject /Fm refers to resources inherited from its page: /CS0",
                "page 1 refers to resources inherited from its page: /CS0, /Fm"}));
  ASSERT_EQ(summary.selected_color_spaces.size(), 4U);
  EXPECT_EQ(summary.selected_color_spaces[0].occurrences, 2U);
  const auto* indexed = summary.selected_color_spaces[0].value.as_array();
  ASSERT_NE(indexed, nullptr);
  EXPECT_EQ(*(*indexed)[1].as_name(), "DeviceRGB");

  // /CS0 resolves through three levels: within a depth of 3 when selected by cs, not as the
  // base of an image's Indexed space one level deeper, whichever comes first.
  SafetyLimits three;
  three.max_reference_depth = 3;
  for (const auto* content : {"/CS0 cs /Im Do", "/Im Do /CS0 cs"}) {
    SCOPED_TRACE(content);
    const auto deep =
        run({content,
             "/Resources << /XObject << /Im 10 0 R >> /ColorSpace << /CS0 [/Indexed /CS1 1 "
             "<000000>] /CS1 /DeviceRGB >> >>",
             {{10, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                   "/ColorSpace [/Indexed /CS0 1 <00>] /Length 1 >>\nstream\nx\nendstream"}}},
            three);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().kind(), PdfError::Kind::ReferenceDepth);
  }
  EXPECT_TRUE(run({"/CS0 cs",
                   "/Resources << /ColorSpace << /CS0 [/Indexed /CS1 1 <000000>] /CS1 /DeviceRGB "
                   ">> >>"},
                  three));
}

// Text selects its fonts by name in turn, more of them than are kept at hand, and names one that
// no dictionary defines between them: each selection is the font its name finds.
TEST(ContentExecution, FontsSelectedInTurnByName) {
  std::string shows;
  std::string fonts;
  std::vector<std::pair<int, std::string>> objects;
  for (int font = 1; font <= 6; ++font) {
    shows += fmt::format("/F{} 1 Tf ({}) Tj ", font, font);
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // The last is a direct font.
    fonts += font < 6 ? fmt::format("/F{} {} 0 R ", font, 9 + font)
                      : fmt::format("/F{} {} ", font, helvetica);
    if (font < 6) objects.emplace_back(9 + font, helvetica);
  }
  const auto summary =
      summary_of({"BT " + shows + "/F9 1 Tf (x) Tj " + shows + "/F6 1 Tf (y) Tj ET",
                  "/Resources << /Font << " + fonts + ">> >>", objects});
  ASSERT_EQ(summary.fonts.size(), 6U);
  for (std::size_t font = 0; font < 6; ++font) {
    SCOPED_TRACE(font);
    EXPECT_EQ(summary.fonts[font].description,
              font < 5 ? fmt::format("font object {} 0", 10 + font) : "direct font /F6 in page 1");
    ASSERT_EQ(summary.fonts[font].text_runs.size(), 1U);
    EXPECT_EQ(summary.fonts[font].text_runs[0].occurrences, font == 5 ? 3U : 2U);
  }
  ASSERT_EQ(summary.missing_fonts.size(), 1U);
  EXPECT_EQ(summary.missing_fonts[0].occurrences, 1U);
}

// Untagged content of a page, painted before and after a form paints its own, counts on the
// finding of each stream where it was painted.
TEST(ContentExecution, UntaggedContentAroundAForm) {
  const auto summary = summary_of(
      {"0 0 1 1 re f /Fm Do 0 0 1 1 re f 0 0 1 1 re S /Fm Do BT /F1 1 Tf (a) Tj (b) Tj ET "
       "0 0 1 1 re f",
       "/Resources << /XObject << /Fm 10 0 R >> /Font << /F1 << /Subtype /Type1 >> >> >>",
       {{10,
         "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 9 >>\nstream\n0 0 m S\n"
         "endstream"}}});
  std::vector<std::string> counted;
  for (const auto& finding : summary.untagged_content)
    counted.push_back(fmt::format("{} x{}", finding.description, finding.occurrences));
  EXPECT_EQ(
      counted,
      (std::vector<std::string>{
          "page 1 contains path painting that is neither /Artifact nor tagged real content x4",
          "page 1/XObject /Fm contains path painting that is neither /Artifact nor tagged "
          "real content x2",
          "page 1 contains text that is neither /Artifact nor tagged real content x2"}));
}

TEST(ContentExecution, MarkedContentAndLanguage) {
  const auto summary = summary_of(
      {"/Span <</ActualText (x)>> BDC EMC "
       "/P <</MCID 1 /Lang (en)>> BDC /Span <</ActualText (x)>> BDC EMC /Artifact BMC EMC EMC "
       "/Artifact BMC /P <</MCID 2>> BDC EMC EMC "
       "/P <</Lang (de-1996)>> BDC EMC 0 0 1 1 re f"});
  EXPECT_EQ(
      texts(summary.span_actual_text_language_failures),
      std::vector<std::string>{
          "page 1 Span marked content /ActualText has no local, inherited, or catalog /Lang"});
  EXPECT_EQ(
      texts(summary.artifacts_inside_tagged_content),
      std::vector<std::string>{"page 1 contains /Artifact marked content inside tagged content"});
  EXPECT_EQ(
      texts(summary.tagged_content_inside_artifacts),
      std::vector<std::string>{"page 1 contains tagged content inside /Artifact marked content"});
  EXPECT_EQ(
      texts(summary.language_failures),
      std::vector<std::string>{
          "page 1 marked-content property list /Lang is not an RFC 1766 language identifier"});
  EXPECT_TRUE(summary.language_failures_pdfa23.empty());
  EXPECT_EQ(texts(summary.untagged_content),
            std::vector<std::string>{
                "page 1 contains path painting that is neither /Artifact nor tagged real content"});
}

// The findings that only PDF/UA-1 reads are left out of a run for another profile; the run is
// otherwise the same.
TEST(ContentExecution, PdfUaContentFindingsOnlyWhenNeeded) {
  const auto bytes = build({"0 0 1 1 re f BT /F1 1 Tf (a) Tj ET /Im1 Do",
                            "/Resources << /Font << /F1 << /Subtype /Type1 >> >> /XObject << "
                            "/Im1 10 0 R >> >>",
                            {{10,
                              "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                              "/DeviceRGB /BitsPerComponent 8 >>"}}});
  auto loaded = testing::load_fixture(bytes, {});
  ASSERT_TRUE(loaded);
  const auto summary_with = [&](InspectionNeed need) {
    content_support::DecodedContentCache cache;
    auto summary = content_support::execute_content(loaded->document, {PageEntry::indirect({3, 0})},
                                                    cache, {}, {}, bytes.size(), need);
    EXPECT_TRUE(summary);
    return summary ? std::move(*summary) : ContentExecutionSummary{};
  };
  for (const auto need : {InspectionNeed::Unknown, InspectionNeed::Required}) {
    const auto summary = summary_with(need);
    EXPECT_EQ(summary.untagged_content.size(), 3u);
    EXPECT_EQ(summary.text_language_failures.size(), 1u);
  }
  const auto left_out = summary_with(InspectionNeed::NotApplicable);
  EXPECT_TRUE(left_out.untagged_content.empty());
  EXPECT_TRUE(left_out.text_language_failures.empty());
  EXPECT_EQ(left_out.fonts.size(), 1u);
  EXPECT_EQ(left_out.selected_color_spaces.size(),
            summary_with(InspectionNeed::Unknown).selected_color_spaces.size());
}

TEST(ContentExecution, OperatorsIntentsAndInheritedResources) {
  const auto summary =
      summary_of({"/Foo ri /Foo ri /Perceptual ri 1 2 foo /F1 1 Tf BT (a) Tj ET 0 0 d0",
                  "",
                  {{10, "<< /Type /Font >>"}},
                  "/Resources << /Font << /F1 10 0 R >> >>"});
  EXPECT_EQ(summary.invalid_rendering_intents,
            (std::map<std::string, std::string>{{"Foo", "page 1"}}));
  EXPECT_EQ(summary.undefined_operators, (std::map<std::string, std::string>{{"foo", "page 1"}}));
  EXPECT_EQ(texts(summary.inherited_resources),
            std::vector<std::string>{"page 1 refers to resources inherited from its page: /F1"});
}

TEST(ContentExecution, ExtGStatesTransparencyAndOverprint) {
  const auto summary = summary_of(
      {"/GS1 gs /GS1 gs /D1 gs /D2 gs /CS0 cs 0 0 0 1 scn 0 0 1 1 re f",
       "/Resources << /ExtGState << /GS1 10 0 R /D1 << /ca 0 >> /D2 << /op true /OPM 1 >> >> "
       "/ColorSpace << /CS0 [/ICCBased 11 0 R] >> >>",
       {{10, "<< /CA 1 /ca 1.0 /SMask /None /BM /Normal >>"}, {11, "stream:0123"}}});
  ASSERT_EQ(summary.extgstates.size(), 3U);
  EXPECT_EQ(summary.extgstates[1].key, ResourceKey::direct("page 1/ExtGState /D1"));
  EXPECT_EQ(summary.extgstates[2].key, ResourceKey::direct("page 1/ExtGState /D2"));
  EXPECT_EQ(summary.pages_with_transparency, std::set<std::uint32_t>{1});
  EXPECT_EQ(texts(summary.icc_cmyk_overprint),
            std::vector<std::string>{
                "page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting"});
}

TEST(ContentExecution, InlineImagesAndSyntaxFindings) {
  const auto summary =
      summary_of({"BI /CS /RGB /F /LZW /I true /Intent /Bad ID xx EI 2147483648 w (x) Tj"});
  EXPECT_EQ(summary.inline_image_lzw_context, "page 1/inline image");
  EXPECT_EQ(summary.inline_image_interpolate_context, "page 1/inline image");
  EXPECT_EQ(summary.invalid_rendering_intents.at("Bad"), "page 1/inline image");
  ASSERT_EQ(summary.selected_color_spaces.size(), 1U);
  EXPECT_EQ(summary.selected_color_spaces[0].context, "page 1/inline image");
  EXPECT_EQ(texts(summary.out_of_range_integers),
            std::vector<std::string>{
                "page 1/w contains integer value 2147483648 outside the PDF/A range"});
  // An unbalanced stream is not run.
  EXPECT_TRUE(summary_of({"[ 0 g"}).selected_color_spaces.empty());
}

TEST(ContentExecution, XObjectsAndAnnotationsAreRecorded) {
  const auto summary = summary_of(
      {"/Im1 Do /Im1 Do",
       "/Resources << /XObject << /Im1 10 0 R >> >> /Annots [11 0 R null] /AA << >>",
       {{10, "stream:x"},
        {11, "<< /Subtype /Widget /A null /AP << /N << /On 12 0 R /Off 12 0 R >> /D 12 0 R >> >>"},
        {12, "stream:y"}}});
  ASSERT_EQ(summary.xobjects.size(), 2U);
  EXPECT_EQ(summary.xobjects.at(ResourceKey::indirect({10, 0})).occurrences, 2U);
  EXPECT_TRUE(summary.xobjects.at(ResourceKey::indirect({12, 0})).appearance);
  EXPECT_EQ(summary.xobjects.at(ResourceKey::indirect({12, 0})).occurrences, 3U);
  EXPECT_TRUE(summary.has_annotations);
  EXPECT_TRUE(summary.has_widget_annotations);
  EXPECT_TRUE(summary.has_page_or_annotation_actions);
}

// A row names the function that writes its file: GoogleTest builds every row of the table when
// the binary starts, in each process ctest starts, and some of these files are megabytes.
struct HostileCase {
  const char* name;
  PageFile (*file)();
  testing::AgreedOutcome outcome;
};

class HostileContent : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileContent, EndsWithTheAgreedOutcome) {
  const auto& c = GetParam();
  const PageFile file = c.file();
  testing::expect_agreed_outcome([&](const SafetyLimits& limits) { return run(file, limits); },
                                 c.outcome);
}

// What contains itself (a /Contents array, a colour space that names itself, a default space
// whose base is the device space it stands for) is met again while it is being walked or
// resolved: the walk goes on without it, and under lifted limits, where following it would
// never end, too.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileContent,
    ::testing::Values(
        HostileCase{"SelfContainingContents",
                    [] {
                      return PageFile{
                          "0 g", "/Resources << >> /Contents 10 0 R", {{10, "[4 0 R 10 0 R]"}}};
                    },
                    {std::nullopt, std::nullopt}},
        HostileCase{"ColourSpaceNamingItself",
                    [] {
                      return PageFile{"/CS0 cs", "/Resources << /ColorSpace << /CS0 /CS0 >> >>"};
                    },
                    {std::nullopt, std::nullopt}},
        HostileCase{"DefaultRgbThroughReferences",
                    [] {
                      return PageFile{"0 0 0 rg",
                                      "/Resources << /ColorSpace << /DefaultRGB 10 0 R >> >>",
                                      {{10, "[/Indexed /DeviceRGB 1 <00>]"}}};
                    },
                    {std::nullopt, std::nullopt}},
        HostileCase{"CyclicSeparationAlternates",
                    [] {
                      return PageFile{"/S1 cs",
                                      "/Resources << /ColorSpace << /S1 [/Separation /A /S2 0] "
                                      "/S2 [/Separation /B /S1 0] >> >>"};
                    },
                    {std::nullopt, std::nullopt}},
        HostileCase{"ArraysSharingArrays",
                    [] {
                      // Array n names array n - 1 twice: 2^40 paths, 41 arrays.
                      std::vector<std::pair<int, std::string>> objects{{10, "[4 0 R 4 0 R]"}};
                      for (int n = 11; n < 50; ++n)
                        objects.emplace_back(n, fmt::format("[{0} 0 R {0} 0 R]", n - 1));
                      return PageFile{"0 g", "/Resources << >> /Contents 49 0 R", objects};
                    },
                    {std::nullopt, std::nullopt}},
        HostileCase{"MillionNestedSaves",
                    [] { return PageFile{repeat("q ", test::sized(1000000, 100000))}; },
                    {PdfError::Kind::BoundExceeded, std::nullopt}},
        HostileCase{"DeepArraysInContent",
                    [] {
                      return PageFile{std::string(100000, '[') + std::string(100000, ']') + " TJ"};
                    },
                    {std::nullopt, std::nullopt}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ContentExecution, RepeatedColourOperatorsKeepOneSelection) {
  // 1.2 MB of "0 g" over a 1 MB stream cap, then with lifted limits: one interned selection,
  // whatever the length (the bench runs the same on 100 MB).
  const PageFile file{repeat("0 g\n", 300'000)};
  SafetyLimits limits;
  limits.max_decoded_stream_size = 1 << 20;
  const auto capped = run(file, limits);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().kind(), PdfError::Kind::ContentDecodeLimit);
  const auto summary = summary_of(file, unlimited());
  ASSERT_EQ(summary.selected_color_spaces.size(), 1U);
  EXPECT_EQ(summary.selected_color_spaces[0].occurrences, 300'000U);
  EXPECT_EQ(summary.decoded_content_bytes, 1'200'000U);
}

// One operation holds at most `max_object_count` values, nested ones included; the bound ends
// the run at that operation, after the operations before it, in a kept nested stream too.
TEST(ContentExecution, AnOperationHoldsAtMostTheObjectCountInValues) {
  const std::string form =
      "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm 11 0 R >> "
      ">> /Length {} >>\nstream\n{}\nendstream";
  const auto page_with_form = [&](const std::string& form_content) {
    return PageFile{"/Fm 10 0 R Do /Fm Do",
                    "/Resources << /XObject << /Fm 10 0 R >> >>",
                    {{10, fmt::format(fmt::runtime(form), form_content.size(), form_content)},
                     {11, fmt::format(fmt::runtime(form), 3, "0 g")}}};
  };
  SafetyLimits limits;
  limits.max_object_count = 16;
  limits.max_form_invocations = 2;
  struct Row {
    const char* name;
    PageFile file;
    std::optional<PdfError::Kind> error;
  };
  const Row rows[] = {
      {"SixteenOperands", {repeat("0 ", 16) + "m"}, std::nullopt},
      {"SeventeenOperands", {repeat("0 ", 17) + "m"}, PdfError::Kind::BoundExceeded},
      // 15 numbers, the inner array and the outer one.
      {"NestedValuesCount", {"[" + repeat("0 ", 15) + "[]] TJ"}, PdfError::Kind::BoundExceeded},
      {"EachOperationCountsAlone", {repeat(repeat("0 ", 16) + "m ", 3)}, std::nullopt},
      {"ValuesLeftAtTheEndCount", {"0 g " + repeat("0 ", 17)}, PdfError::Kind::BoundExceeded},
      {"InAKeptNestedStream", page_with_form("0 g " + repeat("0 ", 17) + "m"),
       PdfError::Kind::BoundExceeded},
      // The form painted before the operation beyond the bound passes the invocation limit
      // first.
      {"AfterAnEarlierError", page_with_form("/Fm Do /Fm Do " + repeat("0 ", 17) + "m"),
       PdfError::Kind::FormInvocationLimit},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = run(row.file, limits);
    if (!row.error) {
      EXPECT_TRUE(result) << result.error().message();
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), *row.error);
    if (*row.error == PdfError::Kind::BoundExceeded) {
      EXPECT_EQ(result.error().message(),
                "values of one content operation exceed the limit of 16 (max_object_count)");
    }
    EXPECT_TRUE(run(row.file, unlimited()));
  }
}

TEST(ContentExecution, DecodeCapStopsAFlateBomb) {
  // About 1 KB of Flate data that inflates to 1 MB.
  PageFile file{"", "/Resources << >>"};
  file.content = fixtures::flate(std::string(1 << 20, '0'));
  file.content_filter = "/Filter /FlateDecode";
  ASSERT_LT(file.content.size(), 2048U);
  SafetyLimits limits;
  limits.max_decoded_stream_size = 65536;
  const auto capped = run(file, limits);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().kind(), PdfError::Kind::ContentDecodeLimit);
  const auto lifted = run(file, unlimited());
  ASSERT_TRUE(lifted);
  EXPECT_EQ(lifted->decoded_content_bytes, 1U << 20);
}

// About 1 KB of Flate data that inflates to 1 MiB of "0 g": the content decoded may come to 256
// times the input and an eighth of the total decode limit, set here so that the bound is the
// content's own size, then one byte less.
TEST(ContentExecution, DecodedContentIsBoundedByTheInput) {
  PageFile file{"", "/Resources << >>"};
  file.content = fixtures::flate(repeat("0 g\n", 1 << 18));
  file.content_filter = "/Filter /FlateDecode";
  const std::uint64_t input = build(file).size();
  const std::uint64_t decoded = 1 << 20;
  ASSERT_LT(256 * input, decoded);
  SafetyLimits limits;
  limits.max_total_decoded_content_size = 8 * (decoded - 256 * input);
  const auto at = run(file, limits);
  ASSERT_TRUE(at) << at.error().message();
  EXPECT_EQ(at->decoded_content_bytes, decoded);
  limits.max_total_decoded_content_size -= 8;
  const auto past = run(file, limits);
  ASSERT_FALSE(past);
  ASSERT_TRUE(past.error().is_safety_limit());
  const auto& bound = std::get<PdfError::BoundExceeded>(past.error().fields());
  EXPECT_EQ(bound.quantity, "decoded bytes of content streams");
  EXPECT_EQ(bound.limit, decoded - 1);
  EXPECT_EQ(bound.bound, "256 x the input size + max_total_decoded_content_size / 8");
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// A compact text of a recorded colour space: names as /N, arrays as [..], references as n R,
// streams as S, other values as ?.
std::string space_text(const platform::PdfObject& value) {
  if (const auto* name = value.as_name()) return "/" + *name;
  if (const auto id = value.as_reference()) return fmt::format("{} R", id->object_number);
  if (value.as_stream() != nullptr) return "S";
  if (value.as_integer()) return std::to_string(*value.as_integer());
  if (const auto* items = value.as_array()) {
    std::string out = "[";
    for (const auto& item : *items) out += (out.size() > 1 ? " " : "") + space_text(item);
    return out + "]";
  }
  return "?";
}

struct ColourCase {
  const char* name;
  std::string content;
  std::string colour_spaces;  // ColorSpace resources of the page
  // Recorded selections, "value @ context" joined by "; ".
  std::string recorded;
  std::string inherited =
      "";  // the inherited-resources finding's names, when the page has none of its own
};

class ColourRecording : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourRecording, ResolvesAndRecords) {
  const auto& c = GetParam();
  PageFile file{c.content};
  file.objects = {{10, "stream:0123"}, {11, "<< /Type /Pages /Count 0 >>"}};
  if (c.inherited.empty()) {
    file.page_entries = "/Resources << /ColorSpace << " + c.colour_spaces + " >> >>";
  } else {
    file.page_entries = "";
    file.pages_entries = "/Resources << /ColorSpace << " + c.colour_spaces + " >> >>";
  }
  const auto summary = summary_of(file);
  std::string recorded;
  for (const auto& selection : summary.selected_color_spaces) {
    if (!recorded.empty()) recorded += "; ";
    recorded += space_text(selection.value) + " @ " + selection.context;
  }
  EXPECT_EQ(recorded, c.recorded);
  if (!c.inherited.empty()) {
    const auto names = texts(summary.inherited_resources);
    EXPECT_EQ(names,
              (c.inherited == "none"
                   ? std::vector<std::string>{}
                   : std::vector<std::string>{
                         "page 1 refers to resources inherited from its page: " + c.inherited}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourRecording,
    ::testing::Values(
        ColourCase{"DeviceNamesHeldAtTheirFirstContext", "/DeviceRGB cs 1 0 0 rg", "",
                   "/DeviceRGB @ page 1/cs"},
        ColourCase{"Abbreviations", "/G cs /RGB CS /CMYK cs", "",
                   "/DeviceGray @ page 1/cs; /DeviceRGB @ page 1/CS; /DeviceCMYK @ page 1/cs"},
        ColourCase{"DefaultSpaceReplacesDevice", "0 0 0 rg /DeviceRGB cs",
                   "/DefaultRGB [/ICCBased 10 0 R]",
                   "[/ICCBased 10 R] @ page 1/DefaultRGB; [/ICCBased 10 R] @ page 1/cs"},
        ColourCase{"IndexedBaseResolved", "/CS0 cs",
                   "/CS0 [/Indexed /CS1 255 <00>] /CS1 [/ICCBased 10 0 R]",
                   "[/Indexed [/ICCBased 10 R] 255 ?] @ page 1/cs"},
        ColourCase{"SeparationAlternateTakesDefault", "/Sp CS",
                   "/Sp [/Separation /Spot /DeviceCMYK 11 0 R] "
                   "/DefaultCMYK [/ICCBased 10 0 R]",
                   "[/Separation /Spot [/ICCBased 10 R] 11 R] @ page 1/CS"},
        ColourCase{"UndefinedNameStays", "/Nope cs /Pattern cs", "",
                   "/Nope @ page 1/cs; /Pattern @ page 1/cs"},
        ColourCase{"InheritedNamedSpaceIsReported", "/CS0 cs", "/CS0 [/ICCBased 10 0 R]",
                   "[/ICCBased 10 R] @ page 1/cs", "/CS0"},
        ColourCase{"InheritedDeviceAliasIsNot", "/CS0 cs", "/CS0 /DeviceRGB",
                   "/DeviceRGB @ page 1/cs", "none"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ColourRecording, PatternAndIccCmykAnswers) {
  // A pattern space enables SCN with a pattern name (recorded nowhere yet), ICC CMYK with /N 4
  // and overprinting gives the overprint finding for the painted side only.
  const auto summary =
      summary_of({"/GS gs /P0 cs /C4 CS 0 0 1 1 re f 0 0 1 1 re S /DeviceCMYK cs 0 0 1 1 re f",
                  "/Resources << /ColorSpace << /P0 [/Pattern /DeviceRGB] /C4 [/ICCBased 10 0 R] "
                  "/DefaultCMYK [/ICCBased 10 0 R] >> "
                  "/ExtGState << /GS << /OP true /op true /OPM 1 >> >> >>",
                  {{10, "stream:0123"}}});
  // The stroke in ICC CMYK gives the finding once; the fill in the pattern space does not; the
  // fill after DeviceCMYK with an ICC-based default does, with the same text.
  EXPECT_EQ(texts(summary.icc_cmyk_overprint),
            std::vector<std::string>{
                "page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting"});
}

struct TransparencyCase {
  const char* name;
  std::string extgstate;
  bool transparent;
};

TEST(ColourRecording, ExtGStateTransparency) {
  const std::vector<TransparencyCase> rows = {
      {"Opaque", "<< /CA 1 /ca 1.0 /SMask /None /BM /Normal >>", false},
      {"IntegerZeroAlpha", "<< /ca 0 >>", true},
      {"HalfAlpha", "<< /CA 0.5 >>", true},
      {"NullSoftMask", "<< /SMask null >>", false},
      {"SoftMaskDictionary", "<< /SMask << /S /Luminosity >> >>", true},
      {"BlendArray", "<< /BM [/Multiply] >>", false},
      {"BlendName", "<< /BM /Multiply >>", true},
      {"Compatible", "<< /BM /Compatible >>", false},
      {"StringAlphaIgnored", "<< /CA (x) >>", false},
  };
  for (const auto& row : rows) {
    const auto summary = summary_of(
        {"/GS gs", "/Resources << /ExtGState << /GS 10 0 R >> >>", {{10, row.extgstate}}});
    EXPECT_EQ(!summary.pages_with_transparency.empty(), row.transparent) << row.name;
  }
  // A transparency group on the page counts; its /CS is recorded whatever /S says.
  auto group = summary_of({"", "/Resources << >> /Group << /S /Transparency >>"});
  EXPECT_EQ(group.pages_with_transparency, std::set<std::uint32_t>{1});
  EXPECT_TRUE(group.selected_color_spaces.empty());
  group = summary_of({"", "/Resources << >> /Group << /S /Other /CS /DeviceRGB >>"});
  EXPECT_TRUE(group.pages_with_transparency.empty());
  ASSERT_EQ(group.selected_color_spaces.size(), 1U);
  EXPECT_EQ(group.selected_color_spaces[0].context, "page 1/Group");
}

TEST(PageSequence, SharedStreamIsDecodedOnceAndRunTwice) {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 4 0 R >>");
  pdf.stream(4, "", "0 g foo");
  pdf.object(5, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents [4 0 R] /Annots [] >>");
  pdf.object(6, "(not a page)");
  pdf.finish_with_table("/Root 1 0 R");
  auto loaded = testing::load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  content_support::DecodedContentCache cache;
  const std::vector<PageEntry> pages{PageEntry::indirect({3, 0}), PageEntry::indirect({5, 0})};
  const auto summary =
      content_support::execute_content(loaded->document, pages, cache, {}, {}, pdf.bytes().size());
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->decoded_content_bytes, 7U);
  // DeviceGray is held once, at page 1, counting the selection of each page.
  ASSERT_EQ(summary->selected_color_spaces.size(), 1U);
  EXPECT_EQ(summary->selected_color_spaces[0].context, "page 1/DefaultGray");
  EXPECT_EQ(summary->selected_color_spaces[0].occurrences, 2U);
  EXPECT_FALSE(summary->has_annotations);
  EXPECT_EQ(summary->undefined_operators.at("foo"), "page 1");

  const std::vector<PageEntry> broken{PageEntry::indirect({3, 0}), PageEntry::indirect({6, 0})};
  const auto error =
      content_support::execute_content(loaded->document, broken, cache, {}, {}, pdf.bytes().size());
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().message(),
            "required object has an unexpected type: page is not a dictionary");
}

// The header, the catalog (1) and a page tree (2) of `count` pages numbered from 10, whose
// resources (inherited by pages without their own) name /CS0 DeviceGray.
void write_page_tree(PdfBuilder& pdf, int count) {
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < count; ++i) kids += fmt::format("{} 0 R ", 10 + i);
  pdf.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /Resources << /ColorSpace << "
                            "/CS0 /DeviceGray >> >> >>",
                            kids, count));
}

// Pages that share one stream that selects the font of each page's own run it each, and a form
// that selects it painted on every page likewise: what runs again counts against the smallest of
// sixteen times the decode total and 256 bytes per byte of the input and a 32nd of that total.
// Streams whose lookups find the same on every page are replayed instead, each replay counting
// the bytes its kept run holds.
TEST(PageSequence, StreamsRunAgainCountAgainstTheirBound) {
  const auto pages_sharing = [](int count, const std::string& content) {
    PdfBuilder pdf;
    write_page_tree(pdf, count);
    pdf.stream(3, "/Filter /FlateDecode", fixtures::flate(content));
    pdf.stream(4, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]",
               std::string(93, ' ') + "/F 1 Tf");
    for (int i = 0; i < count; ++i) {
      pdf.object(10 + i, fmt::format("<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Fm "
                                     "4 0 R >> /Font << /F << /Type /Font /Subtype /Type1 "
                                     "/BaseFont /Helvetica /Name /F{} >> >> >> /Contents 3 0 R >>",
                                     i));
    }
    pdf.finish_with_table("/Root 1 0 R");
    return pdf.bytes();
  };
  const auto run_pages = [](const std::string& bytes, int count, std::uint64_t total) {
    auto loaded = testing::load_fixture(bytes);
    EXPECT_TRUE(loaded);
    if (!loaded) return PdfResult<ContentExecutionSummary>(ContentExecutionSummary{});
    std::vector<PageEntry> pages;
    for (int i = 0; i < count; ++i)
      pages.push_back(PageEntry::indirect({static_cast<std::uint32_t>(10 + i), 0}));
    content_support::DecodedContentCache cache;
    SafetyLimits limits;
    limits.max_total_decoded_content_size = total;
    return content_support::execute_content(loaded->document, pages, cache, {}, limits,
                                            bytes.size());
  };
  // `content` shared by `fits` pages passes; by `over` pages it ends at the bound named `bound`.
  const auto expect_bound = [&](const std::string& content, int fits, int over,
                                std::uint64_t total, std::string_view bound) {
    SCOPED_TRACE(content.substr(0, 40));
    EXPECT_TRUE(run_pages(pages_sharing(fits, content), fits, total));
    const auto bytes = pages_sharing(over, content);
    const auto result = run_pages(bytes, over, total);
    ASSERT_FALSE(result);
    const auto limit = bound.starts_with("16") ? 16 * total : 256 * bytes.size() + total / 32;
    EXPECT_EQ(result.error().message(),
              fmt::format("bytes of content streams run again exceed the limit of {} ({})", limit,
                          bound));
  };
  constexpr std::string_view kByTotal = "16 x max_total_decoded_content_size";
  // A page stream of 100 bytes under a total of 200: 33 pages run it again 32 times, 3200
  // bytes, the limit; the form of 100 bytes painted from a 7-byte page stream: both count, 107
  // bytes a page (29 x 107 = 3103, 30 x 107 = 3210).
  expect_bound(std::string(93, ' ') + "/F 1 Tf", 33, 34, 200, kByTotal);
  expect_bound("/Fm Do ", 30, 31, 200, kByTotal);
  // A stream replayed counts an eighth of what its kept run holds and the context it writes: of
  // two streams of 5,000 bytes that 400 pages share, the one that paints a path passes the bound
  // that running either again would pass (399 x 5,000 bytes), and the one with twenty findings
  // of its own does not.
  std::string findings;
  for (int i = 0; i < 20; ++i) findings += fmt::format("9999999999{:02} w ", i);
  findings += "%";
  findings.resize(5000, 'x');
  std::string paths = "0 0 m S %";
  paths.resize(5000, 'x');
  EXPECT_TRUE(run_pages(pages_sharing(400, paths), 400, 5000));
  expect_bound(findings, 40, 400, 5000, kByTotal);
  // A compressed stream of 60,000 bytes under a total of 1 MiB: the input bounds its runs again.
  expect_bound(std::string(59993, ' ') + "/F 1 Tf", 3, 60, 1 << 20,
               "256 x the input size + max_total_decoded_content_size / 32");
}

using FindingLists = std::vector<RuleFailure> ContentExecutionSummary::*;
constexpr std::pair<const char*, FindingLists> kFindingLists[] = {
    {"nesting", &ContentExecutionSummary::excessive_graphics_state_nesting},
    {"integers", &ContentExecutionSummary::out_of_range_integers},
    {"reals", &ContentExecutionSummary::out_of_range_reals},
    {"reals-2", &ContentExecutionSummary::out_of_range_reals_pdfa_2},
    {"underflow", &ContentExecutionSummary::underflow_reals_pdfa_2},
    {"names", &ContentExecutionSummary::overlong_names},
    {"strings", &ContentExecutionSummary::overlong_strings},
    {"strings-2", &ContentExecutionSummary::overlong_strings_pdfa_2},
    {"language", &ContentExecutionSummary::language_failures},
    {"language-23", &ContentExecutionSummary::language_failures_pdfa23},
    {"language-ua", &ContentExecutionSummary::language_failures_pdfua1},
    {"text-language", &ContentExecutionSummary::text_language_failures},
    {"span-actual", &ContentExecutionSummary::span_actual_text_language_failures},
    {"span-alt", &ContentExecutionSummary::span_alt_text_language_failures},
    {"span-e", &ContentExecutionSummary::span_expansion_text_language_failures},
    {"artifact-in-tagged", &ContentExecutionSummary::artifacts_inside_tagged_content},
    {"tagged-in-artifact", &ContentExecutionSummary::tagged_content_inside_artifacts},
    {"untagged", &ContentExecutionSummary::untagged_content},
    {"inherited", &ContentExecutionSummary::inherited_resources},
    {"overprint", &ContentExecutionSummary::icc_cmyk_overprint},
    {"missing-fonts", &ContentExecutionSummary::missing_fonts},
};

// The content lists of a summary as text, without object ids: each finding with its
// occurrences, each colour selection, the first-wins facts and the flags.
std::string recorded_without_ids(const ContentExecutionSummary& summary) {
  std::string out;
  for (const auto& [name, list] : kFindingLists) {
    for (const auto& finding : summary.*list)
      out += fmt::format("{}: {} x{}\n", name, finding.description, finding.occurrences);
  }
  for (const auto& selection : summary.selected_color_spaces) {
    out += fmt::format("selection: {} @ {} x{}\n", space_text(selection.value), selection.context,
                       selection.occurrences);
  }
  for (const auto& [op, context] : summary.undefined_operators)
    out += fmt::format("operator {} @ {}\n", op, context);
  for (const auto& [intent, context] : summary.invalid_rendering_intents)
    out += fmt::format("intent {} @ {}\n", intent, context);
  out += fmt::format("lzw {} filter {} interpolate {}\n",
                     summary.inline_image_lzw_context.value_or("-"),
                     summary.inline_image_invalid_filter_context.value_or("-"),
                     summary.inline_image_interpolate_context.value_or("-"));
  out += fmt::format("gray {} hex {}{} transparency {}\n", summary.uses_default_gray,
                     summary.has_odd_hex_string, summary.has_non_hex_character,
                     summary.pages_with_transparency.size());
  for (const auto& font : summary.fonts) {
    out += fmt::format("font {} shows {}:", font.description, font.shown_bytes.joined());
    for (const auto& text : font.text_runs)
      out += fmt::format(" ({}) x{}", text.shown_bytes, text.occurrences);
    out += '\n';
  }
  for (const auto& [key, use] : summary.xobjects) {
    out += fmt::format("xobject {}{}{}{}{} x{}\n", use.painted, use.alternate, use.explicit_mask,
                       use.soft_mask, use.appearance, use.occurrences);
  }
  for (const auto& [id, form] : summary.form_xobjects) {
    out += fmt::format("form {} mcid {} x{}\n", id.object_number, form.contains_mcid,
                       form.references);
  }
  out += fmt::format("extgstates {}\n", summary.extgstates.size());
  return out;
}

// `recorded_without_ids` with what names objects besides: the object of each finding, the key
// of each XObject and ExtGState use, the page and marked-content id of each text run, the pages
// with transparency and the decoded bytes.
std::string recorded_with_ids(const ContentExecutionSummary& summary) {
  const auto id_text = [](const std::optional<PdfObjectId>& id) {
    return id ? fmt::format("{}.{}", id->object_number, id->generation) : std::string("-");
  };
  const auto key_text = [&](const ResourceKey& key) {
    return key.object_id() ? id_text(key.object_id()) : std::string(key.name());
  };
  const auto value_text = [](const platform::PdfObject& value) {
    return content_support::object_fingerprint(value);
  };
  auto out = recorded_without_ids(summary);
  for (const auto& [name, list] : kFindingLists) {
    for (const auto& finding : summary.*list) out += id_text(finding.object_id) + " ";
  }
  for (const auto& [key, use] : summary.xobjects)
    out += "xobject " + key_text(key) + " " + value_text(use.object) + "\n";
  for (const auto& use : summary.extgstates) {
    out += "extgstate " + key_text(use.key) + " " +
           value_text(platform::PdfObject::dictionary(use.dictionary)) + "\n";
  }
  for (const auto& font : summary.fonts) {
    out += fmt::format("font {} mode {} {} shown {} {}\n", key_text(font.key),
                       font.rendering_mode, value_text(font.object), font.shown_bytes.size(),
                       font.shown_bytes.values().to_string());
    for (const auto& run : font.text_runs) {
      out += fmt::format("run {} {} {}\n", id_text(run.page_object_id()),
                         run.marked_content_id().value_or(-1), run.actual_text_present());
    }
  }
  out += fmt::format("annotations {}{}{}\n", summary.has_annotations,
                     summary.has_widget_annotations, summary.has_page_or_annotation_actions);
  for (const auto page : summary.pages_with_transparency) out += fmt::format("page {} ", page);
  return out + fmt::format("\ndecoded {}\n", summary.decoded_content_bytes);
}

// The objects that the rows of `ReplayedRunsRecordWhatRunsRecord` name: forms (30, 31, 64 to
// 67; 69 paints 70, which has no resources), an ICC profile (40) and ExtGStates (41 to 44),
// fonts (50 a Type 1 font, 51 a Type 0 font, 53 a Type 3 font whose glyphs paint, select a colour
// space, show text and paint a form, 57 the Type 1 font again), images (60 with a soft mask, 68),
// a tiling and a shading pattern (62, 63).
// Every content stream is padded to 4,000 bytes, so that the records of its runs fit.
void write_replayed_objects(PdfBuilder& pdf) {
  const auto padded = [](std::string content) {
    content += "\n%";
    content.resize(4000, 'x');
    return content;
  };
  constexpr std::string_view kForm = "/Type /XObject /Subtype /Form /BBox [0 0 1 1]";
  pdf.stream(30, std::string(kForm), padded("/CS0 cs 0 0 m f /Artifact BMC 0 0 m S"));
  pdf.stream(31, std::string(kForm), padded("EMC 0 0 m S"));
  pdf.stream(40, "/N 4", "");
  for (int i = 1; i <= 4; ++i) pdf.object(40 + i, "<< /CA 0.5 >>");
  const std::string type1 = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  pdf.object(50, type1);
  pdf.object(51, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
                 "/DescendantFonts [52 0 R] >>");
  pdf.object(52, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>");
  pdf.object(53, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
                 "/CharProcs << /a 54 0 R /b 55 0 R >> /Encoding << /Differences [97 /a /b] >> "
                 "/Resources << /Font << /F1 50 0 R >> /XObject << /Fm 30 0 R >> /ColorSpace << "
                 "/CS0 /DeviceRGB >> >> >>");
  pdf.stream(54, "", padded("1000 0 d0 0.5 g 0 0 m f /CS0 cs 0 0 m S"));
  pdf.stream(55, "", padded("1000 0 d0 /Fm Do BT /F1 1 Tf (q) Tj ET"));
  pdf.object(57, type1);
  const std::string image =
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace ";
  pdf.stream(60, image + "/DeviceRGB /SMask 61 0 R", "abc");
  pdf.stream(61, image + "/DeviceGray", "a");
  pdf.stream(62, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                 "/Resources << /ColorSpace << /CS0 /DeviceCMYK >> >>",
             padded("/CS0 cs 0 0 m f 0 0 m S"));
  pdf.object(63, "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceCMYK >> >>");
  pdf.stream(64, std::string(kForm), padded("/X Do 0 0 m S"));
  pdf.stream(65, std::string(kForm), padded("/P << /MCID 5 >> BDC 0 0 m f EMC"));
  pdf.stream(66, std::string(kForm), padded("/Artifact BMC 0 0 m f"));
  pdf.stream(67, std::string(kForm), padded("BT (ab) Tj ET 0 0 m f"));
  pdf.stream(68, image + "/DeviceCMYK", "abcd");
  pdf.stream(69,
             std::string(kForm) +
                 " /Resources << /Font << /F1 50 0 R >> /XObject << /Fn 70 0 R >> >>",
             padded("/Fn Do"));
  pdf.stream(70, std::string(kForm), padded("BT /F1 1 Tf (x) Tj /F9 1 Tf (y) Tj ET 0 0 m f"));
}

// Streams run again and replayed from a kept run record what they record when every stream
// runs: documents that share page content, appearances, forms and state between streams, and
// show text, paint images, forms and patterns and open marked content with MCIDs, under equal
// resources and under resources that differ on page 3, run with runs kept and with none kept.
TEST(PageSequence, ReplayedRunsRecordWhatRunsRecord) {
  struct Row {
    const char* name;
    // The streams of every page's /Contents (objects 20..), shared by the pages.
    std::vector<std::string> streams;
    // The /Resources of page i ("{0}", counted from 1; none when empty), of page 3 when
    // `page_3_resources` is given; more entries of every page in `entries`.
    std::string resources;
    std::string page_3_resources = "";
    std::string entries = "";
    // The MCIDs that a structure element with a language covers, as (page object, MCID).
    std::set<TaggedMarkedContent> tagged = {};
    // A replay hands over to running the rest of its stream.
    bool hands_over = false;
  };
  const std::string paths =
      "q q /CS0 cs 0.5 g 1 0 0 RG 0 0 m 1 1 l S f 0.0000000000000000000000000000000000000001 w "
      "/Foo ri foo /Artifact BMC 0 0 m S EMC /Span << /Alt (x) >> BDC 0 0 1 1 re f EMC "
      "BI /CS /CS0 /W 1 /H 1 /BPC 8 /F /LZW ID abc EI /Sh0 sh <0a1> Tj /P BMC 0 0 m f";
  const std::string own = "/ExtGState << /GS{0} << /LW {0} >> >> /Font << /F1 << /Type /Font "
                          "/Subtype /Type1 /BaseFont /Helvetica /Name /F{0} >> >>";
  // Fills ICCBased CMYK with overprint after an ExtGState, then strokes after a transparent one.
  const std::string overprint = "/GS0 gs /ICC cs 0 0 m f /GS1 gs 0 0 m S";
  const std::string icc = "/ColorSpace << /ICC [/ICCBased 40 0 R] >>";
  const std::string text =
      "BT /F1 1 Tf (ab) Tj [(c) 5 (d)] TJ 3 Tr (hidden) Tj 0 Tr /P << /MCID 0 >> BDC (ab) Tj EMC "
      "/Span << /ActualText (x) /MCID 1 >> BDC (e) ' EMC /T0 1 Tf (lit) Tj <00410042> Tj "
      "[<0041> 3 (B)] TJ (lit) Tj 3 Tr (x) Tj 0 Tr ET";
  const std::string fonts = "/Font << /F1 50 0 R /T0 51 0 R >>";
  const std::string direct_fonts =
      "/Font << /D << /Type /Font /Subtype /Type1 /BaseFont /Courier >> /DT << /Type /Font "
      "/Subtype /Type0 /BaseFont /Y /Encoding /Identity-H >> >>";
  const std::string painting = "/Im0 Do q /Fm Do Q /Pattern cs /P0 scn 0 0 m f /P1 scn 0 0 m f "
                               "/Im0 Do /Pattern CS /P0 SCN 0 0 m S";
  const std::string painted = "/Pattern << /P0 62 0 R /P1 63 0 R >> /ColorSpace << /CS0 "
                              "/DeviceRGB >>";
  const Row rows[] = {
      {"resources of each page's own that the stream never reads", {paths},
       "<< /ColorSpace << /CS0 /DeviceRGB >> /Shading << /Sh0 << /ColorSpace /DeviceCMYK >> >> " +
           own + " >>"},
      {"a colour space of another value on page 3", {paths},
       "<< /ColorSpace << /CS0 /DeviceGray >> >>", "<< /ColorSpace << /CS0 /DeviceRGB >> >>"},
      {"inherited, and the page's own on page 3", {"/CS0 cs 0 0 m f /DefaultGray ri"}, "",
       "<< /ColorSpace << /CS0 /DeviceRGB >> >>"},
      {"a colour space answered from the memo, its base another on page 3",
       {"/CS0 cs", "/CS0 CS 0 0 m S"},
       "<< /ColorSpace << /CS0 [/Indexed /CS1 0 <00>] /CS1 /DeviceGray >> >>",
       "<< /ColorSpace << /CS0 [/Indexed /CS1 0 <00>] /CS1 /DeviceRGB >> >>"},
      {"a font and a saved state from the stream before",
       {"BT /F1 1 Tf", "q 0 0 m f Q q 0.5 g", "Q (x) Tj ET q", "Q 0 0 m S"},
       "<< " + own + " >>"},
      {"a saved state popped by the stream after", {"q 0.5 g q", "Q Q 0 0 m S 0 0 m f"},
       "<< " + own + " >>"},
      {"marked content left open for the stream after",
       {"/Artifact BMC", "0 0 m f /P BMC", "0 0 m f EMC EMC 0 0 m f"}, "<< " + own + " >>"},
      {"marked content closed by the stream after", {"/Artifact BMC", "0 0 m f EMC 0 0 m f"},
       "<< " + own + " >>"},
      {"an appearance on every page", {},
       "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <000000>] >> " + own + " >>", "",
       "/Annots [<< /Subtype /Square /AP << /N 30 0 R /D << /On 30 0 R /Off 31 0 R >> >> >>]"},
      {"a form painted under several names", {"/Fa Do /Fb Do q /Fa Do Q 1 Tr /Fb Do /Fc Do"},
       "<< /ColorSpace << /CS0 /DeviceRGB >> /XObject << /Fa 30 0 R /Fb 30 0 R /Fc 31 0 R >> " +
           own + " >>"},
      {"ExtGStates of each page's own, direct and not, that read alike", {overprint},
       "<< /ExtGState << /GS0 << /LW {0} /op true /OPM 1 >> /GS1 4{0} 0 R >> " + icc + " >>"},
      {"an ExtGState that reads otherwise on page 3", {overprint},
       "<< /ExtGState << /GS0 << /op true /OPM 1 >> /GS1 41 0 R >> " + icc + " >>",
       "<< /ExtGState << /GS0 << /op true /OPM 0 >> /GS1 41 0 R >> " + icc + " >>"},
      {"text of a simple and a composite font, with MCIDs, /ActualText and mode 3", {text},
       "<< " + fonts + " >>"},
      {"the same with another font object on page 3", {text}, "<< " + fonts + " >>",
       "<< /Font << /F1 57 0 R /T0 51 0 R >> >>"},
      {"direct fonts, each selected twice", {"BT /D 1 Tf (a) Tj /DT 1 Tf (bc) Tj /D 1 Tf (a) Tj "
                                             "(d) Tj /DT 1 Tf (bc) Tj ET"},
       "<< " + direct_fonts + " >>"},
      {"text between forms that show the same text with the font selected before",
       {"BT /T0 1 Tf (ab) Tj ET /Fi Do BT /T0 1 Tf (ab) Tj (cd) Tj ET /Fi Do BT (ab) Tj ET"},
       "<< /Font << /T0 51 0 R >> /XObject << /Fi 67 0 R >> >>"},
      {"a form that shows text with the direct font selected before it",
       {"BT /D 1 Tf ET /Fi Do /Fi Do"}, "<< " + direct_fonts + " /XObject << /Fi 67 0 R >> >>"},
      {"text shown with the font that the stream before selected, another on page 3",
       {"BT /F1 1 Tf", "(x) Tj ET"}, "<< /Font << /F1 50 0 R >> >>",
       "<< /Font << /F1 57 0 R >> >>"},
      {"a Type 3 font whose glyphs paint, show text and paint a form",
       {"BT /T3 1 Tf (ab) Tj (ba) Tj 3 Tr (a) Tj ET /T3 1 Tf BT (b) Tj ET"},
       "<< /Font << /T3 53 0 R >> >>"},
      {"an image with a soft mask, a form, a tiling and a shading pattern", {painting},
       "<< /XObject << /Im0 60 0 R /Fm 30 0 R >> " + painted + " >>"},
      {"the same with another image on page 3", {painting},
       "<< /XObject << /Im0 60 0 R /Fm 30 0 R >> " + painted + " >>",
       "<< /XObject << /Im0 68 0 R /Fm 30 0 R >> " + painted + " >>"},
      {"an image and forms painted inside the sequences the stream opened",
       {"/P << /MCID 0 >> BDC /Im0 Do EMC /Artifact BMC /Fm Do /Im0 Do EMC /Im0 Do /Span << /MCID "
        "1 >> BDC /Fi Do"},
       "<< /XObject << /Im0 68 0 R /Fm 30 0 R /Fi 67 0 R >> /Font << /F1 50 0 R >> >>"},
      {"MCIDs that a structure element with a language covers on page 2 alone",
       {"/P << /MCID 0 >> BDC BT /F1 1 Tf (x) Tj ET EMC /P << /MCID 1 >> BDC 0 0 m f EMC"},
       "<< /Font << /F1 50 0 R >> >>", "", "", {{{11, 0}, 0}}},
      {"a form without resources painted from a form and from the page, another font on page 3",
       {"/Fa Do /Fn Do BT /F9 1 Tf (z) Tj ET"},
       "<< /XObject << /Fa 69 0 R /Fn 70 0 R >> /Font << /F1 50 0 R >> >>",
       "<< /XObject << /Fa 69 0 R /Fn 70 0 R >> /Font << /F1 57 0 R >> >>"},
      {"a form reading the page's resources, which on page 3 hold one that leaves a sequence open",
       {"/Fr Do 0 0 m f BT /F1 1 Tf (x) Tj ET /Fr Do 0 0 m S"},
       "<< /XObject << /Fr 64 0 R /X 65 0 R >> /Font << /F1 50 0 R >> >>",
       "<< /XObject << /Fr 64 0 R /X 66 0 R >> /Font << /F1 50 0 R >> >>", "", {}, true},
  };
  constexpr int kPages = 4;
  const auto document = [&](const Row& row) {
    PdfBuilder pdf;
    write_page_tree(pdf, kPages);
    std::string contents;
    for (std::size_t k = 0; k < row.streams.size(); ++k) {
      contents += fmt::format("{} 0 R ", 20 + k);
      auto content = row.streams[k] + "\n%";
      content.resize(std::max<std::size_t>(content.size(), 4000), 'x');
      pdf.stream(static_cast<int>(20 + k), "", content);
    }
    for (int i = 0; i < kPages; ++i) {
      const auto& pattern =
          i == 2 && !row.page_3_resources.empty() ? row.page_3_resources : row.resources;
      const auto resources = fmt::format(fmt::runtime(pattern), i + 1);
      pdf.object(10 + i,
                 fmt::format("<< /Type /Page /Parent 2 0 R {} /Contents [{}] {} >>",
                             resources.empty() ? "" : "/Resources " + resources, contents,
                             row.entries));
    }
    write_replayed_objects(pdf);
    pdf.finish_with_table("/Root 1 0 R");
    return pdf.bytes();
  };
  std::vector<PageEntry> pages;
  for (int i = 0; i < kPages; ++i)
    pages.push_back(PageEntry::indirect({static_cast<std::uint32_t>(10 + i), 0}));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto bytes = document(row);
    auto loaded = testing::load_fixture(bytes);
    ASSERT_TRUE(loaded);
    ContentExecutor::ReplayCounts counts;
    const auto recorded = [&](bool keep_runs) {
      content_support::DecodedContentCache cache;
      const SafetyLimits limits;
      ContentExecutor executor(loaded->document, limits, cache, row.tagged, bytes.size());
      if (!keep_runs) executor.keep_no_runs();
      std::uint32_t number = 0;
      for (const auto& page : pages) {
        const auto ran = executor.execute_page(page, ++number);
        EXPECT_TRUE(ran) << (ran ? "" : ran.error().message());
      }
      counts = executor.replay_counts();
      return recorded_with_ids(executor.take_summary());
    };
    const auto every_run = recorded(false);
    EXPECT_EQ(counts.replayed, 0U);
    EXPECT_EQ(recorded(true), every_run);
    EXPECT_GT(counts.replayed, 0U);
    EXPECT_EQ(counts.handed_over > 0, row.hands_over);
    EXPECT_NE(every_run.find("page 4"), std::string::npos) << every_run;
  }
}

// Pages that share one content stream record what pages with a copy each of it record, whether
// the stream's record is replayed (its lookups find the same) or the stream runs again: the same
// findings in the same order under each page's context, with the same counts.
TEST(PageSequence, SharedPageStreamRecordsWhatCopiesRecord) {
  struct Row {
    const char* name;
    std::string content;
    // The resources of pages 10.. (the last page's may differ).
    std::string resources;
    std::string last_resources;
  };
  const std::string paths =
      "q q /CS0 cs 0.5 g 1 0 0 RG 0 0 m 1 1 l S f 0.0000000000000000000000000000000000000001 w "
      "99999999999 w /Foo ri foo /Artifact BMC 0 0 m S EMC /Span << /Alt (x) >> BDC 0 0 1 1 re "
      "f EMC BI /CS /RGB /W 1 /H 1 /BPC 8 /F /LZW ID abc EI /Sh0 sh <0a1> Tj /P BMC 0 0 m f";
  const Row rows[] = {
      {"paths, colours, marked content, inline image",
       paths, "<< /ColorSpace << /CS0 /DeviceRGB >> /Shading << /Sh0 << /ColorSpace /DeviceCMYK >> >> >>",
       "<< /ColorSpace << /CS0 /DeviceRGB >> /Shading << /Sh0 << /ColorSpace /DeviceCMYK >> >> >>"},
      {"resources of another value on the last page", paths,
       "<< /ColorSpace << /CS0 /DeviceRGB >> >>", "<< /ColorSpace << /CS0 /DeviceCMYK >> >>"},
      {"inherited resources", "/CS0 cs 0 0 m f", "", ""},
      {"a font", "/F1 12 Tf BT (ab) Tj ET 0 0 m f",
       "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
       "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"},
      {"marked content with an MCID", "/P << /MCID 0 >> BDC 0 0 m f EMC /CS0 cs",
       "<< /ColorSpace << /CS0 [/Indexed /DeviceGray 0 <00>] >> >>",
       "<< /ColorSpace << /CS0 [/Indexed /DeviceGray 0 <00>] >> >>"},
  };
  constexpr int kPages = 4;
  const auto document = [&](const Row& row, bool shared) {
    PdfBuilder pdf;
    write_page_tree(pdf, kPages);
    for (int i = 0; i < kPages; ++i) {
      const auto& resources = i + 1 == kPages ? row.last_resources : row.resources;
      pdf.object(10 + i, fmt::format("<< /Type /Page /Parent 2 0 R {} /Contents {} 0 R >>",
                                     resources.empty() ? "" : "/Resources " + resources,
                                     shared ? 20 : 20 + i));
      if (!shared || i == 0) pdf.stream(20 + i, "", row.content);
    }
    pdf.finish_with_table("/Root 1 0 R");
    return pdf.bytes();
  };
  const auto recorded = [&](const std::string& bytes) {
    std::vector<std::uint32_t> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back(static_cast<std::uint32_t>(10 + i));
    const auto summary = run_pages(bytes, pages);
    EXPECT_TRUE(summary) << (summary ? "" : summary.error().message());
    return summary ? recorded_without_ids(*summary) : std::string();
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto copies = recorded(document(row, false));
    EXPECT_EQ(recorded(document(row, true)), copies);
    EXPECT_NE(copies.find(fmt::format("page {}", kPages)), std::string::npos);
  }
}

// Pages that share one content stream, or one annotation appearance, replay the run kept where
// the resources it looks up find what they found (an ExtGState that gs reads alike), whatever
// else their resources hold; where they find another value it runs again. Run again on each of 34
// pages, the stream of 10,000 bytes would pass the bound of 320,000 bytes (16 x a decode total of
// 20,000); its replays count only the few hundred bytes its kept run holds.
TEST(PageSequence, StreamsRunAgainOnlyWhereTheResourcesTheyReadDiffer) {
  struct Row {
    const char* name;
    // The resources of page i ("{0}": i, counted from 1; "{1}": a dictionary of its own), and
    // whether the stream is the page's content or the appearance of its one annotation.
    std::string resources;
    bool appearance;
    bool runs_again;
  };
  const std::string own_extgstate = "/ExtGState << /GS0 << /LW {0} >> >>";
  const Row rows[] = {
      {"an ExtGState of each page's own", "<< " + own_extgstate + " >>", false, false},
      {"the same, as an appearance", "<< " + own_extgstate + " >>", true, false},
      {"the colour space it selects, one object for every page",
       "<< /ColorSpace << /CS0 5 0 R >> " + own_extgstate + " >>", false, false},
      {"the colour space it selects, of one value on every page",
       "<< /ColorSpace << /CS0 [/CalGray << /WhitePoint [1 1 1] >>] /CS{0} /DeviceRGB >> >>",
       false, false},
      {"the colour space it selects, of another value on each page",
       "<< /ColorSpace << /CS0 [/CalGray << /WhitePoint [1 1 {0}] >>] >> >>", false, true},
      {"the same, as an appearance",
       "<< /ColorSpace << /CS0 [/CalGray << /WhitePoint [1 1 {0}] >>] >> >>", true, true},
      {"the base of the colour space it selects, of another value on each page",
       "<< /ColorSpace << /CS0 [/Indexed /CS1 0 <00>] /CS1 [/CalGray << /WhitePoint [1 1 {0}] "
       ">>] >> >>",
       false, true},
      {"the DefaultGray its painting reads, of another value on each page",
       "<< /ColorSpace << /CS0 /DeviceRGB /DefaultGray [/CalGray << /WhitePoint [1 1 {0}] >>] >> "
       ">>",
       false, true},
      {"the shading it paints, another object on each page",
       "<< /ColorSpace << /CS0 /DeviceRGB >> /Shading << /Sh0 {1} 0 R >> >>", false, true},
      {"the ExtGState it applies, another object on each page that reads alike",
       "<< /ColorSpace << /CS0 /DeviceRGB >> /ExtGState << /GS0 {1} 0 R >> >>", false, false},
      {"the ExtGState it applies, of another overprint mode on each page",
       "<< /ColorSpace << /CS0 /DeviceRGB >> /ExtGState << /GS0 << /OPM {0} >> >> >>", false,
       true},
  };
  constexpr int kPages = 34;
  const auto document = [&](const Row& row) {
    PdfBuilder pdf;
    write_page_tree(pdf, kPages);
    std::string content = "/GS0 gs /CS0 cs 0 0 m f 0 0 m S /Sh0 sh %";
    content.resize(10000, 'x');
    pdf.stream(3, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", content);
    pdf.object(5, "[/CalGray << /WhitePoint [1 1 1] >>]");
    for (int i = 0; i < kPages; ++i) {
      pdf.object(10 + i, fmt::format("<< /Type /Page /Parent 2 0 R /Resources {} {} >>",
                                      fmt::format(fmt::runtime(row.resources), i + 1, 200 + i),
                                      row.appearance ? "/Annots [<< /Subtype /Square /AP << /N 3 "
                                                       "0 R >> >>]"
                                                     : "/Contents 3 0 R"));
      pdf.object(200 + i, fmt::format("<< /ColorSpace /DeviceGray /LW {} >>", i));
    }
    pdf.finish_with_table("/Root 1 0 R");
    return pdf.bytes();
  };
  SafetyLimits limits;
  limits.max_total_decoded_content_size = 20000;
  std::vector<std::uint32_t> pages;
  for (int i = 0; i < kPages; ++i) pages.push_back(static_cast<std::uint32_t>(10 + i));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto summary = run_pages(document(row), pages, limits);
    if (row.runs_again) {
      ASSERT_FALSE(summary);
      EXPECT_EQ(summary.error().kind(), PdfError::Kind::BoundExceeded);
    } else {
      ASSERT_TRUE(summary) << summary.error().message();
      EXPECT_NE(recorded_without_ids(*summary).find("page 34"), std::string::npos);
    }
  }
}

// Type 3 fonts that share one glyph procedure record what fonts holding copies of it record
// (one copy per font and glyph name), whether the procedure's run is added again for the next
// font and name (its lookups find the same) or the procedure runs again.
TEST(SharedGlyphProcedures, RecordWhatCopiesRecord) {
  struct Row {
    const char* name;
    std::string procedure;
    // The page shows /a and /b of fonts /F0, /F1 and /F2.
    std::string page = "BT /F0 1 Tf (ab) Tj /F1 1 Tf (ab) Tj /F2 1 Tf (ba) Tj ET";
    // The /Resources of fonts /F0 and /F1, and of /F2.
    std::string resources = "<< >>";
    std::string last_resources = "<< >>";
  };
  const std::string shapes =
      "<< /ColorSpace << /CS0 /DeviceRGB >> /Shading << /Sh0 << /ColorSpace /DeviceCMYK >> >> >>";
  const std::string calibrated_gray =
      "<< /ColorSpace << /DefaultGray [/CalGray << /WhitePoint [1 1 1] >>] >> >>";
  const std::string helvetica =
      "<< /Font << /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  const Row rows[] = {
      {.name = "paths, colours, marked content, inline image, limits",
       .procedure = "1000 0 d0 q q /CS0 cs 0.5 g 1 0 0 RG 1 0 0 RG 0 0 m 1 1 l S f /Sh1 sh "
                    "0.0000000000000000000000000000000000000001 w 99999999999 w 99999999999 w "
                    "/Foo ri foo "
                    "/Artifact BMC 0 0 m S EMC /Span << /Alt (x) >> BDC 0 0 1 1 re f EMC "
                    "BI /CS /RGB /W 1 /H 1 /BPC 8 /F /LZW ID abc EI /Sh0 sh <0a1> pop",
       .resources = shapes,
       .last_resources = shapes},
      {.name = "resources of another value for the last font",
       .procedure = "1000 0 d0 /CS0 cs 0 0 m f",
       .resources = "<< /ColorSpace << /CS0 /DeviceRGB >> >>",
       .last_resources = "<< /ColorSpace << /CS0 /DeviceCMYK >> >>"},
      // A stroking colour chosen after the first font: the later glyphs stroke without the
      // default gray.
      {.name = "another graphics state for the later fonts",
       .procedure = "1000 0 d0 0 0 m S",
       .page = "BT /F0 1 Tf (ab) Tj ET 0.5 G BT /F1 1 Tf (ab) Tj /F2 1 Tf (ba) Tj ET",
       .resources = calibrated_gray,
       .last_resources = calibrated_gray},
      // The page paints inside the /Artifact sequence that each glyph leaves open, or not.
      {.name = "marked content left open",
       .procedure = "1000 0 d0 /Artifact BMC 0.5 g",
       .page = "BT /F0 1 Tf (a) Tj EMC /F1 1 Tf (a) Tj 0 0 m f EMC EMC /F2 1 Tf (ab) Tj "
               "0 0 m f EMC 0 0 m f EMC ET 0 0 m f"},
      {.name = "a sequence opened around it closed (runs again)",
       .procedure = "1000 0 d0 EMC 0.5 g",
       .page = "/Artifact BMC BT /F0 1 Tf (a) Tj ET /Artifact BMC BT /F1 1 Tf (a) Tj ET 0 0 m f"},
      {.name = "text in the glyph",
       .procedure = "1000 0 d0 0.5 g BT /H 1 Tf (x) Tj ET",
       .resources = helvetica,
       .last_resources = helvetica},
      {.name = "a form in the glyph",
       .procedure = "1000 0 d0 /Fm Do 0.5 g",
       .resources = "<< /XObject << /Fm 30 0 R >> >>",
       .last_resources = "<< /XObject << /Fm 30 0 R >> >>"},
  };
  const auto document = [](const Row& row, bool shared) {
    PdfBuilder pdf;
    pdf.header("1.7");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F0 10 0 R "
                  "/F1 11 0 R /F2 12 0 R >> /Shading << /Sh1 << /ColorSpace /DeviceGray >> >> "
                  ">> >>");
    pdf.stream(4, "", row.page);
    for (int font = 0; font < 3; ++font) {
      const int a = shared ? 20 : 20 + 2 * font;
      const int b = shared ? 20 : a + 1;
      pdf.object(10 + font,
                 fmt::format("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix "
                             "[1 0 0 1 0 0] /CharProcs << /a {} 0 R /b {} 0 R >> /Encoding << "
                             "/Differences [97 /a /b] >> /Resources {} >>",
                             a, b, font == 2 ? row.last_resources : row.resources));
      if (!shared || font == 0) pdf.stream(a, "", row.procedure);
      if (!shared) pdf.stream(b, "", row.procedure);
    }
    pdf.stream(30, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 g");
    pdf.finish_with_table("/Root 1 0 R");
    return pdf.bytes();
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto recorded = [&](bool shared) {
      const auto summary = run_pages(document(row, shared), {3});
      EXPECT_TRUE(summary) << (summary ? "" : summary.error().message());
      return summary ? recorded_without_ids(*summary) : std::string();
    };
    const auto copies = recorded(false);
    EXPECT_EQ(recorded(true), copies);
    EXPECT_NE(copies.find("font object 10 0/CharProc /a"), std::string::npos) << copies;
  }
}

// Thirty Type 3 fonts share a glyph procedure of 1,000 bytes, under a decode total of 1,600 bytes
// that lets streams run again for 25,600 bytes: the procedure runs twice (a small stream is kept
// from its second run), and the other fonts add what it added, the text it shows with a direct
// font of their resources among it; a procedure whose lookups find another font in the resources
// of each Type 3 font runs for every font, up to that bound.
TEST(SharedGlyphProcedures, RunOnceForAllTheirFonts) {
  constexpr int kFonts = 30;
  const auto document = [](std::string_view procedure, bool own_fonts) {
    PdfBuilder pdf;
    pdf.header("1.7");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string fonts;
    std::string page = "BT";
    for (int font = 0; font < kFonts; ++font) {
      fonts += fmt::format("/F{} {} 0 R ", font, 10 + font);
      page += fmt::format(" /F{} 1 Tf (a) Tj", font);
      pdf.object(10 + font,
                 fmt::format("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 "
                             "0 1 0 0] /CharProcs << /a 100 0 R >> /Encoding << /Differences [97 "
                             "/a] >> /Resources << /Font << /H << /Type /Font /Subtype /Type1 "
                             "/BaseFont /Helvetica /Name /H{} >> >> >> >>",
                             own_fonts ? font : 0));
    }
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << " + fonts +
                      ">> >> >>");
    pdf.stream(4, "", page + " ET");
    std::string glyph = fmt::format("1000 0 d0 {}", procedure);
    pdf.stream(100, "", glyph + std::string(1000 - glyph.size(), ' '));
    pdf.finish_with_table("/Root 1 0 R");
    return pdf.bytes();
  };
  SafetyLimits limits;
  limits.max_total_decoded_content_size = 1600;
  struct Row {
    std::string_view procedure;
    bool own_fonts;
    std::optional<PdfError::Kind> error;
  };
  const Row rows[] = {
      {"0.5 g 0 0 m f", false, std::nullopt},
      {"0.5 g BT /H 1 Tf (x) Tj ET", false, std::nullopt},
      {"0.5 g BT /H 1 Tf (x) Tj ET", true, PdfError::Kind::BoundExceeded},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.procedure);
    const auto summary = run_pages(document(row.procedure, row.own_fonts), {3}, limits);
    if (row.error) {
      ASSERT_FALSE(summary);
      EXPECT_EQ(summary.error().kind(), *row.error) << summary.error().message();
      continue;
    }
    ASSERT_TRUE(summary) << summary.error().message();
    // DeviceGray is held once, counting the selection of every font's glyph.
    ASSERT_EQ(summary->selected_color_spaces.size(), 1U);
    EXPECT_EQ(summary->selected_color_spaces[0].occurrences, std::uint64_t{kFonts});
    const bool shows = row.procedure.find("Tj") != std::string_view::npos;
    EXPECT_EQ(std::count_if(summary->fonts.begin(), summary->fonts.end(),
                            [](const auto& font) {
                              return font.description.starts_with("direct font /H in font object");
                            }),
              shows ? kFonts : 0);
  }
}

// What a page records, in short: each selection as "space @ context xN", then the gray and
// real-range facts.
std::string recorded_colour_and_reals(const ContentExecutionSummary& summary) {
  std::string out;
  for (const auto& selection : summary.selected_color_spaces) {
    out += fmt::format("{} @ {} x{}; ", space_text(selection.value), selection.context,
                       selection.occurrences);
  }
  if (summary.uses_default_gray) out += "default gray; ";
  for (const auto& finding : summary.out_of_range_reals_pdfa_2) out += finding.description + "; ";
  return out;
}

TEST(PageSequence, ContentsColourAndReals) {
  struct Row {
    const char* name;
    PageFile file;
    std::string recorded;
  };
  const std::string gray_icc = "/Resources << /ColorSpace << /DefaultGray [/ICCBased 8 0 R] >> >>";
  const std::vector<Row> rows = {
      // An array named twice is not a cycle: it runs once, its stream with it.
      {"SubArrayTwice",
       {.content = "0 g", .objects = {{6, "[4 0 R]"}}, .contents = "[6 0 R 6 0 R]"},
       "/DeviceGray @ page 1/DefaultGray x1; "},
      {"StreamTwice",
       {.content = "0 g", .contents = "[4 0 R 4 0 R]"},
       "/DeviceGray @ page 1/DefaultGray x2; "},
      // Painting before any colour is chosen uses DefaultGray when the resources have it.
      {"UnsetColourWithoutDefaultGray", {.content = "0 0 1 1 re f"}, "default gray; "},
      {"UnsetColourCoveredByDefaultGray",
       {.content = "0 0 1 1 re f (a) Tj 0 0 1 1 re S",
        .page_entries = gray_icc,
        .objects = {{8, "stream:0123"}}},
       "[/ICCBased 8 R] @ page 1/DefaultGray x3; "},
      {"InlineIndexedImageRecordsItsBase",
       {.content = "BI /W 1 /H 1 /CS [/I /RGB 1 <000000FFFFFF>] /BPC 1 ID x EI"},
       "/DeviceRGB @ page 1/inline image x1; "},
      // A real beyond single precision (2^129 here) is out of the PDF/A-2/3 range; 3.4e38 is not.
      {"RealBeyondSinglePrecision",
       {.content = "1 0 0 1 680564733841876926926749214863536422912.0 0 cm "
                   "1 0 0 1 340000000000000000000000000000000000000.0 0 cm"},
       "page 1/cm contains real value 680564733841876926926749214863536422912 outside the "
       "PDF/A-2/3 range; "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(recorded_colour_and_reals(summary_of(row.file)), row.recorded);
  }
}

TEST(PageSequence, AnnotationFlags) {
  struct Row {
    std::string annots;
    bool annotations;
    bool actions;
  };
  for (const auto& row :
       {Row{"[]", false, false}, Row{"[null]", true, false}, Row{"[<< /A null >>]", true, false},
        Row{"[<< /A << /S /URI >> >>]", true, true}, Row{"[<< /AA 10 0 R >>]", true, true}}) {
    const auto summary =
        summary_of({"", "/Resources << >> /Annots " + row.annots, {{10, "<< >>"}}});
    EXPECT_EQ(summary.has_annotations, row.annotations) << row.annots;
    EXPECT_EQ(summary.has_page_or_annotation_actions, row.actions) << row.annots;
  }
}

// Pages that share one /Annots array walk it once for its flags; each page still runs the
// appearances it holds, under its own context.
TEST(PageSequence, SharedAnnotationArrayRunsItsAppearancesOnEveryPage) {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  for (const int page : {3, 4, 5})
    pdf.object(page, "<< /Type /Page /Parent 2 0 R /Resources << >> /Annots 6 0 R >>");
  pdf.object(6, "[<< /Subtype /Text >> << /Subtype /Widget /AP << /N 7 0 R >> >> 9 0 R]");
  pdf.stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0.5 g 0 0 1 1 re f");
  pdf.object(9, "<< /Subtype /Link /A << /S /URI >> >>");
  pdf.finish_with_table("/Root 1 0 R");
  auto loaded = testing::load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  content_support::DecodedContentCache cache;
  const std::vector<PageEntry> pages{PageEntry::indirect({3, 0}), PageEntry::indirect({4, 0}),
                                     PageEntry::indirect({5, 0})};
  const auto summary =
      content_support::execute_content(loaded->document, pages, cache, {}, {}, pdf.bytes().size());
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_TRUE(summary->has_annotations);
  EXPECT_TRUE(summary->has_widget_annotations);
  EXPECT_TRUE(summary->has_page_or_annotation_actions);
  // DeviceGray is held at its first context, with the selection of every page.
  ASSERT_EQ(summary->selected_color_spaces.size(), 1U);
  EXPECT_EQ(summary->selected_color_spaces[0].context,
            "page 1/annotation 1/appearance /N/DefaultGray");
  EXPECT_EQ(summary->selected_color_spaces[0].occurrences, 3U);
  EXPECT_EQ(summary->form_xobjects.at(PdfObjectId{7, 0}).references, 3U);
}

// A device colour chosen by an operator is the Default space of the page's resources where
// they have one, else the device space itself, held at its first context and counted on every
// page that chooses it, whichever pages came between.
TEST(PageSequence, DeviceColourIsTheDefaultSpaceOfEachPage) {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>");
  const std::string plain = "/Resources << >>";
  const std::string with_default =
      "/Resources << /ColorSpace << /DefaultGray [/CalGray << /WhitePoint [1 1 1] >>] >> >>";
  int content = 10;
  for (const auto& [page, resources] : {std::pair{3, plain}, std::pair{4, with_default},
                                        std::pair{5, plain}, std::pair{6, plain}}) {
    pdf.object(page, "<< /Type /Page /Parent 2 0 R " + resources + " /Contents " +
                         std::to_string(content) + " 0 R >>");
    pdf.stream(content++, "", "0 g 1 g");
  }
  pdf.finish_with_table("/Root 1 0 R");
  auto loaded = testing::load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  content_support::DecodedContentCache cache;
  std::vector<PageEntry> pages;
  for (const std::uint32_t page : {3U, 4U, 5U, 6U}) pages.push_back(PageEntry::indirect({page, 0}));
  const auto summary =
      content_support::execute_content(loaded->document, pages, cache, {}, {}, pdf.bytes().size());
  ASSERT_TRUE(summary) << summary.error().message();
  std::vector<std::string> seen;
  for (const auto& selection : summary->selected_color_spaces) {
    const auto* name = selection.value.as_name();
    seen.push_back((name != nullptr ? *name : std::string("array")) + " @ " + selection.context +
                   " x" + std::to_string(selection.occurrences));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"DeviceGray @ page 1/DefaultGray x6",
                                            "array @ page 2/DefaultGray x2"}));
}

TEST(PageSequence, TaggedLanguageCoversText) {
  const PageFile file{"/P <</MCID 4>> BDC BT (a) Tj ET EMC /P <</MCID 5>> BDC BT (b) Tj ET EMC"};
  const auto summary = run(file, SafetyLimits{}, {TaggedMarkedContent{PdfObjectId{3, 0}, 4}});
  ASSERT_TRUE(summary);
  EXPECT_EQ(texts(summary->text_language_failures),
            std::vector<std::string>{"page 1 text has no local, inherited, or catalog /Lang"});
  EXPECT_TRUE(summary->untagged_content.empty());
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Text without a language is one finding per stream, counted once per text shown in it; a form
// painted twice counts its text twice. A font object selected in several streams is one font use.
TEST(ContentExecution, TextWithoutLanguageCountsEachText) {
  const auto stream = [](const std::string& entries, const std::string& data) {
    return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", entries, data.size(), data);
  };
  PageFile file{"BT /F1 1 Tf (a) Tj (b) Tj ET",
                "/Resources << /Font << /F1 10 0 R >> /XObject << /X 6 0 R >> >>",
                {{5, stream("", "BT /F1 1 Tf (c) Tj [(d)] TJ (e) ' ET /X Do /X Do")},
                 {6, stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]",
                            "BT /F1 1 Tf (f) Tj ET")},
                 {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}};
  file.contents = "[4 0 R 5 0 R]";
  const auto summary = summary_of(file);
  std::vector<std::pair<std::uint32_t, std::uint64_t>> counts;
  for (const auto& finding : summary.text_language_failures)
    counts.emplace_back(finding.object_id ? finding.object_id->object_number : 0,
                        finding.occurrences);
  EXPECT_EQ(counts, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{4, 2}, {5, 3}, {6, 2}}));
  ASSERT_EQ(summary.fonts.size(), 1U);
  EXPECT_EQ(summary.fonts[0].description, "font object 10 0");
}

TEST(ContentExecution, FindingListsStayBounded) {
  // Repeated equal findings are kept once; distinct ones up to the ceiling of a list. Every
  // occurrence is counted: on the kept equal finding, past the ceiling on the last one.
  std::string content;
  for (std::size_t i = 0; i < ContentExecutor::kMaxFindingsPerList + 10; ++i)
    content += fmt::format("{} w ", 3000000000ULL + i);
  content += repeat("1e-39 w ", 1000);
  const auto summary = summary_of({content});
  EXPECT_EQ(summary.out_of_range_integers.size(), ContentExecutor::kMaxFindingsPerList);
  EXPECT_EQ(summary.out_of_range_integers.front().description,
            "page 1/w contains integer value 3000000000 outside the PDF/A range");
  EXPECT_EQ(summary.out_of_range_integers.front().occurrences, 1U);
  EXPECT_EQ(summary.out_of_range_integers.back().occurrences, 11U);
  ASSERT_EQ(summary.underflow_reals_pdfa_2.size(), 1U);
  EXPECT_EQ(summary.underflow_reals_pdfa_2.front().occurrences, 1000U);
}

}  // namespace
}  // namespace vorn
