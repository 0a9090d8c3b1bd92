#pragma once

#include <cstdint>
#include <limits>

namespace vorn {

// Bounds on every resource a hostile file could exhaust. A plain record: no value is
// checked or clamped, and zero simply makes a limit strict.
struct SafetyLimits {
  std::uint64_t max_input_size = 268435456;
  std::uint64_t max_decoded_stream_size = 33554432;
  std::uint64_t max_total_decoded_content_size = 268435456;
  std::uint64_t max_form_invocations = 10000;
  std::uint64_t max_object_count = 1000000;
  std::uint64_t max_reference_depth = 256;
  std::uint64_t max_xref_revisions = 1024;
  std::uint64_t max_table_span = 1024;
  std::uint64_t max_table_grid_rows = 1024;
  std::uint64_t max_table_grid_columns = 1024;
  std::uint64_t max_table_grid_cells = 1000000;
  std::uint64_t max_unicode_cmap_mappings = 1000000;

  friend bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

inline constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// The unlimited form, for trusted files: every limit lifted.
inline constexpr SafetyLimits unlimited_limits() {
  return SafetyLimits{kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited,
                      kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited};
}

}  // namespace vorn
