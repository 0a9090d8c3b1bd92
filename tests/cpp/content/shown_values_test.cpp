#include "content/shown_values.hpp"

#include <gtest/gtest.h>

#include <bitset>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {
namespace {

using content_support::PendingShownValues;

std::bitset<256> naive_values(std::string_view bytes) {
  std::bitset<256> values;
  for (const char byte : bytes) values.set(static_cast<unsigned char>(byte));
  return values;
}

// Every byte value, in texts shorter than the marking table pays for and longer.
TEST(ShownValues, ByteValuesOfShortAndLongTexts) {
  std::string every;
  for (int value = 255; value >= 0; --value) every += static_cast<char>(value);
  const std::string texts[] = {"",
                               "a",
                               "Hello",
                               std::string("\0\xff\x80 x", 5),
                               every,
                               every.substr(3, 17),
                               std::string(40, '\x7f') + "(Tj)"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(content_support::byte_values(text), naive_values(text));
  }
}

// Shows into more targets than there are slots, in turn and again: what is given back on the
// way and what is left at the end add up to the values shown into each target, and nothing is
// left after.
TEST(ShownValues, PendingValuesAddUpToWhatEachTargetShowed) {
  const PendingShownValues::Target targets[] = {{0, 0, true},  {0, 1, true}, {1, 0, true},
                                                {1, 0, false}, {2, 3, true}, {3, 0, true}};
  std::map<std::pair<std::size_t, std::pair<std::size_t, bool>>, std::bitset<256>> expected;
  std::map<std::pair<std::size_t, std::pair<std::size_t, bool>>, std::bitset<256>> given;
  const auto key = [](const PendingShownValues::Target& t) {
    return std::pair{t.font_at, std::pair{t.run_at, t.shown}};
  };
  PendingShownValues pending;
  const std::size_t order[] = {0, 1, 0, 2, 3, 4, 5, 0, 5, 1, 2, 2, 3, 4};
  for (std::size_t show = 0; show < std::size(order); ++show) {
    const auto& target = targets[order[show]];
    std::string bytes(show * 5 + 1, static_cast<char>('A' + show));
    bytes += static_cast<char>(200 + order[show]);
    expected[key(target)] |= naive_values(bytes);
    if (const auto back = pending.mark(target, bytes)) given[key(back->first)] |= back->second;
  }
  for (const auto& [target, values] : pending.take_all()) given[key(target)] |= values;
  EXPECT_EQ(given, expected);
  EXPECT_TRUE(pending.take_all().empty());
}

}  // namespace
}  // namespace vorn
