#pragma once

// Big-endian reads of binary data inside PDF streams (image codestreams, font tables). The `*_at`
// reads trust the caller to have checked that the bytes lie inside `data`; `checked_at` checks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::big_endian {

inline std::uint32_t u8_at(std::string_view data, std::size_t position) {
  return static_cast<unsigned char>(data[position]);
}
inline std::uint32_t u16_at(std::string_view data, std::size_t position) {
  return (u8_at(data, position) << 8) | u8_at(data, position + 1);
}
inline std::uint32_t u32_at(std::string_view data, std::size_t position) {
  return (u16_at(data, position) << 16) | u16_at(data, position + 2);
}

// The `size`-byte number (at most 8 bytes) at `position`; none when it does not lie inside `data`.
inline std::optional<std::uint64_t> checked_at(std::string_view data, std::uint64_t position,
                                               std::size_t size) {
  if (position > data.size() || size > data.size() - position) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value = (value << 8) | u8_at(data, static_cast<std::size_t>(position) + i);
  return value;
}

}  // namespace vorn::big_endian
