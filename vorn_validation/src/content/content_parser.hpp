#pragma once

// The content-stream parser: turns decoded content into operations, one at a time, over the
// tokens that the one pass over the stream kept (content_scan.hpp), so it lexes nothing. It lives
// with the content code rather than in the reader because it works on decoded bytes only and
// needs nothing of the loaded document.
//
// What it accepts (each decision keeps the stream running; none is an error):
// - Numbers: an optional sign, digits with at most one point and at least one digit. Without a
//   point the value is an integer; one beyond 64 bits saturates to the nearest 64-bit value, so
//   the limit checks still see an integer out of range. Any other run of regular bytes (1e5,
//   1.2.3, --1, a lone sign or point) is a word, hence an operator.
// - true, false and null are values; every other word outside arrays and dictionaries is an
//   operator, and the values before it are its operands. The glyph-metrics operators d0 and d1
//   read as n, a no-op.
// - Literal strings decode their escapes; a CR or CRLF inside reads as LF; a backslash before
//   a line end joins the lines. Hexadecimal strings skip white space, read any other non-digit
//   byte as 0 and pad an odd final digit with 0. A string the data ends inside is dropped.
// - Arrays and dictionaries nest; a ] or >> that closes nothing open, or that does not match
//   the innermost open container, is dropped, as are a lone ), >, { and }. Containers still
//   open at the end of the data are dropped with the operands after the last operator.
// - In a dictionary, a value in a key position that is not a name is dropped; a last key
//   without a value gets null; a key given twice keeps its last value.
// - Inside a container, R after two integers replaces them by null (content has no indirect
//   objects); any other word inside a container is dropped.
// - Containers nest at most 500 deep; a deeper one is dropped whole, up to its matching closer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_tokens.hpp"
#include "platform/reader.hpp"

namespace vorn {

// One operation of a content stream: the operator and its operands in written order.
struct ContentOperation {
  std::string operator_name;
  std::vector<platform::PdfObject> operands;
};

class ContentParser {
 public:
  // Deepest array and dictionary nesting that is kept.
  static constexpr std::uint64_t kMaximumNesting = 500;

  // Reads `tokens` over the content they were made from; both are borrowed for the life of the
  // parser.
  ContentParser(std::string_view content, const ContentTokens& tokens)
      : content_(content), tokens_(content, tokens) {}

  // The next operation, or none at the end of the data. Memory stays within the operands of
  // one operation.
  std::optional<ContentOperation> next();
  // The same into `operation`, whose buffers are reused; false at the end of the data.
  bool next(ContentOperation& operation);
  // Where the last literal string of the operation read last starts (its opening parenthesis),
  // or `kNoString`.
  static constexpr std::uint64_t kNoString = ~std::uint64_t{0};
  std::uint64_t last_string_start() const { return last_string_start_; }

 private:
  struct Frame {
    bool dictionary = false;
    std::vector<platform::PdfObject> items;
  };
  void add_value(platform::PdfObject value, std::vector<platform::PdfObject>& operands);
  void close(bool dictionary, std::vector<platform::PdfObject>& operands);
  // Takes a word as a value or drops it; true when it is an operator.
  bool take_word(std::string_view word, std::vector<platform::PdfObject>& operands);

  std::string_view content_;
  ContentTokens::Reader tokens_;
  std::vector<Frame> frames_;
  // Openers met beyond the nesting ceiling whose closers are still to come.
  std::uint64_t skipped_depth_ = 0;
  std::uint64_t last_string_start_ = kNoString;
};

// The value of a number token as the parser reads it (see above), or none for a word.
std::optional<platform::PdfObject> parse_content_number(std::string_view token);

// Every operation of the content as a run reads it (inline images cut, the content scanned
// without regard to balance), for callers that hold small streams.
std::vector<ContentOperation> parse_content(std::string_view content);

}  // namespace vorn
