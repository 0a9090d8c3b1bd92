#pragma once

// The content-stream parser: turns decoded content into operations (content_operation.hpp), one
// at a time, over the tokens that the one pass over the stream kept (content_scan.hpp), so it
// lexes nothing. It lives with the content code rather than in the reader because it works on
// decoded bytes only and needs nothing of the loaded document.
//
// What it accepts (each decision keeps the stream running; none is an error):
// - Numbers: an optional sign, digits with at most one point and at least one digit
//   (pdf_tokens::number_token). Without a point the value is an integer; one beyond 64 bits
//   saturates to the nearest 64-bit value, so the limit checks still see an integer out of range.
//   A real beyond the range of a double reads as an infinity, or a zero when it is too small. Any
//   other run of regular bytes (1e5, 1.2.3, --1, a lone sign or point) is a word, hence an
//   operator.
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
// - One operation holds at most `max_object_count` values (its operands and every value inside
//   them, those dropped with the data's end included): one more ends the run with the
//   `BoundExceeded` error "values of one content operation", so that an operation of millions of
//   operands is not built value by value (a value takes 24 bytes, the bytes that wrote it 2).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_operation.hpp"
#include "content/content_tokens.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::content_support {

class ContentParser {
 public:
  // Deepest array and dictionary nesting that is kept.
  static constexpr std::uint64_t kMaximumNesting = 500;

  // Reads `tokens` over the content they were made from; both are borrowed for the life of the
  // parser, and the operations it reads view the content. An operation holds at most
  // `limits.max_object_count` values.
  ContentParser(std::string_view content, const ContentTokens& tokens, const SafetyLimits& limits)
      : content_(content), tokens_(content, tokens), value_limit_(limits.max_object_count) {}

  // The next operation into `operation`, whose buffers are reused (the views of the operation
  // read before end): true, or false at the end of the data; the `BoundExceeded` error once one
  // operation would hold more values than the limit. Memory stays within the values of one
  // operation, and a stream whose operations hold no more values than one before allocates
  // nothing.
  PdfResult<bool> next(ContentOperation& operation);
  // Where the last literal string of the operation read last starts (its opening parenthesis),
  // or `kNoString`.
  static constexpr std::uint64_t kNoString = ~std::uint64_t{0};
  std::uint64_t last_string_start() const { return last_string_start_; }

 private:
  static constexpr std::size_t kNoItem = ~std::size_t{0};
  // An array or dictionary still open: where it stands among the operation's values, how many
  // items it holds so far, and where its last two items stand (for R).
  struct Frame {
    std::size_t at = 0;
    std::uint64_t items = 0;
    std::size_t last = kNoItem;
    std::size_t before_last = kNoItem;
    bool dictionary = false;
  };
  // Doubles the room for values of the operation (to one when it has none).
  static void grow_room(ContentOperation& operation);
  // Places a value in the open container or among the operands.
  void place(const ContentValue& value, ContentOperation& operation);
  // False when the operation would hold one value more than the limit.
  bool add_value(const ContentValue& value, ContentOperation& operation);
  // Opens an array or dictionary, or starts dropping one nested beyond the ceiling.
  void open(bool dictionary, ContentOperation& operation);
  bool close(bool dictionary, ContentOperation& operation);
  // Adds the name or string whose escapes were decoded into the operation's buffer from `from`
  // to its end: viewed there once the operation is complete.
  bool add_decoded(ContentValue::Kind kind, std::uint64_t from, ContentOperation& operation);
  // Adds the name of `token`, viewed where it is written or decoded into the operation's buffer.
  bool add_name(const LexedContentToken& token, ContentOperation& operation);
  // Adds the hexadecimal string or the literal string that is not plain of `token`, decoded into
  // the operation's buffer; one the data end inside is dropped.
  bool add_escaped_string(const LexedContentToken& token, ContentOperation& operation);
  // Takes a word as a value or drops it.
  enum class Word : std::uint8_t { Taken, Operator, OverLimit };
  Word take_word(std::string_view word, ContentOperation& operation);
  // Takes a word that is no value inside a container: R after two integers makes them null, any
  // other word is dropped.
  void take_inner_word(std::string_view word, ContentOperation& operation);
  // Points the values decoded into the operation's buffer at their bytes.
  static void view_decoded(ContentOperation& operation);

  std::string_view content_;
  ContentTokens::Reader tokens_;
  std::vector<Frame> frames_;
  std::uint64_t value_limit_;
  // Values the operation being read holds so far.
  std::uint64_t values_ = 0;
  // Openers met beyond the nesting ceiling whose closers are still to come.
  std::uint64_t skipped_depth_ = 0;
  std::uint64_t last_string_start_ = kNoString;
  std::string name_scratch_;
};

// The value of a number token as the parser reads it (see above), or none for a word.
std::optional<ContentValue> parse_content_number(std::string_view token);

// Every operation of the content as a run reads it (inline images cut, the content scanned
// without regard to balance, no bound on values), copied out, for callers that hold small
// streams.
std::vector<OwnedContentOperation> parse_content(std::string_view content);

}  // namespace vorn::content_support
