/*
 * Judges fonts' ToUnicode CMaps for the rendered-text, Private Use Area and reserved-value checks.
 * UnicodeCmap::parse reads the bfchar and bfrange sections into a shared byte buffer of values, a
 * list of entries and an interval map keyed by code group and tail. judge_values then goes over
 * every mapped code once to learn whether any value is valid UTF-16 and whether any holds U+0000,
 * U+FEFF or U+FFFE. Scanner::to_unicode parses each ToUnicode stream once through the stream cache
 * and adds its held bytes to a running total that the next parse is measured against. The three
 * inspections walk the scanner's fonts: shown codes that must map to usable values unless an
 * exception applies, runs that map into the Private Use Area without ActualText, and reserved
 * values in fonts that the rendered check does not reach.
 */
#include "fonts/unicode_maps.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <unordered_set>
#include <vector>

#include "base/big_endian.hpp"
#include "base/saturating.hpp"
#include "document/actual_text_coverage.hpp"
#include "document/font_encodings.hpp"
#include "document/object_resolution.hpp"
#include "document/simple_font_encoding.hpp"
#include "fonts/cmap_program.hpp"
#include "fonts/composite_fonts.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_inspection.hpp"
#include "fonts/latin_character_set.hpp"
#include "fonts/simple_font_glyphs.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// The glyph names that is_symbol_glyph_name accepts. A Type 1 font whose CharSet or shown glyph
// names all lie in this set is exempt from the ToUnicode requirement.
constexpr std::array<std::string_view, 123> kSymbolGlyphNames = {"Alpha",
                                                                 "Beta",
                                                                 "Gamma",
                                                                 "Delta",
                                                                 "Epsilon",
                                                                 "Zeta",
                                                                 "Eta",
                                                                 "Theta",
                                                                 "Iota",
                                                                 "Kappa",
                                                                 "Lambda",
                                                                 "Mu",
                                                                 "Nu",
                                                                 "Xi",
                                                                 "Omicron",
                                                                 "Pi",
                                                                 "Rho",
                                                                 "Sigma",
                                                                 "Tau",
                                                                 "Upsilon",
                                                                 "Phi",
                                                                 "Chi",
                                                                 "Psi",
                                                                 "Omega",
                                                                 "alpha",
                                                                 "beta",
                                                                 "gamma",
                                                                 "delta",
                                                                 "epsilon",
                                                                 "zeta",
                                                                 "eta",
                                                                 "theta",
                                                                 "iota",
                                                                 "kappa",
                                                                 "lambda",
                                                                 "mu",
                                                                 "nu",
                                                                 "xi",
                                                                 "omicron",
                                                                 "pi",
                                                                 "rho",
                                                                 "sigma",
                                                                 "tau",
                                                                 "upsilon",
                                                                 "phi",
                                                                 "chi",
                                                                 "psi",
                                                                 "omega",
                                                                 "phi1",
                                                                 "sigma1",
                                                                 "theta1",
                                                                 "Ifraktur",
                                                                 "Rfraktur",
                                                                 "aleph",
                                                                 "angle",
                                                                 "angleleft",
                                                                 "approxequal",
                                                                 "arrowboth",
                                                                 "arrowdown",
                                                                 "arrowleft",
                                                                 "arrowright",
                                                                 "arrowup",
                                                                 "asteriskmath",
                                                                 "bracketleftbt",
                                                                 "bracketlefttp",
                                                                 "bracketrightbt",
                                                                 "bracketrighttp",
                                                                 "bullet",
                                                                 "circlemultiply",
                                                                 "circleplus",
                                                                 "club",
                                                                 "congruent",
                                                                 "copyrightsans",
                                                                 "copyrightserif",
                                                                 "degree",
                                                                 "diamond",
                                                                 "divide",
                                                                 "dotmath",
                                                                 "element",
                                                                 "ellipsis",
                                                                 "emptyset",
                                                                 "equivalence",
                                                                 "existential",
                                                                 "florin",
                                                                 "fraction",
                                                                 "gradient",
                                                                 "greaterequal",
                                                                 "heart",
                                                                 "infinity",
                                                                 "intersection",
                                                                 "lessequal",
                                                                 "logicaland",
                                                                 "logicalnot",
                                                                 "logicalor",
                                                                 "lozenge",
                                                                 "minute",
                                                                 "multiply",
                                                                 "notelement",
                                                                 "notequal",
                                                                 "notsubset",
                                                                 "parenrightbt",
                                                                 "parenrighttp",
                                                                 "partialdiff",
                                                                 "plusminus",
                                                                 "product",
                                                                 "propersubset",
                                                                 "propersuperset",
                                                                 "proportional",
                                                                 "radical",
                                                                 "reflexsubset",
                                                                 "reflexsuperset",
                                                                 "registersans",
                                                                 "registerserif",
                                                                 "second",
                                                                 "space",
                                                                 "spade",
                                                                 "suchthat",
                                                                 "summation",
                                                                 "trademarksans",
                                                                 "trademarkserif",
                                                                 "union",
                                                                 "universal",
                                                                 "weierstrass"};

