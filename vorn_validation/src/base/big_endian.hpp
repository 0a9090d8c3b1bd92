#pragma once

// Big-endian reads of binary data inside PDF streams (image codestreams, font tables). The caller
// has checked that the bytes lie inside `data`.

#include <cstddef>
#include <cstdint>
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

}  // namespace vorn::big_endian
