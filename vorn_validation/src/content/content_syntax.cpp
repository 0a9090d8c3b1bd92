#include "content/content_syntax.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "base/pdf_bytes.hpp"
#include "base/rule_failure.hpp"
#include "content/content_tokens.hpp"
#include "document/syntax_parser.hpp"
#include "document/syntax_summary.hpp"
#include "document/unicode_names.hpp"

namespace vorn {
namespace {

unsigned char byte_at(std::string_view bytes, std::uint64_t position) {
  return static_cast<unsigned char>(bytes[position]);
}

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
  const auto token = lex_content_token(content, cursor);
  if (!token) return std::nullopt;
  const auto start = token->start;
  switch (token->kind) {
    case ContentTokenKind::Name:
      return ContentToken{
          ContentToken::Name{decode_pdf_name(content.substr(start + 1, token->end - start - 1))},
          start, token->end};
    case ContentTokenKind::Word:
      return ContentToken{ContentToken::Bare{content.substr(start, token->end - start)}, start,
                          token->end};
    case ContentTokenKind::OpenArray: return ContentToken{ContentToken::OpenArray{}, start, start + 1};
    case ContentTokenKind::CloseArray:
      return ContentToken{ContentToken::CloseArray{}, start, start + 1};
    case ContentTokenKind::CloseDictionary: return ContentToken{ContentToken::Other{}, start, start + 1};
    default: return ContentToken{ContentToken::Other{}, start, token->end};
  }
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
