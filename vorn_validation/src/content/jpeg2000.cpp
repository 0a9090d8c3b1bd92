#include "content/jpeg2000.hpp"

#include <cstddef>
#include <utility>

#include "base/big_endian.hpp"

namespace vorn::xobject {
namespace {

using big_endian::u16_at;
using big_endian::u32_at;
using big_endian::u8_at;

bool box_type_is(std::string_view data, std::size_t position, std::string_view type) {
  return data.substr(position + 4, 4) == type;
}

// A depth byte of ihdr or SIZ: the top bit (signedness) cleared, plus one.
std::uint32_t depth_of(std::uint32_t byte) { return (byte & 0x7FU) + 1; }

constexpr std::size_t kBoxHeader = 8;

}  // namespace

void parse_jp2_boxes(std::string_view data, Jpeg2000Facts& facts) {
  if (data.size() < kBoxHeader) return;
  // Where each enclosing level resumes (just after the box being walked) and where it ends,
  // innermost last. A level is kept only when at least one more box header fits after that box;
  // otherwise it would stop right there and hand over to its own enclosing level, whose entry is
  // already on the stack. Each kept level therefore owns at least 16 bytes of the data, which
  // bounds the stack by the data length.
  struct Resume {
    std::size_t position;
    std::size_t end;
  };
  std::vector<Resume> enclosing;
  std::size_t position = 0;
  std::size_t end = data.size();
  while (true) {
    if (end - position >= kBoxHeader) {
      const std::size_t length = u32_at(data, position);
      // `length <= end - position` also rules out an overflowing box end.
      if (length >= kBoxHeader && length <= end - position) {
        const std::size_t box_end = position + length;
        if (box_type_is(data, position, "ihdr")) {
          if (length >= 19) {
            facts.channels = u16_at(data, position + 16);
            facts.depths.push_back(depth_of(u8_at(data, position + 18)));
          }
        } else if (box_type_is(data, position, "colr")) {
          if (length >= 11) {
            const auto method = static_cast<std::uint8_t>(u8_at(data, position + 8));
            facts.methods.push_back(method);
            if (u8_at(data, position + 10) == 1) ++facts.approx_one;
            if (method == 1 && length >= 15) facts.enum_cs = u32_at(data, position + 11);
          }
        } else if (box_type_is(data, position, "jp2h") || box_type_is(data, position, "jp2c")) {
          if (end - box_end >= kBoxHeader) enclosing.push_back({box_end, end});
          position += kBoxHeader;
          end = box_end;
          continue;
        }
        position = box_end;
        continue;
      }
    }
    // This level is done: resume the innermost enclosing level that has boxes left.
    if (enclosing.empty()) return;
    position = enclosing.back().position;
    end = enclosing.back().end;
    enclosing.pop_back();
  }
}

std::optional<SizFacts> parse_j2k_siz(std::string_view data) {
  const std::size_t marker = data.find("\xFF\x51");
  if (marker == std::string_view::npos) return std::nullopt;
  if (data.size() - marker < 4) return std::nullopt;
  const std::size_t length = u16_at(data, marker + 2);
  // The segment runs from the length field to `marker + 2 + length`.
  if (length < 2 || length > data.size() - marker - 2) return std::nullopt;
  const std::size_t body = length - 2;
  if (body < 36) return std::nullopt;
  SizFacts facts;
  facts.components = u16_at(data, marker + 38);
  facts.depths.reserve(facts.components);
  for (std::size_t component = 0; component < facts.components; ++component) {
    if (36 + 3 * component >= body) return std::nullopt;
    facts.depths.push_back(depth_of(u8_at(data, marker + 40 + 3 * component)));
  }
  return facts;
}

Jpeg2000Facts read_jpeg2000_facts(std::string_view data) {
  Jpeg2000Facts facts;
  if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
      static_cast<unsigned char>(data[1]) == 0x4F) {
    if (auto siz = parse_j2k_siz(data)) {
      facts.channels = siz->components;
      facts.depths = std::move(siz->depths);
    }
    return facts;
  }
  parse_jp2_boxes(data, facts);
  return facts;
}

}  // namespace vorn::xobject
