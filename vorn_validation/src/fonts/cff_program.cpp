/*
 * Parses a CFF font program far enough to map byte codes, glyph names and CIDs to glyph ids and to
 * compute glyph widths. parse_cff_program walks the header and the Name, Top DICT, String and
 * Global Subr INDEXes, each starting where the previous one ends. It then reads the CharStrings
 * INDEX, the charset, the encoding, and the Font and Private DICTs into a ParsedCffProgram.
 * glyph_width picks a glyph's Font DICT and runs its charstring with that DICT's widths and
 * subroutines. cff_program obtains a CachedCffProgram through FontStreams, whose parsed() parses
 * on first use and keeps that result, failure included.
 */
#include "fonts/cff_program.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "base/big_endian.hpp"
#include "base/utf8.hpp"
#include "document/font_encodings.hpp"
#include "fonts/cff_charstring.hpp"
#include "fonts/cff_tables.hpp"

namespace vorn::font_embedding {
namespace {

// The string id that StandardEncoding gives `code` (0 for none): the place of the code's
// StandardEncoding glyph name among the standard strings.
std::uint16_t standard_encoding_sid(std::size_t code) {
  // Built once on first use. A code whose StandardEncoding name is absent, or is not a standard
  // string, keeps 0.
  static const std::array<std::uint16_t, 256> sids = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::size_t index = 0; index < table.size(); ++index) {
      const auto name = font_encodings::glyph_name(font_encodings::PredefinedEncoding::Standard,
                                                   static_cast<std::uint8_t>(index));
      if (!name) continue;
      const auto found = std::ranges::find(cff_tables::kStandardStrings, *name);
      if (found != cff_tables::kStandardStrings.end())
        table[index] = static_cast<std::uint16_t>(found - cff_tables::kStandardStrings.begin());
    }
    return table;
  }();
  // code must be below 256; every caller loops over 0 to 255.
  return sids[code];
}

// Operator keys looked up in the parsed Top and Private DICTs.
constexpr std::uint16_t kCharset = 15;
constexpr std::uint16_t kEncoding = 16;
constexpr std::uint16_t kCharStrings = 17;
constexpr std::uint16_t kPrivate = 18;
constexpr std::uint16_t kSubrs = 19;
constexpr std::uint16_t kDefaultWidthX = 20;
constexpr std::uint16_t kNominalWidthX = 21;
constexpr std::uint16_t kFontMatrix = 1207;
constexpr std::uint16_t kRos = 1230;
constexpr std::uint16_t kFdArray = 1236;
constexpr std::uint16_t kFdSelect = 1237;

using big_endian::checked_at;

// Per glyph id, the string id (name-keyed) or CID (CID-keyed) that the charset gives; glyph 0 is
// .notdef. None when the charset data ends before every glyph is covered.
std::optional<std::vector<std::uint16_t>> read_charset(std::string_view program,
                                                       const CffDict& top, std::size_t count) {
  // Glyph 0 keeps id 0, and so does any glyph a predefined charset does not reach.
  std::vector<std::uint16_t> ids(count, 0);
  const std::size_t offset = cff_dict_offset(top, kCharset).value_or(0);
  // Offsets 0, 1 and 2 name the predefined ISOAdobe, Expert and ExpertSubset charsets rather than
  // positions in the program. ISOAdobe maps glyph g to string id g for g up to 228.
  if (offset <= 2) {
    const auto* table = offset == 1 ? cff_tables::kExpertCharset.data()
                        : offset == 2 ? cff_tables::kExpertSubsetCharset.data()
                                      : nullptr;
    const std::size_t size = offset == 1   ? cff_tables::kExpertCharset.size()
                             : offset == 2 ? cff_tables::kExpertSubsetCharset.size()
                                           : 228;
    for (std::size_t glyph = 1; glyph < count && glyph <= size; ++glyph)
      ids[glyph] = table ? table[glyph - 1] : static_cast<std::uint16_t>(glyph);
    return ids;
  }
  // Format 0 lists one two-byte id per glyph. Formats 1 and 2 list ranges as a first id plus a
  // count of further ids, stored in 1 or 2 bytes.
  const auto format = checked_at(program, offset, 1);
  if (!format || *format > 2) return std::nullopt;
  std::size_t at = offset + 1;
  std::size_t glyph = 1;
  // Entries are read until every glyph is covered. Running past the program's end makes the whole
  // charset unreadable.
  while (glyph < count) {
    const auto first = checked_at(program, at, 2);
    if (!first) return std::nullopt;
    if (*format == 0) {
      ids[glyph++] = static_cast<std::uint16_t>(*first);
      at += 2;
      continue;
    }
    const std::size_t left_size = *format == 1 ? 1 : 2;
    const auto left = checked_at(program, at + 2, left_size);
    if (!left) return std::nullopt;
    // A range covers first through first + left. For example, first 100 and left 2 give three
    // glyphs the ids 100, 101 and 102.
    for (std::uint64_t k = 0; k <= *left && glyph < count; ++k)
      ids[glyph++] = static_cast<std::uint16_t>(*first + k);
    at += 2 + left_size;
  }
  return ids;
}

