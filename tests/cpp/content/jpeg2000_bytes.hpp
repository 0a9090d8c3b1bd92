#pragma once

// JPEG 2000 data written byte by byte for the reader and inspection tests: JP2 boxes with their
// true lengths, and codestreams with a SIZ segment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::testing::jpeg2000 {

inline std::string be16(std::uint32_t value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}
inline std::string be32(std::uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

// A box with its true length.
inline std::string box(std::string_view type, std::string_view content) {
  return be32(static_cast<std::uint32_t>(8 + content.size())) + std::string(type) +
         std::string(content);
}
// An image header box: height, width, component count, depth byte, compression and flags.
inline std::string ihdr(std::uint32_t channels, std::uint8_t depth_byte) {
  return box("ihdr", be32(1) + be32(1) + be16(channels) +
                         std::string{static_cast<char>(depth_byte), 7, 0, 0});
}
// A colr box: METH, PREC, APPROX and, when given, the EnumCS.
inline std::string colr(std::uint8_t method, std::uint8_t approx,
                        std::optional<std::uint32_t> enum_cs = std::nullopt) {
  std::string content{static_cast<char>(method), '\0', static_cast<char>(approx)};
  if (enum_cs) content += be32(*enum_cs);
  return box("colr", content);
}
// A JP2 file: the header box holding `header_boxes`, then a codestream box.
inline std::string jp2(std::string_view header_boxes) {
  return box("jp2h", header_boxes) + box("jp2c", "\xFF\x4F");
}

// A SIZ segment: marker, length (the true one unless given), capabilities, the eight 32-bit sizes,
// the component count and (depth byte, 1, 1) for every depth byte.
inline std::string siz(std::uint32_t components, const std::vector<std::uint8_t>& depth_bytes,
                       std::optional<std::uint32_t> length = std::nullopt) {
  std::string body = be16(0) + std::string(32, '\x01') + be16(components);
  for (const auto depth : depth_bytes)
    body += std::string{static_cast<char>(depth), '\x01', '\x01'};
  return "\xFF\x51" + be16(length.value_or(static_cast<std::uint32_t>(2 + body.size()))) + body;
}
// A codestream: the SOC marker and a SIZ segment with one component per depth byte.
inline std::string codestream(const std::vector<std::uint8_t>& depth_bytes) {
  return "\xFF\x4F" + siz(static_cast<std::uint32_t>(depth_bytes.size()), depth_bytes);
}

}  // namespace vorn::testing::jpeg2000
