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
  // Names are looked up here first (the form's or the page's own resources).
  const platform::PdfDictionary* resources = nullptr;
  const platform::PdfDictionary* page_resources = nullptr;
  // `resources` are themselves inherited from the page's ancestors.
  bool resources_are_inherited = false;
  // Apply the tagging checks.
  bool inspect_pdfua_content = false;
  // The stream is the glyph procedure of an uncoloured Type 3 glyph: colour is not recorded.
  bool uncolored_type3_glyph = false;
};

// The font that Tf selected.
struct SelectedFont {
  ResourceKey key;
  // The font entry as found in the resources, unresolved.
  platform::PdfObject object;
  std::string description;
};

struct GraphicsState {
  bool stroking_pattern = false;
  bool nonstroking_pattern = false;
  // Shared by the saved copies of the state, so that q costs the same whatever the font.
  std::shared_ptr<const SelectedFont> font;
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
