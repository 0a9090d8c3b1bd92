/*
 * Tests font inspection from font dictionaries to findings. Each case writes fonts and streams
 * into a small PDF with PdfBuilder, loads it as a ReaderDocument and describes how content used
 * each font with content_support::FontUse records. It then runs inspect, whose
 * FontEmbeddingSummary holds one list of RuleFailure per check. The cases cover dictionary
 * entries, embedding of visibly used fonts, composite fonts with their CMaps, CIDSet and
 * CIDToGIDMap, ToUnicode maps, .notdef and missing glyphs, Type 1 CharSets and glyph widths. They
 * also cover how FontStreams shares decoded bytes and charges them to the decoding budget.
 */
#include "fonts/font_inspection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fonts/cff_fixtures.hpp"
#include "fonts/composite_fonts.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/glyph_widths.hpp"
#include "fonts/sfnt_fixtures.hpp"
#include "fonts/type1_fixtures.hpp"
#include "pdf_builder.hpp"
#include "platform/font_tables.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfObject;
using platform::ReaderDocument;

// The smallest TrueType program FreeType opens: head, hhea, maxp, hmtx, loca and an empty glyf
// for one glyph.
const std::string kMinimalTrueType(
    "\x00\x01\x00\x00\x00\x06\x00\x10\x00\x00\x00\x50\x67\x6c\x79\x66\x00\x00\x00\x00\x00\x00\x00"
    "\x6c"
    "\x00\x00\x00\x00\x68\x65\x61\x64\x5f\x13\x40\xe0\x00\x00\x00\x6c\x00\x00\x00\x36\x68\x68\x65"
    "\x61"
    "\x03\x22\x01\x2e\x00\x00\x00\xa4\x00\x00\x00\x24\x68\x6d\x74\x78\x01\xf4\x00\x00\x00\x00\x00"
    "\xc8"
    "\x00\x00\x00\x04\x6c\x6f\x63\x61\x00\x00\x00\x00\x00\x00\x00\xcc\x00\x00\x00\x04\x6d\x61\x78"
    "\x70"
    "\x00\x02\x00\x02\x00\x00\x00\xd0\x00\x00\x00\x20\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00"
    "\x00"
    "\x5f\x0f\x3c\xf5\x00\x00\x03\xe8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x02\x00\x00\x00\x00\x00\x00\x00\x01\x00"
    "\x00"
    "\x03\x20\xff\x38\x00\x00\x01\xf4\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00"
    "\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x01\x01\xf4\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00"
    "\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00",
    240);

using Object = fixtures::FixtureObject;

// The three-field form of FixtureObject: the entries go into a stream dictionary, and data is the
// stream's content. Objects written as {number, text} elsewhere are plain objects.
Object stream(int number, std::string entries, std::string data) {
  return Object{number, std::move(entries), std::move(data)};
}

// Objects 1 and 2 are the catalog and an empty page tree, so fixtures use other numbers. No page
// is needed, because inspect is given the font uses directly. On a load failure an empty document
// is returned, so the calling test still reaches its own asserts.
ReaderDocument load(const std::vector<Object>& objects) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.objects(objects);
  pdf.finish_with_table("/Root 1 0 R");
  auto document = ReaderDocument::load(pdf.bytes(), {false, 1 << 22});
  EXPECT_TRUE(document.has_value()) << document.error().text();
  return document ? std::move(*document) : ReaderDocument::from_objects({}, {});
}

// Content that showed "AB" with font object `number` in rendering mode `mode`.
content_support::FontUse shown(int number, std::int64_t mode = 0) {
  // The use names the font by an indirect resource key and a reference with generation 0. In
  // rendering mode 3, invisible text, it records no shown bytes. The last three members stay
  // empty.
  const PdfObjectId id{static_cast<std::uint32_t>(number), 0};
  return content_support::FontUse{ResourceKey::indirect(id),
                                  PdfObject::reference(id),
                                  fmt::format("font object {} 0", number),
                                  mode,
                                  content_support::ShownBytes(mode == 3 ? "" : "AB"),
                                  {},
                                  {},
                                  {}};
}

// Runs inspect with only the given font uses in the content summary and an empty decoded-content
// cache as its third argument; limits and need are passed through.
PdfResult<FontEmbeddingSummary> run(const ReaderDocument& document,
                                    std::vector<content_support::FontUse> fonts,
                                    const SafetyLimits& limits = {},
                                    InspectionNeed need = InspectionNeed::Required) {
  ContentExecutionSummary execution;
  execution.fonts = std::move(fonts);
  return inspect(document, execution, {}, limits, need);
}

// Summary lists by name, for tables that say which lists a case fills.
using NamedLists =
    std::vector<std::pair<std::string, std::vector<RuleFailure> FontEmbeddingSummary::*>>;

// The names of the lists of `summary` that hold findings, in the order of `lists`.
std::vector<std::string> filled_lists(const FontEmbeddingSummary& summary,
                                      const NamedLists& lists) {
  // Walks the member pointers and keeps the names of the lists that are not empty. The expected
  // names in a case table must therefore follow the order of lists.
  std::vector<std::string> filled;
  for (const auto& [name, list] : lists) {
    if (!(summary.*list).empty()) filled.push_back(name);
  }
  return filled;
}

// The same lists, each with its number of findings.
using ListSizes = std::vector<std::pair<std::string, std::size_t>>;
ListSizes filled_list_sizes(const FontEmbeddingSummary& summary, const NamedLists& lists) {
  // Works like filled_lists, with each name paired with the number of findings in its list.
  ListSizes filled;
  for (const auto& [name, list] : lists) {
    if (!(summary.*list).empty()) filled.emplace_back(name, (summary.*list).size());
  }
  return filled;
}

// Programs from the test builder: .notdef, A (SID 34), B (SID 35); A's width is
// nominalWidthX 100 + `a_width`, B's defaultWidthX 500.
std::string cff_program(const std::string& a_width, const std::string& top_dict = "",
                        bool cid_keyed = false) {
  // Three glyphs in a program whose Private DICT has defaultWidthX 500 and nominalWidthX 100.
  testing::CffParts parts;
  parts.charstrings = {"\x0e", a_width + "\x0e", "\x0e"};
  parts.charset = testing::cff_bytes({0, 0, 34, 0, 35});
  parts.top_dict = top_dict;
  parts.fonts = {{"", testing::cff_int(500) + "\x14" + testing::cff_int(100) + "\x15", {}}};
  // A format 0 FDSelect with all three glyphs in Font DICT 0 makes the program CID-keyed. The
  // charset is unchanged, so its entries 34 and 35 then read as CIDs.
  if (cid_keyed) parts.fd_select = testing::cff_bytes({0, 0, 0, 0});
  return testing::build_cff(parts);
}

