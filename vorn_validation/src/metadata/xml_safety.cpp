/*
 * Turns raw packet bytes into UTF-8 text and screens XML text before and after the bounded parser
 * runs. decode_xml_view picks a decoder from the first bytes. It returns the input itself when it
 * is already well-formed UTF-8; otherwise it repairs stray bytes and forbidden control characters
 * into its storage string. preflight_xml_depth walks the raw markup with find_xml_tag_end and
 * find_xml_delimiter, so a declaration, an unterminated construct or too deep a nesting is refused
 * before any parse. validate_xml_depth checks the parsed tree against the same bound, and both
 * report excess depth through depth_error.
 */
#include "metadata/xml_safety.hpp"

#include <vector>

#include <fmt/format.h>

#include "base/pdf_bytes.hpp"
#include "base/utf8.hpp"

namespace vorn::metadata {

namespace {

// U+FFFD is written wherever a unit, a surrogate or a trailing fragment cannot be read.
constexpr char32_t kReplacement = 0xFFFD;

// Reads the byte as unsigned, so values from 0x80 up compare as 0x80..0xFF rather than as negative
// chars.
std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

}  // namespace

std::string decode_utf32(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  // Only whole four-byte units are read in the loop; a remainder of one to three bytes is handled
  // after it.
  const std::size_t units = bytes.size() / 4;
  for (std::size_t u = 0; u < units; ++u) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Builds the unit most significant byte first: big-endian takes the bytes in order,
      // little-endian from the fourth back to the first, so 3C 00 00 00 little-endian gives 0x3C.
      const std::uint32_t b = byte_at(bytes, u * 4 + (big_endian ? k : 3 - k));
      value = (value << 8) | b;
    }
    // Values above 0x10FFFF and the surrogate range D800–DFFF are not characters that UTF-8 may
    // carry.
    const bool scalar = value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    utf8::append_utf8(out, scalar ? static_cast<char32_t>(value) : kReplacement);
  }
  if (bytes.size() % 4 != 0) utf8::append_utf8(out, kReplacement);
  return out;
}

std::string decode_utf16_lossy(std::string_view bytes, bool big_endian) {
  std::vector<char16_t> units;
  units.reserve(bytes.size() / 2 + 1);
  // Pairs bytes into code units; the bound i + 1 < size leaves an odd last byte for the step after
  // the loop.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const std::uint32_t first = byte_at(bytes, i), second = byte_at(bytes, i + 1);
    units.push_back(
        static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first));
  }
  if (bytes.size() % 2 != 0) units.push_back(0xFFFD);
  std::string out;
  out.reserve(units.size() * 3);
  for (std::size_t i = 0; i < units.size(); ++i) {
    // A high surrogate followed by a low one combines and both units are consumed; D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      utf8::append_utf8(
          out, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(units[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      utf8::append_utf8(out, kReplacement);
    } else {
      utf8::append_utf8(out, unit);
    }
  }
  return out;
}

void push_cp1252_as_utf8(std::string& out, std::uint8_t byte) {
  // Indexed by byte − 0x80 for bytes 0x80..0x9F, the only range where Windows-1252 differs from
  // Latin-1.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x0020, 0x017D, 0x0020, 0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178,
  };
  if (byte >= 0x80 && byte <= 0x9F) {
    utf8::append_utf8(out, kHigh[byte - 0x80]);
  } else {
    // Every other byte becomes the code point with the same number, as in Latin-1.
    utf8::append_utf8(out, byte);
  }
}

std::string repair_latin1_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::size_t pos = 0;
  const std::size_t n = bytes.size();
  // Bytes below 0x7F are copied unchanged. Bytes 0x80..0xBF cannot start a sequence and are read
  // as Windows-1252. A byte from 0xC0 up starts a sequence whose length is its count of leading
  // one bits.
  while (pos < n) {
    const std::uint8_t b = byte_at(bytes, pos);
    if (b < 0x7F) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    if (b <= 0xBF) {
      push_cp1252_as_utf8(out, b);
      ++pos;
      continue;
    }
    std::size_t length = 0;
    // Counts the leading one bits: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4.
    for (std::uint8_t mask = 0x80; mask != 0 && (b & mask) != 0; mask >>= 1) ++length;
    // A sequence is kept only when all its bytes lie inside the input and each follower is in
    // 0x80..0xBF. The test looks only at this shape, and decode_xml_view passes the result through
    // utf8::lossy_utf8 afterwards.
    bool complete = pos + length <= n;
    for (std::size_t k = 1; complete && k < length; ++k) {
      const std::uint8_t follower = byte_at(bytes, pos + k);
      complete = follower >= 0x80 && follower <= 0xBF;
    }
    if (complete) {
      out.append(bytes.substr(pos, length));
      pos += length;
    } else {
      // A lead byte without its followers, such as 0xE9 followed by an ASCII byte or by the end of
      // input, is read alone as Windows-1252.
      push_cp1252_as_utf8(out, b);
      ++pos;
    }
  }
  return out;
}

