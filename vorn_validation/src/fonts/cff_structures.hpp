#pragma once

// The building blocks of a CFF program: INDEX, DICT and FDSelect data. An INDEX is checked once
// when it is read and then hands out its objects without copying; nothing here is an error.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::font_embedding {

// One INDEX of a program: `size()` objects, each a byte range of the program.
class CffIndex {
 public:
  std::size_t size() const { return count_; }
  // The position just past the INDEX.
  std::size_t end() const { return end_; }
  // Object `i` (below `size()`) of the program the INDEX was read from.
  std::string_view object(std::string_view program, std::size_t i) const;

 private:
  friend std::optional<CffIndex> cff_index(std::string_view program, std::size_t offset);
  std::size_t offset_at(std::string_view program, std::size_t i) const;

  std::size_t count_ = 0;
  std::size_t off_size_ = 0;
  std::size_t offsets_ = 0;  // position of the first offset
  std::size_t base_ = 0;     // data base: an object's offset counts from here
  std::size_t end_ = 0;
};

// The INDEX at `offset`; none when its header or offsets are malformed or lie outside the program.
std::optional<CffIndex> cff_index(std::string_view program, std::size_t offset);

// A DICT: operator (12 x stored as 1200 + x) to its operands; a later operator replaces. An
// operator keeps its first `kCffDictKeptOperands` operands and drops the rest: no DICT operator
// takes more (48 is the CFF format's own limit on DICT operands), and a DICT of millions of
// operands would otherwise hold 8 bytes for each byte that wrote one.
inline constexpr std::size_t kCffDictKeptOperands = 48;
using CffDict = std::map<std::uint16_t, std::vector<double>>;
CffDict cff_dict(std::string_view bytes);
// The operator's first operand truncated toward zero; none when missing or negative.
std::optional<std::size_t> cff_dict_offset(const CffDict& dict, std::uint16_t op);
// The operator's first operand, when it has one.
std::optional<double> cff_dict_number(const CffDict& dict, std::uint16_t op);

// The Font DICT index of every glyph below `glyph_count` from the FDSelect at `offset` (formats 0
// and 3), read once; a glyph the data does not cover has none. None for an unreadable FDSelect
// (an unknown format, no ranges, ranges out of order).
std::optional<std::vector<std::optional<std::uint8_t>>> cff_fd_select(std::string_view program,
                                                                      std::size_t offset,
                                                                      std::size_t glyph_count);

}  // namespace vorn::font_embedding
