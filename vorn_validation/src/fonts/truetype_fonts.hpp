#pragma once

// TrueType font dictionaries: the encoding a font declares, whether its /Differences name only
// known glyphs, and the cmap subtables of its embedded program, as the encoding and cmap rules
// (`Scanner::inspect_truetype_font`, fonts/truetype_fonts.cpp) and the rendered-glyph passes
// read them.

#include <cstddef>
#include <optional>
#include <string>

#include "document/error.hpp"
#include "fonts/font_streams.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

struct TrueTypeEncoding {
  std::optional<std::string> name;
  bool has_differences = false;
  bool differences_unicode_compliant = true;
};
PdfResult<TrueTypeEncoding> truetype_encoding(FontStreams& streams,
                                              const platform::PdfDictionary& font);
PdfResult<bool> differences_are_unicode_compliant(FontStreams& streams,
                                                  const platform::PdfDictionary& font,
                                                  const platform::PdfDictionary& encoding);

struct CmapSummary {
  std::size_t records = 0;
  bool has_symbol = false;   // a (3,0) record
  bool has_unicode = false;  // a (3,1) record
};
// The cmap records of the descriptor's /FontFile2 program; none without a readable cmap table.
// Error: `FontDecodeLimit`.
PdfResult<std::optional<CmapSummary>> truetype_cmap_summary(
    FontStreams& streams, const platform::PdfDictionary* descriptor);

}  // namespace vorn::font_embedding
