#include "content/content_tokens.hpp"

#include <array>
#include <cstddef>

namespace vorn::content_support {

ContentTokenKind content_token_kind(std::string_view content, std::uint64_t start,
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

void ContentTokens::add_long(std::uint64_t gap, std::uint64_t length) {
  // The head and both numbers, seven bits a byte, lowest first; the high bit says that more
  // follow. They are gathered first and appended at once.
  std::array<std::uint8_t, 1 + 2 * 10> written{kLongForm};
  std::size_t count = 1;
  for (auto value : {gap, length}) {
    for (; value >= 0x80; value >>= 7) written[count++] = static_cast<std::uint8_t>(value | 0x80);
    written[count++] = static_cast<std::uint8_t>(value);
  }
  bytes_.insert(bytes_.end(), written.begin(), written.begin() + static_cast<std::ptrdiff_t>(count));
}

std::uint64_t ContentTokens::Reader::number() {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = bytes_[position_++];
    value |= std::uint64_t{byte & 0x7FU} << shift;
    if ((byte & 0x80U) == 0) return value;
  }
}

std::optional<LexedContentToken> ContentTokens::Reader::next() {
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

}  // namespace vorn::content_support
