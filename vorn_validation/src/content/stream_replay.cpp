#include "content/stream_replay.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "content/content_executor.hpp"
#include "document/object_resolution.hpp"

// Stream runs kept with the resources they looked up, replayed when the same stream runs again
// from the same start and finds the same resources; and the bound on the streams that run again
// all the same.

namespace vorn {

namespace {

ContextRecording* recording_of_lookups(ContextRecording* recording) {
  return recording != nullptr && recording->replayable ? recording : nullptr;
}

// Notes `lookup` in `recording` unless the run looked the same name up before.
void note_lookup(ContextRecording& recording, const ResourceLookup& lookup) {
  if (recording.first_lookup(lookup.category, lookup.name)) recording.lookups.push_back(lookup);
}

}  // namespace

PdfResult<const platform::PdfObject*> ContentExecutor::find_resource(
    const ResourceContext& resources, std::string_view category, std::string_view name,
    std::set<std::string>* inherited_names) {
  const auto found = content_support::resource(
      document_, limits_, resources.resources, resources.page_resources,
      resources.resources_are_inherited, category, name, inherited_names);
  if (!found) return std::unexpected(found.error());
  auto* const recording = recording_of_lookups(context_recording_);
  const bool for_recording = recording != nullptr && recording->first_lookup(category, name);
  if (for_recording || color_space_reads_ != nullptr) {
    ResourceLookup lookup{category, std::string(name), found->origin,
                          lookup_identity(category, found->entry)};
    if (color_space_reads_ != nullptr) color_space_reads_->lookups.push_back(lookup);
    if (for_recording) recording->lookups.push_back(std::move(lookup));
  }
  return found->entry;
}

std::size_t ContentExecutor::lookup_identity(std::string_view category,
                                             const platform::PdfObject* entry) {
  if (entry == nullptr) return 0;
  if (category != "ExtGState") return value_identity(*entry);
  // An ExtGState is read only for what gs reads of it; one that fails to resolve or to be read
  // stands apart from every other (its run ends with the error).
  const auto resolved =
      object_resolution::resolve_optional(document_, *entry, limits_.max_reference_depth);
  if (!resolved) return fingerprint_identity("ExtGState failed");
  if (*resolved == nullptr || (*resolved)->as_dictionary() == nullptr)
    return fingerprint_identity("ExtGState none");
  const auto facts = extgstate_facts(*(*resolved)->as_dictionary());
  if (!facts) return fingerprint_identity("ExtGState failed");
  const auto text = [](const auto& value) {
    return value ? fmt::format("{}", *value) : std::string("-");
  };
  return fingerprint_identity(fmt::format(
      "ExtGState {} {} {} {}", facts->transparency, text(facts->stroking_overprint),
      text(facts->nonstroking_overprint), text(facts->overprint_mode)));
}

void ContentExecutor::note_color_space_reads(const ResolvedColorSpace& entry) {
  if (color_space_reads_ != nullptr) color_space_reads_->used.push_back(&entry);
  auto* const recording = recording_of_lookups(context_recording_);
  if (recording == nullptr) return;
  // The colour spaces a resolution used form a graph without cycles (each was resolved before
  // the one that uses it); each is walked once per recording.
  std::vector<const ResolvedColorSpace*> pending{&entry};
  while (!pending.empty()) {
    const auto* next = pending.back();
    pending.pop_back();
    if (!recording->color_spaces_noted.insert(next).second) continue;
    for (const auto& lookup : next->reads.lookups) note_lookup(*recording, lookup);
    pending.insert(pending.end(), next->reads.used.begin(), next->reads.used.end());
  }
}

std::string ContentExecutor::replay_key(PdfObjectId id, const ResourceContext& resources,
                                        const PageExecutionState& state) const {
  auto key = fmt::format("{}.{}|{}{}{}|", id.object_number, id.generation,
                         resources.resources_are_inherited ? 1 : 0,
                         resources.inspect_pdfua_content ? 1 : 0,
                         resources.uncolored_type3_glyph ? 1 : 0);
  if (state.saved.empty()) {
    // Begun with nothing saved, the run can meet no font but the one selected now.
    auto graphics = state.graphics;
    graphics.font.reset();
    key += state.graphics.font ? "f1|" : "f0|";
    write_graphics_state_key(key, graphics);
  } else {
    fmt::format_to(std::back_inserter(key), "s{}|", state.saved.size());
    write_graphics_state_key(key, state.graphics);
    for (const auto& saved : state.saved) write_graphics_state_key(key, saved);
  }
  write_enclosing_key(key, all_open(state.marked_content));
  return key;
}

const StreamReplay* ContentExecutor::kept_run(const std::string& key,
                                              const ResourceContext& resources) {
  const auto found = kept_runs_.find(key);
  if (found == kept_runs_.end()) return nullptr;
  const auto finds_what_it_found = [&](const ResourceLookup& lookup) {
    const auto now = content_support::resource(document_, limits_, resources.resources,
                                               resources.page_resources, false, lookup.category,
                                               lookup.name, nullptr);
    // A lookup that fails here is left to the run, which meets it (or not) in its own order.
    if (!now) return false;
    return lookup.finds_what(ResourceLookup{lookup.category, {}, now->origin,
                                            lookup_identity(lookup.category, now->entry)});
  };
  const auto& runs = found->second;
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (std::all_of(run->lookups.begin(), run->lookups.end(), finds_what_it_found)) return &*run;
  }
  return nullptr;
}

