#include "content/glyph_run_memo.hpp"

#include <fmt/format.h>

#include <utility>

#include "content/content_executor.hpp"

namespace vorn {

std::string ContentExecutor::glyph_run_key(PdfObjectId id, const ResourceContext& resources,
                                           const PageExecutionState& state, std::uint64_t depth) {
  auto key = fmt::format("{}.{}|{}|{}{}{}|{}|{}|", id.object_number, id.generation, depth,
                         resources.resources_are_inherited ? 1 : 0,
                         resources.inspect_pdfua_content ? 1 : 0,
                         resources.uncolored_type3_glyph ? 1 : 0,
                         resources_value_id(resources.resources),
                         resources_value_id(resources.page_resources));
  // A run that reads the font (text, or a font of its own) is not kept.
  auto graphics = state.graphics;
  graphics.font.reset();
  write_graphics_state_key(key, graphics);
  write_enclosing_key(key, all_open(state.marked_content));
  return key;
}

PdfResult<void> ContentExecutor::run_glyph_procedure(const platform::PdfStream& stream,
                                                     std::optional<PdfObjectId> id,
                                                     const ResourceContext& resources,
                                                     PageExecutionState& state,
                                                     std::string_view context,
                                                     std::uint64_t depth) {
  if (!id) return execute_stream(stream, id, resources, state, context, depth);
  auto key = glyph_run_key(*id, resources, state, depth);
  if (const auto found = glyph_runs_.find(key); found != glyph_runs_.end()) {
    streams_run_on_page_.insert(*id);
    add_again(found->second.added, context);
    for (const auto& sequence : found->second.left_open)
      open_marked_content(state.marked_content, sequence);
    return {};
  }
  ContextRecording recording;
  recording.context = context;
  auto* const outer = std::exchange(context_recording_, &recording);
  auto ran = execute_stream(stream, id, resources, state, context, depth);
  context_recording_ = outer;
  if (!ran) return ran;
  keep_glyph_run(std::move(key), recording, state);
  return {};
}

void ContentExecutor::keep_glyph_run(std::string key, const ContextRecording& recording,
                                     const PageExecutionState& state) {
  // The record of this nested run (run_nested keeps one for a stream with an id): it tells
  // whether the run met a cycle or closed a sequence opened around it.
  if (recording_.empty()) return;
  const auto& nested = recording_.back();
  if (nested.met_running || nested.fewest_open < nested.open_at_start) return;
  auto added = finish_context_recording(recording);
  if (!added) return;
  // Each addition is held with its text and about a hundred bytes besides.
  const auto bytes = saturating_add(added->text_bytes, 128 * added->additions.size());
  if (bytes > kKeptGlyphRunBytes - glyph_run_bytes_) return;
  glyph_run_bytes_ += bytes;
  const auto& open = state.marked_content;
  OpenMarkedContent left_open(open.begin() + static_cast<std::ptrdiff_t>(nested.open_at_start),
                              open.end());
  glyph_runs_.emplace(std::move(key), GlyphRunEffects{std::move(*added), std::move(left_open)});
}

}  // namespace vorn
