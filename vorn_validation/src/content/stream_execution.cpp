#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/utf8.hpp"
#include "content/content_resources.hpp"
#include "content/content_scan.hpp"
#include "content/content_syntax.hpp"
#include "content/stream_run.hpp"

// One content stream: decoded (once per run), checked at the byte level, parsed and run
// operation by operation.

namespace vorn::content_support {

using platform::PdfObject;

namespace {

// The facts of a stream before its operations, with findings worded for an empty context, and
// the tokens its operations are parsed from.
void prepare_stream_facts(std::string_view content, std::optional<PdfObjectId> id,
                          ContentExecutionSummary& scratch, auto& prepared) {
  auto scan = scan_content(content, id, "", scratch);
  prepared.images = std::move(scan.images);
  prepared.balanced = scan.balanced;
  prepared.tokens = std::move(scan.tokens);
  for (const auto list : kLimitLists) {
    for (auto& finding : scratch.*list) {
      prepared.syntax_findings.push_back({list, finding.object_id, std::move(finding.description)});
    }
    (scratch.*list).clear();
  }
  prepared.has_odd_hex_string = scratch.has_odd_hex_string;
  prepared.has_non_hex_character = scratch.has_non_hex_character;
  scratch.has_odd_hex_string = false;
  scratch.has_non_hex_character = false;
}

}  // namespace

PdfResult<void> ContentExecutor::execute_stream(const platform::PdfStream& stream,
                                                std::optional<PdfObjectId> id,
                                                const ResourceContext& resources,
                                                PageExecutionState& state, std::string_view context,
                                                std::uint64_t depth) {
  const auto decoded =
      decode_content_stream_cached(document_, stream, id, cache_, limits_.max_decoded_stream_size,
                                   limits_.max_total_decoded_content_size, decoded_bytes_);
  if (!decoded) return std::unexpected(decoded.error());
  if (auto bounded = check_decoded_content(); !bounded) return bounded;
  const std::string_view content = **decoded;

  // A stream that ran before from the same start, and finds the resources it looked up as it
  // found them then, is replayed from its kept run (stream_replay.hpp).
  const bool ran_before = id && streams_run_.contains(*id);
  std::optional<std::string> key;
  if (id && (ran_before || content.size() >= kKeptFromTheFirstRunBytes))
    key = replay_key(*id, resources, state);
  if (key && ran_before) {
    if (const auto kept = kept_run(*key, resources, state)) {
      // A replay costs a share of what its record holds, and the context it writes into each
      // addition and call.
      const std::uint64_t written =
          std::uint64_t{context.size()} *
          (kept->added.additions.size() + kept->events.calls.size());
      if (auto counted = count_run_again(saturating_add(kept->bytes / kReplayShare, written));
          !counted) {
        return counted;
      }
      ++replay_counts_.replayed;
      auto handover = replay(*kept, resources, state, context, depth, *decoded);
      if (!handover) return std::unexpected(handover.error());
      if (!*handover) return {};
      // The replay could not go on as the run went: the rest of the stream runs.
      ++replay_counts_.handed_over;
      if (auto counted = count_run_again(content.size()); !counted) return counted;
      return run_stream(content, *decoded, id, ran_before, resources, state, context, depth,
                        &**handover);
    }
  }

  // A stream that runs again counts against a bound, so that content whose runs differ along
  // every path, or pages without end sharing one stream, stay bounded in time.
  if (ran_before) {
    if (auto counted = count_run_again(content.size()); !counted) return counted;
  } else if (id) {
    streams_run_.insert(*id);
  }

  ContextRecording recording;
  auto* const outer = context_recording_;
  if (key) {
    recording.context = context;
    // Begun with nothing saved, the font it begins with is whatever font a replay begins with.
    if (state.saved.empty()) recording.events.start_font = state.graphics.font;
    recording.most_bytes = content.size();
    recording.open_at_start = state.marked_content.size();
    recording.fewest_open = recording.open_at_start;
    context_recording_ = &recording;
  }
  const auto ran = run_stream(content, id ? *decoded : nullptr, id, ran_before, resources, state,
                              context, depth);
  context_recording_ = outer;
  if (!ran) return ran;
  if (key) keep_run(std::move(*key), recording, state);
  return {};
}

PdfResult<void> ContentExecutor::run_stream(std::string_view content,
                                            std::shared_ptr<const std::string> kept_content,
                                            std::optional<PdfObjectId> id, bool ran_before,
                                            const ResourceContext& resources,
                                            PageExecutionState& state, std::string_view context,
                                            std::uint64_t depth, ReplayHandover* handover) {
  StreamRun run{id, resources, state, context, depth, {}};
  run.kept_content = std::move(kept_content);
  std::uint64_t first = 0;
  if (handover != nullptr) {
    run.inherited_names = std::move(handover->inherited_names);
    first = handover->operation;
  }
  ++inherited_names_epoch_;
  const auto kept = kept_prepared_stream(run.kept_content, id);
  const auto ran =
      kept ? run_kept(*kept, run, first) : run_parsed_on_the_fly(content, ran_before, run, first);
  if (!ran) return std::unexpected(ran.error());
  if (*ran) record_inherited_names(run);
  return {};
}

std::shared_ptr<const ContentExecutor::PreparedStream> ContentExecutor::kept_prepared_stream(
    const std::shared_ptr<const std::string>& decoded, std::optional<PdfObjectId> id) {
  // A nested stream with an id is parsed once and kept, while the kept streams stay small.
  if (!id || !decoded || nested_runs_ == 0) return nullptr;
  const std::string_view content = *decoded;
  if (const auto found = prepared_streams_.find(*id); found != prepared_streams_.end())
    return found->second;
  if (content.size() > kPreparedStreamBytes - prepared_stream_bytes_) return nullptr;
  auto prepared = std::make_shared<PreparedStream>();
  prepared->content = decoded;
  prepare_stream_facts(content, id, limit_scratch_, *prepared);
  if (prepared->balanced) {
    // A stream with an operation beyond the value bound is left to run on the fly, where the
    // bound ends the run at that operation, after the operations before it.
    ContentParser parser(content, prepared->tokens, limits_);
    ContentOperation operation;
    for (;;) {
      const auto next = parser.next(operation);
      if (!next) return nullptr;
      if (!*next) break;
      prepared->operations.push_back(std::move(operation));
    }
  }
  prepared->tokens = ContentTokens();
  prepared_stream_bytes_ += content.size();
  return prepared_streams_.emplace(*id, std::move(prepared)).first->second;
}

PdfResult<bool> ContentExecutor::run_kept(const PreparedStream& kept, StreamRun& run,
                                          std::uint64_t first) {
  if (first == 0) {
    const auto balanced = apply_stream_facts(kept, run);
    if (!balanced || !*balanced) return balanced;
  }
  for (auto at = first; at < kept.operations.size(); ++at) {
    run.operation = at;
    if (auto done = run_operation(kept.operations[at], run); !done)
      return std::unexpected(done.error());
  }
  return true;
}

PdfResult<bool> ContentExecutor::run_parsed_on_the_fly(std::string_view content, bool ran_before,
                                                       StreamRun& run, std::uint64_t first) {
  // The stream is parsed as it runs from the tokens of its one scan. A stream with an id that
  // runs again keeps its scan from its second run on, so it is never scanned again.
  const auto id = run.id;
  std::shared_ptr<const PreparedStream> facts;
  if (id) {
    if (const auto found = stream_facts_.find(*id); found != stream_facts_.end())
      facts = found->second;
  }
  if (!facts) {
    auto fresh = std::make_shared<PreparedStream>();
    prepare_stream_facts(content, id, limit_scratch_, *fresh);
    if (ran_before) stream_facts_.emplace(*id, fresh);
    facts = std::move(fresh);
  }
  if (first == 0) {
    const auto balanced = apply_stream_facts(*facts, run);
    if (!balanced || !*balanced) return balanced;
  } else if (!facts->balanced) {
    return false;
  }
  ContentParser parser(content, facts->tokens, limits_);
  ContentOperation operation;
  for (std::uint64_t at = 0;; ++at) {
    const auto next = parser.next(operation);
    if (!next) return std::unexpected(next.error());
    if (!*next) return true;
    // Operations that a replay added before handing over are parsed past.
    if (at < first) continue;
    run.operation = at;
    run.string_start = parser.last_string_start();
    if (auto done = run_operation(operation, run); !done) return std::unexpected(done.error());
  }
}

void ContentExecutor::record_inherited_names(const StreamRun& run) {
  if (run.inherited_names.empty()) return;
  std::string names;
  for (const auto& name : run.inherited_names) {
    if (!names.empty()) names += ", ";
    names += "/" + name;
  }
  const auto* from = run.resources.inherited_from_painter() ? "the content that paints it"
                                                             : "its page";
  add_finding(
      summary_.inherited_resources, run.id,
      fmt::format("{} refers to resources inherited from {}: {}", run.context, from, names));
}

PdfResult<bool> ContentExecutor::apply_stream_facts(const PreparedStream& prepared,
                                                    StreamRun& run) {
  if (auto images = record_inline_images(prepared, run); !images)
    return std::unexpected(images.error());
  // The byte-level findings stand whether or not the stream runs.
  for (const auto& finding : prepared.syntax_findings) {
    add_finding(summary_.*finding.list, finding.object_id,
                fmt::format("{}{}", run.context, finding.suffix));
  }
  summary_.has_odd_hex_string = summary_.has_odd_hex_string || prepared.has_odd_hex_string;
  summary_.has_non_hex_character = summary_.has_non_hex_character || prepared.has_non_hex_character;
  return prepared.balanced;
}

PdfResult<void> ContentExecutor::record_inline_images(const PreparedStream& prepared,
                                                      StreamRun& run) {
  const auto& resources = run.resources;
  const auto image_context = fmt::format("{}/inline image", run.context);
  for (const auto& image : prepared.images) {
    if (image.color_space && !resources.uncolored_type3_glyph) {
      auto recorded = record_color_space(PdfObject::name(*image.color_space), resources,
                                         image_context, run.inherited_names);
      if (!recorded) return std::unexpected(recorded.error());
    }
    if (image.has_lzw && !summary_.inline_image_lzw_context)
      summary_.inline_image_lzw_context = image_context;
    if (image.has_invalid_pdfa2_filter && !summary_.inline_image_invalid_filter_context) {
      summary_.inline_image_invalid_filter_context = image_context;
    }
    if (image.has_interpolate && !summary_.inline_image_interpolate_context) {
      summary_.inline_image_interpolate_context = image_context;
    }
    if (image.rendering_intent) {
      auto intent = utf8::lossy_utf8(*image.rendering_intent);
      if (!is_standard_rendering_intent(intent) &&
          !summary_.invalid_rendering_intents.contains(intent)) {
        summary_.invalid_rendering_intents.emplace(std::move(intent), image_context);
      }
    }
  }
  return {};
}

void ContentExecutor::merge_limit_findings() {
  auto& scratch = limit_scratch_;
  for (const auto list : kLimitLists) {
    for (auto& finding : scratch.*list)
      add_finding(summary_.*list, finding.object_id, std::move(finding.description));
    (scratch.*list).clear();
  }
  summary_.has_odd_hex_string = summary_.has_odd_hex_string || scratch.has_odd_hex_string;
  summary_.has_non_hex_character = summary_.has_non_hex_character || scratch.has_non_hex_character;
}

}  // namespace vorn::content_support
