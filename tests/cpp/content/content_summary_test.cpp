/*
 * Checks three supports of the content summary. It tests how an XObjectUse turns the kinds it has
 * recorded into its two role answers. It tests how ShownBytes returns views that still read their
 * bytes while the store grows, is moved and is copied, and how its values-only form counts bytes
 * and notes which byte values occurred without keeping any. It also tests how BlockList keeps
 * insertion order and element addresses across blocks and copies.
 */
#include "content/content_summary.hpp"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {
namespace {

TEST(XObjectUse, RolesOfTheRecordedKinds) {
  using K = XObjectUseKind;
  struct Case {
    std::vector<K> kinds;
    bool ordinary_image;
    bool declared_role;
  };
  // Painted, Alternate and SoftMask each give both answers, ExplicitMask gives only a declared
  // role and Appearance gives neither; the last row shows that one ExplicitMask among Appearance
  // uses is enough for a declared role, and that repeated kinds all count in occurrences.
  const Case cases[] = {
      {{}, false, false},
      {{K::Painted}, true, true},
      {{K::Alternate}, true, true},
      {{K::SoftMask}, true, true},
      {{K::ExplicitMask}, false, true},
      {{K::Appearance}, false, false},
      {{K::Appearance, K::ExplicitMask, K::Appearance}, false, true},
  };
  for (const auto& c : cases) {
    XObjectUse use{ResourceKey::indirect({5, 0}), platform::PdfObject::null()};
    for (K kind : c.kinds) use.record(kind);
    EXPECT_EQ(use.occurrences, c.kinds.size());
    EXPECT_EQ(use.is_ordinary_image(), c.ordinary_image) << c.kinds.size();
    EXPECT_EQ(use.has_declared_xobject_role(), c.declared_role) << c.kinds.size();
  }
}

TEST(ShownBytes, ViewsStayValidAcrossGrowthMovesAndCopies) {
  // Pieces of many sizes fill several chunks, one piece larger than any chunk; every view must
  // still read its piece after all the growth, a move and appends to a copy.
  content_support::ShownBytes bytes;
  std::string expected;
  std::vector<std::pair<std::string_view, std::string>> views;
  for (std::size_t i = 0; i < 3000; ++i) {
    // Pieces run from 1 to 300 bytes as 1 + (i * 37) % 300 (i = 2 gives 75), each one letter
    // cycling from 'a'; piece 1500 alone is 200000 bytes.
    const std::string piece(i == 1500 ? 200000 : 1 + (i * 37) % 300,
                            static_cast<char>('a' + i % 26));
    views.emplace_back(bytes.append(piece), piece);
    expected += piece;
  }
  EXPECT_EQ(bytes.append(""), std::string_view());
  content_support::ShownBytes moved = std::move(bytes);
  // The copy is taken after the move and then grows, so the checks below also show that appending
  // to it leaves the moved store as it was.
  content_support::ShownBytes copy = moved;
  copy.append("tail");
  EXPECT_EQ(moved.size(), expected.size());
  EXPECT_EQ(moved.joined(), expected);
  EXPECT_EQ(copy.joined(), expected + "tail");
  for (const auto& [view, piece] : views) ASSERT_EQ(view, piece);
  EXPECT_TRUE(content_support::ShownBytes().empty());
  // A store of values only counts the bytes and knows their values, and keeps none of them.
  auto values = content_support::ShownBytes::values_only();
  std::bitset<256> expected_values;
  for (const auto& [view, piece] : views) {
    EXPECT_EQ(values.append(piece), std::string_view());
    // Each piece repeats one character, so its first byte is the only value it adds.
    expected_values.set(static_cast<std::uint8_t>(piece[0]));
  }
  EXPECT_EQ(values.size(), expected.size());
  EXPECT_EQ(values.values(), expected_values);
  EXPECT_EQ(moved.values(), expected_values);
  EXPECT_EQ(values.joined(), "");
  // Copying a values-only store keeps it values-only.
  EXPECT_FALSE(content_support::ShownBytes(values).keeps_bytes());
}

TEST(BlockList, KeepsOrderAcrossBlocksAndCopies) {
  content_support::BlockList<std::uint64_t> list{7};
  const std::size_t count = 3 * content_support::BlockList<std::uint64_t>::kBlock + 5;
  for (std::uint64_t i = 1; i < count; ++i) list.push_back(i * 3);
  constexpr auto kBlock = content_support::BlockList<std::uint64_t>::kBlock;
  const std::uint64_t* first_of_second_block = &list[kBlock];
  for (int i = 0; i < 5000; ++i) list.push_back(1);
  EXPECT_EQ(first_of_second_block, &list[kBlock]);
  const auto copy = list;
  ASSERT_EQ(copy.size(), count + 5000);
  std::size_t at = 0;
  for (const auto value : copy) {
    // The element given to the constructor comes first, then i * 3 for i from 1 to count - 1, then
    // the 5000 ones.
    ASSERT_EQ(value, at == 0 ? 7 : at < count ? at * 3 : 1) << at;
    ++at;
  }
  EXPECT_EQ(at, copy.size());
  EXPECT_TRUE(content_support::BlockList<int>().empty());
}

}  // namespace
}  // namespace vorn
