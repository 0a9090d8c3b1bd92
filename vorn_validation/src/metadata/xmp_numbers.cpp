#include "metadata/xmp_numbers.hpp"

#include "base/utf8.hpp"
#include "platform/unicode.hpp"

namespace vorn::metadata {

namespace {

bool is_nd(char32_t code_point) {
  return platform::unicode::general_category(code_point) == platform::unicode::GeneralCategory::Nd;
}

}  // namespace

std::optional<int> legacy_decimal_digit(char16_t unit) {
  const char32_t code_point = unit;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return std::nullopt;
  if (!is_nd(code_point)) return std::nullopt;
  // Runs of decimal digits are short (a few tens of code points), so the walk back is bounded.
  char32_t first = code_point;
  while (first > 0 && is_nd(first - 1)) --first;
  return static_cast<int>((code_point - first) % 10);
}

std::optional<std::int32_t> xmp_integer_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    pos = 1;
  }
  if (pos >= text.size()) return std::nullopt;
  const std::uint64_t bound = negative ? 2147483648ULL : 2147483647ULL;
  std::uint64_t magnitude = 0;
  while (pos < text.size()) {
    const char32_t code_point = utf8::next_code_point(text, pos);
    // A code point beyond the Basic Multilingual Plane is a surrogate pair in UTF-16: no digit.
    if (code_point > 0xFFFF) return std::nullopt;
    const auto digit = legacy_decimal_digit(static_cast<char16_t>(code_point));
    if (!digit) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(*digit);
    if (magnitude > bound) return std::nullopt;
  }
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                  : static_cast<std::int32_t>(magnitude);
}

}  // namespace vorn::metadata
