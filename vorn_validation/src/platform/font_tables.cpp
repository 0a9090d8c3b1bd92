#include "platform/font_tables.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

namespace vorn::platform {

namespace font_detail {

// One FreeType library with one face over its own copy of the program bytes (FreeType reads
// the memory for the whole life of the face).
struct OpenedFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string bytes;
};

void OpenedFaceDeleter::operator()(OpenedFace* opened) const {
  if (opened == nullptr) return;
  if (opened->face != nullptr) FT_Done_Face(opened->face);
  if (opened->library != nullptr) FT_Done_FreeType(opened->library);
  delete opened;
}

namespace {

// The first face of `bytes`, or null.
FacePointer open_face(std::string_view bytes) {
  // FreeType takes the size as a signed long; a program beyond that cannot be opened anyway.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  FacePointer opened(new OpenedFace);
  if (FT_Init_FreeType(&opened->library) != 0) {
    opened->library = nullptr;
    return nullptr;
  }
  opened->bytes.assign(bytes);
  if (FT_New_Memory_Face(opened->library, reinterpret_cast<const FT_Byte*>(opened->bytes.data()),
                         static_cast<FT_Long>(opened->bytes.size()), 0, &opened->face) != 0) {
    opened->face = nullptr;
    return nullptr;
  }
  return opened;
}

}  // namespace
}  // namespace font_detail

std::optional<FontTables> FontTables::open(std::string_view bytes) {
  auto opened = font_detail::open_face(bytes);
  if (!opened || !FT_IS_SFNT(opened->face)) return std::nullopt;
  return FontTables(std::move(opened));
}

std::uint32_t FontTables::glyph_count() const { return static_cast<std::uint32_t>(face_->face->num_glyphs); }

std::optional<CffFont> CffFont::open(std::string_view bytes) {
  auto opened = font_detail::open_face(bytes);
  if (!opened || FT_IS_SFNT(opened->face)) return std::nullopt;
  const char* format = FT_Get_Font_Format(opened->face);
  if (format == nullptr || std::strcmp(format, "CFF") != 0) return std::nullopt;
  return CffFont(std::move(opened));
}

std::uint32_t CffFont::glyph_count() const { return static_cast<std::uint32_t>(face_->face->num_glyphs); }

}  // namespace vorn::platform
