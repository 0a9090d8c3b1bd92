#pragma once

// sfnt programs for font tests, laid out from their tables: a directory in tag order without
// checksums, cmap tables and subtables, and TrueType programs of given glyph descriptions (head,
// hhea, maxp, hmtx, loca, glyf) for the checks that read glyph locations.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vorn::font_embedding::testing {

inline std::string be16(unsigned value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}
inline std::string be32(std::uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

// An sfnt program of the given tables, each padded to four bytes.
inline std::string sfnt(const std::map<std::string, std::string>& tables,
                        const std::string& tag = std::string("\0\1\0\0", 4)) {
  std::string directory =
      tag + be16(static_cast<unsigned>(tables.size())) + be16(0) + be16(0) + be16(0);
  std::string body;
  const std::size_t start = 12 + 16 * tables.size();
  for (const auto& [name, data] : tables) {
    directory += name + be32(0) + be32(static_cast<std::uint32_t>(start + body.size())) +
                 be32(static_cast<std::uint32_t>(data.size()));
    body += data;
    body.append((4 - data.size() % 4) % 4, '\0');
  }
  return directory + body;
}

// A cmap table of (platform, encoding, subtable) records, subtables laid out after the records.
inline std::string cmap_table(
    const std::vector<std::tuple<unsigned, unsigned, std::string>>& records) {
  std::string head = be16(0) + be16(static_cast<unsigned>(records.size()));
  std::string subtables;
  const std::size_t start = 4 + 8 * records.size();
  for (const auto& [platform, encoding, subtable] : records) {
    head += be16(platform) + be16(encoding) +
            be32(static_cast<std::uint32_t>(start + subtables.size()));
    subtables += subtable;
  }
  return head + subtables;
}

// Format 0 mapping byte `code` to `glyph`.
inline std::string format0(unsigned code, unsigned glyph) {
  std::string table = be16(0) + be16(262) + be16(0) + std::string(256, '\0');
  table[6 + code] = static_cast<char>(glyph);
  return table;
}

// Format 4 with one segment [start, end] mapped by idDelta, and the closing 0xFFFF segment.
inline std::string format4(unsigned start, unsigned end, unsigned delta) {
  return be16(4) + be16(32) + be16(0) + be16(4) + be16(0) + be16(0) + be16(0) + be16(end) +
         be16(0xFFFF) + be16(0) + be16(start) + be16(0xFFFF) + be16(delta) + be16(1) + be16(0) +
         be16(0);
}

// Format 12 with one group [start, end] mapped from `glyph` on.
inline std::string format12(std::uint32_t start, std::uint32_t end, std::uint32_t glyph) {
  return be16(12) + be16(0) + be32(28) + be32(0) + be32(1) + be32(start) + be32(end) + be32(glyph);
}

// A simple glyph of one contour: a triangle of three on-curve points, coordinates as words.
inline std::string triangle_glyph() {
  return be16(1) + be16(0) + be16(0) + be16(500) + be16(500)  // contours, bounding box
         + be16(2) + be16(0)                                  // last point, no instructions
         + std::string(3, '\x01')                             // on curve, x and y as words
         + be16(0) + be16(500) + be16(0)                      // x deltas
         + be16(0) + be16(0) + be16(500);                     // y deltas
}

// A composite glyph of the given component glyphs, each placed at (0, 0).
inline std::string composite_glyph(const std::vector<unsigned>& components) {
  std::string glyph = be16(0xFFFF) + be16(0) + be16(0) + be16(500) + be16(700);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const unsigned more = i + 1 < components.size() ? 0x0020 : 0;  // MORE_COMPONENTS
    glyph += be16(0x0001 | more) + be16(components[i]) + be16(0) + be16(0);  // word arguments
  }
  return glyph;
}

// A TrueType program whose glyph i has the description `glyphs[i]` (an empty text: a glyph
// without a description, as subsetters leave the glyphs they drop); loca with long offsets when
// `long_loca`, else short (halved) ones, each description padded to an even length.
inline std::string glyf_program(const std::vector<std::string>& glyphs, bool long_loca = false) {
  const auto count = static_cast<unsigned>(glyphs.size());
  std::string glyf;
  std::string loca;
  const auto locate = [&] {
    const auto offset = static_cast<std::uint32_t>(glyf.size());
    loca += long_loca ? be32(offset) : be16(offset / 2);
  };
  for (const auto& glyph : glyphs) {
    locate();
    glyf += glyph;
    glyf.append(glyf.size() % 2, '\0');
  }
  locate();
  const std::string head = be32(0x10000) + be32(0x10000) + be32(0) + be32(0x5F0F3CF5) + be16(0) +
                           be16(1000) + std::string(16, '\0') + std::string(8, '\0') + be16(0) +
                           be16(3) + be16(2) + be16(long_loca ? 1 : 0) + be16(0);
  const std::string hhea = be32(0x10000) + std::string(30, '\0') + be16(count);
  std::string hmtx;
  for (unsigned i = 0; i < count; ++i) hmtx += be16(500) + be16(0);
  return sfnt({{"glyf", glyf},
               {"head", head},
               {"hhea", hhea},
               {"hmtx", hmtx},
               {"loca", loca},
               {"maxp", be32(0x5000) + be16(count)}});
}

}  // namespace vorn::font_embedding::testing
