#pragma once

// What the fuzz targets share: the safety limits of one input, picked by its first byte, and
// the test for an error that the last guard of the core made out of an escaping exception.

#include <cstdint>
#include <variant>

#include "document/error.hpp"
#include "document/limits.hpp"

namespace vorn::fuzz {

// The defaults, tiny limits, unlimited depth and object counts, or the fully unlimited form.
inline SafetyLimits limits_for(std::uint8_t selector) {
  SafetyLimits limits;
  switch (selector % 4) {
    case 0: break;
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
      limits = unlimited_limits();
  }
  return limits;
}

// A parse error that carries an internal fault: an exception reached the last guard.
inline bool is_internal_error(const PdfError& error) {
  const auto* cause = error.parse_cause();
  return cause != nullptr && std::holds_alternative<InternalFault>(*cause);
}

}  // namespace vorn::fuzz
