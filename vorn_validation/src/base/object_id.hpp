#pragma once

#include <compare>
#include <cstdint>

namespace vorn {

// Identity of an indirect object; ordered by number, then generation.
struct PdfObjectId {
  std::uint32_t object_number = 0;
  std::uint16_t generation = 0;

  friend auto operator<=>(const PdfObjectId&, const PdfObjectId&) = default;
  friend bool operator==(const PdfObjectId&, const PdfObjectId&) = default;
};

}  // namespace vorn
