#include "fonts/truetype_program.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/font_inspection.hpp"
#include "fonts/sfnt_fixtures.hpp"
#include "pdf_builder.hpp"

namespace vorn::font_embedding {
namespace {

using testing::be16;
using testing::be32;
using testing::glyf_program;
using testing::sfnt;

// A cmap table of (platform, encoding, subtable) records, subtables laid out after the records.
std::string cmap_table(const std::vector<std::tuple<unsigned, unsigned, std::string>>& records) {
  std::string head = be16(0) + be16(static_cast<unsigned>(records.size()));
  std::string subtables;
  const std::size_t start = 4 + 8 * records.size();
  for (const auto& [platform, encoding, subtable] : records) {
    head += be16(platform) + be16(encoding) +
            be32(static_cast<std::uint32_t>(start + subtables.size()));
    subtables += subtable;
  }
  return head + subtables;
}

// Format 0 mapping byte `code` to `glyph`.
std::string format0(unsigned code, unsigned glyph) {
  std::string table = be16(0) + be16(262) + be16(0) + std::string(256, '\0');
  table[6 + code] = static_cast<char>(glyph);
  return table;
}

// Format 4 with one segment [start, end] mapped by idDelta, and the closing 0xFFFF segment.
std::string format4(unsigned start, unsigned end, unsigned delta) {
  return be16(4) + be16(32) + be16(0) + be16(4) + be16(0) + be16(0) + be16(0) + be16(end) +
         be16(0xFFFF) + be16(0) + be16(start) + be16(0xFFFF) + be16(delta) + be16(1) + be16(0) +
         be16(0);
}

std::string format12(std::uint32_t start, std::uint32_t end, std::uint32_t glyph) {
  return be16(12) + be16(0) + be32(28) + be32(0) + be32(1) + be32(start) + be32(end) + be32(glyph);
}

TEST(TrueTypeProgram, ParseAndTables) {
  EXPECT_FALSE(RawTrueType::parse(std::string(11, '\0')));
  EXPECT_FALSE(RawTrueType::parse("wOFF" + std::string(20, '\0')));
  const std::string head =
      std::string(18, '\0') + be16(1000) + std::string(30, '\0') + be16(1);  // 52 bytes, long loca
  const std::string hhea = std::string(34, '\0') + be16(2);
  // The view borrows the program bytes: each program is kept while its view is read.
  const std::string bytes =
      sfnt({{"head", head},
            {"hhea", hhea},
            {"maxp", be16(0) + be16(0) + be16(7)},
            {"hmtx", be16(500) + be16(0) + be16(600) + be16(0) + be16(7) + be16(8)}});
  const auto font = RawTrueType::parse(bytes);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->units_per_em, 1000);
  EXPECT_EQ(font->glyph_count, 7U);
  EXPECT_EQ(font->glyph_hor_advance(1), 600);
  EXPECT_EQ(font->glyph_hor_advance(5), 600);  // beyond numberOfHMetrics: the last metric
  EXPECT_FALSE(font->glyph_hor_advance(7));
  // A maxp of 5 bytes falls back to loca (three long entries: two glyphs), then to hmtx.
  const std::string loca_bytes =
      sfnt({{"head", head}, {"maxp", std::string(5, '\0')}, {"loca", be32(0) + be32(0) + be32(0)}});
  const auto from_loca = RawTrueType::parse(loca_bytes);
  ASSERT_TRUE(from_loca);
  EXPECT_EQ(from_loca->glyph_count, 2U);
  const std::string hmtx_bytes = sfnt({{"hhea", hhea}, {"hmtx", std::string(12, '\0')}});
  const auto from_hmtx = RawTrueType::parse(hmtx_bytes);
  ASSERT_TRUE(from_hmtx);
  EXPECT_EQ(from_hmtx->glyph_count, 4U);
  EXPECT_FALSE(from_hmtx->units_per_em);
}

// A glyph has outlines when its loca span lies in glyf, holds the 10-byte header and a number
// of contours other than 0 (a composite glyph counts -1); an empty span is a dropped or blank
// glyph.
TEST(TrueTypeProgram, GlyphOutlines) {
  const std::string header_only = be16(0) + std::string(8, '\0');
  const std::string truncated = be16(1) + be16(0);
  const std::vector<std::string> glyphs = {
      "", testing::triangle_glyph(), testing::composite_glyph({1}), header_only, truncated, ""};
  const std::vector<bool> outlines = {false, true, true, false, false, false};
  for (const bool long_loca : {false, true}) {
    SCOPED_TRACE(long_loca ? "long loca" : "short loca");
    const std::string bytes = glyf_program(glyphs, long_loca);
    const auto font = RawTrueType::parse(bytes);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->has_glyph_locations());
    for (std::uint16_t glyph = 0; glyph < outlines.size(); ++glyph)
      EXPECT_EQ(font->glyph_has_outlines(glyph), outlines[glyph]) << glyph;
    EXPECT_FALSE(font->glyph_has_outlines(6));  // no loca entry
  }