// The last four bytes (all of them when shorter) as a big-endian number.
std::uint32_t tail_value(std::string_view bytes) {
  // For example, "\x01\x02\x03\x04\x05" gives 0x02030405, "\x41" gives 0x41, and empty bytes give
  // 0.
  const std::size_t count = std::min<std::size_t>(bytes.size(), 4);
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size() - count; i < bytes.size(); ++i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

// `bytes` with its last four bytes (all when shorter) replaced by `value`, higher bytes dropped.
std::string with_tail(std::string bytes, std::uint32_t value) {
  // For example, with_tail("\x00\x61", 0x63) gives "\x00\x63", and with_tail("\xFF\xFF", 0x10000)
  // gives "\x00\x00", dropping the carry.
  const std::size_t count = std::min<std::size_t>(bytes.size(), 4);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[bytes.size() - 1 - i] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

bool is_reserved_unit(unsigned unit) { return unit == 0x0000 || unit == 0xFEFF || unit == 0xFFFE; }

bool has_reserved_unit(std::string_view value) {
  // Units start at even offsets, so an odd trailing byte is not examined.
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const unsigned unit = big_endian::u16_at(value, i);
    if (is_reserved_unit(unit)) return true;
  }
  return false;
}

}  // namespace

bool valid_unicode_bytes(std::string_view bytes) {
  // Empty or odd-length values are never usable.
  if (bytes.empty() || bytes.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const unsigned unit = big_endian::u16_at(bytes, i);
    // For example, D83D DE00 passes, while DE00 alone fails, and so does D83D as the last unit.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // Fewer than two bytes follow the high surrogate, so its low half is missing.
      if (i + 3 >= bytes.size()) return false;
      const unsigned next = big_endian::u16_at(bytes, i + 2);
      if (next < 0xDC00 || next > 0xDFFF) return false;
      i += 2;
    }
  }
  return true;
}

bool is_symbol_glyph_name(std::string_view name) {
  static const std::unordered_set<std::string_view> kNames(kSymbolGlyphNames.begin(),
                                                           kSymbolGlyphNames.end());
  return kNames.contains(name);
}

namespace {

// Well-formed UTF-16 unit by unit: every high surrogate followed by a low one, no lone low one.
struct Utf16Check {
  bool ok = true;
  bool pending_high = false;
  void unit(unsigned value) {
    const bool low = value >= 0xDC00 && value <= 0xDFFF;
    const bool high = value >= 0xD800 && value <= 0xDBFF;
    // Once the check has failed it stays failed, and later units are ignored.
    if (!ok) return;
    if (pending_high) {
      ok = low;
      pending_high = false;
      return;
    }
    if (low) ok = false;
    pending_high = high;
  }
  // `ok` alone misses a high surrogate still waiting at the end. any_valid therefore reads `ok`
  // for the prefix and valid() for a complete value.
  bool valid() const { return ok && !pending_high; }
};

// The values of one counting entry: `prefix` fixed bytes, then its last n (1 to 4) bytes holding
// `first` + k. Judges the values for k in [0, count) unit by unit, so that a long value costs
// its length once, and each code only the units that its last bytes touch.
struct CountingValues {
  std::string_view value;  // the value of k = 0
  std::uint32_t first = 0;

  // The count of bytes before the last four. A value of four bytes or fewer has none, and all its
  // bytes come from the tail.
  std::size_t fixed() const { return value.size() - std::min<std::size_t>(value.size(), 4); }
  std::uint8_t byte(std::size_t i, std::uint32_t tail) const {
    // Fixed bytes come from `value`, and the last bytes come from `tail`; value's own last bytes
    // are never read. For example, with value "\x00\x61" and tail 0x63, byte 1 is 0x63.
    if (i < fixed()) return static_cast<std::uint8_t>(value[i]);
    return static_cast<std::uint8_t>(tail >> (8 * (value.size() - 1 - i)));
  }
  unsigned unit(std::size_t i, std::uint32_t tail) const {
    return (unsigned{byte(i, tail)} << 8) | byte(i + 1, tail);
  }
  // The first unit (at an even offset) that a tail byte reaches.
  std::size_t first_varying() const { return fixed() == 0 ? 0 : (fixed() - 1) & ~std::size_t{1}; }

