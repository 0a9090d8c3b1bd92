#include "content/content_syntax.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "base/rule_failure.hpp"
#include "document/syntax_parser.hpp"
#include "document/syntax_summary.hpp"
#include "document/unicode_names.hpp"

namespace vorn {
namespace {

unsigned char byte_at(std::string_view bytes, std::uint64_t position) {
  return static_cast<unsigned char>(bytes[position]);
}

bool is_line_end(unsigned char byte) { return byte == '\n' || byte == '\r'; }

// The position of the first LF or CR at or after `position`, or the size when there is none.
std::uint64_t comment_end(std::string_view bytes, std::uint64_t position) {
  while (position < bytes.size() && !is_line_end(byte_at(bytes, position))) ++position;
  return position;
}

// One past the ) that closes the literal string opening at `position`, or none when the data
// ends first. Parentheses nest; a backslash escapes the byte after it.
std::optional<std::uint64_t> literal_string_close(std::string_view bytes, std::uint64_t position) {
  std::uint64_t depth = 1;
  ++position;
  while (position < bytes.size()) {
    const auto byte = byte_at(bytes, position);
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

std::uint64_t literal_string_end(std::string_view bytes, std::uint64_t position) {
  return literal_string_close(bytes, position).value_or(bytes.size());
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
  while (position < bytes.size() && !kBoundaryBytes[byte_at(bytes, position)]) ++position;
  return position;
}

bool is_lzw_filter(std::string_view name) { return name == "LZW" || name == "LZWDecode"; }

bool is_hex_ascii(unsigned char byte) { return pdf_bytes::hex_digit_value(byte) >= 0; }

void add_finding(std::vector<RuleFailure>& list, std::optional<PdfObjectId> object_id,
                 std::string description) {
  list.push_back(RuleFailure{object_id, std::move(description)});
}

}  // namespace

std::string decode_pdf_name(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto byte = byte_at(raw, i);
    if (byte == '#' && raw.size() - i > 2) {
      // Two hexadecimal digits, or a plus sign and one digit, as an unsigned number reads them.
      const auto first = byte_at(raw, i + 1);
      const int high = pdf_bytes::hex_digit_value(first);
      const int low = pdf_bytes::hex_digit_value(byte_at(raw, i + 2));
      if (low >= 0 && (high >= 0 || first == '+')) {
        out.push_back(static_cast<char>(high >= 0 ? high * 16 + low : low));
        i += 2;
        continue;
      }
    }
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

std::optional<ContentToken> next_content_token(std::string_view content, std::uint64_t cursor) {
  auto position = cursor;
  while (position < content.size()) {
    const auto byte = byte_at(content, position);
    if (pdf_bytes::is_pdf_whitespace(byte)) {
      ++position;
      continue;
    }
    if (byte == '%') {
      position = comment_end(content, position);
      continue;
    }
    const auto start = position;
    switch (byte) {
      case '/': {
        const auto end = regular_run_end(content, start + 1);
        return ContentToken{
            ContentToken::Name{decode_pdf_name(content.substr(start + 1, end - start - 1))}, start,
            end};
      }
      case '[': return ContentToken{ContentToken::OpenArray{}, start, start + 1};
      case ']': return ContentToken{ContentToken::CloseArray{}, start, start + 1};
      case '(':
        return ContentToken{ContentToken::Other{}, start, literal_string_end(content, start)};
      case '<': {
        if (start + 1 < content.size() && content[start + 1] == '<') {
          return ContentToken{ContentToken::Other{}, start, start + 2};
        }
        const auto close = content.find('>', start + 1);
        return ContentToken{ContentToken::Other{}, start,
                            close == std::string_view::npos ? content.size() : close + 1};
      }
      case ')':
      case '>':
      case '{':
      case '}': return ContentToken{ContentToken::Other{}, start, start + 1};
      default: {
        const auto end = regular_run_end(content, start);
        return ContentToken{ContentToken::Bare{content.substr(start, end - start)}, start, end};
      }
    }
  }
  return std::nullopt;
}

namespace {

// The end of the data of an inline image whose ID token ends at `from`: just after the first
// EI that stands between boundaries, or the end of the content.
std::uint64_t find_inline_image_end(std::string_view content, std::uint64_t from) {
  for (auto i = content.find("EI", from); i != std::string_view::npos;
       i = content.find("EI", i + 1)) {
    const bool boundary_before = i == 0 || pdf_bytes::is_pdf_boundary(content, i - 1);
    if (boundary_before && pdf_bytes::is_pdf_boundary(content, i + 2)) return i + 2;
  }
  return content.size();
}

// Reads one inline-image dictionary from `cursor` (just after BI). Returns the image and the
// end of its ID token, or none when the tokens end before ID.
std::optional<std::pair<InlineImage, std::uint64_t>> read_inline_image_dictionary(
    std::string_view content, std::uint64_t cursor) {
  InlineImage image;
  bool expect_color_space = false;
  bool expect_intent = false;
  bool expect_filter = false;
  bool expect_interpolate = false;
  // An indexed colour space array [/I base hival lookup]: its family, then its base, expected.
  bool expect_indexed_family = false;
  bool expect_indexed_base = false;
  std::uint64_t filter_array_depth = 0;
  const auto clear = [&] {
    expect_color_space = expect_intent = expect_filter = expect_interpolate = false;
    expect_indexed_family = expect_indexed_base = false;
  };
  const auto judge_filter = [&](const std::string& name) {
    if (is_lzw_filter(name)) image.has_lzw = true;
    if (!is_pdfa2_inline_filter(name)) image.has_invalid_pdfa2_filter = true;
  };
  while (auto token = next_content_token(content, cursor)) {
    cursor = token->end;
    if (auto* name = std::get_if<ContentToken::Name>(&token->value)) {
      if (expect_indexed_family) {
        expect_indexed_family = false;
        expect_indexed_base = name->bytes == "I" || name->bytes == "Indexed";
      } else if (expect_indexed_base) {
        // The base of an indexed space is what the image's colours end up in.
        image.color_space = std::move(name->bytes);
        expect_indexed_base = false;
      } else if (expect_color_space) {
        image.color_space = std::move(name->bytes);
        expect_color_space = false;
      } else if (expect_intent) {
        image.rendering_intent = std::move(name->bytes);
        expect_intent = false;
      } else if (expect_filter) {
        judge_filter(name->bytes);
        expect_filter = false;
      } else if (filter_array_depth > 0) {
        judge_filter(name->bytes);
      } else {
        clear();
        filter_array_depth = 0;
        const auto& key = name->bytes;
        if (key == "CS" || key == "ColorSpace") {
          expect_color_space = true;
        } else if (key == "Intent") {
          expect_intent = true;
        } else if (key == "F" || key == "Filter") {
          expect_filter = true;
        } else if (key == "I" || key == "Interpolate") {
          expect_interpolate = true;
        }
      }
    } else if (const auto* bare = std::get_if<ContentToken::Bare>(&token->value)) {
      if (bare->bytes == "ID") return std::pair{std::move(image), cursor};
      if (expect_interpolate) {
        if (bare->bytes == "true") image.has_interpolate = true;
        expect_interpolate = false;
      } else {
        clear();
      }
    } else if (std::holds_alternative<ContentToken::OpenArray>(token->value)) {
      if (expect_color_space) {
        clear();
        expect_indexed_family = true;
      } else if (expect_filter) {
        filter_array_depth = 1;
        expect_filter = false;
      } else if (filter_array_depth > 0) {
        filter_array_depth = saturating_add(filter_array_depth, 1);
      } else {
        clear();
      }
    } else if (std::holds_alternative<ContentToken::CloseArray>(token->value)) {
      if (filter_array_depth > 0) {
        --filter_array_depth;
      } else {
        clear();
      }
    } else {
      clear();
    }
  }
  return std::nullopt;
}

}  // namespace

InlineImageTokenization tokenize_inline_images(std::string_view content) {
  std::optional<std::string> output;
  std::vector<InlineImage> images;
  std::uint64_t copied_up_to = 0;
  std::uint64_t array_depth = 0;
  std::uint64_t cursor = 0;
  while (auto token = next_content_token(content, cursor)) {
    const auto token_cursor = cursor;
    cursor = token->end;
    if (std::holds_alternative<ContentToken::OpenArray>(token->value)) {
      array_depth = saturating_add(array_depth, 1);
      continue;
    }
    if (std::holds_alternative<ContentToken::CloseArray>(token->value)) {
      if (array_depth > 0) --array_depth;
      continue;
    }
    const auto* bare = std::get_if<ContentToken::Bare>(&token->value);
    if (bare == nullptr || bare->bytes != "BI" || array_depth != 0) continue;
    auto dictionary = read_inline_image_dictionary(content, cursor);
    if (!dictionary) break;
    if (!output) {
      output.emplace();
      output->reserve(content.size());
    }
    output->append(content.substr(copied_up_to, token_cursor - copied_up_to));
    output->append(" BI ");
    images.push_back(std::move(dictionary->first));
    cursor = find_inline_image_end(content, dictionary->second);
    copied_up_to = cursor;
    array_depth = 0;
  }
  if (!output) return InlineImageTokenization{ContentBytes(content), std::move(images)};
  output->append(content.substr(copied_up_to));
  return InlineImageTokenization{ContentBytes(std::move(*output)), std::move(images)};
}

bool content_syntax_is_balanced(std::string_view content) {
  std::uint64_t array_depth = 0;
  std::uint64_t dictionary_depth = 0;
  std::uint64_t position = 0;
  while (position < content.size()) {
    const auto byte = byte_at(content, position);
    switch (byte) {
      case '%':
        position = comment_end(content, position);
        if (position >= content.size()) return array_depth == 0 && dictionary_depth == 0;
        break;
      case '(': {
        const auto end = literal_string_close(content, position);
        if (!end) return false;
        position = *end;
        continue;
      }
      case '<':
        if (position + 1 < content.size() && content[position + 1] == '<') {
          dictionary_depth = saturating_add(dictionary_depth, 1);
          position += 2;
          continue;
        } else {
          const auto close = content.find('>', position + 1);
          if (close == std::string_view::npos) return false;
          position = close + 1;
          continue;
        }
      case '>':
        if (position + 1 < content.size() && content[position + 1] == '>') {
          if (dictionary_depth == 0) return false;
          --dictionary_depth;
          position += 2;
          continue;
        }
        break;
      case '[': array_depth = saturating_add(array_depth, 1); break;
      case ']':
        if (array_depth == 0) return false;
        --array_depth;
        break;
      default: break;
    }
    ++position;
  }
  return array_depth == 0 && dictionary_depth == 0;
}

void inspect_content_syntax_limits(std::string_view content, std::optional<PdfObjectId> object_id,
                                   std::string_view context, ContentExecutionSummary& summary) {
  std::uint64_t position = 0;
  while (position < content.size()) {
    const auto byte = byte_at(content, position);
    if (byte == '%') {
      position = comment_end(content, position);
      if (position >= content.size()) break;
      continue;
    }
    if (byte == '(') {
      std::uint64_t depth = 1;
      std::uint64_t length = 0;
      ++position;
      bool closed = false;
      while (position < content.size()) {
        const auto inner = byte_at(content, position);
        if (inner == '\\') {
          const auto step = std::min<std::uint64_t>(2, content.size() - position);
          length = saturating_add(length, step);
          position += step;
          continue;
        }
        ++position;
        if (inner == '(') {
          ++depth;
        } else if (inner == ')' && --depth == 0) {
          closed = true;
          break;
        }
        length = saturating_add(length, 1);
      }
      if (closed) {
        if (length > 65535) {
          add_finding(summary.overlong_strings, object_id,
                      fmt::format("{} contains a literal string longer than 65535 bytes", context));
        }
        if (length > 32767) {
          add_finding(summary.overlong_strings_pdfa_2, object_id,
                      fmt::format("{} contains a literal string longer than 32767 bytes", context));
        }
      }
      continue;
    }
    if (byte == '<') {
      if (position + 1 < content.size() && content[position + 1] == '<') {
        position += 2;
        continue;
      }
      std::uint64_t count = 0;
      ++position;
      while (position < content.size() && content[position] != '>') {
        const auto inner = byte_at(content, position++);
        if (inner == '\t' || inner == '\n' || inner == '\f' || inner == '\r' || inner == ' ')
          continue;
        ++count;
        if (!is_hex_ascii(inner)) summary.has_non_hex_character = true;
      }
      if (count % 2 != 0) summary.has_odd_hex_string = true;
      if (position < content.size()) ++position;
      continue;
    }
    ++position;
  }

  std::uint64_t cursor = 0;
  while (auto token = next_content_token(content, cursor)) {
    cursor = token->end;
    if (const auto* name = std::get_if<ContentToken::Name>(&token->value)) {
      if (name->bytes.size() > 127) {
        add_finding(summary.overlong_names, object_id,
                    fmt::format("{} contains a name of {} bytes, exceeding the 127-byte limit",
                                context, name->bytes.size()));
      }
    } else if (const auto* bare = std::get_if<ContentToken::Bare>(&token->value)) {
      // Without an exponent, a nonzero decimal below 1.175e-38 has at least 38 digits after
      // its point: shorter words need no reading.
      if (bare->bytes.size() < 39 && bare->bytes.find_first_of("eE") == std::string_view::npos)
        continue;
      if (!unicode_names::is_valid_utf8(bare->bytes)) continue;
      const auto value = parse_decimal_double(bare->bytes);
      if (value && *value != 0 && std::isfinite(*value) && std::fabs(*value) < 1.175e-38) {
        add_finding(summary.underflow_reals_pdfa_2, object_id,
                    fmt::format("{} contains nonzero real value {} below the PDF/A-2/3 minimum",
                                context, format_shortest_decimal(*value)));
      }
    }
  }
}

ContentBytes normalize_digit_suffixed_operators(std::string_view content) {
  std::optional<std::string> output;
  std::uint64_t copied_up_to = 0;
  std::uint64_t cursor = 0;
  while (auto token = next_content_token(content, cursor)) {
    cursor = token->end;
    const auto* bare = std::get_if<ContentToken::Bare>(&token->value);
    if (bare == nullptr || (bare->bytes != "d0" && bare->bytes != "d1")) continue;
    if (!output) {
      output.emplace();
      output->reserve(content.size());
    }
    output->append(content.substr(copied_up_to, token->start - copied_up_to));
    output->push_back('n');
    copied_up_to = token->end;
  }
  if (!output) return ContentBytes(content);
  output->append(content.substr(copied_up_to));
  return ContentBytes(std::move(*output));
}

void collect_content_object_limit_findings(const platform::PdfObject& operand,
                                           std::optional<PdfObjectId> object_id,
                                           std::string_view context,
                                           ContentExecutionSummary& summary) {
  using Kind = platform::PdfObject::Kind;
  // Containers are walked with an explicit stack of values still to examine, kept in order.
  std::vector<const platform::PdfObject*> pending{&operand};
  while (!pending.empty()) {
    const auto* value = pending.back();
    pending.pop_back();
    switch (value->kind()) {
      case Kind::Integer: {
        const auto integer = *value->as_integer();
        if (integer < std::numeric_limits<std::int32_t>::min() ||
            integer > std::numeric_limits<std::int32_t>::max()) {
          add_finding(summary.out_of_range_integers, object_id,
                      fmt::format("{} contains integer value {} outside the PDF/A range", context,
                                  integer));
        }
        break;
      }
      case Kind::Real: {
        const double real = *value->as_real();
        const auto single = static_cast<float>(real);
        if (!std::isfinite(single) || std::fabs(single) > 32767.0F) {
          add_finding(summary.out_of_range_reals, object_id,
                      fmt::format("{} contains real value {} outside the PDF/A-1 range", context,
                                  format_shortest_decimal(single)));
        }
        if (object_limits::judge_real(real).out_of_range_pdfa_2) {
          add_finding(summary.out_of_range_reals_pdfa_2, object_id,
                      fmt::format("{} contains real value {} outside the PDF/A-2/3 range",
                                  context, format_shortest_decimal(real)));
        }
        break;
      }
      case Kind::String: {
        const auto size = value->as_string()->size();
        if (size > 65535) {
          add_finding(summary.overlong_strings, object_id,
                      fmt::format("{} contains a string of {} bytes", context, size));
        }
        if (size > 32767) {
          add_finding(summary.overlong_strings_pdfa_2, object_id,
                      fmt::format("{} contains a string of {} bytes", context, size));
        }
        break;
      }
      case Kind::Array: {
        const auto& items = *value->as_array();
        for (auto it = items.rbegin(); it != items.rend(); ++it) pending.push_back(&*it);
        break;
      }
      case Kind::Dictionary: {
        const auto& entries = value->as_dictionary()->entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) pending.push_back(&it->value);
        break;
      }
      default: break;
    }
  }
}

bool is_pdfa2_inline_filter(std::string_view name) {
  return name == "AHx" || name == "A85" || name == "Fl" || name == "RL" || name == "DCT" ||
         name == "CCF" || name == "ASCIIHexDecode" || name == "ASCII85Decode" ||
         name == "FlateDecode" || name == "RunLengthDecode" || name == "DCTDecode" ||
         name == "CCITTFaxDecode";
}

bool is_standard_rendering_intent(std::string_view intent) {
  return intent == "Perceptual" || intent == "Saturation" || intent == "RelativeColorimetric" ||
         intent == "AbsoluteColorimetric";
}

namespace {

template <typename T>
std::string shortest_decimal(T value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The longest plain form of a double is the smallest denormal: about 330 characters.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string format_shortest_decimal(double value) { return shortest_decimal(value); }
std::string format_shortest_decimal(float value) { return shortest_decimal(value); }

std::optional<double> parse_decimal_double(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  // Digits and at most one point, then an optional exponent: anything else (inf, nan,
  // hexadecimal forms, a second sign) is not a decimal number.
  bool digit_seen = false;
  for (const char c : token) {
    const bool ok =
        (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!ok) return std::nullopt;
  }
  for (const char c : token) {
    if (c == 'e' || c == 'E') break;
    if (c >= '0' && c <= '9') digit_seen = true;
  }
  if (!digit_seen || token.front() == '+' || token.front() == '-') return std::nullopt;
  double value = 0;
  const auto* first = token.data();
  const auto* last = first + token.size();
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ptr != last) return std::nullopt;
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range of double: the exponent tells overflow from underflow.
    const auto exponent = token.find_first_of("eE");
    const bool tiny = exponent != std::string_view::npos && exponent + 1 < token.size() &&
                      token[exponent + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace vorn
