#include <optional>
#include <utility>

#include "content/content_executor.hpp"

// The text of recorded runs: the fonts a run refers to, the text runs and shown bytes it added
// (recorded_events.hpp), and the same added again by a replay under its own context and page.

namespace vorn::content_support {


std::uint32_t ContentExecutor::note_font(ContextRecording& recording,
                                         const std::shared_ptr<const SelectedFont>& font) {
  auto& events = recording.events;
  const auto [found, fresh] = recording.font_positions.try_emplace(
      font.get(), static_cast<std::uint32_t>(events.fonts.size()));
  if (fresh) {
    const bool start = font != nullptr && font == events.start_font;
    events.fonts.push_back(
        {font, start ? RecordedFont::Source::Start : RecordedFont::Source::Same, {}});
    recording.count_bytes(sizeof(RecordedFont));
  }
  return found->second;
}

void ContentExecutor::note_font_selection(const std::shared_ptr<const SelectedFont>& font,
                                          std::optional<std::string_view> direct_name) {
  auto* recording = events_recording();
  if (recording == nullptr || font == nullptr) return;
  auto& events = recording->events;
  if (!direct_name) {
    // Selected again, the font it began with stands for itself: a replay needs an equal one.
    if (font == events.start_font) events.start_font_read = true;
    return;
  }
  // Each selection of a direct font is a font of its own, made again under the replay's
  // context.
  recording->font_positions.emplace(font.get(), static_cast<std::uint32_t>(events.fonts.size()));
  events.fonts.push_back({font, RecordedFont::Source::Direct, std::string(*direct_name)});
  recording->count_bytes(sizeof(RecordedFont) + direct_name->size());
}

void ContentExecutor::note_text_use(ContextRecording& recording, const ShownText& shown) {
  auto& events = recording.events;
  const auto font = note_font(recording, shown.font);
  if (shown.font == events.start_font) events.start_font_read = true;
  // The bytes shown outside mode 3 go to the font's piece of the segment.
  std::optional<std::uint64_t> in_piece;
  std::size_t piece_at = 0;
  if (shown.rendering_mode != 3) {
    const auto [found, new_piece] =
        recording.piece_positions.try_emplace(shown.font_at, events.pieces.size());
    piece_at = found->second;
    if (new_piece) {
      events.pieces.push_back({font, {}, {}, 0});
      recording.count_bytes(sizeof(ShownPiece));
    }
    auto& piece = events.pieces[piece_at];
    if (shown.values != nullptr) {
      piece.values |= *shown.values;
    } else {
      in_piece = piece.bytes.size();
      piece.bytes.append(shown.bytes);
      recording.count_bytes(shown.bytes.size());
    }
    piece.size = saturating_add(piece.size, shown.bytes.size());
  }
  const auto [touch_at, fresh] =
      recording.text_positions.try_emplace({shown.font_at, shown.run}, events.texts.size());
  if (fresh) {
    TextTouch touch{font, TextTouch::Held::None, shown.actual_text_present, 0, 0,
                    shown.bytes.size(), shown.mcid, shown.rendering_mode, 0, 0};
    if (shown.values != nullptr) {
      touch.values = static_cast<std::uint32_t>(events.values.size());
      events.values.emplace_back();
    } else if (!shown.in_stream.empty() && shown.stream != nullptr) {
      touch.held = TextTouch::Held::InStream;
      touch.offset = static_cast<std::uint64_t>(shown.in_stream.data() - shown.stream->data());
    } else if (in_piece) {
      touch.held = TextTouch::Held::InPiece;
      touch.piece = static_cast<std::uint32_t>(piece_at);
      touch.offset = *in_piece;
    } else {
      touch.held = TextTouch::Held::InRecord;
      touch.offset = events.held.size();
      events.held.append(shown.bytes);
      recording.count_bytes(shown.bytes.size());
    }
    events.texts.push_back(touch);
    recording.count_bytes(sizeof(TextTouch) + (shown.values != nullptr ? 32 : 0));
  }
  auto& touch = events.texts[touch_at->second];
  touch.count = saturating_add(touch.count, 1);
  if (shown.values != nullptr) events.values[touch.values] |= *shown.values;
}

void ContentExecutor::note_mcid(std::int64_t mcid, bool tagged) {
  auto* recording = events_recording();
  if (recording == nullptr) return;
  recording->events.opened_mcid = true;
  if (!recording->mcids_noted.insert(mcid).second) return;
  recording->events.mcids.emplace_back(mcid, tagged);
  recording->count_bytes(sizeof(std::pair<std::int64_t, bool>));
}

void ContentExecutor::add_text_again(
    const RecordedEvents& events, std::size_t texts_from, std::size_t texts_to,
    std::size_t pieces_from, std::size_t pieces_to,
    const std::vector<std::shared_ptr<const SelectedFont>>& fonts,
    const std::shared_ptr<const std::string>& content, std::vector<std::string_view>& pieces) {
  // As a run does it operator by operator: each font used here for the first time is added
  // (with the mode of its first operator), the bytes are appended, then the runs are counted.
  std::vector<std::size_t> font_at(texts_to - texts_from);
  for (std::size_t at = texts_from; at < texts_to; ++at) {
    const auto& touch = events.texts[at];
    font_at[at - texts_from] = font_position(fonts[touch.font], touch.first_mode);
  }
  for (std::size_t at = pieces_from; at < pieces_to; ++at) {
    const auto& piece = events.pieces[at];
    auto& shown = summary_.fonts[font_position(fonts[piece.font], 0)].shown_bytes;
    if (shown.keeps_bytes()) {
      pieces[at] = shown.append(piece.bytes);
    } else {
      shown.append_values(piece.values, piece.size);
    }
  }
  for (std::size_t at = texts_from; at < texts_to; ++at) {
    const auto& touch = events.texts[at];
    const auto position = font_at[at - texts_from];
    auto& use = summary_.fonts[position];
    // The bytes as the run held them (none for a font judged by its byte values, which the
    // font use of the same font is here too).
    std::string_view bytes;
    switch (touch.held) {
      case TextTouch::Held::None: break;
      case TextTouch::Held::InStream:
        bytes = std::string_view(*content).substr(touch.offset, touch.length);
        break;
      case TextTouch::Held::InPiece:
        bytes = pieces[touch.piece].substr(touch.offset, touch.length);
        break;
      case TextTouch::Held::InRecord:
        bytes = std::string_view(events.held).substr(touch.offset, touch.length);
        break;
    }
    const auto [run, added] = intern_text_run(
        position, FontTextRun{bytes, touch.actual_text_present, current_page_object_id_,
                              touch.mcid, touch.count});
    if (touch.held == TextTouch::Held::None) {
      if (added) text_run_values_[position].push_back({});
      text_run_values_[position][run] |= events.values[touch.values];
    } else if (added) {
      if (touch.held == TextTouch::Held::InStream) {
        if (use.viewed_streams.empty() || use.viewed_streams.back() != content)
          use.viewed_streams.push_back(content);
      } else if (touch.held == TextTouch::Held::InRecord) {
        bytes = use.run_bytes.append(bytes);
      }
      use.text_runs[run].shown_bytes = bytes;
    }
    if (!recording_.empty()) {
      auto& counted = recording_.back().text_runs[{position, run}];
      counted = saturating_add(counted, touch.count);
    }
  }
}

}  // namespace vorn::content_support
