/*
 * Implements the glyph choice declared in the header. The dictionary's name comes first, then the
 * program's built-in encoding. A Type1C name becomes a glyph id through the program's name table,
 * and a TrueType code reaches its glyph through the cmap.
 */
#include "fonts/simple_font_glyphs.hpp"

#include "fonts/encoding_characters.hpp"

namespace vorn::font_embedding {

std::optional<std::string> dictionary_glyph_name(const SimpleFontEncoding& encoding,
                                                 std::uint8_t code) {
  if (auto name = encoding.glyph_name(code)) return name;
  // A named base encoding that leaves the code undefined yields .notdef, so the program's built-in
  // encoding is never consulted.
  if (encoding.base) return std::string(".notdef");
  return std::nullopt;
}

std::string type1_code_glyph_name(const SimpleFontEncoding& encoding,
                                  const Type1ProgramEncoding& built_in, std::uint8_t code) {
  if (auto name = dictionary_glyph_name(encoding, code)) return std::move(*name);
  return built_in.glyph_name(code).value_or(".notdef");
}

std::optional<std::uint16_t> type1c_code_glyph(const SimpleFontEncoding& encoding,
                                               const ParsedCffProgram& program, std::uint8_t code) {
  if (const auto name = dictionary_glyph_name(encoding, code)) {
    if (const auto found = program.glyph_by_name.find(*name); found != program.glyph_by_name.end())
      return found->second;
    // With a base encoding, a name the program lacks means no glyph. Without one, the code falls
    // back to the program's own byte table.
    if (encoding.base) return std::nullopt;
  }
  return program.glyph_by_byte[code];
}

std::optional<std::uint16_t> TrueTypeCodeGlyphs::glyph(std::uint8_t code) const {
  if (symbolic) return view().glyph_index_for_symbolic_byte(code);
  const auto character = font_encodings::encoded_character(text_encoding, code);
  return character ? view().glyph_index(*character) : std::nullopt;
}

}  // namespace vorn::font_embedding
