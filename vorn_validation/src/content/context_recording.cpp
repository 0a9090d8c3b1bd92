#include "content/context_recording.hpp"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "content/content_executor.hpp"

// The additions of a run recorded while it runs, worded without its context, and added again
// under another.

namespace vorn::content_support {

namespace {

// The text after `context` when `text` begins with it (followed by its end, a space or a slash).
std::optional<std::string> text_after_context(std::string_view text, std::string_view context) {
  if (!text.starts_with(context)) return std::nullopt;
  const auto rest = text.substr(context.size());
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '/') return std::nullopt;
  return std::string(rest);
}

}  // namespace

void ContentExecutor::note_context_dependent() {
  if (context_recording_ != nullptr) context_recording_->replayable = false;
}

ContextRecording* ContentExecutor::events_recording() const {
  auto* recording = context_recording_;
  return recording != nullptr && recording->replayable ? recording : nullptr;
}

void ContentExecutor::note_touch(std::vector<RuleFailure>* list, std::size_t position,
                                 std::uint64_t count, std::optional<std::size_t> value_id) {
  auto* recording = context_recording_;
  if (recording == nullptr || !recording->replayable) return;
  const void* owner = list != nullptr ? static_cast<const void*>(list)
                                      : static_cast<const void*>(&summary_.selected_color_spaces);
  const auto [found, fresh] =
      recording->touched.try_emplace(std::pair{owner, position}, recording->touches.size());
  if (fresh) {
    recording->count_entry();
    recording->touches.push_back({list, position, 0});
    if (value_id) recording->selection_value_ids.emplace(position, *value_id);
  }
  auto& counted = recording->touches[found->second].count;
  counted = saturating_add(counted, count);
}

std::optional<ContextAdditions> ContentExecutor::finish_context_recording(
    const ContextRecording& recording) const {
  if (!recording.replayable) return std::nullopt;
  ContextAdditions kept;
  kept.additions.reserve(recording.touches.size());
  for (const auto& touch : recording.touches) {
    if (touch.list != nullptr) {
      const auto& finding = (*touch.list)[touch.position];
      auto suffix = text_after_context(finding.description, recording.context);
      if (!suffix) return std::nullopt;
      kept.text_bytes += suffix->size();
      kept.additions.push_back(
          {ContextAdditions::Finding{touch.list, finding.object_id, std::move(*suffix),
                                     touch.count},
           std::nullopt});
    } else {
      const auto& selection = summary_.selected_color_spaces[touch.position];
      auto suffix = text_after_context(selection.context, recording.context);
      // A bare name is held under its first context, which an addition leaves as it is.
      if (!suffix && selection.value.as_name() != nullptr) suffix.emplace();
      if (!suffix) return std::nullopt;
      kept.text_bytes += suffix->size();
      kept.additions.push_back(
          {std::nullopt,
           ContextAdditions::Selection{selection.value,
                                       recording.selection_value_ids.at(touch.position),
                                       std::move(*suffix), touch.count}});
    }
  }
  return kept;
}

bool ContentExecutor::add_again(const ContextAdditions& kept, std::size_t from, std::size_t to,
                                std::string_view context) {
  // A list that could fill up would count the later findings on its last one, whichever that
  // is then: the caller runs the stream instead.
  for (std::size_t at = from; at < to; ++at) {
    const auto& finding = kept.additions[at].finding;
    if (finding && finding->list->size() + (to - from) > kMaxFindingsPerList) return false;
  }
  for (std::size_t at = from; at < to; ++at) {
    const auto& addition = kept.additions[at];
    if (const auto& finding = addition.finding) {
      add_finding(*finding->list, finding->object_id,
                  fmt::format("{}{}", context, finding->suffix), finding->count);
      // What a run would have left behind: the last untagged finding is not known without it.
      if (finding->list == &summary_.untagged_content) last_untagged_content_ = {};
    } else if (const auto& selection = addition.selection) {
      add_color_space_selection(selection->value, selection->value_id,
                                fmt::format("{}{}", context, selection->suffix), selection->count);
    }
  }
  return true;
}

}  // namespace vorn::content_support
