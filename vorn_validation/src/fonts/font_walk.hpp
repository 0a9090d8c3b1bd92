#pragma once

// The walk of the font passes. Once every font is recorded, the inspection lists each recorded
// font once, in key order (`Scanner::fonts`), and every pass walks that list. What the passes
// read through a font is resolved at the first pass that asks and kept for the passes after it:
// its descriptor and the programs the descriptor embeds, and for a Type 0 font the decoder of its
// CMap and its first descendant CIDFont with that CIDFont's own descriptor and programs (the
// Scanner's accessors in fonts/font_walk.cpp). Only that first request resolves, decodes or
// parses, where a pass asking afresh would have, so the walk meets the same errors and counts the
// same decoded bytes in the same order; what it keeps never changes.

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "document/error.hpp"
#include "fonts/cff_program.hpp"
#include "fonts/cmap_program.hpp"
#include "fonts/simple_font_glyphs.hpp"
#include "fonts/truetype_program.hpp"
#include "fonts/type1_program.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

struct FontUse;

// The value in `slot`, read by `read` (a callable giving `PdfResult<T>`) at the first request; an
// error is passed on and nothing is kept.
template <typename T, typename Read>
PdfResult<T> read_once(std::optional<T>& slot, Read&& read) {
  if (!slot) {
    auto value = read();
    if (!value) return std::unexpected(value.error());
    slot = std::move(*value);
  }
  return *slot;
}

// A font or CIDFont dictionary and what its descriptor leads to. Each optional is filled at the
// first request (absent: not asked yet).
struct FontParts {
  explicit FontParts(const platform::PdfDictionary& font) : dictionary(&font) {}

  const platform::PdfDictionary* dictionary;
  // /FontDescriptor when it resolves to a dictionary, else null.
  std::optional<const platform::PdfDictionary*> descriptor;
  // The programs of the descriptor's font files, null where there is none: the Type 1 program of
  // /FontFile; the TrueType program of /FontFile2, when it opens; the CFF program of /FontFile3
  // of the subtype `cff_subtype`, when it parses.
  std::optional<std::shared_ptr<const CachedType1Program>> type1_program;
  std::optional<std::shared_ptr<const TrueTypeProgram>> truetype_program;
  std::optional<std::shared_ptr<const CachedCffProgram>> cff_program;
  std::string_view cff_subtype;
};

// One recorded font as the passes walk it.
struct WalkedFont {
  explicit WalkedFont(FontUse& use);

  FontUse* use;
  FontParts parts;
  // A Type 0 font: the decoder of its /Encoding (null without one), and its first descendant
  // CIDFont (none when /DescendantFonts does not lead to a dictionary).
  std::optional<std::shared_ptr<const CmapDecoder>> decoder;
  std::optional<std::optional<FontParts>> descendant;
  // A simple font: the glyph road of an embedded TrueType program (`Scanner::truetype_code_glyphs`)
  // and the codes that select .notdef (`Scanner::notdef_codes`).
  std::optional<std::optional<TrueTypeCodeGlyphs>> truetype_glyphs;
  std::optional<NotdefCodes> notdef;
};

}  // namespace vorn::font_embedding
