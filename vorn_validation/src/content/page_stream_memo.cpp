/*
 * Keys, records and replays whole page content streams: page_stream_key gives a key only to a
 * stream that starts from an empty state, finish_page_recording keeps what the recording added
 * together with the state the stream ended in, and replay_page_stream adds those counts again and
 * restores that state.
 */
#include "content/page_stream_memo.hpp"

#include <fmt/format.h>

#include <utility>

#include "content/content_executor.hpp"

namespace vorn {

std::optional<std::string> ContentExecutor::page_stream_key(PdfObjectId id,
                                                            const ResourceContext& resources,
                                                            const PageExecutionState& state) {
  // No key inside a nested run, or with saved states, open sequences, active ids or a font carried
  // in, since the stream's outcome could depend on them.
  if (nested_runs_ > 0 || !state.saved.empty() || !state.marked_content.empty() ||
      !state.active_ids.empty() || state.graphics.font) {
    return std::nullopt;
  }
  auto key = fmt::format("{}.{}|{}{}{}|{}|{}|", id.object_number, id.generation,
                         resources.resources_are_inherited ? 1 : 0,
                         resources.inspect_pdfua_content ? 1 : 0,
                         resources.uncolored_type3_glyph ? 1 : 0,
                         resources_value_id(resources.resources),
                         resources_value_id(resources.page_resources));
  write_graphics_state_key(key, state.graphics);
  return key;
}

std::optional<PageStreamEffects> ContentExecutor::finish_page_recording(
    const ContextRecording& recording, const PageExecutionState& state) {
  // No effects are kept when the context recording yields none.
  auto added = finish_context_recording(recording);
  if (!added) return std::nullopt;
  return PageStreamEffects{std::move(*added), state.graphics, state.saved, state.marked_content};
}

void ContentExecutor::replay_page_stream(const PageStreamEffects& kept, PageExecutionState& state,
                                         std::string_view context) {
  // Adds the recorded counts again under this context, then sets the graphics state, saved stack
  // and marked content to what the stream left.
  add_again(kept.added, context);
  state.graphics = kept.graphics;
  state.saved = kept.saved;
  state.marked_content = kept.marked_content;
  // What a run would have left behind: the last untagged finding is not known without its run.
  last_untagged_content_ = {};
}

}  // namespace vorn
