#pragma once

// The one ASCIIHex decoding algorithm. The reader's filter chain skips every PDF white-space
// byte; the summary's own fallback decoder skips the same bytes except NUL, which it refuses.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/pdf_bytes.hpp"

namespace vorn::ascii_hex {

enum class Spacing : std::uint8_t {
  PdfWhiteSpace,  // NUL, TAB, LF, FF, CR and SPACE are skipped
  WithoutNul,     // TAB, LF, FF, CR and SPACE are skipped; NUL is an invalid byte
};

// Why decoding stopped: a byte that is neither skipped, ">" nor a hexadecimal digit, or the
// output reaching `max_size` with a byte still to append.
struct DecodeError {
  bool size_limit = false;
  unsigned char invalid_byte = 0;  // when not `size_limit`
};

// Decodes `input` up to ">" or its end, pairing digits high nibble first; an odd last digit is
// completed with 0. At most `max_size` bytes come out.
inline std::expected<std::string, DecodeError> decode(std::string_view input,
                                                      std::uint64_t max_size, Spacing spacing) {
  std::string out;
  int high = -1;
  const auto append = [&](int value) {
    if (out.size() >= max_size) return false;
    out.push_back(static_cast<char>(value));
    return true;
  };
  for (const char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    if (pdf_bytes::is_pdf_whitespace(c) && (c != 0 || spacing == Spacing::PdfWhiteSpace)) continue;
    if (c == '>') break;
    const int value = pdf_bytes::hex_digit_value(c);
    if (value < 0) return std::unexpected(DecodeError{false, c});
    if (high < 0) {
      high = value;
      continue;
    }
    if (!append(high * 16 + value)) return std::unexpected(DecodeError{true, 0});
    high = -1;
  }
  if (high >= 0 && !append(high * 16)) return std::unexpected(DecodeError{true, 0});
  return out;
}

}  // namespace vorn::ascii_hex
