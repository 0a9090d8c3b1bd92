#include "fonts/type1_program.hpp"

#include <limits>
#include <vector>

#include "base/utf8.hpp"
#include "document/font_encodings.hpp"
#include "fonts/cmap_program.hpp"
#include "fonts/font_streams.hpp"

namespace vorn::font_embedding {
namespace {

constexpr std::uint16_t kEexecKey = 55665;
constexpr std::uint16_t kCharstringKey = 4330;

bool is_type1_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_type1_delimiter(char c) {
  return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
         c == ']' || c == '{' || c == '}';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t skip_space(std::string_view text, std::size_t position) {
  while (position < text.size() && is_type1_space(text[position])) ++position;
  return position;
}

// The decrypted private part of a program: empty without eexec.
std::string decrypted_private_part(std::string_view bytes) {
  const std::string payload = type1_pfb_payload(bytes);
  const auto eexec = std::string_view(payload).find("eexec");
  if (eexec == std::string_view::npos) return {};
  return type1_decrypt(type1_eexec_ciphertext(std::string_view(payload).substr(eexec + 5)),
                       kEexecKey, 4);
}

// After a name: "{" or an optional "-", digits, optional white space and "RD".
bool is_type1_charstring_definition(std::string_view text, std::size_t position) {
  position = skip_space(text, position);
  if (position < text.size() && text[position] == '{') return true;
  if (position < text.size() && text[position] == '-') ++position;
  const std::size_t digits = position;
  while (position < text.size() && is_digit(text[position])) ++position;
  if (position == digits) return false;
  position = skip_space(text, position);
  return text.substr(position, 2) == "RD";
}

}  // namespace

std::optional<std::string> Type1ProgramEncoding::glyph_name(std::uint8_t code) const {
  if (const auto found = names.find(code); found != names.end()) return found->second;
  if (standard_base) {
    if (const auto name =
            font_encodings::glyph_name(font_encodings::PredefinedEncoding::Standard, code)) {
      return std::string(*name);
    }
  }
  return std::nullopt;
}

std::string type1_pfb_payload(std::string_view bytes) {
  if (bytes.size() < 2 || static_cast<std::uint8_t>(bytes[0]) != 0x80 || bytes[1] != 0x01)
    return std::string(bytes);
  std::string payload;
  std::size_t offset = 0;
  while (offset + 6 <= bytes.size() && static_cast<std::uint8_t>(bytes[offset]) == 0x80) {
    const auto type = static_cast<std::uint8_t>(bytes[offset + 1]);
    if (type == 3) break;
    std::uint64_t length = 0;
    for (int i = 3; i >= 0; --i)
      length = (length << 8) | static_cast<std::uint8_t>(bytes[offset + 2 + i]);
    if (length > bytes.size() - offset - 6) break;
    payload.append(bytes.substr(offset + 6, length));
    offset += 6 + length;
  }
  return payload;
}

std::string type1_eexec_ciphertext(std::string_view after_eexec) {
  const std::size_t start = skip_space(after_eexec, 0);
  const std::string_view data = after_eexec.substr(start);
  // Binary unless the first four characters that are not white space are hexadecimal digits.
  std::size_t seen = 0;
  bool hexadecimal = true;
  for (std::size_t i = 0; i < data.size() && seen < 4; ++i) {
    if (is_type1_space(data[i])) continue;
    ++seen;
    if (hex_value(data[i]) < 0) hexadecimal = false;
  }
  if (!hexadecimal) return std::string(data);
  std::string bytes;
  int high = -1;
  for (const char c : data) {
    if (is_type1_space(c)) continue;
    const int digit = hex_value(c);
    if (digit < 0) break;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>((high << 4) | digit));
      high = -1;
    }
  }
  return bytes;
}

std::string type1_decrypt(std::string_view ciphertext, std::uint16_t key, std::size_t skip) {
  std::string plain;
  if (ciphertext.size() <= skip) return plain;
  plain.reserve(ciphertext.size() - skip);
  std::uint32_t r = key;
  for (std::size_t i = 0; i < ciphertext.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(ciphertext[i]);
    const auto p = static_cast<std::uint8_t>(c ^ (r >> 8));
    r = ((c + r) * 52845U + 22719U) & 0xFFFFU;
    if (i >= skip) plain.push_back(static_cast<char>(p));
  }
  return plain;
}

