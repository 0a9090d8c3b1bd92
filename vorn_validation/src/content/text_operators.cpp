#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "base/utf8.hpp"
#include "content/content_resources.hpp"
#include "content/shown_values.hpp"
#include "content/stream_run.hpp"
#include "document/actual_text_coverage.hpp"
#include "document/object_resolution.hpp"

// Text: the font that Tf selects, the rendering mode, and the text-showing operators with the
// font use and text runs they record.

namespace vorn::content_support {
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

// Whether `a` and `b` hold the same bytes: compared in place, as a font name of a few bytes is
// compared far more often than a library call for it costs.
bool same_bytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at < a.size(); ++at) {
    if (a[at] != b[at]) return false;
  }
  return true;
}

}  // namespace

PdfResult<void> ContentExecutor::select_font(const ContentOperation& operation, StreamRun& run) {
  auto& graphics = run.state.graphics;
  graphics.missing_font.reset();
  if (operation.size() != 2 || !operation[0].as_name()) {
    graphics.font.reset();
    return {};
  }
  const auto name = *operation[0].as_name();
  const auto* known =
      run.known_fonts.find([&](const StreamRun::KnownFont& kept) {
    return kept.font != nullptr && same_bytes(kept.name, name);
  });
  if (known != nullptr) {
    select_known_font(graphics, known->font, known->direct_name);
    return {};
  }
  graphics.font.reset();
  bool repeatable = false;
  const auto found = lookup_resource(run, "Font", name, &repeatable);
  if (!found) return std::unexpected(found.error());
  // A name that leads to no font dictionary selects no font; text shown with it is text the file
  // cannot render.
  const auto missing = [&](bool defined) {
    graphics.missing_font =
        std::make_shared<const MissingFont>(MissingFont{std::string(name), defined});
    return PdfResult<void>{};
  };
  if (*found == nullptr) return missing(false);
  std::shared_ptr<const SelectedFont> font;
  const std::string* direct_name = nullptr;
  // A font object is the same selection wherever it is selected: it is made once, and none
  // (null) for an object that is not a dictionary.
  if (const auto id = (*found)->as_reference()) {
    auto [selected, fresh] = selected_fonts_.try_emplace(*id);
    if (fresh && names_font_dictionary(**found)) {
      selected->second = std::make_shared<const SelectedFont>(
          SelectedFont{resource_key(**found, {}), **found,
                       fmt::format("font object {} {}", id->object_number, id->generation)});
    }
    if (!selected->second) return missing(true);
    font = selected->second;
  } else {
    if ((*found)->as_dictionary() == nullptr) return missing(true);
    auto [direct, fresh] = run.direct_fonts.try_emplace(*found);
    if (fresh) {
      direct->second.first = utf8::lossy_utf8(name);
      direct->second.second = direct_font(**found, direct->second.first, run.context);
    }
    font = direct->second.second;
    direct_name = &direct->second.first;
  }
  if (repeatable) {
    run.known_fonts.keep({std::string(name), font, direct_name});
  }
  select_known_font(graphics, font, direct_name);
  return {};
}

void ContentExecutor::select_known_font(GraphicsState& graphics,
                                        const std::shared_ptr<const SelectedFont>& font,
                                        const std::string* direct_name) {
  if (graphics.font != font) graphics.font = font;
  // Only a recording under way notes a selection.
  if (context_recording_ == nullptr) return;
  note_font_selection(graphics.font, direct_name != nullptr
                                         ? std::optional<std::string_view>(*direct_name)
                                         : std::nullopt);
}

bool ContentExecutor::names_font_dictionary(const platform::PdfObject& entry) const {
  // What cannot be resolved here is left to the font checks, which meet the same error.
  const auto resolved =
      object_resolution::resolve_optional(document_, entry, limits_.max_reference_depth);
  return !resolved || (*resolved != nullptr && (*resolved)->as_dictionary() != nullptr);
}

