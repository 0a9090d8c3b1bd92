/*
 * Tests the ASCII hexadecimal decoder: each case is decoded under both spacings with a 100-byte
 * limit, an empty optional standing for an invalid byte, and the error reports either the
 * offending byte or a reached size limit.
 */
#include "base/ascii_hex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vorn::ascii_hex {
namespace {

using namespace std::string_view_literals;

// The two spacings differ only on NUL; everything else decodes alike.
TEST(AsciiHexDecode, SpacingDecidesOnlyNul) {
  struct Case {
    std::string_view input;
    std::optional<std::string> pdf_white_space;  // nothing: an invalid byte
    std::optional<std::string> without_nul;
  };
  const Case cases[] = {
      {"41 42\t\r\n\f43>ignored"sv, "ABC", "ABC"},
      {"414"sv, "A@", "A@"},  // an odd last digit is completed with 0
      {"41\0"
       "42"sv,
       "AB", std::nullopt},
      {"4G"sv, std::nullopt, std::nullopt},
      {""sv, "", ""},
  };
  for (const auto& c : cases) {
    const auto pdf = decode(c.input, 100, Spacing::PdfWhiteSpace);
    const auto strict = decode(c.input, 100, Spacing::WithoutNul);
    EXPECT_EQ(pdf ? std::optional(*pdf) : std::nullopt, c.pdf_white_space) << c.input;
    EXPECT_EQ(strict ? std::optional(*strict) : std::nullopt, c.without_nul) << c.input;
  }
  // A NUL refused under the strict spacing is reported as the invalid byte 0.
  EXPECT_EQ(decode("41\0"sv, 100, Spacing::WithoutNul).error().invalid_byte, 0);
}

TEST(AsciiHexDecode, StopsAtTheSizeLimit) {
  EXPECT_EQ(decode("4142", 2, Spacing::PdfWhiteSpace).value(), "AB");
  EXPECT_TRUE(decode("414243", 2, Spacing::PdfWhiteSpace).error().size_limit);
  // A lone digit still yields one byte, so even one digit overruns a limit of zero.
  EXPECT_TRUE(decode("4", 0, Spacing::PdfWhiteSpace).error().size_limit);
}

}  // namespace
}  // namespace vorn::ascii_hex