std::optional<CharacterReference> numeric_character_reference(std::string_view text,
                                                              std::size_t start) {
  if (start + 2 > text.size() || text[start] != '&' || text[start + 1] != '#') return std::nullopt;
  std::size_t i = start + 2;
  // Only a lowercase 'x' marks hexadecimal; in "&#X41;" the 'X' is no decimal digit, so no digits
  // are read and the result is nothing.
  const bool hex = i < text.size() && text[i] == 'x';
  if (hex) ++i;
  const std::size_t max_digits = hex ? 4 : 5;
  const std::size_t first_digit = i;
  std::uint32_t value = 0;
  // Reading stops after 4 hex or 5 decimal digits, which keeps value within 0xFFFF or 99999. A
  // longer run such as "&#123456;" leaves a digit where ';' is required and yields nothing.
  while (i < text.size() && i - first_digit < max_digits) {
    const char c = text[i];
    if (hex ? !pdf_bytes::is_hex_digit(c) : !pdf_bytes::is_digit(c)) break;
    // hex_digit_value also serves decimal digits, whose value is the same in both bases.
    const auto digit =
        static_cast<std::uint32_t>(pdf_bytes::hex_digit_value(static_cast<unsigned char>(c)));
    value = value * (hex ? 16 : 10) + digit;
    ++i;
  }
  if (i == first_digit || i >= text.size() || text[i] != ';') return std::nullopt;
  // The length runs from '&' through ';': "&#x1F;" gives value 0x1F and length 6.
  return CharacterReference{value, i + 1 - start};
}

bool is_xmp_ascii_control(std::uint32_t value) {
  return (value < 0x20 && value != 0x09 && value != 0x0A && value != 0x0D) || value == 0x7F;
}

void repair_xml_controls(std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A reference to a forbidden control becomes a single space in place of the whole reference,
    // so "&#x7;" gives one space. "&#65;" and malformed references are copied byte by byte.
    if (c == '&' && i + 1 < text.size() && text[i + 1] == '#') {
      if (auto reference = numeric_character_reference(text, i);
          reference && is_xmp_ascii_control(reference->value)) {
        out.push_back(' ');
        i += reference->length;
        continue;
      }
    }
    // Control characters are single bytes in UTF-8, so a byte test is a character test.
    out.push_back(is_xmp_ascii_control(static_cast<std::uint8_t>(c)) ? ' ' : c);
    ++i;
  }
  // The text is replaced only at the end, so the scan never reads a partly rewritten string.
  text = std::move(out);
}

std::string_view decode_xml_view(std::string_view bytes, std::string& storage) {
  const std::size_t n = bytes.size();
  auto b = [&](std::size_t i) { return byte_at(bytes, i); };
  // UTF-32 is tested before UTF-16 because the UTF-32 little-endian mark FF FE 00 00 also begins
  // with the UTF-16 little-endian mark FF FE.
  if (n >= 4) {
    if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0xFE && b(3) == 0xFF)
      return storage = decode_utf32(bytes.substr(4), true);
    // Without a mark, three zero bytes before one character (00 00 00 3C for '<') mean UTF-32
    // big-endian. One nonzero byte followed by two zeros means little-endian.
    if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0x00) return storage = decode_utf32(bytes, true);
    if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0x00 && b(3) == 0x00)
      return storage = decode_utf32(bytes.substr(4), false);
    if (b(0) != 0x00 && b(1) == 0x00 && b(2) == 0x00) return storage = decode_utf32(bytes, false);
  }
  if (n >= 2) {
    if (b(0) == 0xFE && b(1) == 0xFF) return storage = decode_utf16_lossy(bytes.substr(2), true);
    // Without a mark, a zero byte beside a nonzero one in the first pair, as in 00 3C or 3C 00,
    // means UTF-16.
    if (b(0) == 0x00 && b(1) != 0x00) return storage = decode_utf16_lossy(bytes, true);
    if (b(0) == 0xFF && b(1) == 0xFE) return storage = decode_utf16_lossy(bytes.substr(2), false);
    if (b(0) != 0x00 && b(1) == 0x00) return storage = decode_utf16_lossy(bytes, false);
  }
  std::string_view rest = bytes;
  if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) rest.remove_prefix(3);
  // Well-formed UTF-8 is returned as a view into the caller's bytes, so it lives only as long as
  // they do. No control repair is done on this path.
  if (utf8::is_well_formed(rest)) return rest;
  // Stray Latin-1 bytes are mapped first, lossy_utf8 then makes any still-invalid sequence valid,
  // and last the control characters XML forbids become spaces.
  storage = utf8::lossy_utf8(repair_latin1_utf8(rest));
  repair_xml_controls(storage);
  return storage;
}

std::string decode_xml(std::string_view bytes) {
  std::string storage;
  const std::string_view text = decode_xml_view(bytes, storage);
  // The view points into storage only when decoding or repair wrote there; storage is then the
  // result itself, otherwise the untouched bytes are copied.
  if (text.data() == storage.data()) return storage;
  return std::string(text);
}

