/*
 * Memoizes nested content runs: run_nested builds a key from the object id, depth, resource
 * dictionaries, graphics state, enclosing marked content and context text, then either replays a
 * kept NestedRunEffects or runs the body and records what it added. Recordings form a stack in
 * recording_, so each finished run adds its counts to the one around it, while end_marked_content
 * and enter_active update the innermost record as the body runs. A run is kept only when it met no
 * running id and never closed a sequence opened before it. A key whose run met a cycle goes into
 * cut_runs_, and its later runs are counted against a ceiling.
 */
#include "content/nested_memo.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "content/content_executor.hpp"

namespace vorn::content_support {

namespace {

// Counts one nested execution as running for as long as it lives.
class NestedRun {
 public:
  // nested_runs_ stays above zero for the whole nested run, failures included, which keeps
  // page_stream_key from keying a stream met inside it.
  explicit NestedRun(std::uint64_t& running) : running_(running) { ++running_; }
  ~NestedRun() { --running_; }
  NestedRun(const NestedRun&) = delete;
  NestedRun& operator=(const NestedRun&) = delete;

 private:
  std::uint64_t& running_;
};

// Runs `body` on a state that starts with the caller's graphics state and an empty stack, and
// shares the open marked content and the active ids of `caller` (moved in and back out, so
// nothing is copied).
PdfResult<void> with_nested_state(PageExecutionState& caller,
                                  const ContentExecutor::NestedBody& body) {
  // The saved-state stack starts empty so the body cannot restore past its own start; marked
  // content and active ids are moved, so sequences opened or closed inside stay for the caller.
  PageExecutionState nested{
      caller.graphics, {}, std::move(caller.marked_content), std::move(caller.active_ids)};
  auto result = body(nested);
  // Moved back before the result is returned, so the caller gets them back whether or not the body
  // succeeded.
  caller.marked_content = std::move(nested.marked_content);
  caller.active_ids = std::move(nested.active_ids);
  return result;
}

void add_count(std::uint64_t& counter, std::uint64_t count) {
  // Counts saturate instead of wrapping on overflow.
  counter = saturating_add(counter, count);
}

template <typename Key>
void add_counts(std::map<Key, std::uint64_t>& into, const std::map<Key, std::uint64_t>& from) {
  // A key the parent lacks starts at zero through operator[].
  for (const auto& [key, count] : from) add_count(into[key], count);
}

// Adds what `child` did to the record of the run around it.
void absorb(NestedRunEffects& parent, const NestedRunEffects& child) {
  add_counts(parent.color_space_selections, child.color_space_selections);
  add_counts(parent.text_runs, child.text_runs);
  add_counts(parent.xobject_uses, child.xobject_uses);
  add_counts(parent.form_references, child.form_references);
  add_counts(parent.findings, child.findings);
  add_count(parent.form_invocations, child.form_invocations);
  // met_running and fewest_open are not merged here; run_nested merges them itself.
  parent.ran_mcid = parent.ran_mcid || child.ran_mcid;
}

}  // namespace

// Writes the five flags as digits, then the innermost MCID if any: artifact only, with no MCID,
// gives "00100||".
void write_enclosing_key(std::string& key, const MarkedContent::Enclosing& open) {
  fmt::format_to(std::back_inserter(key), "{}{}{}{}{}|", open.actual_text_present ? 1 : 0,
                 open.lang_present ? 1 : 0, open.is_artifact ? 1 : 0,
                 open.is_tagged_content ? 1 : 0, open.tagged_with_language ? 1 : 0);
  if (open.innermost_mcid) fmt::format_to(std::back_inserter(key), "{}", *open.innermost_mcid);
  key += '|';
}

// Every field of the graphics state is part of the key: a new field must be written below.
static_assert(sizeof(GraphicsState) == 72, "write the new graphics-state field into the key");

// Numbers and strings are split by '|' or length prefixes so that distinct states write distinct
// text; a font by reference is written R<number>.<generation>, one by name D<length>:<name>, each
// followed by its length-prefixed description.
void write_graphics_state_key(std::string& key, const GraphicsState& graphics) {
  fmt::format_to(std::back_inserter(key), "{}{}{}{}{}{}{}{}|{}|{}|",
                 graphics.stroking_pattern ? 1 : 0, graphics.nonstroking_pattern ? 1 : 0,
                 graphics.stroking_overprint ? 1 : 0, graphics.nonstroking_overprint ? 1 : 0,
                 graphics.stroking_icc_cmyk ? 1 : 0, graphics.nonstroking_icc_cmyk ? 1 : 0,
                 graphics.stroking_color_space_selected ? 1 : 0,
                 graphics.nonstroking_color_space_selected ? 1 : 0, graphics.rendering_mode,
                 graphics.overprint_mode);
  if (const auto& font = graphics.font) {
    if (const auto id = font->key.object_id()) {
      fmt::format_to(std::back_inserter(key), "R{}.{}", id->object_number, id->generation);
    } else {
      fmt::format_to(std::back_inserter(key), "D{}:{}", font->key.name().size(), font->key.name());
    }
    fmt::format_to(std::back_inserter(key), "{}:{}", font->description.size(), font->description);
  }
  // A missing font adds its defined flag and its length-prefixed name.
  if (const auto& missing = graphics.missing_font) {
    fmt::format_to(std::back_inserter(key), "M{}{}:{}", missing->defined ? 1 : 0,
                   missing->name.size(), missing->name);
  }
  key += '|';
}

// An id entered while already active is a cycle: the innermost recording is marked so that run is
// not kept.
bool ContentExecutor::enter_active(PageExecutionState& state, PdfObjectId id) {
  const bool entered = state.active_ids.insert(id).second;
  if (!entered && !recording_.empty()) recording_.back().met_running = true;
  return entered;
}

// Resources are keyed by the addresses of their dictionaries, so equal content in different
// objects gives different keys.
std::string ContentExecutor::nested_run_key(PdfObjectId id, const ResourceContext& resources,
                                            const PageExecutionState& state,
                                            std::string_view context, std::uint64_t depth) const {
  auto key = fmt::format("{}.{}|{}|{}|{}|{}{}{}|", id.object_number, id.generation, depth,
                         static_cast<const void*>(resources.resources),
                         static_cast<const void*>(resources.page_resources),
                         resources.resources_are_inherited ? 1 : 0,
                         resources.inspect_pdfua_content ? 1 : 0,
                         resources.uncolored_type3_glyph ? 1 : 0);
  write_graphics_state_key(key, state.graphics);
  write_enclosing_key(key, all_open(state.marked_content));
  key += context;
  return key;
}

PdfResult<void> ContentExecutor::run_nested(std::optional<PdfObjectId> id,
                                            const ResourceContext& resources,
                                            PageExecutionState& state, std::string_view context,
                                            std::uint64_t depth, const NestedBody& body) {
  const NestedRun nested(nested_runs_);
  // Without an id there is nothing to key on, so the body runs unrecorded.
  if (!id) return with_nested_state(state, body);
  auto key = nested_run_key(*id, resources, state, context, depth);
  // A kept run with the same key adds its counts again and reopens its sequences without
  // executing.
  if (const auto found = nested_memo_.find(key); found != nested_memo_.end())
    return replay_nested(found->second, state);
  // A run inside a cycle is not kept (what it runs depends on which ids run around it), so
  // cycles among many glyph procedures or patterns could run again once per order of their
  // members: such runs again are counted.
  if (cut_runs_.contains(key) && ++cut_runs_again_ > kCutRunsAgainCeiling) {
    return std::unexpected(PdfError::bound_exceeded(
        "nested runs inside reference cycles run again", kCutRunsAgainCeiling,
        "internal ceiling"));
  }

  // fewest_open starts at the current depth; each EMC inside the body can lower it.
  NestedRunEffects record;
  record.open_at_start = state.marked_content.size();
  record.fewest_open = record.open_at_start;
  recording_.push_back(std::move(record));
  auto result = with_nested_state(state, body);
  // Taken back before returning on failure, so a failed run leaves recording_ as it was and is
  // neither kept nor absorbed.
  record = std::move(recording_.back());
  recording_.pop_back();
  if (!result) return result;

  // The parent takes the counts, the cycle mark and the lowest depth, since an outer run
  // containing this one depends on the same things.
  if (!recording_.empty()) {
    auto& parent = recording_.back();
    absorb(parent, record);
    parent.met_running = parent.met_running || record.met_running;
    parent.fewest_open = std::min(parent.fewest_open, record.fewest_open);
  }
  if (record.met_running) cut_runs_.insert(key);
  // Kept only with no cycle and nothing closed that was opened before it: started with 2 open and
  // ended with 3, left_open holds that one sequence.
  if (!record.met_running && record.fewest_open >= record.open_at_start) {
    const auto& open = state.marked_content;
    record.left_open.assign(open.begin() + static_cast<std::ptrdiff_t>(record.open_at_start),
                            open.end());
    nested_memo_.insert_or_assign(std::move(key), std::move(record));
  }
  return result;
}

PdfResult<void> ContentExecutor::replay_nested(const NestedRunEffects& kept,
                                               PageExecutionState& state) {
  // Compared against the room left instead of summed, so the addition cannot overflow; the replay
  // fails once it would pass max_form_invocations.
  if (kept.form_invocations > limits_.max_form_invocations - form_invocations_) {
    return std::unexpected(PdfError::form_invocation_limit(limits_.max_form_invocations));
  }
  form_invocations_ += kept.form_invocations;
  // Counts are added at the positions and pointers into summary_ noted while the run first
  // executed.
  for (const auto& [position, count] : kept.color_space_selections)
    add_count(summary_.selected_color_spaces[position].occurrences, count);
  for (const auto& [position, count] : kept.text_runs)
    add_count(summary_.fonts[position.first].text_runs[position.second].occurrences, count);
  for (const auto& [use, count] : kept.xobject_uses) add_count(use->occurrences, count);
  for (const auto& [form, count] : kept.form_references) add_count(form->references, count);
  for (const auto& [finding, count] : kept.findings)
    add_count((*finding.first)[finding.second].occurrences, count);
  // Marks the forms around this replay, which may differ from those around the first run.
  if (kept.ran_mcid) record_form_mcid();
  // Reopening the left-open sequences leaves the stack as the run itself would have left it.
  for (const auto& sequence : kept.left_open) open_marked_content(state.marked_content, sequence);
  // An outer run being recorded takes these counts too, so it can replay them in turn.
  if (!recording_.empty()) absorb(recording_.back(), kept);
  return {};
}

}  // namespace vorn::content_support
