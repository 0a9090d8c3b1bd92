#include "platform/font_tables.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_CID_H
#include FT_ADVANCES_H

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

std::uint32_t big_endian_at(const std::string& bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Renames the cmap table of the first font in an sfnt program (or collection) so that FreeType
// does not read it. FreeType validates every cmap encoding record while it opens a program,
// each against its whole subtable: 65,535 records on one large subtable cost seconds. Nothing
// asked of an opened program depends on its cmap, and whether it opens does not either (a cmap
// that is missing, malformed or beyond the program never stops FreeType from opening it); the
// cmap subtables are read by the font inspection's own reader.
void hide_cmap_table(std::string& bytes) {
  if (bytes.size() < 12) return;
  std::size_t directory = 0;
  if (bytes.compare(0, 4, "ttcf") == 0) {
    if (bytes.size() < 16) return;
    directory = big_endian_at(bytes, 12, 4);
    if (directory > bytes.size() || bytes.size() - directory < 12) return;
  }
  const std::uint32_t tables = big_endian_at(bytes, directory + 4, 2);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t record = directory + 12 + 16 * std::size_t{i};
    if (record + 16 > bytes.size()) return;
    if (bytes.compare(record, 4, "cmap") == 0) bytes[record + 3] = '_';
  }
}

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
  hide_cmap_table(opened->bytes);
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

std::uint32_t FontTables::glyph_count() const {
  return static_cast<std::uint32_t>(face_->face->num_glyphs);
}

std::optional<CffFont> CffFont::open(std::string_view bytes) {
  auto opened = font_detail::open_face(bytes);
  if (!opened || FT_IS_SFNT(opened->face)) return std::nullopt;
  const char* format = FT_Get_Font_Format(opened->face);
  if (format == nullptr || std::strcmp(format, "CFF") != 0) return std::nullopt;
  return CffFont(std::move(opened));
}

std::uint32_t CffFont::glyph_count() const {
  return static_cast<std::uint32_t>(face_->face->num_glyphs);
}

bool CffFont::is_cid_keyed() const {
  FT_Bool cid_keyed = 0;
  return FT_Get_CID_Is_Internally_CID_Keyed(face_->face, &cid_keyed) == 0 && cid_keyed != 0;
}

std::optional<std::string> CffFont::glyph_name(std::uint32_t glyph) const {
  if (!FT_HAS_GLYPH_NAMES(face_->face) || glyph >= glyph_count()) return std::nullopt;
  char name[256] = {};
  if (FT_Get_Glyph_Name(face_->face, glyph, name, sizeof name) != 0 || name[0] == '\0')
    return std::nullopt;
  return std::string(name);
}

std::optional<std::uint32_t> CffFont::glyph_for_code(std::uint8_t code) const {
  // FreeType presents the program's encoding as one of the Adobe charmaps.
  for (int i = 0; i < face_->face->num_charmaps; ++i) {
    FT_CharMap charmap = face_->face->charmaps[i];
    if (charmap->encoding != FT_ENCODING_ADOBE_CUSTOM &&
        charmap->encoding != FT_ENCODING_ADOBE_STANDARD &&
        charmap->encoding != FT_ENCODING_ADOBE_EXPERT) {
      continue;
    }
    if (FT_Set_Charmap(face_->face, charmap) != 0) continue;
    const FT_UInt glyph = FT_Get_Char_Index(face_->face, code);
    return glyph != 0 ? std::optional<std::uint32_t>(glyph) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> CffFont::glyph_advance(std::uint32_t glyph) const {
  if (glyph >= glyph_count()) return std::nullopt;
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face_->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0)
    return std::nullopt;
  if (advance < 0 || advance > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(advance);
}

}  // namespace vorn::platform
