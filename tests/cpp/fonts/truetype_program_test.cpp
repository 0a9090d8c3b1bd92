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
using testing::cmap_table;
using testing::format0;
using testing::format12;
using testing::format4;
using testing::glyf_program;
using testing::sfnt;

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

}  // namespace
}  // namespace vorn::font_embedding
