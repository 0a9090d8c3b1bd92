#pragma once

// The one reading of hexadecimal digits in PDF: the ASCIIHex filter and the hexadecimal strings
// of every lexer (pdf_tokens.hpp). The reader's filter chain and the raw parser skip every PDF
// white-space byte; the summary's own fallback decoder, the reader's own parser and the content
// scan skip the same bytes except NUL, which they count as a byte that is no digit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/pdf_bytes.hpp"

namespace vorn::ascii_hex {

enum class Spacing : std::uint8_t {
  PdfWhiteSpace,  // NUL, TAB, LF, FF, CR and SPACE are skipped
  WithoutNul,     // TAB, LF, FF, CR and SPACE are skipped; NUL is a byte that is no digit
};

namespace detail {

// A byte's part in a run of digits: its value (0 to 15), or one of these.
inline constexpr std::uint8_t kSkipped = 16;
inline constexpr std::uint8_t kClose = 17;
inline constexpr std::uint8_t kNoDigit = 18;

constexpr std::array<std::uint8_t, 256> digit_classes(Spacing spacing) {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(i);
    const int value = pdf_bytes::hex_digit_value(byte);
    const bool space = spacing == Spacing::PdfWhiteSpace
                           ? pdf_bytes::is_pdf_whitespace(byte)
                           : pdf_bytes::is_pdf_whitespace_except_nul(byte);
    classes[i] = value >= 0      ? static_cast<std::uint8_t>(value)
                 : space         ? kSkipped
                 : byte == '>' ? kClose
                               : kNoDigit;
  }
  return classes;
}
inline constexpr auto kPdfWhiteSpaceClasses = digit_classes(Spacing::PdfWhiteSpace);
inline constexpr auto kWithoutNulClasses = digit_classes(Spacing::WithoutNul);

}  // namespace detail

// Where `read_digits` stopped.
struct DigitRun {
  std::size_t end = 0;      // the position of the ">" that ended the digits, or the input's size
  bool closed = false;      // a ">" ended them
  std::uint64_t count = 0;  // the bytes read as digits: neither skipped nor ">"
};

// Reads the digits of `input` up to its first ">" or its end, skipping the white space of
// `spacing`, and pairs them high nibble first: `pair(value)` takes each byte two digits make, an
// odd last digit completed with 0. A byte that is no hexadecimal digit goes to `other(byte)`,
// which answers whether the reading goes on with that byte read as the digit 0; `pair` answers
// the same. Nothing when either stopped the reading.
template <typename Pair, typename Other>
constexpr std::optional<DigitRun> read_digits(std::string_view input, Spacing spacing, Pair&& pair,
                                              Other&& other) {
  const auto& classes = spacing == Spacing::PdfWhiteSpace ? detail::kPdfWhiteSpaceClasses
                                                          : detail::kWithoutNulClasses;
  DigitRun run;
  int high = -1;
  for (; run.end < input.size(); ++run.end) {
    const auto byte = static_cast<unsigned char>(input[run.end]);
    int value = classes[byte];
    if (value >= detail::kSkipped) {
      if (value == detail::kSkipped) continue;
      if (value == detail::kClose) {
        run.closed = true;
        break;
      }
      if (!other(byte)) return std::nullopt;
      value = 0;
    }
    ++run.count;
    if (high < 0) {
      high = value;
    } else {
      if (!pair(high * 16 + value)) return std::nullopt;
      high = -1;
    }
  }
  if (high >= 0 && !pair(high * 16)) return std::nullopt;
  return run;
}

// The run `read_digits` reads, only counted: `only_hex` is cleared when a byte that is no digit
// stands in it.
constexpr DigitRun count_digits(std::string_view input, Spacing spacing, bool& only_hex) {
  const auto& classes = spacing == Spacing::PdfWhiteSpace ? detail::kPdfWhiteSpaceClasses
                                                          : detail::kWithoutNulClasses;
  DigitRun run;
  for (; run.end < input.size(); ++run.end) {
    const auto value = classes[static_cast<unsigned char>(input[run.end])];
    if (value < detail::kSkipped) {
      ++run.count;
    } else if (value == detail::kClose) {
      run.closed = true;
      break;
    } else if (value == detail::kNoDigit) {
      ++run.count;
      only_hex = false;
    }
  }
  return run;
}

// Why decoding stopped: a byte that is neither skipped, ">" nor a hexadecimal digit, or the
// output reaching `max_size` with a byte still to append.
struct DecodeError {
  bool size_limit = false;
  unsigned char invalid_byte = 0;  // when not `size_limit`
};

// Decodes `input` up to ">" or its end (the ASCIIHex filter). At most `max_size` bytes come out.
inline std::expected<std::string, DecodeError> decode(std::string_view input,
                                                      std::uint64_t max_size, Spacing spacing) {
  std::string out;
  DecodeError error;
  const auto run = read_digits(
      input, spacing,
      [&](int value) {
        if (out.size() >= max_size) {
          error.size_limit = true;
          return false;
        }
        out.push_back(static_cast<char>(value));
        return true;
      },
      [&](unsigned char byte) {
        error.invalid_byte = byte;
        return false;
      });
  if (!run) return std::unexpected(error);
  return out;
}

}  // namespace vorn::ascii_hex
