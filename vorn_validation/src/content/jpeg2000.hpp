#pragma once

// The small JPEG 2000 reader of the XObject inspection: the facts that the image checks need,
// read from a JP2 box sequence or from the SIZ marker segment of a raw codestream. Image data is
// never decoded. Every read is bounded by the data length; malformed data never fails, it only
// yields fewer facts.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::xobject {

// What one image's JPEG 2000 data declares; everything starts empty.
struct Jpeg2000Facts {
  // Number of colour channels (components).
  std::optional<std::uint32_t> channels{};
  // Bit depths, each 1 to 128 as read.
  std::vector<std::uint32_t> depths{};
  // The METH byte of every colr box met, in order.
  std::vector<std::uint8_t> methods{};
  // How many colr boxes have APPROX 1.
  std::uint32_t approx_one = 0;
  // EnumCS of the last colr box with METH 1 that carries one.
  std::optional<std::uint32_t> enum_cs{};

  friend bool operator==(const Jpeg2000Facts&, const Jpeg2000Facts&) = default;
};

// The component count and the per-component depths of a codestream's SIZ segment.
struct SizFacts {
  std::uint32_t components = 0;
  std::vector<std::uint32_t> depths{};

  friend bool operator==(const SizFacts&, const SizFacts&) = default;
};

// Walks `data` as a sequence of JP2 boxes (32-bit big-endian length, 4-byte type, content) and
// updates `facts` in place: an `ihdr` box of at least 19 bytes sets `channels` (a later one
// replaces it) and appends its depth; a `colr` box of at least 11 bytes appends its METH and
// counts APPROX 1, and with METH 1 and at least 15 bytes sets `enum_cs`. The contents of `jp2h`
// and `jp2c` boxes are walked as box sequences of their own, without recursion and with memory
// bounded by the data length, however deep they nest. A level ends at a box length below 8 or
// past the end of its enclosing box; the enclosing level then continues after that box. Never
// fails.
void parse_jp2_boxes(std::string_view data, Jpeg2000Facts& facts);

// The SIZ facts of a raw codestream: the first FF 51 pair anywhere in `data` is taken as the SIZ
// marker; none when there is no such pair, when its segment does not fit the data or is shorter
// than the fixed fields, or when a declared component lies beyond the segment.
std::optional<SizFacts> parse_j2k_siz(std::string_view data);

// The facts of one image's JPEG 2000 data: a raw codestream (beginning FF 4F) is read through
// its SIZ segment only, anything else as a JP2 box sequence.
Jpeg2000Facts read_jpeg2000_facts(std::string_view data);

}  // namespace vorn::xobject