  template <typename Visit>
  void fixed_units(Visit&& visit) const {
    // Visits only the units whose two bytes are both fixed, once for the whole range.
    for (std::size_t i = 0; i + 1 < value.size() && i + 1 < fixed(); i += 2) visit(unit(i, 0));
  }
  template <typename Visit>
  void varying_units(std::uint32_t tail, Visit&& visit) const {
    // Visits the units that hold at least one tail byte. In a 6-byte value first_varying is 0, but
    // the check below skips unit 0, whose bytes are both fixed.
    for (std::size_t i = first_varying(); i + 1 < value.size(); i += 2) {
      if (i + 1 >= fixed()) visit(unit(i, tail));
    }
  }

  // The fixed units are tested once. The tails first to first + count - 1 are then tried until one
  // value holds a reserved unit.
  bool any_reserved(std::uint64_t count) const {
    bool reserved = false;
    fixed_units([&](unsigned u) { reserved = reserved || is_reserved_unit(u); });
    for (std::uint64_t k = 0; k < count && !reserved; ++k) {
      varying_units(first + static_cast<std::uint32_t>(k),
                    [&](unsigned u) { reserved = reserved || is_reserved_unit(u); });
    }
    return reserved;
  }
  bool any_valid(std::uint64_t count) const {
    if (value.empty() || value.size() % 2 != 0) return false;
    // The prefix is checked once, and its state is copied for each tail, so a high surrogate at
    // the end of the prefix must be matched by each tail's first unit.
    Utf16Check prefix;
    fixed_units([&](unsigned u) { prefix.unit(u); });
    // A broken prefix breaks every value in the range, so no tail can help.
    if (!prefix.ok) return false;
    for (std::uint64_t k = 0; k < count; ++k) {
      Utf16Check check = prefix;
      varying_units(first + static_cast<std::uint32_t>(k), [&](unsigned u) { check.unit(u); });
      if (check.valid()) return true;
    }
    return false;
  }
};

// The tokens of a ToUnicode program, read as they come, with one token of lookahead.
struct TokenCursor {
  CmapTokenizer tokens;
  // `tokens` is declared first, so it is already built when `ahead` reads the first token from it.
  std::optional<std::string_view> ahead = tokens.next();

  std::optional<std::string_view> next() {
    auto token = ahead;
    // Once the tokens run out, `ahead` stays empty, and every later call returns none.
    if (ahead) ahead = tokens.next();
    return token;
  }
  std::optional<std::string> bytes() {
    const auto token = next();
    return token ? parse_cmap_bytes(*token) : std::nullopt;
  }
  // "[" strings "]": the strings; none when one does not read or the array does not end.
  std::optional<std::vector<std::string>> array() {
    std::vector<std::string> strings;
    // Consumes the "[" that at_array saw.
    next();
    while (const auto token = next()) {
      if (*token == "]") return strings;
      auto string = parse_cmap_bytes(*token);
      if (!string) return std::nullopt;
      strings.push_back(std::move(*string));
    }
    // The tokens ran out before a closing "]".
    return std::nullopt;
  }
  bool at_array() const { return ahead == "["; }
};

}  // namespace