void ContentExecutor::record_missing_font(const std::shared_ptr<const MissingFont>& font,
                                          StreamRun& run) {
  // Text shown again after the same Tf is the same finding again.
  if (run.missing_font_shown != font) {
    run.missing_font_shown = font;
    run.missing_font_finding.reset();
  }
  add_same_finding(summary_.missing_fonts, run.missing_font_finding, run.id, [&] {
    const auto name = utf8::lossy_utf8(font->name);
    return font->defined
               ? fmt::format("{}/Font /{}, which is not a font dictionary", run.context, name)
               : fmt::format("{}/Font /{}, which no resource dictionary in scope defines",
                             run.context, name);
  });
}

std::shared_ptr<const SelectedFont> ContentExecutor::direct_font(const platform::PdfObject& entry,
                                                                 std::string_view name,
                                                                 std::string_view context) const {
  // Known by its stream and its resource name, so that two direct fonts in one stream are told
  // apart.
  return std::make_shared<const SelectedFont>(
      SelectedFont{resource_key(entry, fmt::format("{}/Font /{}", context, name)), entry,
                   fmt::format("direct font /{} in {}", name, context)});
}

PdfResult<void> ContentExecutor::set_text_rendering_mode(const ContentOperation& operation,
                                                         StreamRun& run) {
  if (operation.size() == 1 && operation[0].as_integer())
    run.state.graphics.rendering_mode = *operation[0].as_integer();
  return {};
}

PdfResult<void> ContentExecutor::show_text(const ContentOperation& operation, StreamRun& run) {
  const auto& graphics = run.state.graphics;
  const auto& open = run.state.marked_content;
  if (!graphics.nonstroking_color_space_selected) {
    if (auto gray = record_initial_gray(run); !gray) return gray;
  }
  std::string joined;
  const auto bytes = shown_text_bytes(operation, joined);
  if (run.resources.inspect_pdfua_content && !bytes.empty()) {
    const auto enclosing = all_open(open);
    if (!enclosing.lang_present && !enclosing.tagged_with_language) {
      add_same_finding(summary_.text_language_failures, run.text_language_finding, run.id, [&] {
        return fmt::format("{} text has no local, inherited, or catalog /Lang", run.context);
      });
    }
    record_untagged_content(run, "text");
  }
  if (bytes.empty()) return {};
  if (!graphics.font) {
    // Invisible text, like text in a font that is not embedded, needs no font to render.
    if (graphics.missing_font && graphics.rendering_mode != 3)
      record_missing_font(graphics.missing_font, run);
    return {};
  }
  const auto& selected = graphics.font;
  record_font_use(selected, graphics.rendering_mode, bytes, run.in_kept_content(bytes),
                  run.kept_content, open);
  // A font object without glyph procedures has none whatever it shows: it is read once. (Its
  // selection lives as long as the executor, so its address stays its own.)
  const bool held = selected->key.is_indirect();
  if (held && known_without_procedures(selected.get())) return {};
  bool procedures = false;
  const auto glyphs = type3_glyphs(*selected, bytes, &procedures);
  if (!glyphs) return std::unexpected(glyphs.error());
  if (held && !procedures) fonts_without_procedures_.insert(selected.get());
  if (!*glyphs) return {};
  // The font is held while its glyphs run: they may select other fonts.
  const auto font = selected;
  return make_call(run, RecordedCall::Kind::Type3Glyphs, {}, bytes, [&] {
    return run_type3_glyphs(**glyphs, *font, run.resources, run.state, run.depth + 1);
  });
}

bool ContentExecutor::known_without_procedures(const SelectedFont* font) {
  if (recent_without_procedures_.find([font](const SelectedFont* kept) { return kept == font; }))
    return true;
  if (!fonts_without_procedures_.contains(font)) return false;
  recent_without_procedures_.keep(font);
  return true;
}

bool ContentExecutor::may_be_composite(const SelectedFont& font) const {
  // What cannot be read here is read as composite: keeping the bytes in order loses nothing.
  const auto limit = limits_.max_reference_depth;
  const auto resolved = object_resolution::resolve_optional(document_, font.object, limit);
  if (!resolved) return true;
  if (*resolved == nullptr || (*resolved)->as_dictionary() == nullptr) return false;
  const auto subtype =
      object_resolution::resolved_name(document_, *(*resolved)->as_dictionary(), "Subtype", limit);
  return !subtype || *subtype == "Type0";
}

