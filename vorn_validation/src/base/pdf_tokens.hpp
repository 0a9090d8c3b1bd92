#pragma once

// The readings of PDF tokens that every lexer shares: the reader's own parser
// (platform/reader_values.cpp), the raw parser (document/syntax_parser.cpp), the content
// tokens and parser (content/) and the CMap tokens (fonts/cmap_program.cpp). The lexers differ
// only where they must, each difference a parameter named for its reason:
// - the reader reproduces qpdf's reading value for value and refuses what qpdf may read its own
//   way, leaving it to qpdf;
// - the raw parser judges what is written, so it reads whatever it can;
// - content names read their escapes as an unsigned number parser does, and the content scan
//   counts NUL in a hexadecimal string as a byte that is no digit;
// - a CMap program's names and strings are compared as written, never decoded.
// Numbers: the token's shape is `number_token`, its value decimal::signed_value and
// decimal::real_value (base/decimal.hpp). tests/cpp/base/pdf_tokens_test.cpp reads one table of
// inputs through every lexer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_hex.hpp"
#include "base/decimal.hpp"
#include "base/pdf_bytes.hpp"

namespace vorn::pdf_tokens {

// ---------------------------------------------------------------------------------------
// Names

// How a name reads a "#" that does not start two hexadecimal digits. Two digits always stand for
// the byte they make.
enum class NameEscapes : std::uint8_t {
  // It stands for itself ("/A#2G" is A#2G): the raw parser judges names as they are written.
  KeptAsWritten,
  // It stands for itself, except "#+h", which stands for the digit h: content names read the two
  // bytes after "#" as an unsigned base-16 number reads them.
  ReadAsNumber,
  // The name is refused, and so is one with an escape of NUL: qpdf reads those its own way, so
  // the reader leaves them to it.
  Refused,
};

// Decodes the escapes of the name written as `written` into `out` (emptied first); false only
// under `NameEscapes::Refused`.
bool decode_escapes(std::string_view written, NameEscapes escapes, std::string& out);

// The bytes of the name written as `written` (the bytes after its slash, up to its boundary) with
// its escapes decoded: `written` itself when it holds no "#", else the decoded bytes in `scratch`.
// Nothing only under `NameEscapes::Refused`.
inline std::optional<std::string_view> decode_name(std::string_view written, NameEscapes escapes,
                                                   std::string& scratch) {
  if (written.find('#') == std::string_view::npos) return written;
  if (!decode_escapes(written, escapes, scratch)) return std::nullopt;
  return scratch;
}
// The same bytes as a string of their own.
inline std::optional<std::string> decoded_name(std::string_view written, NameEscapes escapes) {
  if (written.find('#') == std::string_view::npos) return std::string(written);
  std::string decoded;
  if (!decode_escapes(written, escapes, decoded)) return std::nullopt;
  return decoded;
}

// ---------------------------------------------------------------------------------------
// Numbers

struct NumberToken {
  std::size_t length = 0;  // the sign, digits and point it spans
  bool digits = false;     // a digit stands in it: only then is it a number
  bool real = false;       // a point stands in it
};

// The number token at the start of `text`: an optional sign, then digits with at most one point
// (a second point ends the token), at least one digit. Whether a boundary must follow is the
// lexer's: the reader and content need one, the raw parser stops before any other byte.
constexpr NumberToken number_token(std::string_view text) {
  const std::size_t first = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
  std::size_t length = decimal::digits_end(text, first);
  std::size_t digits = length - first;
  const bool real = length < text.size() && text[length] == '.';
  if (real) {
    const std::size_t end = decimal::digits_end(text, length + 1);
    digits += end - length - 1;
    length = end;
  }
  return {length, digits > 0, real};
}

// ---------------------------------------------------------------------------------------
// Strings

// The literal string whose "(" stands just before `position`: parentheses nest, escapes are
// decoded (a backslash before an end of line is dropped with it; an unknown escape stands for the
// byte after the backslash; up to three octal digits give their value modulo 256), and each end
// of line (CR, LF or CR LF) reads as LF. Parentheses nest as deep as they are written: the
// reading keeps a count, no stack. `position` moves past its ")", or to the end of the data:
// then nothing.
std::optional<std::string> read_literal_string(std::string_view bytes, std::size_t& position);
// The same bytes appended to `out`, for a reader that gathers the strings it decodes in one
// buffer: false, with `out` as it was, when the data end first.
bool append_literal_string(std::string_view bytes, std::size_t& position, std::vector<char>& out);

// The end of the run of bytes from `at` that stand for themselves in a literal string: the
// first "(", ")", backslash or CR at or after `at`, or the end of the data.
std::size_t literal_plain_run_end(std::string_view bytes, std::size_t at);

// The first CR or LF at or after `at`, or the end of the data (`at` itself when it lies beyond):
// where a comment written at `at` ends, found sixteen bytes at a time (pdf_bytes::comment_end is
// the same for constant expressions).
std::size_t line_end(std::string_view bytes, std::size_t at);

// The first byte at or after `at` that is one of `sought` (one to four bytes: those after the
// fourth are not sought), or the end of the data (`at` itself when it lies beyond), found sixteen
// bytes at a time.
std::size_t first_of(std::string_view bytes, std::size_t at, std::string_view sought);

// A literal string as `read_literal_string` reads it, to its ")" or, when it never closes, to the
// end of the data (`closed` false): the raw parser judges what is written, an open string too.
struct LiteralString {
  std::string bytes;
  bool closed = false;
};
LiteralString read_literal_string_to_end(std::string_view bytes, std::size_t& position);

// The literal strings of one text that run open to its end, remembered from one reading to the
// next, so that many strings starting inside one such string (objects written inside another's
// string, each read from its own "(") do not each read it to the end again.
//
// Any reading of a literal string stands at a token boundary just after a "(" byte, whether it
// read that "(" as a parenthesis or as an escaped byte, so two readings that cross one "(" read
// the same tokens from there on, their nesting levels differing by a constant. A reading that
// ran open to the end marks each "(" at whose following byte its level never falls below the
// level it had there: a string whose reading starts or crosses there never closes. A reading
// that meets a marked "(" stops there, open, and marks its own stretch before it, so that every
// byte is read by at most one reading that runs open to the end, and once more to mark it.
class OpenStrings {
 public:
  explicit OpenStrings(std::string_view bytes) : bytes_(bytes) {}
  std::string_view bytes() const { return bytes_; }
  // Whether a reading that stands just after the "(" at `paren` with its string open runs open
  // to the end.
  bool runs_open(std::size_t paren) const {
    return !marks_.empty() && (marks_[paren / 64] >> (paren % 64) & 1) != 0;
  }
  // Marks what the reading of the string opened at `open`, open at `stop` (the end, or just
  // after a marked "("), tells (see above).
  void mark_reading(std::size_t open, std::size_t stop);

