#pragma once

// The byte classes of PDF syntax, shared by every reader of raw PDF bytes (the raw parser and
// scan, the repairs, the filters, the reference keeper, the inspections). The readings of whole
// tokens (names, numbers, strings) are in pdf_tokens.hpp.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn::pdf_bytes {

namespace detail {

// The classes below as bits of one table, so that each is one lookup of the byte.
enum ByteClass : std::uint8_t {
  kWhitespace = 1,
  kWhitespaceExceptNul = 2,
  kDelimiter = 4,
  kNumberStart = 8,
};
inline constexpr auto kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  classes[0] = kWhitespace;
  for (const char byte : {'\t', '\n', '\f', '\r', ' '})
    classes[static_cast<unsigned char>(byte)] = kWhitespace | kWhitespaceExceptNul;
  for (const char byte : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
    classes[static_cast<unsigned char>(byte)] = kDelimiter;
  for (const char byte : std::string_view("0123456789+-."))
    classes[static_cast<unsigned char>(byte)] = kNumberStart;
  return classes;
}();

}  // namespace detail

// NUL, TAB, LF, FF, CR and SPACE.
constexpr bool is_pdf_whitespace(unsigned char byte) {
  return (detail::kByteClasses[byte] & detail::kWhitespace) != 0;
}
// TAB, LF, FF, CR and SPACE: the white space of readers that take NUL for an ordinary byte (the
// hexadecimal strings of content, the CMap tokenizer) or leave it to qpdf (the reader's own
// parser, whose white space may differ from qpdf's there).
constexpr bool is_pdf_whitespace_except_nul(unsigned char byte) {
  return (detail::kByteClasses[byte] & detail::kWhitespaceExceptNul) != 0;
}
// ( ) < > [ ] { } / %
constexpr bool is_pdf_delimiter(unsigned char byte) {
  return (detail::kByteClasses[byte] & detail::kDelimiter) != 0;
}
// The value 0-15 of a hexadecimal digit (either case), or -1 for any other byte.
constexpr int hex_digit_value(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}
// A white-space byte or a delimiter.
constexpr bool is_pdf_delimiter_or_whitespace(unsigned char byte) {
  return (detail::kByteClasses[byte] & (detail::kWhitespace | detail::kDelimiter)) != 0;
}
// A byte of a regular character: neither white space nor a delimiter.
constexpr bool is_pdf_regular(unsigned char byte) { return !is_pdf_delimiter_or_whitespace(byte); }
// 0-9.
constexpr bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// A digit, a sign or a point: the bytes a number may start with (a word that starts otherwise is
// no number, whatever follows).
constexpr bool starts_number(unsigned char byte) {
  return (detail::kByteClasses[byte] & detail::kNumberStart) != 0;
}
// A hexadecimal digit of either case.
constexpr bool is_hex_digit(unsigned char byte) { return hex_digit_value(byte) >= 0; }
// CR or LF.
constexpr bool is_eol(unsigned char byte) { return byte == '\r' || byte == '\n'; }
// The same classes of a byte held as `char` (an element of a std::string_view).
constexpr bool is_digit(std::same_as<char> auto byte) { return is_digit(static_cast<unsigned char>(byte)); }
constexpr bool is_hex_digit(std::same_as<char> auto byte) {
  return is_hex_digit(static_cast<unsigned char>(byte));
}
constexpr bool is_eol(std::same_as<char> auto byte) { return is_eol(static_cast<unsigned char>(byte)); }
// The length of the end of line at `position`: 2 for CR LF, 1 for a lone CR or LF, 0 when none
// stands there (or there is no byte there).
constexpr std::uint64_t eol_length(std::string_view bytes, std::uint64_t position) {
  if (position >= bytes.size() || !is_eol(bytes[position])) return 0;
  return bytes[position] == '\r' && position + 1 < bytes.size() && bytes[position + 1] == '\n' ? 2
                                                                                               : 1;
}
// Whether the byte at `position` is white space or a delimiter, or there is no byte there.
constexpr bool is_pdf_boundary(std::string_view bytes, std::uint64_t position) {
  if (position >= bytes.size()) return true;
  const auto byte = static_cast<unsigned char>(bytes[position]);
  return is_pdf_delimiter_or_whitespace(byte);
}

// The end of the comment whose "%" stands at `position`: the next CR or LF (left for the white
// space after the comment), or the end of the bytes.
constexpr std::size_t comment_end(std::string_view bytes, std::size_t position) {
  while (position < bytes.size() && !is_eol(bytes[position])) ++position;
  return position;
}
// The first position at or after `position` that holds neither white space nor a comment, or the
// end of the bytes.
constexpr std::size_t skip_space_and_comments(std::string_view bytes, std::size_t position) {
  while (position < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[position]);
    if (is_pdf_whitespace(byte)) {
      ++position;
    } else if (byte == '%') {
      position = comment_end(bytes, position);
    } else {
      break;
    }
  }
  return position;
}

// Whether `expected` stands at `position`; false, never an exception, for a position at or
// beyond the end (positions often come from numbers written in the file).
constexpr bool bytes_at(std::string_view bytes, std::uint64_t position, std::string_view expected) {
  return position <= bytes.size() && bytes.size() - position >= expected.size() &&
         bytes.substr(position, expected.size()) == expected;
}
// Whether the keyword `word` stands at `position` as a whole token: a boundary follows it (none
// is needed before it).
constexpr bool keyword_at(std::string_view bytes, std::uint64_t position, std::string_view word) {
  return bytes_at(bytes, position, word) && is_pdf_boundary(bytes, position + word.size());
}

}  // namespace vorn::pdf_bytes
