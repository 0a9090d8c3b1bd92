/*
 * Checks each byte-class predicate over all 256 byte values against a table of the bytes it must
 * hold.
 */
#include "base/pdf_bytes.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vorn {
namespace {

// Each class holds exactly the bytes it names, over all 256 byte values.
TEST(ByteClasses, EachClassHoldsExactlyItsBytes) {
  using namespace std::string_view_literals;
  struct Class {
    const char* name;
    bool (*holds)(unsigned char);
    std::string_view bytes;
  };
  // The string_view literals keep NUL inside the white-space lists, where a plain C string would
  // end at it.
  const Class classes[] = {
      {"white space", pdf_bytes::is_pdf_whitespace, "\0\t\n\f\r "sv},
      {"white space except NUL", pdf_bytes::is_pdf_whitespace_except_nul, "\t\n\f\r "sv},
      {"delimiter", pdf_bytes::is_pdf_delimiter, "()<>[]{}/%"sv},
      {"delimiter or white space", pdf_bytes::is_pdf_delimiter_or_whitespace,
       "\0\t\n\f\r ()<>[]{}/%"sv},
      {"start of a number", pdf_bytes::starts_number, "0123456789+-."sv},
  };
  for (const auto& byte_class : classes) {
    for (unsigned value = 0; value < 256; ++value) {
      const auto byte = static_cast<unsigned char>(value);
      const bool listed = byte_class.bytes.find(static_cast<char>(byte)) != std::string_view::npos;
      EXPECT_EQ(byte_class.holds(byte), listed) << byte_class.name << " " << value;
    }
  }
  for (unsigned value = 0; value < 256; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    // Each byte must be either regular or a delimiter or white space, never both and never
    // neither, so is_pdf_regular is the exact complement.
    EXPECT_NE(pdf_bytes::is_pdf_regular(byte), pdf_bytes::is_pdf_delimiter_or_whitespace(byte));
  }
}

}  // namespace
}  // namespace vorn
