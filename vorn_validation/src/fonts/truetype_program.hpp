#pragma once

// Embedded TrueType programs (a descriptor's /FontFile2): a minimal view over the sfnt bytes
// (the cmap table, horizontal metrics, glyph count, units per em, glyph locations) with the glyph
// lookups that the rendered-glyph and CIDSet checks ask for, and one lookup in one cmap subtable.
// It reads programs and knows nothing of the font dictionaries (fonts/truetype_fonts.hpp reads
// those). Nothing here fails on bad data: a missing or short table, an unreadable subtable or a
// value out of range gives no answer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/error.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/interval_map.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// One cmap subtable, read once: formats 4, 12 and 13 are searched by binary search, the others
// are read in place. It borrows the cmap table's bytes.
class CmapSubtable {
 public:
  CmapSubtable(std::string_view cmap, std::uint32_t offset);
  // The glyph id of `code_point`: none for no mapping, glyph 0 or an unreadable subtable.
  std::optional<std::uint16_t> glyph_index(std::uint32_t code_point) const;

 private:
  std::string_view cmap_;
  std::uint32_t offset_ = 0;
  std::optional<std::uint16_t> format_;
  std::vector<std::uint16_t> ends_maximum_;  // format 4: running maximum of the endCodes
  IntervalMap<std::uint32_t> groups_;        // formats 12, 13: the first group of each code
};

class RawTrueType {
 public:
  // None unless the bytes are at least 12 long and begin with 00 01 00 00, "true" or "OTTO".
  // The view borrows `program`.
  static std::optional<RawTrueType> parse(std::string_view program);

  std::optional<std::uint16_t> glyph_index(std::uint32_t character) const;
  std::optional<std::uint16_t> glyph_index_for_symbolic_byte(std::uint8_t byte) const;
  bool glyph_is_present(std::uint16_t glyph) const;
  // The glyph's description draws outlines: its span in glyf (by loca) lies inside the table,
  // holds the glyph header and a number of contours other than 0 (negative for a composite
  // glyph). A subsetter keeps every glyph id and empties the descriptions it drops, so a dropped
  // glyph, like a blank one, has none. False unless `has_glyph_locations`.
  bool glyph_has_outlines(std::uint16_t glyph) const;
  // loca and glyf are there and head names a loca format (short or long offsets).
  bool has_glyph_locations() const { return loca && glyf && loca_entry_size != 0; }
  std::optional<std::uint16_t> glyph_hor_advance(std::uint16_t glyph) const;
  // The advance in thousandths of text space (advance x 1000 / unitsPerEm); none without an
  // advance or without unitsPerEm.
  std::optional<double> glyph_width(std::uint16_t glyph) const;

  std::optional<std::string_view> cmap;
  std::optional<std::string_view> hmtx;
  std::optional<std::uint16_t> number_of_h_metrics;
  std::optional<std::uint32_t> glyph_count;
  std::optional<std::uint16_t> units_per_em;
  std::optional<std::string_view> loca;
  std::optional<std::string_view> glyf;
  std::uint8_t loca_entry_size = 0;  // 2 (offsets halved) or 4; 0 for another head format

  // The cmap's encoding records, in file order: (platform, encoding, subtable offset).
  struct EncodingRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint32_t offset = 0;
  };
  std::size_t encoding_record_count() const;
  EncodingRecord encoding_record(std::size_t index) const;

 private:
  // Each distinct subtable once, and the order in which the lookups ask them.
  struct CmapLookups {
    std::vector<CmapSubtable> subtables;
    std::vector<std::size_t> unicode;                   // subtables, in record order
    std::vector<std::pair<std::size_t, bool>> symbolic;  // subtable, read as (3,0)
  };
  void index_cmap();
  std::shared_ptr<const CmapLookups> cmap_lookups;
};

// An embedded TrueType program, read once per stream: its bytes and the view over them (none when
// they do not open as an sfnt program).
struct TrueTypeProgram {
  std::shared_ptr<const std::string> bytes;
  std::optional<RawTrueType> view;
};
// The program of a /FontFile2 (or OpenType) stream. Errors: those of `FontStreams::bytes`.
PdfResult<std::shared_ptr<const TrueTypeProgram>> truetype_program(
    FontStreams& streams, const platform::PdfStream& stream);
// At least 12 bytes beginning with the tag 00 01 00 00, "true" or "OTTO". Collections ("ttcf"),
// WOFF, WOFF2 and other tags are no sfnt program here.
bool has_sfnt_tag(std::string_view program);
// A program that counts as embedded: the tag as above and head, hhea and maxp tables that lie
// inside the program.
bool is_sfnt_program(std::string_view program);

// The table tagged `tag` of an sfnt program, when it lies inside the program.
std::optional<std::string_view> sfnt_table(std::string_view program, std::string_view tag);

// One lookup in the cmap subtable at `offset` of the cmap table `cmap`: the glyph id, none for
// no mapping, glyph 0 or an unreadable subtable. Formats 0, 2, 4, 6, 10, 12 and 13.
std::optional<std::uint16_t> cmap_glyph_index(std::string_view cmap, std::uint32_t offset,
                                              std::uint32_t code_point);

}  // namespace vorn::font_embedding
