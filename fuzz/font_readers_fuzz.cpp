// The font readers over raw bytes: the first byte picks the reader, the rest is its input.
//
//   0: an sfnt program (the cmap view and its lookups, the horizontal metrics, the FreeType
//      open), with every cmap lookup checked against a plain scan of the subtable;
//   1: a bare CFF program (the parse, glyph widths, the FreeType open);
//   2: a Type 1 program (names, widths, encoding);
//   3: a CMap program (the parse with its bases, decoding and splitting, the whole-program
//      readers), with every decoded code checked against a plain scan of the mapping lists;
//   4: a ToUnicode program under a small mapping limit, with every mapping checked against a
//      plain expansion of the entries, code by code.
//
// The target traps when an indexed lookup and its plain scan disagree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/big_endian.hpp"
#include "fonts/cff_program.hpp"
#include "fonts/cmap_program.hpp"
#include "fonts/truetype_program.hpp"
#include "fonts/type1_program.hpp"
#include "fonts/unicode_maps.hpp"
#include "platform/font_tables.hpp"

namespace {

using namespace vorn::font_embedding;

// Aborts instead of returning, so the fuzzer records the input as a crash; every disagreement
// between an indexed lookup and its scan ends here.
void check(bool condition) {
  if (!condition) std::abort();
}

// Reads `count` big-endian bytes at `at` and narrows them to 32 bits, which is enough because
// callers ask for 2 or 4 bytes; gives none when `checked_at` gives none, and the scans treat that
// as a read past the subtable.
std::optional<std::uint32_t> be(std::string_view bytes, std::uint64_t at, std::size_t count) {
  const auto value = vorn::big_endian::checked_at(bytes, at, count);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Glyph 0 and ids above 0xFFFF both count as no glyph; for example, a format 12 group starting at
// glyph 0xFFFF with a code one past its start yields 0x10000, which gives none.
std::optional<std::uint16_t> glyph(std::uint64_t id) {
  if (id == 0 || id > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(id);
}

// Formats 4, 12 and 13 by a scan of every segment or group, in file order.
std::optional<std::optional<std::uint16_t>> scanned_lookup(std::string_view cmap, std::uint32_t s,
                                                           std::uint32_t code) {
  // The outer none means the scan has no verdict (offset 0, offset past the table, or an
  // unreadable format), and callers then skip the comparison; an empty inner optional means the
  // code is unmapped.
  const auto format = be(cmap, s, 2);
  if (s == 0 || s >= cmap.size() || !format) return std::nullopt;
  if (*format == 4) {
    // Format 4 holds only 16-bit codes, so larger codes are unmapped without reading segments.
    if (code > 0xFFFF) return std::optional<std::uint16_t>();
    const auto count = be(cmap, std::uint64_t{s} + 6, 2);
    if (!count) return std::optional<std::uint16_t>();
    // The arrays follow the OpenType format 4 layout: end codes at s+14, a two-byte pad, then
    // start codes, deltas and range offsets. For s=100 and two segments that puts them at 114,
    // 120, 124 and 128.
    const std::uint64_t n = *count / 2, ends = std::uint64_t{s} + 14, starts = ends + 2 * n + 2,
                        deltas = starts + 2 * n, offsets = deltas + 2 * n;
    for (std::uint64_t i = 0; i < n; ++i) {
      const auto end = be(cmap, ends + 2 * i, 2);
      if (!end) return std::optional<std::uint16_t>();
      // The first segment whose end reaches the code is the only one tried; if its start lies
      // above the code, the code is unmapped.
      if (*end < code) continue;
      const auto start = be(cmap, starts + 2 * i, 2), delta = be(cmap, deltas + 2 * i, 2),
                 offset = be(cmap, offsets + 2 * i, 2);
      if (!start || !delta || !offset || *start > code) return std::optional<std::uint16_t>();
      // With no range offset the glyph is the code plus the delta, modulo 65536; for example, code
      // 0x41 with delta 0xFFE3 gives 0x24.
      if (*offset == 0) return glyph((code + *delta) & 0xFFFF);
      // A range offset counts bytes from the position of the offset itself, so the glyph entry
      // lies that far past it, plus two bytes per code after the segment start.
      const auto entry = be(cmap, offsets + 2 * i + *offset + 2 * (code - *start), 2);
      // A zero entry means a missing glyph, and no delta is added to it.
      if (!entry || *entry == 0) return std::optional<std::uint16_t>();
      return glyph((*entry + *delta) & 0xFFFF);
    }
    return std::optional<std::uint16_t>();
  }
  if (*format != 12 && *format != 13) return std::nullopt;
  // The group count of formats 12 and 13 is at s+12, and 12-byte groups follow from s+16; the
  // first group holding the code wins.
  const auto count = be(cmap, std::uint64_t{s} + 12, 4);
  if (!count) return std::optional<std::uint16_t>();
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t group = std::uint64_t{s} + 16 + 12 * i;
    const auto start = be(cmap, group, 4), end = be(cmap, group + 4, 4),
               first = be(cmap, group + 8, 4);
    if (!start || !end || !first) return std::optional<std::uint16_t>();
    if (code < *start || code > *end) continue;
    if (*format == 13) return glyph(*first);
    // The 64-bit sum keeps a large start glyph from wrapping, so `glyph` rejects it instead of
    // returning a small id.
    return glyph(std::uint64_t{*first} + (code - *start));
  }
  return std::optional<std::uint16_t>();
}

// Only crashes and sanitizer findings matter for these discarded results.
void sfnt(std::string_view bytes) {
  (void)vorn::platform::FontTables::open(bytes);
  const auto font = RawTrueType::parse(bytes);
  if (!font) return;
  // Ids 0 to 299 are tried whatever the glyph count, so ids past the end are exercised too; any
  // glyph with outlines requires glyph locations.
  for (std::uint32_t g = 0; g < 300; ++g) {
    (void)font->glyph_hor_advance(static_cast<std::uint16_t>(g));
    check(!font->glyph_has_outlines(static_cast<std::uint16_t>(g)) || font->has_glyph_locations());
  }
  for (int byte = 0; byte < 256; ++byte)
    (void)font->glyph_index_for_symbolic_byte(static_cast<std::uint8_t>(byte));
  if (!font->cmap) return;
  // At most eight encoding records are compared, which bounds the work per input.
  const std::size_t records = std::min<std::size_t>(font->encoding_record_count(), 8);
  // The probes include the ends of the 8-bit, 16-bit and Unicode ranges and the largest 32-bit
  // value.
  const std::uint32_t codes[] = {0, 1, 0x20, 0x41, 0xFF, 0x100, 0x3000, 0xF041, 0xFFFE, 0xFFFF,
                                 0x10000, 0x1F600, 0x10FFFF, 0xFFFFFFFF};
  for (std::size_t i = 0; i < records; ++i) {
    const auto offset = font->encoding_record(i).offset;
    const CmapSubtable subtable(*font->cmap, offset);
    for (const auto code : codes) {
      const auto indexed = subtable.glyph_index(code);
      if (const auto scanned = scanned_lookup(*font->cmap, offset, code)) check(indexed == *scanned);
    }
    // Whether the scan gives a verdict depends only on the offset and format, never on the code,
    // so the break ends the whole sweep at once for an unsupported subtable.
    for (std::uint32_t code = 0; code < 512; ++code) {
      const auto scanned = scanned_lookup(*font->cmap, offset, code);
      if (!scanned) break;
      check(subtable.glyph_index(code) == *scanned);
    }
  }
  // The font's own cmap choice is exercised but not checked.
  for (std::uint32_t code = 0; code < 0x300; ++code) (void)font->glyph_index(code);
}

void cff(std::string_view bytes) {
  const auto shared = std::make_shared<const std::string>(bytes);
  // The cached program and the platform open read the same bytes independently, each capped at 64
  // glyphs.
  const CachedCffProgram program(shared);
  if (const auto& parsed = program.parsed()) {
    const std::size_t glyphs = std::min<std::size_t>(parsed->glyph_names.size(), 64);
    for (std::size_t g = 0; g < glyphs; ++g) (void)parsed->glyph_width(bytes, static_cast<std::uint16_t>(g));
  }
  if (const auto font = vorn::platform::CffFont::open(bytes)) {
    const auto glyphs = std::min<std::uint32_t>(font->glyph_count(), 64);
    for (std::uint32_t g = 0; g < glyphs; ++g) (void)font->glyph_advance(g);
  }
}

// No result is checked here; the calls only run the readers over the input.
void type1(std::string_view bytes) {
  const CachedType1Program program(std::make_shared<const std::string>(bytes));
  (void)program.char_names();
  (void)program.charstring_widths();
  (void)program.encoding();
  (void)type1_charset_names(bytes);
}

// The CID of one code by a scan of the mapping lists, in their order of preference.
std::optional<std::uint16_t> scanned_cid(const ParsedCmap& cmap, std::size_t length,
                                         std::uint32_t value) {
  // Codes are keyed by length and value, so a one-byte 0x41 and a two-byte 0x0041 are different
  // codes. Lookup order is exact characters, then ranges in list order, then notdef characters,
  // then notdef ranges.
  const CmapCode code{length, value};
  if (const auto found = cmap.chars.find(code); found != cmap.chars.end()) return found->second;
  for (const auto& range : cmap.ranges) {
    if (range.bytes == length && range.start <= value && value <= range.end)
      return static_cast<std::uint16_t>(range.first_cid + (value - range.start));
  }
  if (const auto found = cmap.notdef_chars.find(code); found != cmap.notdef_chars.end())
    return found->second;
  for (const auto& range : cmap.notdef_ranges) {
    if (range.bytes == length && range.start <= value && value <= range.end) return range.cid;
  }
  return std::nullopt;
}

void cmap(std::string_view bytes) {
  (void)cmap_maximal_cid(bytes);
  (void)cmap_content_wmode(bytes);
  (void)cmap_bytes_system_info(bytes);
  (void)cmap_usecmap_name(bytes);
  const auto parsed = parse_cmap_with_predefined_bases(bytes);
  if (!parsed) return;
  // Each one-, two- and four-byte string of a few values: decoding one code agrees with a scan.
  for (std::size_t length = 1; length <= 4; length *= 2) {
    for (std::uint32_t seed = 0; seed < 64; ++seed) {
      // Shifting the 32-bit product right by 32 minus the code's bit count keeps its top bits, so
      // the value always fits in `length` bytes; for length 4 the shift is 0.
      const std::uint32_t value = (seed * 2654435761U) >> (32 - 8 * length);
      std::string code;
      for (std::size_t i = length; i-- > 0;) code.push_back(static_cast<char>(value >> (8 * i)));
      const auto codes = parsed->codes(code);
      const auto cids = parsed->decode(code);
      // The comparison applies only when the string splits into exactly one code.
      if (!codes || codes->size() != 1) continue;
      const auto expected = scanned_cid(*parsed, length, value);
      // A scanned CID requires decoding to give exactly that one CID; no scanned CID requires
      // decoding to fail.
      check(expected ? cids && cids->size() == 1 && cids->front() == *expected : !cids);
    }
  }
  (void)parsed->decode(bytes.substr(0, 64));
}

// The mappings of a ToUnicode program expanded code by code, a later entry replacing an earlier
// one; none when a token does not read (the parse's other refusals are judged by the parse).
std::optional<std::map<std::string, std::string>> expanded(std::string_view program) {
  const auto tokens = cmap_tokens(program);
  std::map<std::string, std::string> map;
  // `tail` reads the last four bytes at most, big-endian; `with_tail` overwrites those same bytes,
  // so for example with_tail(<0041>, 0x42) is <0042>. Longer codes vary only in their last four
  // bytes.
  const auto tail = [](std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size() - std::min<std::size_t>(bytes.size(), 4); i < bytes.size(); ++i)
      value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return value;
  };
  const auto with_tail = [](std::string bytes, std::uint32_t value) {
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 4); ++i) {
      bytes[bytes.size() - 1 - i] = static_cast<char>(value & 0xFF);
      value >>= 8;
    }
    return bytes;
  };
  std::size_t i = 0;
  // A block starts at an integer followed by beginbfchar or beginbfrange; any other token is
  // skipped singly, and this also skips the end token after each block.
  while (i + 1 < tokens.size()) {
    const auto count = parse_cmap_integer(tokens[i]);
    const bool bfchar = tokens[i + 1] == "beginbfchar";
    if (!count || (!bfchar && tokens[i + 1] != "beginbfrange")) {
      ++i;
      continue;
    }
    std::size_t p = i + 2;
    for (std::uint32_t n = 0; n < *count; ++n) {
      // A block that runs out of tokens before its stated count yields none.
      if (p >= tokens.size()) return std::nullopt;
      const auto low = parse_cmap_bytes(tokens[p++]);
      if (!low) return std::nullopt;
      auto high = low;
      if (!bfchar) {
        if (p >= tokens.size()) return std::nullopt;
        high = parse_cmap_bytes(tokens[p++]);
      }
      if (!high || p >= tokens.size() || high->size() != low->size()) return std::nullopt;
      const std::uint32_t start = tail(*low), end = tail(*high);
      if (end < start || end - start > 0xFFFF) return std::nullopt;
      // Array form: the k-th string maps to start+k; strings past the range end are read but
      // dropped, and a missing "]" yields none.
      if (!bfchar && tokens[p] == "[") {
        std::uint32_t k = 0;
        for (++p; p < tokens.size() && tokens[p] != "]"; ++p, ++k) {
          const auto string = parse_cmap_bytes(tokens[p]);
          if (!string) return std::nullopt;
          if (start + std::uint64_t{k} <= end) map[with_tail(*low, start + k)] = *string;
        }
        if (p >= tokens.size()) return std::nullopt;
        ++p;
        continue;
      }
      const auto destination = parse_cmap_bytes(tokens[p++]);
      if (!destination) return std::nullopt;
      // Each code's value is the destination with its tail advanced by k; for example, <20> <22>
      // <0041> maps 20, 21 and 22 to 0041, 0042 and 0043.
      for (std::uint32_t k = 0; k <= end - start; ++k)
        map[with_tail(*low, start + k)] = with_tail(*destination, tail(*destination) + k);
    }
    i = p;
  }
  return map;
}

