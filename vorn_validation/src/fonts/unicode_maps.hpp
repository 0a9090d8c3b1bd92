#pragma once

// ToUnicode CMaps and the Unicode checks of rendered text: a usable ToUnicode CMap must map every
// code a visible font rendered (unless the font is one of the exempt kinds), and no value may be
// U+0000, U+FEFF or U+FFFE. The passes are `Scanner::inspect_rendered_unicode_mappings` and
// `Scanner::inspect_unicode_values` (fonts/font_inspection.hpp).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/interval_map.hpp"
#include "fonts/type1_program.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// The bytes that the parsed ToUnicode maps of one validation may hold together, per mapping that
// `max_unicode_cmap_mappings` allows (a bfchar entry holds about 50).
inline constexpr std::uint64_t kUnicodeCmapHeldBytesPerMapping = 128;

// One parsed ToUnicode CMap: code bytes to UTF-16BE value bytes, never empty. A bfrange is held
// once, however many codes it covers: each code's value is made when it is asked for.
class UnicodeCmap {
 public:
  // The bfchar and bfrange blocks of a ToUnicode program, read entry by entry. None when a block
  // is malformed (a count past the last token, an unreadable token, mismatched or reversed range
  // ends, a span above 65535), when nothing is mapped or when no value is well-formed UTF-16.
  // Errors: `UnicodeCmapMappingLimit` once the declared mappings (bfchar entries and whole
  // bfrange spans, counted as they are read, before any is stored) pass
  // `max_unicode_cmap_mappings`; `UnicodeCmapHeldLimit` once `held_before` and what this map holds
  // pass `kUnicodeCmapHeldBytesPerMapping` x `max_unicode_cmap_mappings`.
  static PdfResult<std::optional<UnicodeCmap>> parse(std::string_view program,
                                                     const SafetyLimits& limits,
                                                     std::uint64_t held_before = 0);

  // The value of `code`; none when it is not mapped.
  std::optional<std::string> value_of(std::string_view code) const;
  // `code` is mapped to a well-formed value.
  bool maps_usable(std::string_view code) const;
  // `code` is mapped to well-formed text holding a Private Use Area character.
  bool maps_pua(std::string_view code) const;
  // Some value holds, at an even offset, the unit 0x0000, 0xFEFF or 0xFFFE.
  bool has_reserved_values() const { return has_reserved_values_; }
  // The bytes the map holds (its entries, value bytes and lookup pieces).
  std::uint64_t held_bytes() const;

 private:
  // One bfchar or bfrange entry: the tail value of its first code, and its value: a string whose
  // last four bytes count up from the first code on, or an array of one string per code.
  struct Entry {
    std::uint32_t start = 0;
    std::uint32_t value_offset = 0;  // in `values_`, or the first element in `elements_`
    std::uint32_t value_length = 0;  // bytes, or the number of elements
    bool array = false;
  };
  std::string value(const Entry& entry, std::uint32_t tail) const;
  // Fills `has_reserved_values_`; false when no value is well-formed.
  bool judge_values();

  std::string values_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> elements_;  // (offset, length) in values_
  std::vector<Entry> entries_;
  // Codes are grouped by their length and the bytes before their last four; the key of a code is
  // its group << 32 | the value of its last four bytes.
  std::map<std::pair<std::size_t, std::string>, std::uint32_t> groups_;
  IntervalMap<std::uint32_t> codes_;  // key to entry
  bool has_reserved_values_ = false;
};

// Non-empty, even length, well-formed UTF-16BE.
bool valid_unicode_bytes(std::string_view bytes);

// One of the 123 glyph names of the Symbol font.
bool is_symbol_glyph_name(std::string_view name);

// The font's /Encoding is the dictionary form that the text encoding reader builds: a dictionary
// whose /BaseEncoding, when present, is a name and whose /Differences, when present, is an array
// of integers and names.
PdfResult<bool> encoding_is_dictionary_form(const platform::ReaderDocument& document,
                                            const platform::PdfDictionary& font,
                                            const SafetyLimits& limits);

}  // namespace vorn::font_embedding
