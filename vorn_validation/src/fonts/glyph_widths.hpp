#pragma once

// Readers for the glyph presence and width passes: the declared widths of a CIDFont (/W, /DW)
// and the width that a Type 3 glyph procedure declares with d0 or d1.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

struct CidWidths {
  // CID `first` + k has entry k (none: the element was not a number).
  struct Singles {
    std::uint16_t first = 0;
    std::vector<std::optional<double>> widths;
  };
  // Every CID from `first` to `last` has `width`.
  struct Range {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    double width = 0;
  };
  std::vector<std::variant<Singles, Range>> groups;
  // The reading of /W stopped at a malformed group.
  bool truncated = false;
  std::optional<double> default_width;

  // The first group covering `cid` decides; no group: /DW, unless /W was truncated.
  std::optional<double> width_for(std::uint16_t cid) const;
};

// /W and /DW of a CIDFont. Errors: those of resolution.
PdfResult<CidWidths> parse_cid_widths(const platform::ReaderDocument& document,
                                      const platform::PdfDictionary& cid_font,
                                      const SafetyLimits& limits);

// The width wx of "wx wy d0" or "wx wy llx lly urx ury d1" at the start of the decoded content of
// a glyph procedure (`content_support::type3_glyph_metrics`); none when it does not start so or
// wx is not finite.
std::optional<double> type3_charproc_width(std::string_view procedure);

}  // namespace vorn::font_embedding
