#pragma once

#include <optional>

namespace vorn::platform::unicode {

// Unicode general categories, in the order of the Unicode Character Database.
enum class GeneralCategory {
  Lu,
  Ll,
  Lt,
  Lm,
  Lo,
  Mn,
  Mc,
  Me,
  Nd,
  Nl,
  No,
  Pc,
  Pd,
  Ps,
  Pe,
  Pi,
  Pf,
  Po,
  Sm,
  Sc,
  Sk,
  So,
  Zs,
  Zl,
  Zp,
  Cc,
  Cf,
  Cs,
  Co,
  Cn,
};

GeneralCategory general_category(char32_t code_point);

// The value 0-9 of a code point of category Nd, or nothing.
std::optional<int> decimal_digit_value(char32_t code_point);

// Whether the code point carries the Grapheme_Extend property.
bool is_grapheme_extender(char32_t code_point);

// Printable in the quoted text form: not Cc, Cf, Cs, Co, Cn, Zl, Zp, and no separator other
// than the ordinary space.
bool is_printable(char32_t code_point);

// Simple one-to-one case mappings (no expansion to several code points).
char32_t simple_lowercase(char32_t code_point);
char32_t simple_uppercase(char32_t code_point);

}  // namespace vorn::platform::unicode
