#pragma once

// What a glyph procedure did, kept so that the same procedure shown by another font (or under
// another glyph name) is not executed again.
//
// Fonts that share one glyph procedure run it under their own context ("font object 12
// 0/CharProc /a"), and the font is part of the state that the nested-run memo (nested_memo.hpp)
// keys a run by, so each font would run it anew. A glyph procedure run depends on the font only
// when it shows text or selects a font; otherwise, run from the same start (the procedure, its
// nesting depth, resources of the same value, the graphics state but its font, the open marked
// content) it adds the same findings and colour selections under each context. Such a run is
// kept as what it added (context_recording.hpp) and the marked-content sequences it left open;
// met again from that start it adds them again under the new context and reopens the sequences.
// Not kept: runs that met something whose record depends on more than their context (a font,
// an XObject, a pattern, a nested run, an ExtGState, marked content with an MCID), runs that
// closed a sequence opened around them, and any run once the kept additions hold
// `kKeptGlyphRunBytes`. A run kept is answered on every page, since nothing it added depends on
// the page.

#include <cstdint>

#include "content/context_recording.hpp"
#include "content/marked_content.hpp"

namespace vorn {

struct GlyphRunEffects {
  ContextAdditions added;
  // The sequences it opened and left open, outermost first.
  OpenMarkedContent left_open;
};

}  // namespace vorn
