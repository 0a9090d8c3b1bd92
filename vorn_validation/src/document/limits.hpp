#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace vorn {

// The configurable safety limits: the one list of them, each with its name, its default and what
// it bounds (the text Python shows for the attribute). The record below, its unlimited form and
// the Python class `SafetyLimits` (keywords, attributes, DEFAULT_* constants, repr and type
// documentation) are all made from this list; README.md's table and the stub of the Python class
// are held to it by tests/python/test_limits.py. A new limit is one line here.
#define VORN_SAFETY_LIMITS(LIMIT)                                                                 \
  LIMIT(max_input_size, 268435456, "The largest input, in bytes.")                                \
  LIMIT(max_decoded_stream_size, 33554432, "The most bytes that one stream may decode to.")       \
  LIMIT(max_total_decoded_content_size, 268435456,                                                \
        "The most bytes that one validation may decode in all, nested\n"                          \
        "validations of embedded files included.")                                                \
  LIMIT(max_form_invocations, 10000, "The most form XObjects that content execution may run.")    \
  LIMIT(max_object_count, 1000000,                                                                \
        "The most objects a document may hold; it also bounds the steps of\n"                     \
        "tree walks and the values inside one object.")                                           \
  LIMIT(max_reference_depth, 256,                                                                 \
        "The deepest chain of references, tree levels or nested content that\n"                   \
        "is followed.")                                                                           \
  LIMIT(max_xref_revisions, 1024, "The most cross-reference sections (revisions) that are read.") \
  LIMIT(max_table_span, 1024, "The largest /RowSpan or /ColSpan of a table cell.")                \
  LIMIT(max_table_grid_rows, 1024, "The most rows of the grid of one table.")                     \
  LIMIT(max_table_grid_columns, 1024, "The most columns of the grid of one table.")               \
  LIMIT(max_table_grid_cells, 1000000, "The most cells of the grid of one table.")                \
  LIMIT(max_unicode_cmap_mappings, 1000000,                                                       \
        "The most mappings of one ToUnicode CMap; it also bounds the bytes\n"                     \
        "that all ToUnicode maps of a validation may hold.")

// Bounds on every resource a hostile file could exhaust. A plain record: no value is
// checked or clamped, and zero simply makes a limit strict.
struct SafetyLimits {
#define VORN_LIMIT_MEMBER(name, default_value, bounds) std::uint64_t name = default_value;
  VORN_SAFETY_LIMITS(VORN_LIMIT_MEMBER)
#undef VORN_LIMIT_MEMBER

  friend bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

// One limit of the list: its field's name (also its Python keyword and attribute), the field,
// and what it bounds. The default is the field's initial value in `SafetyLimits{}`.
struct SafetyLimitField {
  const char* name;
  std::uint64_t SafetyLimits::*member;
  const char* bounds;
};

inline constexpr std::array kSafetyLimitFields = {
#define VORN_LIMIT_FIELD(name, default_value, bounds) \
  SafetyLimitField{#name, &SafetyLimits::name, bounds},
    VORN_SAFETY_LIMITS(VORN_LIMIT_FIELD)
#undef VORN_LIMIT_FIELD
};

// A field written into the record by hand, outside the list, would reach no caller.
static_assert(sizeof(SafetyLimits) == kSafetyLimitFields.size() * sizeof(std::uint64_t),
              "every safety limit is a line of VORN_SAFETY_LIMITS");

inline constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// The unlimited form, for trusted files: every limit lifted.
inline constexpr SafetyLimits unlimited_limits() {
  SafetyLimits limits;
  for (const SafetyLimitField& field : kSafetyLimitFields) limits.*field.member = kUnlimited;
  return limits;
}

}  // namespace vorn