// The name of string id `sid`: a standard string or an entry of the String INDEX.
std::optional<std::string> string_for(std::string_view program, const CffIndex& strings,
                                      std::uint16_t sid) {
  // For example, an sid equal to the number of standard strings plus 3 names String INDEX entry 3.
  if (sid < cff_tables::kStandardStrings.size())
    return std::string(cff_tables::kStandardStrings[sid]);
  const std::size_t index = sid - cff_tables::kStandardStrings.size();
  if (index >= strings.size()) return std::nullopt;
  return std::string(strings.object(program, index));
}

// The glyph each code gets from a custom encoding at `offset`; none when the data is unreadable.
std::optional<std::array<std::optional<std::uint16_t>, 256>> custom_encoding(
    std::string_view program, std::size_t offset, std::size_t count,
    const std::unordered_map<std::uint16_t, std::uint16_t>& glyph_by_sid) {
  // The format byte's high bit says that supplements follow, and its low seven bits give format 0
  // (single codes) or format 1 (code ranges).
  std::array<std::optional<std::uint16_t>, 256> codes{};
  const auto format = checked_at(program, offset, 1);
  const auto entries = checked_at(program, offset + 1, 1);
  if (!format || !entries || (*format & 0x7F) > 1) return std::nullopt;
  std::size_t at = offset + 2;
  // Glyphs are numbered from 1 because .notdef takes no code. Codes that would map to glyphs at or
  // beyond count stay unset.
  std::size_t glyph = 1;
  for (std::uint64_t i = 0; i < *entries; ++i) {
    const auto first = checked_at(program, at, 1);
    if (!first) return std::nullopt;
    std::uint64_t left = 0;  // format 0 lists single codes, format 1 ranges of codes
    if ((*format & 0x7F) == 1) {
      const auto range = checked_at(program, at + 1, 1);
      if (!range) return std::nullopt;
      left = *range;
    }
    for (std::uint64_t code = *first; code <= *first + left && code < 256; ++code, ++glyph)
      if (glyph < count) codes[code] = static_cast<std::uint16_t>(glyph);
    // Each entry is 1 byte in format 0, or 2 bytes in format 1 (first code and count).
    at += (*format & 0x7F) == 0 ? 1U : 2U;
  }
  if ((*format & 0x80) == 0) return codes;
  const auto supplements = checked_at(program, at, 1);
  if (!supplements) return std::nullopt;
  // Each supplement is 3 bytes: a code, then a two-byte sid. A supplement overrides the code's
  // glyph only when some glyph has that sid.
  for (std::uint64_t i = 0; i < *supplements; ++i) {
    const auto code = checked_at(program, at + 1 + 3 * i, 1);
    const auto sid = checked_at(program, at + 2 + 3 * i, 2);
    if (!code || !sid) return std::nullopt;
    if (const auto found = glyph_by_sid.find(static_cast<std::uint16_t>(*sid));
        found != glyph_by_sid.end())
      codes[*code] = found->second;
  }
  return codes;
}

