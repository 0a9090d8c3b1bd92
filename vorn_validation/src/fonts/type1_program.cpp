/*
 * Reads embedded Type 1 programs without running any PostScript. type1_pfb_payload strips PFB
 * segment headers; clear_text keeps what comes before "eexec", and decrypted_private_part turns
 * what follows it into plaintext through type1_eexec_ciphertext and type1_decrypt. type1_glyphs
 * walks the decrypted CharStrings entries to collect names, then decrypts each charstring to read
 * its hsbw or sbw width, scaled by the clear-text FontMatrix. CachedType1Program::encoding
 * tokenizes the clear text to read the /Encoding array. The cached class computes its glyphs and
 * its encoding on the first call and keeps them in mutable members, so later calls return
 * references to the same results.
 */
#include "fonts/type1_program.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "base/decimal.hpp"
#include "base/pdf_bytes.hpp"
#include "base/utf8.hpp"
#include "document/font_encodings.hpp"
#include "fonts/font_streams.hpp"

namespace vorn::font_embedding {
namespace {

// The initial key for the eexec-encrypted private part. It is passed to type1_decrypt with 4
// plaintext bytes skipped.
constexpr std::uint16_t kEexecKey = 55665;
// The initial key for each charstring inside the decrypted private part. The number of bytes
// skipped comes from /lenIV.
constexpr std::uint16_t kCharstringKey = 4330;

// White space as every tokenizer in this file sees it.
bool is_type1_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
// Characters that end a name or number token without belonging to it.
bool is_type1_delimiter(char c) {
  return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
         c == ']' || c == '{' || c == '}';
}
bool is_digit(char c) { return pdf_bytes::is_digit(static_cast<unsigned char>(c)); }
int hex_value(char c) { return pdf_bytes::hex_digit_value(static_cast<unsigned char>(c)); }

// Returns the first position at or after `position` that is not white space, or text.size() when
// none remains.
std::size_t skip_space(std::string_view text, std::size_t position) {
  while (position < text.size() && is_type1_space(text[position])) ++position;
  return position;
}

// The decrypted private part of a program: empty without eexec.
std::string decrypted_private_part(std::string_view bytes) {
  // The first "eexec" in the payload splits the program, as in clear_text, so both parts agree on
  // where the boundary is.
  const std::string payload = type1_pfb_payload(bytes);
  const auto eexec = std::string_view(payload).find("eexec");
  if (eexec == std::string_view::npos) return {};
  // The 5 skips the keyword itself. The first four plaintext bytes of the eexec section are
  // dropped.
  return type1_decrypt(type1_eexec_ciphertext(std::string_view(payload).substr(eexec + 5)),
                       kEexecKey, 4);
}

// The PostScript tokens of clear text: names ("/x"), numbers and other words, the delimiters
// [ ] { } alone, strings ( ... ) and < ... > whole; comments and white space dropped.
std::vector<std::string_view> postscript_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  // Each branch below moves `at` forward by at least one character, so the loop ends on any input.
  while (at < text.size()) {
    const char c = text[at];
    const std::size_t start = at;
    if (is_type1_space(c)) {
      ++at;
    } else if (c == '%') {
      while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
    } else if (c == '[' || c == ']' || c == '{' || c == '}') {
      tokens.push_back(text.substr(at++, 1));
    } else if (c == '(') {
      // Depth counts nested parentheses: the opening "(" raises it to 1, and the balancing ")"
      // brings it back to 0. A backslash skips the next character, so "\)" does not close the
      // string. For example, "(a(b)c)" ends after its last ")".
      std::size_t depth = 0;
      for (; at < text.size(); ++at) {
        if (text[at] == '\\') {
          ++at;
        } else if (text[at] == '(') {
          ++depth;
        } else if (text[at] == ')' && --depth == 0) {
          break;
        }
      }
      // An unterminated string runs to the end of the text, and min keeps `at` inside the text.
      at = std::min(at + 1, text.size());
      tokens.push_back(text.substr(start, at - start));
    } else if (c == '<' || c == '>') {
      // "<<" and ">>" alone; a hexadecimal string up to its ">".
      if (at + 1 < text.size() && text[at + 1] == c) {
        at += 2;
      } else if (c == '>') {
        at += 1;
      } else {
        // A hexadecimal string such as "<41 42>" becomes one token, both brackets included.
        // Without a closing ">" it runs to the end of the text.
        const std::size_t close = text.find('>', at);
        at = close == std::string_view::npos ? text.size() : close + 1;
      }
      tokens.push_back(text.substr(start, at - start));
    } else {
      // A name keeps its slash, so "/Name" is one token. A lone ")" also lands here and becomes a
      // one-character token.
      ++at;  // a name's slash, or any other first character
      while (at < text.size() && !is_type1_space(text[at]) && !is_type1_delimiter(text[at])) ++at;
      tokens.push_back(text.substr(start, at - start));
    }
  }
  return tokens;
}

// A glyph code written in decimal ("65", "0065", "+65"), 0 to 255.
std::optional<std::uint8_t> encoding_code(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return decimal::unsigned_value<std::uint8_t>(text);
}

// The first entry of the clear-text /FontMatrix; 0.001 when it is missing or unreadable.
double font_matrix_scale(const std::vector<std::string_view>& tokens) {
  // A /FontMatrix token not followed by "[" or "{" is passed over. The first one that is followed
  // by a bracket decides the result, even when its first entry is unreadable.
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (tokens[i] != "/FontMatrix" || (tokens[i + 1] != "[" && tokens[i + 1] != "{")) continue;
    const std::string_view first = tokens[i + 2];
    double value = 0;
    // from_chars must consume the whole token, so a token such as "0.001x" is refused.
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), value);
    if (error == std::errc() && end == first.data() + first.size() && std::isfinite(value) &&
        value != 0)
      return value;
    // A first entry that is unreadable, infinite or 0 ends the search, and the default applies. A
    // 0 scale would turn every width into 0.
    break;
  }
  return 0.001;
}

