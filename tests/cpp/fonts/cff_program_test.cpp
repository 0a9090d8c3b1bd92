#include "fonts/cff_program.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fonts/font_streams.hpp"

namespace vorn::font_embedding {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text.push_back(static_cast<char>(value));
  return text;
}

TEST(CffProgram, NumbersAndDicts) {
  EXPECT_FALSE(cff_number(bytes({0x1c, 0x00})));
  EXPECT_EQ(cff_number(bytes({0xff, 0x00, 0x01, 0x00, 0x00})),
            (std::pair<double, std::size_t>{1.0, 5}));
  EXPECT_EQ(cff_number(bytes({0xf7, 0x00})), (std::pair<double, std::size_t>{108.0, 2}));
  EXPECT_EQ(cff_number(bytes({0xfb, 0x00})), (std::pair<double, std::size_t>{-108.0, 2}));
  EXPECT_EQ(cff_dict(bytes({0x8b, 0x8b, 0x0c, 0x07})).at(1207), (std::vector<double>{0, 0}));
  EXPECT_TRUE(cff_dict(bytes({0x8b, 0x0c})).empty());
  // FontMatrix 0.001 0 0 0.001 0 0 written as reals.
  const auto matrix = cff_dict(
      bytes({0x1e, 0x0a, 0x00, 0x1f, 0x8b, 0x8b, 0x1e, 0x0a, 0x00, 0x1f, 0x8b, 0x8b, 0x0c, 0x07}));
  EXPECT_EQ(matrix.at(1207), (std::vector<double>{0.001, 0, 0, 0.001, 0, 0}));
  EXPECT_EQ(cff_dict_offset({{17, {12.7}}}, 17), 12U);
  EXPECT_FALSE(cff_dict_offset({{17, {-1}}}, 17));
}

TEST(CffProgram, IndexesAndFdSelect) {
  const auto empty = cff_index(bytes({0, 0}), 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->objects.empty());
  EXPECT_EQ(empty->end, 2U);
  const auto two = cff_index(bytes({0, 2, 1, 1, 2, 4, 'a', 'b', 'c'}), 0);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->objects, (std::vector<std::pair<std::size_t, std::size_t>>{{6, 7}, {7, 9}}));
  EXPECT_EQ(two->end, 9U);
  EXPECT_FALSE(cff_index(bytes({0, 1, 5, 0, 0, 0, 0, 1}), 0));
  EXPECT_FALSE(cff_index(bytes({0, 1, 1, 0, 1}), 0));
  const std::string format3 = bytes({3, 0, 2, 0, 0, 0, 0, 10, 1, 0, 20});
  EXPECT_EQ(cff_fd_select(format3, 0, 5), 0);
  EXPECT_EQ(cff_fd_select(format3, 0, 10), 1);
  EXPECT_EQ(cff_fd_select(format3, 0, 19), 1);
  EXPECT_FALSE(cff_fd_select(format3, 0, 20));
  EXPECT_EQ(cff_fd_select(bytes({0, 4, 5, 6}), 0, 2), 6);
}

TEST(CffProgram, CharstringWidths) {
  EXPECT_EQ(cff_charstring_width(bytes({0x8b, 0x8b, 0x0e}), 100, 500), 500);
  EXPECT_EQ(cff_charstring_width(bytes({0x8c, 0x0e}), 100, 500), 101);
  EXPECT_EQ(cff_charstring_width(bytes({0x8b, 0x8b, 0x8b, 0x01}), 100, 500), 100);
  EXPECT_FALSE(cff_charstring_width(bytes({0x8b, 0x8b}), 100, 500));
}

}  // namespace
}  // namespace vorn::font_embedding
