#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "base/utf8.hpp"
#include "content/content_resources.hpp"
#include "content/stream_run.hpp"
#include "document/object_resolution.hpp"

// Text: the font that Tf selects, the rendering mode, and the text-showing operators with the
// font use and text runs they record.

namespace vorn {
namespace {

// The hash of a text run's fields (see `record_font_use`).
std::size_t text_run_hash(std::string_view bytes, bool actual_text_present,
                          std::optional<PdfObjectId> page, std::optional<std::int64_t> mcid) {
  std::size_t hash = std::hash<std::string_view>{}(bytes);
  const auto mix = [&hash](std::size_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  mix(actual_text_present ? 1 : 0);
  if (page) mix((std::size_t{page->object_number} << 16) ^ page->generation);
  if (mcid) mix(static_cast<std::size_t>(*mcid) ^ 0x5bd1e995);
  return hash;
}

}  // namespace

PdfResult<void> ContentExecutor::select_font(const ContentOperation& operation, StreamRun& run) {
  note_context_dependent();
  const auto& operands = operation.operands;
  auto& graphics = run.state.graphics;
  if (operands.size() != 2 || operands[0].as_name() == nullptr) {
    graphics.font.reset();
    return {};
  }
  const auto& name = *operands[0].as_name();
  const auto found = lookup_resource(run, "Font", name);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) {
    graphics.font.reset();
    return {};
  }
  const auto name_text = utf8::lossy_utf8(name);
  // A direct font is known by its stream and its resource name, so that two direct fonts in
  // one stream are told apart.
  auto key =
      content_support::resource_key(**found, fmt::format("{}/Font /{}", run.context, name_text));
  std::string description;
  if (const auto id = (*found)->as_reference()) {
    description = fmt::format("font object {} {}", id->object_number, id->generation);
  } else {
    description = fmt::format("direct font /{} in {}", name_text, run.context);
  }
  graphics.font = std::make_shared<const content_support::SelectedFont>(
      content_support::SelectedFont{std::move(key), **found, std::move(description)});
  return {};
}

PdfResult<void> ContentExecutor::set_text_rendering_mode(const ContentOperation& operation,
                                                         StreamRun& run) {
  const auto& operands = operation.operands;
  if (operands.size() == 1 && operands[0].as_integer())
    run.state.graphics.rendering_mode = *operands[0].as_integer();
  return {};
}

PdfResult<void> ContentExecutor::show_text(const ContentOperation& operation, StreamRun& run) {
  const auto& graphics = run.state.graphics;
  const auto& open = run.state.marked_content;
  if (!graphics.nonstroking_color_space_selected) {
    if (auto gray = record_initial_gray(run); !gray) return gray;
  }
  std::string bytes;
  content_support::collect_shown_text_bytes(operation.operands, bytes);
  if (run.resources.inspect_pdfua_content && !bytes.empty()) {
    const auto enclosing = all_open(open);
    if (!enclosing.lang_present && !enclosing.tagged_with_language) {
      add_finding(summary_.text_language_failures, run.id,
                  fmt::format("{} text has no local, inherited, or catalog /Lang", run.context));
    }
    record_untagged_content(run.id, open, run.context, "text");
  }
  if (bytes.empty() || !graphics.font) return {};
  // The font is held while its glyphs run: they may select other fonts.
  const auto font = graphics.font;
  record_font_use(*font, graphics.rendering_mode, bytes, run.in_kept_content(bytes),
                  run.kept_content, open);
  return execute_type3_glyphs(*font, bytes, run.resources, run.state, run.depth + 1);
}

bool ContentExecutor::may_be_composite(const content_support::SelectedFont& font) const {
  // What cannot be read here is read as composite: keeping the bytes in order loses nothing.
  const auto limit = limits_.max_reference_depth;
  const auto resolved = object_resolution::resolve_optional(document_, font.object, limit);
  if (!resolved) return true;
  if (*resolved == nullptr || (*resolved)->as_dictionary() == nullptr) return false;
  const auto subtype =
      object_resolution::resolved_name(document_, *(*resolved)->as_dictionary(), "Subtype", limit);
  return !subtype || *subtype == "Type0";
}

void ContentExecutor::record_font_use(const content_support::SelectedFont& font,
                                      std::int64_t rendering_mode, const std::string& bytes,
                                      std::string_view in_stream,
                                      const std::shared_ptr<const std::string>& kept,
                                      const std::vector<MarkedContent>& open) {
  note_context_dependent();
  auto [position, inserted] = font_indices_.try_emplace(font.key, summary_.fonts.size());
  if (inserted) {
    auto shown = may_be_composite(font) ? content_support::ShownBytes()
                                        : content_support::ShownBytes::values_only();
    summary_.fonts.push_back(content_support::FontUse{
        font.key, font.object, font.description, rendering_mode, std::move(shown), {}, {}, {}});
    text_run_positions_.emplace_back();
  }
  auto& use = summary_.fonts[position->second];
  const std::string_view shown =
      rendering_mode != 3 ? use.shown_bytes.append(bytes) : std::string_view{};
  const auto enclosing = all_open(open);
  // Equal runs are counted on the first: they are found by a hash of their fields among the
  // runs of the font. A new run views its bytes where they are already held (the kept stream,
  // or the font's shown bytes), so that they are held once.
  const auto same_run = [&](const FontTextRun& run) {
    return run.actual_text_present() == enclosing.actual_text_present &&
           run.page_object_id() == current_page_object_id_ &&
           run.marked_content_id() == enclosing.innermost_mcid && run.shown_bytes == bytes;
  };
  const auto hash = text_run_hash(bytes, enclosing.actual_text_present, current_page_object_id_,
                                  enclosing.innermost_mcid);
  auto& index = text_run_positions_[position->second];
  if (!text_runs_indexed_whole_ && index.page != current_page_) {
    index.positions = PositionIndex();
    index.page = current_page_;
  }
  auto& positions = index.positions;
  auto found = positions.find(hash, [&](std::size_t at) { return same_run(use.text_runs[at]); });
  if (found) {
    auto& earlier = use.text_runs[*found];
    earlier.occurrences = saturating_add(earlier.occurrences, 1);
  } else {
    found = use.text_runs.size();
    positions.insert(hash, *found);
    std::string_view held = in_stream;
    if (!held.empty()) {
      if (use.viewed_streams.empty() || use.viewed_streams.back() != kept)
        use.viewed_streams.push_back(kept);
    } else {
      held = !shown.empty() ? shown : use.run_bytes.append(bytes);
    }
    use.text_runs.push_back(FontTextRun{held, enclosing.actual_text_present,
                                        current_page_object_id_, enclosing.innermost_mcid, 1});
  }
  if (!recording_.empty()) ++recording_.back().text_runs[{position->second, *found}];
}

void ContentExecutor::index_text_runs_of_every_page() {
  text_runs_indexed_whole_ = true;
  for (std::size_t font = 0; font < summary_.fonts.size(); ++font) {
    const auto& runs = summary_.fonts[font].text_runs;
    auto& positions = text_run_positions_[font].positions;
    positions = PositionIndex();
    for (std::size_t at = 0; at < runs.size(); ++at) {
      const auto& run = runs[at];
      positions.insert(text_run_hash(run.shown_bytes, run.actual_text_present(),
                                     run.page_object_id(), run.marked_content_id()),
                       at);
    }
  }
}

}  // namespace vorn
