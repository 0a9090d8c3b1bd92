// libFuzzer target: XMP packet decoding, bounded parsing and summary on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/xmp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto result = vorn::metadata::parse_xmp(bytes);
  // The source scanner must agree with libxml2 on every document libxml2 accepts.
  if (!result && result.error() == "XML source text and parsed tree disagree") __builtin_trap();
  if (result) {
    // Touch the summary so that every value is read.
    std::size_t total = 0;
    for (const auto& value : result->creators) total += value.size();
    for (const auto& value : result->title_x_default) total += value.size();
    if (total == SIZE_MAX) return 1;
  }
  return 0;
}
