#pragma once

// The safety limits of one fuzz input, picked by its first byte: the defaults, tiny limits,
// unlimited depth and object counts, or the fully unlimited form.

#include <cstdint>

#include "document/limits.hpp"

namespace vorn::fuzz {

inline SafetyLimits limits_for(std::uint8_t selector) {
  SafetyLimits limits;
  switch (selector % 4) {
    case 0:
      break;
    case 1:
      limits.max_reference_depth = selector % 7;
      limits.max_object_count = selector % 13;
      limits.max_xref_revisions = selector % 5;
      break;
    case 2:
      limits.max_reference_depth = kUnlimited;
      limits.max_object_count = kUnlimited;
      limits.max_xref_revisions = kUnlimited;
      break;
    default:
      limits = SafetyLimits{kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited,
                            kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited};
  }
  return limits;
}

}  // namespace vorn::fuzz