  const std::string head = std::string(18, '\0') + be16(1000) + std::string(30, '\0') + be16(1);
  struct Case {
    const char* name;
    std::map<std::string, std::string> tables;
    bool locations;
  };
  const std::string glyph = testing::triangle_glyph();
  const Case cases[] = {
      {"a span beyond glyf",
       {{"head", head}, {"loca", be32(0) + be32(40)}, {"glyf", glyph}},
       true},
      {"a span that runs backwards",
       {{"head", head}, {"loca", be32(20) + be32(0)}, {"glyf", glyph + glyph}},
       true},
      {"no glyf table", {{"head", head}, {"loca", be32(0) + be32(20)}}, false},
      {"a loca format head does not know",
       {{"head", std::string(18, '\0') + be16(1000) + std::string(30, '\0') + be16(2)},
        {"loca", be32(0) + be32(20)},
        {"glyf", glyph}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = sfnt(c.tables);
    const auto font = RawTrueType::parse(bytes);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->has_glyph_locations(), c.locations);
    EXPECT_FALSE(font->glyph_has_outlines(0));
  }
}

TEST(TrueTypeProgram, CmapLookups) {
  const std::string bytes =
      sfnt({{"cmap", cmap_table({{3, 0, format4(0xF020, 0xF07E, 0x10000 - 0xF000)},
                                 {1, 0, format0(0x41, 9)},
                                 {3, 10, format12(0x1F600, 0x1F601, 40)}})},
            {"maxp", be16(0) + be16(0) + be16(100)}});
  const auto font = RawTrueType::parse(bytes);
  ASSERT_TRUE(font);
  // (3,0) is never used for characters; the (1,0) format 0 subtable answers bytes only.
  EXPECT_EQ(font->glyph_index(0x41), 9);
  EXPECT_FALSE(font->glyph_index(0xF041));
  EXPECT_EQ(font->glyph_index(0x1F601), 41);
  // Symbolic bytes go through (3,0) at 0xF000 + byte first.
  EXPECT_EQ(font->glyph_index_for_symbolic_byte(0x42), 0x42);
  EXPECT_TRUE(font->glyph_is_present(99));
  EXPECT_FALSE(font->glyph_is_present(100));

  // Format 2: a code below 0x100 uses the first subheader; idDelta wraps modulo 65536.
  std::string format2 = be16(2) + be16(0) + be16(0) + std::string(512, '\0');
  format2 += be16(0x20) + be16(1) + be16(static_cast<unsigned>(-20) & 0xFFFF) + be16(2) + be16(10);
  const std::string table = cmap_table({{1, 0, format2}});
  EXPECT_EQ(cmap_glyph_index(table, 12, 0x20), 65536 - 10);
  EXPECT_FALSE(cmap_glyph_index(table, 12, 0x21));
  EXPECT_FALSE(cmap_glyph_index(table, 0, 0x20));
  EXPECT_FALSE(cmap_glyph_index(table, 5000, 0x20));
}

TEST(TrueTypeProgram, SubtablesInFileOrderWhateverTheirSorting) {
  // Format 12 groups that overlap and are not sorted: the first group holding a code wins.
  std::string groups = be16(12) + be16(0) + be32(16 + 12 * 3) + be32(0) + be32(3);
  groups += be32(0x100) + be32(0x1FF) + be32(10);  // 0x100.. -> 10..
  groups += be32(0x20) + be32(0x180) + be32(500);  // overlaps the first from 0x100 on
  groups += be32(0x10) + be32(0x1F) + be32(300);
  const std::string groups_table = cmap_table({{3, 10, groups}});
  EXPECT_EQ(cmap_glyph_index(groups_table, 12, 0x120), 10 + 0x20);
  EXPECT_EQ(cmap_glyph_index(groups_table, 12, 0x40), 500 + 0x20);
  EXPECT_EQ(cmap_glyph_index(groups_table, 12, 0x15), 305);
  EXPECT_FALSE(cmap_glyph_index(groups_table, 12, 0x200));

  // Format 4 whose endCodes fall back: a code belongs to the first segment whose end is not
  // below it, and an unmatched start there means no glyph.
  std::string segments = be16(4) + be16(0) + be16(0) + be16(6) + be16(0) + be16(0) + be16(0);
  segments += be16(0x50) + be16(0x30) + be16(0xFFFF) + be16(0);        // ends
  segments += be16(0x40) + be16(0x20) + be16(0xFFFF);                  // starts
  segments += be16(1) + be16(2) + be16(1) + be16(0) + be16(0) + be16(0);  // deltas, offsets
  const std::string segments_table = cmap_table({{3, 1, segments}});
  EXPECT_EQ(cmap_glyph_index(segments_table, 12, 0x45), 0x46);
  EXPECT_FALSE(cmap_glyph_index(segments_table, 12, 0x25));  // segment 0 (end 0x50) starts at 0x40
  EXPECT_FALSE(cmap_glyph_index(segments_table, 12, 0x60));

  // Many records on one subtable are one lookup; the first record that gives a glyph wins.
  std::vector<std::tuple<unsigned, unsigned, std::string>> records(
      200, {3, 1, format4(0x41, 0x5A, 5)});
  records.emplace_back(1, 0, format0(0x30, 7));
  const std::string program =
      sfnt({{"cmap", cmap_table(records)}, {"maxp", be16(0) + be16(0) + be16(100)}});
  const auto font = RawTrueType::parse(program);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->glyph_index(0x41), 0x46);
  EXPECT_EQ(font->glyph_index(0x30), 7);
  EXPECT_FALSE(font->glyph_index(0x31));
}

