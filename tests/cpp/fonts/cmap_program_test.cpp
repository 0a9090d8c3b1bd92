/*
 * Tests CMap handling. It covers the built-in table of predefined CMap files and the list of names
 * PDF/A-2 and -3 accept, and the PostScript tokeniser with its single-token readers. It checks
 * that shown bytes are split into codes and decoded to CIDs through code space ranges and cid and
 * notdef entries, and that usecmap bases come from Identity or the predefined files. Last come the
 * scanners that read one value from a whole program: its usecmap name, largest CID, WMode and
 * CIDSystemInfo.
 */
#include "fonts/cmap_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fonts/predefined_cmap_data.hpp"
#include "fonts/predefined_cmaps.hpp"

namespace vorn::font_embedding {
namespace {

using Cids = std::vector<std::uint16_t>;
using Codes = std::vector<std::string>;

TEST(PredefinedCmaps, LookupByWholeName) {
  const auto files = predefined_cmaps::files();
  EXPECT_EQ(files.size(), 118U);
  // The files must stay sorted by name.
  EXPECT_TRUE(std::ranges::is_sorted(files, {}, &predefined_cmaps::CmapFile::name));
  const auto japanese = predefined_cmaps::get("UniJIS-UCS2-H");
  ASSERT_TRUE(japanese.has_value());
  EXPECT_TRUE(japanese->starts_with("%!PS-Adobe-3.0 Resource-CMap"));
  // UniJIS-UCS2-H declares Adobe-Japan1 supplement 4; the collection cases of the inspection tests
  // depend on that value.
  EXPECT_EQ(cmap_bytes_system_info(*japanese), (CidSystemInfo{"Adobe", "Japan1", 4}));
  // Lookup takes only the whole, exact name: a change of case, a trailing space, the empty name
  // and a prefix all miss.
  for (const auto* name : {"uniJIS-UCS2-H", "UniJIS-UCS2-H ", "", "UniJIS"}) {
    EXPECT_FALSE(predefined_cmaps::get(name).has_value()) << name;
  }
  // Every file declares its own name.
  for (const auto& file : files) {
    // Each file is the character range [begin, end) of its text.
    const std::string_view text(file.begin, static_cast<std::size_t>(file.end - file.begin));
    EXPECT_NE(text.find("/CMapName /" + std::string(file.name) + " def"), std::string_view::npos)
        << file.name;
  }
}

TEST(PredefinedCmaps, Table118Names) {
  // The list is exact and case-sensitive. For 90pv-RKSJ and KSCpc-EUC only the -H form is listed,
  // while the bare H and V and Identity-H are listed.
  const std::pair<const char*, bool> cases[] = {
      {"90pv-RKSJ-H", true},
      {"KSCpc-EUC-H", true},
      {"90pv-RKSJ-V", false},
      {"KSCpc-EUC-V", false},
      {"Adobe-Japan1-6", false},
      {"GBT-H", false},
      {"H", true},
      {"V", true},
      {"X", false},
      {"Identity-H", true},
      {"identity-H", false},
  };
  for (const auto& [name, listed] : cases)
    EXPECT_EQ(is_pdfa_2_3_predefined_cmap(name), listed) << name;
}

TEST(CmapProgram, TokensAndTokenReaders) {
  // Tokens end at delimiters as in any PostScript text, not only at white space.
  EXPECT_EQ(cmap_tokens("a b%c d\r\ne\t<00><01>\n[/x]/R(A)/O(B)<<1>>"),
            (std::vector<std::string_view>{"a", "b", "e", "<00>", "<01>", "[", "/x", "]", "/R",
                                           "(A)", "/O", "(B)", "<", "<1>", ">"}));
  // A code's length in bytes is half its hex digit count, and its value is the digits read as one
  // number. <20> and <0020> differ only in length.
  EXPECT_EQ(parse_cmap_code("<20>"), (CmapCode{1, 0x20}));
  EXPECT_EQ(parse_cmap_code("<0020>"), (CmapCode{2, 0x20}));
  EXPECT_EQ(parse_cmap_code("<FFFFFFFF>"), (CmapCode{4, 0xFFFFFFFF}));
  // Refused: no digits, an odd digit count, more than four bytes, non-hex digits and a token
  // without angle brackets.
  for (const auto* bad : {"<>", "<2>", "<123>", "<0000000000>", "<zz>", "20"})
    EXPECT_FALSE(parse_cmap_code(bad)) << bad;
  // A leading plus sign is allowed, and the value must fit in 32 unsigned bits, so 4294967296
  // (2^32) fails. A sign alone, a minus, a real and the empty token fail too.
  EXPECT_EQ(parse_cmap_integer("+70000"), 70000U);
  for (const auto* bad : {"-1", "1.0", "4294967296", "", "+"})
    EXPECT_FALSE(parse_cmap_integer(bad)) << bad;
  // Hex pairs become raw bytes, zero bytes included, hence the explicit length 4.
  EXPECT_EQ(parse_cmap_bytes("<00410042>"), std::string("\0A\0B", 4));
  EXPECT_FALSE(parse_cmap_bytes("<0>"));
  EXPECT_FALSE(parse_cmap_bytes("<0g>"));
}

TEST(CmapProgram, Decoding) {
  // Identity reads two-byte codes big-endian, so 0x01 0x02 is 258. A lone trailing byte still
  // decodes, as CID 3 or 7 here, while codes() refuses a string whose last code is incomplete.
  const auto identity = CmapDecoder::identity();
  EXPECT_EQ(identity.decode("\x01\x02\x03"), (Cids{258, 3}));
  EXPECT_EQ(identity.codes("\x01\x02\x03"), (Codes{"\x01\x02"}));
  EXPECT_EQ(identity.decode("\x07"), (Cids{7}));
  EXPECT_FALSE(identity.codes("\x07"));
  EXPECT_EQ(identity.decode(""), Cids{});

  // A mixed code space: bytes 0x00 to 0x80 are one-byte codes and 0x8140 to 0x9FFC are two-byte
  // codes. 0x41 lies in the first range, whose CIDs start at 1, so it decodes to 1 + 0x41 = 0x42.
  // 0x81 0x40 starts the second range, which is CID 500.
  const auto mixed = parse_cmap(
      "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
      "1 begincidrange <00> <80> 1 endcidrange 1 begincidrange <8140> <9FFC> 500 endcidrange");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->codes("\x41\x81\x40"), (Codes{"\x41", "\x81\x40"}));
  EXPECT_EQ(mixed->decode("\x41\x81\x40"), (Cids{0x42, 500}));

