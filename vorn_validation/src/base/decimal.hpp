#pragma once

// Decimal numbers written as text: the one reader of digit runs and of reals that the PDF
// syntax, the repairs, content streams and font programs share. Every integer reader here
// refuses a value that does not fit (never wraps) and reads the most negative value of a signed
// type exactly; the real readers round to the nearest double.

#include <algorithm>
#include <charconv>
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
  if (text.size() <= static_cast<std::size_t>(std::numeric_limits<Signed>::digits10)) {
    // So few digits cannot overflow: nothing is checked digit by digit but the digit itself.
    Signed value = 0;
    for (const char byte : text) {
      if (!pdf_bytes::is_digit(static_cast<unsigned char>(byte))) return std::nullopt;
      value = static_cast<Signed>(value * 10 + (byte - '0'));
    }
    return negative ? static_cast<Signed>(-value) : value;
  }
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
  if (position >= bytes.size()) return position;
  const std::size_t limit =
      bytes.size() - position > max_digits ? position + max_digits : bytes.size();
  while (position < limit && pdf_bytes::is_digit(static_cast<unsigned char>(bytes[position])))
    ++position;
  return position;
}

// How a real beyond the range of a double reads.
enum class OutOfRange : std::uint8_t {
  Rounded,  // to an infinity, or to a zero, of its sign, as strtod rounds it
  Refused,  // as nothing
};

namespace detail {

// Whether the nonzero value that the digits of `text` write (an optional point among them, then
// optionally "e" or "E" and a signed exponent) is at least 1: for a value beyond the range of a
// double, whether it lies above it rather than below.
inline bool at_least_one(std::string_view text) {
  const auto exponent_at = text.find_first_of("eE");
  const auto mantissa = text.substr(0, exponent_at);
  const auto point = std::min(mantissa.find('.'), mantissa.size());
  const auto whole = mantissa.substr(0, point);
  // The decimal exponent of the first nonzero digit.
  std::int64_t magnitude = 0;
  if (const auto first = whole.find_first_not_of('0'); first != std::string_view::npos) {
    magnitude = static_cast<std::int64_t>(whole.size() - first) - 1;
  } else {
    const auto fraction = mantissa.substr(std::min(point + 1, mantissa.size()));
    const auto nonzero = fraction.find_first_not_of('0');
    if (nonzero == std::string_view::npos) return false;
    magnitude = -static_cast<std::int64_t>(nonzero) - 1;
  }
  if (exponent_at != std::string_view::npos) {
    // An exponent beyond 2^62 decides alone: the digits of any input count less.
    constexpr std::int64_t kFar = std::int64_t{1} << 62;
    const auto written = text.substr(exponent_at + 1);
    const auto exponent = signed_value<std::int64_t>(written, Signs::PlusOrMinus);
    magnitude += exponent ? std::clamp(*exponent, -kFar, kFar)
                          : (written.starts_with('-') ? -kFar : kFar);
  }
  return magnitude >= 0;
}

// `text` after an optional sign, read by std::from_chars in `format` as a whole.
inline std::optional<double> real_in(std::string_view text, std::chars_format format,
                                     OutOfRange range) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A digit or the point first: from_chars would also read a second sign, inf and nan.
  if (text.empty() || !(pdf_bytes::is_digit(text.front()) || text.front() == '.'))
    return std::nullopt;
  double value = 0;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value, format);
  if (end != last) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    if (range == OutOfRange::Refused) return std::nullopt;
    value = at_least_one(text) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace detail

// The value of a real written as PDF writes numbers: an optional sign, then digits with at most
// one point among them, at least one digit ("-.5", "5.", "007.50"). Nothing for any other text.
inline std::optional<double> real_value(std::string_view text, OutOfRange range) {
  return detail::real_in(text, std::chars_format::fixed, range);
}

// The value of a real written as C reads a decimal number: a PDF real, or digits with an
// exponent ("1e-40", "+2.5E3"). A value beyond the range of a double reads as an infinity or a
// zero. Nothing for any other text (inf, nan and hexadecimal forms among it).
inline std::optional<double> scientific_value(std::string_view text) {
  return detail::real_in(text, std::chars_format::general, OutOfRange::Rounded);
}

}  // namespace vorn::decimal
