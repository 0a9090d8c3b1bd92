#include "fonts/font_streams.hpp"

#include <cstdint>

namespace vorn::font_embedding {

PdfResult<std::string> decode_font_stream(const platform::ReaderDocument& document,
                                          const platform::PdfStream& stream,
                                          const SafetyLimits& limits) {
  auto decoded = document.decode_stream(stream, limits.max_decoded_stream_size);
  if (decoded) return std::move(*decoded);
  if (decoded.error().is_size_limit() || stream.data().size() > limits.max_decoded_stream_size) {
    return std::unexpected(PdfError::font_decode_limit(limits.max_decoded_stream_size));
  }
  return std::string(stream.data());
}

}  // namespace vorn::font_embedding

namespace vorn::font_embedding {

std::optional<std::pair<double, std::size_t>> cff_number(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const auto signed_big_endian = [&](std::size_t from, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | byte(from + i);
    return count == 2 ? double(static_cast<std::int16_t>(value))
                      : double(static_cast<std::int32_t>(value));
  };
  const std::uint8_t b0 = byte(0);
  if (b0 >= 32 && b0 <= 246) return std::pair{double(int(b0) - 139), std::size_t{1}};
  if (b0 >= 247 && b0 <= 254) {
    if (bytes.size() < 2) return std::nullopt;
    const int magnitude = (b0 <= 250 ? (b0 - 247) : (b0 - 251)) * 256 + byte(1) + 108;
    return std::pair{double(b0 <= 250 ? magnitude : -magnitude), std::size_t{2}};
  }
  if (b0 == 28) {
    if (bytes.size() < 3) return std::nullopt;
    return std::pair{signed_big_endian(1, 2), std::size_t{3}};
  }
  if (b0 == 29 || b0 == 255) {
    if (bytes.size() < 5) return std::nullopt;
    const double value = signed_big_endian(1, 4);
    return std::pair{b0 == 255 ? value / 65536.0 : value, std::size_t{5}};
  }
  return std::nullopt;
}

}  // namespace vorn::font_embedding
