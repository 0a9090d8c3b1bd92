#include "base/xref_entry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace vorn {
namespace {

// Usual entry lines are split at once; every other line is left to the general split.
TEST(XrefEntry, UsualEntryLines) {
  using Tokens = std::array<std::string_view, 3>;
  EXPECT_EQ(xref_entry::usual_tokens("0000000010 00000 n"), (Tokens{"0000000010", "00000", "n"}));
  EXPECT_EQ(xref_entry::usual_tokens("0000000000 65535 f "), (Tokens{"0000000000", "65535", "f"}));
  for (const std::string_view line :
       {"0000000010 00000 n  ", "0000000010  0000 n", "000000010 00000 n ", "0000000010 00000 x",
        "0000000010\t00000 n", "00000000a0 00000 n", "0000000010 0000a n", "0000000010 00000 n\f",
        "0000000010 00000 nn", ""})
    EXPECT_FALSE(xref_entry::usual_tokens(line)) << line;
}

}  // namespace
}  // namespace vorn
