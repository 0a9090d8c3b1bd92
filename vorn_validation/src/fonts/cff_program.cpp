#include "fonts/cff_program.hpp"

#include "base/utf8.hpp"
#include "platform/font_tables.hpp"

namespace vorn::font_embedding {

const std::optional<ParsedCffProgram>& CachedCffProgram::parsed() const {
  if (parsed_once_) return parsed_;
  parsed_once_ = true;
  const auto font = platform::CffFont::open(*bytes_);
  if (!font) return parsed_;
  const std::uint32_t count = font->glyph_count();
  if (count > 65536) return parsed_;
  ParsedCffProgram program;
  program.glyph_names.resize(count);
  const bool cid_keyed = font->is_cid_keyed();
  for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
    const auto id = static_cast<std::uint16_t>(glyph);
    if (cid_keyed) {
      if (const auto cid = font->glyph_cid(glyph); cid && *cid <= 0xFFFF) {
        program.glyph_by_cid.try_emplace(static_cast<std::uint16_t>(*cid), id);
      }
      continue;
    }
    auto name = font->glyph_name(glyph);
    if (!name || !utf8::is_well_formed(*name)) continue;
    program.glyph_by_name[*name] = id;
    program.glyph_names[glyph] = std::move(name);
  }
  for (int code = 0; code < 256; ++code) {
    if (const auto glyph = font->glyph_for_code(static_cast<std::uint8_t>(code)); glyph && *glyph < count) {
      program.glyph_by_byte[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(*glyph);
    }
  }
  parsed_ = std::move(program);
  return parsed_;
}

}  // namespace vorn::font_embedding
