/*
 * Tests the JPEG 2000 readers. parse_jp2_boxes walks JP2 boxes into a Jpeg2000Facts and records
 * channels, depths, colr methods, the APPROX flag and EnumCS. parse_j2k_siz reads the SIZ segment
 * of a raw codestream. read_jpeg2000_facts chooses one of the two according to how the data
 * starts. Each row builds its input with the helpers from jpeg2000_bytes.hpp, which write true box
 * and segment lengths, so a row only alters what it tests. Two large inputs check that deep
 * nesting ends and that every enclosing level resumes after its child.
 */
#include "content/jpeg2000.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "jpeg2000_bytes.hpp"

namespace vorn::xobject {
namespace {

using namespace testing::jpeg2000;

// The box is 12 bytes: a length of 12, the type "jP  " and four signature bytes.
const std::string kSignature = box("jP  ", "\x0D\x0A\x87\x0A");

struct BoxCase {
  const char* name;
  std::string data;
  Jpeg2000Facts expected;
};

// A depth byte keeps its low seven bits plus one, and the high bit marks signed data: 7 gives 8,
// 0x8F gives 16, 0xFF gives 128. An ihdr needs 22 bytes and a colr at least 11, so shorter ones
// are skipped. A later APPROX 0 does not clear approx_one. A bad length ends only the level it is
// in, and the parent resumes after the enclosing box.
TEST(Jpeg2000, BoxWalkTable) {
  const std::vector<BoxCase> cases = {
      {"typical file",
       kSignature + box("jp2h", ihdr(3, 7) + colr(1, 0, 16)) + box("jp2c", "\xFF\x4F"),
       {.channels = 3, .depths = {8}, .methods = {1}, .approx_one = 0, .enum_cs = 16}},
      {"depth byte 255 reads as 128", box("jp2h", ihdr(3, 0xFF)), {.channels = 3, .depths = {128}}},
      {"signed depth", box("jp2h", ihdr(1, 0x8F)), {.channels = 1, .depths = {16}}},
      {"a later ihdr replaces the count, depths add up",
       box("jp2h", ihdr(3, 7) + ihdr(2, 11)),
       {.channels = 2, .depths = {8, 12}}},
      {"ihdr of 18 bytes is skipped", box("ihdr", std::string(10, '\0')), {}},
      {"colr of 10 bytes is skipped", box("colr", std::string("\x01\x00", 2)), {}},
      {"METH 1 without room for EnumCS", colr(1, 1), {.methods = {1}, .approx_one = 1}},
      {"a later METH 1 replaces EnumCS",
       colr(1, 1, 19) + colr(1, 0, 16),
       {.methods = {1, 1}, .approx_one = 1, .enum_cs = 16}},
      {"METH 2 leaves EnumCS alone",
       colr(1, 0, 19) + colr(2, 1, 16),
       {.methods = {1, 2}, .approx_one = 1, .enum_cs = 19}},
      {"boxes at top level count", ihdr(4, 7), {.channels = 4, .depths = {8}}},
      {"nested jp2h levels",
       box("jp2h", box("jp2h", box("jp2h", ihdr(1, 7)))),
       {.channels = 1, .depths = {8}}},
      {"jp2c content is walked too", box("jp2c", colr(4, 0)), {.methods = {4}}},
      {"length below 8 ends the walk", be32(7) + "ihdr" + ihdr(3, 7), {}},
      {"length 0 ends the walk", be32(0) + "ihdr" + ihdr(3, 7), {}},
      {"length past the end ends the walk", be32(1000) + "jp2h" + ihdr(3, 7), {}},
      {"bad box inside jp2h ends only that level",
       box("jp2h", ihdr(3, 7) + be32(3) + "colr" + colr(4, 0)) + colr(2, 1),
       {.channels = 3, .depths = {8}, .methods = {2}, .approx_one = 1}},
      {"a level with a few bytes left after its last box resumes its parent after itself",
       box("jp2h", box("jp2h", colr(2, 0)) + std::string(3, '\0')) + colr(3, 0),
       {.methods = {2, 3}}},
      {"inner box past its parent's end",
       box("jp2h", be32(40) + "ihdr") + ihdr(1, 7) + std::string(20, '\0'),
       {.channels = 1, .depths = {8}}},
      {"trailing bytes shorter than a header",
       ihdr(3, 7) + "\x00\x00\x00",
       {.channels = 3, .depths = {8}}},
      {"fewer than 8 bytes", std::string("\x00\x00\x00\x08jp2", 7), {}},
      {"empty", "", {}},
  };
  for (const auto& row : cases) {
    Jpeg2000Facts facts;
    parse_jp2_boxes(row.data, facts);
    EXPECT_EQ(facts, row.expected) << row.name;
  }
}

struct SizCase {
  const char* name;
  std::string data;
  std::optional<SizFacts> expected;
};

// A SIZ length must reach 38 bytes: 2 for the length, 2 for capabilities, 32 for the sizes and 2
// for the component count. Each component needs 3 more bytes, so 38 holds none and 44 holds two of
// three. Any case that falls short gives nullopt.
TEST(Jpeg2000, SizTable) {
  const std::string soc = "\xFF\x4F";
  const std::vector<SizCase> cases = {
      {"three components of 8 bits", soc + siz(3, {7, 7, 7}), SizFacts{3, {8, 8, 8}}},
      {"signed 12 bits", soc + siz(1, {0x8B}), SizFacts{1, {12}}},
      {"no components", soc + siz(0, {}), SizFacts{0, {}}},
      {"marker found anywhere", soc + std::string("\x00\xFF", 2) + siz(2, {7, 7}),
       SizFacts{2, {8, 8}}},
      {"no marker", soc + std::string(50, '\0'), std::nullopt},
      {"length field below 38", soc + siz(1, {7}, 37), std::nullopt},
      {"length 38 holds no component", soc + siz(1, {7}, 38), std::nullopt},
      {"length 38 with no components", soc + siz(0, {}, 38), SizFacts{0, {}}},
      {"a component beyond the segment", soc + siz(3, {7, 7, 7}, 44), std::nullopt},
      {"segment past the data", (soc + siz(3, {7, 7, 7})).substr(0, 40), std::nullopt},
      {"length field cut off", soc + std::string("\xFF\x51\x00", 3), std::nullopt},
      {"length below 2", soc + siz(0, {}, 1), std::nullopt},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(parse_j2k_siz(row.data), row.expected) << row.name;
  }
}

// Data starting with the FF 4F marker is read as a codestream through SIZ alone; anything else is
// walked as boxes.
TEST(Jpeg2000, CodestreamIsReadThroughSizOnlyAndJp2ThroughBoxesOnly) {
  // A codestream that happens to hold an ihdr box: the box is never looked for.
  const auto codestream = read_jpeg2000_facts("\xFF\x4F" + siz(2, {7, 11}) + ihdr(4, 7));
  EXPECT_EQ(codestream, (Jpeg2000Facts{.channels = 2, .depths = {8, 12}}));
  // A codestream without a usable SIZ gives nothing at all.
  EXPECT_EQ(read_jpeg2000_facts("\xFF\x4F" + siz(1, {7}, 37)), Jpeg2000Facts{});
  // A JP2 file whose codestream box holds a SIZ segment: SIZ is never searched for.
  EXPECT_EQ(read_jpeg2000_facts(kSignature + box("jp2c", "\xFF\x4F" + siz(2, {7, 7}))),
            Jpeg2000Facts{});
}

TEST(Jpeg2000, DeepNestingEndsCleanly) {
  // 32 MB of jp2h boxes, each the whole content of its parent, with an ihdr at the bottom.
  const std::string inner = ihdr(3, 7);
  // (32 MiB − 22) / 8 gives 4194301 levels and a total of 33554430 bytes. Each level's length
  // covers its own 8-byte header and everything after it.
  const std::size_t levels = ((32U << 20) - inner.size()) / 8;
  const std::size_t total = 8 * levels + inner.size();
  std::string data(total, '\0');
  for (std::size_t level = 0; level < levels; ++level) {
    const auto length = static_cast<std::uint32_t>(total - 8 * level);
    char* header = data.data() + 8 * level;
    // The length is written by hand in big-endian byte order, so the 32 MB buffer is filled in
    // place.
    for (int k = 0; k < 4; ++k) header[k] = static_cast<char>((length >> (24 - 8 * k)) & 0xFF);
    std::memcpy(header + 4, "jp2h", 4);
  }
  data.replace(8 * levels, inner.size(), inner);
  Jpeg2000Facts facts;
  parse_jp2_boxes(data, facts);
  EXPECT_EQ(facts, (Jpeg2000Facts{.channels = 3, .depths = {8}}));
}

TEST(Jpeg2000, EveryEnclosingLevelResumesAfterDeepNesting) {
  // Each level holds its child and then a colr box: all of them are read on the
  // way back up, the innermost first (METH 2), the outermost last (METH 4).
  constexpr std::size_t kLevels = 100000;
  const std::string inner = ihdr(1, 7);
  const std::size_t trailer = colr(2, 0).size();
  // Each level takes 8 header bytes plus an 11-byte colr trailer, 19 in all. The total is 100000 ×
  // 19 + 22.
  const std::size_t total = kLevels * (8 + trailer) + inner.size();
  std::string data;
  data.reserve(total);
  for (std::size_t level = 0; level < kLevels; ++level) {
    // The trailers are appended innermost first after the ihdr. Each level's length excludes the
    // trailers of the levels outside it and ends right after its own.
    data += be32(static_cast<std::uint32_t>(total - level * (8 + trailer))) + "jp2h";
  }
  data += inner;
  for (std::size_t level = 0; level < kLevels; ++level)
    data += colr(level + 1 == kLevels ? 4 : 2, 0);
  ASSERT_EQ(data.size(), total);
  Jpeg2000Facts facts;
  parse_jp2_boxes(data, facts);
  ASSERT_EQ(facts.methods.size(), kLevels);
  EXPECT_EQ(facts.methods.front(), 2);
  EXPECT_EQ(facts.methods.back(), 4);
  EXPECT_EQ(facts.channels, 1U);
}

}  // namespace
}  // namespace vorn::xobject
