#pragma once

// The content lexer and the compact list of tokens that one pass over a stream leaves for the
// parser (content_scan.hpp makes it, content_parser.hpp reads it).
//
// A token is known by its extent alone: its kind follows from its first bytes, so the list holds
// for each token only the white space before it and its length, in one byte when the white
// space is at most 3 bytes and the token at most 31 (nearly every token), else in a byte and
// two variable-length numbers. A list is never larger than the stream, and about a third of it
// in typical content.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::content_support {

enum class ContentTokenKind : std::uint8_t {
  Name,             // a slash and the regular bytes after it
  Word,             // a run of regular bytes (operators, numbers, true, false, null)
  OpenArray,        // [
  CloseArray,       // ]
  OpenDictionary,   // <<
  CloseDictionary,  // >>
  LiteralString,    // ( up to its matching ), or to the end of the data
  HexString,        // < up to the next >, or to the end of the data
  Stray,            // a ), >, { or } that opens nothing
};

struct LexedContentToken {
  ContentTokenKind kind = ContentTokenKind::Stray;
  // The first byte of the token (the slash of a name) and one past its last byte.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  // False for a string that the data ends inside (known to the lexer; a token read back from a
  // list says true).
  bool closed = true;
};

// The next token at or after `cursor`; none at the end of the data, and none when a comment runs
// to the end of the data.
std::optional<LexedContentToken> lex_content_token(std::string_view content, std::uint64_t cursor);

// The kind of the token of `length` bytes at `start` of `content` (read once for every token
// a run parses: it is inline).
inline ContentTokenKind content_token_kind(std::string_view content, std::uint64_t start,
                                           std::uint64_t length) {
  using Kind = ContentTokenKind;
  switch (content[start]) {
    case '/': return Kind::Name;
    case '[': return Kind::OpenArray;
    case ']': return Kind::CloseArray;
    case '(': return Kind::LiteralString;
    case '<':
      return length == 2 && content[start + 1] == '<' ? Kind::OpenDictionary : Kind::HexString;
    case '>': return length == 2 ? Kind::CloseDictionary : Kind::Stray;
    case ')':
    case '{':
    case '}': return Kind::Stray;
    default: return Kind::Word;
  }
}

// The tokens of one stream in written order, by extent, for reading back over the same bytes.
class ContentTokens {
  // A token whose gap and length fit is one byte, gap << 5 | length; any other is kLongForm
  // followed by both numbers.
  static constexpr std::uint8_t kLongForm = 0x80;
  static constexpr std::uint64_t kShortGaps = 4;
  static constexpr std::uint64_t kShortLengths = 32;

 public:
  // Appends a token that starts at or after the end of the last one.
  void add(std::uint64_t start, std::uint64_t end);
  // Bytes of the list (never more than the content's).
  std::uint64_t stored_bytes() const { return bytes_.size(); }
  void reserve(std::uint64_t bytes) { bytes_.reserve(bytes); }

  // Reads the tokens back, in order, over the content they were made from.
  class Reader {
   public:
    Reader(std::string_view content, const ContentTokens& tokens)
        : content_(content), bytes_(tokens.bytes_) {}
    std::optional<LexedContentToken> next() {
      if (position_ >= bytes_.size()) return std::nullopt;
      const auto head = bytes_[position_++];
      std::uint64_t gap = 0;
      std::uint64_t length = 0;
      if (head == kLongForm) {
        gap = number();
        length = number();
      } else {
        gap = head >> 5;
        length = head & (kShortLengths - 1);
      }
      const auto start = end_ + gap;
      end_ = start + length;
      return LexedContentToken{content_token_kind(content_, start, length), start, end_};
    }

   private:
    std::uint64_t number();
    std::string_view content_;
    const std::vector<std::uint8_t>& bytes_;
    std::uint64_t position_ = 0;
    std::uint64_t end_ = 0;
  };

 private:
  void add_number(std::uint64_t value);
  std::vector<std::uint8_t> bytes_;
  std::uint64_t end_ = 0;
};

}  // namespace vorn::content_support
