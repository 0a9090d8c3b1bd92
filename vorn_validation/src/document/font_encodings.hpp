#pragma once

// The predefined simple-font encodings: one table of 256 glyph names per encoding, indexed by
// the character code. The tables are static, read-only data; an empty entry means that the code
// names no glyph in that encoding.
//
// The tables serve the font checks, whose other encoding facts live in fonts/ (the Latin
// character set, the characters of the Latin text encodings). They live in document/ because
// content execution needs them too: it runs a Type 3 font's glyph procedures by the glyph names
// that the font's encoding gives the shown codes (document/simple_font_encoding.hpp), and
// content/ may not include fonts/.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::font_encodings {

enum class PredefinedEncoding : std::uint8_t {
  Standard = 0,
  MacRoman = 1,
  MacExpert = 2,
  WinAnsi = 3,
};

// The encoding that an /Encoding or /BaseEncoding name selects: MacRomanEncoding,
// MacExpertEncoding and WinAnsiEncoding, compared byte for byte. Every other name gives none,
// StandardEncoding included (it is not a valid /Encoding value, so `Standard` never comes from a
// document).
std::optional<PredefinedEncoding> from_pdf_name(std::string_view name);

// The glyph name that `code` selects in `encoding`; none for a code that the table leaves empty.
std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, std::uint8_t code);

}  // namespace vorn::font_encodings
