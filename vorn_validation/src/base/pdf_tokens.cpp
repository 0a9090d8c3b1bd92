#include "base/pdf_tokens.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Text that is only read through, not kept: the second reading of `OpenStrings::mark_reading`.
struct Unkept {
  void push_back(char) {}
  void append(std::string_view) {}
};

// Reads the escape of a literal string whose backslash stands just before `position`, appends
// the byte it stands for to `out`, and returns the position after it; nothing when the input
// ends there.
template <typename Text>
std::optional<std::size_t> read_string_escape(std::string_view bytes, std::size_t position,
                                              Text& out) {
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

// The table that marks `bytes`.
template <std::size_t N>
constexpr std::array<bool, 256> byte_table(const char (&bytes)[N]) {
  std::array<bool, 256> table{};
  for (const char byte : bytes) table[static_cast<unsigned char>(byte)] = true;
  return table;
}

// The bytes of a literal string that stand for something else: ( ) \ and CR.
constexpr char kLiteralStringSpecialBytes[] = {'(', ')', '\\', '\r'};
constexpr auto kLiteralStringSpecial = byte_table(kLiteralStringSpecialBytes);

// How a reading ended: closed by its ")", open at the end of the data (or at an escape the data
// end in), or stopped by the caller at a "(" (see `read_literal`).
enum class Ending { Closed, AtEnd, Stopped };

// The reading of `read_literal_string` into `text`, with `position` moved as it says. At each
// "(" byte it crosses, read as a parenthesis or as an escaped byte, `at_paren(p, parenthesis)`
// (p: the byte's position) may stop the reading there, open, by returning true (`position` is
// then just after it); `at_close(p)` hears each ")" read as one.
template <typename Text, typename AtParen, typename AtClose>
Ending read_literal(std::string_view bytes, std::size_t& position, Text& text, AtParen at_paren,
                    AtClose at_close) {
  // Read through a copy, stored at every return: the appends to `text` would otherwise make every
  // step store `position`.
  std::size_t at = position;
  std::uint64_t level = 1;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    switch (byte) {
      case '(':
        ++level;
        text.push_back('(');
        if (at_paren(at - 1, true)) {
          position = at;
          return Ending::Stopped;
        }
        break;
      case ')':
        if (--level == 0) {
          position = at;
          return Ending::Closed;
        }
        text.push_back(')');
        at_close(at - 1);
        break;
      case '\\': {
        const auto after = read_string_escape(bytes, at, text);
        if (!after) {
          position = at;
          return Ending::AtEnd;
        }
        at = *after;
        if (bytes[at - 1] == '(' && at_paren(at - 1, false)) {
          position = at;
          return Ending::Stopped;
        }
        break;
      }
      case '\r':
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        text.push_back('\n');
        break;
      default: {
        // The run of bytes that stand for themselves is copied at once.
        const auto end = literal_plain_run_end(bytes, at);
        text.push_back(static_cast<char>(byte));
        text.append(bytes.substr(at, end - at));
        at = end;
      }
    }
  }
  position = at;
  return Ending::AtEnd;
}

}  // namespace

namespace {

// The first byte at or after `at` (within the data) that is one of `wanted`, or the end of the
// data; `is_wanted` tells the same of one byte, for data shorter than sixteen bytes.
template <std::size_t N, typename IsWanted>
std::size_t first_wanted(std::string_view bytes, std::size_t at, const std::array<char, N>& wanted,
                         IsWanted is_wanted) {
  const char* byte = bytes.data() + at;
  const char* const end = bytes.data() + bytes.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time: the runs searched are mostly long.
  __m128i sought[N];
  for (std::size_t k = 0; k < N; ++k) sought[k] = _mm_set1_epi8(wanted[k]);
  const auto hits = [&sought](const char* from) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i found = _mm_cmpeq_epi8(chunk, sought[0]);
    for (std::size_t k = 1; k < N; ++k)
      found = _mm_or_si128(found, _mm_cmpeq_epi8(chunk, sought[k]));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  };
  for (; end - byte >= 16; byte += 16) {
    if (const auto mask = hits(byte); mask != 0)
      return static_cast<std::size_t>(byte - bytes.data() + std::countr_zero(mask));
  }
  if (byte != end && bytes.size() >= 16) {
    // The last bytes: the sixteen that end the data, less those already searched.
    const auto searched = static_cast<unsigned>(16 - (end - byte));
    const auto mask = hits(end - 16) >> searched;
    return mask != 0 ? static_cast<std::size_t>(byte - bytes.data() + std::countr_zero(mask))
                     : bytes.size();
  }
#endif
  while (byte != end && !is_wanted(*byte)) ++byte;
  return static_cast<std::size_t>(byte - bytes.data());
}

template <std::size_t N>
constexpr std::array<char, N> byte_array(const char (&bytes)[N]) {
  std::array<char, N> array{};
  for (std::size_t k = 0; k < N; ++k) array[k] = bytes[k];
  return array;
}

constexpr char kLineEndBytes[] = {'\r', '\n'};
constexpr auto kLineEnd = byte_table(kLineEndBytes);

}  // namespace