// The program's encoding of each code, falling back to the code's StandardEncoding string id.
std::array<std::optional<std::uint16_t>, 256> read_encoding(
    std::string_view program, const CffDict& top, std::size_t count,
    const std::unordered_map<std::uint16_t, std::uint16_t>& glyph_by_sid) {
  // Sid 0 never maps, so codes StandardEncoding leaves undefined stay without a glyph.
  const auto glyph_of_sid = [&](std::uint16_t sid) -> std::optional<std::uint16_t> {
    const auto found = sid == 0 ? glyph_by_sid.end() : glyph_by_sid.find(sid);
    return found == glyph_by_sid.end() ? std::nullopt : std::optional(found->second);
  };
  std::array<std::optional<std::uint16_t>, 256> codes{};
  const std::size_t offset = cff_dict_offset(top, kEncoding).value_or(0);
  // Offset 0 is StandardEncoding, offset 1 is ExpertEncoding, and a larger value is the position
  // of a custom encoding. An unreadable custom encoding leaves every code to the StandardEncoding
  // fallback below.
  if (offset == 1) {
    for (std::size_t code = 0; code < 256; ++code)
      codes[code] = glyph_of_sid(cff_tables::kExpertEncoding[code]);
  } else if (offset > 1) {
    codes = custom_encoding(program, offset, count, glyph_by_sid).value_or(codes);
  }
  // The fallback fills only codes the program's encoding left empty.
  for (std::size_t code = 0; code < 256; ++code)
    if (!codes[code]) codes[code] = glyph_of_sid(standard_encoding_sid(code));
  return codes;
}

// The Private DICTs of one program, each range of bytes read once, however many Font DICTs name
// it. Ranges read may together cover at most the program's size, which ranges that do not
// overlap never pass: a Private DICT beyond that reads as absent, so that Font DICTs naming
// overlapping ranges of one large DICT do not read it hundreds of times.
class PrivateDicts {
 public:
  using FontDict = ParsedCffProgram::FontDict;
  explicit PrivateDicts(std::string_view program) : program_(program) {}

  // `font` with the pieces of the Private DICT of `size` bytes at `offset` (both within the
  // program), or unchanged past the budget.
  void read(std::size_t offset, std::size_t size, FontDict& font) {
    // Ranges are keyed by (offset, size), so Font DICTs naming the same range share one parse.
    auto [found, added] = read_.try_emplace({offset, size});
    if (added) {
      // bytes_read_ never exceeds the program size, so the subtraction cannot wrap. A refused
      // range is erased and refused again on every later request, because the total only grows.
      // The font then keeps has_private false.
      if (size > program_.size() - bytes_read_) {
        read_.erase(found);
        return;
      }
      bytes_read_ += size;
      found->second = pieces(offset, size);
    }
    // The scale comes from the Font DICT's FontMatrix, not from the Private DICT, so it survives
    // the copy of the shared pieces.
    const auto scale = font.scale;
    font = found->second;
    font.scale = scale;
  }

 private:
  FontDict pieces(std::size_t at, std::size_t size) const {
    // Missing widths read as 0. Subrs is an offset from the Private DICT's start, and is used only
    // if it stays within the program.
    const auto private_dict = cff_dict(program_.substr(at, size));
    FontDict font;
    font.has_private = true;
    font.nominal_width = cff_dict_number(private_dict, kNominalWidthX).value_or(0);
    font.default_width = cff_dict_number(private_dict, kDefaultWidthX).value_or(0);
    if (const auto subrs = cff_dict_offset(private_dict, kSubrs);
        subrs && *subrs <= program_.size() - at)
      font.local_subrs = cff_index(program_, at + *subrs);
    return font;
  }

  std::string_view program_;
  std::map<std::pair<std::size_t, std::size_t>, FontDict> read_;
  std::size_t bytes_read_ = 0;
};

