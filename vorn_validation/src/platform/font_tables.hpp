#pragma once

// The font-table reader: opens embedded font programs (TrueType/OpenType sfnt programs and bare
// CFF programs) with FreeType. Each opened program owns its own library instance and a copy of
// the program bytes, so that nothing is shared between calls or threads. Nothing here throws or
// writes anything; a program that does not open is simply not there.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

namespace font_detail {
struct OpenedFace;
struct OpenedFaceDeleter {
  void operator()(OpenedFace* face) const;
};
using FacePointer = std::unique_ptr<OpenedFace, OpenedFaceDeleter>;
}  // namespace font_detail

// An sfnt font program (TrueType or OpenType) that opened.
class FontTables {
 public:
  // Opens `bytes` as an sfnt program; none when FreeType does not accept it or it is not sfnt.
  static std::optional<FontTables> open(std::string_view bytes);

  std::uint32_t glyph_count() const;

 private:
  explicit FontTables(font_detail::FacePointer face) : face_(std::move(face)) {}
  font_detail::FacePointer face_;
};

// A bare CFF program (Type1C or CIDFontType0C) that opened.
class CffFont {
 public:
  // Opens `bytes` as a bare CFF program; none when FreeType does not accept it as CFF.
  static std::optional<CffFont> open(std::string_view bytes);

  std::uint32_t glyph_count() const;
  // The program is CID-keyed (its charset gives CIDs instead of glyph names).
  bool is_cid_keyed() const;
  // The name of glyph `glyph` from the charset and the strings (name-keyed programs); none when
  // the program has no names or the name is empty.
  std::optional<std::string> glyph_name(std::uint32_t glyph) const;
  // The glyph that the program's own encoding (custom, Standard or Expert) gives to `code`.
  std::optional<std::uint32_t> glyph_for_code(std::uint8_t code) const;
  // The advance of glyph `glyph` in glyph units, from its charstring's width (or the Private
  // DICT's defaultWidthX); none when the charstring does not evaluate or the width is outside
  // 0 to 65535.
  std::optional<std::uint16_t> glyph_advance(std::uint32_t glyph) const;

 private:
  explicit CffFont(font_detail::FacePointer face) : face_(std::move(face)) {}
  font_detail::FacePointer face_;
};

}  // namespace vorn::platform