PdfResult<std::optional<UnicodeCmap>> UnicodeCmap::parse(std::string_view program,
                                                         const SafetyLimits& limits,
                                                         std::uint64_t held_before) {
  using Result = PdfResult<std::optional<UnicodeCmap>>;
  UnicodeCmap cmap;
  std::uint64_t total = 0;
  const std::uint64_t mapping_limit = limits.max_unicode_cmap_mappings;
  // Each allowed mapping may hold kUnicodeCmapHeldBytesPerMapping bytes. If the product would
  // overflow, the limit becomes the maximum value instead.
  const std::uint64_t held_limit =
      mapping_limit > std::numeric_limits<std::uint64_t>::max() / kUnicodeCmapHeldBytesPerMapping
          ? std::numeric_limits<std::uint64_t>::max()
          : mapping_limit * kUnicodeCmapHeldBytesPerMapping;
  // Counts mappings as they are read; false past the limit.
  const auto count_mappings = [&](std::uint64_t added) -> bool {
    // Overflow is tested before saturating_add, so a total that would wrap around counts as over
    // the limit.
    const bool overflow = total > std::numeric_limits<std::uint64_t>::max() - added;
    total = saturating_add(total, added);
    return !overflow && total <= mapping_limit;
  };
  const auto group_of = [&](std::string_view code) {
    // Codes with the same length and the same bytes before their last four share a group. The
    // group id fills the high 32 bits of a key and the tail the low 32, so each group's codes form
    // one key range. For example, <41> and <0041> share tail 0x41 but differ in length, so they
    // fall in different groups. A new group key gets the next id.
    const std::size_t fixed = code.size() - std::min<std::size_t>(code.size(), 4);
    const auto key = std::pair(code.size(), std::string(code.substr(0, fixed)));
    const auto id = static_cast<std::uint32_t>(cmap.groups_.size());
    return std::uint64_t{cmap.groups_.try_emplace(key, id).first->second} << 32;
  };
  const auto add_values = [&](std::string_view value) {
    // Returns the offset in values_ where the appended value begins.
    cmap.values_.append(value);
    return static_cast<std::uint32_t>(cmap.values_.size() - value.size());
  };
  TokenCursor cursor{CmapTokenizer(program)};
  auto current = cursor.next();
  // Looks at pairs of tokens: a count followed by beginbfchar or beginbfrange opens a section. Any
  // other token is stepped over one at a time, so codespace ranges and other operators are
  // ignored.
  while (current && cursor.ahead) {
    const auto count = parse_cmap_integer(*current);
    const bool bfchar = *cursor.ahead == "beginbfchar";
    if (!count || (!bfchar && *cursor.ahead != "beginbfrange")) {
      current = cursor.next();
      continue;
    }
    // Consumes the begin keyword. The matching end keyword after the entries is stepped over by
    // the outer loop.
    cursor.next();
    for (std::uint32_t n = 0; n < *count; ++n) {
      const auto low = cursor.bytes();
      // A bfchar entry is a range of one code, with high equal to low.
      const auto high = bfchar ? low : cursor.bytes();
      std::optional<std::string> destination;
      std::optional<std::vector<std::string>> strings;
      // Only bfrange destinations may be arrays.
      if (!bfchar && cursor.at_array()) {
        strings = cursor.array();
      } else {
        destination = cursor.bytes();
      }
      // One unreadable or inconsistent entry makes the whole map malformed, not only that entry.
      // Strings of equal size compare as big-endian numbers, so *low > *high means a reversed
      // range.
      if (!low || !high || (!destination && !strings) || low->size() != high->size() ||
          *low > *high) {
        return std::optional<UnicodeCmap>();
      }
      const std::uint32_t start = tail_value(*low);
      const std::uint32_t end = tail_value(*high);
      // A range of more than 65536 codes is malformed. <0000> <FFFF> holds exactly 65536 codes and
      // is accepted.
      if (end < start || end - start > 0xFFFF) return std::optional<UnicodeCmap>();
      // Every code in a range counts toward the mapping limit. Going past it is a hard error,
      // unlike malformed data, which only makes the map unusable.
      if (!count_mappings(std::uint64_t{end - start} + 1)) {
        return Result(std::unexpect, PdfError::unicode_cmap_mapping_limit(total, mapping_limit));
      }
      Entry entry{start, 0, 0, strings.has_value()};
      std::uint32_t last = end;
      if (strings) {
        // For an array, value_offset indexes elements_ and value_length counts the strings. Each
        // element records where its string lies in values_.
        entry.value_offset = static_cast<std::uint32_t>(cmap.elements_.size());
        entry.value_length = static_cast<std::uint32_t>(strings->size());
        for (const auto& string : *strings)
          cmap.elements_.emplace_back(add_values(string), static_cast<std::uint32_t>(string.size()));
        // Codes past the end of the array stay unmapped: <20> <25> [<0041> <0042>] maps only 20
        // and 21.
        last = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(end, std::uint64_t{start} + strings->size() - 1));
      } else {
        entry.value_offset = add_values(*destination);
        entry.value_length = static_cast<std::uint32_t>(destination->size());
      }
      cmap.entries_.push_back(entry);
      // An empty array maps no code, although its entry is still stored.
      if (!strings || !strings->empty()) {
        const std::uint64_t group = group_of(*low);
        cmap.codes_.paint(group | start, group | last,
                          static_cast<std::uint32_t>(cmap.entries_.size() - 1));
      }
      // The held budget includes the CMaps parsed before this one (held_before), so this limit can
      // be reached by the total across fonts.
      const std::uint64_t held = saturating_add(held_before, cmap.held_bytes());
      if (held > held_limit)
        return Result(std::unexpect, PdfError::unicode_cmap_held_limit(held, held_limit));
    }
    current = cursor.next();
  }
  // The map is frozen before its pieces are read below and before any lookup.
  cmap.codes_.freeze();
  // The capacities shrink so that held_bytes, which the caller records after parsing, counts only
  // what is kept.
  cmap.values_.shrink_to_fit();
  cmap.elements_.shrink_to_fit();
  cmap.entries_.shrink_to_fit();
  // A CMap that maps no code, or none of whose values is valid UTF-16, is treated as malformed.
  if (cmap.codes_.pieces().empty() || !cmap.judge_values()) return std::optional<UnicodeCmap>();
  return std::optional<UnicodeCmap>(std::move(cmap));
}

