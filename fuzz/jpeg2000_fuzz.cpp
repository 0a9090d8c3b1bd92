// The JPEG 2000 readers of the XObject inspection over arbitrary bytes: the JP2 box walk, the
// SIZ search and the dispatch between them. The box walk keeps an explicit stack; this target
// runs a plain recursive walk beside it (inputs are small enough for its depth) and traps when
// the two disagree. It also traps when the SIZ facts break their contract (one depth per
// component, every depth 1 to 128) or when a box-walk depth leaves that range.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/big_endian.hpp"
#include "content/jpeg2000.hpp"

namespace {

using vorn::xobject::Jpeg2000Facts;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

using vorn::big_endian::u16_at;
using vorn::big_endian::u32_at;
using vorn::big_endian::u8_at;

// The walk as written down: one call per level, a level being a slice of its own.
void reference_walk(std::string_view data, Jpeg2000Facts& facts) {
  if (data.size() < 8) return;
  std::size_t p = 0;
  while (data.size() - p >= 8) {
    const std::uint64_t length = u32_at(data, p);
    if (length < 8 || p + length > data.size()) return;
    const std::string_view type = data.substr(p + 4, 4);
    if (type == "ihdr" && length >= 19) {
      facts.channels = u16_at(data, p + 16);
      facts.depths.push_back((u8_at(data, p + 18) & 0x7F) + 1);
    } else if (type == "colr" && length >= 11) {
      facts.methods.push_back(static_cast<std::uint8_t>(u8_at(data, p + 8)));
      if (u8_at(data, p + 10) == 1) ++facts.approx_one;
      if (u8_at(data, p + 8) == 1 && length >= 15) facts.enum_cs = u32_at(data, p + 11);
    } else if (type == "jp2h" || type == "jp2c") {
      reference_walk(data.substr(p + 8, length - 8), facts);
    }
    p += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  Jpeg2000Facts walked;
  vorn::xobject::parse_jp2_boxes(input, walked);
  Jpeg2000Facts expected;
  reference_walk(input, expected);
  check(walked == expected);
  for (const auto depth : walked.depths) check(depth >= 1 && depth <= 128);

  if (const auto siz = vorn::xobject::parse_j2k_siz(input)) {
    check(siz->depths.size() == siz->components);
    for (const auto depth : siz->depths) check(depth >= 1 && depth <= 128);
  }

  const auto facts = vorn::xobject::read_jpeg2000_facts(input);
  if (size >= 2 && data[0] == 0xFF && data[1] == 0x4F) {
    check(facts.methods.empty() && facts.approx_one == 0 && !facts.enum_cs);
  } else {
    check(facts == walked);
  }
  return 0;
}
