/*
 * Turns raw CFF bytes into INDEX views, DICT operator maps and per-glyph Font DICT choices, each
 * function taking the program (or a DICT's bytes) and a position and keeping positions rather than
 * copies. `cff_index` checks every offset up front so that `CffIndex::object` can later slice
 * without checks. `cff_dict` scans numbers and operators in one pass and hands real operands to
 * `cff_real`, and `cff_dict_offset` and `cff_dict_number` read the map it builds. `cff_fd_select`
 * expands FDSelect formats 0 and 3 into one entry per glyph.
 */
#include "fonts/cff_structures.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "base/big_endian.hpp"
#include "fonts/font_streams.hpp"

namespace vorn::font_embedding {
namespace {

// The text a nibble of a real operand stands for (nothing for the unused nibble 0xD).
std::string_view nibble_text(int nibble) {
  // Indexed by nibble value 0x0 to 0xE; 0xF never reaches this table because `walk_real` stops on
  // it first, and 0xC expands to two characters.
  static constexpr std::array<std::string_view, 15> kTexts = {
      "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "E", "E-", "", "-"};
  return kTexts[static_cast<std::size_t>(nibble)];
}

// Calls `take` with the text of each nibble of the real operand that starts `bytes` (byte 30
// first) up to its end nibble 0xF; gives the bytes taken, or none when the data ends first.
template <typename Take>
std::optional<std::size_t> walk_real(std::string_view bytes, Take&& take) {
  // Starts at 1 to skip byte 30, and each byte gives its high nibble before its low one. For bytes
  // 1E 2A 5F the pieces are "2", ".", "5" and the result is 3, counting byte 30.
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    for (const int nibble : {byte >> 4, byte & 0x0F}) {
      if (nibble == 0x0F) return i + 1;
      take(nibble_text(nibble));
    }
  }
  return std::nullopt;
}

// A real operand (byte 30 and its nibbles): the value and the bytes taken. Its text is measured
// before it is written, so that a real of millions of nibbles is held once at its size.
std::optional<std::pair<double, std::size_t>> cff_real(std::string_view bytes) {
  std::size_t size = 0;
  // This first walk only totals the text length; a real that lacks its 0xF nibble returns here
  // before anything is allocated.
  const auto taken = walk_real(bytes, [&size](std::string_view text) { size += text.size(); });
  if (!taken) return std::nullopt;
  std::string text;
  text.reserve(size);
  walk_real(bytes, [&text](std::string_view piece) { text += piece; });
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text that std::from_chars cannot read in full, such as the empty text of 1E FF, counts as 0
  // while its bytes are still consumed.
  if (error != std::errc() || end != text.data() + text.size()) value = 0;
  return std::pair{value, *taken};
}

}  // namespace

std::size_t CffIndex::offset_at(std::string_view program, std::size_t i) const {
  std::size_t value = 0;
  // Offsets are big-endian, `off_size_` bytes each, stored back to back from `offsets_`.
  for (std::size_t k = 0; k < off_size_; ++k)
    value = (value << 8) | big_endian::u8_at(program, offsets_ + i * off_size_ + k);
  return value;
}

std::string_view CffIndex::object(std::string_view program, std::size_t i) const {
  const std::size_t begin = base_ + offset_at(program, i);
  // `base_` lies one byte before the first data byte, so offset 1 is the first data byte;
  // `cff_index` has already bounded every offset, so the range stays inside the program.
  return program.substr(begin, base_ + offset_at(program, i + 1) - begin);
}

std::optional<CffIndex> cff_index(std::string_view program, std::size_t offset) {
  const auto count = big_endian::checked_at(program, offset, 2);
  if (!count) return std::nullopt;
  CffIndex index;
  // An empty INDEX is only its 2-byte count, with no offSize or offsets.
  if (*count == 0) {
    index.end_ = offset + 2;
    return index;
  }
  const auto off_size = big_endian::checked_at(program, offset + 2, 1);
  if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
  index.count_ = static_cast<std::size_t>(*count);
  index.off_size_ = static_cast<std::size_t>(*off_size);
  index.offsets_ = offset + 3;
  // Example: count 2 and offSize 1 at position 0 put the offsets at 3, 4 and 5 and `base_` at 5,
  // one before the data that starts at 6.
  index.base_ = offset + 2 + (index.count_ + 1) * index.off_size_;
  if (index.base_ > program.size()) return std::nullopt;
  std::size_t previous = 0;
  for (std::size_t i = 0; i <= index.count_; ++i) {
    const std::size_t value = index.offset_at(program, i);
    // Each offset must be at least 1, no smaller than the one before and small enough that `base_`
    // plus it stays within the program, so every object is an in-range, non-negative-length slice;
    // `base_` not exceeding the size keeps the subtraction from wrapping.
    if (value == 0 || value < previous || value > program.size() - index.base_)
      return std::nullopt;
    previous = value;
  }
  // The last offset marks the end of the data, so the INDEX ends right after its last object.
  index.end_ = index.base_ + previous;
  return index;
}

CffDict cff_dict(std::string_view bytes) {
  CffDict dict;
  std::vector<double> operands;
  const auto keep = [&operands](double value) {
    // Operands past the limit are still read and skipped, so the scan keeps advancing past them.
    if (operands.size() < kCffDictKeptOperands) operands.push_back(value);
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto b0 = static_cast<std::uint8_t>(bytes[at]);
    if (b0 == 30) {
      const auto real = cff_real(bytes.substr(at));
      // An unterminated real stops the whole scan; operators read before it are kept.
      if (!real) break;
      keep(real->first);
      at += real->second;
      continue;
    }
    if (const auto number = cff_number(bytes.substr(at))) {
      keep(number->first);
      at += number->second;
      continue;
    }
    std::uint16_t op = b0;
    if (b0 == 12) {
      if (at + 1 >= bytes.size()) break;
      // Escape operators take the second byte: 12 7 becomes 1207. An escape byte with nothing
      // after it ends the scan.
      op = static_cast<std::uint16_t>(1200 + static_cast<std::uint8_t>(bytes[at + 1]));
      at += 2;
    } else {
      at += 1;
    }
    // Any byte that neither starts a real nor is read by `cff_number` counts as an operator;
    // operands left without an operator at the end of the data are dropped. clear() after the move
    // gives the moved-from vector a known empty state.
    dict[op] = std::move(operands);
    operands.clear();
  }
  return dict;
}

std::optional<std::size_t> cff_dict_offset(const CffDict& dict, std::uint16_t op) {
  const auto value = cff_dict_number(dict, op);
  if (!value) return std::nullopt;
  const double truncated = std::trunc(*value);
  // `!(truncated >= 0)` also rejects NaN, and the 1e15 ceiling keeps the cast in range; -0.5
  // truncates to -0 and passes as 0.
  if (!(truncated >= 0) || truncated > 1e15) return std::nullopt;
  return static_cast<std::size_t>(truncated);
}

std::optional<double> cff_dict_number(const CffDict& dict, std::uint16_t op) {
  const auto found = dict.find(op);
  if (found == dict.end() || found->second.empty()) return std::nullopt;
  return found->second.front();
}

std::optional<std::vector<std::optional<std::uint8_t>>> cff_fd_select(std::string_view program,
                                                                      std::size_t offset,
                                                                      std::size_t glyph_count) {
  const auto format = big_endian::checked_at(program, offset, 1);
  if (!format) return std::nullopt;
  std::vector<std::optional<std::uint8_t>> fds(glyph_count);
  if (*format == 0) {
    for (std::size_t glyph = 0; glyph < glyph_count; ++glyph) {
      const auto fd = big_endian::checked_at(program, offset + 1 + glyph, 1);
      // Format 0 is one Font DICT byte per glyph; when the data ends early, the remaining glyphs
      // keep none.
      if (!fd) break;
      fds[glyph] = static_cast<std::uint8_t>(*fd);
    }
    return fds;
  }
  if (*format != 3) return std::nullopt;
  const auto ranges = big_endian::checked_at(program, offset + 1, 2);
  if (!ranges || *ranges == 0) return std::nullopt;
  for (std::uint64_t j = 0; j < *ranges; ++j) {
    // Format 3 records are 3 bytes (first glyph, then Font DICT) after the 2-byte range count;
    // each range's end is the next record's first glyph or the 2-byte sentinel.
    const std::size_t record = offset + 3 + 3 * j;
    const auto first = big_endian::checked_at(program, record, 2);
    const auto fd = big_endian::checked_at(program, record + 2, 1);
    // The next range's first glyph, or the sentinel after the last range.
    const auto next = big_endian::checked_at(program, record + 3, 2);
    // Truncated data ends the walk and keeps the glyphs already filled.
    if (!first || !fd || !next) break;
    // Ranges come in increasing order; others would make the ranges overlap.
    if (*next <= *first) return std::nullopt;
    // Example: ranges (0, Font DICT 0) and (5, Font DICT 1) with sentinel 10 give glyphs 0 to 4
    // Font DICT 0 and 5 to 9 Font DICT 1; glyphs at or past `glyph_count` are skipped.
    for (std::uint64_t glyph = *first; glyph < *next && glyph < glyph_count; ++glyph)
      fds[glyph] = static_cast<std::uint8_t>(*fd);
  }
  return fds;
}

}  // namespace vorn::font_embedding