TEST(FontDictionaries, EntryChecks) {
  // 95 widths, one per code from /FirstChar 32 to /LastChar 126 inclusive.
  const std::string widths95 = [] {
    std::string widths;
    for (int i = 0; i < 95; ++i) widths += "500 ";
    return widths;
  }();
  // Dropping the first "500 " leaves 94 entries, one too few.
  const std::string widths94 = widths95.substr(4);
  struct Case {
    const char* name;
    std::string font;
    std::vector<std::string> lists;
    std::vector<Object> extra = {};
  };
  // Each case is a font dictionary and the lists it must fill, in the order of lists. A subset
  // name makes Helvetica need /FirstChar, /LastChar and /Widths. A real /FirstChar fills
  // invalid_first_chars and invalid_widths, while an empty range with no widths passes. A range of
  // 2^64 − 1 codes fills only invalid_widths. Under FontFile3, /Subtype /Type1 fills both subtype
  // lists, and /OpenType under CIDFontType0 fills only the first.
  const Case cases[] = {
      {"TrueType without /Type",
       "/Subtype /TrueType /BaseFont /F /FirstChar 32 /LastChar 126 /Widths [" + widths95 + "]",
       {"invalid_types"}},
      {"Type3 without /BaseFont",
       "/Type /Font /Subtype /Type3 /FirstChar 32 /LastChar 126 /Widths [" + widths95 + "]",
       {}},
      {"Type0 without /BaseFont", "/Type /Font /Subtype /Type0", {"invalid_base_fonts"}},
      {"standard Helvetica needs no widths",
       "/Type /Font /Subtype /Type1 /BaseFont /Helvetica",
       {}},
      {"a subset of Helvetica does",
       "/Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica",
       {"invalid_first_chars", "invalid_last_chars", "invalid_widths"}},
      {"94 widths for 95 codes",
       "/Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 32 /LastChar 126 /Widths [" +
           widths94 + "]",
       {"invalid_widths"}},
      {"an empty range",
       "/Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 32 /LastChar 31 /Widths []",
       {}},
      {"/FirstChar as a real",
       "/Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 32.0 /LastChar 126 /Widths [" +
           widths95 + "]",
       {"invalid_first_chars", "invalid_widths"}},
      {"an overflowing range",
       "/Type /Font /Subtype /TrueType /BaseFont /F /FirstChar -9223372036854775807 /LastChar "
       "9223372036854775807 "
       "/Widths []",
       {"invalid_widths"}},
      {"OpenType font file",
       "/Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor << /FontFile3 30 0 R >>",
       {"invalid_font_file_subtypes"},
       {stream(30, "/Subtype /OpenType", "x")}},
      {"Type1 font file under FontFile3",
       "/Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor << /FontFile3 30 0 R >>",
       {"invalid_font_file_subtypes", "invalid_font_file_subtypes_pdfa2"},
       {stream(30, "/Subtype /Type1", "x")}},
  };
  // Member pointers to the lists these cases can fill, in the order that expected lists are
  // written.
  const NamedLists lists = {
      {"invalid_types", &FontEmbeddingSummary::invalid_types},
      {"invalid_base_fonts", &FontEmbeddingSummary::invalid_base_fonts},
      {"invalid_first_chars", &FontEmbeddingSummary::invalid_first_chars},
      {"invalid_last_chars", &FontEmbeddingSummary::invalid_last_chars},
      {"invalid_widths", &FontEmbeddingSummary::invalid_widths},
      {"invalid_font_file_subtypes", &FontEmbeddingSummary::invalid_font_file_subtypes},
      {"invalid_font_file_subtypes_pdfa2",
       &FontEmbeddingSummary::invalid_font_file_subtypes_pdfa2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = c.extra;
    objects.push_back({12, "<< " + c.font + " >>"});
    const auto document = load(objects);
    // The font is used only in rendering mode 3, so no bytes are shown; these entry checks do not
    // depend on visible text.
    const auto summary = run(document, {shown(12, 3)});
    ASSERT_TRUE(summary.has_value());
    std::vector<std::string> filled;
    for (const auto& [name, list] : lists) {
      // Every finding names object 12 and starts its description with the label that shown()
      // gives.
      for (const auto& finding : (*summary).*list) {
        filled.push_back(name);
        EXPECT_EQ(finding.object_id, (PdfObjectId{12, 0}));
        EXPECT_TRUE(finding.description.starts_with("font object 12 0 ")) << finding.description;
      }
    }
    EXPECT_EQ(filled, c.lists);
  }
  const auto document =
      load({stream(30, "/Subtype /Type1", "x"),
            {12,
             "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor << /FontFile3 "
             "30 0 R >> >>"}});
  // The full message for the /Type1 case names the subtype it found.
  EXPECT_EQ(run(document, {shown(12, 3)})->invalid_font_file_subtypes.front().description,
            "font object 12 0 uses unsupported embedded font subtype /Type1");
}

TEST(FontEmbedding, UnembeddedVisibleFonts) {
  const std::string simple = "/Type /Font /BaseFont /Helvetica";
  // Each case gives the objects, the font uses and the exact failures. A failure names the font
  // that should carry a program. That is the font itself, a descendant by its object id, or a
  // direct descendant with no id whose description names its parent.
  struct Case {
    const char* name;
    std::vector<Object> objects;
    std::vector<content_support::FontUse> fonts;
    std::vector<RuleFailure> failures;
  };
  // Some traces: a Type 1 program counts with an eexec section but not without one, and PFB
  // segments count. A TrueType program must open and its filter must be known, and an sfnt under
  // /Type1C does not count. Type 3 fonts and a dictionary with /Subtype /OpenType need nothing. In
  // the case named "shown only invisibly", a visible use follows the invisible one, yet there is
  // no failure: the first use decides.
  const Case cases[] = {
      {"TrueType without a descriptor",
       {{12, "<< /Type /Font /Subtype /TrueType /BaseFont /F >>"}},
       {shown(12)},
       {{PdfObjectId{12, 0}, "font object 12 0"}}},
      {"shown only invisibly",
       {{12, "<< /Type /Font /Subtype /TrueType /BaseFont /F >>"}},
       {shown(12, 3), shown(12)},
       {}},
      {"Type 1 program with eexec",
       {{12, "<< " + simple + " /Subtype /Type1 /FontDescriptor << /FontFile 30 0 R >> >>"},
        stream(30, "", "%!PS-AdobeFont-1.0: Helvetica\n... eexec ...")},
       {shown(12)},
       {}},
      {"Type 1 program without eexec",
       {{12, "<< " + simple + " /Subtype /Type1 /FontDescriptor << /FontFile 30 0 R >> >>"},
        stream(30, "", "%!PS-AdobeFont-1.0: Helvetica\n")},
       {shown(12)},
       {{PdfObjectId{12, 0}, "font object 12 0"}}},
      {"PFB segments",
       {{12, "<< " + simple + " /Subtype /Type1 /FontDescriptor << /FontFile 30 0 R >> >>"},
        stream(30, "", std::string("\x80\x01", 2) + "abc" + std::string("\x80\x02", 2))},
       {shown(12)},
       {}},
      {"a TrueType program",
       {{12,
         "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor << /FontFile2 30 0 R >> "
         ">>"},
        stream(30, "", kMinimalTrueType)},
       {shown(12)},
       {}},
      {"a TrueType file that does not open",
       {{12,
         "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor << /FontFile2 30 0 R >> "
         ">>"},
        stream(30, "", kMinimalTrueType.substr(0, 100))},
       {shown(12)},
       {{PdfObjectId{12, 0}, "font object 12 0"}}},
      {"a filter the reader does not know",
       {{12,
         "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor << /FontFile2 30 0 R >> "
         ">>"},
        stream(30, "/Filter /NoSuchDecode", kMinimalTrueType)},
       {shown(12)},
       {{PdfObjectId{12, 0}, "font object 12 0"}}},
      {"OpenType under FontFile3",
       {{12,
         "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor << /FontFile3 30 0 R >> "
         ">>"},
        stream(30, "/Subtype /OpenType", kMinimalTrueType)},
       {shown(12)},
       {}},
      {"a sfnt program is no CFF",
       {{12,
         "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor << /FontFile3 30 0 R >> "
         ">>"},
        stream(30, "/Subtype /Type1C", kMinimalTrueType)},
       {shown(12)},
       {{PdfObjectId{12, 0}, "font object 12 0"}}},
      {"Type 0 with an unembedded descendant",
       {{12, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [9 0 R] >>"},
        {9, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F >>"}},
       {shown(12)},
       {{PdfObjectId{9, 0}, "descendant font object 9 0"}}},
      {"a direct descendant",
       {{12,
         "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [<< /Type /Font /Subtype "
         "/CIDFontType0 "
         "/BaseFont /F >>] >>"}},
       {shown(12)},
       {{std::nullopt, "direct descendant font of font object 12 0"}}},
      {"Type 0 that is its own descendant",
       {{12, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [12 0 R] >>"}},
       {shown(12)},
       {}},
      {"an OpenType font subtype is no font",
       {{12, "<< /Type /Font /Subtype /OpenType >>"}},
       {shown(12)},
       {}},
      {"Type 3 fonts embed nothing", {{12, "<< /Type /Font /Subtype /Type3 >>"}}, {shown(12)}, {}},
      {"a Type 1 program with the FontType1 header",
       {{12, "<< " + simple + " /Subtype /Type1 /FontDescriptor << /FontFile 30 0 R >> >>"},
        stream(30, "", "%!FontType1-1.0: Helvetica 001.000\n... eexec ...")},
       {shown(12)},
       {}},
  };
  // Replacing the first four bytes of the TrueType program makes it count as not embedded. The
  // replacements are a collection, WOFF or WOFF2 tag, or the bytes 00 02 00 00.
  for (const std::string& tag :
       std::vector<std::string>{"ttcf", "wOFF", "wOF2", std::string("\x00\x02\x00\x00", 4)}) {
    SCOPED_TRACE(tag);
    const auto document = load(
        {{12,
          "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor << /FontFile2 30 0 R >> "
          ">>"},
         stream(30, "", tag + kMinimalTrueType.substr(4))});
    const auto summary = run(document, {shown(12)});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_EQ(summary->failures,
              (std::vector<RuleFailure>{{PdfObjectId{12, 0}, "font object 12 0"}}));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load(c.objects);
    const auto summary = run(document, c.fonts);
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_EQ(summary->failures, c.failures);
  }
}

TEST(FontEmbedding, SharedDescendantTakesTheFirstVisibility) {
  const auto document =
      load({{12, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [9 0 R] >>"},
            {13, "<< /Type /Font /Subtype /Type0 /BaseFont /G /DescendantFonts [9 0 R] >>"},
            {9, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F >>"}});
  // Descendant 9 is shared by Type 0 fonts 12 and 13. When the first use is invisible (12 in mode
  // 3), the later visible use through 13 adds nothing. In the other order the visible use comes
  // first, and the unembedded descendant is a failure.
  EXPECT_TRUE(run(document, {shown(12, 3), shown(13)})->failures.empty());
  EXPECT_EQ(run(document, {shown(13), shown(12, 3)})->failures.size(), 1U);
}

TEST(FontEmbedding, LongChainOfCompositeFonts) {
  // Each Type 0 font names the next as its descendant: recorded in a loop, not by recursion.
  std::vector<Object> objects;
  constexpr int kFonts = 10000;
  // Font 100 + i names 101 + i, and the last one names 100. This closes a cycle of 10000 fonts
  // that the walk has to stop on.
  for (int index = 0; index < kFonts; ++index) {
    objects.push_back(
        {100 + index,
         fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [{} 0 R] >>",
                     index + 1 < kFonts ? 101 + index : 100)});
  }
  const auto document = load(objects);
  const auto summary = run(document, {shown(100)});
  ASSERT_TRUE(summary.has_value());
  // As with the Type 0 font that is its own descendant, a chain made only of Type 0 fonts yields
  // no failure.
  EXPECT_TRUE(summary->failures.empty());
}

TEST(FontEmbedding, ErrorsAndTheNotApplicablePath) {
  const auto document = load({{12,
                               "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor << "
                               "/FontFile3 30 0 R >> >>"},
                              stream(30, "/Subtype /OpenType", std::string(64, 'x'))});
  // The 64-byte stream exceeds a 16-byte limit on one decoded stream, so inspection stops with an
  // error, not a finding.
  SafetyLimits limits;
  limits.max_decoded_stream_size = 16;
  const auto limited = run(document, {shown(12)}, limits);
  ASSERT_FALSE(limited.has_value());
  EXPECT_EQ(limited.error(), PdfError::font_decode_limit(16));

  ContentExecutionSummary execution;
  execution.fonts = {shown(12)};
  execution.excessive_graphics_state_nesting = {{std::nullopt, "page 1 nests q too deep"}};
  execution.missing_fonts = {
      {PdfObjectId{4, 0}, "page 1/Font /F9, which is not a font dictionary"}};
  // NotApplicable reads no fonts: the summary only carries over the nesting and missing-font
  // findings from content. The 16-byte limit is never reached.
  const auto skipped = inspect(document, execution, {}, limits, InspectionNeed::NotApplicable);
  ASSERT_TRUE(skipped.has_value());
  FontEmbeddingSummary expected;
  expected.excessive_graphics_state_nesting = execution.excessive_graphics_state_nesting;
  expected.failures = execution.missing_fonts;
  EXPECT_EQ(*skipped, expected);
  // Inspected, text in missing fonts follows the fonts that are not embedded.
  const auto inspected = inspect(document, execution, {}, {}, InspectionNeed::Required);
  ASSERT_TRUE(inspected.has_value()) << inspected.error().message();
  EXPECT_EQ(inspected->failures,
            (std::vector<RuleFailure>{{PdfObjectId{12, 0}, "font object 12 0"},
                                      execution.missing_fonts[0]}));
}

TEST(FontEmbedding, SortingDropsRepeats) {
  std::vector<RuleFailure> findings = {{PdfObjectId{5, 0}, "b"}, {std::nullopt, "z"},
                                       {PdfObjectId{5, 0}, "a"}, {PdfObjectId{2, 1}, "c"},
                                       {PdfObjectId{5, 0}, "b"}, {PdfObjectId{2, 0}, "c"}};
  // Findings are ordered by object id, with no id first, then by number, generation and
  // description. The repeated (5 0, b) is kept once.
  sort_and_deduplicate(findings);
  EXPECT_EQ(findings, (std::vector<RuleFailure>{{std::nullopt, "z"},
                                                {PdfObjectId{2, 0}, "c"},
                                                {PdfObjectId{2, 1}, "c"},
                                                {PdfObjectId{5, 0}, "a"},
                                                {PdfObjectId{5, 0}, "b"}}));
  // A subset name starts with exactly six capital letters and a plus sign.
  EXPECT_TRUE(is_subset_font_name("ABCDEF+Font"));
  for (const auto* name : {"ABCDEf+Font", "ABCDE+Font", "ABCDEF"})
    EXPECT_FALSE(is_subset_font_name(name)) << name;
}

TEST(CompositeFonts, CmapAndCharacterCollections) {
  // Type 0 font 12 with the /Encoding and descendant 9 given per case.
  const auto descendant = [](const std::string& info) {
    // Descendant 9 is a CIDFontType0 with the given CIDSystemInfo and no program.
    return "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /CIDSystemInfo " + info + " >>";
  };
  const std::string japan6 = "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>";
  const std::string japan2 = "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>";
  struct Case {
    const char* name;
    std::string encoding;
    std::string descendant_info;
    std::vector<std::string> lists;
    std::vector<Object> extra = {};
  };
  // Some traces: UniJIS-UCS2-H declares Adobe-Japan1 supplement 4. A descendant at supplement 6 is
  // therefore newer than the CMap and fills the PDF/A-2 and PDF/UA-1 lists, while supplement 2
  // does not. A usecmap of 90ms-RKSJ-H is accepted, and one of Adobe-Japan1-UCS2 is not. CID 70000
  // fills both the invalid CID list and the oversized list.
  const Case cases[] = {
      {"Identity-H", "/Identity-H", "<< /Registry (X) /Ordering (Y) >>", {}},
      {"a Table 118 name, older collection in the CMap",
       "/UniJIS-UCS2-H",
       japan6,
       {"unembedded_cmaps_pdfa1", "incompatible_type0_system_info_pdfa2",
        "incompatible_type0_system_info_pdfua1"}},
      {"a Table 118 name, newer collection in the CMap",
       "/UniJIS-UCS2-H",
       japan2,
       {"unembedded_cmaps_pdfa1"}},
      // PDF/A-1 allows no CMap unembedded but Identity-H and -V.
      {"an unknown name", "/MyCMap", japan6, {"unembedded_cmaps_pdfa1", "unembedded_cmaps"}},
      {"a missing CMap object", "99 0 R", japan6, {"unembedded_cmaps_pdfa1", "unembedded_cmaps"}},
      {"an embedded CMap without /Supplement on the font",
       "30 0 R",
       "<< /Registry (Adobe) /Ordering (Japan1) >>",
       {"incompatible_type0_system_info_pdfa2", "incompatible_type0_system_info_pdfua1"},
       {stream(30,
               "/CMapName /Mine /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement "
               "2 >>",
               "/CMapName /Mine def")}},
      {"/Registry as a name",
       "30 0 R",
       "<< /Registry /Adobe /Ordering (Japan1) /Supplement 2 >>",
       {"incompatible_type0_system_info", "incompatible_type0_system_info_pdfa2",
        "incompatible_type0_system_info_pdfua1"},
       {stream(30, "/CMapName /Mine /CIDSystemInfo " + japan2, "")}},
      {"writing modes disagree",
       "30 0 R",
       japan2,
       {"invalid_cmap_wmodes"},
       {stream(30, "/CMapName /Mine /WMode 1 /CIDSystemInfo " + japan2, "/CMapName /Mine def")}},
      {"a base outside Table 118",
       "30 0 R",
       japan2,
       {"invalid_cmap_references"},
       {stream(30, "/CMapName /Mine /CIDSystemInfo " + japan2, "/Adobe-Japan1-UCS2 usecmap")}},
      {"a Table 118 base",
       "30 0 R",
       japan2,
       {},
       {stream(30, "/CMapName /Mine /CIDSystemInfo " + japan2, "/90ms-RKSJ-H usecmap")}},
      {"a CID beyond 65535",
       "30 0 R",
       japan2,
       {"invalid_cmap_cids", "oversized_cmap_cids"},
       {stream(30, "/CMapName /Mine /CIDSystemInfo " + japan2,
               "1 begincidchar <20> 70000 endcidchar")}},
  };
  const NamedLists lists = {
      {"incompatible_type0_system_info", &FontEmbeddingSummary::incompatible_type0_system_info},
      {"incompatible_type0_system_info_pdfa2",
       &FontEmbeddingSummary::incompatible_type0_system_info_pdfa2},
      {"incompatible_type0_system_info_pdfua1",
       &FontEmbeddingSummary::incompatible_type0_system_info_pdfua1},
      {"unembedded_cmaps", &FontEmbeddingSummary::unembedded_cmaps},
      {"unembedded_cmaps_pdfa1", &FontEmbeddingSummary::unembedded_cmaps_pdfa1},
      {"invalid_cmap_wmodes", &FontEmbeddingSummary::invalid_cmap_wmodes},
      {"invalid_cmap_cids", &FontEmbeddingSummary::invalid_cmap_cids},
      {"invalid_cmap_references", &FontEmbeddingSummary::invalid_cmap_references},
      {"oversized_cmap_cids", &FontEmbeddingSummary::oversized_cmap_cids},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = c.extra;
    objects.push_back({12, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding " + c.encoding +
                               " /DescendantFonts [9 0 R] >>"});
    objects.push_back({9, descendant(c.descendant_info)});
    const auto document = load(objects);
    const auto summary = run(document, {shown(12)});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    const auto filled = filled_lists(*summary, lists);
    std::vector<std::string> expected = c.lists;
    // Sorts each expected list by the position of its names in lists, so a case may name its lists
    // in any order and still match filled_lists.
    std::ranges::sort(expected, {}, [&](const std::string& name) {
      return std::ranges::find(lists, name, &decltype(lists)::value_type::first) - lists.begin();
    });
    EXPECT_EQ(filled, expected);
  }
  // A CMap stream with /WMode 1 in its dictionary but none in its content, which the message
  // reports as 0. The check runs even though the font has no descendant.
  const auto document =
      load({stream(30, "/CMapName /Mine /WMode 1", ""),
            {12, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding 30 0 R >>"}});
  EXPECT_EQ(run(document, {shown(12)})->invalid_cmap_wmodes,
            (std::vector<RuleFailure>{{PdfObjectId{12, 0},
                                       "font object 12 0 has embedded CMap WMode 0 but dictionary "
                                       "/WMode 1"}}));
}

TEST(CompositeFonts, SubsetsAndGlyphMaps) {
  const std::string embedded = "/FontDescriptor << /FontFile2 30 0 R >>";
  struct Case {
    const char* name;
    std::string descendant;
    std::int64_t mode;
    std::vector<std::string> lists;
  };
  // A subset CIDFontType2 needs /CIDSet. An embedded one without /CIDToGIDMap /Identity fills the
  // PDF/A-2 list even for invisible text, and the other list only for visible text. With no
  // program, no map is asked for.
  const Case cases[] = {
      {"a subset without /CIDSet",
       "/Subtype /CIDFontType2 /BaseFont /ABCDEF+Name /FontDescriptor << >>",
       0,
       {"missing_cid_subset_cidsets"}},
      {"a subset with /CIDSet",
       "/Subtype /CIDFontType2 /BaseFont /ABCDEF+Name /FontDescriptor << /CIDSet 31 0 R >>",
       0,
       {}},
      {"embedded without /CIDToGIDMap, shown invisibly",
       "/Subtype /CIDFontType2 /BaseFont /N " + embedded,
       3,
       {"invalid_cid_to_gid_maps_pdfa2"}},
      {"embedded without /CIDToGIDMap",
       "/Subtype /CIDFontType2 /BaseFont /N " + embedded,
       0,
       {"invalid_cid_to_gid_maps", "invalid_cid_to_gid_maps_pdfa2"}},
      {"/CIDToGIDMap /Identity",
       "/Subtype /CIDFontType2 /BaseFont /N /CIDToGIDMap /Identity " + embedded,
       0,
       {}},
      {"/CIDToGIDMap /Other",
       "/Subtype /CIDFontType2 /BaseFont /N /CIDToGIDMap /Other " + embedded,
       0,
       {"invalid_cid_to_gid_maps", "invalid_cid_to_gid_maps_pdfa2"}},
      {"not embedded: no map needed", "/Subtype /CIDFontType2 /BaseFont /N", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stream 30 is the minimal TrueType program and 31 a one-byte CIDSet; the descendant is a
    // direct dictionary.
    const auto document =
        load({stream(30, "", kMinimalTrueType),
              stream(31, "", "\xff"),
              {12,
               "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
               "/DescendantFonts [<< /Type /Font " +
                   c.descendant + " >>] >>"}});
    const auto summary = run(document, {shown(12, c.mode)});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    std::vector<std::string> filled;
    if (!summary->missing_cid_subset_cidsets.empty())
      filled.push_back("missing_cid_subset_cidsets");
    if (!summary->invalid_cid_to_gid_maps.empty()) filled.push_back("invalid_cid_to_gid_maps");
    if (!summary->invalid_cid_to_gid_maps_pdfa2.empty())
      filled.push_back("invalid_cid_to_gid_maps_pdfa2");
    EXPECT_EQ(filled, c.lists);
  }
  // A table map holds one two-byte big-endian glyph id per CID. CID 4 reads bytes 8 and 9, which
  // give glyph 5, and CID 5 lies past the ten bytes.
  const auto map = CidToGidMap::table(std::string("\x00\x01\x00\x02\x00\x03\x00\x04\x00\x05", 10));
  EXPECT_EQ(map.glyph_for(4), 5);
  EXPECT_EQ(map.glyph_for(5), std::nullopt);
  // The identity map has no length, so any CID maps to itself.
  EXPECT_EQ(CidToGidMap::identity().glyph_for(700), 700);
}

// A stream with the stored data and filters of one kept before shares its decoded bytes (a
// program embedded twice is decoded once); the same data under other filters, or other data of
// the same length, is decoded on its own; every stream still counts its bytes against the total.
TEST(FontStreams, StreamsThatDecodeAlikeShareTheirBytes) {
  const auto document = load({
      stream(30, "/Filter /ASCIIHexDecode", "414243>"),
      stream(31, "/Filter /ASCIIHexDecode", "414243>"),
      stream(32, "/Filter [/ASCIIHexDecode]", "414243>"),
      stream(33, "", "414243>"),
      stream(34, "/Filter /ASCIIHexDecode", "414244>"),
      stream(35, "/Filter /AHx", "414243>"),
  });
  // Streams are looked up by object number, generation 0.
  const auto at = [&](std::uint32_t number) -> const platform::PdfStream& {
    return *document.find(PdfObjectId{number, 0})->as_stream();
  };
  const content_support::DecodedContentCache no_content;
  const SafetyLimits defaults;  // held by reference for the streams' life
  FontStreams streams(document, defaults, 0, no_content);
  std::vector<const std::string*> bytes;
  // Decodes streams 30 to 35 in order and keeps the address of each decoded string, so that
  // sharing shows as equal pointers.
  for (std::uint32_t number = 30; number <= 35; ++number) {
    const auto decoded = streams.bytes(at(number));
    ASSERT_TRUE(decoded.has_value()) << number;
    bytes.push_back(decoded->get());
  }
  EXPECT_EQ(*bytes[0], "ABC");
  // Stream 31 has the same stored data and /Filter as 30 and gets the very same string. Stream 32
  // writes the filter as a one-element array and still shares it.
  EXPECT_EQ(bytes[1], bytes[0]);
  EXPECT_EQ(bytes[2], bytes[0]);
  // Without a filter, the stored bytes are returned as they are.
  EXPECT_EQ(*bytes[3], "414243>");
  EXPECT_EQ(*bytes[4], "ABD");
  EXPECT_EQ(*bytes[5], "ABC");
  EXPECT_NE(bytes[5], bytes[0]);  // the filter is named otherwise: not compared as the same
  // Streams 30, 31, 32, 34 and 35 count 3 decoded bytes each, and 33 counts its 7 stored bytes.
  // Sharing saves the decoding, not the budget.
  EXPECT_EQ(streams.total(), 5 * 3 + 7);

  SafetyLimits limits;
  limits.max_total_decoded_content_size = 5;
  FontStreams limited(document, limits, 0, no_content);
  ASSERT_TRUE(limited.bytes(at(30)).has_value());
  // Stream 31 shares 30's bytes yet adds 3 more to the total. That makes 6 in all, past the limit
  // of 5.
  EXPECT_EQ(limited.bytes(at(31)).error(), PdfError::total_decoded_stream_limit(5));
}

TEST(CompositeFonts, OversizedCmapsWithoutContent) {
  // The range ends at 65500 + 0xFF = 65755, past 65535.
  const std::string program = "1 begincidrange <0000> <00FF> 65500 endcidrange";
  const auto document =
      load({stream(12, "/CMapName /A", program), stream(5, "/CMapName /B", program),
            stream(6, "/CMapName /C", "1 begincidchar <20> 3 endcidchar")});
  ContentExecutionSummary execution;
  // No font is used and nothing is inspected, yet the CMap streams are still scanned. Streams 5
  // and 12 report, 6 with its CID 3 does not, and the findings come sorted by id.
  const auto summary =
      inspect(document, execution, {}, SafetyLimits{}, InspectionNeed::NotApplicable);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(
      summary->oversized_cmap_cids,
      (std::vector<RuleFailure>{
          {PdfObjectId{5, 0}, "embedded CMap stream 5 0 contains a CID greater than 65,535"},
          {PdfObjectId{12, 0}, "embedded CMap stream 12 0 contains a CID greater than 65,535"}}));
}

TEST(UnicodeMappings, RenderedTextAndExemptions) {
  const std::string map_ab = "2 beginbfchar <41> <0041> <42> <0042> endbfchar";
  // Each case is a font dictionary's entries after /Type and /BaseFont, the lists it must fill,
  // the rendering mode and extra objects. The font is shown with bytes A and B.
  struct Case {
    const char* name;
    std::string font;
    std::vector<std::string> lists;
    std::int64_t mode = 0;
    std::vector<Object> extra = {};
  };
  // Some traces: /Differences on WinAnsi makes a map needed where plain WinAnsi needs none. The
  // malformed map declares two bfchar entries and holds one. A map covering A but not B misses a
  // shown code. U+FEFF fills both value lists. In mode 3 only the PDF/UA-1 value list is filled,
  // by the U+0000 mapping. An Adobe-Japan1 descendant needs no ToUnicode, and an Adobe-Identity
  // one does.
  const Case cases[] = {
      {"WinAnsi TrueType needs no map", "/Subtype /TrueType /Encoding /WinAnsiEncoding", {}},
      {"Differences make it need one",
       "/Subtype /TrueType /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >>",
       {"invalid_unicode_mappings"}},
      {"a Symbol CharSet",
       "/Subtype /Type1 /FontDescriptor << /CharSet (/alpha/beta/space) >>",
       {}},
      {"a mixed CharSet, Latin glyphs shown",
       "/Subtype /Type1 /FontDescriptor << /CharSet (/A/alpha) >>",
       {"invalid_unicode_mappings"}},
      {"shown Symbol glyphs", "/Subtype /Type1 /Encoding << /Differences [65 /alpha /beta] >>", {}},
      {"a CharSet of Latin glyphs beyond StandardEncoding",
       "/Subtype /Type1 /FontDescriptor << /CharSet (/A/Euro/Lslash/eacute) >>",
       {}},
      {"a CharSet with a glyph outside the Latin set",
       "/Subtype /Type1 /FontDescriptor << /CharSet (/A/zacute) >>",
       {"invalid_unicode_mappings"}},
      {"shown Latin glyphs", "/Subtype /Type1 /Encoding << /Differences [65 /eacute /Zcaron] >>",
       {}},
      {"shown minus, which PDFDocEncoding alone encodes",
       "/Subtype /Type1 /Encoding << /Differences [65 /minus /A] >>",
       {}},
      {"shown Latin and Symbol glyphs together",
       "/Subtype /Type1 /Encoding << /Differences [65 /eacute /alpha] >>",
       {"invalid_unicode_mappings"}},
      {"Type 3 with an encoding dictionary",
       "/Subtype /Type3 /Encoding << /Differences [65 /a /b] >>",
       {"invalid_unicode_mappings", "unicode_mapping_type3_exemptions"}},
      {"Type 3 with a broken encoding",
       "/Subtype /Type3 /Encoding << /Differences [65 (a)] >>",
       {"invalid_unicode_mappings"}},
      {"a missing map object",
       "/Subtype /TrueType /ToUnicode 99 0 R",
       {"invalid_unicode_mappings"}},
      {"a map that is no stream",
       "/Subtype /TrueType /ToUnicode << >>",
       {"invalid_unicode_mappings"}},
      {"a malformed map",
       "/Subtype /TrueType /ToUnicode 30 0 R",
       {"invalid_unicode_mappings"},
       0,
       {stream(30, "", "2 beginbfchar <41> <0041> endbfchar")}},
      {"every shown code mapped",
       "/Subtype /TrueType /ToUnicode 30 0 R",
       {},
       0,
       {stream(30, "", map_ab)}},
      {"a shown code missing",
       "/Subtype /TrueType /ToUnicode 30 0 R",
       {"invalid_unicode_mappings"},
       0,
       {stream(30, "", "1 beginbfchar <41> <0041> endbfchar")}},
      {"U+FEFF is mapped but reserved",
       "/Subtype /TrueType /ToUnicode 30 0 R",
       {"invalid_unicode_values", "invalid_unicode_values_pdfua1"},
       0,
       {stream(30, "", "2 beginbfchar <41> <FEFF> <42> <0042> endbfchar")}},
      {"invisible text: the values alone, for PDF/UA",
       "/Subtype /TrueType /ToUnicode 30 0 R",
       {"invalid_unicode_values_pdfua1"},
       3,
       {stream(30, "", "1 beginbfchar <41> <0000> endbfchar")}},
      {"Adobe-Japan1 Type 0",
       "/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType0 "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 9 >> >>]",
       {}},
      {"Adobe-Identity Type 0",
       "/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType0 "
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>]",
       {"invalid_unicode_mappings"}},
  };
  const NamedLists lists = {
      {"invalid_unicode_mappings", &FontEmbeddingSummary::invalid_unicode_mappings},
      {"unicode_mapping_type3_exemptions",
       &FontEmbeddingSummary::unicode_mapping_type3_exemptions},
      {"invalid_unicode_values", &FontEmbeddingSummary::invalid_unicode_values},
      {"invalid_unicode_values_pdfua1", &FontEmbeddingSummary::invalid_unicode_values_pdfua1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = c.extra;
    objects.push_back({12, "<< /Type /Font /BaseFont /F " + c.font + " >>"});
    const auto document = load(objects);
    const auto summary = run(document, {shown(12, c.mode)});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    const auto filled = filled_lists(*summary, lists);
    EXPECT_EQ(filled, c.lists);
  }
}

TEST(UnicodeMappings, FontStreamsShareTheTotalBudget) {
  // Two fonts with 60-byte ToUnicode streams against a total of 100 bytes.
  const std::string map = "1 beginbfchar <41> <0041> endbfchar" + std::string(25, ' ');
  ASSERT_EQ(map.size(), 60U);
  const auto document =
      load({stream(30, "", map),
            stream(31, "", map),
            {12, "<< /Type /Font /Subtype /TrueType /BaseFont /F /ToUnicode 30 0 R >>"},
            {13, "<< /Type /Font /Subtype /TrueType /BaseFont /F /ToUnicode 31 0 R >>"},
            {14, "<< /Type /Font /Subtype /TrueType /BaseFont /F /ToUnicode 30 0 R >>"}});
  SafetyLimits limits;
  limits.max_total_decoded_content_size = 100;
  // Fonts 12 and 14 share stream 30, which is decoded and charged once: 60 of 100.
  EXPECT_TRUE(run(document, {shown(12), shown(14)}, limits).has_value());
  // Fonts 12 and 13 have separate streams, making 120 bytes, past 100, so inspection stops with
  // the budget error.
  const auto over = run(document, {shown(12), shown(13)}, limits);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), PdfError::total_decoded_stream_limit(100));
}

TEST(FontStreams, EveryStreamIsDecodedAndCountedOnce) {
  // A 60-byte font program shared by two fonts, and an unused 60-byte CMap stream.
  const std::string bytes(60, 'x');
  const std::string descriptor = "/FontDescriptor << /FontFile2 30 0 R >>";
  const std::vector<Object> fonts = {
      stream(30, "", bytes),
      {12, "<< /Type /Font /Subtype /TrueType /BaseFont /F " + descriptor + " >>"},
      {14, "<< /Type /Font /Subtype /TrueType /BaseFont /F " + descriptor + " >>"}};
  auto with_cmap = fonts;
  with_cmap.push_back(stream(31, "/CMapName /Unused", bytes));
  // Traces at 60 bytes a stream: the shared program counts once, and 60 ≤ 100. At a total of 50,
  // the one read that judges embedding already overruns. With the unused CMap stream scanned, 60 +
  // 60 = 120 fits a total of 120 and overruns 100. NotApplicable still scans the CMap stream and
  // overruns 50.
  struct Case {
    const char* name;
    std::vector<Object> objects;
    std::uint64_t total;
    InspectionNeed need;
    bool ends;
  } cases[] = {
      {"a shared program counts once", fonts, 100, InspectionNeed::Required, false},
      {"a program read only to judge embedding counts", fonts, 50, InspectionNeed::Required, true},
      {"the scan of CMap streams counts", with_cmap, 100, InspectionNeed::Required, true},
      {"also without fonts to inspect", with_cmap, 50, InspectionNeed::NotApplicable, true},
      {"within the total", with_cmap, 120, InspectionNeed::Required, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load(c.objects);
    SafetyLimits limits;
    limits.max_total_decoded_content_size = c.total;
    const auto summary = run(document, {shown(12), shown(14)}, limits, c.need);
    EXPECT_EQ(!summary.has_value(), c.ends);
    if (!summary) {
      EXPECT_EQ(summary.error(), PdfError::total_decoded_stream_limit(c.total));
    }
  }
}

TEST(FontStreams, GlyphProceduresAreDecodedOnce) {
  // Two Type 3 fonts whose shown bytes A and B both select the 1,000-byte procedure 31, against a
  // total of one and a half procedures: one decode fits, a second would not.
  const std::string head = "600 0 d0\n";
  // Exactly 1000 bytes: a d0 head setting width 600, padded with spaces.
  const std::string procedure = head + std::string(1000 - head.size(), ' ');
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FirstChar 65 /LastChar 66 /Widths [500 500] /CharProcs "
      "<< /a 31 0 R /b 31 0 R >> /Encoding << /Differences [65 /a /b] >> >>";
  const auto document = load({stream(31, "", procedure), {12, font}, {13, font}});
  content_support::DecodedContentCache ran;
  // Stands for content that decoded procedure 31 and kept its bytes.
  ran.keep(PdfObjectId{31, 0}, std::make_shared<const std::string>(procedure));
  // A copy of that cache in which content has let the procedure go.
  content_support::DecodedContentCache let_go = ran;
  let_go.let_go(PdfObjectId{31, 0});
  // Every case has a budget of 1500, with decoded_before bytes already charged by content. Taken
  // from the cache, 1000 stays 1000. Let go, the procedure is decoded again but not charged again.
  // Not seen by content, 0 + 1000 fits, but 1000 + 1000 = 2000 does not. The shared procedure is
  // never charged twice for the two fonts.
  struct Case {
    const char* name;
    content_support::DecodedContentCache decoded;
    std::uint64_t decoded_before;
    bool ends;
  } cases[] = {
      {"content decoded and counted it: taken from content", ran, 1000, false},
      {"content counted it and let it go: decoded again, not counted", let_go, 1000, false},
      {"content did not: decoded once for both fonts and bytes", {}, 0, false},
      {"content did not: the one decode counts", {}, 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContentExecutionSummary execution;
    execution.fonts = {shown(12), shown(13)};
    execution.decoded_content_bytes = c.decoded_before;
    SafetyLimits limits;
    limits.max_total_decoded_content_size = 1500;
    const auto summary = inspect(document, execution, c.decoded, limits, InspectionNeed::Required);
    ASSERT_EQ(!summary.has_value(), c.ends);
    if (!summary) {
      EXPECT_EQ(summary.error(), PdfError::total_decoded_stream_limit(1500));
      continue;
    }
    // Each font: bytes 65 and 66 are 600 wide in the procedure, 500 in /Widths.
    EXPECT_EQ(summary->inconsistent_truetype_widths.size(), 4U);
  }
}

// A shown CID 0 is one .notdef finding, the .notdef pass's, whatever the descendant; the glyph
// pass of a CIDFontType2 descendant adds one for another CID that /CIDToGIDMap leads to glyph 0.
TEST(RenderedText, CidsAndNotdefGlyphs) {
  // A CIDFontType2 descendant with the minimal TrueType program; each case completes its
  // /CIDToGIDMap.
  const std::string type2 = "/Subtype /CIDFontType2 /BaseFont /N /FontDescriptor << /FontFile2 "
                            "30 0 R >> /CIDToGIDMap ";
  // Stream 31 is a CIDToGIDMap of four zero bytes, so CIDs 0 and 1 both lead to glyph 0.
  const std::vector<Object> truetype = {stream(30, "", kMinimalTrueType),
                                        stream(31, "", std::string(4, '\0'))};
  struct Case {
    const char* name;
    std::vector<Object> program;
    std::string descendant;
    std::string shown;
    std::size_t notdef;
  };
  // Shown bytes are two-byte Identity-H codes, so 0x00 0x41 0x00 0x00 shows CIDs 0x41 and 0. The
  // case with CIDs 1 and 0 gives two findings: one from the .notdef pass for CID 0, and one from
  // the glyph pass for CID 1 through the map.
  const Case cases[] = {
      {"no descendant", {}, "", std::string("\x00\x41\x00\x00", 4), 1},
      {"CIDFontType2", truetype, type2 + "/Identity", std::string("\x00\x41\x00\x00", 4), 1},
      {"CIDFontType2, CID 1 reaches glyph 0", truetype, type2 + "31 0 R",
       std::string("\x00\x01\x00\x00", 4), 2},
      {"CIDFontType2, CID 1 reaches glyph 0, no CID 0", truetype, type2 + "31 0 R",
       std::string("\x00\x01", 2), 1},
      {"CIDFontType0C",
       {stream(30, "/Subtype /CIDFontType0C", cff_program(testing::charstring_int(150), "", true))},
       "/Subtype /CIDFontType0 /BaseFont /N /FontDescriptor << /FontFile3 30 0 R >>",
       std::string("\x00\x00", 2), 1},
  };
  const PdfObjectId type0{12, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = c.program;
    objects.push_back(
        {12, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H " +
                 (c.descendant.empty() ? ""
                                       : "/DescendantFonts [<< /Type /Font " + c.descendant +
                                             " >>] ") +
                 ">>"});
    // Built by hand to show the case's two-byte string, where shown() would show AB.
    const content_support::FontUse composite{ResourceKey::indirect(type0),
                                             PdfObject::reference(type0),
                                             "font object 12 0",
                                             0,
                                             content_support::ShownBytes(c.shown),
                                             {},
                                             {},
                                             {}};
    const auto summary = run(load(objects), {composite});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_EQ(summary->notdef_glyphs,
              std::vector<RuleFailure>(
                  c.notdef,
                  {type0, "font object 12 0 references the .notdef glyph for a rendered CID"}));
  }
  // Only the PDF/UA-1 pass reads text shown invisibly.
  const auto document = load({{13,
                               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << "
                               "/Differences [65 /.notdef] >> >>"}});
  // Helvetica with byte 65 sent to .notdef, used in mode 3. The run of A is set by hand because
  // shown() records no bytes in that mode.
  content_support::FontUse invisible = shown(13, 3);
  // The third and fourth members are a page and an MCID, as the structure elements in
  // PrivateUseAreaText show; none are given here.
  invisible.text_runs = {FontTextRun{"A", false, std::nullopt, std::nullopt, 1}};
  const auto summary = run(document, {invisible});
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->notdef_glyphs, std::vector<RuleFailure>{});
  EXPECT_EQ(summary->notdef_glyphs_pdfua1,
            (std::vector<RuleFailure>{{PdfObjectId{13, 0},
                                       "font object 13 0 references the .notdef glyph from a "
                                       "PDF/UA-1 text showing operator"}}));
}

TEST(RenderedText, LaterSelectionsAddTheirBytes) {
  // Byte B selects .notdef; only the second selection of the font shows it, and only a visible
  // selection adds its bytes to the font's rendered text.
  const auto document = load({{13,
                               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << "
                               "/Differences [66 /.notdef] >> >>"}});
  // In mode 0 the second selection is visible and adds its B bytes, which give one .notdef finding
  // for the font, not one per B. In mode 3 nothing is added, and the first selection's A reaches a
  // glyph.
  for (const auto& [mode, finding] : {std::pair{std::int64_t{0}, true}, {std::int64_t{3}, false}}) {
    SCOPED_TRACE(mode);
    auto first = shown(13);
    first.shown_bytes = content_support::ShownBytes("A");
    auto second = shown(13, mode);
    second.shown_bytes = content_support::ShownBytes("BB");
    const auto summary = run(document, {first, second});
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->notdef_glyphs.size(), finding ? 1U : 0U);
  }
}

// A Type 1 font selects its glyphs by name: a code without a /Differences entry takes the name of
// the base encoding that /Encoding names, .notdef where that leaves it undefined; only without a
// base encoding does the program's built-in encoding serve. The glyph presence passes and both
// .notdef passes take this road. A shown .notdef is one finding: the Type 1 pass and the .notdef
// pass agree on one per font, and a Type1C program's are left to its glyph pass, which keeps one
// per code.
TEST(RenderedText, Type1CodesReachGlyphsThroughTheBaseOrTheBuiltInEncoding) {
  // Built-in encodings: 29 names Z, which the program lacks, and 65 names A; or 65 alone.
  const std::string built_in_z = testing::type1_program(
      {{".notdef", 0}, {"A", 250}},
      "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 29 /Z put dup 65 /A put "
      "readonly def\n");
  const std::string built_in_a = testing::type1_program(
      {{".notdef", 0}, {"A", 250}},
      "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /A put readonly def\n");
  // A Type1C program with no encoding entry, bare endchar charstrings and no Font DICT.
  const std::string type1c = testing::build_cff([] {
    testing::CffParts parts;  // .notdef, A and B on StandardEncoding
    parts.charstrings = {"\x0e", "\x0e", "\x0e"};
    parts.charset = testing::cff_bytes({0, 0, 34, 0, 35});
    return parts;
  }());
  struct Case {
    const char* name;
    std::string font;
    std::vector<Object> program;
    ListSizes lists;
  };
  const std::string type1 = "/Subtype /Type1 /FontDescriptor << /FontFile 30 0 R >> ";
  const std::string cff = "/Subtype /Type1 /FontDescriptor << /FontFile3 30 0 R >> ";
  // A shown .notdef gives one finding in each of the two .notdef lists.
  const ListSizes notdef = {{"notdef_glyphs", 1}, {"notdef_glyphs_pdfua1", 1}};
  // Shown bytes are 29 and 65 (A). With /BaseEncoding, code 29 stays undefined even though the
  // built-in encoding names Z. Without it, the built-in Z is asked for, and the program lacks it.
  // With no program, the base encoding alone leads to .notdef. A Type1C program showing .notdef
  // for both codes puts two findings in notdef_glyphs, one per code, but one in the PDF/UA-1 list.
  const Case cases[] = {
      {"Type 1, code 29 undefined in the base encoding",
       type1 + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >>",
       {stream(30, "", built_in_z)},
       notdef},
      {"Type 1 without a base encoding: the built-in one names Z",
       type1 + "/Encoding << /Differences [65 /A] >>",
       {stream(30, "", built_in_z)},
       {{"missing_type1_glyphs", 1}}},
      {"symbolic Type 1 whose built-in encoding leaves 29 undefined",
       type1,
       {stream(30, "", built_in_a)},
       notdef},
      {"Type 1 showing .notdef for both codes",
       type1 + "/Encoding << /Differences [29 /.notdef 65 /.notdef] >>",
       {stream(30, "", built_in_z)},
       notdef},
      {"Type1C, code 29 undefined in the base encoding",
       cff + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >>",
       {stream(30, "/Subtype /Type1C", type1c)},
       notdef},
      {"Type1C, code 29 .notdef through /Differences",
       cff + "/Encoding << /Differences [29 /.notdef 65 /A] >>",
       {stream(30, "/Subtype /Type1C", type1c)},
       notdef},
      {"Type1C showing .notdef for both codes",
       cff + "/Encoding << /Differences [29 /.notdef 65 /.notdef] >>",
       {stream(30, "/Subtype /Type1C", type1c)},
       {{"notdef_glyphs", 2}, {"notdef_glyphs_pdfua1", 1}}},
      {"Type1C without a base encoding: the built-in one has no glyph for 29",
       cff + "/Encoding << /Differences [65 /A] >>",
       {stream(30, "/Subtype /Type1C", type1c)},
       {{"missing_type1_glyphs", 1}}},
      {"no program: the base encoding decides alone",
       "/Subtype /Type1 /Encoding /WinAnsiEncoding",
       {},
       notdef},
      {"no program and no base encoding: nothing to tell", "/Subtype /Type1", {}, {}},
  };
  const NamedLists lists = {
      {"missing_type1_glyphs", &FontEmbeddingSummary::missing_type1_glyphs},
      {"notdef_glyphs", &FontEmbeddingSummary::notdef_glyphs},
      {"notdef_glyphs_pdfua1", &FontEmbeddingSummary::notdef_glyphs_pdfua1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = c.program;
    objects.push_back({12, "<< /Type /Font /BaseFont /F " + c.font + " >>"});
    const auto document = load(objects);
    auto use = shown(12);
    // Bytes 29 and A. The literal is split because the hex escape would otherwise take the A as a
    // digit.
    use.shown_bytes = content_support::ShownBytes("\x1d" "A");
    // The same bytes as a text run, for the passes that read runs rather than shown bytes.
    use.text_runs = {FontTextRun{"\x1d" "A", false, std::nullopt, std::nullopt, 1}};
    const auto summary = run(document, {use});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_EQ(filled_list_sizes(*summary, lists), c.lists);
  }
}

TEST(UnicodeMappings, PrivateUseAreaText) {
  // A maps to U+E001, and B to the surrogate pair DB80 DC00, which is 0x10000 + (0x380 << 10) + 0
  // = U+F0000. Both lie in private use areas.
  const std::string pua_map = "2 beginbfchar <41> <E001> <42> <DB80DC00> endbfchar";
  struct Case {
    const char* name;
    bool actual_text;
    std::string shown;
    std::vector<Object> elements;
    bool finding;
  };
  // A structure element covers the runs when its /ActualText is a direct string and its /K gives
  // MCID 3 directly, in an array or in a marked-content dictionary. Here /K or /ActualText given
  // by reference covers nothing.
  const Case cases[] = {
      {"inside /ActualText marked content", true, "A", {}, false},
      {"no /ActualText", false, "A", {}, true},
      {"a surrogate pair in the area", false, "B", {}, true},
      {"covered by a structure element",
       false,
       "A",
       {{40, "<< /Type /StructElem /ActualText (x) /Pg 5 0 R /K 3 >>"}},
       false},
      {"covered through /K [3]",
       false,
       "A",
       {{40, "<< /Type /StructElem /ActualText (x) /Pg 5 0 R /K [3] >>"}},
       false},
      {"covered through a marked-content reference",
       false,
       "A",
       {{40, "<< /Type /StructElem /ActualText (x) /Pg 5 0 R /K << /MCID 3 >> >>"}},
       false},
      {"/K by reference covers nothing",
       false,
       "A",
       {{40, "<< /Type /StructElem /ActualText (x) /Pg 5 0 R /K 41 0 R >>"}, {41, "[3]"}},
       true},
      {"/ActualText by reference covers nothing",
       false,
       "A",
       {{40, "<< /Type /StructElem /ActualText 41 0 R /Pg 5 0 R /K 3 >>"}, {41, "(x)"}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = c.elements;
    objects.push_back(stream(30, "", pua_map));
    objects.push_back({12, "<< /Type /Font /Subtype /TrueType /BaseFont /F /ToUnicode 30 0 R >>"});
    const auto document = load(objects);
    // Mode 3 records no shown bytes, so only the runs are judged. They carry page 5 0 and MCID 3,
    // which the structure elements in the cases point at.
    auto use = shown(12, 3);
    // Two identical runs give one finding, not two.
    use.text_runs = {FontTextRun{c.shown, c.actual_text, PdfObjectId{5, 0}, 3, 1},
                     FontTextRun{c.shown, c.actual_text, PdfObjectId{5, 0}, 3, 1}};
    const auto summary = run(document, {use});
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->unicode_pua_without_actual_text.size(), c.finding ? 1U : 0U);
  }
}

TEST(SubsetSets, Type1CharSets) {
  // A Type 1 program with the given glyphs, each 500 wide.
  const auto program = [](std::vector<std::string> names) {
    std::vector<std::pair<std::string, int>> glyphs;
    for (auto& name : names) glyphs.emplace_back(std::move(name), 500);
    return testing::type1_program(glyphs);
  };
  struct Case {
    const char* name;
    std::string base_font;
    std::string descriptor;
    std::string program;
    std::string encoding;
    std::vector<std::string> lists;
  };
  // Some traces: a name with five capitals is no subset name, so no /CharSet is asked for. A
  // program with more glyphs than /CharSet fills the PDF/A-2 and PDF/UA-1 lists, and a /CharSet
  // with more fills only PDF/UA-1. .notdef is left out of the comparison. A rendered glyph outside
  // /CharSet fills all three lists when the program has it, and none when it does not. With no
  // program, only the first two lists are filled.
  const Case cases[] = {
      {"no /CharSet",
       "/ABCDEF+Body",
       "<< /FontFile 30 0 R >>",
       program({".notdef", "A"}),
       "",
       {"invalid_type1_subset_charsets"}},
      {"/CharSet as a name",
       "/ABCDEF+Body",
       "<< /CharSet /A /FontFile 30 0 R >>",
       program({".notdef", "A"}),
       "",
       {"invalid_type1_subset_charsets"}},
      {"no subset name",
       "/ABCDE+Body",
       "<< /FontFile 30 0 R >>",
       program({".notdef", "A"}),
       "",
       {}},
      {"equal sets",
       "/ABCDEF+Body",
       "<< /CharSet (/A/B) /FontFile 30 0 R >>",
       program({".notdef", "A", "B"}),
       "",
       {}},
      {"the program has more",
       "/ABCDEF+Body",
       "<< /CharSet (/A/B) /FontFile 30 0 R >>",
       program({".notdef", "A", "B", "C"}),
       "",
       {"invalid_type1_subset_charsets_pdfa2", "invalid_type1_charsets_pdfua1"}},
      {"the /CharSet has more",
       "/ABCDEF+Body",
       "<< /CharSet (/A/B/C) /FontFile 30 0 R >>",
       program({".notdef", "A", "B"}),
       "",
       {"invalid_type1_charsets_pdfua1"}},
      {".notdef is not compared",
       "/ABCDEF+Body",
       "<< /CharSet (/.notdef/A/B) /FontFile 30 0 R >>",
       program({"A", "B"}),
       "",
       {}},
      {"a rendered glyph missing from /CharSet",
       "/ABCDEF+Body",
       "<< /CharSet (/B) /FontFile 30 0 R >>",
       program({"A", "B"}),
       "/Encoding << /Differences [65 /A] >>",
       {"invalid_type1_subset_charsets", "invalid_type1_subset_charsets_pdfa2",
        "invalid_type1_charsets_pdfua1"}},
      {"a rendered glyph named by the program's own encoding",
       "/ABCDEF+Body",
       "<< /CharSet (/B) /FontFile 30 0 R >>",
       program({"A", "B"}),
       "",
       {"invalid_type1_subset_charsets", "invalid_type1_subset_charsets_pdfa2",
        "invalid_type1_charsets_pdfua1"}},
      {"a rendered .notdef is no /CharSet matter",
       "/ABCDEF+Body",
       "<< /CharSet (/A/B) /FontFile 30 0 R >>",
       program({".notdef", "A", "B"}),
       "/Encoding << /Differences [65 /.notdef] >>",
       {}},
      {"a rendered glyph the program lacks",
       "/ABCDEF+Body",
       "<< /CharSet (/B) /FontFile 30 0 R >>",
       program({"B"}),
       "/Encoding << /Differences [65 /A] >>",
       {}},
      {"no program to read",
       "/ABCDEF+Body",
       "<< /CharSet (/A) >>",
       program({"A"}),
       "",
       {"invalid_type1_subset_charsets", "invalid_type1_subset_charsets_pdfa2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The font covers codes 65 and 66 with widths 500, matching the programs, and shows AB.
    const auto document = load({stream(30, "", c.program),
                                {12, "<< /Type /Font /Subtype /Type1 /BaseFont " + c.base_font +
                                         " /FirstChar 65 "
                                         "/LastChar 66 /Widths [500 500] /FontDescriptor " +
                                         c.descriptor + " " + c.encoding + " >>"}});
    const auto summary = run(document, {shown(12)});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    std::vector<std::string> filled;
    if (!summary->invalid_type1_subset_charsets.empty())
      filled.push_back("invalid_type1_subset_charsets");
    if (!summary->invalid_type1_subset_charsets_pdfa2.empty())
      filled.push_back("invalid_type1_subset_charsets_pdfa2");
    if (!summary->invalid_type1_charsets_pdfua1.empty())
      filled.push_back("invalid_type1_charsets_pdfua1");
    EXPECT_EQ(filled, c.lists);
  }
}

TEST(SubsetSets, CidSets) {
  // Bits run from the high bit of byte 0. 0x60 is 0110 0000, so CIDs 1 and 2 are set and 0 is not.
  // CID 9 would need a second byte, which the set does not have.
  EXPECT_TRUE(cid_set_contains("\x60", 1));
  EXPECT_TRUE(cid_set_contains("\x60", 2));
  EXPECT_FALSE(cid_set_contains("\x60", 0));
  EXPECT_FALSE(cid_set_contains("\x60", 9));
  // Glyphs 1 and 2 have outlines, 3 is a composite of them, 4 was dropped (no description).
  const std::string program = testing::glyf_program(
      {"", testing::triangle_glyph(), testing::triangle_glyph(), testing::composite_glyph({1, 2}),
       ""});
  // Object 32: CID 1 to glyph 1, CID 2 to the composite glyph 3, CID 3 to the dropped glyph 4.
  const std::string cid_to_gid_table("\x00\x00\x00\x01\x00\x03\x00\x04", 8);
  // The findings as "list: detail".
  const std::string rendered = "invalid_cid_subset_cidsets: has a rendered CID absent from its "
                               "descriptor /CIDSet";
  const std::string held = "does not identify every CID present in its embedded font program";
  const std::vector<std::string> program_only = {"invalid_cid_subset_cidsets: " + held,
                                                 "invalid_cid_subset_cidsets_pdfua1: " + held};
  struct Case {
    const char* name;
    std::string shown;
    std::string cid_set;
    std::string cid_to_gid;
    std::int64_t mode;
    std::vector<std::string> findings;
  };
  // 0x70 sets CIDs 1 to 3, 0x60 sets 1 and 2, 0x40 sets 1 and 0x10 sets 3. With /Identity the
  // program's CIDs are 1 to 3, whose glyphs have descriptions, so 0x60 leaves out 3 and 0x10
  // leaves out 1 and 2. Glyph 4 has no description and needs no bit. With the table map, CIDs 1
  // and 2 reach described glyphs, so 0x60 covers them and 0x40 misses 2. Without /CIDToGIDMap no
  // program check is made.
  const Case cases[] = {
      {"rendered CIDs all set",
       std::string("\x00\x00\x00\x01\x00\x02\x00\x01", 8),
       "\x70",
       "/Identity",
       0,
       {}},
      {"a rendered CID not set (of a dropped glyph)",
       std::string("\x00\x01\x00\x04", 4),
       "\x70",
       "/Identity",
       0,
       {rendered}},
      {"a rendered CID beyond the set", std::string("\x00\x09", 2), "\x70", "/Identity", 0,
       {rendered}},
      {"a program CID not set", std::string("\x00\x01", 2), "\x60", "/Identity", 0,
       program_only},
      {"the components of a rendered composite glyph not set",
       std::string("\x00\x03", 2),
       "\x10",
       "/Identity",
       0,
       program_only},
      {"the composite glyph and its components set",
       std::string("\x00\x03", 2),
       "\x70",
       "/Identity",
       0,
       {}},
      {"a rendered CID of the program not set: one finding for PDF/A, the rendered one",
       std::string("\x00\x03", 2),
       "\x60",
       "/Identity",
       0,
       {rendered, "invalid_cid_subset_cidsets_pdfua1: " + held}},
      {"invisible text: the program CIDs alone", std::string("\x00\x03", 2), "\x60", "/Identity",
       3, program_only},
      {"a /CIDToGIDMap stream: the CIDs of glyphs with outlines",
       std::string("\x00\x01", 2),
       "\x60",
       "32 0 R",
       0,
       {}},
      {"a /CIDToGIDMap stream, the CID of the composite glyph not set",
       std::string("\x00\x01", 2),
       "\x40",
       "32 0 R",
       0,
       program_only},
      {"no /CIDToGIDMap: no program check", std::string("\x00\x01", 2), "\x60", "", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty map string leaves the /CIDToGIDMap entry out.
    const std::string map = c.cid_to_gid.empty() ? "" : "/CIDToGIDMap " + c.cid_to_gid;
    const auto document =
        load({stream(30, "", program),
              stream(31, "", c.cid_set),
              stream(32, "", cid_to_gid_table),
              {12,
               "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts "
               "[<< /Type "
               "/Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Body " +
                   map + " /FontDescriptor << /FontFile2 30 0 R /CIDSet 31 0 R >> >>] >>"}});
    const PdfObjectId id{12, 0};
    const auto summary = run(document, {content_support::FontUse{ResourceKey::indirect(id),
                                                                 PdfObject::reference(id),
                                                                 "font object 12 0",
                                                                 c.mode,
                                                                 content_support::ShownBytes(
                                                                     c.mode == 3 ? "" : c.shown),
                                                                 {},
                                                                 {},
                                                                 {}}});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    std::vector<std::string> findings;
    const NamedLists lists = {
        {"invalid_cid_subset_cidsets", &FontEmbeddingSummary::invalid_cid_subset_cidsets},
        {"invalid_cid_subset_cidsets_pdfua1",
         &FontEmbeddingSummary::invalid_cid_subset_cidsets_pdfua1}};
    for (const auto& [name, list] : lists) {
      for (const auto& finding : (*summary).*list) {
        EXPECT_EQ(finding.object_id, id);
        // sizeof counts the terminating NUL, so the substring starts after the label and the space
        // that follows it.
        findings.push_back(name + ": " + finding.description.substr(sizeof("font object 12 0")));
      }
    }
    EXPECT_EQ(findings, c.findings);
  }
}

TEST(GlyphWidths, CidWidthsAndCharProcs) {
  const auto widths = [](const std::string& dictionary) {
    const auto document = load({{20, "<< " + dictionary + " >>"}});
    return parse_cid_widths(document, *document.find(PdfObjectId{20, 0})->as_dictionary(),
                            SafetyLimits{});
  };
  // CID 1 starts the array [500 600], so CID 2 is 600. The entry 10 20 700 gives CIDs 10 to 20 a
  // width of 700, and CID 30 falls to /DW 1000.
  const auto mixed = widths("/W [1 [500 600] 10 20 700] /DW 1000");
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->width_for(2), 600);
  EXPECT_EQ(mixed->width_for(15), 700);
  EXPECT_EQ(mixed->width_for(30), 1000);
  // A non-number in a width array leaves CID 2 without a width rather than falling back to /DW.
  const auto not_a_number = widths("/W [1 [500 /x]] /DW 1000");
  EXPECT_EQ(not_a_number->width_for(2), std::nullopt);
  // A lone 5 with nothing after it: CID 1 keeps its 500, but CID 9 gets no width, not /DW.
  const auto stopped = widths("/W [1 [500] 5] /DW 1000");
  EXPECT_EQ(stopped->width_for(1), 500);
  EXPECT_EQ(stopped->width_for(9), std::nullopt);
  // The first entry for a CID wins.
  EXPECT_EQ(widths("/W [5 [100] 5 [200]]")->width_for(5), 100);

  // d0 takes two operands and d1 takes six, and the width is the first of them. A wrong count,
  // neither operator, a doubled sign, an exponent or a number of over 400 digits gives no width.
  struct Case {
    std::string procedure;
    std::optional<double> width;
  } cases[] = {{"0 0 d0", 0.0},
               {"750 0 0 0 600 700 d1", 750.0},
               {"% a comment\n600 0 d0 0 0 m", 600.0},
               {"+600 0 d0", 600.0},
               {"+-600 0 d0", std::nullopt},
               {"600 0 0 0 600 700 d0", std::nullopt},
               {"q 1 0 0 1 0 0 cm", std::nullopt},
               // Delimiters end tokens: Typst's colour emoji paint an image right after d0.
               {" 2550 0 d0/x0 Do", 2550.0},
               {"750 0 0 0 600 700 d1[]0 d", 750.0},
               {std::string("600\x00" "0\x00" "d0", 8), 600.0},  // NUL is white space
               {"6e2 0 d0", std::nullopt},
               {"1" + std::string(400, '0') + ".5 0 d0", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.procedure);
    EXPECT_EQ(type3_charproc_width(c.procedure), c.width);
  }
}

TEST(GlyphWidths, Type1AndType3Passes) {
  // A Type 1 program with A (width 250) and .notdef, the font naming byte 65 through
  // StandardEncoding of the program; byte 66 through /Differences to a glyph the program lacks.
  const std::string program = testing::type1_program({{".notdef", 0}, {"A", 250}});
  // Font 13 has /FirstChar 65 but no /LastChar. Code 65 names /a, whose procedure is 500 wide, and
  // 66 names /b, which has no procedure.
  const auto document =
      load({stream(30, "", program),
            {12,
             "<< /Type /Font /Subtype /Type1 /BaseFont /Body /FirstChar 65 /LastChar 66 "
             "/Widths [250 600] /Encoding << /Differences [66 /Z] >> /FontDescriptor << "
             "/FontFile 30 0 R >> >>"},
            stream(31, "", "500 0 d0"),
            {13,
             "<< /Type /Font /Subtype /Type3 /FirstChar 65 /Widths [500 500] /CharProcs << /a "
             "31 0 R >> /Encoding << /Differences [65 /a /b] >> >>"}});
  const auto summary = run(document, {shown(12), shown(13)});
  ASSERT_TRUE(summary.has_value()) << summary.error().message();
  // A glyph that is missing is also checked for width as 0: in the program for Type 1, and in
  // /CharProcs for Type 3.
  EXPECT_EQ(
      summary->missing_type1_glyphs,
      (std::vector<RuleFailure>{
          {PdfObjectId{12, 0}, "font object 12 0 has no embedded Type1 glyph for rendered byte 66"},
          {PdfObjectId{13, 0},
           "font object 13 0 has no Type3 /CharProcs entry for rendered byte 66"}}));
  EXPECT_EQ(summary->inconsistent_truetype_widths,
            (std::vector<RuleFailure>{
                {PdfObjectId{12, 0},
                 "font object 12 0 has rendered byte 66 width 0.000 in its embedded Type1 program "
                 "but 600.000 in /Widths"},
                {PdfObjectId{13, 0},
                 "font object 13 0 has rendered Type3 byte 66 width 0.000 in its /CharProc but "
                 "500.000 in /Widths"}}));
}

// A glyph procedure whose width cannot be read is left out of the width check, as a Type 1
// glyph is; only a glyph without a procedure counts as width 0.
TEST(GlyphWidths, Type3WidthsThatCannotBeReadAreNotTested) {
  // Byte 65's procedure reads 2550, which matches /Widths. Byte 66's has no d0 and byte 67's is a
  // dictionary, not a stream, so neither is reported. Only 68, with no /CharProcs entry at all, is
  // both missing and of width 0.
  const auto document =
      load({stream(31, "", " 2550 0 d0/x0 Do"),
            stream(32, "", "q 0 0 m"),
            {13,
             "<< /Type /Font /Subtype /Type3 /FirstChar 65 /Widths [2550 500 500 500] "
             "/CharProcs << /a 31 0 R /b 32 0 R /c << >> >> /Encoding << /Differences "
             "[65 /a /b /c /d] >> >>"}});
  auto use = shown(13);
  use.shown_bytes = content_support::ShownBytes("ABCD");
  const auto summary = run(document, {use});
  ASSERT_TRUE(summary.has_value()) << summary.error().message();
  EXPECT_EQ(summary->missing_type1_glyphs,
            (std::vector<RuleFailure>{
                {PdfObjectId{13, 0},
                 "font object 13 0 has no Type3 /CharProcs entry for rendered byte 68"}}));
  EXPECT_EQ(summary->inconsistent_truetype_widths,
            (std::vector<RuleFailure>{
                {PdfObjectId{13, 0},
                 "font object 13 0 has rendered Type3 byte 68 width 0.000 in its /CharProc but "
                 "500.000 in /Widths"}}));
}

TEST(GlyphWidths, BytesOutsideWidthsTakeTheMissingWidth) {
  // "AB" shown; /Widths covers only B. A (250 in the program) is compared with /MissingWidth.
  const std::string program = testing::type1_program({{".notdef", 0}, {"A", 250}, {"B", 600}});
  // Without /MissingWidth the width compared is 0; /MissingWidth 250 matches A and 400 does not.
  for (const auto& [missing, expected] : std::vector<std::pair<std::string, std::string>>{
           {"", "font object 12 0 has rendered byte 65 width 250.000 in its embedded Type1 "
                "program but 0.000 in /Widths"},
           {"/MissingWidth 250", ""},
           {"/MissingWidth 400", "font object 12 0 has rendered byte 65 width 250.000 in its "
                                 "embedded Type1 program but 400.000 in /Widths"}}) {
    SCOPED_TRACE(missing);
    const auto document = load(
        {stream(30, "", program),
         {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Body /FirstChar 66 /LastChar 66 "
              "/Widths [600] /FontDescriptor << /FontFile 30 0 R " + missing + " >> >>"}});
    const auto summary = run(document, {shown(12)});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    std::vector<RuleFailure> findings;
    if (!expected.empty()) findings.push_back({PdfObjectId{12, 0}, expected});
    EXPECT_EQ(summary->inconsistent_truetype_widths, findings);
  }
}

TEST(GlyphWidths, CffPrograms) {
  // 150.5 (16.16 fixed) + 100: 250.5, which the width check truncates to 250.
  const std::string fixed_150_5("\xff\x00\x96\x80\x00", 5);
  // FontMatrix 0.001 0 0 0.0005 0 0: only the horizontal entry scales widths.
  const std::string tall = testing::cff_bytes({0x1e, 0x1c, 0x3f, 0x8b, 0x8b, 0x1e, 0x5c, 0x4f,
                                               0x8b, 0x8b, 0x0c, 0x07});
  struct Case {
    const char* name;
    std::string program;
    std::string widths;
    std::string encoding;
    std::vector<std::string> findings;
  } cases[] = {
      {"a fractional width truncated", cff_program(fixed_150_5), "[249.2 500]", "", {}},
      {"the horizontal scale", cff_program(testing::charstring_int(150), tall), "[250 500]", "",
       {}},
      {"a width that differs", cff_program(testing::charstring_int(150)), "[252 500]", "",
       {"has rendered byte 65 width 250.000 in its embedded Type1C program but 252.000 in "
        "/Widths"}},
      {"a code found through StandardEncoding", cff_program(testing::charstring_int(150)),
       "[250 500]", "/Encoding << /Differences [65 /Z] >>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document =
        load({stream(30, "/Subtype /Type1C", c.program),
              {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Body /FirstChar 65 /LastChar 66 "
                   "/Widths " + c.widths + " " + c.encoding +
                       " /FontDescriptor << /FontFile3 30 0 R >> >>"}});
    const auto summary = run(document, {shown(12)});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_EQ(summary->missing_type1_glyphs, std::vector<RuleFailure>{});
    std::vector<std::string> findings;
    for (const auto& failure : summary->inconsistent_truetype_widths)
      findings.push_back(failure.description.substr(std::string_view("font object 12 0 ").size()));
    EXPECT_EQ(findings, c.findings);
  }
}

// A CIDFontType0C program that is name-keyed: its CIDs are glyph ids.
TEST(GlyphWidths, NameKeyedCidFontProgram) {
  // Runs with the program name-keyed and then CID-keyed, showing CIDs 1, 2 and 3. Name-keyed, only
  // CID 3 lies past glyphs 0 to 2. /W gives CID 1 250, which matches 100 + 150, and /DW 500
  // matches glyph 2's defaultWidthX, so neither run has a width finding.
  for (const bool cid_keyed : {false, true}) {
    SCOPED_TRACE(cid_keyed);
    const auto document = load(
        {stream(30, "/Subtype /CIDFontType0C",
                cff_program(testing::charstring_int(150), "", cid_keyed)),
         {12, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
              "/DescendantFonts [13 0 R] >>"},
         {13, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /DW 500 /W [1 [250]] "
              "/FontDescriptor << /FontFile3 30 0 R >> >>"}});
    const PdfObjectId type0{12, 0};
    const content_support::FontUse use{ResourceKey::indirect(type0), PdfObject::reference(type0),
                                       "font object 12 0", 0,
                                       content_support::ShownBytes(
                                           std::string_view("\x00\x01\x00\x02\x00\x03", 6)),
                                       {},
                                       {},
                                       {}};
    const auto summary = run(document, {use});
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    // The builder's CID-keyed charset gives CIDs 34 and 35, so CIDs 1 to 3 are missing there.
    EXPECT_EQ(summary->missing_truetype_glyphs.size(), cid_keyed ? 3U : 1U);
    EXPECT_EQ(summary->inconsistent_truetype_widths, std::vector<RuleFailure>{});
  }
}

// Computer Modern and Latin Modern write widths with div; a width that cannot be read leaves the
// glyph out of the width check rather than counting as 0.
TEST(GlyphWidths, Type1WidthsAsProducersWriteThem) {
  const auto entry = [](const std::string& name, const std::string& plain) {
    // Each charstring is encrypted with four leading bytes before the plain instructions. It is
    // written between the -| and |- tokens, after its byte count.
    const std::string charstring = testing::type1_encrypt("\x01\x02\x03\x04" + plain, 4330);
    return "/" + name + " " + std::to_string(charstring.size()) + " -| " + charstring + " |-\n";
  };
  // 4 2717 9 div hsbw: 301.889; 0 0 rlineto first: no readable width.
  const std::string extra =
      entry("B", std::string("\x8f\xff\x00\x00\x0a\x9d\x94\x0c\x0c\x0d", 10)) +
      entry("C", "\x8b\x8b\x05");
  const std::string program = testing::type1_program({{".notdef", 0}, {"A", 250}},
                                                     "/Encoding StandardEncoding def\n", extra);
  const auto document =
      load({stream(30, "", program),
            {12,
             "<< /Type /Font /Subtype /Type1 /BaseFont /Body /FirstChar 65 /LastChar 67 "
             "/Widths [250 301.9 777] /FontDescriptor << /FontFile 30 0 R >> >>"}});
  auto use = shown(12);
  use.shown_bytes = content_support::ShownBytes("ABC");
  const auto summary = run(document, {use});
  ASSERT_TRUE(summary.has_value()) << summary.error().message();
  EXPECT_EQ(summary->missing_type1_glyphs, std::vector<RuleFailure>{});
  EXPECT_EQ(summary->inconsistent_truetype_widths, std::vector<RuleFailure>{});
}

TEST(FontTables, OpensOnlyWhatItIs) {
  // The minimal TrueType program opens with one glyph, and CffFont refuses it. Empty text and
  // zeros are no sfnt, and Type 1 text is no CFF.
  EXPECT_TRUE(platform::FontTables::open(kMinimalTrueType).has_value());
  EXPECT_EQ(platform::FontTables::open(kMinimalTrueType)->glyph_count(), 1U);
  EXPECT_FALSE(platform::CffFont::open(kMinimalTrueType).has_value());
  EXPECT_FALSE(platform::FontTables::open("").has_value());
  EXPECT_FALSE(platform::FontTables::open(std::string(1000, '\0')).has_value());
  EXPECT_FALSE(platform::CffFont::open("%!PS-AdobeFont-1.0\neexec").has_value());
}

}  // namespace
}  // namespace vorn::font_embedding
