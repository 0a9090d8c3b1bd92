#pragma once

// The glyph that a code selects in a simple font with an embedded program.
//
// A Type 1 font (a /FontFile program or a Type1C /FontFile3 program) chooses its glyphs by name
// (ISO 32000-1 9.6.6.1 with Table 114, and 9.6.6.2): the /Differences entry of its /Encoding;
// else, when /Encoding names a base encoding, that table's name, and .notdef where the table
// leaves the code undefined; else the program's built-in encoding.
//
// A TrueType font (a /FontFile2 program) reaches its glyphs through the program's cmap
// (ISO 32000-1 9.6.6.4): a symbolic font by the code itself, a non-symbolic one by the character
// that its WinAnsiEncoding or MacRomanEncoding gives the code.
//
// The glyph presence, width, .notdef, CharSet and Unicode checks of these fonts all take these
// roads.

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "document/font_encodings.hpp"
#include "document/simple_font_encoding.hpp"
#include "fonts/cff_program.hpp"
#include "fonts/truetype_program.hpp"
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

// The glyphs of a simple embedded TrueType font whose encoding the glyph checks follow: a
// symbolic font without an encoding name, or a non-symbolic one that names WinAnsiEncoding or
// MacRomanEncoding with no /Differences or only Unicode-compliant ones. /Differences are not
// applied on this road. Other TrueType fonts are judged by the encoding rules alone.
struct TrueTypeCodeGlyphs {
  // A program whose sfnt view opened.
  std::shared_ptr<const TrueTypeProgram> program;
  bool symbolic = false;
  // The encoding of a non-symbolic font.
  font_encodings::PredefinedEncoding text_encoding = font_encodings::PredefinedEncoding::WinAnsi;

  const RawTrueType& view() const { return *program->view; }
  // The glyph of `code`: a symbolic font's cmap lookup of the code; a non-symbolic font's lookup
  // of the character its encoding gives the code. None: no glyph (glyph 0 counts as none), so the
  // code shows .notdef.
  std::optional<std::uint16_t> glyph(std::uint8_t code) const;
};

// The codes that select .notdef in a simple font, by the road of its glyph passes (see
// `Scanner::notdef_codes`).
struct NotdefCodes {
  std::bitset<256> codes;
  // The codes are those of an embedded Type1C program, whose glyph pass reports each shown one
  // itself, after the .notdef list is sorted.
  bool reported_per_code = false;
};

}  // namespace vorn::font_embedding
