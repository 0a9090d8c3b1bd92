#pragma once

// The syntax inspection: header facts, the layout and value limits of every indirect object
// and cross-reference section, judged on the unrepaired input bytes next to the loaded
// document. It never fails: malformed input only yields findings or no findings.

#include <cstdint>
#include <optional>
#include <string_view>

#include "document/limits.hpp"
#include "document/position_map.hpp"
#include "document/syntax_scan.hpp"
#include "document/syntax_summary.hpp"
#include "platform/reader.hpp"

namespace vorn::syntax {

// The header and file-end facts of `bytes`, with the trailer identifiers taken from the
// cross-reference sections of `raw_scan`.
HeaderSummary inspect_header(std::string_view bytes, const RawScanIndex& raw_scan,
                             const SafetyLimits& limits);

// Whether the first indirect object, looked for from `start` within the first 1024 bytes, is a
// dictionary whose /Linearized entry is present and not null and whose /L is the input length.
bool first_indirect_dictionary(std::string_view bytes, std::uint64_t start);

// The whole syntax inspection of one validation. `bytes` are the bytes `raw_scan` was built
// from; only `max_object_count` and `max_reference_depth` of `limits` are read. `positions`
// maps the reader's positions into `bytes` (the identity when the reader loaded `bytes`).
SyntaxSummary inspect(const platform::ReaderDocument& document, const RawScanIndex& raw_scan,
                      std::string_view bytes, const SafetyLimits& limits,
                      const PositionMap& positions = {});

}  // namespace vorn::syntax
