#pragma once

// The content lexer: the tokens of a decoded content stream, read by the one pass over a stream
// (content_scan.hpp) and by readers of a few tokens. It is written inline so that the pass runs
// it without a call a token: a token costs a lookup of its first byte's role and a loop over its
// bytes, and the bodies of strings and comments are searched sixteen bytes at a time.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/pdf_bytes.hpp"
#include "base/pdf_tokens.hpp"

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
  // A closed literal string whose bytes between its parentheses stand for themselves: no
  // backslash, CR or parenthesis among them.
  bool plain = false;
};

namespace content_lexing {

// What a byte does where a token may start.
enum class ByteRole : std::uint8_t {
  Space,    // white space (NUL included): skipped
  Regular,  // starts a word
  Comment,  // %: skipped to the end of its line
  Slash,    // starts a name
  OpenArray,
  CloseArray,
  OpenParenthesis,  // starts a literal string
  Less,             // << or a hexadecimal string
  Greater,          // >> or a stray >
  Stray,            // ), { or }
};

inline constexpr auto kByteRoles = [] {
  std::array<ByteRole, 256> roles{};
  for (std::size_t value = 0; value < roles.size(); ++value) {
    const auto byte = static_cast<unsigned char>(value);
    auto& role = roles[value];
    role = pdf_bytes::is_pdf_whitespace(byte) ? ByteRole::Space : ByteRole::Regular;
    switch (byte) {
      case '%': role = ByteRole::Comment; break;
      case '/': role = ByteRole::Slash; break;
      case '[': role = ByteRole::OpenArray; break;
      case ']': role = ByteRole::CloseArray; break;
      case '(': role = ByteRole::OpenParenthesis; break;
      case '<': role = ByteRole::Less; break;
      case '>': role = ByteRole::Greater; break;
      case ')':
      case '{':
      case '}': role = ByteRole::Stray; break;
      default: break;
    }
  }
  return roles;
}();

// One past the last regular byte of the run that goes on at `position`.
inline std::uint64_t regular_run_end(std::string_view content, std::uint64_t position) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
  while (position < content.size() && kByteRoles[bytes[position]] == ByteRole::Regular) ++position;
  return position;
}

// Where the literal string opening at `position` ends. Parentheses nest; a backslash escapes the
// byte after it.
struct LiteralStringEnd {
  // One past the ) that closes the string, or none when the data end first.
  std::optional<std::uint64_t> close;
  // See LexedContentToken::plain.
  bool plain = false;
};
LiteralStringEnd literal_string_end(std::string_view content, std::uint64_t position);

}  // namespace content_lexing

// Lexes the next token at or after `cursor` and hands it to `take` as `take(kind, token)`, with
// `kind` a std::integral_constant of the token's kind, so that a caller acting on each kind
// needs no second switch; returns what `take` returns, or none at the end of the data and when a
// comment runs to the end of the data. (Always inlined: the scan's loop over a stream's tokens
// is this.)
template <typename Take>
[[gnu::always_inline]] inline auto lex_content_token_into(std::string_view content,
                                                          std::uint64_t cursor, Take&& take)
    -> std::optional<decltype(take(std::integral_constant<ContentTokenKind, ContentTokenKind::Stray>{},
                                   LexedContentToken{}))> {
  using Kind = ContentTokenKind;
  using content_lexing::ByteRole;
  const auto give = [&take]<Kind kind>(std::uint64_t start, std::uint64_t end, bool closed = true,
                                       bool plain = false) {
    return take(std::integral_constant<Kind, kind>{},
                LexedContentToken{kind, start, end, closed, plain});
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
  const std::uint64_t size = content.size();
  for (auto position = cursor;;) {
    while (position < size && content_lexing::kByteRoles[bytes[position]] == ByteRole::Space)
      ++position;
    if (position >= size) return std::nullopt;
    const auto start = position;
    const auto next_is = [&](char byte) { return start + 1 < size && content[start + 1] == byte; };
    switch (content_lexing::kByteRoles[bytes[position]]) {
      case ByteRole::Space: continue;  // skipped above
      case ByteRole::Comment: position = pdf_tokens::line_end(content, position); continue;
      case ByteRole::Regular:
        return give.template operator()<Kind::Word>(
            start, content_lexing::regular_run_end(content, start + 1));
      case ByteRole::Slash:
        return give.template operator()<Kind::Name>(
            start, content_lexing::regular_run_end(content, start + 1));
      case ByteRole::OpenArray: return give.template operator()<Kind::OpenArray>(start, start + 1);
      case ByteRole::CloseArray: return give.template operator()<Kind::CloseArray>(start, start + 1);
      case ByteRole::OpenParenthesis: {
        const auto string = content_lexing::literal_string_end(content, start);
        return give.template operator()<Kind::LiteralString>(
            start, string.close.value_or(size), string.close.has_value(), string.plain);
      }
      case ByteRole::Less: {
        if (next_is('<')) return give.template operator()<Kind::OpenDictionary>(start, start + 2);
        const auto close = content.find('>', start + 1);
        if (close == std::string_view::npos)
          return give.template operator()<Kind::HexString>(start, size, false);
        return give.template operator()<Kind::HexString>(start, close + 1);
      }
      case ByteRole::Greater:
        if (next_is('>')) return give.template operator()<Kind::CloseDictionary>(start, start + 2);
        return give.template operator()<Kind::Stray>(start, start + 1);
      case ByteRole::Stray: return give.template operator()<Kind::Stray>(start, start + 1);
    }
  }
}

// The next token at or after `cursor`; none at the end of the data, and none when a comment runs
// to the end of the data.
[[gnu::always_inline]] inline std::optional<LexedContentToken> lex_content_token(
    std::string_view content, std::uint64_t cursor) {
  return lex_content_token_into(content, cursor,
                                [](auto, const LexedContentToken& token) { return token; });
}

}  // namespace vorn::content_support