// The width pieces of a Font DICT (or a name-keyed program's Top DICT); `outer_scale` is the Top
// DICT's FontMatrix scale when a Font DICT's own FontMatrix is to be combined with it.
ParsedCffProgram::FontDict read_font_dict(std::string_view program, const CffDict& dict,
                                          std::optional<double> outer_scale,
                                          double default_scale, PrivateDicts& privates) {
  ParsedCffProgram::FontDict font;
  const auto matrix = cff_dict_number(dict, kFontMatrix);
  // A Font DICT's own FontMatrix number is multiplied by the Top DICT's. Without one,
  // default_scale applies: 0.001, or in CID-keyed programs the Top DICT's number when it has one.
  font.scale = matrix ? *matrix * outer_scale.value_or(1.0) : default_scale;
  const auto entry = dict.find(kPrivate);
  // The Private operator takes two operands, the size then the offset. With fewer, the font has no
  // Private DICT and no width.
  if (entry == dict.end() || entry->second.size() < 2) return font;
  const double size = std::trunc(entry->second[0]);
  const double offset = std::trunc(entry->second[1]);
  // The negated comparisons also reject NaN, and the bound ensures the range lies within the
  // program, as PrivateDicts::read requires.
  if (!(size >= 0) || !(offset >= 0) || offset + size > static_cast<double>(program.size()))
    return font;
  privates.read(static_cast<std::size_t>(offset), static_cast<std::size_t>(size), font);
  return font;
}

// A name-keyed program has one Font DICT, its Top DICT. A CID-keyed one has at most the first 256
// FDArray entries, and none when FDArray or FDSelect is missing or unreadable, which leaves every
// glyph without a width.
void read_font_dicts(std::string_view program, const CffDict& top, ParsedCffProgram& parsed) {
  const auto top_matrix = cff_dict_number(top, kFontMatrix);
  PrivateDicts privates(program);
  if (!parsed.cid_keyed) {
    parsed.font_dicts.push_back(read_font_dict(program, top, std::nullopt, 0.001, privates));
    return;
  }
  const auto fd_array_at = cff_dict_offset(top, kFdArray);
  const auto fd_select_at = cff_dict_offset(top, kFdSelect);
  if (!fd_array_at || !fd_select_at) return;
  const auto fd_array = cff_index(program, *fd_array_at);
  auto fd_select = cff_fd_select(program, *fd_select_at, parsed.glyph_count);
  if (!fd_array || !fd_select) return;
  parsed.fd_select = std::move(*fd_select);
  const double top_scale = top_matrix.value_or(0.001);
  for (std::size_t i = 0; i < fd_array->size() && i < 256; ++i) {
    parsed.font_dicts.push_back(read_font_dict(program, cff_dict(fd_array->object(program, i)),
                                               top_matrix, top_scale, privates));
  }
}

void read_glyph_tables(std::string_view program, const CffIndex& strings, const CffDict& top,
                       const std::vector<std::uint16_t>& ids, ParsedCffProgram& parsed) {
  // Entries for glyphs with no usable name stay empty.
  parsed.glyph_names.resize(parsed.glyph_count);
  if (parsed.cid_keyed) {
    // try_emplace keeps the lowest glyph for a CID the charset repeats, as it does for a repeated
    // sid below.
    for (std::size_t glyph = 0; glyph < ids.size(); ++glyph)
      parsed.glyph_by_cid.try_emplace(ids[glyph], static_cast<std::uint16_t>(glyph));
    return;
  }
  std::unordered_map<std::uint16_t, std::uint16_t> glyph_by_sid;
  for (std::size_t glyph = 0; glyph < ids.size(); ++glyph) {
    const auto id = static_cast<std::uint16_t>(glyph);
    glyph_by_sid.try_emplace(ids[glyph], id);
    auto name = string_for(program, strings, ids[glyph]);
    // A name that is not well-formed UTF-8 is left out of the name tables, but its sid still maps
    // to the glyph for the encoding.
    if (!name || !utf8::is_well_formed(*name)) continue;
    // Unlike the sid map, a repeated name maps to the last glyph carrying it.
    parsed.glyph_by_name[*name] = id;
    parsed.glyph_names[glyph] = std::move(name);
  }
  // Only name-keyed programs get a byte encoding; CID-keyed ones leave glyph_by_byte as it was.
  parsed.glyph_by_byte = read_encoding(program, top, parsed.glyph_count, glyph_by_sid);
}

}  // namespace