std::uint64_t UnicodeCmap::held_bytes() const {
  // A group lives in a tree node of about 64 bytes.
  constexpr std::uint64_t kGroup = 64;
  // Capacities are counted rather than sizes, since they are what stays allocated.
  return values_.capacity() + elements_.capacity() * sizeof(elements_[0]) +
         entries_.capacity() * sizeof(Entry) + codes_.held_bytes() + groups_.size() * kGroup;
}

std::string UnicodeCmap::value(const Entry& entry, std::uint32_t tail) const {
  // For example, with bfrange <0041> <0043> <0061>, code 0043 gives k = 2, and base tail 0x61 + 2
  // gives <0063>. For an array, k indexes the element, and the clipping in parse keeps k in range.
  const std::uint32_t k = tail - entry.start;
  if (entry.array) {
    const auto [offset, length] = elements_[entry.value_offset + k];
    return values_.substr(offset, length);
  }
  const std::string base = values_.substr(entry.value_offset, entry.value_length);
  return with_tail(base, tail_value(base) + k);
}

bool UnicodeCmap::judge_values() {
  bool any_valid = false;
  // A piece may cover only part of an entry's range, so the offset of its first code from
  // entry.start shifts the base value.
  for (const auto& piece : codes_.pieces()) {
    const Entry& entry = entries_[piece.payload];
    const auto first = static_cast<std::uint32_t>(piece.first);
    const std::uint64_t count = piece.last - piece.first + 1;
    if (entry.array) {
      // Array values are materialized and checked one element per code, so the cost is bounded by
      // the strings actually written.
      for (std::uint64_t k = 0; k < count; ++k) {
        const std::string element = value(entry, first + static_cast<std::uint32_t>(k));
        any_valid = any_valid || valid_unicode_bytes(element);
        has_reserved_values_ = has_reserved_values_ || has_reserved_unit(element);
      }
      continue;
    }
    const std::string_view base =
        std::string_view(values_).substr(entry.value_offset, entry.value_length);
    // The value for code `first` is the base with its tail raised by first - entry.start.
    // CountingValues then steps through the following codes.
    const CountingValues values{base, tail_value(base) + (first - entry.start)};
    any_valid = any_valid || values.any_valid(count);
    has_reserved_values_ = has_reserved_values_ || values.any_reserved(count);
    // Once both answers are true, no further piece can change them. The test is reached only after
    // counting pieces.
    if (any_valid && has_reserved_values_) break;
  }
  return any_valid;
}

std::optional<std::string> UnicodeCmap::value_of(std::string_view code) const {
  // An empty code has no mapping.
  if (code.empty()) return std::nullopt;
  const std::size_t fixed = code.size() - std::min<std::size_t>(code.size(), 4);
  // A code whose length and prefix never appear in the CMap has no group, and so no value.
  const auto group = groups_.find(std::pair(code.size(), std::string(code.substr(0, fixed))));
  if (group == groups_.end()) return std::nullopt;
  const std::uint32_t tail = tail_value(code);
  // The key is built as in group_of: the group id in the high 32 bits and the tail in the low 32.
  const auto* piece = codes_.find((std::uint64_t{group->second} << 32) | tail);
  if (piece == nullptr) return std::nullopt;
  return value(entries_[piece->payload], tail);
}

bool UnicodeCmap::maps_usable(std::string_view code) const {
  const auto found = value_of(code);
  return found && valid_unicode_bytes(*found);
}

