/*
 * Writes the medium and long encodings of a token's gap and length, grows the list's buffer, and
 * reads back the variable-length numbers of the long form.
 */
#include "content/content_tokens.hpp"

#include <cstring>
#include <memory>
#include <utility>

namespace vorn::content_support {

void ContentTokens::add_longer(std::uint64_t gap, std::uint64_t length) {
  // Example: gap 1, length 300 gives head 0x80 | 1 << 4 | 300 >> 8 = 0x91, then 300 & 0xFF = 0x2C.
  if (gap < kShortGaps && length < kMediumLengths) {
    append(static_cast<std::uint8_t>(kMediumForm | gap << 4 | length >> 8));
    append(static_cast<std::uint8_t>(length & 0xFF));
    return;
  }
  // The head and both numbers, seven bits a byte, lowest first; the high bit says that more
  // follow.
  append(kLongForm);
  for (auto value : {gap, length}) {
    for (; value >= 0x80; value >>= 7) append(static_cast<std::uint8_t>(value | 0x80));
    append(static_cast<std::uint8_t>(value));
  }
}

void ContentTokens::reserve(std::uint64_t bytes) {
  // Never shrinks; growth copies only the bytes already written.
  if (bytes <= room_) return;
  auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  if (size_ > 0) std::memcpy(larger.get(), bytes_.get(), size_);
  bytes_ = std::move(larger);
  room_ = bytes;
}

std::uint64_t ContentTokens::Reader::number() {
  std::uint64_t value = 0;
  // Rebuilds a number written by add_longer, seven bits per byte, lowest first, ending at a byte
  // with the high bit clear.
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = bytes_[position_++];
    value |= std::uint64_t{byte & 0x7FU} << shift;
    if ((byte & 0x80U) == 0) return value;
  }
}

}  // namespace vorn::content_support
