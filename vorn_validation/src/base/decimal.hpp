#pragma once

// Decimal numbers written as text: the one reader of digit runs that the PDF syntax, the
// repairs, content streams and font programs share. Every reader here refuses a value that does
// not fit (never wraps) and reads the most negative value of a signed type exactly.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/pdf_bytes.hpp"

namespace vorn::decimal {

// The value of a run of decimal digits, when it is at most `maximum`; nothing when the run is
// empty, holds any other byte (a sign included) or its value exceeds `maximum`.
template <typename Unsigned = std::uint64_t>
constexpr std::optional<Unsigned> unsigned_value(
    std::string_view digits, Unsigned maximum = std::numeric_limits<Unsigned>::max()) {
  static_assert(std::is_unsigned_v<Unsigned>);
  if (digits.empty()) return std::nullopt;
  // value * 10 + digit stays within maximum = 10 * tenth + last exactly when value < tenth, or
  // value == tenth and digit <= last: one division per run instead of one per digit.
  const Unsigned tenth = maximum / 10;
  const Unsigned last = maximum % 10;
  Unsigned value = 0;
  for (const char byte : digits) {
    if (!pdf_bytes::is_digit(static_cast<unsigned char>(byte))) return std::nullopt;
    const auto digit = static_cast<Unsigned>(byte - '0');
    if (value > tenth || (value == tenth && digit > last)) return std::nullopt;
    value = static_cast<Unsigned>(value * 10 + digit);
  }
  return value;
}

// Which leading signs a signed number may have.
enum class Signs : std::uint8_t { MinusOnly, PlusOrMinus };

// One optional sign (a '-', or also a '+' under `PlusOrMinus`) and a run of decimal digits, when
// its value fits `Signed`; nothing when the digits are missing, any other byte stands among them,
// or the value does not fit. `Signed` may be any signed integer type of two's complement, 128-bit
// ones included (its least value is read exactly: the digits are gathered on the negative side).
template <typename Signed = std::int64_t>
constexpr std::optional<Signed> signed_value(std::string_view text, Signs signs) {
  static_assert(Signed(-1) < Signed(0));
  bool negative = false;
  const bool plus = signs == Signs::PlusOrMinus;
  if (!text.empty() && (text.front() == '-' || (plus && text.front() == '+'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  constexpr Signed lowest = static_cast<Signed>(Signed(1) << (sizeof(Signed) * 8 - 2)) * -2;
  Signed value = 0;
  for (const char byte : text) {
    if (!pdf_bytes::is_digit(static_cast<unsigned char>(byte))) return std::nullopt;
    const int digit = byte - '0';
    if (value < lowest / 10) return std::nullopt;
    value *= 10;
    if (value < lowest + digit) return std::nullopt;
    value -= digit;
  }
  if (!negative) {
    if (value == lowest) return std::nullopt;
    value = -value;
  }
  return value;
}

// The end of the run of decimal digits that starts at `position` (`position` itself when none
// stands there), taking at most `max_digits` digits.
constexpr std::size_t digits_end(std::string_view bytes, std::size_t position,
                                 std::size_t max_digits = std::string_view::npos) {
  const std::size_t start = position;
  while (position < bytes.size() && position - start < max_digits &&
         pdf_bytes::is_digit(static_cast<unsigned char>(bytes[position])))
    ++position;
  return position;
}

}  // namespace vorn::decimal
