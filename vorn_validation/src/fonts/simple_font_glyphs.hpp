#pragma once

// The glyph that a code selects in a Type 1 font (a /FontFile program or a Type1C /FontFile3
// program), whose glyphs are chosen by name (ISO 32000-1 9.6.6.1 with Table 114, and 9.6.6.2):
// the /Differences entry of its /Encoding; else, when /Encoding names a base encoding, that
// table's name, and .notdef where the table leaves the code undefined; else the program's
// built-in encoding. The glyph presence, width, .notdef, CharSet and Unicode checks of these
// fonts all take this road.

#include <cstdint>
#include <optional>
#include <string>

#include "document/simple_font_encoding.hpp"
#include "fonts/cff_program.hpp"
#include "fonts/type1_program.hpp"

namespace vorn::font_embedding {

// The glyph name that the font dictionary decides for `code`: the /Differences entry, else the
// base encoding's name (".notdef" where it has none). None when no base encoding is named and
// /Differences has no entry for the code: the program's built-in encoding decides then.
std::optional<std::string> dictionary_glyph_name(const SimpleFontEncoding& encoding,
                                                 std::uint8_t code);

// The glyph name of `code` in a font with a Type 1 program: the dictionary's, else the name of the
// program's built-in encoding; ".notdef" where the encoding that serves leaves the code undefined.
std::string type1_code_glyph_name(const SimpleFontEncoding& encoding,
                                  const Type1ProgramEncoding& built_in, std::uint8_t code);

// The glyph of `code` in a Type1C program: the program's glyph of the dictionary's name. Without
// a base encoding, a code that the dictionary leaves undecided, or whose /Differences name the
// program lacks, takes the glyph of the program's built-in encoding. None: no glyph.
std::optional<std::uint16_t> type1c_code_glyph(const SimpleFontEncoding& encoding,
                                               const ParsedCffProgram& program, std::uint8_t code);

}  // namespace vorn::font_embedding
