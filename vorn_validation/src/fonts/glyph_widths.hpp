#pragma once

// Readers for the glyph presence and width passes: the declared widths of a simple font
// (/FirstChar, /Widths) and of a CIDFont (/W, /DW), the width that a Type 3 glyph procedure
// declares with d0 or d1, and the one width test of every pass.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// A program width and a declared width (in thousandths of text space) disagree when they differ
// by more than this; a difference that is not a number never does.
inline constexpr double kWidthTolerance = 1.0;
bool widths_differ(double program, double declared);
// The detail of a simple font's width finding: "has rendered byte {byte} width {program} in its
// embedded {kind} program but {declared} in /Widths", the widths with three decimals.
std::string byte_width_detail(std::string_view kind, std::uint8_t byte, double program,
                              double declared);

// The widths a simple font declares: /FirstChar (an integer) and /Widths (an array), each looked
// up directly in the font dictionary; and, for the passes that read it, the descriptor's
// /MissingWidth (0 when absent), the width of a byte outside /Widths.
struct DeclaredWidths {
  std::optional<std::int64_t> first_char;
  const platform::PdfArray* widths = nullptr;
  double missing_width = 0.0;

  bool present() const { return first_char && widths != nullptr; }
  // The /Widths element for `byte`, when both entries are present and it exists.
  const platform::PdfObject* entry(std::uint8_t byte) const;
};
// /FirstChar and /Widths of a simple font. Errors: those of resolution.
PdfResult<DeclaredWidths> declared_widths(const platform::ReaderDocument& document,
                                          const platform::PdfDictionary& font,
                                          const SafetyLimits& limits);
// /MissingWidth of a descriptor (none: 0). Errors: those of resolution.
PdfResult<double> missing_width(const platform::ReaderDocument& document,
                                const platform::PdfDictionary* descriptor,
                                const SafetyLimits& limits);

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