std::size_t literal_plain_run_end(std::string_view bytes, std::size_t at) {
  return first_wanted(bytes, at, byte_array(kLiteralStringSpecialBytes), [](char byte) {
    return kLiteralStringSpecial[static_cast<unsigned char>(byte)];
  });
}

std::size_t line_end(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return at;
  return first_wanted(bytes, at, byte_array(kLineEndBytes),
                      [](char byte) { return kLineEnd[static_cast<unsigned char>(byte)]; });
}

std::size_t first_of(std::string_view bytes, std::size_t at, std::string_view sought) {
  if (at >= bytes.size() || sought.empty()) return std::max(at, bytes.size());
  // Up to four bytes, the first one again in the places left.
  sought = sought.substr(0, 4);
  std::array<char, 4> wanted{};
  for (std::size_t k = 0; k < wanted.size(); ++k) wanted[k] = sought[k < sought.size() ? k : 0];
  return first_wanted(bytes, at, wanted,
                      [sought](char byte) { return sought.find(byte) != std::string_view::npos; });
}

LiteralString read_literal_string_to_end(std::string_view bytes, std::size_t& position) {
  LiteralString string;
  const auto never = [](std::size_t, bool) { return false; };
  string.closed =
      read_literal(bytes, position, string.bytes, never, [](std::size_t) {}) == Ending::Closed;
  return string;
}

bool append_literal_string(std::string_view bytes, std::size_t& position, std::vector<char>& out) {
  struct Appended {
    std::vector<char>& out;
    void push_back(char byte) { out.push_back(byte); }
    void append(std::string_view run) { out.insert(out.end(), run.begin(), run.end()); }
  };
  const auto before = out.size();
  Appended text{out};
  const auto never = [](std::size_t, bool) { return false; };
  if (read_literal(bytes, position, text, never, [](std::size_t) {}) == Ending::Closed) return true;
  out.resize(before);
  return false;
}

std::optional<std::string> read_literal_string(std::string_view bytes, std::size_t& position) {
  auto string = read_literal_string_to_end(bytes, position);
  if (!string.closed) return std::nullopt;
  return std::move(string.bytes);
}

std::optional<std::string> read_literal_string(OpenStrings& open_strings, std::size_t& position) {
  const std::string_view bytes = open_strings.bytes();
  const std::size_t open = position - 1;
  if (open_strings.runs_open(open)) {
    position = bytes.size();
    return std::nullopt;
  }
  std::string text;
  const auto marked = [&](std::size_t paren, bool) { return open_strings.runs_open(paren); };
  const auto ending = read_literal(bytes, position, text, marked, [](std::size_t) {});
  if (ending == Ending::Closed) return text;
  open_strings.mark_reading(open, position);
  position = bytes.size();
  return std::nullopt;
}

void OpenStrings::mark_reading(std::size_t open, std::size_t stop) {
  if (marks_.empty()) marks_.resize(bytes_.size() / 64 + 1);
  // Read the stretch again, noting which of its parentheses were read as such.
  std::vector<std::uint64_t> parentheses((stop - open) / 64 + 1);
  const auto note = [&](std::size_t at) {
    parentheses[(at - open) / 64] |= std::uint64_t{1} << ((at - open) % 64);
  };
  std::size_t position = open + 1;
  Unkept text;
  read_literal(
      bytes_, position, text,
      [&](std::size_t at, bool parenthesis) {
        if (parenthesis) note(at);
        return runs_open(at);
      },
      note);
  // Backwards: `level` is the nesting level before a byte less the level at `stop`, `lowest`
  // the lowest level from the byte after it on (none below the level at `stop` past it).
  std::int64_t level = 0;
  std::int64_t lowest = 0;
  for (std::size_t at = stop; at-- > open;) {
    const char byte = bytes_[at];
    if (byte != '(' && byte != ')') continue;
    const bool parenthesis = (parentheses[(at - open) / 64] >> ((at - open) % 64) & 1) != 0;
    if (byte == '(' && level <= lowest) marks_[at / 64] |= std::uint64_t{1} << (at % 64);
    if (parenthesis) level += byte == '(' ? -1 : 1;
    lowest = std::min(lowest, level);
  }
}

namespace {

// The hexadecimal string as read to its ">" or to the end of the data; nothing when a byte that
// is no digit was refused (`position` then stays).
std::optional<HexString> read_hex_string_as_read(std::string_view bytes, std::size_t& position,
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
  string.digits = run->count;
  string.closed = run->closed;
  position = run->closed ? position + run->end + 1 : bytes.size();
  return string;
}

}  // namespace

std::optional<HexString> read_hex_string(std::string_view bytes, std::size_t& position,
                                         ascii_hex::Spacing spacing, OtherBytes other) {
  auto string = read_hex_string_as_read(bytes, position, spacing, other);
  if (!string || !string->closed) return std::nullopt;
  return string;
}

HexString read_hex_string_to_end(std::string_view bytes, std::size_t& position,
                                 ascii_hex::Spacing spacing) {
  return *read_hex_string_as_read(bytes, position, spacing, OtherBytes::ReadAsZero);
}

}  // namespace vorn::pdf_tokens
