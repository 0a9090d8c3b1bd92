/*
 * Tests the CFF program reader from the operand level up: number and DICT decoding, INDEX and
 * FDSelect parsing, charstring width evaluation with global subroutines, name-keyed charsets and
 * encodings, CID-to-glyph lookup, FontMatrix scaling and the refusal of broken programs. Most
 * cases build a program from parts with build_cff, parse it with parse_cff_program and then query
 * the parsed result. glyph_width takes the same program bytes again, since it reads the
 * charstrings from them. The last test holds the glyph names and encoding results against
 * FreeType, opened through platform::CffFont.
 */
#include "fonts/cff_program.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fonts/cff_charstring.hpp"
#include "fonts/cff_fixtures.hpp"
#include "fonts/cff_tables.hpp"
#include "fonts/font_streams.hpp"
#include "platform/font_tables.hpp"

namespace vorn::font_embedding {
namespace {

using testing::build_cff;
using testing::cff_bytes;
using testing::cff_int;
using testing::CffParts;
using testing::charstring_int;

// FontMatrix operands written as reals: 0.001 (1e-3) and 0.0005, and 1.
const std::string kMilli = cff_bytes({0x1e, 0x1c, 0x3f});      // 1E-3
const std::string kHalfMilli = cff_bytes({0x1e, 0x5c, 0x4f});  // 5E-4
// One-byte integer operands stand for the byte minus 139: 0x8c is 1 and 0x8b is 0.
const std::string kOne = cff_bytes({0x8c});
const std::string kZero = cff_bytes({0x8b});
// Builds a FontMatrix DICT entry whose only non-zero entries are the horizontal scale a and the
// vertical scale d. The trailing escape pair 12 7 is the operator, which cff_dict files under key
// 1207.
std::string matrix(const std::string& a, const std::string& d) {
  return a + kZero + kZero + d + kZero + kZero + "\x0c\x07";
}

// Name-keyed: glyphs .notdef, A (SID 34), B (SID 35), "f_i" (SID 391); Private DICT with
// nominalWidthX 100, defaultWidthX 500.
CffParts name_keyed() {
  CffParts parts;
  // Glyph 1 (A) puts the operand 150 before endchar (0x0e), so its width is nominalWidthX + 150 =
  // 250. Glyph 2 has no width operand and takes defaultWidthX 500. Glyph 3 gives 100 − 50 = 50.
  // WidthsAndScales expects exactly these three values.
  parts.charstrings = {"\x0e", charstring_int(150) + "\x0e", "\x0e", charstring_int(-50) + "\x0e"};
  // A format 0 charset: the format byte, then one two-byte SID per glyph after .notdef. Here those
  // are 34, 35 and 0x0187 = 1 × 256 + 135 = 391, the first entry of parts.strings.
  parts.charset = cff_bytes({0, 0, 34, 0, 35, 0x01, 0x87});
  parts.strings = {"f_i"};
  // One Font DICT with no DICT bytes of its own and no local subroutines. Its Private DICT holds
  // 500 for defaultWidthX (operator 20, 0x14) and 100 for nominalWidthX (operator 21, 0x15).
  parts.fonts = {{"", cff_int(500) + "\x14" + cff_int(100) + "\x15", {}}};
  return parts;
}

TEST(CffProgram, NumbersAndDicts) {
  // 0x1c begins a three-byte integer; with only one byte after it the operand is cut short and
  // nothing is read.
  EXPECT_FALSE(cff_number(cff_bytes({0x1c, 0x00})));
  // 0xff begins a 16.16 fixed number: 0x00010000 is 1.0, and all five bytes are consumed.
  EXPECT_EQ(cff_number(cff_bytes({0xff, 0x00, 0x01, 0x00, 0x00})),
            (std::pair<double, std::size_t>{1.0, 5}));
  // Two-byte positive form: (0xf7 − 247) × 256 + 0 + 108 = 108.
  EXPECT_EQ(cff_number(cff_bytes({0xf7, 0x00})), (std::pair<double, std::size_t>{108.0, 2}));
  // Two-byte negative form: −(0xfb − 251) × 256 − 0 − 108 = −108.
  EXPECT_EQ(cff_number(cff_bytes({0xfb, 0x00})), (std::pair<double, std::size_t>{-108.0, 2}));
  EXPECT_EQ(cff_dict(cff_bytes({0x8b, 0x8b, 0x0c, 0x07})).at(1207), (std::vector<double>{0, 0}));
  // A lone escape byte with no second operator byte completes no entry, so the operand before it
  // is dropped and the result is empty.
  EXPECT_TRUE(cff_dict(cff_bytes({0x8b, 0x0c})).empty());
  // Six operands: the first and fourth are reals in nibble form that read as 0.001, and the others
  // are zeros.
  const auto real_matrix = cff_dict(
      cff_bytes({0x1e, 0x0a, 0x00, 0x1f, 0x8b, 0x8b, 0x1e, 0x0a, 0x00, 0x1f, 0x8b, 0x8b, 0x0c,
                 0x07}));
  EXPECT_EQ(real_matrix.at(1207), (std::vector<double>{0.001, 0, 0, 0.001, 0, 0}));
  EXPECT_EQ(cff_dict(matrix(kMilli, kHalfMilli)).at(1207),
            (std::vector<double>{0.001, 0, 0, 0.0005, 0, 0}));
  // An offset is taken from the first operand with its fraction truncated: 12.7 gives 12.
  EXPECT_EQ(cff_dict_offset({{17, {12.7}}}, 17), 12U);
  // A negative operand gives no offset.
  EXPECT_FALSE(cff_dict_offset({{17, {-1}}}, 17));
  // An operator keeps its first operands only, however many stand before it.
  const auto many = cff_dict(std::string(100'000, '\x8c') + "\x8b\x12");
  ASSERT_EQ(many.at(18).size(), kCffDictKeptOperands);
  EXPECT_EQ(many.at(18).front(), 1.0);
}

// A Private DICT that several Font DICTs name is read once for them all; ranges that overlap
// are read only while together they cover no more bytes than the program.
TEST(CffProgram, FontDictsSharingOrOverlappingPrivateDicts) {
  auto parts = name_keyed();
  // A format 2 charset: first CID 1 and a two-byte count of 2 more, covering glyphs 1 to 3.
  parts.charset = cff_bytes({2, 0, 1, 0, 2});   // CIDs 1, 2, 3
  parts.fd_select = cff_bytes({0, 0, 0, 1, 2});  // glyphs 0 and 1 in Font DICT 0, 2 in 1, 3 in 2
  // 2000 operands of StdHW, then defaultWidthX 500 and nominalWidthX 100.
  const std::string large =
      std::string(2000, '\x8b') + "\x0a" + cff_int(500) + "\x14" + cff_int(100) + "\x15";
  // Font DICT 0 gets the large Private DICT. Font DICTs 1 and 2 get the two bytes 0 and operator
  // 20, so build_cff places their Private DICTs right after it, at at + size and at + size + 2.
  // The loop below searches for exactly those operators.
  parts.fonts = {{"", large, {}}, {"", "\x8b\x14", {}}, {"", "\x8b\x14", {}}};
  std::string program = build_cff(parts);
  // The large Private DICT occurs once in the program, so find gives its offset.
  const auto at = static_cast<std::int32_t>(program.find(large));
  const auto size = static_cast<std::int32_t>(large.size());
  // Mirrors build_cff's Private operator with both operands in the 5-byte form. A replacement
  // therefore has the same length as what it replaces, and no other offset in the program moves.
  const auto private_op = [](std::int32_t bytes, std::int32_t offset) {
    return cff_int(bytes) + cff_int(offset) + "\x12";
  };
  // Font DICT 1 names the first one's range, Font DICT 2 that range less its first byte.
  for (const auto& [own, named] :
       {std::pair{private_op(2, at + size), private_op(size, at)},
        std::pair{private_op(2, at + size + 2), private_op(size - 1, at + 1)}}) {
    const auto found = program.find(own);
    ASSERT_NE(found, std::string::npos);
    program.replace(found, own.size(), named);
  }
  // Font DICTs 0 and 1 name one range, which is read once. Font DICT 2's range overlaps it, and
  // the two distinct ranges add up to 2 × size − 1 bytes, while this assert keeps the program
  // below 2 × size. Font DICT 2 is therefore left without a Private DICT.
  ASSERT_LT(program.size(), 2U * large.size());
  const auto parsed = parse_cff_program(program);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->font_dicts.size(), 3U);
  // Glyph 1 is in Font DICT 0: 150 + nominalWidthX 100 = 250.
  EXPECT_EQ(parsed->glyph_width(program, 1)->width, 250);
  // Glyph 2 is in Font DICT 1, which shares Font DICT 0's Private DICT and therefore its
  // defaultWidthX 500.
  EXPECT_EQ(parsed->glyph_width(program, 2)->width, 500);
  EXPECT_FALSE(parsed->font_dicts[2].has_private);
  // Glyph 3's Font DICT has no Private DICT, so no width can be given.
  EXPECT_EQ(parsed->glyph_width(program, 3), std::nullopt);
}

TEST(CffProgram, IndexesAndFdSelect) {
  // An empty INDEX is only its two-byte count; no offSize or offsets follow, so it ends at byte 2.
  const auto empty = cff_index(cff_bytes({0, 0}), 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 0U);
  EXPECT_EQ(empty->end(), 2U);
  // Count 2, offSize 1 and offsets 1, 2 and 4 give the objects a and bc. The INDEX ends after 3
  // header bytes, 3 offsets and 3 data bytes, at 9.
  const std::string two_objects = cff_bytes({0, 2, 1, 1, 2, 4, 'a', 'b', 'c'});
  const auto two = cff_index(two_objects, 0);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->object(two_objects, 0), "a");
  EXPECT_EQ(two->object(two_objects, 1), "bc");
  EXPECT_EQ(two->end(), 9U);
  EXPECT_FALSE(cff_index(cff_bytes({0, 1, 5, 0, 0, 0, 0, 1}), 0));  // offSize 5
  EXPECT_FALSE(cff_index(cff_bytes({0, 1, 1, 0, 1}), 0));           // an offset of 0
  EXPECT_FALSE(cff_index(cff_bytes({0, 1, 1, 1, 9, 'a'}), 0));      // past the end
  using Fds = std::vector<std::optional<std::uint8_t>>;
  // Format 3 with two ranges: glyphs from 0 go to Font DICT 0 and glyphs from 10 to Font DICT 1.
  // The sentinel 20 ends the last range, so glyph 20 of 21 lies in no range.
  const std::string format3 = cff_bytes({3, 0, 2, 0, 0, 0, 0, 10, 1, 0, 20});
  const auto fds = cff_fd_select(format3, 0, 21);
  ASSERT_TRUE(fds);
  EXPECT_EQ((*fds)[5], 0);
  EXPECT_EQ((*fds)[10], 1);
  EXPECT_EQ((*fds)[19], 1);
  EXPECT_EQ((*fds)[20], std::nullopt);
  // Format 0 holds one Font DICT byte per glyph. A third glyph with no byte left maps to nothing,
  // while the first two still read.
  EXPECT_EQ(cff_fd_select(cff_bytes({0, 4, 5}), 0, 3), (Fds{4, 5, std::nullopt}));
  // Ranges out of order would overlap: the FDSelect is unreadable.
  EXPECT_FALSE(cff_fd_select(cff_bytes({3, 0, 2, 0, 10, 0, 0, 5, 1, 0, 20}), 0, 21));
}

TEST(CffProgram, CharstringWidths) {
  // Global subroutine 0 (bias 107) leaves 300 on the stack; subroutine 1 calls itself.
  const std::vector<std::string> globals = {charstring_int(300) + "\x0b",
                                            charstring_int(-106) + "\x1d"};
  // Subroutine numbers in a charstring are biased by 107 here: −107 calls subroutine 0 and −106
  // calls subroutine 1.
  const auto program_globals = testing::cff_index_bytes(globals);
  const auto global_index = cff_index(program_globals, 0);
  ASSERT_TRUE(global_index);
  // Only global subroutines are given: the local subroutine INDEX is null.
  const CffSubroutines subroutines{program_globals, &*global_index, nullptr};
  // Each case gives a charstring and the width expected with nominalWidthX 100 and defaultWidthX
  // 500: an explicit width w yields 100 + w, and no width yields 500. For instance, 600 50 hmoveto
  // leaves 600 as the width (700). −107 callgsubr runs subroutine 0, which leaves 300 (400). 1200
  // 2 div leaves 600 (700). Three operands before hstem make the first of them a width of 0 (100).
  struct Case {
    const char* name;
    std::string charstring;
    std::optional<double> width;  // nominalWidthX 100, defaultWidthX 500
  } cases[] = {
      {"endchar alone", "\x0e", 500},
      {"endchar with a width", cff_bytes({0x8c, 0x0e}), 101},
      {"endchar with four accent arguments", cff_bytes({0x8b, 0x8b, 0xcc, 0xcd, 0x0e}), 500},
      {"endchar with accent arguments and a width",
       cff_bytes({0x8c, 0x8b, 0x8b, 0xcc, 0xcd, 0x0e}), 101},
      {"hstem pairs and a width", cff_bytes({0x8b, 0x8b, 0x8b, 0x01}), 100},
      {"hstem pairs", cff_bytes({0x8b, 0x8b, 0x01}), 500},
      {"600 50 hmoveto", charstring_int(600) + cff_bytes({0xbd, 0x16}), 700},
      {"50 hmoveto", cff_bytes({0xbd, 0x16}), 500},
      {"50 vmoveto", cff_bytes({0xbd, 0x04}), 500},
      {"a width before rmoveto", charstring_int(600) + cff_bytes({0x8b, 0x8b, 0x15}), 700},
      {"a width from a global subroutine",
       charstring_int(-107) + "\x1d" + cff_bytes({0xbd, 0x16}), 400},
      {"a width computed by div", charstring_int(1200) + cff_bytes({0x8d, 0x0c, 0x0c, 0xbd, 0x16}),
       700},
      {"a missing subroutine", charstring_int(50) + "\x1d\x0e", std::nullopt},
      {"endless calls", charstring_int(-106) + "\x1d\x0e", std::nullopt},
      {"no operator", cff_bytes({0x8b, 0x8b}), std::nullopt},
      {"a drawing operator first", cff_bytes({0x8b, 0x8b, 0x05}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cff_charstring_width(c.charstring, 100, 500, subroutines), c.width);
  }
}

TEST(CffProgram, NameKeyedGlyphsAndEncodings) {
  // Each case sets a custom or predefined encoding and the glyphs expected for codes 65, 66 and
  // 70. A custom encoding whose format byte is 5 does not make the program unreadable. Codes 65
  // and 66 still reach A and B through the StandardEncoding fallback, and nothing reaches 70.
  struct Case {
    const char* name;
    std::optional<std::string> encoding;
    std::optional<int> predefined;
    std::optional<std::uint16_t> glyph_65, glyph_66, glyph_70;
  } cases[] = {
      // Custom format 0: code 70 is glyph 1; 65 and 66 fall back to StandardEncoding's A and B.
      {"custom codes", cff_bytes({0, 1, 70}), std::nullopt, 1, 2, 1},
      // Custom format 1 with a supplement: codes 66 and 67 are glyphs 1 and 2, 70 is B's.
      {"custom ranges and a supplement", cff_bytes({0x81, 1, 66, 1, 1, 70, 0, 35}), std::nullopt,
       1, 1, 2},
      {"StandardEncoding", std::nullopt, 0, 1, 2, std::nullopt},
      {"unreadable custom encoding", cff_bytes({5}), std::nullopt, 1, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parts = name_keyed();
    parts.encoding = c.encoding;
    parts.predefined_encoding = c.predefined;
    const auto parsed = parse_cff_program(build_cff(parts));
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->cid_keyed);
    // Glyph names come from the charset SIDs: standard strings below 391, and parts.strings from
    // 391 on.
    EXPECT_EQ(parsed->glyph_names,
              (std::vector<std::optional<std::string>>{".notdef", "A", "B", "f_i"}));
    EXPECT_EQ(parsed->glyph_by_byte[65], c.glyph_65);
    EXPECT_EQ(parsed->glyph_by_byte[66], c.glyph_66);
    EXPECT_EQ(parsed->glyph_by_byte[70], c.glyph_70);
  }
}

TEST(CffProgram, NameKeyedCidsAreGlyphIds) {
  // In a name-keyed program a CID is its glyph id. 3 is the last of four glyphs, 4 lies beyond
  // them, and cids() lists 1 to 3 without the 0 of .notdef.
  const auto parsed = parse_cff_program(build_cff(name_keyed()));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->glyph_for_cid(3), 3);
  EXPECT_EQ(parsed->glyph_for_cid(4), std::nullopt);
  EXPECT_EQ(parsed->cids(), (std::vector<std::uint16_t>{1, 2, 3}));
}

TEST(CffProgram, WidthsAndScales) {
  // Widths stay in charstring units, and the scale is reported next to each width. Without any
  // FontMatrix the scale is 0.001, and a 2048-unit matrix gives 1/2048 = 0.00048828125. In a
  // CID-keyed program, a Font DICT matrix of 0.001 under a Top DICT matrix of 1 gives 0.001. A
  // Font DICT matrix alone gives its own 0.0005.
  struct Case {
    const char* name;
    std::string top_dict;
    std::string font_dict;  // CID-keyed programs only
    bool cid_keyed;
    double scale;
  } cases[] = {
      {"no FontMatrix", "", "", false, 0.001},
      {"the horizontal entry decides", matrix(kMilli, kHalfMilli), "", false, 0.001},
      {"a 2048-unit matrix", matrix(cff_bytes({0x1e, 0x4a, 0x88, 0x28, 0x12, 0x5c, 0x4f}), kOne),
       "", false, 0.00048828125},
      {"CID-keyed without matrices", "", "", true, 0.001},
      {"CID-keyed, Font DICT matrix", matrix(kOne, kOne), matrix(kMilli, kMilli), true, 0.001},
      {"CID-keyed, only the Font DICT", "", matrix(kHalfMilli, kHalfMilli), true, 0.0005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parts = name_keyed();
    parts.top_dict = c.top_dict;
    // The CID-keyed variant uses a format 2 charset for CIDs 1 to 3. A format 0 FDSelect puts all
    // four glyphs in Font DICT 0, whose DICT carries the case's matrix.
    if (c.cid_keyed) {
      parts.charset = cff_bytes({2, 0, 1, 0, 2});  // CIDs 1, 2, 3
      parts.fonts[0].dict = c.font_dict;
      parts.fd_select = cff_bytes({0, 0, 0, 0, 0});
    }
    const std::string program = build_cff(parts);
    const auto parsed = parse_cff_program(program);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->cid_keyed, c.cid_keyed);
    const auto a = parsed->glyph_width(program, 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 250);
    EXPECT_DOUBLE_EQ(a->scale, c.scale);
    EXPECT_EQ(parsed->glyph_width(program, 2)->width, 500);
    EXPECT_EQ(parsed->glyph_width(program, 3)->width, 50);
    // There are only glyphs 0 to 3.
    EXPECT_EQ(parsed->glyph_width(program, 4), std::nullopt);
  }
}

TEST(CffProgram, ReadsWhatItCanAndNothingElse) {
  const std::string good = build_cff(name_keyed());
  EXPECT_TRUE(parse_cff_program(good));
  EXPECT_FALSE(parse_cff_program(""));
  // A program cut to 40 bytes is refused rather than read in part.
  EXPECT_FALSE(parse_cff_program(good.substr(0, 40)));
  EXPECT_FALSE(parse_cff_program("\x02" + good.substr(1)));  // another major version
  auto unknown_charset = name_keyed();
  // Charset format 3 is unknown. Unlike an unreadable encoding, it makes the whole program
  // unreadable.
  unknown_charset.charset = cff_bytes({3, 0, 34});
  EXPECT_FALSE(parse_cff_program(build_cff(unknown_charset)));
  auto no_private = name_keyed();
  // With no Font DICT, build_cff writes a harmless operator where Private would go. The program
  // parses, but no glyph has a width.
  no_private.fonts.clear();
  const std::string program = build_cff(no_private);
  const auto parsed = parse_cff_program(program);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->glyph_width(program, 1), std::nullopt);
}

// FreeType, which opens CFF programs as a test oracle, reads the same glyph names and encodings
// (where its encoding gives a glyph: it has no StandardEncoding fallback).
TEST(CffProgram, AgreesWithFreeType) {
  // Every glyph the predefined ExpertEncoding names.
  auto expert = name_keyed();
  // A format 0 charset with no SIDs yet. The loop appends one SID and one bare endchar charstring
  // per glyph.
  expert.charset = cff_bytes({0});
  expert.charstrings = {"\x0e"};
  std::set<std::uint16_t> sids;
  for (const auto sid : cff_tables::kExpertEncoding) {
    // SID 0 stands for .notdef, and a repeated SID would name a second glyph with the same name,
    // so both are skipped.
    if (sid == 0 || !sids.insert(sid).second) continue;
    expert.charset += cff_bytes({sid >> 8, sid & 0xFF});
    expert.charstrings.push_back("\x0e");
  }
  expert.predefined_encoding = 1;
  auto custom = name_keyed();
  custom.encoding = cff_bytes({0x81, 1, 66, 1, 1, 70, 0, 35});
  // Three programs: one with no encoding entry, one with ExpertEncoding and every glyph it names,
  // and one with a custom format 1 encoding with a supplement.
  for (const auto& parts : {name_keyed(), expert, custom}) {
    const std::string program = build_cff(parts);
    const auto parsed = parse_cff_program(program);
    const auto oracle = platform::CffFont::open(program);
    ASSERT_TRUE(parsed && oracle);
    // Both readers must agree on the glyph count before the names are compared index by index.
    ASSERT_EQ(parsed->glyph_count, oracle->glyph_count());
    EXPECT_FALSE(oracle->is_cid_keyed());
    for (std::uint16_t glyph = 0; glyph < parsed->glyph_count; ++glyph)
      EXPECT_EQ(parsed->glyph_names[glyph], oracle->glyph_name(glyph));
    std::size_t compared = 0;
    for (int code = 0; code < 256; ++code) {
      const auto expected = oracle->glyph_for_code(static_cast<std::uint8_t>(code));
      // FreeType's own ExpertEncoding gives code 175 Dotaccentsmall (string id 312) again; the
      // CFF table, like the PostScript ExpertEncoding, has Macronsmall (313) there.
      if (!expected || *expected == 0 || code == 175) continue;
      ++compared;
      EXPECT_EQ(parsed->glyph_by_byte[code], expected) << code;
    }
    // At least two codes must have been compared, so a program for which FreeType gives no glyphs
    // cannot pass by comparing nothing.
    EXPECT_GE(compared, 2U);
  }
  // Checks the table entry that the skip at code 175 relies on.
  EXPECT_EQ(cff_tables::kStandardStrings[cff_tables::kExpertEncoding[175]], "Macronsmall");
}

}  // namespace
}  // namespace vorn::font_embedding
