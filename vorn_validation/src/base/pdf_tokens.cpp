#include "base/pdf_tokens.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vorn::pdf_tokens {

bool decode_escapes(std::string_view written, NameEscapes escapes, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char byte = written[i];
    if (byte == '#' && written.size() - i > 2) {
      const auto first = static_cast<unsigned char>(written[i + 1]);
      const int high = pdf_bytes::hex_digit_value(first);
      const int low = pdf_bytes::hex_digit_value(static_cast<unsigned char>(written[i + 2]));
      const bool signed_digit = escapes == NameEscapes::ReadAsNumber && first == '+';
      if (low >= 0 && (high >= 0 || signed_digit)) {
        const auto value = static_cast<char>(high >= 0 ? high * 16 + low : low);
        if (value == 0 && escapes == NameEscapes::Refused) return false;
        out.push_back(value);
        i += 2;
        continue;
      }
    }
    if (byte == '#' && escapes == NameEscapes::Refused) return false;
    out.push_back(byte);
  }
  return true;
}

namespace {

// Reads the escape of a literal string whose backslash stands just before `position`, appends
// the byte it stands for to `out`, and returns the position after it; nothing when the input
// ends there.
std::optional<std::size_t> read_string_escape(std::string_view bytes, std::size_t position,
                                              std::string& out) {
  if (position >= bytes.size()) return std::nullopt;
  const auto next = static_cast<unsigned char>(bytes[position++]);
  switch (next) {
    case 'n': out.push_back('\n'); break;
    case 'r': out.push_back('\r'); break;
    case 't': out.push_back('\t'); break;
    case 'b': out.push_back('\b'); break;
    case 'f': out.push_back('\f'); break;
    case '\n': break;
    case '\r':
      if (position < bytes.size() && bytes[position] == '\n') ++position;
      break;
    default:
      if (next >= '0' && next <= '7') {
        unsigned value = next - '0';
        for (int extra = 0; extra < 2 && position < bytes.size() && bytes[position] >= '0' &&
                            bytes[position] <= '7';
             ++extra)
          value = value * 8 + static_cast<unsigned>(bytes[position++] - '0');
        out.push_back(static_cast<char>(value & 0xFF));
      } else {
        out.push_back(static_cast<char>(next));
      }
  }
  return position;
}

// The bytes of a literal string that stand for something else: ( ) \ and CR.
constexpr auto kLiteralStringSpecial = [] {
  std::array<bool, 256> table{};
  for (const char byte : {'(', ')', '\\', '\r'}) table[static_cast<unsigned char>(byte)] = true;
  return table;
}();

// The end of the run of bytes from `at` that stand for themselves in a literal string.
std::size_t plain_run_end(std::string_view bytes, std::size_t at) {
  const char* byte = bytes.data() + at;
  const char* const end = bytes.data() + bytes.size();
  const bool* const special = kLiteralStringSpecial.data();
  while (byte != end && !special[static_cast<unsigned char>(*byte)]) ++byte;
  return static_cast<std::size_t>(byte - bytes.data());
}

}  // namespace

std::optional<std::string> read_literal_string(std::string_view bytes, std::size_t& position,
                                               std::uint64_t max_depth) {
  // Read through a copy, stored at every return: the appends to `text` would otherwise make every
  // step store `position`.
  std::size_t at = position;
  std::uint64_t level = 1;
  std::string text;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    switch (byte) {
      case '(':
        if (level >= max_depth) {
          position = at;
          return std::nullopt;
        }
        ++level;
        text.push_back('(');
        break;
      case ')':
        if (--level == 0) {
          position = at;
          return text;
        }
        text.push_back(')');
        break;
      case '\\': {
        const auto after = read_string_escape(bytes, at, text);
        if (!after) {
          position = at;
          return std::nullopt;
        }
        at = *after;
        break;
      }
      case '\r':
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        text.push_back('\n');
        break;
      default: {
        // The run of bytes that stand for themselves is copied at once.
        const auto end = plain_run_end(bytes, at);
        text.push_back(static_cast<char>(byte));
        text.append(bytes.substr(at, end - at));
        at = end;
      }
    }
  }
  position = at;
  return std::nullopt;
}

std::optional<HexString> read_hex_string(std::string_view bytes, std::size_t& position,
                                         ascii_hex::Spacing spacing, OtherBytes other) {
  HexString string;
  const auto run = ascii_hex::read_digits(
      bytes.substr(std::min(position, bytes.size())), spacing,
      [&](int value) {
        string.bytes.push_back(static_cast<char>(value));
        return true;
      },
      [&](unsigned char) {
        string.only_hex = false;
        return other == OtherBytes::ReadAsZero;
      });
  if (!run) return std::nullopt;  // a byte that is no digit, refused
  if (!run->closed) {
    position = bytes.size();
    return std::nullopt;
  }
  string.digits = run->count;
  position += run->end + 1;
  return string;
}

}  // namespace vorn::pdf_tokens
