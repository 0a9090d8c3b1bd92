#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::metadata {

// The digit value 0-9 of one UTF-16 unit: absent for a surrogate unit or a unit that is not a
// Unicode decimal digit (category Nd). Every decimal digit of the Basic Multilingual Plane
// counts with its value, taken as its distance modulo 10 from the start of its run of digits.
std::optional<int> legacy_decimal_digit(char16_t unit);

// The XMP integer written in `text` (UTF-8): an optional "+" or "-", then one or more decimal
// digits by `legacy_decimal_digit`, in the signed 32-bit range. No white space, decimal point or
// exponent; anything else, a character outside the Basic Multilingual Plane included, is
// absent.
std::optional<std::int32_t> xmp_integer_value(std::string_view text);

}  // namespace vorn::metadata
