#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/utf8.hpp"
#include "content/content_executor.hpp"
#include "content/content_resources.hpp"
#include "content/stream_run.hpp"

// The nested calls of recorded runs (recorded_events.hpp): a form or image painted by Do, a
// pattern selected by SCN or scn, the glyph procedures of shown Type 3 text. The recording of the
// calling stream is suspended while the call runs (what the call adds, a replay adds by making it
// again); the call itself is noted with the state it began from, and with what the stream needs
// to go on after it.

namespace vorn::content_support {

PdfResult<void> ContentExecutor::make_call(StreamRun& run, RecordedCall::Kind kind,
                                           std::string_view name, std::string_view shown,
                                           FunctionRef<PdfResult<void>()> call) {
  const auto frame = begin_call(run.state);
  auto made = call();
  const bool alike = end_call(frame, run.state);
  if (!made || events_recording() == nullptr) return made;
  // What the stream met after a call that opened or closed sequences around it depended on the
  // call: the run is not kept.
  if (!alike) {
    note_context_dependent();
    return made;
  }
  note_call(kind, name, shown, run);
  return made;
}

ContentExecutor::CallFrame ContentExecutor::begin_call(const PageExecutionState& state) {
  const CallFrame frame{context_recording_, state.marked_content.size(), fewest_open_in_call_};
  context_recording_ = nullptr;
  fewest_open_in_call_ = frame.open;
  return frame;
}

bool ContentExecutor::end_call(const CallFrame& frame, const PageExecutionState& state) {
  context_recording_ = frame.recording;
  const auto fewest = fewest_open_in_call_;
  fewest_open_in_call_ = std::min(frame.fewest_before, fewest);
  return fewest >= frame.open && state.marked_content.size() == frame.open;
}

void ContentExecutor::note_call(RecordedCall::Kind kind, std::string_view name,
                                std::string_view shown, const StreamRun& run) {
  auto& recording = *context_recording_;
  auto& events = recording.events;
  RecordedCall call;
  call.kind = kind;
  if (kind == RecordedCall::Kind::Type3Glyphs) {
    call.shown.assign(shown);
  } else {
    const auto lookup =
        recording.lookup_position(kind == RecordedCall::Kind::XObject ? "XObject" : "Pattern", name);
    if (!lookup) {
      recording.replayable = false;
      return;
    }
    call.lookup = *lookup;
  }
  // The fonts of the states it keeps are noted, so that a replay puts its own in their place.
  const auto& graphics = run.state.graphics;
  if (graphics.font) note_font(recording, graphics.font);
  if (events.states.empty() || !(events.states.back() == graphics)) {
    events.states.push_back(graphics);
    recording.count_bytes(sizeof(GraphicsState));
  }
  call.state = static_cast<std::uint32_t>(events.states.size() - 1);
  call.additions_end = recording.touches.size();
  call.extgstates_end = recording.extgstate_uses.size();
  call.texts_end = events.texts.size();
  call.pieces_end = events.pieces.size();
  call.next_operation = run.operation + 1;
  // The saved states and the inherited names, copied only when they changed since the last call.
  if (recording.saved_version == recording.saves && !events.calls.empty()) {
    call.saved = events.calls.back().saved;
  } else {
    for (const auto& saved : run.state.saved) {
      if (saved.font) note_font(recording, saved.font);
    }
    call.saved = std::make_shared<const std::vector<GraphicsState>>(run.state.saved);
    recording.saved_version = recording.saves;
    recording.count_bytes(sizeof(GraphicsState) * run.state.saved.size());
  }
  const std::pair names_version{run.inherited_names.size(), inherited_names_changes_};
  if (recording.names_version == names_version && !events.calls.empty()) {
    call.inherited_names = events.calls.back().inherited_names;
  } else {
    call.inherited_names = std::make_shared<const std::set<std::string>>(run.inherited_names);
    recording.names_version = names_version;
    for (const auto& inherited : run.inherited_names)
      recording.count_bytes(ContextRecording::kHeldPerEntry + inherited.size());
  }
  const auto& open = run.state.marked_content;
  call.open.assign(open.begin() + static_cast<std::ptrdiff_t>(recording.open_at_start), open.end());
  recording.count_bytes(sizeof(RecordedCall) + shown.size() +
                        sizeof(MarkedContent) * call.open.size());
  events.calls.push_back(std::move(call));
  // A new segment: its findings, selections and pieces are its own.
  recording.touched.clear();
  recording.piece_positions.clear();
}

PdfResult<void> ContentExecutor::make_call_again(const RecordedCall& call,
                                                 const StreamReplay& kept,
                                                 const ResourceContext& resources,
                                                 PageExecutionState& state,
                                                 std::string_view context, std::uint64_t depth) {
  if (call.kind == RecordedCall::Kind::Type3Glyphs) {
    // The state holds the font the text was shown with (as this replay has it).
    if (!state.graphics.font) return {};
    const auto font = state.graphics.font;
    return execute_type3_glyphs(*font, call.shown, resources, state, depth + 1);
  }
  const auto& lookup = kept.lookups[call.lookup];
  const auto found = resource(document_, limits_, resources.resources, resources.page_resources,
                              false, lookup.category, lookup.name, nullptr);
  if (!found) return std::unexpected(found.error());
  if (found->entry == nullptr) return {};
  const auto called =
      fmt::format("{}/{} /{}", context, lookup.category, utf8::lossy_utf8(lookup.name));
  if (call.kind == RecordedCall::Kind::XObject) {
    return execute_xobject(*found->entry, XObjectUseKind::Painted, resources, state, called,
                           depth + 1);
  }
  return execute_pattern(*found->entry, resources, state, called, depth + 1);
}

}  // namespace vorn::content_support