bool UnicodeCmap::maps_pua(std::string_view code) const {
  const auto found = value_of(code);
  if (!found) return false;
  // An odd trailing byte is ignored here, whereas maps_usable treats such a value as unusable.
  const std::string_view value = std::string_view(*found).substr(0, found->size() & ~std::size_t{1});
  if (value.empty() || !valid_unicode_bytes(value)) return false;
  for (std::size_t i = 0; i < value.size(); i += 2) {
    std::uint32_t character = big_endian::u16_at(value, i);
    if (character >= 0xD800 && character <= 0xDBFF) {
      const std::uint32_t low = big_endian::u16_at(value, i + 2);
      // For example, DB80 DC00 gives 0x10000 + (0x380 << 10) + 0 = U+F0000.
      character = 0x10000 + ((character - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    // The BMP Private Use Area and the two supplementary private-use planes, each plane's last two
    // code points excluded.
    if ((character >= 0xE000 && character <= 0xF8FF) ||
        (character >= 0xF0000 && character <= 0xFFFFD) ||
        (character >= 0x100000 && character <= 0x10FFFD)) {
      return true;
    }
  }
  return false;
}

PdfResult<bool> encoding_is_dictionary_form(const ReaderDocument& document,
                                            const PdfDictionary& font, const SafetyLimits& limits) {
  const auto* entry = font.find("Encoding");
  // With no /Encoding, or one that resolves to nothing or to something other than a dictionary,
  // the answer is false. Resolution errors are passed on.
  if (entry == nullptr) return false;
  const auto depth = limits.max_reference_depth;
  const auto encoding = object_resolution::resolve_optional(document, *entry, depth);
  if (!encoding) return std::unexpected(encoding.error());
  const PdfDictionary* dictionary = *encoding != nullptr ? (*encoding)->as_dictionary() : nullptr;
  if (dictionary == nullptr) return false;
  // A BaseEncoding, when present, must resolve to a name. Differences, when present, must be an
  // array of integers and names only: [32 /space] passes, and [32 (x)] fails.
  if (const auto* base = dictionary->find("BaseEncoding")) {
    const auto resolved = object_resolution::resolve_optional(document, *base, depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved == nullptr || (*resolved)->as_name() == nullptr) return false;
  }
  if (const auto* differences = dictionary->find("Differences")) {
    const auto resolved = object_resolution::resolve_optional(document, *differences, depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved == nullptr || (*resolved)->as_array() == nullptr) return false;
    for (const auto& item : *(*resolved)->as_array()) {
      if (!item.as_integer() && item.as_name() == nullptr) return false;
    }
  }
  return true;
}

PdfResult<bool> Scanner::unicode_mapping_exception(WalkedFont& font,
                                                   const Type1ProgramEncoding* program_encoding) {
  const std::string_view subtype = font.use->subtype ? *font.use->subtype : std::string_view();
  // A font with no subtype is never exempt.
  if (subtype.empty()) return false;
  const bool type1 = subtype == "Type1" || subtype == "MMType1";
  if (type1 || subtype == "Type3" || subtype == "TrueType") {
    const auto encoding = cached_simple_font_encoding(streams, *font.parts.dictionary);
    if (!encoding) return std::unexpected(encoding.error());
    using font_encodings::PredefinedEncoding;
    // A simple font that uses MacRoman, MacExpert or WinAnsi with no Differences is exempt,
    // whatever glyphs it shows.
    if (encoding->base && encoding->differences.empty() &&
        (*encoding->base == PredefinedEncoding::MacRoman ||
         *encoding->base == PredefinedEncoding::MacExpert ||
         *encoding->base == PredefinedEncoding::WinAnsi)) {
      return true;
    }
    // Type 3 and TrueType fonts get only that exemption.
    if (!type1) return false;
    const auto descriptor = this->descriptor(font.parts);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (*descriptor != nullptr) {
      const auto charset = resolved_string(document, **descriptor, "CharSet", limits);
      if (!charset) return std::unexpected(charset.error());
      if (*charset) {
        const auto names = type1_charset_names(**charset);
        using font_encodings::is_latin_character_name;
        // An empty CharSet, or one that mixes Latin and Symbol names, does not exempt the font.
        // The check falls back to the shown glyphs.
        if (!names.empty() && (std::ranges::all_of(names, is_latin_character_name) ||
                               std::ranges::all_of(names, is_symbol_glyph_name))) {
          return true;
        }
      }
    }
    // The names of the shown glyphs, all Latin or all Symbol; a code that selects .notdef is
    // left out.
    const Type1ProgramEncoding no_built_in;
    bool any = false;
    bool all_latin = true;
    bool all_symbol = true;
    for (const std::uint8_t code : font.use->unique_shown_bytes) {
      // Each shown code is named through the font's encoding and the program's own encoding.
      // Without an embedded program, an empty program encoding is passed.
      const std::string name = type1_code_glyph_name(
          *encoding, program_encoding != nullptr ? *program_encoding : no_built_in, code);
      if (name == ".notdef") continue;
      any = true;
      all_latin = all_latin && font_encodings::is_latin_character_name(name);
      all_symbol = all_symbol && is_symbol_glyph_name(name);
    }
    // At least one glyph other than .notdef is needed, so a font that shows only .notdef codes is
    // not exempt.
    return any && (all_latin || all_symbol);
  }
  if (subtype == "Type0") {
    const auto cid_font = descendant(font);
    if (!cid_font) return std::unexpected(cid_font.error());
    if (*cid_font == nullptr) return false;
    const auto info = cid_system_info(document, *(*cid_font)->dictionary, limits);
    if (!info) return std::unexpected(info.error());
    // A Type0 font is exempt only when its descendant's CIDSystemInfo names Adobe with GB1, CNS1,
    // Japan1 or Korea1. A missing descendant or CIDSystemInfo is not exempt.
    if (!*info || (*info)->registry != "Adobe") return false;
    const auto& ordering = (*info)->ordering;
    return ordering == "GB1" || ordering == "CNS1" || ordering == "Japan1" || ordering == "Korea1";
  }
  return false;
}

PdfResult<Scanner::ToUnicode> Scanner::to_unicode(const PdfDictionary& font) {
  using State = ToUnicode::State;
  const auto* entry = font.find("ToUnicode");
  // Each state leads to its own finding message in inspect_rendered_unicode_mappings; only Read
  // carries a map.
  if (entry == nullptr) return ToUnicode{State::Absent, nullptr};
  const auto target =
      object_resolution::resolve_optional(document, *entry, limits.max_reference_depth);
  if (!target) return std::unexpected(target.error());
  if (*target == nullptr) return ToUnicode{State::Unresolved, nullptr};
  if ((*target)->as_stream() == nullptr) return ToUnicode{State::NotAStream, nullptr};
  auto map = cached_unicode_cmap(*entry, *(*target)->as_stream());
  if (!map) return std::unexpected(map.error());
  if (*map == nullptr) return ToUnicode{State::Malformed, nullptr};
  return ToUnicode{State::Read, std::move(*map)};
}

PdfResult<std::shared_ptr<const UnicodeCmap>> Scanner::cached_unicode_cmap(
    const PdfObject& /*referring*/, const platform::PdfStream& stream) {
  // A malformed CMap is remembered as such too: every font that names it would parse it again.
  return streams.parsed<UnicodeCmap>(
      &stream, ParsedKind::UnicodeCmap, [&]() -> PdfResult<std::shared_ptr<const UnicodeCmap>> {
        const auto bytes = streams.bytes(stream);
        if (!bytes) return std::unexpected(bytes.error());
        // The bytes already held by earlier CMaps go in, so the held limit covers all CMaps
        // together.
        auto parsed = UnicodeCmap::parse(**bytes, limits, unicode_cmap_held_bytes);
        if (!parsed) return std::unexpected(parsed.error());
        if (!*parsed) return nullptr;
        // Only a successful parse adds to the running total; a malformed result holds nothing.
        unicode_cmap_held_bytes += (*parsed)->held_bytes();
        return std::make_shared<const UnicodeCmap>(std::move(**parsed));
      });
}

PdfResult<void> Scanner::inspect_rendered_unicode_mappings() {
  using State = ToUnicode::State;
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    // Only fonts that show bytes visibly are judged here. inspect_unicode_values checks the other
    // fonts for reserved values.
    if (!use.visible || !use.has_shown_bytes()) continue;
    const PdfDictionary& dictionary = *font.parts.dictionary;
    const auto add = [&](std::string_view message, bool type3_exempt_in_pdfa2) {
      const auto finding = font_failure(use.object_id, use.description, message);
      // A finding marked as a Type 3 exemption goes into both lists.
      if (type3_exempt_in_pdfa2) findings.unicode_mapping_type3_exemptions.push_back(finding);
      findings.invalid_unicode_mappings.push_back(finding);
    };

    std::shared_ptr<const CachedType1Program> program;
    // The embedded program is loaded only for Type 1 fonts, because the exception check may need
    // its encoding.
    if (use.subtype == "Type1" || use.subtype == "MMType1") {
      auto embedded = embedded_type1_program(font.parts);
      if (!embedded) return std::unexpected(embedded.error());
      program = std::move(*embedded);
    }
    const auto exempt = unicode_mapping_exception(font, program ? &program->encoding() : nullptr);
    if (!exempt) return std::unexpected(exempt.error());
    // An exempt font is not checked further here, including for reserved values.
    if (*exempt) continue;

    const auto cmap = to_unicode(dictionary);
    if (!cmap) return std::unexpected(cmap.error());
    switch (cmap->state) {
      case State::Absent: {
        bool flag = false;
        // An absent ToUnicode is marked as a Type 3 exemption only for a Type 3 font whose
        // Encoding is in dictionary form.
        if (use.subtype == "Type3") {
          const auto form = encoding_is_dictionary_form(document, dictionary, limits);
          if (!form) return std::unexpected(form.error());
          flag = *form;
        }
        add("does not define a ToUnicode CMap for rendered text", flag);
        continue;
      }
      case State::Unresolved:
        add("has an unresolved ToUnicode entry", false);
        continue;
      case State::NotAStream:
        add("has a ToUnicode entry that is not a CMap stream", false);
        continue;
      case State::Malformed:
        add("has a malformed ToUnicode CMap", false);
        continue;
      case State::Read:
        break;
    }
    const UnicodeCmap& map = *cmap->map;
    // Reserved values are reported once per font, into two lists, whether or not any shown code
    // maps to them.
    if (map.has_reserved_values()) {
      const auto finding = font_failure(use.object_id, use.description,
                                        "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE");
      findings.invalid_unicode_values.push_back(finding);
      findings.invalid_unicode_values_pdfua1.push_back(finding);
    }
    std::vector<std::string> codes;
    if (use.subtype == "Type0") {
      const auto decoder = composite_decoder(font);
      if (!decoder) return std::unexpected(decoder.error());
      // When there is no decoder, or the shown bytes do not split into codes, the code check for
      // this font is skipped.
      if (*decoder == nullptr) continue;
      auto split = (*decoder)->codes(use.joined_shown_bytes());
      if (!split) continue;
      codes = std::move(*split);
    } else {
      codes.reserve(use.unique_shown_bytes.size());
      // Every shown byte is one code; judging each distinct byte once gives the same answer.
      for (const auto byte : use.unique_shown_bytes) codes.emplace_back(1, static_cast<char>(byte));
    }
    // One finding per font, however many codes fail.
    if (!std::ranges::all_of(codes, [&](const std::string& code) { return map.maps_usable(code); }))
      add("has rendered character codes missing from or invalid in its ToUnicode CMap", false);
  }
  return {};
}

PdfResult<void> Scanner::inspect_unicode_pua_actual_text() {
  // The set of (page, MCID) pairs covered by ActualText, computed once for all fonts.
  const auto coverage = actual_text::mcid_coverage(document);
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    if (use.text_runs.empty()) continue;
    const auto cmap = to_unicode(*font.parts.dictionary);
    if (!cmap) return std::unexpected(cmap.error());
    // A missing or malformed CMap gives no Private Use Area finding here.
    if (cmap->state != ToUnicode::State::Read) continue;
    const UnicodeCmap& map = *cmap->map;
    // A simple font's code is one byte: each byte value is looked up once.
    std::array<std::int8_t, 256> byte_maps_pua{};  // 0 not asked yet, 1 yes, -1 no
    const auto maps_pua_byte = [&](char byte) {
      auto& known = byte_maps_pua[static_cast<std::uint8_t>(byte)];
      // Each byte value is looked up once across all of this font's runs.
      if (known == 0) known = map.maps_pua(std::string_view(&byte, 1)) ? 1 : -1;
      return known > 0;
    };
    for (const FontTextRun* run : use.text_runs) {
      if (run->actual_text_present()) continue;
      const auto page = run->page_object_id();
      const auto mcid = run->marked_content_id();
      // A run whose page and marked-content id lie in the covered set already has ActualText
      // around it.
      if (page && mcid && coverage.contains({*page, *mcid})) {
        continue;
      }
      bool pua = false;
      if (use.subtype == "Type0") {
        const auto decoder = composite_decoder(font);
        if (!decoder) return std::unexpected(decoder.error());
        if (*decoder == nullptr) continue;
        const auto codes = (*decoder)->codes(run->shown_bytes);
        if (!codes) continue;
        // Type0 codes are split per run and looked up directly, without the byte cache.
        pua = std::ranges::any_of(*codes,
                                  [&](const std::string& code) { return map.maps_pua(code); });
      } else {
        pua = std::ranges::any_of(run->shown_bytes, maps_pua_byte);
      }
      if (pua) {
        findings.unicode_pua_without_actual_text.push_back(font_failure(
            use.object_id, use.description,
            "maps rendered text to the Unicode Private Use Area without enclosing /ActualText"));
        // One finding per font: the first offending run ends this font's loop.
        break;
      }
    }
  }
  return {};
}

PdfResult<void> Scanner::inspect_unicode_values() {
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    // This is the complement of the fonts in inspect_rendered_unicode_mappings: fonts that are not
    // visible or show no bytes.
    if (use.visible && use.has_shown_bytes()) continue;
    const auto cmap = to_unicode(*font.parts.dictionary);
    if (!cmap) return std::unexpected(cmap.error());
    // These fonts are reported only to the PDF/UA-1 list.
    if (cmap->state == ToUnicode::State::Read && cmap->map->has_reserved_values()) {
      findings.invalid_unicode_values_pdfua1.push_back(
          font_failure(use.object_id, use.description,
                       "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE"));
    }
  }
  return {};
}

}  // namespace vorn::font_embedding
