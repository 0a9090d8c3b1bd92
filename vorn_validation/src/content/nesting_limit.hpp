#pragma once

// The error of a walk that went too deep. Content walks count their levels against
// `max_reference_depth` and against an internal ceiling that holds whatever the limits (so that
// the call stack stays small when the limits are lifted); the error names the one that was
// passed: `ReferenceDepth` carrying the configured depth, or `BoundExceeded` naming the ceiling.

#include <cstdint>
#include <string_view>

#include "document/error.hpp"
#include "document/limits.hpp"

namespace vorn::content_support {

inline bool nesting_exceeded(const SafetyLimits& limits, std::uint64_t depth,
                             std::uint64_t ceiling) {
  return depth > limits.max_reference_depth || depth > ceiling;
}

// The walk reached `depth`; of the bounds it passed, the smaller one stopped it. `levels` names what the ceiling counts,
// in the plural ("levels of nested content").
inline PdfError nesting_error(const SafetyLimits& limits, std::uint64_t depth,
                              std::uint64_t ceiling, std::string_view levels) {
  const auto limit = limits.max_reference_depth;
  if (depth > limit && (depth <= ceiling || limit <= ceiling)) {
    return PdfError::reference_depth(limit);
  }
  return PdfError::bound_exceeded(levels, ceiling, "internal ceiling");
}

// Walks of colour spaces (resolution, bases and alternates, Separation values) count their levels
// against `max_reference_depth` and this ceiling.
inline constexpr std::uint64_t kColorSpaceNestingCeiling = 1024;

inline bool color_space_too_deep(const SafetyLimits& limits, std::uint64_t depth) {
  return nesting_exceeded(limits, depth, kColorSpaceNestingCeiling);
}

// The error of the colour inspection's walks that reached `depth`.
inline PdfError color_space_depth_error(const SafetyLimits& limits, std::uint64_t depth) {
  return nesting_error(limits, depth, kColorSpaceNestingCeiling, "levels of colour-space nesting");
}

}  // namespace vorn::content_support