void to_unicode(std::string_view bytes) {
  vorn::SafetyLimits limits;
  // The limit is 65536 mappings.
  limits.max_unicode_cmap_mappings = 1 << 16;
  const auto parsed = UnicodeCmap::parse(bytes, limits);
  // The function returns when the parse fails or yields no map; only a successful parse is judged.
  if (!parsed || !*parsed) return;
  const auto expected = expanded(bytes);
  // A successful parse must never hold a token the expansion cannot read.
  check(expected.has_value());
  bool reserved = false;
  for (const auto& [code, value] : *expected) {
    check((*parsed)->value_of(code) == value);
    // Values are read as big-endian 16-bit units; an odd trailing byte is ignored. A unit of 0,
    // 0xFEFF or 0xFFFE marks the map as holding reserved values.
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
      const unsigned unit = (static_cast<std::uint8_t>(value[i]) << 8) |
                            static_cast<std::uint8_t>(value[i + 1]);
      reserved = reserved || unit == 0 || unit == 0xFEFF || unit == 0xFFFE;
    }
    (void)(*parsed)->maps_pua(code);
  }
  check((*parsed)->has_reserved_values() == reserved);
  // The probes are an empty code, one byte, two bytes, and five bytes (longer than the four-byte
  // tail); each must be found exactly when the expansion holds it.
  for (const std::string& code : {std::string(), std::string("\x01"), std::string("\x00\x01", 2),
                                  std::string("\xff\xff\xff\xff\xff")}) {
    check((*parsed)->value_of(code).has_value() == expected->contains(code));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The first byte only selects the reader, and the rest is the reader's input; selectors with
  // remainder 4 go to the ToUnicode reader.
  switch (data[0] % 5) {
    case 0: sfnt(bytes); break;
    case 1: cff(bytes); break;
    case 2: type1(bytes); break;
    case 3: cmap(bytes); break;
    default: to_unicode(bytes); break;
  }
  return 0;
}