std::optional<ParsedCffProgram> parse_cff_program(std::string_view program) {
  const auto major = checked_at(program, 0, 1);
  const auto header_size = checked_at(program, 2, 1);
  // Byte 0 is the major version and byte 2 the header size, at which the Name INDEX starts.
  if (!major || *major != 1 || !header_size || *header_size < 4) return std::nullopt;
  const auto names = cff_index(program, static_cast<std::size_t>(*header_size));
  if (!names) return std::nullopt;
  const auto tops = cff_index(program, names->end());
  if (!tops || tops->size() == 0) return std::nullopt;
  const auto strings = cff_index(program, tops->end());
  if (!strings) return std::nullopt;
  ParsedCffProgram parsed;
  parsed.global_subrs = cff_index(program, strings->end());
  if (!parsed.global_subrs) return std::nullopt;
  // Only the first Top DICT is used, even when the Name INDEX lists several fonts.
  const auto top = cff_dict(tops->object(program, 0));
  const auto charstrings_at = cff_dict_offset(top, kCharStrings);
  if (!charstrings_at) return std::nullopt;
  auto charstrings = cff_index(program, *charstrings_at);
  if (!charstrings || charstrings->size() == 0) return std::nullopt;
  parsed.charstrings = *charstrings;
  parsed.glyph_count = charstrings->size();
  // The presence of the ROS operator makes the program CID-keyed.
  parsed.cid_keyed = top.contains(kRos);
  const auto ids = read_charset(program, top, parsed.glyph_count);
  if (!ids) return std::nullopt;
  read_glyph_tables(program, *strings, top, *ids, parsed);
  read_font_dicts(program, top, parsed);
  return parsed;
}

std::optional<std::uint16_t> ParsedCffProgram::glyph_for_cid(std::uint16_t cid) const {
  // In a name-keyed program a CID is taken as a glyph id directly.
  if (!cid_keyed) return cid < glyph_count ? std::optional(cid) : std::nullopt;
  const auto found = glyph_by_cid.find(cid);
  return found == glyph_by_cid.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::uint16_t> ParsedCffProgram::cids() const {
  std::vector<std::uint16_t> result;
  if (!cid_keyed) {
    // Glyph 0, the .notdef glyph, is never listed, and neither is CID 0 below.
    for (std::size_t cid = 1; cid < glyph_count && cid <= 0xFFFF; ++cid)
      result.push_back(static_cast<std::uint16_t>(cid));
    return result;
  }
  for (const auto& [cid, glyph] : glyph_by_cid)
    if (cid != 0) result.push_back(cid);
  return result;
}

std::optional<CffGlyphWidth> ParsedCffProgram::glyph_width(std::string_view program,
                                                           std::uint16_t glyph) const {
  if (glyph >= glyph_count) return std::nullopt;
  std::size_t fd = 0;
  if (cid_keyed) {
    // A glyph that FDSelect does not assign to a Font DICT has no width.
    if (glyph >= fd_select.size() || !fd_select[glyph]) return std::nullopt;
    fd = *fd_select[glyph];
  }
  // This also covers a Font DICT whose Private DICT was absent, out of range or over the read
  // budget.
  if (fd >= font_dicts.size() || !font_dicts[fd].has_private) return std::nullopt;
  const FontDict& font = font_dicts[fd];
  const CffSubroutines subroutines{program, global_subrs ? &*global_subrs : nullptr,
                                   font.local_subrs ? &*font.local_subrs : nullptr};
  const auto width = cff_charstring_width(charstrings.object(program, glyph), font.nominal_width,
                                          font.default_width, subroutines);
  if (!width) return std::nullopt;
  // The width stays in charstring units and is returned with the Font DICT's scale.
  return CffGlyphWidth{*width, font.scale};
}

PdfResult<std::shared_ptr<const CachedCffProgram>> cff_program(FontStreams& streams,
                                                               const platform::PdfStream& stream) {
  return streams.parsed<CachedCffProgram>(
      &stream, ParsedKind::CffProgram, [&]() -> PdfResult<std::shared_ptr<const CachedCffProgram>> {
        // An error reading the stream's bytes is returned as it is, and no program is built.
        auto bytes = streams.bytes(stream);
        if (!bytes) return std::unexpected(bytes.error());
        return std::make_shared<const CachedCffProgram>(std::move(*bytes));
      });
}

const std::optional<ParsedCffProgram>& CachedCffProgram::parsed() const {
  // A failed parse is remembered as none too, so the bytes are parsed at most once per cached
  // program.
  if (parsed_once_) return parsed_;
  parsed_once_ = true;
  parsed_ = parse_cff_program(*bytes_);
  return parsed_;
}

}  // namespace vorn::font_embedding
