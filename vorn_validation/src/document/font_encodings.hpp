#pragma once

// The predefined simple-font encodings: one table of 256 glyph names per encoding, indexed by
// the character code, and the Latin character set that they encode. The tables are static,
// read-only data; an empty entry means that the code names no glyph in that encoding.

#include <cstdint>
#include <optional>
#include <span>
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

// The Latin character set of ISO 32000-1 Annex D.2 (the standard Latin character set): the glyph
// names of the characters that StandardEncoding, MacRomanEncoding, WinAnsiEncoding or
// PDFDocEncoding encode, in ascending byte order.
std::span<const std::string_view> latin_character_set();
// Whether `name` is one of them (compared byte for byte).
bool is_latin_character_name(std::string_view name);

}  // namespace vorn::font_encodings