std::size_t ContentExecutor::font_position(const std::shared_ptr<const SelectedFont>& font,
                                           std::int64_t rendering_mode) {
  return positioned_font(font, rendering_mode).at;
}

ContentExecutor::PositionedFont& ContentExecutor::positioned_font(
    const std::shared_ptr<const SelectedFont>& font, std::int64_t rendering_mode) {
  for (auto& known : positioned_fonts_)
    if (known.font == font) return known;
  auto [position, inserted] = font_indices_.try_emplace(font->key, summary_.fonts.size());
  if (inserted) {
    auto shown = may_be_composite(*font) ? ShownBytes() : ShownBytes::values_only();
    summary_.fonts.push_back(FontUse{font->key, font->object, font->description, rendering_mode,
                                     std::move(shown), {}, {}, {}});
    text_run_positions_.emplace_back();
    text_run_values_.emplace_back();
  }
  auto& entry = positioned_fonts_[oldest_positioned_];
  entry = {font, position->second, std::nullopt};
  oldest_positioned_ = (oldest_positioned_ + 1) % positioned_fonts_.size();
  return entry;
}

void ContentExecutor::record_font_use(const std::shared_ptr<const SelectedFont>& font,
                                      std::int64_t rendering_mode, std::string_view bytes,
                                      std::string_view in_stream,
                                      const std::shared_ptr<const std::string>& kept,
                                      const std::vector<MarkedContent>& open) {
  auto& positioned = positioned_font(font, rendering_mode);
  const std::size_t font_at = positioned.at;
  auto& use = summary_.fonts[font_at];
  const bool by_values = !use.shown_bytes.keeps_bytes();
  auto* recording = events_recording();
  // The values of a font judged by them are gathered show by show only for a recording, which
  // notes them with the show; else they are marked for the run once it is known.
  std::bitset<256> values;
  std::string_view shown;
  if (by_values) {
    if (recording != nullptr) values = byte_values(bytes);
    if (rendering_mode != 3) use.shown_bytes.append_values(values, bytes.size());
  } else if (rendering_mode != 3) {
    shown = use.shown_bytes.append(bytes);
  }
  const auto enclosing = all_open(open);
  const auto [at, added] =
      by_values ? intern_value_run(positioned, enclosing)
                : intern_text_run(font_at, FontTextRun{bytes, enclosing.actual_text_present,
                                                       current_page_object_id_,
                                                       enclosing.innermost_mcid, 1});
  if (by_values) {
    if (added) text_run_values_[font_at].push_back({});
    if (recording != nullptr) {
      text_run_values_[font_at][at] |= values;
    } else if (const auto given = pending_values_.mark({font_at, at, rendering_mode != 3}, bytes)) {
      add_shown_values(*given);
    }
  } else if (added) {
    // A new run views its bytes where they are already held (the kept stream, or the font's
    // shown bytes), so that they are held once.
    std::string_view held = in_stream;
    if (!held.empty()) {
      if (use.viewed_streams.empty() || use.viewed_streams.back() != kept)
        use.viewed_streams.push_back(kept);
    } else {
      held = !shown.empty() ? shown : use.run_bytes.append(bytes);
    }
    use.text_runs[at].shown_bytes = held;
  }
  if (!recording_.empty()) ++recording_.back().text_runs[{font_at, at}];
  if (recording != nullptr) {
    note_text_use(*recording, ShownText{font, rendering_mode, bytes, in_stream, kept.get(),
                                        font_at, at, by_values ? &values : nullptr,
                                        enclosing.actual_text_present, enclosing.innermost_mcid});
  }
}