// The findings of font object 12 0, a TrueType font with the program as object 30, that shows
// `shown` in one text-showing operation in rendering mode `mode`.
FontEmbeddingSummary inspect_font(const std::string& font, const std::string& program,
                                  const std::string& shown = "A", std::int64_t mode = 0) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.stream(30, "", program);
  pdf.object(12, "<< /Type /Font /Subtype /TrueType /BaseFont /F " + font + " >>");
  pdf.finish_with_table("/Root 1 0 R");
  const auto document = platform::ReaderDocument::load(pdf.bytes(), {false, 1 << 20});
  EXPECT_TRUE(document.has_value());
  ContentExecutionSummary execution;
  const PdfObjectId id{12, 0};
  execution.fonts.push_back({ResourceKey::indirect(id),
                             platform::PdfObject::reference(id),
                             "font object 12 0",
                             mode,
                             content_support::ShownBytes(mode == 3 ? "" : shown),
                             {FontTextRun{shown, false, std::nullopt, std::nullopt, 1}},
                             {},
                             {}});
  auto summary = inspect(*document, execution, {}, SafetyLimits{}, InspectionNeed::Required);
  EXPECT_TRUE(summary.has_value());
  return summary ? *summary : FontEmbeddingSummary{};
}

TEST(TrueTypeFonts, SymbolicAndNonSymbolicRules) {
  // The tables FreeType needs to open a TrueType program of one empty glyph, and a cmap.
  const std::string head = be32(0x10000) + be32(0x10000) + be32(0) + be32(0x5F0F3CF5) + be16(0) +
                           be16(1000) + std::string(16, '\0') + std::string(8, '\0') + be16(0) +
                           be16(3) + be16(2) + be16(0) + be16(0);
  const std::string hhea = be32(0x10000) + std::string(30, '\0') + be16(1);
  const std::string maxp = be32(0x10000) + be16(1) + std::string(26, '\0');
  const auto program =
      [&](const std::vector<std::tuple<unsigned, unsigned, std::string>>& records) {
        return sfnt({{"cmap", cmap_table(records)},
                     {"head", head},
                     {"hhea", hhea},
                     {"maxp", maxp},
                     {"hmtx", be16(500) + be16(0)},
                     {"loca", be16(0) + be16(0)},
                     {"glyf", ""}});
      };
  const std::string symbolic = "/FontDescriptor << /Flags 4 /FontFile2 30 0 R >>";
  const std::string plain = "/FontDescriptor << /Flags 32 /FontFile2 30 0 R >>";
  struct Case {
    const char* name;
    std::string font;
    std::string program;
    std::vector<std::string> lists;
  };
  const Case cases[] = {
      {"symbolic, one (3,0)", symbolic, program({{3, 0, format0(1, 1)}}), {}},
      {"symbolic, (1,0) and (3,0)",
       symbolic,
       program({{1, 0, format0(1, 1)}, {3, 0, format0(1, 1)}}),
       {"invalid_symbolic_truetype_cmaps"}},
      {"symbolic, two without (3,0)",
       symbolic,
       program({{1, 0, format0(1, 1)}, {3, 1, format0(1, 1)}}),
       {"invalid_symbolic_truetype_cmaps", "invalid_symbolic_truetype_cmaps_pdfa2"}},
      {"symbolic with an encoding name",
       "/Encoding /WinAnsiEncoding " + symbolic,
       program({{3, 0, format0(1, 1)}}),
       {"invalid_symbolic_truetype_encodings"}},
      {"symbolic with Differences only",
       "/Encoding << /Differences [1 /a] >> " + symbolic,
       program({{3, 0, format0(1, 1)}}),
       {}},
      {"non-symbolic, no subtable",
       "/Encoding /WinAnsiEncoding " + plain,
       program({}),
       {"invalid_nonsymbolic_truetype_encodings_pdfua1", "invalid_nonsymbolic_truetype_cmaps"}},
      {"non-symbolic, (3,0) alone",
       "/Encoding /WinAnsiEncoding " + plain,
       program({{3, 0, format0(1, 1)}}),
       {"invalid_nonsymbolic_truetype_encodings_pdfua1", "invalid_nonsymbolic_truetype_cmaps"}},
      {"non-symbolic, (3,0) and (3,1)",
       "/Encoding /WinAnsiEncoding " + plain,
       program({{3, 0, format0(1, 1)}, {3, 1, format4(0x20, 0x7E, 0)}}),
       {}},
      {"non-symbolic, MacExpert",
       "/Encoding /MacExpertEncoding " + plain,
       program({{3, 1, format4(0x20, 0x7E, 0)}}),
       {"invalid_nonsymbolic_truetype_encodings", "invalid_nonsymbolic_truetype_encodings_pdfa2",
        "invalid_nonsymbolic_truetype_encodings_pdfua1"}},
      {"known Differences",
       "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /space /alpha] >> " + plain,
       program({{3, 1, format4(0x20, 0x7E, 0)}}),
       {"invalid_nonsymbolic_truetype_encodings"}},
      {"unknown Differences",
       "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /uni0041] >> " + plain,
       program({{3, 1, format4(0x20, 0x7E, 0)}}),
       {"invalid_nonsymbolic_truetype_encodings", "invalid_nonsymbolic_truetype_encodings_pdfa2",
        "invalid_nonsymbolic_truetype_encodings_pdfua1"}},
      {"null Differences",
       "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences null >> " + plain,
       program({{3, 1, format4(0x20, 0x7E, 0)}}),
       {}},
  };
  const std::vector<std::pair<std::string, std::vector<RuleFailure> FontEmbeddingSummary::*>>
      lists = {
          {"invalid_nonsymbolic_truetype_encodings",
           &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings},
          {"invalid_nonsymbolic_truetype_encodings_pdfa2",
           &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings_pdfa2},
          {"invalid_nonsymbolic_truetype_encodings_pdfua1",
           &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings_pdfua1},
          {"invalid_nonsymbolic_truetype_cmaps",
           &FontEmbeddingSummary::invalid_nonsymbolic_truetype_cmaps},
          {"invalid_symbolic_truetype_encodings",
           &FontEmbeddingSummary::invalid_symbolic_truetype_encodings},
          {"invalid_symbolic_truetype_cmaps",
           &FontEmbeddingSummary::invalid_symbolic_truetype_cmaps},
          {"invalid_symbolic_truetype_cmaps_pdfa2",
           &FontEmbeddingSummary::invalid_symbolic_truetype_cmaps_pdfa2},
      };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary = inspect_font(c.font, c.program);
    std::vector<std::string> filled;
    for (const auto& [name, list] : lists) {
      if (!(summary.*list).empty()) filled.push_back(name);
    }
    EXPECT_EQ(filled, c.lists);
  }
  const auto counted =
      inspect_font(symbolic, program({{1, 0, format0(1, 1)}, {3, 0, format0(1, 1)}}));
  EXPECT_EQ(
      counted.invalid_symbolic_truetype_cmaps.front().description,
      "font object 12 0 is symbolic but its embedded TrueType program contains 2 cmap subtables");
  const auto none = inspect_font("/Encoding /WinAnsiEncoding " + plain, program({}));
  EXPECT_EQ(none.invalid_nonsymbolic_truetype_cmaps.front().description,
            "font object 12 0 is non-symbolic but its embedded TrueType program has 0 cmap "
            "subtables and no Microsoft "
            "Symbol cmap");
}

