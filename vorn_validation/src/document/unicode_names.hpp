#pragma once

#include <vector>

#include "engine/failures.hpp"

namespace vorn {

// Font /BaseFont names and Separation or DeviceN colourant names whose bytes are not valid
// UTF-8, sorted by object id (findings without one first), then by description, without
// repeats.
struct UnicodeNameSummary {
  std::vector<RuleFailure> failures;

  friend bool operator==(const UnicodeNameSummary&, const UnicodeNameSummary&) = default;
};

}  // namespace vorn