std::pair<std::size_t, bool> ContentExecutor::intern_text_run(std::size_t font_at,
                                                              const FontTextRun& run) {
  // Equal runs are counted on the first: they are found by a hash of their fields among the
  // runs of the font.
  auto& runs = summary_.fonts[font_at].text_runs;
  auto& index = text_run_positions_[font_at];
  if (!summary_.fonts[font_at].shown_bytes.keeps_bytes() && !covered_by_actual_text(run)) {
    // A font judged byte by byte: what is read of a run is its byte values, whether /ActualText
    // enclosed it, and only for telling whether a structure element's /ActualText covers it, its
    // page and MCID. Runs that none covers are so one per font and /ActualText presence for the
    // whole document rather than one a page or MCID. Each stays found for every later page.
    auto& known = index.without_page[run.actual_text_present() ? 1 : 0];
    if (known) {
      runs[*known].occurrences = saturating_add(runs[*known].occurrences, run.occurrences);
      return {*known, false};
    }
    runs.push_back(FontTextRun(run.shown_bytes, run.actual_text_present(), std::nullopt,
                               std::nullopt, run.occurrences));
    known = runs.size() - 1;
    return {*known, true};
  }
  if (!text_runs_indexed_whole_ && index.page != current_page_) {
    index.positions = PositionIndex();
    index.page = current_page_;
  }
  const auto hash = text_run_hash(run.shown_bytes, run.actual_text_present(),
                                  run.page_object_id(), run.marked_content_id());
  if (const auto found = index.positions.find(
          hash, [&](std::size_t at) { return runs[at].same_run_as(run); })) {
    runs[*found].occurrences = saturating_add(runs[*found].occurrences, run.occurrences);
    return {*found, false};
  }
  index.positions.insert(hash, runs.size());
  runs.push_back(run);
  return {runs.size() - 1, true};
}

std::pair<std::size_t, bool> ContentExecutor::intern_value_run(
    PositionedFont& font, const MarkedContent::Enclosing& enclosing) {
  auto& last = font.last_run;
  if (last && last->actual_text_present == enclosing.actual_text_present &&
      last->page == current_page_object_id_ && last->mcid == enclosing.innermost_mcid) {
    auto& occurrences = summary_.fonts[font.at].text_runs[last->at].occurrences;
    occurrences = saturating_add(occurrences, 1);
    return {last->at, false};
  }
  const FontTextRun run{std::string_view(), enclosing.actual_text_present,
                        current_page_object_id_, enclosing.innermost_mcid, 1};
  const auto interned = intern_text_run(font.at, run);
  if (covered_by_actual_text(run)) {
    last.reset();
  } else {
    last = LastValueRun{enclosing.actual_text_present, current_page_object_id_,
                        enclosing.innermost_mcid, interned.first};
  }
  return interned;
}

bool ContentExecutor::covered_by_actual_text(const FontTextRun& run) {
  const auto page = run.page_object_id();
  const auto mcid = run.marked_content_id();
  if (!page || !mcid) return false;
  if (!actual_text_coverage_) {
    // The coverage keeps ids only: what it reads is let go when it is made.
    const platform::ObjectTable::Scope scope(document_.objects());
    actual_text_coverage_ = actual_text::mcid_coverage(document_);
  }
  return actual_text_coverage_->contains({*page, *mcid});
}

void ContentExecutor::add_shown_values(const PendingShownValues::Gathered& given) {
  const auto& [target, values] = given;
  text_run_values_[target.font_at][target.run_at] |= values;
  if (target.shown) summary_.fonts[target.font_at].shown_bytes.append_values(values, 0);
}

void ContentExecutor::write_text_run_values() {
  for (const auto& given : pending_values_.take_all()) add_shown_values(given);
  for (std::size_t font = 0; font < text_run_values_.size(); ++font) {
    const auto& values = text_run_values_[font];
    auto& use = summary_.fonts[font];
    std::string distinct;
    for (std::size_t at = 0; at < values.size(); ++at) {
      distinct.clear();
      for (std::size_t value = 0; value < 256; ++value)
        if (values[at].test(value)) distinct += static_cast<char>(value);
      use.text_runs[at].shown_bytes = use.run_bytes.append(distinct);
    }
  }
  text_run_values_.clear();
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

}  // namespace vorn::content_support
