/*
 * Reads an embedded sfnt font program in place from its bytes: it finds tables through the table
 * directory, parses cmap subtables and answers glyph-mapping, outline and advance-width questions.
 * `RawTrueType::parse` keeps views of the cmap, hmtx, loca and glyf tables plus values read from
 * hhea, head and maxp, then calls `index_cmap`. That builds one `CmapSubtable` per distinct offset
 * and two ordered search lists, one for Unicode characters and one for symbolic single bytes.
 * Reads go through bounds-checked big-endian readers, so malformed data yields none rather than an
 * error. `truetype_program` keeps one parsed program per stream in `FontStreams`, holding the
 * bytes next to the views taken from them.
 */
#include "fonts/truetype_program.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "base/big_endian.hpp"
#include "fonts/font_streams.hpp"

namespace vorn::font_embedding {
namespace {

// Big-endian readers that answer none past the end of `bytes`.
std::optional<std::uint16_t> u16(std::string_view bytes, std::uint64_t at) {
  const auto value = big_endian::checked_at(bytes, at, 2);
  return value ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*value)) : std::nullopt;
}
std::optional<std::uint32_t> u32(std::string_view bytes, std::uint64_t at) {
  const auto value = big_endian::checked_at(bytes, at, 4);
  return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

// Glyph 0 and ids above 0xFFFF count as no glyph, so a code that maps to .notdef is reported as
// unmapped.
std::optional<std::uint16_t> glyph(std::uint32_t id) {
  if (id == 0 || id > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(id);
}

std::optional<std::uint16_t> format2(std::string_view cmap, std::uint32_t s,
                                     std::uint32_t code_point) {
  // The high byte picks one of the 256 two-byte subHeaderKeys at s+6; a code below 0x100 is a
  // single byte and uses subheader 0.
  if (code_point > 0xFFFF) return std::nullopt;
  std::uint32_t key = 0;
  if (code_point >= 0x100) {
    const auto entry = u16(cmap, std::uint64_t{s} + 6 + 2 * (code_point >> 8));
    if (!entry) return std::nullopt;
    // The key is the byte offset of an 8-byte subheader; masking to a multiple of 8 keeps it on a
    // subheader boundary.
    key = *entry & 0xFFF8U;
  }
  // Subheaders start past the 6-byte header and the 512 bytes of keys: 6 + 2 * 256 = 518. Code
  // 0x8141 reads its key at s + 6 + 2 * 0x81 = s + 264, then looks up low byte 0x41 in that
  // subheader.
  const std::uint64_t subheader = std::uint64_t{s} + 518 + key;
  const auto first_code = u16(cmap, subheader);
  const auto entry_count = u16(cmap, subheader + 2);
  const auto id_delta = u16(cmap, subheader + 4);
  const auto id_range_offset = u16(cmap, subheader + 6);
  if (!first_code || !entry_count || !id_delta || !id_range_offset) return std::nullopt;
  // A subheader whose range would pass 0xFFFF is rejected whole.
  if (std::uint32_t{*first_code} + *entry_count > 0xFFFF) return std::nullopt;
  const std::uint32_t c = code_point & 0xFF;
  if (c < *first_code || c >= std::uint32_t{*first_code} + *entry_count) return std::nullopt;
  // idRangeOffset counts from its own field at subheader + 6.
  const auto entry = u16(cmap, subheader + 6 + *id_range_offset + 2 * (c - *first_code));
  if (!entry || *entry == 0) return std::nullopt;
  // A nonzero entry is shifted by idDelta modulo 65536.
  return glyph((*entry + *id_delta) & 0xFFFFU);
}

// Format 4: the segment of a code is the first whose endCode is not below it; the running
// maximum of the endCodes is ascending, so a binary search over it finds that segment. Segments
// whose endCode cannot be read end the list.
std::optional<std::uint16_t> format4(const std::vector<std::uint16_t>& ends_maximum,
                                     std::string_view cmap, std::uint64_t s,
                                     std::uint32_t code_point) {
  if (code_point > 0xFFFF) return std::nullopt;
  // endCodes 0x7F, 0x20, 0xFFFF give maxima 0x7F, 0x7F, 0xFFFF; code 0x50 finds index 0 and code
  // 0x100 finds index 2.
  const auto found = std::ranges::lower_bound(ends_maximum, code_point);
  if (found == ends_maximum.end()) return std::nullopt;
  // Not negative: `found` lies in `ends_maximum`.
  const auto i = static_cast<std::uint64_t>(found - ends_maximum.begin());
  // The dereference holds because a nonempty `ends_maximum` means segCountX2 was read.
  const std::uint64_t segments = *u16(cmap, s + 6) / 2;
  // endCodes start at s+14; startCodes follow them and the 2-byte reservedPad, then idDeltas and
  // idRangeOffsets, each 2 * segments bytes.
  const std::uint64_t starts = s + 14 + 2 * segments + 2;
  const std::uint64_t deltas = starts + 2 * segments;
  const std::uint64_t range_offsets = deltas + 2 * segments;
  const auto start = u16(cmap, starts + 2 * i);
  const auto delta = u16(cmap, deltas + 2 * i);
  const auto range_offset = u16(cmap, range_offsets + 2 * i);
  // A code below the segment's start falls in a gap and is unmapped.
  if (!start || !delta || !range_offset || *start > code_point) return std::nullopt;
  // Start 0x20 with delta 0xFFE3 maps code 0x41 to (0x41 + 0xFFE3) & 0xFFFF = 0x24.
  if (*range_offset == 0) return glyph((code_point + *delta) & 0xFFFFU);
  // idRangeOffset is relative to its own slot, so glyphIdArray is addressed from range_offsets + 2
  // * i.
  const auto entry = u16(cmap, range_offsets + 2 * i + *range_offset + 2 * (code_point - *start));
  if (!entry || *entry == 0) return std::nullopt;
  return glyph((*entry + *delta) & 0xFFFFU);
}

std::vector<std::uint16_t> format4_ends_maximum(std::string_view cmap, std::uint64_t s) {
  std::vector<std::uint16_t> maximum;
  const auto seg_count_x2 = u16(cmap, s + 6);
  if (!seg_count_x2) return maximum;
  const std::uint32_t segments = *seg_count_x2 / 2;
  // The running maximum keeps the vector ascending for `lower_bound` even when endCodes are out of
  // order.
  std::uint16_t running = 0;
  for (std::uint32_t i = 0; i < segments; ++i) {
    const auto end = u16(cmap, s + 14 + 2 * std::uint64_t{i});
    if (!end) break;
    running = std::max(running, *end);
    maximum.push_back(running);
  }
  return maximum;
}

// Formats 12 and 13: the first group (in file order) that holds the code gives the glyph. Groups
// that cannot be read end the list.
IntervalMap<std::uint32_t> group_index(std::string_view cmap, std::uint64_t s) {
  IntervalMap<std::uint32_t> index;
  const auto count = u32(cmap, s + 12);
  std::vector<std::uint32_t> readable;
  // An unreadable numGroups gives an empty index.
  for (std::uint64_t i = 0; count && i < *count; ++i) {
    const std::uint64_t group = s + 16 + 12 * i;
    // Groups are 12 bytes after the 16-byte header: startCharCode, endCharCode and startGlyphID at
    // +0, +4 and +8.
    if (!u32(cmap, group) || !u32(cmap, group + 4) || !u32(cmap, group + 8)) break;
    readable.push_back(static_cast<std::uint32_t>(i));
  }
  // Painted from the last group back, so that the first group holding a code is the one kept.
  for (auto it = readable.rbegin(); it != readable.rend(); ++it) {
    const std::uint64_t group = s + 16 + 12 * std::uint64_t{*it};
    // These reads succeed because only groups found readable above reach this loop.
    const auto start = *u32(cmap, group);
    const auto end = *u32(cmap, group + 4);
    // A group whose start is past its end maps nothing.
    if (start <= end) index.paint(start, end, *it);
  }
  index.freeze();
  return index;
}

std::optional<std::uint16_t> groups(const IntervalMap<std::uint32_t>& index, std::string_view cmap,
                                    std::uint64_t s, std::uint32_t code_point, bool constant) {
  const auto* piece = index.find(code_point);
  if (piece == nullptr) return std::nullopt;
  const std::uint64_t group = s + 16 + 12 * std::uint64_t{piece->payload};
  // The dereferences hold because the index stores only readable groups.
  const auto start = *u32(cmap, group);
  const auto first = *u32(cmap, group + 8);
  if (constant) return glyph(first);
  // A group 0x4E00 to 0x4EFF starting at glyph 100 maps code 0x4E05 to 105; ids past 0xFFFF give
  // none.
  const std::uint64_t id = std::uint64_t{first} + (code_point - start);
  return id > 0xFFFF ? std::nullopt : glyph(static_cast<std::uint32_t>(id));
}

}  // namespace

std::optional<std::string_view> sfnt_table(std::string_view program, std::string_view tag) {
  // numTables sits at offset 4, and 16-byte records (tag, checksum, offset, length) start at
  // offset 12; the whole directory must fit in the program.
  const auto tables = u16(program, 4);
  if (!tables || 12 + 16 * std::uint64_t{*tables} > program.size()) return std::nullopt;
  for (std::uint32_t i = 0; i < *tables; ++i) {
    const std::uint64_t record = 12 + 16 * std::uint64_t{i};
    // The first record with the tag wins; if its range passes the end of the program, none is
    // returned and later records are not tried.
    if (program.substr(record, 4) != tag) continue;
    const auto offset = u32(program, record + 8);
    const auto length = u32(program, record + 12);
    if (!offset || !length || std::uint64_t{*offset} + *length > program.size())
      return std::nullopt;
    return program.substr(*offset, *length);
  }
  return std::nullopt;
}

CmapSubtable::CmapSubtable(std::string_view cmap, std::uint32_t offset)
    : cmap_(cmap), offset_(offset) {
  // Offset 0 or an offset past the table leaves `format_` unset, so each lookup answers none.
  if (offset == 0 || offset >= cmap.size()) return;
  const auto format = u16(cmap, offset);
  if (!format) return;
  format_ = *format;
  if (format_ == 4) ends_maximum_ = format4_ends_maximum(cmap, offset);
  // Formats 4, 12 and 13 build a search index once; the other formats read the table on each
  // lookup.
  if (format_ == 12 || format_ == 13) groups_ = group_index(cmap, offset);
}

std::optional<std::uint16_t> CmapSubtable::glyph_index(std::uint32_t code_point) const {
  if (!format_) return std::nullopt;
  const std::uint64_t s = offset_;
  const std::string_view cmap = cmap_;
  switch (*format_) {
    case 0: {
      // Format 0 holds 256 one-byte glyph ids starting at s+6.
      if (code_point > 0xFF || s + 6 + code_point >= cmap.size()) return std::nullopt;
      return glyph(static_cast<std::uint8_t>(cmap[s + 6 + code_point]));
    }
    case 2: return format2(cmap, offset_, code_point);
    case 4: return format4(ends_maximum_, cmap, s, code_point);
    case 6: {
      // Format 6: firstCode at +6, entryCount at +8, ids from +10.
      const auto first = u16(cmap, s + 6);
      const auto count = u16(cmap, s + 8);
      if (!first || !count || code_point < *first || code_point >= std::uint32_t{*first} + *count)
        return std::nullopt;
      const auto entry = u16(cmap, s + 10 + 2 * std::uint64_t{code_point - *first});
      return entry ? glyph(*entry) : std::nullopt;
    }
    case 10: {
      // Format 10: 32-bit startCharCode at +12 and numChars at +16, ids from +20; the subtraction
      // happens only once code_point >= first.
      const auto first = u32(cmap, s + 12);
      const auto count = u32(cmap, s + 16);
      if (!first || !count || code_point < *first || code_point - *first >= *count)
        return std::nullopt;
      const auto entry = u16(cmap, s + 20 + 2 * std::uint64_t{code_point - *first});
      return entry ? glyph(*entry) : std::nullopt;
    }
    case 12: return groups(groups_, cmap, s, code_point, false);
    case 13: return groups(groups_, cmap, s, code_point, true);
    default: return std::nullopt;
  }
}

std::optional<std::uint16_t> cmap_glyph_index(std::string_view cmap, std::uint32_t offset,
                                              std::uint32_t code_point) {
  // Builds the subtable, including any format 4, 12 or 13 index, on every call.
  return CmapSubtable(cmap, offset).glyph_index(code_point);
}

bool has_sfnt_tag(std::string_view program) {
  if (program.size() < 12) return false;
  const auto tag = program.substr(0, 4);
  // Checks only the leading tag and a 12-byte minimum; `is_sfnt_program` also demands head, hhea
  // and maxp.
  return tag == std::string_view("\x00\x01\x00\x00", 4) || tag == "true" || tag == "OTTO";
}

bool is_sfnt_program(std::string_view program) {
  return has_sfnt_tag(program) && sfnt_table(program, "head") && sfnt_table(program, "hhea") &&
         sfnt_table(program, "maxp");
}

std::optional<RawTrueType> RawTrueType::parse(std::string_view program) {
  // Only a bad tag fails the parse; a missing table just leaves its field empty.
  if (!has_sfnt_tag(program)) return std::nullopt;
  RawTrueType font;
  if (const auto cmap = sfnt_table(program, "cmap"); cmap && cmap->size() >= 4) {
    const auto records = u16(*cmap, 2);
    // The cmap is kept only if its header and all 8-byte encoding records fit, which
    // `encoding_record_count` and `encoding_record` rely on.
    if (records && 4 + 8 * std::uint64_t{*records} <= cmap->size()) font.cmap = cmap;
  }
  font.index_cmap();
  font.hmtx = sfnt_table(program, "hmtx");
  if (const auto hhea = sfnt_table(program, "hhea"); hhea && hhea->size() >= 36) {
    // numberOfHMetrics is read at hhea+34 and unitsPerEm at head+18; zero is treated as absent.
    if (const auto value = u16(*hhea, 34); value && *value != 0) font.number_of_h_metrics = value;
  }
  const auto head = sfnt_table(program, "head");
  if (head && head->size() >= 20) {
    if (const auto value = u16(*head, 18); value && *value != 0) font.units_per_em = value;
  }
  if (head && head->size() >= 52) {
    const auto format = *u16(*head, 50);
    // indexToLocFormat 0 gives 2-byte entries, 1 gives 4-byte entries, and any other value gives
    // 0.
    font.loca_entry_size = format == 0 ? 2 : format == 1 ? 4 : 0;
  }
  font.loca = sfnt_table(program, "loca");
  font.glyf = sfnt_table(program, "glyf");
  if (const auto maxp = sfnt_table(program, "maxp"); maxp && maxp->size() >= 6) {
    // maxp numGlyphs wins; otherwise loca has one entry more than there are glyphs, so 44 bytes of
    // 4-byte entries give 10 glyphs.
    font.glyph_count = *u16(*maxp, 4);
  } else if (const std::size_t entry = font.loca_entry_size; entry != 0 && font.loca) {
    if (font.loca->size() % entry == 0 && font.loca->size() >= entry)
      font.glyph_count = font.loca->size() / entry - 1;
  }
  // As a last resort hmtx is split into numberOfHMetrics 4-byte records plus 2-byte side bearings:
  // n = 3 and 20 bytes give 3 + (20 - 12) / 2 = 7.
  if (!font.glyph_count && font.number_of_h_metrics && font.hmtx) {
    const std::uint64_t n = *font.number_of_h_metrics;
    const std::uint64_t length = font.hmtx->size();
    if (length % 2 == 0 && length >= 4 * n)
      font.glyph_count = static_cast<std::uint32_t>(n + (length - 4 * n) / 2);
  }
  return font;
}

std::size_t RawTrueType::encoding_record_count() const { return cmap ? *u16(*cmap, 2) : 0; }

RawTrueType::EncodingRecord RawTrueType::encoding_record(std::size_t index) const {
  const std::uint64_t at = 4 + 8 * std::uint64_t{index};
  // Requires a cmap and index < encoding_record_count(); records are 8 bytes each from offset 4.
  return {*u16(*cmap, at), *u16(*cmap, at + 2), *u32(*cmap, at + 4)};
}

void RawTrueType::index_cmap() {
  auto lookups = std::make_shared<CmapLookups>();
  // Records that share a subtable (and, for symbolic lookups, the (3,0) reading) give the same
  // answer as the first of them, which missed already: only the first is kept, in file order.
  std::map<std::uint32_t, std::size_t> by_offset;
  std::set<std::uint32_t> unicode_seen;
  std::set<std::pair<std::uint32_t, bool>> symbolic_seen;
  for (std::size_t i = 0; i < encoding_record_count(); ++i) {
    const auto record = encoding_record(i);
    // `place` gives this offset's subtable index whether it was just added or seen before.
    const auto [place, added] = by_offset.try_emplace(record.offset, lookups->subtables.size());
    if (added) lookups->subtables.emplace_back(*cmap, record.offset);
    const bool symbol = record.platform == 3 && record.encoding == 0;
    // One entry per (offset, is-(3,0)) pair, so a subtable reached both as (3,0) and through
    // another record is tried both ways.
    if (symbolic_seen.emplace(record.offset, symbol).second)
      lookups->symbolic.emplace_back(place->second, symbol);
    // Platforms 0, 1 and 3 feed Unicode lookups, except (3,0); platform 2 and platforms above 3
    // are left out.
    if (record.platform > 3 || record.platform == 2 || symbol) continue;
    if (unicode_seen.insert(record.offset).second) lookups->unicode.push_back(place->second);
  }
  cmap_lookups = std::move(lookups);
}

std::optional<std::uint16_t> RawTrueType::glyph_index(std::uint32_t character) const {
  if (!cmap_lookups) return std::nullopt;
  for (const auto subtable : cmap_lookups->unicode) {
    // The first subtable in record order that maps the character wins.
    if (const auto found = cmap_lookups->subtables[subtable].glyph_index(character)) return found;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> RawTrueType::glyph_index_for_symbolic_byte(std::uint8_t byte) const {
  if (!cmap_lookups) return std::nullopt;
  for (const auto& [subtable, symbol] : cmap_lookups->symbolic) {
    const auto& lookup = cmap_lookups->subtables[subtable];
    if (symbol) {
      // A (3,0) subtable is tried in the 0xF000 range first and then with the plain byte: byte
      // 0x41 tries 0xF041, then 0x41.
      if (const auto found = lookup.glyph_index(0xF000U + byte)) return found;
    }
    if (const auto found = lookup.glyph_index(byte)) return found;
  }
  return std::nullopt;
}

bool RawTrueType::glyph_is_present(std::uint16_t glyph_id) const {
  // Ids 0 to count - 1 are present; without a count no glyph is.
  return glyph_count && glyph_id < *glyph_count;
}

bool RawTrueType::glyph_has_outlines(std::uint16_t glyph_id) const {
  if (!has_glyph_locations()) return false;
  // Glyph i's data runs from loca entry i to entry i + 1.
  const std::uint64_t at = std::uint64_t{glyph_id} * loca_entry_size;
  std::optional<std::uint64_t> start;
  std::optional<std::uint64_t> end;
  if (loca_entry_size == 2) {
    // Short offsets are stored halved.
    if (const auto value = u16(*loca, at)) start = std::uint64_t{*value} * 2;
    if (const auto value = u16(*loca, at + 2)) end = std::uint64_t{*value} * 2;
  } else {
    start = u32(*loca, at);
    end = u32(*loca, at + 4);
  }
  // The glyph header: numberOfContours and the bounding box, 10 bytes.
  constexpr std::uint64_t kGlyphHeader = 10;
  // A range shorter than the 10-byte header, reversed, or past glyf means no outlines, so empty
  // glyphs answer false.
  if (!start || !end || *end < *start || *end - *start < kGlyphHeader || *end > glyf->size())
    return false;
  const auto contours = u16(*glyf, *start);
  // numberOfContours is read unsigned, so a composite glyph's negative count is nonzero and counts
  // as outlined.
  return contours && *contours != 0;
}

std::optional<std::uint16_t> RawTrueType::glyph_hor_advance(std::uint16_t glyph_id) const {
  if (!glyph_is_present(glyph_id) || !number_of_h_metrics || !hmtx) return std::nullopt;
  // Glyphs past numberOfHMetrics share the last advance: with n = 3, glyph 5 reads record 2 at
  // offset 8.
  const std::uint32_t index = std::min<std::uint32_t>(glyph_id, *number_of_h_metrics - 1U);
  return u16(*hmtx, 4 * std::uint64_t{index});
}

std::optional<double> RawTrueType::glyph_width(std::uint16_t glyph_id) const {
  const auto advance = glyph_hor_advance(glyph_id);
  if (!advance || !units_per_em) return std::nullopt;
  // Scaled to 1000 units per em: advance 1024 at 2048 units per em gives 500.
  return static_cast<double>(*advance) * 1000.0 / static_cast<double>(*units_per_em);
}

PdfResult<std::shared_ptr<const TrueTypeProgram>> truetype_program(
    FontStreams& streams, const platform::PdfStream& stream) {
  return streams.parsed<TrueTypeProgram>(
      &stream, ParsedKind::TrueType, [&]() -> PdfResult<std::shared_ptr<const TrueTypeProgram>> {
        // The loader runs through `streams.parsed`, keyed by this stream and
        // `ParsedKind::TrueType`; a byte-reading error is returned unchanged.
        auto bytes = streams.bytes(stream);
        if (!bytes) return std::unexpected(bytes.error());
        auto program = std::make_shared<TrueTypeProgram>();
        program->bytes = std::move(*bytes);
        // The views point into the bytes held by the same object, so they stay valid for as long
        // as it lives.
        program->view = RawTrueType::parse(*program->bytes);
        return program;
      });
}

}  // namespace vorn::font_embedding
