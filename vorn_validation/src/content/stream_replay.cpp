#include "content/stream_replay.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "content/content_executor.hpp"
#include "document/object_resolution.hpp"

// Stream runs kept with the resources they looked up, replayed when the same stream runs again
// from the same start and finds the same resources; and the bound on the streams that run again
// all the same.

namespace vorn::content_support {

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
    std::set<std::string>* inherited_names, ResourceOrigin* origin) {
  const auto found = resource(document_, limits_, resources.resources, resources.page_resources,
                              resources.resources_are_inherited, category, name, inherited_names);
  if (!found) return std::unexpected(found.error());
  if (origin != nullptr) *origin = found->origin;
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
                         resources.inherited_from_painter()    ? 2
                         : resources.resources_are_inherited ? 1
                                                             : 0,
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

std::shared_ptr<const StreamReplay> ContentExecutor::kept_run(const std::string& key,
                                                              const ResourceContext& resources,
                                                              const PageExecutionState& state) {
  const auto found = kept_runs_.find(key);
  if (found == kept_runs_.end()) return nullptr;
  const auto finds_what_it_found = [&](const ResourceLookup& lookup) {
    const auto now = resource(document_, limits_, resources.resources, resources.page_resources,
                              false, lookup.category, lookup.name, nullptr);
    // A lookup that fails here is left to the run, which meets it (or not) in its own order.
    if (!now) return false;
    return lookup.finds_what(ResourceLookup{lookup.category, {}, now->origin,
                                            lookup_identity(lookup.category, now->entry)});
  };
  const auto covered_alike = [&](const std::pair<std::int64_t, bool>& mcid) {
    return tagged_with_language(mcid.first) == mcid.second;
  };
  const auto same_start_font = [&](const RecordedEvents& events) {
    if (!events.start_font_read) return true;
    const auto& now = state.graphics.font;
    const auto& then = events.start_font;
    return now == then || (now && then && now->key == then->key &&
                           now->description == then->description);
  };
  const auto& runs = found->second;
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    const auto& events = (*run)->events;
    if (same_start_font(events) &&
        std::all_of(events.mcids.begin(), events.mcids.end(), covered_alike) &&
        std::all_of((*run)->lookups.begin(), (*run)->lookups.end(), finds_what_it_found)) {
      return *run;
    }
  }
  return nullptr;
}

namespace {

// `graphics` with its font as the replay has it (`fonts` for the fonts of `events`).
GraphicsState replayed_state(GraphicsState graphics, const RecordedEvents& events,
                             const std::vector<std::shared_ptr<const SelectedFont>>& fonts) {
  if (!graphics.font) return graphics;
  for (std::size_t at = 0; at < events.fonts.size(); ++at) {
    if (events.fonts[at].font == graphics.font) {
      graphics.font = fonts[at];
      break;
    }
  }
  return graphics;
}

std::vector<GraphicsState> replayed_states(
    const std::vector<GraphicsState>& states, const RecordedEvents& events,
    const std::vector<std::shared_ptr<const SelectedFont>>& fonts) {
  std::vector<GraphicsState> out;
  out.reserve(states.size());
  for (const auto& state : states) out.push_back(replayed_state(state, events, fonts));
  return out;
}

}  // namespace

std::vector<std::shared_ptr<const SelectedFont>> ContentExecutor::live_fonts(
    const RecordedEvents& events, const std::shared_ptr<const SelectedFont>& start,
    std::string_view context) const {
  std::vector<std::shared_ptr<const SelectedFont>> fonts;
  fonts.reserve(events.fonts.size());
  for (const auto& font : events.fonts) {
    switch (font.source) {
      case RecordedFont::Source::Same: fonts.push_back(font.font); break;
      case RecordedFont::Source::Start: fonts.push_back(start); break;
      case RecordedFont::Source::Direct:
        fonts.push_back(direct_font(font.font->object, font.name, context));
        break;
    }
  }
  return fonts;
}

void ContentExecutor::record_extgstate_again(const StreamReplay& kept, std::size_t position,
                                             const ResourceContext& resources,
                                             std::string_view context) {
  // The ExtGState found now reads as the one the run applied, and resolves as it did.
  const auto& lookup = kept.lookups[position];
  const auto found = resource(document_, limits_, resources.resources, resources.page_resources,
                              false, lookup.category, lookup.name, nullptr);
  if (!found || found->entry == nullptr) return;
  const auto resolved = object_resolution::resolve_optional(document_, *found->entry,
                                                            limits_.max_reference_depth);
  if (!resolved || *resolved == nullptr || (*resolved)->as_dictionary() == nullptr) return;
  record_extgstate_use(*found->entry, *(*resolved)->as_dictionary(), lookup.name, context);
}