std::optional<std::int64_t> parse_ascii_integer(std::string_view bytes) {
  std::size_t end = 0;
  while (end < bytes.size() &&
         (is_type1_space(bytes[end]) || is_digit(bytes[end]) || bytes[end] == '-'))
    ++end;
  std::string_view text = bytes.substr(0, end);
  while (!text.empty() && is_type1_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_type1_space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const int digit = c - '0';
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

std::optional<double> type1_charstring_width(std::string_view charstring) {
  std::vector<double> numbers;
  std::size_t position = 0;
  while (position < charstring.size()) {
    const auto b0 = static_cast<std::uint8_t>(charstring[position]);
    if (b0 == 255) {
      if (charstring.size() - position < 5) break;
      std::uint32_t value = 0;
      for (std::size_t i = 1; i <= 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(charstring[position + i]);
      numbers.push_back(static_cast<double>(static_cast<std::int32_t>(value)));
      position += 5;
      continue;
    }
    const auto number = cff_number(charstring.substr(position));
    if (!number) break;
    numbers.push_back(number->first);
    position += number->second;
  }
  if (position >= charstring.size()) return std::nullopt;
  const auto command = static_cast<std::uint8_t>(charstring[position]);
  if (command == 13 && numbers.size() >= 2) return numbers[1];
  if (command == 12 && position + 1 < charstring.size() && charstring[position + 1] == 7 &&
      numbers.size() >= 3) {
    return numbers[2];
  }
  return std::nullopt;
}

std::set<std::string> type1_charset_names(std::string_view charset) {
  std::set<std::string> names;
  if (!utf8::is_well_formed(charset)) return names;
  std::size_t slash = charset.find('/');
  while (slash != std::string_view::npos) {
    const std::size_t next = charset.find('/', slash + 1);
    std::string_view piece = charset.substr(
        slash + 1, next == std::string_view::npos ? std::string_view::npos : next - slash - 1);
    std::size_t start = 0;
    while (start < piece.size() && is_type1_space(piece[start])) ++start;
    std::size_t end = start;
    while (end < piece.size() && !is_type1_space(piece[end])) ++end;
    // A piece's first word: text up to white space (leading white space of a piece ends it).
    if (start == 0 && end > 0) names.emplace(piece.substr(0, end));
    slash = next;
  }
  return names;
}

const std::set<std::string>& CachedType1Program::char_names() const {
  if (char_names_) return *char_names_;
  std::set<std::string> names;
  const std::string text = decrypted_private_part(*bytes_);
  const auto charstrings = text.find("/CharStrings");
  if (charstrings != std::string::npos) {
    std::size_t position = text.find('/', charstrings + 12);
    while (position != std::string::npos) {
      std::size_t end = position + 1;
      while (end < text.size() && !is_type1_space(text[end]) && !is_type1_delimiter(text[end]))
        ++end;
      const std::string_view name = std::string_view(text).substr(position + 1, end - position - 1);
      if (!name.empty() && utf8::is_well_formed(name) &&
          is_type1_charstring_definition(text, end)) {
        names.emplace(name);
      }
      position = text.find('/', end > position + 1 ? end : position + 1);
    }
  }
  char_names_ = std::move(names);
  return *char_names_;
}

const std::map<std::string, double>& CachedType1Program::charstring_widths() const {
  if (widths_) return *widths_;
  std::map<std::string, double> widths;
  const std::string text = decrypted_private_part(*bytes_);
  const std::string_view view(text);
  std::int64_t len_iv = 4;
  if (const auto found = view.find("/lenIV"); found != std::string_view::npos) {
    const auto value = parse_ascii_integer(view.substr(found + 6));
    if (value && *value >= 0) len_iv = *value;
  }
  const auto charstrings = view.find("/CharStrings");
  std::size_t search = charstrings == std::string_view::npos ? view.size() : charstrings + 12;
  const auto is_name_byte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '.';
  };
  while (search < view.size()) {
    const std::size_t slash = view.find('/', search);
    if (slash == std::string_view::npos) break;
    std::size_t end = slash + 1;
    while (end < view.size() && is_name_byte(view[end])) ++end;
    if (end == slash + 1) {
      search = end;
      continue;
    }
    const std::string name = utf8::lossy_utf8(view.substr(slash + 1, end - slash - 1));
    std::size_t position = skip_space(view, end);
    // The length is the number token alone: reading on through white space and "-" would take
    // the "-|" of an entry written with that token into the number and end the walk there.
    std::size_t number_end = position;
    if (number_end < view.size() && view[number_end] == '-') ++number_end;
    while (number_end < view.size() && is_digit(view[number_end])) ++number_end;
    const auto length = parse_ascii_integer(view.substr(position, number_end - position));
    if (!length || *length < 0) break;
    position = number_end;
    position = skip_space(view, position);
    if (view.substr(position, 2) != "RD") {
      search = position;
      continue;
    }
    position = skip_space(view, position + 2);
    if (static_cast<std::uint64_t>(*length) > view.size() - position) break;
    const auto charstring = type1_decrypt(view.substr(position, static_cast<std::size_t>(*length)),
                                          kCharstringKey, static_cast<std::size_t>(len_iv));
    if (const auto width = type1_charstring_width(charstring)) widths[name] = *width;
    search = position + static_cast<std::size_t>(*length);
  }
  widths_ = std::move(widths);
  return *widths_;
}

const Type1ProgramEncoding& CachedType1Program::encoding() const {
  if (encoding_) return *encoding_;
  Type1ProgramEncoding result;
  const std::string payload = type1_pfb_payload(*bytes_);
  std::string_view clear(payload);
  if (const auto eexec = clear.find("eexec"); eexec != std::string_view::npos)
    clear = clear.substr(0, eexec);
  const auto tokens = cmap_tokens(clear);
  std::size_t first = 0;
  while (first < tokens.size() && tokens[first] != "/Encoding") ++first;
  if (first < tokens.size()) {
    std::size_t last = first + 1;
    while (last < tokens.size() && tokens[last] != "def") ++last;
    for (std::size_t i = first + 1; i < last; ++i) {
      if (tokens[i] == "StandardEncoding") result.standard_base = true;
    }
    for (std::size_t i = first + 1; i + 3 < last; ++i) {
      if (tokens[i] != "dup" || tokens[i + 3] != "put") continue;
      std::string_view code_text = tokens[i + 1];
      if (code_text.starts_with('+')) code_text.remove_prefix(1);
      if (code_text.empty() || code_text.size() > 3) continue;
      int code = 0;
      bool digits = true;
      for (const char c : code_text) {
        digits = digits && is_digit(c);
        code = code * 10 + (c - '0');
      }
      const std::string_view name = tokens[i + 2];
      if (!digits || code > 255 || name.size() < 2 || name.front() != '/') continue;
      result.names[static_cast<std::uint8_t>(code)] = utf8::lossy_utf8(name.substr(1));
    }
  }
  encoding_ = std::move(result);
  return *encoding_;
}

}  // namespace vorn::font_embedding
