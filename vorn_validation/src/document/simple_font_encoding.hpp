#pragma once

// The encoding of a simple font (Type1, MMType1, TrueType, Type3): which glyph name each one-byte
// code selects, read from the font dictionary's /Encoding, and the glyph names that shown text
// selects in a Type 3 font. Nothing here is a finding: a malformed /Encoding only shrinks the
// encoding (no base, fewer or no differences).
//
// This is the font checks' reading (namespace font_embedding, whose other files live in fonts/).
// It lives in document/ because content execution reads it too, to run the glyph procedures of a
// Type 3 font by the names that its shown codes select, and content/ may not include fonts/.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/error.hpp"
#include "document/font_encodings.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// A predefined base encoding and the /Differences overrides. The empty value (no base, no
// differences) stands for a font whose /Encoding is absent or unusable.
struct SimpleFontEncoding {
  std::optional<font_encodings::PredefinedEncoding> base;
  // Glyph names are the names' bytes read as UTF-8, invalid sequences replaced by U+FFFD.
  std::map<std::uint8_t, std::string> differences;

  // The /Differences entry for `code` (which wins, also when it is ".notdef"); otherwise the
  // base table's name; otherwise none.
  std::optional<std::string> glyph_name(std::uint8_t code) const;

  friend bool operator==(const SimpleFontEncoding&, const SimpleFontEncoding&) = default;
};

// Reads the font's /Encoding: a name gives a base (MacRoman, MacExpert and WinAnsi only); a
// dictionary gives its /BaseEncoding (same names; absent means no base) and its /Differences
// (integers set the current code, names fill codes 0 to 255 upwards, other items are skipped);
// anything else, or a reference to a missing object, gives the empty encoding. The only error is
// `ReferenceDepth` of a reference chain longer than `max_reference_depth`.
PdfResult<SimpleFontEncoding> simple_font_encoding(const platform::ReaderDocument& document,
                                                   const platform::PdfDictionary& font,
                                                   const SafetyLimits& limits);

// The distinct glyph names that `shown` selects through `encoding`, in ascending byte order;
// codes without a name are dropped.
std::vector<std::string> type3_glyph_names(const SimpleFontEncoding& encoding,
                                           std::string_view shown);

// The same through the font's own encoding. Errors: those of `simple_font_encoding`.
PdfResult<std::vector<std::string>> type3_glyph_names(const platform::ReaderDocument& document,
                                                      const platform::PdfDictionary& font,
                                                      std::string_view shown,
                                                      const SafetyLimits& limits);

}  // namespace vorn::font_embedding
