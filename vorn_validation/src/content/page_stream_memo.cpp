#include "content/page_stream_memo.hpp"

#include <fmt/format.h>

#include <utility>

#include "content/content_executor.hpp"
#include "content/content_resources.hpp"

namespace vorn {

namespace {

// The text after `context` when `text` begins with it (followed by its end, a space or a slash).
std::optional<std::string> after_context(std::string_view text, std::string_view context) {
  if (!text.starts_with(context)) return std::nullopt;
  const auto rest = text.substr(context.size());
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '/') return std::nullopt;
  return std::string(rest);
}

}  // namespace

const std::string& ContentExecutor::resources_fingerprint(const platform::PdfDictionary* resources) {
  auto [found, fresh] = resource_fingerprints_.try_emplace(resources);
  if (fresh && resources != nullptr) {
    found->second = "d" + content_support::object_fingerprint(platform::PdfObject::dictionary(*resources));
  }
  return found->second;
}

std::optional<std::string> ContentExecutor::page_stream_key(PdfObjectId id,
                                                            const ResourceContext& resources,
                                                            const PageExecutionState& state) {
  if (nested_runs_ > 0 || !state.saved.empty() || !state.marked_content.empty() ||
      !state.active_ids.empty() || state.graphics.font) {
    return std::nullopt;
  }
  auto key = fmt::format("{}.{}|{}{}{}|", id.object_number, id.generation,
                         resources.resources_are_inherited ? 1 : 0,
                         resources.inspect_pdfua_content ? 1 : 0,
                         resources.uncolored_type3_glyph ? 1 : 0);
  write_graphics_state_key(key, state.graphics);
  key += resources_fingerprint(resources.resources);
  key += '|';
  key += resources_fingerprint(resources.page_resources);
  return key;
}

void ContentExecutor::note_page_dependent() {
  if (page_recording_ != nullptr) page_recording_->replayable = false;
}

void ContentExecutor::note_touch(std::vector<RuleFailure>* list, std::size_t position,
                                 std::optional<std::size_t> value_id) {
  auto* recording = page_recording_;
  if (recording == nullptr || !recording->replayable) return;
  const void* owner = list != nullptr ? static_cast<const void*>(list)
                                      : static_cast<const void*>(&summary_.selected_color_spaces);
  const auto [found, fresh] =
      recording->touched.try_emplace(std::pair{owner, position}, recording->touches.size());
  if (fresh) {
    recording->touches.push_back({list, position, 0});
    if (value_id) recording->selection_value_ids.emplace(position, *value_id);
  }
  auto& count = recording->touches[found->second].count;
  count = saturating_add(count, 1);
}

std::optional<PageStreamEffects> ContentExecutor::finish_page_recording(
    PageStreamRecording& recording, const PageExecutionState& state) {
  if (!recording.replayable) return std::nullopt;
  PageStreamEffects kept;
  kept.effects.reserve(recording.touches.size());
  for (const auto& touch : recording.touches) {
    if (touch.list != nullptr) {
      const auto& finding = (*touch.list)[touch.position];
      auto suffix = after_context(finding.description, recording.context);
      if (!suffix) return std::nullopt;
      kept.effects.push_back(
          {PageStreamEffects::Finding{touch.list, finding.object_id, std::move(*suffix),
                                      touch.count},
           std::nullopt});
    } else {
      const auto& selection = summary_.selected_color_spaces[touch.position];
      auto suffix = after_context(selection.context, recording.context);
      if (!suffix) return std::nullopt;
      kept.effects.push_back(
          {std::nullopt,
           PageStreamEffects::Selection{selection.value,
                                        recording.selection_value_ids.at(touch.position),
                                        std::move(*suffix), touch.count}});
    }
  }
  kept.graphics = state.graphics;
  kept.saved = state.saved;
  kept.marked_content = state.marked_content;
  return kept;
}

void ContentExecutor::replay_page_stream(const PageStreamEffects& kept, PageExecutionState& state,
                                         std::string_view context) {
  for (const auto& effect : kept.effects) {
    if (const auto& finding = effect.finding) {
      auto& list = *finding->list;
      const auto position =
          add_finding(list, finding->object_id, fmt::format("{}{}", context, finding->suffix));
      list[position].occurrences = saturating_add(list[position].occurrences, finding->count - 1);
    } else if (const auto& selection = effect.selection) {
      add_color_space_selection(selection->value, selection->value_id,
                                fmt::format("{}{}", context, selection->suffix), selection->count);
    }
  }
  state.graphics = kept.graphics;
  state.saved = kept.saved;
  state.marked_content = kept.marked_content;
  // What a run would have left behind: the last untagged finding is not known without its run.
  last_untagged_content_ = {};
}

}  // namespace vorn
