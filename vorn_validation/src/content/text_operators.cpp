#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "base/utf8.hpp"
#include "content/content_resources.hpp"
#include "content/stream_run.hpp"

// Text: the font that Tf selects, the rendering mode, and the text-showing operators with the
// font use and text runs they record.

namespace vorn {

PdfResult<void> ContentExecutor::select_font(const ContentOperation& operation, StreamRun& run) {
  note_page_dependent();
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
  record_font_use(*font, graphics.rendering_mode, bytes, open);
  return execute_type3_glyphs(*font, bytes, run.resources, run.state, run.depth + 1);
}

void ContentExecutor::record_font_use(const content_support::SelectedFont& font,
                                      std::int64_t rendering_mode, const std::string& bytes,
                                      const std::vector<MarkedContent>& open) {
  note_page_dependent();
  auto [position, inserted] = font_indices_.try_emplace(font.key, summary_.fonts.size());
  if (inserted) {
    summary_.fonts.push_back(
        content_support::FontUse{font.key, font.object, font.description, rendering_mode, {}, {}});
    text_run_positions_.emplace_back();
  }
  auto& use = summary_.fonts[position->second];
  if (rendering_mode != 3) use.shown_bytes += bytes;
  const auto enclosing = all_open(open);
  FontTextRun run_record{bytes, enclosing.actual_text_present, current_page_object_id_,
                         enclosing.innermost_mcid, 1};
  std::string key = fmt::format(
      "{}|{}|{}|", run_record.actual_text_present ? 1 : 0,
      run_record.page_object_id ? fmt::format("{}.{}", run_record.page_object_id->object_number,
                                              run_record.page_object_id->generation)
                                : std::string("-"),
      run_record.marked_content_id ? fmt::format("{}", *run_record.marked_content_id)
                                   : std::string("-"));
  key += bytes;
  auto& positions = text_run_positions_[position->second];
  const auto [found, fresh] = positions.try_emplace(std::move(key), use.text_runs.size());
  if (fresh) {
    use.text_runs.push_back(std::move(run_record));
  } else {
    auto& earlier = use.text_runs[found->second];
    earlier.occurrences = saturating_add(earlier.occurrences, 1);
  }
  if (!recording_.empty()) ++recording_.back().text_runs[{position->second, found->second}];
}

}  // namespace vorn