// A program of two glyphs whose (3,1) cmap maps A to glyph 1, B to glyph 5 (beyond the two
// glyphs) and C to nothing; unitsPerEm 2048, glyph 1 advances 1229 (600.098 in text space).
std::string two_glyph_program() {
  const std::string head = be32(0x10000) + be32(0x10000) + be32(0) + be32(0x5F0F3CF5) + be16(0) +
                           be16(2048) + std::string(24, '\0') + be16(0) + be16(3) + be16(2) +
                           be16(0) + be16(0);
  const std::string cmap = be16(4) + be16(40) + be16(0) + be16(6) + be16(0) + be16(0) + be16(0) +
                           be16(0x41) + be16(0x42) + be16(0xFFFF) + be16(0) + be16(0x41) +
                           be16(0x42) + be16(0xFFFF) + be16((1 - 0x41) & 0xFFFF) +
                           be16((5 - 0x42) & 0xFFFF) + be16(1) + be16(0) + be16(0) + be16(0);
  return sfnt({{"cmap", cmap_table({{3, 1, cmap}})},
               {"head", head},
               {"hhea", be32(0x10000) + std::string(30, '\0') + be16(2)},
               {"maxp", be32(0x10000) + be16(2) + std::string(26, '\0')},
               {"hmtx", be16(500) + be16(0) + be16(1229) + be16(0)},
               {"loca", be16(0) + be16(0) + be16(0)},
               {"glyf", ""}});
}