 private:
  std::string_view bytes_;
  std::vector<std::uint64_t> marks_;  // a bit per byte, made at the first mark
};

// `read_literal_string` of the text `open_strings` remembers (no nesting cap), answering at once
// for a string that runs open to the end as a reading before found (see `OpenStrings`): the
// same result and position.
std::optional<std::string> read_literal_string(OpenStrings& open_strings, std::size_t& position);

struct HexString {
  std::string bytes;
  std::uint64_t digits = 0;  // the bytes between "<" and ">" that are not white space
  bool only_hex = true;      // each of them is a hexadecimal digit (another reads as 0)
  bool closed = true;        // a ">" ends it (else the data end first)
};

// What a hexadecimal string's byte that is neither a digit, white space nor ">" does: the
// reader refuses the string at once (leaving it to qpdf), so that its reading stops there; the
// raw parser and content read it as the digit 0 and go on.
enum class OtherBytes { Refused, ReadAsZero };

// The hexadecimal string whose "<" stands just before `position`, read to the first ">"
// (ascii_hex::read_digits with `spacing`). `position` moves past the ">", or to the end of the
// data: then nothing. With `OtherBytes::Refused`, nothing as well at the first byte that is no
// digit (`position` then stays). (The content scan only counts the digits:
// ascii_hex::count_digits.)
std::optional<HexString> read_hex_string(std::string_view bytes, std::size_t& position,
                                         ascii_hex::Spacing spacing,
                                         OtherBytes other = OtherBytes::ReadAsZero);
// `read_hex_string` with `OtherBytes::ReadAsZero`, which also gives what a string that never
// closes reads to the end of the data (`closed` false).
HexString read_hex_string_to_end(std::string_view bytes, std::size_t& position,
                                 ascii_hex::Spacing spacing);

}  // namespace vorn::pdf_tokens
