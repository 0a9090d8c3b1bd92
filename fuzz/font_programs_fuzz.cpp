// The font program readers over arbitrary bytes: a CFF program (glyph tables, the width of every
// glyph, CIDs) or a Type 1 program (CharStrings names and widths, clear-text encoding). The first
// byte chooses the reader. Traps when a reader breaks its contract: glyph ids beyond the glyph
// count, names without widths' glyphs, a width that is not finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fonts/cff_program.hpp"
#include "fonts/type1_program.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void cff(std::string_view bytes) {
  const auto parsed = vorn::font_embedding::parse_cff_program(bytes);
  if (!parsed) return;
  check(parsed->glyph_names.size() == parsed->glyph_count);
  for (const auto& glyph : parsed->glyph_by_byte) check(!glyph || *glyph < parsed->glyph_count);
  for (const auto& [name, glyph] : parsed->glyph_by_name) check(glyph < parsed->glyph_count);
  for (const auto cid : parsed->cids()) {
    const auto glyph = parsed->glyph_for_cid(cid);
    check(glyph && *glyph < parsed->glyph_count);
  }
  for (std::size_t glyph = 0; glyph < parsed->glyph_count; ++glyph) {
    if (const auto width = parsed->glyph_width(bytes, static_cast<std::uint16_t>(glyph)))
      check(std::isfinite(width->width));
  }
}

void type1(std::string_view bytes) {
  const vorn::font_embedding::CachedType1Program program(
      std::make_shared<const std::string>(bytes));
  for (const auto& [name, width] : program.charstring_widths())
    check(program.char_names().contains(name));
  (void)program.encoding();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    type1(bytes);
  } else {
    cff(bytes);
  }
  return 0;
}
