#include "content/content_tokens.hpp"

#include <array>

#include "base/pdf_bytes.hpp"
#include "base/pdf_tokens.hpp"

namespace vorn::content_support {
namespace {

unsigned char lexed_byte(std::string_view bytes, std::uint64_t position) {
  return static_cast<unsigned char>(bytes[position]);
}

// One past the ) that closes the literal string opening at `position`, or none when the data
// ends first. Parentheses nest; a backslash escapes the byte after it.
std::optional<std::uint64_t> literal_string_close(std::string_view bytes, std::uint64_t position) {
  std::uint64_t depth = 1;
  ++position;
  while (position < bytes.size()) {
    position = pdf_tokens::literal_plain_run_end(bytes, position);
    if (position == bytes.size()) break;
    const auto byte = lexed_byte(bytes, position);
    if (byte == '\\') {
      position += 2;
      continue;
    }
    ++position;
    if (byte == '(') {
      ++depth;
    } else if (byte == ')' && --depth == 0) {
      return position;
    }
  }
  return std::nullopt;
}

// White space and delimiters by byte value, looked up once per byte of every token.
constexpr auto kBoundaryBytes = [] {
  std::array<bool, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte)
    table[byte] = pdf_bytes::is_pdf_delimiter_or_whitespace(static_cast<unsigned char>(byte));
  return table;
}();

// One past the first byte at or after `position` that is white space or a delimiter.
std::uint64_t regular_run_end(std::string_view bytes, std::uint64_t position) {
  while (position < bytes.size() && !kBoundaryBytes[lexed_byte(bytes, position)]) ++position;
  return position;
}

bool next_is(std::string_view bytes, std::uint64_t position, char byte) {
  return position < bytes.size() && bytes[position] == byte;
}

}  // namespace

std::optional<LexedContentToken> lex_content_token(std::string_view content,
                                                   std::uint64_t cursor) {
  using Kind = ContentTokenKind;
  auto position = cursor;
  while (position < content.size()) {
    const auto byte = lexed_byte(content, position);
    if (pdf_bytes::is_pdf_whitespace(byte)) {
      ++position;
      continue;
    }
    if (byte == '%') {
      position = pdf_bytes::comment_end(content, position);
      continue;
    }
    const auto start = position;
    switch (byte) {
      case '/': return LexedContentToken{Kind::Name, start, regular_run_end(content, start + 1)};
      case '[': return LexedContentToken{Kind::OpenArray, start, start + 1};
      case ']': return LexedContentToken{Kind::CloseArray, start, start + 1};
      case '(': {
        const auto close = literal_string_close(content, start);
        return LexedContentToken{Kind::LiteralString, start, close.value_or(content.size()),
                                 close.has_value()};
      }
      case '<': {
        if (next_is(content, start + 1, '<'))
          return LexedContentToken{Kind::OpenDictionary, start, start + 2};
        const auto close = content.find('>', start + 1);
        if (close == std::string_view::npos)
          return LexedContentToken{Kind::HexString, start, content.size(), false};
        return LexedContentToken{Kind::HexString, start, close + 1};
      }
      case '>':
        if (next_is(content, start + 1, '>'))
          return LexedContentToken{Kind::CloseDictionary, start, start + 2};
        return LexedContentToken{Kind::Stray, start, start + 1};
      case ')':
      case '{':
      case '}': return LexedContentToken{Kind::Stray, start, start + 1};
      default: return LexedContentToken{Kind::Word, start, regular_run_end(content, start)};
    }
  }
  return std::nullopt;
}

void ContentTokens::add(std::uint64_t start, std::uint64_t end) {
  const auto gap = start - end_;
  const auto length = end - start;
  end_ = end;
  if (gap < kShortGaps && length < kShortLengths) {
    bytes_.push_back(static_cast<std::uint8_t>(gap << 5 | length));
    return;
  }
  bytes_.push_back(kLongForm);
  add_number(gap);
  add_number(length);
}

void ContentTokens::add_number(std::uint64_t value) {
  // Seven bits a byte, lowest first; the high bit says that more follow.
  while (value >= 0x80) {
    bytes_.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  bytes_.push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t ContentTokens::Reader::number() {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = bytes_[position_++];
    value |= std::uint64_t{byte & 0x7FU} << shift;
    if ((byte & 0x80U) == 0) return value;
  }
}

}  // namespace vorn::content_support