TEST(TrueTypeFonts, RenderedGlyphsAndWidths) {
  const std::string program = two_glyph_program();
  const std::string descriptor = "/FontDescriptor << /Flags 32 /FontFile2 30 0 R >>";
  const auto close = inspect_font(
      "/Encoding /WinAnsiEncoding /FirstChar 65 /Widths [600 0 0] " + descriptor, program, "ABCA");
  EXPECT_TRUE(close.inconsistent_truetype_widths.empty());
  EXPECT_EQ(close.missing_truetype_glyphs,
            (std::vector<RuleFailure>{
                {PdfObjectId{12, 0},
                 "font object 12 0 has no embedded TrueType glyph for rendered byte 66"},
                {PdfObjectId{12, 0},
                 "font object 12 0 has no embedded TrueType glyph for rendered byte 67"}}));
  EXPECT_EQ(close.notdef_glyphs,
            (std::vector<RuleFailure>{
                {PdfObjectId{12, 0},
                 "font object 12 0 references the .notdef glyph for a rendered byte"}}));
  const auto off = inspect_font(
      "/Encoding /WinAnsiEncoding /FirstChar 65 /Widths [598] " + descriptor, program, "A");
  EXPECT_EQ(off.inconsistent_truetype_widths,
            (std::vector<RuleFailure>{{PdfObjectId{12, 0},
                                       "font object 12 0 has rendered byte 65 width 600.098 in its "
                                       "embedded TrueType program but 598.000 in /Widths"}}));
  // StandardEncoding is judged elsewhere: this pass skips the font.
  const auto skipped = inspect_font(
      "/Encoding /StandardEncoding /FirstChar 65 /Widths [598] " + descriptor, program, "C");
  EXPECT_TRUE(skipped.missing_truetype_glyphs.empty());
}

