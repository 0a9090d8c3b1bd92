#include "content/content_tokens.hpp"

#include <array>
#include <cstddef>

namespace vorn::content_support {

void ContentTokens::add_long(std::uint64_t gap, std::uint64_t length) {
  // Nearly always both numbers take one byte each (a token up to 127 bytes long, such as a line
  // of text, after white space of up to 127 bytes).
  if (gap < 0x80 && length < 0x80) {
    bytes_.push_back(kLongForm);
    bytes_.push_back(static_cast<std::uint8_t>(gap));
    bytes_.push_back(static_cast<std::uint8_t>(length));
    return;
  }
  // The head and both numbers, seven bits a byte, lowest first; the high bit says that more
  // follow. They are gathered first and appended at once.
  std::array<std::uint8_t, 1 + 2 * 10> written{kLongForm};
  std::size_t count = 1;
  for (auto value : {gap, length}) {
    for (; value >= 0x80; value >>= 7) written[count++] = static_cast<std::uint8_t>(value | 0x80);
    written[count++] = static_cast<std::uint8_t>(value);
  }
  bytes_.insert(bytes_.end(), written.begin(),
                written.begin() + static_cast<std::ptrdiff_t>(count));
}

std::uint64_t ContentTokens::Reader::number() {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = bytes_[position_++];
    value |= std::uint64_t{byte & 0x7FU} << shift;
    if ((byte & 0x80U) == 0) return value;
  }
}

}  // namespace vorn::content_support