PdfResult<std::optional<ReplayHandover>> ContentExecutor::replay(
    const StreamReplay& kept, const ResourceContext& resources, PageExecutionState& state,
    std::string_view context, std::uint64_t depth,
    const std::shared_ptr<const std::string>& content) {
  const auto& events = kept.events;
  const auto fonts = live_fonts(events, state.graphics.font, context);
  if (events.opened_mcid) record_form_mcid();
  if (kept.marks_page_transparent) summary_.pages_with_transparency.insert(current_page_);
  // What a run would have left behind: the last untagged finding is not known without its run.
  last_untagged_content_ = {};
  // Hands over to running the stream after call `calls` (none: from the start), with the state
  // the run had there.
  const auto handover = [&](std::size_t calls) {
    ReplayHandover rest;
    if (calls == 0) return rest;
    const auto& call = events.calls[calls - 1];
    state.graphics = replayed_state(events.states[call.state], events, fonts);
    state.saved = replayed_states(*call.saved, events, fonts);
    rest.operation = call.next_operation;
    rest.inherited_names = *call.inherited_names;
    return rest;
  };
  // The sequences open around the stream; each call runs inside those and the ones the run had
  // opened by then.
  const auto open_around = state.marked_content.size();
  const auto open_as_the_run = [&](const OpenMarkedContent& opened) {
    state.marked_content.resize(open_around);
    for (const auto& sequence : opened) open_marked_content(state.marked_content, sequence);
  };
  std::vector<std::string_view> pieces(events.pieces.size());
  std::size_t additions = 0;
  std::size_t extgstates = 0;
  std::size_t texts = 0;
  std::size_t shown = 0;
  for (std::size_t made = 0;; ++made) {
    // The segment before the next call (or the last one).
    const bool last = made == events.calls.size();
    const auto* call = last ? nullptr : &events.calls[made];
    const auto additions_end = last ? kept.added.additions.size() : call->additions_end;
    const auto extgstates_end = last ? kept.extgstate_uses.size() : call->extgstates_end;
    const auto texts_end = last ? events.texts.size() : call->texts_end;
    const auto pieces_end = last ? events.pieces.size() : call->pieces_end;
    if (!add_again(kept.added, additions, additions_end, context)) return handover(made);
    for (; extgstates < extgstates_end; ++extgstates)
      record_extgstate_again(kept, kept.extgstate_uses[extgstates], resources, context);
    add_text_again(events, texts, texts_end, shown, pieces_end, fonts, content, pieces);
    additions = additions_end;
    texts = texts_end;
    shown = pieces_end;
    if (last) break;
    state.graphics = replayed_state(events.states[call->state], events, fonts);
    open_as_the_run(call->open);
    const auto frame = begin_call(state);
    const auto called = make_call_again(*call, kept, resources, state, context, depth);
    const bool alike = end_call(frame, state);
    if (!called) return std::unexpected(called.error());
    // Left the open marked content otherwise than the recorded call: the rest of the stream
    // meets what the call left, as a run would.
    if (!alike) return handover(made + 1);
  }
  state.graphics = replayed_state(kept.graphics, events, fonts);
  state.saved = replayed_states(kept.saved, events, fonts);
  open_as_the_run(kept.left_open);
  last_untagged_content_ = {};
  return std::nullopt;
}

void ContentExecutor::keep_run(std::string key, ContextRecording& recording,
                               const PageExecutionState& state) {
  if (!recording.replayable || recording.fewest_open < recording.open_at_start) return;
  auto added = finish_context_recording(recording);
  if (!added) return;
  // The fonts of the state it leaves are noted, so that a replay puts its own in their place.
  if (state.graphics.font) note_font(recording, state.graphics.font);
  for (const auto& saved : state.saved) {
    if (saved.font) note_font(recording, saved.font);
  }
  const auto& open = state.marked_content;
  auto kept = std::make_shared<StreamReplay>(StreamReplay{
      recording.lookups,
      std::move(*added),
      recording.extgstate_uses,
      recording.marks_page_transparent,
      std::move(recording.events),
      state.graphics,
      state.saved,
      OpenMarkedContent(open.begin() + static_cast<std::ptrdiff_t>(recording.open_at_start),
                        open.end()),
      0});
  // Each addition is held with its text, each state and sequence with about a hundred bytes.
  std::uint64_t bytes = saturating_add(recording.bytes, kept->added.text_bytes);
  bytes = saturating_add(bytes, key.size());
  bytes = saturating_add(bytes, ContextRecording::kHeldPerEntry *
                                    (kept->saved.size() + kept->left_open.size() + 1));
  if (bytes > recording.most_bytes) return;
  if (kept_run_bytes_ > kept_run_budget_ || bytes > kept_run_budget_ - kept_run_bytes_) return;
  kept_run_bytes_ += bytes;
  kept->bytes = bytes;
  auto& runs = kept_runs_[std::move(key)];
  if (runs.size() >= kKeptRunsPerStart) runs.erase(runs.begin());
  runs.push_back(std::move(kept));
}

ContentExecutor::InputBound ContentExecutor::bound_by_input(InputShare share) const {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const auto by_input = input_size_ > kMax / kRunAgainBytesPerInputByte
                            ? kMax
                            : input_size_ * kRunAgainBytesPerInputByte;
  return {saturating_add(by_input, limits_.max_total_decoded_content_size / share.divisor),
          share.name};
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
  if (const auto by_input = bound_by_input(kRunAgainShare); by_input.limit < limit) {
    limit = by_input.limit;
    bound = by_input.name;
  }
  run_again_bytes_ = saturating_add(run_again_bytes_, bytes);
  if (run_again_bytes_ <= limit) return {};
  return std::unexpected(
      PdfError::bound_exceeded("bytes of content streams run again", limit, bound));
}

PdfResult<void> ContentExecutor::check_decoded_content() const {
  const auto bound = bound_by_input(kDecodedShare);
  if (decoded_bytes_ <= bound.limit) return {};
  return std::unexpected(
      PdfError::bound_exceeded("decoded bytes of content streams", bound.limit, bound.name));
}

}  // namespace vorn::content_support
