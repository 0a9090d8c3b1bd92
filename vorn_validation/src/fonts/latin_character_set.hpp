#pragma once

// The Latin character set of ISO 32000-1 Annex D.2 (the standard Latin character set), by glyph
// name: the characters that StandardEncoding, MacRomanEncoding, WinAnsiEncoding or
// PDFDocEncoding encode. A Type 1 font whose glyphs all lie in it needs no ToUnicode map. The
// names are static, read-only data.

#include <span>
#include <string_view>

namespace vorn::font_encodings {

// The names, in ascending byte order.
std::span<const std::string_view> latin_character_set();
// Whether `name` is one of them (compared byte for byte).
bool is_latin_character_name(std::string_view name);

}  // namespace vorn::font_encodings
