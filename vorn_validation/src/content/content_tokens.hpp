#pragma once

// The compact list of tokens that one pass over a stream leaves for the parser (content_scan.hpp
// makes it with the lexer of content_lexer.hpp, content_parser.hpp reads it).
//
// A token is known by its extent alone: its kind follows from its first bytes, so the list holds
// for each token only the white space before it and its length, in one byte when the white
// space is at most 3 bytes and the token at most 31 (nearly every token), in two when the token
// is at most 4095 (a line of text), else in a byte and two variable-length numbers. A list is
// never larger than the stream, and about a third of it in typical content.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "content/content_lexer.hpp"

namespace vorn::content_support {

namespace content_token_kinds {

// The kind of a token by its first byte; a < or > of two bytes is looked at again.
inline constexpr auto kByFirstByte = [] {
  using Kind = ContentTokenKind;
  std::array<Kind, 256> kinds{};
  kinds.fill(Kind::Word);
  kinds['/'] = Kind::Name;
  kinds['['] = Kind::OpenArray;
  kinds[']'] = Kind::CloseArray;
  kinds['('] = Kind::LiteralString;
  kinds['<'] = Kind::HexString;
  for (const char stray : {'>', ')', '{', '}'})
    kinds[static_cast<unsigned char>(stray)] = Kind::Stray;
  return kinds;
}();

}  // namespace content_token_kinds

// The kind of the token of `length` bytes at `start` of `content` (read once for every token
// a run parses: it is inline, a lookup of its first byte).
inline ContentTokenKind content_token_kind(std::string_view content, std::uint64_t start,
                                           std::uint64_t length) {
  using Kind = ContentTokenKind;
  const auto first = content[start];
  const auto kind = content_token_kinds::kByFirstByte[static_cast<unsigned char>(first)];
  // << and >> (a hexadecimal string of two bytes is <>, a stray > one byte).
  if (length == 2 && (kind == Kind::HexString || kind == Kind::Stray) &&
      content[start + 1] == first)
    return first == '<' ? Kind::OpenDictionary : Kind::CloseDictionary;
  return kind;
}

// The tokens of one stream in written order, by extent, for reading back over the same bytes.
class ContentTokens {
  // A token whose gap and length fit is one byte, gap << 5 | length (below kMediumForm); one
  // whose gap fits and whose length fits twelve bits two, kMediumForm | gap << 4 | the length's
  // high four bits, then its low eight (below kLongForm); any other is kLongForm followed by
  // both numbers.
  static constexpr std::uint8_t kMediumForm = 0x80;
  static constexpr std::uint8_t kLongForm = 0xC0;
  static constexpr std::uint64_t kShortGaps = 4;
  static constexpr std::uint64_t kShortLengths = 32;
  static constexpr std::uint64_t kMediumLengths = 4096;

 public:
  ContentTokens() = default;
  // The list moved from is empty.
  ContentTokens(ContentTokens&& other) noexcept { *this = std::move(other); }
  ContentTokens& operator=(ContentTokens&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    room_ = std::exchange(other.room_, 0);
    end_ = std::exchange(other.end_, 0);
    plain_strings_ = std::move(other.plain_strings_);
    strings_ = std::exchange(other.strings_, 0);
    return *this;
  }

  // Appends a token that starts at or after the end of the last one; of a literal string, whether
  // it is plain too. (Always inlined: the scan adds every token, from a step for each kind.)
  [[gnu::always_inline]] void add(const LexedContentToken& token) {
    const auto gap = token.start - end_;
    const auto length = token.end - token.start;
    end_ = token.end;
    if (gap < kShortGaps && length < kShortLengths) {
      append(static_cast<std::uint8_t>(gap << 5 | length));
    } else {
      add_longer(gap, length);
    }
    if (token.kind == ContentTokenKind::LiteralString) add_string(token.plain);
  }
  // Bytes of the list, never more than the content's: a token takes at least as many bytes of
  // content as of the list, and a closed literal string (the only kind that can be plain) at
  // least one more, which pays for its bit and those of the strings before it (an open string,
  // one byte of content at the least, is the last token and never plain: it adds no bit).
  std::uint64_t stored_bytes() const { return size_ + plain_strings_.size(); }
  // Makes room for a list of `bytes` bytes (allocated, written only as tokens are added).
  void reserve(std::uint64_t bytes);

  // Reads the tokens back, in order, over the content they were made from.
  class Reader {
   public:
    Reader(std::string_view content, const ContentTokens& tokens)
        : content_(content),
          bytes_(tokens.bytes_.get()),
          size_(tokens.size_),
          plain_strings_(tokens.plain_strings_) {}
    std::optional<LexedContentToken> next() {
      if (position_ >= size_) return std::nullopt;
      const auto head = bytes_[position_++];
      std::uint64_t gap = 0;
      std::uint64_t length = 0;
      if (head < kMediumForm) [[likely]] {
        gap = head >> 5;
        length = head & (kShortLengths - 1);
      } else if (head < kLongForm) {
        gap = head >> 4 & (kShortGaps - 1);
        length = std::uint64_t{head & 0x0FU} << 8 | bytes_[position_++];
      } else {
        gap = number();
        length = number();
      }
      const auto start = end_ + gap;
      end_ = start + length;
      LexedContentToken token{content_token_kind(content_, start, length), start, end_};
      if (token.kind == ContentTokenKind::LiteralString) {
        const auto index = strings_ / 8;
        token.plain = index < plain_strings_.size() &&
                      (plain_strings_[index] >> (strings_ % 8) & 1) != 0;
        ++strings_;
      }
      return token;
    }

   private:
    std::uint64_t number();
    std::string_view content_;
    const std::uint8_t* bytes_;
    std::uint64_t size_;
    const std::vector<std::uint8_t>& plain_strings_;
    std::uint64_t position_ = 0;
    std::uint64_t end_ = 0;
    // Literal strings read so far.
    std::uint64_t strings_ = 0;
  };

 private:
  [[gnu::always_inline]] void append(std::uint8_t byte) {
    if (size_ == room_) [[unlikely]]
      reserve(std::max<std::uint64_t>(kFirstRoom, 2 * room_));
    bytes_[size_++] = byte;
  }
  // Appends a token of the medium or the long form.
  void add_longer(std::uint64_t gap, std::uint64_t length);
  // The bits are stored up to the last plain string only: bits past the list's end read as 0.
  [[gnu::always_inline]] void add_string(bool plain) {
    if (plain) {
      const auto index = strings_ / 8;
      if (plain_strings_.size() <= index) plain_strings_.resize(index + 1);
      plain_strings_[index] |= static_cast<std::uint8_t>(1U << (strings_ % 8));
    }
    ++strings_;
  }
  // The list: the first `size_` bytes of `bytes_`, which has room for `room_` (a byte is added
  // without a call, and the room reserved for a stream is written only as far as its list goes).
  static constexpr std::uint64_t kFirstRoom = 64;
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::uint64_t size_ = 0;
  std::uint64_t room_ = 0;
  std::uint64_t end_ = 0;
  // A bit for each literal string in written order, lowest first: set for a plain one (see
  // `add_string`).
  std::vector<std::uint8_t> plain_strings_;
  std::uint64_t strings_ = 0;
};

}  // namespace vorn::content_support
