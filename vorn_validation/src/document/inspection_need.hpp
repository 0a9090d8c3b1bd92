#pragma once

#include <cstdint>

namespace vorn {

// Whether a validation needs an optional inspection. `NotApplicable` makes the inspection
// return its empty summary at once; `Required` and `Unknown` both make it run.
enum class InspectionNeed : std::uint8_t { Required, NotApplicable, Unknown };

}  // namespace vorn
