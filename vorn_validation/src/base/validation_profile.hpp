#pragma once

#include <array>
#include <cstdint>

namespace vorn {

// The profile one validation runs against. The ordinal is also the bit position of the
// profile in every per-profile bit mask of the rule catalogue (bit 0 = PdfA1b).
enum class ValidationProfile : std::uint8_t {
  PdfA1b,
  PdfA1a,
  PdfA2b,
  PdfA2a,
  PdfA2u,
  PdfA3b,
  PdfA3a,
  PdfA3u,
  PdfUa1,
};

inline constexpr std::array<ValidationProfile, 9> kAllValidationProfiles = {
    ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfA2b,
    ValidationProfile::PdfA2a, ValidationProfile::PdfA2u, ValidationProfile::PdfA3b,
    ValidationProfile::PdfA3a, ValidationProfile::PdfA3u, ValidationProfile::PdfUa1,
};

}  // namespace vorn