void ContentExecutor::replay(const StreamReplay& kept, const ResourceContext& resources,
                             PageExecutionState& state, std::string_view context) {
  add_again(kept.added, context);
  // The ExtGStates found now read as those the run applied, and resolve as they did.
  for (const auto position : kept.extgstate_uses) {
    const auto& lookup = kept.lookups[position];
    const auto found = content_support::resource(document_, limits_, resources.resources,
                                                 resources.page_resources, false, lookup.category,
                                                 lookup.name, nullptr);
    if (!found || found->entry == nullptr) continue;
    const auto resolved = object_resolution::resolve_optional(document_, *found->entry,
                                                              limits_.max_reference_depth);
    if (!resolved || *resolved == nullptr || (*resolved)->as_dictionary() == nullptr) continue;
    record_extgstate_use(*found->entry, *(*resolved)->as_dictionary(), lookup.name, context);
  }
  if (kept.marks_page_transparent) summary_.pages_with_transparency.insert(current_page_);
  const auto font = state.graphics.font;
  state.graphics = kept.graphics;
  state.saved = kept.saved;
  if (kept.font_free) {
    state.graphics.font = font;
    for (auto& saved : state.saved) saved.font = font;
  }
  for (const auto& sequence : kept.left_open) open_marked_content(state.marked_content, sequence);
  // What a run would have left behind: the last untagged finding is not known without its run.
  last_untagged_content_ = {};
}

void ContentExecutor::keep_run(std::string key, const ContextRecording& recording,
                               const PageExecutionState& state, bool font_free) {
  if (!recording.replayable || recording.fewest_open < recording.open_at_start) return;
  auto added = finish_context_recording(recording);
  if (!added) return;
  const auto& open = state.marked_content;
  StreamReplay kept{
      recording.lookups,
      std::move(*added),
      recording.extgstate_uses,
      recording.marks_page_transparent,
      state.graphics,
      state.saved,
      OpenMarkedContent(open.begin() + static_cast<std::ptrdiff_t>(recording.open_at_start),
                        open.end()),
      font_free,
      0};
  if (font_free) {
    kept.graphics.font.reset();
    for (auto& saved : kept.saved) saved.font.reset();
  }
  // Each addition, lookup and state is held with its text and about a hundred bytes besides.
  std::uint64_t bytes = saturating_add(kept.added.text_bytes, key.size());
  bytes = saturating_add(bytes, ContextRecording::kHeldPerEntry *
                                    (kept.added.additions.size() + kept.lookups.size() +
                                     kept.saved.size() + kept.left_open.size() + 1));
  for (const auto& lookup : kept.lookups) bytes = saturating_add(bytes, lookup.name.size());
  if (kept_run_bytes_ > kept_run_budget_ || bytes > kept_run_budget_ - kept_run_bytes_) return;
  kept_run_bytes_ += bytes;
  kept.bytes = bytes;
  auto& runs = kept_runs_[std::move(key)];
  if (runs.size() >= kKeptRunsPerStart) runs.erase(runs.begin());
  runs.push_back(std::move(kept));
}

PdfResult<void> ContentExecutor::count_run_again(std::uint64_t bytes) {
  // The smallest of three bounds holds: one that grows with the input (so that a small file
  // cannot make pages without end run one large stream again), one that follows the decode
  // budget, and the ceiling.
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const auto total = limits_.max_total_decoded_content_size;
  std::uint64_t limit = kRunAgainBytesCeiling;
  std::string_view bound = "internal ceiling";
  const auto by_total = total > kMax / 16 ? kMax : total * 16;
  if (by_total < limit) {
    limit = by_total;
    bound = "16 x max_total_decoded_content_size";
  }
  const auto by_input = saturating_add(
      input_size_ > kMax / kRunAgainBytesPerInputByte ? kMax
                                                       : input_size_ * kRunAgainBytesPerInputByte,
      total / 32);
  if (by_input < limit) {
    limit = by_input;
    bound = "256 x the input size + max_total_decoded_content_size / 32";
  }
  run_again_bytes_ = saturating_add(run_again_bytes_, bytes);
  if (run_again_bytes_ <= limit) return {};
  return std::unexpected(
      PdfError::bound_exceeded("bytes of content streams run again", limit, bound));
}

}  // namespace vorn
