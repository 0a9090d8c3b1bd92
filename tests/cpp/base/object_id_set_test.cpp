#include "base/object_id_set.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vorn {
namespace {

// Ids that differ in one field only, and the extremes of both fields, are told apart.
TEST(ObjectIdSet, TellsApartIdsThatDifferInOneField) {
  const std::vector<PdfObjectId> ids = {
      {0, 0},           {1, 0},      {0, 1}, {1, 1}, {65536, 0}, {1, 65535}, {0xFFFFFFFFu, 0xFFFFu},
      {0xFFFFFFFFu, 0}, {0, 0xFFFFu}};
  ObjectIdSet set;
  for (std::size_t at = 0; at < ids.size(); ++at) {
    EXPECT_FALSE(set.contains(ids[at]));
    EXPECT_TRUE(set.insert(ids[at]));
    EXPECT_FALSE(set.insert(ids[at]));
    for (std::size_t other = 0; other < ids.size(); ++other)
      EXPECT_EQ(set.contains(ids[other]), other <= at) << at << " " << other;
  }
  EXPECT_EQ(set.size(), ids.size());
}

// Grown past many doublings, it holds what was added and nothing else, in four-byte slots and
// after an id too large for them moved every id into eight-byte ones.
TEST(ObjectIdSet, HoldsEveryIdThroughItsGrowth) {
  ObjectIdSet set;
  EXPECT_TRUE(set.empty());
  for (std::uint32_t number = 0; number < 20000; number += 2) set.insert({number, 0});
  const auto holds_the_even_numbers = [&] {
    for (std::uint32_t number = 0; number < 20000; ++number) {
      EXPECT_EQ(set.contains({number, 0}), number % 2 == 0) << number;
      EXPECT_FALSE(set.contains({number, 1})) << number;
    }
  };
  EXPECT_EQ(set.size(), 10000u);
  holds_the_even_numbers();
  const PdfObjectId wide{std::uint32_t{1} << 27, 0};
  EXPECT_FALSE(set.contains(wide));
  EXPECT_TRUE(set.insert(wide));
  EXPECT_TRUE(set.contains(wide));
  EXPECT_EQ(set.size(), 10001u);
  holds_the_even_numbers();
}

}  // namespace
}  // namespace vorn