  const auto two_byte = parse_cmap(
      "1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "1 begincidrange <0000> <FFFF> 0 endcidrange");
  ASSERT_TRUE(two_byte);
  // With only two-byte codes the third byte cannot complete a code, so decode and codes both
  // refuse the whole string.
  const std::string odd("\x00\x41\x42", 3);
  EXPECT_FALSE(two_byte->decode(odd));
  EXPECT_FALSE(two_byte->codes(odd));

  // cidchar wins over cidrange, the earlier cidrange over the later, notdef entries come last.
  const auto preference = parse_cmap(
      "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidchar <20> 7 endcidchar "
      "2 begincidrange <10> <2F> 100 <20> <3F> 200 endcidrange 1 beginnotdefchar <40> 1 "
      "endnotdefchar "
      "1 beginnotdefrange <00> <FF> 2 endnotdefrange");
  ASSERT_TRUE(preference);
  EXPECT_EQ(preference->decode("\x20\x21\x30\x40\x50"), (Cids{7, 117, 216, 1, 2}));

  // A range ending past CID 65535 is dropped whole; a notdef range over the same codes stays.
  const auto dropped = parse_cmap(
      "1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "1 begincidrange <0000> <FFFF> 1 endcidrange 1 beginnotdefrange <0000> <FFFF> 1 "
      "endnotdefrange");
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(dropped->ranges.empty());
  EXPECT_EQ(dropped->notdef_ranges.size(), 1U);

  // The later of two entries for one code counts; a one-byte code never matches a two-byte one.
  const auto repeated =
      parse_cmap("2 begincidchar <20> 1 <20> 2 endcidchar 1 begincidchar <0020> 3 endcidchar");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->chars.at(CmapCode{1, 0x20}), 2);
  EXPECT_EQ(repeated->chars.at(CmapCode{2, 0x20}), 3);

