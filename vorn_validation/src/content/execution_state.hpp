#pragma once

// The state that content execution carries while it runs a page: where a stream looks its
// resources up, the graphics state with its saved copies, the open marked content and the
// nested content running now.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/object_id.hpp"
#include "content/marked_content.hpp"
#include "document/object_resolution.hpp"
#include "platform/reader.hpp"

namespace vorn::content_support {

// Where a content stream looks its resources up.
struct ResourceContext {
  // Names are looked up here first (the form's or the page's own resources, or those that
  // nested content without resources of its own inherits from the content that paints it).
  const platform::PdfDictionary* resources = nullptr;
  const platform::PdfDictionary* page_resources = nullptr;
  // `resources` are not the stream's own: inherited from the page's ancestors, or from the
  // content that paints the stream.
  bool resources_are_inherited = false;
  // Apply the tagging checks.
  bool inspect_pdfua_content = false;
  // The stream is the glyph procedure of an uncoloured Type 3 glyph: colour is not recorded.
  bool uncolored_type3_glyph = false;

  // The inherited `resources` are those of the content that paints the stream, not the page's.
  bool inherited_from_painter() const {
    return resources_are_inherited && resources != page_resources;
  }
};

// Nested content (a form, a tiling pattern, a glyph procedure) carrying `own` resources (null
// when it carries none that are a dictionary) under `page_resources`: it looks names up in its
// own, or else in `painter`'s, the resources of the content that paints it, all of whose names
// it then inherits. Painted from the page, that is the page's resources.
inline ResourceContext nested_resources(const platform::PdfDictionary* own,
                                        const platform::PdfDictionary* painter,
                                        const platform::PdfDictionary* page_resources,
                                        bool inspect_pdfua_content, bool uncolored_type3_glyph) {
  if (own != nullptr)
    return {own, page_resources, false, inspect_pdfua_content, uncolored_type3_glyph};
  return {painter, page_resources, true, inspect_pdfua_content, uncolored_type3_glyph};
}

// The font that Tf selected.
struct SelectedFont {
  ResourceKey key;
  // The font entry as found in the resources, unresolved.
  platform::PdfObject object;
  std::string description;
};

// The font name that Tf selected when it leads to no font dictionary: defined in no resource
// dictionary in scope (`defined` false), or defined as something else.
struct MissingFont {
  std::string name;
  bool defined = false;
};

struct GraphicsState {
  bool stroking_pattern = false;
  bool nonstroking_pattern = false;
  // Shared by the saved copies of the state, so that q costs the same whatever the font. At
  // most one of `font` and `missing_font` is set.
  std::shared_ptr<const SelectedFont> font;
  std::shared_ptr<const MissingFont> missing_font;
  std::int64_t rendering_mode = 0;
  bool stroking_overprint = false;
  bool nonstroking_overprint = false;
  std::int64_t overprint_mode = 0;
  bool stroking_icc_cmyk = false;
  bool nonstroking_icc_cmyk = false;
  bool stroking_color_space_selected = false;
  bool nonstroking_color_space_selected = false;

  // Equal in every field, the font by identity.
  friend bool operator==(const GraphicsState&, const GraphicsState&) = default;
};

// What the gs operator reads of an ExtGState dictionary: whether it makes content transparent,
// and the overprint entries it sets in the graphics state (none when absent or of another kind).
struct ExtGStateFacts {
  bool transparency = false;
  std::optional<bool> stroking_overprint;
  std::optional<bool> nonstroking_overprint;
  std::optional<std::int64_t> overprint_mode;
};

// The state that the streams of one page share.
struct PageExecutionState {
  GraphicsState graphics;
  std::vector<GraphicsState> saved;
  std::vector<MarkedContent> marked_content;
  // Forms, patterns and glyph procedures running now.
  std::set<PdfObjectId> active_ids;
};

// Appends a text of every field of `graphics` to `key`: equal states give equal texts.
void write_graphics_state_key(std::string& key, const GraphicsState& graphics);
// Appends a text of the facts over open marked-content sequences to `key`, likewise.
void write_enclosing_key(std::string& key, const MarkedContent::Enclosing& open);

}  // namespace vorn::content_support