// The clear-text part of a program: what precedes "eexec".
std::string clear_text(std::string_view bytes) {
  std::string payload = type1_pfb_payload(bytes);
  // Without "eexec", the whole payload counts as clear text.
  if (const auto eexec = payload.find("eexec"); eexec != std::string::npos) payload.resize(eexec);
  return payload;
}

// The charstring token of a CharStrings entry: "RD" or "-|", whatever follows it.
bool is_charstring_token(std::string_view text, std::size_t position) {
  // Only two characters are compared, so whatever follows "RD" or "-|" does not matter. Near the
  // end of the text, substr yields a shorter token, and the comparison fails.
  const std::string_view token = text.substr(position, 2);
  return token == "RD" || token == "-|";
}

}  // namespace

std::optional<std::string> Type1ProgramEncoding::glyph_name(std::uint8_t code) const {
  // An explicit entry wins over StandardEncoding for the same code.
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
  // Bytes that are not PFB, such as plain PostScript, pass through unchanged.
  if (bytes.size() < 2 || static_cast<std::uint8_t>(bytes[0]) != 0x80 || bytes[1] != 0x01)
    return std::string(bytes);
  std::string payload;
  std::size_t offset = 0;
  // Each segment is 0x80, a type byte, a four-byte little-endian length and then the data. The
  // data of every segment type other than 3 is appended in file order.
  while (offset + 6 <= bytes.size() && static_cast<std::uint8_t>(bytes[offset]) == 0x80) {
    const auto type = static_cast<std::uint8_t>(bytes[offset + 1]);
    // Type 3 marks the end of the PFB data.
    if (type == 3) break;
    std::uint64_t length = 0;
    // The bytes are shifted in from offset+5 down to offset+2, so the length bytes 10 00 00 00
    // give 16.
    for (std::size_t i = 4; i-- > 0;)
      length = (length << 8) | static_cast<std::uint8_t>(bytes[offset + 2 + i]);
    // A length that runs past the end stops the walk, and the segments gathered so far are kept.
    // The loop condition offset + 6 <= size keeps the subtraction from underflowing.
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
  // With fewer than four characters that are not white space, hexadecimal stays true, so short or
  // empty input is decoded as hexadecimal.
  for (std::size_t i = 0; i < data.size() && seen < 4; ++i) {
    if (is_type1_space(data[i])) continue;
    ++seen;
    if (hex_value(data[i]) < 0) hexadecimal = false;
  }
  if (!hexadecimal) return std::string(data);
  std::string bytes;
  int high = -1;
  // Each pair of digits makes one byte, and white space between digits is ignored: "4 1 42" gives
  // 0x41 0x42. Decoding stops at the first character that is not a digit, and a final unpaired
  // digit is dropped.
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
  // When there is no more ciphertext than `skip`, nothing is left, and the result is empty.
  if (ciphertext.size() <= skip) return plain;
  plain.reserve(ciphertext.size() - skip);
  std::uint32_t r = key;
  // The key advances with every ciphertext byte, skipped ones included. Skipping therefore has to
  // happen after decryption rather than by trimming the input first.
  for (std::size_t i = 0; i < ciphertext.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(ciphertext[i]);
    const auto p = static_cast<std::uint8_t>(c ^ (r >> 8));
    // The next key is computed from the ciphertext byte c, not from the plain byte p, and is kept
    // to 16 bits.
    r = ((c + r) * 52845U + 22719U) & 0xFFFFU;
    if (i >= skip) plain.push_back(static_cast<char>(p));
  }
  return plain;
}

std::optional<std::int64_t> parse_ascii_integer(std::string_view bytes) {
  // The scan stops at the first character that is not white space, a digit or "-". For example, "4
  // RD" gives "4 ", which is trimmed to "4", and "-1 def" gives -1.
  std::size_t end = 0;
  while (end < bytes.size() &&
         (is_type1_space(bytes[end]) || is_digit(bytes[end]) || bytes[end] == '-'))
    ++end;
  std::string_view text = bytes.substr(0, end);
  while (!text.empty() && is_type1_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_type1_space(text.back())) text.remove_suffix(1);
  return decimal::signed_value(text, decimal::Signs::MinusOnly);
}

std::optional<double> type1_charstring_width(std::string_view charstring) {
  std::vector<double> stack;
  std::size_t position = 0;
  // Operands are read until the first command byte. Only the div escape is evaluated along the
  // way.
  while (position < charstring.size()) {
    const auto b0 = static_cast<std::uint8_t>(charstring[position]);
    // Byte 255 introduces a four-byte big-endian integer read as two's complement.
    if (b0 == 255) {  // a 32-bit integer, unscaled
      if (charstring.size() - position < 5) return std::nullopt;
      std::uint32_t value = 0;
      for (std::size_t i = 1; i <= 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(charstring[position + i]);
      stack.push_back(static_cast<double>(static_cast<std::int32_t>(value)));
      position += 5;
    } else if (b0 >= 32) {
      // Bytes 32 to 254 start an encoded number. cff_number gives its value and the count of bytes
      // it used.
      const auto number = cff_number(charstring.substr(position));
      if (!number) return std::nullopt;
      stack.push_back(number->first);
      position += number->second;
    } else if (b0 == 12 && position + 1 < charstring.size() && charstring[position + 1] == 12) {
      // div: the operand arithmetic that may come before the first command
      if (stack.size() < 2 || stack.back() == 0) return std::nullopt;
      const double divisor = stack.back();
      stack.pop_back();
      stack.back() /= divisor;
      position += 2;
    } else {
      break;
    }
    if (stack.size() > 24) return std::nullopt;  // the Type 1 operand stack holds 24
  }
  // Operands with no command after them give none.
  if (position >= charstring.size()) return std::nullopt;
  const auto command = static_cast<std::uint8_t>(charstring[position]);
  // hsbw (13) takes sbx and wx, so the width is the second operand: "50 500 hsbw" gives 500.
  if (command == 13 && stack.size() >= 2) return stack[1];
  // sbw (12 7) takes sbx, sby, wx and wy, so the width is the third operand. Any other first
  // command gives none.
  if (command == 12 && position + 1 < charstring.size() && charstring[position + 1] == 7 &&
      stack.size() >= 3) {
    return stack[2];
  }
  return std::nullopt;
}

std::set<std::string> type1_charset_names(std::string_view charset) {
  std::set<std::string> names;
  // Text that is not UTF-8 gives an empty set.
  if (!utf8::is_well_formed(charset)) return names;
  // Text before the first slash is ignored.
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
  return glyphs().names;
}

const std::map<std::string, double>& CachedType1Program::charstring_widths() const {
  return glyphs().widths;
}

const Type1Glyphs& CachedType1Program::glyphs() const {
  // Computed on the first call of char_names or charstring_widths. Both then share this one
  // result.
  if (!glyphs_) glyphs_ = type1_glyphs(*bytes_);
  return *glyphs_;
}

Type1Glyphs type1_glyphs(std::string_view program) {
  Type1Glyphs glyphs;
  const std::string text = decrypted_private_part(program);
  const std::string_view view(text);
  // lenIV: the leading bytes of each charstring; -1 means charstrings are not encrypted.
  std::optional<std::int64_t> len_iv = 4;
  // The first "/lenIV" anywhere in the decrypted text decides; the 6 skips the key itself.
  if (const auto found = view.find("/lenIV"); found != std::string_view::npos) {
    const auto value = parse_ascii_integer(view.substr(found + 6));
    if (value && *value == -1) len_iv.reset();
    if (value && *value >= 0) len_iv = *value;
  }
  const std::string clear = clear_text(program);
  // The FontMatrix entry times 1000 converts glyph units into thousandths of text space. With
  // 0.001 the factor is 1; with 0.0005, a charstring width of 500 gives 250.
  const double scale = font_matrix_scale(postscript_tokens(clear)) * 1000.0;
  const auto charstrings = view.find("/CharStrings");
  // Without /CharStrings, the search starts at the end of the text and finds no glyph. The 12
  // skips the key itself.
  std::size_t search = charstrings == std::string_view::npos ? view.size() : charstrings + 12;
  while (search < view.size()) {
    const std::size_t slash = view.find('/', search);
    if (slash == std::string_view::npos) break;
    std::size_t end = slash + 1;
    while (end < view.size() && !is_type1_space(view[end]) && !is_type1_delimiter(view[end]))
      ++end;
    search = end;
    const std::string_view name = view.substr(slash + 1, end - slash - 1);
    // A slash directly followed by a delimiter or white space gives an empty name, which is passed
    // over. Names that are not UTF-8 are dropped.
    if (name.empty() || !utf8::is_well_formed(name)) continue;
    std::size_t position = skip_space(view, end);
    // A name followed by "{" counts as a glyph name but has no width.
    if (position < view.size() && view[position] == '{') {
      glyphs.names.emplace(name);
      continue;
    }
    std::size_t number_end = position;
    if (number_end < view.size() && view[number_end] == '-') ++number_end;
    while (number_end < view.size() && is_digit(view[number_end])) ++number_end;
    const auto length = parse_ascii_integer(view.substr(position, number_end - position));
    position = skip_space(view, number_end);
    // A name not followed by a non-negative length and "RD" or "-|" is skipped, and the scan goes
    // on from the end of that name.
    if (!length || *length < 0 || !is_charstring_token(view, position)) continue;
    glyphs.names.emplace(name);
    // Exactly one separator byte is assumed; the binary data starts right after it.
    position += 3;  // the token and the single space after it
    // A charstring longer than the remaining text ends the scan. Its name has already been
    // recorded, but it gets no width.
    if (position > view.size() || static_cast<std::uint64_t>(*length) > view.size() - position)
      break;
    const auto data = view.substr(position, static_cast<std::size_t>(*length));
    // When len_iv is none (/lenIV -1), the charstring bytes are used as they are.
    const auto charstring = len_iv ? type1_decrypt(data, kCharstringKey,
                                                   static_cast<std::size_t>(*len_iv))
                                   : std::string(data);
    if (const auto width = type1_charstring_width(charstring))
      glyphs.widths[std::string(name)] = *width * scale;
    // The search resumes after the binary data, so slashes inside that data are not read as names.
    search = position + static_cast<std::size_t>(*length);
  }
  return glyphs;
}

const Type1ProgramEncoding& CachedType1Program::encoding() const {
  // Computed on the first call and kept in encoding_ for later calls.
  if (encoding_) return *encoding_;
  Type1ProgramEncoding result;
  const std::string clear = clear_text(*bytes_);
  const auto tokens = postscript_tokens(clear);
  std::size_t first = 0;
  while (first < tokens.size() && tokens[first] != "/Encoding") ++first;
  if (first < tokens.size()) {
    std::size_t last = first + 1;
    while (last < tokens.size() && tokens[last] != "def") ++last;
    for (std::size_t i = first + 1; i < last; ++i) {
      // StandardEncoding anywhere in the range sets the base alongside any explicit entries. For
      // example, "/Encoding StandardEncoding def" gives no names, with standard_base set.
      if (tokens[i] == "StandardEncoding") result.standard_base = true;
    }
    // Each "dup <code> /<name> put" sets one entry, and a later entry for the same code replaces
    // an earlier one. For example, "dup 65 /A put" maps 65 to "A".
    for (std::size_t i = first + 1; i + 3 < last; ++i) {
      if (tokens[i] != "dup" || tokens[i + 3] != "put") continue;
      const auto code = encoding_code(tokens[i + 1]);
      const std::string_view name = tokens[i + 2];
      // A code outside 0 to 255, or a name token that is only "/", is skipped.
      if (!code || name.size() < 2 || name.front() != '/') continue;
      // lossy_utf8 keeps a name that is not UTF-8 as text instead of dropping it.
      result.names[*code] = utf8::lossy_utf8(name.substr(1));
    }
  }
  encoding_ = std::move(result);
  return *encoding_;
}

}  // namespace vorn::font_embedding
