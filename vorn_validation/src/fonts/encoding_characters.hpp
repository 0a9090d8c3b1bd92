#pragma once

// The characters that the bytes of the Latin text encodings stand for: the Unicode character of
// each code's glyph name (ISO 32000-1 Annex D with the Adobe Glyph List), for WinAnsiEncoding and
// MacRomanEncoding, the two encodings a non-symbolic TrueType font may use.

#include <cstdint>
#include <optional>

#include "document/font_encodings.hpp"

namespace vorn::font_encodings {

// The character of `code` in WinAnsiEncoding or MacRomanEncoding; none for a code the encoding
// leaves empty and for the other encodings.
std::optional<char32_t> encoded_character(PredefinedEncoding encoding, std::uint8_t code);

}  // namespace vorn::font_encodings