bool xmp_xml_parses(std::string_view text) {
  // Only whether a tree came out is kept; the tree itself is discarded.
  return platform::xml::XmlTree::parse(text, xml_safety::bounded_parsing_options()).has_value();
}

}  // namespace vorn::metadata

namespace vorn::xml_safety {

namespace {

bool is_ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

platform::xml::XmlError depth_error(std::size_t max_depth) {
  return platform::xml::XmlError::beyond("XML nesting levels", max_depth,
                                         fmt::format("XML nesting depth exceeds {}", max_depth));
}

PdfError ceiling_error(const platform::xml::XmlBound& bound, std::string_view where) {
  return PdfError::bound_exceeded(fmt::format("{} in {}", bound.quantity, where), bound.limit,
                                  "internal ceiling");
}

std::optional<std::size_t> find_xml_delimiter(std::string_view text, std::size_t from,
                                              std::string_view delimiter) {
  if (from > text.size()) return std::nullopt;
  const std::size_t found = text.find(delimiter, from);
  if (found == std::string_view::npos) return std::nullopt;
  return found;
}

std::optional<std::size_t> find_xml_tag_end(std::string_view text, std::size_t from) {
  char quote = 0;
  // A '>' inside a quoted attribute value does not end the tag: in <a b=">"> the result is the
  // last '>'. A quote that is never closed runs to the end and yields nothing.
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::nullopt;
}

std::expected<void, platform::xml::XmlError> preflight_xml_depth(std::string_view text,
                                                                 std::size_t max_depth) {
  using platform::xml::XmlError;
  using platform::xml::XmlErrorKind;
  // depth counts the open elements along the raw text; closing tags lower it but never below zero.
  std::size_t depth = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) return {};
    const std::string_view rest = text.substr(lt);
    std::string_view close;
    std::size_t skip = 0;
    // Comments, CDATA sections and processing instructions (the XML declaration among them) are
    // skipped whole to their terminator, so no '<' inside them counts as a tag.
    if (rest.size() >= 4 && rest.starts_with("<!--")) {
      close = "-->", skip = 4;
    } else if (rest.size() >= 9 && rest.starts_with("<![CDATA[")) {
      close = "]]>", skip = 9;
    } else if (rest.size() >= 2 && rest.starts_with("<?")) {
      close = "?>", skip = 2;
    }
    if (!close.empty()) {
      const auto end = find_xml_delimiter(text, lt + skip, close);
      if (!end)
        return std::unexpected(XmlError{XmlErrorKind::Malformed, "unterminated XML construct"});
      pos = *end + close.size();
      continue;
    }
    // Any other "<!" construct, such as a DOCTYPE, is refused here before the parser could process
    // it.
    if (rest.starts_with("<!"))
      return std::unexpected(
          XmlError{XmlErrorKind::DocumentType,
                   "DTD and XML declarations other than comments or CDATA are disabled"});
    const auto gt = find_xml_tag_end(text, lt + 1);
    if (!gt) return std::unexpected(XmlError{XmlErrorKind::Malformed, "unterminated XML tag"});
    // Whitespace before the '>' is stepped over when looking for '/', so "<br / >" counts as
    // self-closing.
    std::size_t last = *gt;
    while (last > lt + 1 && is_ascii_space(text[last - 1])) --last;
    const bool self_closing = last > lt + 1 && text[last - 1] == '/';
    // A closing tag is recognised by its first two bytes only; its name is not compared with the
    // open elements.
    if (rest.starts_with("</")) {
      if (depth > 0) --depth;
    } else if (!self_closing) {
      // With max_depth 128, the 129th nested opening tag fails; self-closing tags leave the depth
      // unchanged.
      if (++depth > max_depth) return std::unexpected(depth_error(max_depth));
    }
    pos = *gt + 1;
  }
}

platform::xml::ParseOptions bounded_parsing_options() {
  // Both the node count and the depth bound come from the constants of this namespace, so the XMP
  // and XFA readers share the same limits.
  return platform::xml::ParseOptions{.max_nodes = kMaxXmlNodes, .max_depth = kMaxXmlDepth};
}

std::expected<void, platform::xml::XmlError> validate_xml_depth(const platform::xml::XmlTree& tree,
                                                                std::size_t max_depth) {
  // The walk uses an explicit stack, so a deep tree cannot exhaust the call stack. The root is at
  // 0 and each element child is one deeper, so the document element is at depth 1; text and other
  // non-element children stay at their parent's level.
  std::vector<std::pair<platform::xml::XmlNode, std::size_t>> stack{{tree.root(), 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    // The walk fails at the first node found beyond max_depth; since only elements raise the
    // depth, only an element can trigger it.
    if (depth > max_depth) return std::unexpected(depth_error(max_depth));
    for (const auto child : node.children())
      stack.emplace_back(child, child.is_element() ? depth + 1 : depth);
  }
  return {};
}

}  // namespace vorn::xml_safety
