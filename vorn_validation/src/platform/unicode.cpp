/*
 * Answers Unicode character questions through ICU: the general category in this module's own enum,
 * decimal digit values, grapheme extension, printability and simple case mapping. Values above
 * U+10FFFF never reach ICU. They read as unassigned (Cn), are never grapheme extenders and map to
 * themselves under case mapping.
 */
#include "platform/unicode.hpp"

#include <unicode/uchar.h>

namespace vorn::platform::unicode {

namespace {

bool valid_scalar(char32_t c) { return c <= 0x10FFFF; }

}  // namespace

GeneralCategory general_category(char32_t c) {
  if (!valid_scalar(c)) return GeneralCategory::Cn;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER: return GeneralCategory::Lu;
    case U_LOWERCASE_LETTER: return GeneralCategory::Ll;
    case U_TITLECASE_LETTER: return GeneralCategory::Lt;
    case U_MODIFIER_LETTER: return GeneralCategory::Lm;
    case U_OTHER_LETTER: return GeneralCategory::Lo;
    case U_NON_SPACING_MARK: return GeneralCategory::Mn;
    case U_COMBINING_SPACING_MARK: return GeneralCategory::Mc;
    case U_ENCLOSING_MARK: return GeneralCategory::Me;
    case U_DECIMAL_DIGIT_NUMBER: return GeneralCategory::Nd;
    case U_LETTER_NUMBER: return GeneralCategory::Nl;
    case U_OTHER_NUMBER: return GeneralCategory::No;
    case U_CONNECTOR_PUNCTUATION: return GeneralCategory::Pc;
    case U_DASH_PUNCTUATION: return GeneralCategory::Pd;
    case U_START_PUNCTUATION: return GeneralCategory::Ps;
    case U_END_PUNCTUATION: return GeneralCategory::Pe;
    case U_INITIAL_PUNCTUATION: return GeneralCategory::Pi;
    case U_FINAL_PUNCTUATION: return GeneralCategory::Pf;
    case U_OTHER_PUNCTUATION: return GeneralCategory::Po;
    case U_MATH_SYMBOL: return GeneralCategory::Sm;
    case U_CURRENCY_SYMBOL: return GeneralCategory::Sc;
    case U_MODIFIER_SYMBOL: return GeneralCategory::Sk;
    case U_OTHER_SYMBOL: return GeneralCategory::So;
    case U_SPACE_SEPARATOR: return GeneralCategory::Zs;
    case U_LINE_SEPARATOR: return GeneralCategory::Zl;
    case U_PARAGRAPH_SEPARATOR: return GeneralCategory::Zp;
    case U_CONTROL_CHAR: return GeneralCategory::Cc;
    case U_FORMAT_CHAR: return GeneralCategory::Cf;
    case U_SURROGATE: return GeneralCategory::Cs;
    case U_PRIVATE_USE_CHAR: return GeneralCategory::Co;
    // Covers `U_UNASSIGNED` and any category without a case above, so unknown results read as Cn.
    default: return GeneralCategory::Cn;
  }
}

std::optional<int> decimal_digit_value(char32_t c) {
  // Requires category Nd first, so digits of other categories get nothing even when ICU gives them
  // a digit value. Superscript two (No) is one example.
  if (general_category(c) != GeneralCategory::Nd) return std::nullopt;
  const int value = u_charDigitValue(static_cast<UChar32>(c));
  // Accepts only 0 to 9, so a negative "no value" answer from ICU gives nothing.
  if (value < 0 || value > 9) return std::nullopt;
  return value;
}

bool is_grapheme_extender(char32_t c) {
  return valid_scalar(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
}

bool is_printable(char32_t c) {
  // Plain space is the one separator counted as printable. No-break space U+00A0 (Zs) and line
  // separator U+2028 (Zl) are not.
  if (c == U' ') return true;
  switch (general_category(c)) {
    case GeneralCategory::Cc:
    case GeneralCategory::Cf:
    case GeneralCategory::Cs:
    case GeneralCategory::Co:
    case GeneralCategory::Cn:
    case GeneralCategory::Zl:
    case GeneralCategory::Zp:
    case GeneralCategory::Zs: return false;
    default: return true;
  }
}

// Uses ICU's simple one-to-one mapping, so a character whose full mapping has several code points
// keeps a single one. For example, ß (U+00DF) stays unchanged under `simple_uppercase`.
char32_t simple_lowercase(char32_t c) {
  return valid_scalar(c) ? static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))) : c;
}

char32_t simple_uppercase(char32_t c) {
  return valid_scalar(c) ? static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))) : c;
}

}  // namespace vorn::platform::unicode