  // A declared count beyond the real entries takes the next block's count and keyword as entries.
  const auto overcounted =
      parse_cmap("2 begincidchar <20> 1 endcidchar 1 begincidchar <21> 2 endcidchar");
  ASSERT_TRUE(overcounted);
  // Only <20> maps: the second block's entry is not read as an entry of its own block.
  EXPECT_EQ(overcounted->chars.size(), 1U);
  // A program without any code space or mapping entries yields no CMap.
  EXPECT_FALSE(parse_cmap("/CMapName /Empty def"));
}

TEST(CmapProgram, Bases) {
  // A code space and an Identity base decode as Identity-H; the program's own entries come first.
  const std::string on_identity =
      "1 begincodespacerange <0000> <FFFF> endcodespacerange /Identity-H usecmap";
  // A usecmap of /Identity-H counts as an Identity base, and a code space alone is no explicit
  // mapping.
  EXPECT_TRUE(cmap_uses_identity_base(on_identity));
  EXPECT_FALSE(cmap_has_explicit_mappings(on_identity));
  const auto with_char =
      parse_cmap_with_predefined_bases(on_identity + " 1 begincidchar <0041> 9 endcidchar");
  ASSERT_TRUE(with_char);
  // 0x0041 takes the program's own cidchar, 9. 0x0042 has no entry of its own and reaches the
  // Identity base, CID 0x42. The base does not add a second code space.
  EXPECT_EQ(with_char->decode(std::string("\x00\x41\x00\x42", 4)), (Cids{9, 0x42}));
  EXPECT_EQ(with_char->code_spaces.size(), 1U);

  // A predefined base: UniJIS-UCS2-HW-V builds on UniJIS-UCS2-H.
  const auto vertical =
      parse_cmap_with_predefined_bases(*predefined_cmaps::get("UniJIS-UCS2-HW-V"));
  const auto horizontal = parse_cmap_with_predefined_bases(*predefined_cmaps::get("UniJIS-UCS2-H"));
  ASSERT_TRUE(vertical && horizontal);
  // The vertical CMap adds ranges of its own on top of those it takes from its base.
  EXPECT_GT(vertical->ranges.size(), horizontal->ranges.size());
  // U+4E00 is mapped by the base alone.
  EXPECT_EQ(vertical->decode(std::string("\x4e\x00", 2)),
            horizontal->decode(std::string("\x4e\x00", 2)));
  EXPECT_TRUE(vertical->decode(std::string("\x4e\x00", 2)).has_value());

  // An unknown base adds nothing; a name on the chain drops the program that repeats it.
  const auto unknown =
      parse_cmap_with_predefined_bases("1 begincidchar <20> 1 endcidchar /NoSuchCMap usecmap");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->chars.size(), 1U);
  // The active set holds the names on the usecmap chain being read. A program that names H while H
  // is active is refused, and the set is left as it was.
  std::set<std::string> active = {"H"};
  EXPECT_FALSE(parse_cmap_with_bases("1 begincidchar <20> 1 endcidchar /H usecmap", active, 0));
  EXPECT_EQ(active, (std::set<std::string>{"H"}));
  // With the third argument at 17, even a program with no usecmap is refused.
  EXPECT_FALSE(parse_cmap_with_bases("1 begincidchar <20> 1 endcidchar", active, 17));
}

TEST(CmapProgram, WholeProgramReaders) {
  EXPECT_EQ(cmap_usecmap_name("/90ms-RKSJ-H usecmap"), "90ms-RKSJ-H");
  EXPECT_FALSE(cmap_usecmap_name("usecmap /X"));
  // A comment runs only to the end of its line, so the entries after the newline are read.
  // cmap_maximal_cid reports CIDs above 65535 as they stand.
  EXPECT_EQ(cmap_maximal_cid("%\n1 begincidchar <20> 70000 endcidchar"), 70000U);
  // Here the whole line is a comment, which leaves nothing to parse.
  EXPECT_FALSE(parse_cmap("%1 begincidchar <20> 70000 endcidchar"));
  // The cid range ends at 65500 + 0xFF = 65755; the notdef range's CID 3 is smaller.
  EXPECT_EQ(cmap_maximal_cid(
                "1 begincidrange <0000> <00FF> 65500 endcidrange 1 beginnotdefrange <00> <01> 3 "
                "endnotdefrange"),
            65755U);
  // A code space alone declares no CID, so there is no maximum.
  EXPECT_FALSE(cmap_maximal_cid("1 begincodespacerange <00> <FF> endcodespacerange"));
  // A /WMode whose value is a name makes the result empty, even with an integer /WMode after it.
  EXPECT_FALSE(cmap_content_wmode("/WMode /Horizontal def /WMode 1 def"));
  EXPECT_EQ(cmap_content_wmode("/WMode 1 def"), 1);
  // The value is read as a signed 64-bit integer: the smallest is accepted, and 2^63, one past the
  // largest, is refused.
  EXPECT_EQ(cmap_content_wmode("/WMode -9223372036854775808"),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(cmap_content_wmode("/WMode 9223372036854775808"));
  EXPECT_EQ(cmap_bytes_system_info("/Registry (Adobe) /Ordering (Japan1) /Supplement 6"),
            (CidSystemInfo{"Adobe", "Japan1", 6}));
  // All three entries are needed, and a Registry holding a space is refused.
  EXPECT_FALSE(cmap_bytes_system_info("/Registry (Adobe) /Ordering (Japan1)"));
  EXPECT_FALSE(cmap_bytes_system_info("/Registry (Ado be) /Ordering (Japan1) /Supplement 6"));
}

}  // namespace
}  // namespace vorn::font_embedding