// A code of a TrueType font that reaches no glyph of its program through the cmap shows .notdef,
// in visible text (the TrueType pass and the .notdef pass report it once) and for PDF/UA-1 in any
// text-showing operation, whatever its rendering mode.
TEST(TrueTypeFonts, CodesThatReachNoGlyphShowNotdef) {
  const std::string program = two_glyph_program();
  const std::string plain = "/FontDescriptor << /Flags 32 /FontFile2 30 0 R >>";
  struct Case {
    const char* name;
    std::string font;
    std::string shown;
    std::int64_t mode;
    std::size_t notdef;
    std::size_t notdef_pdfua1;
  } cases[] = {
      {"non-symbolic: C has no glyph", "/Encoding /WinAnsiEncoding " + plain, "ACC", 0, 1, 1},
      {"symbolic: C has no glyph", "/FontDescriptor << /Flags 4 /FontFile2 30 0 R >>", "AC", 0, 1,
       1},
      {"invisible text", "/Encoding /WinAnsiEncoding " + plain, "AC", 3, 0, 1},
      {"every code has a glyph", "/Encoding /WinAnsiEncoding " + plain, "A", 0, 0, 0},
      {"a glyph beyond the program is missing, not .notdef", "/Encoding /WinAnsiEncoding " + plain,
       "B", 0, 0, 0},
      {"/Differences names .notdef for a code with a glyph",
       "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /.notdef] >> " + plain, "A",
       0, 1, 1},
      {"an encoding the glyph checks do not follow", "/Encoding /StandardEncoding " + plain, "AC",
       0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary = inspect_font(c.font, program, c.shown, c.mode);
    EXPECT_EQ(summary.notdef_glyphs.size(), c.notdef);
    EXPECT_EQ(summary.notdef_glyphs_pdfua1.size(), c.notdef_pdfua1);
  }
}

}  // namespace
}  // namespace vorn::font_embedding
