#pragma once

// Sizes of the tests that show a property at scale: deep nesting, a million operators, the whole
// corpus. The optimised build runs the full sizes. The sanitizer build (VORN_SANITIZER_SIZES), some
// twenty times slower per step, runs sizes that still show the property: a recursion over 100,000
// levels overflows an 8 MB stack already with frames of 84 bytes, and the sanitizers make every
// frame larger; a step that is quadratic over 100,000 items takes minutes rather than seconds.
#include <cstddef>

namespace vorn::test {

#ifdef VORN_SANITIZER_SIZES
inline constexpr bool kSanitizerSizes = true;
#else
inline constexpr bool kSanitizerSizes = false;
#endif

// `full` in the optimised build, `sanitizer` in the sanitizer build.
constexpr std::size_t sized(std::size_t full, std::size_t sanitizer) {
  return kSanitizerSizes ? sanitizer : full;
}

}  // namespace vorn::test
