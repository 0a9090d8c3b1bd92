#pragma once

// What a recorded content run did besides its findings and colour selections
// (context_recording.hpp), kept so that a replay under another context does it again: the fonts
// it showed text with and the text runs it added, and the nested content it called (forms and
// images, patterns, Type 3 glyph procedures), each with the state the call began from.
//
// A run is cut into segments by its nested calls: a replay adds the first segment's facts,
// makes the first call again (it runs, or is replayed, as that call would be now), adds the
// next segment's facts, and so on. Each fact is added in the segment of its first occurrence,
// with all its occurrences; only the bytes that fonts show and the findings are kept per
// segment, since nested calls may add to the same font and fill the same finding list.
//
// Fonts are held as the run met them. A font that the run selected by a direct dictionary is
// known by its context ("direct font /F0 in page 1"), and the start font of a run begun with
// nothing saved is whatever font the replay begins with: a replay puts the font of its own
// context in their place, in every graphics state it uses.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/execution_state.hpp"
#include "content/marked_content.hpp"

namespace vorn::content_support {

// A font that the recorded run refers to (in a text run, a piece of shown bytes or a graphics
// state).
struct RecordedFont {
  enum class Source : std::uint8_t {
    Same,    // the same font for every replay (a font object, or one the start pins)
    Start,   // the font the run began with, nothing being saved
    Direct,  // selected by Tf from the direct dictionary named `name`
  };
  std::shared_ptr<const SelectedFont> font;
  Source source = Source::Same;
  std::string name;
};

// One text run that the recorded run added (or counted again), in the order of its first
// operator, with how many operators showed it.
struct TextTouch {
  // Where the run's bytes are held: in the decoded stream, in a piece of shown bytes of the
  // segment, or in the record itself. A font judged by its byte values holds none.
  enum class Held : std::uint8_t { None, InStream, InPiece, InRecord };
  std::uint32_t font = 0;  // in `RecordedEvents::fonts`
  Held held = Held::None;
  bool actual_text_present = false;
  std::uint32_t piece = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::optional<std::int64_t> mcid;
  // The rendering mode of its first operator: a font first used here is recorded with it.
  std::int64_t first_mode = 0;
  std::uint64_t count = 0;
  // A font judged by its byte values: the position of the values it showed in `values`.
  std::uint32_t values = 0;
};

// The bytes that one font showed, outside rendering mode 3, in one segment: in order for a font
// that keeps its bytes, as their values for the others.
struct ShownPiece {
  std::uint32_t font = 0;  // in `RecordedEvents::fonts`
  std::string bytes;
  std::bitset<256> values;
  std::uint64_t size = 0;
};

// One nested call of the recorded run: what it called, the graphics state it began from, where
// each list of the run's facts stood when it was made (the segment before it ends there), and
// what the run needs to go on after it (the operation after it, the graphics states saved and
// the inherited resource names then), should a replay have to run the rest of the stream.
struct RecordedCall {
  enum class Kind : std::uint8_t { XObject, Pattern, Type3Glyphs };
  Kind kind = Kind::XObject;
  // XObject and Pattern: the lookup (in the run's lookups) that found what it painted.
  std::size_t lookup = 0;
  std::uint32_t state = 0;  // in `RecordedEvents::states`
  // Type3Glyphs: the bytes shown, which select the glyph procedures.
  std::string shown;
  std::size_t additions_end = 0;
  std::size_t extgstates_end = 0;
  std::size_t texts_end = 0;
  std::size_t pieces_end = 0;
  std::uint64_t next_operation = 0;
  std::shared_ptr<const std::vector<GraphicsState>> saved;
  std::shared_ptr<const std::set<std::string>> inherited_names;
  // The sequences the run had opened and not closed when it made the call, outermost first: the
  // call runs inside them.
  OpenMarkedContent open;
};

struct RecordedEvents {
  std::vector<RecordedFont> fonts;
  // The font the run began with, nothing being saved (else null), and whether the run read it
  // (it showed text with it, or selected that same font): a replay then begins with an equal one.
  std::shared_ptr<const SelectedFont> start_font;
  bool start_font_read = false;
  std::vector<TextTouch> texts;
  std::vector<std::bitset<256>> values;
  std::vector<ShownPiece> pieces;
  // The bytes of text runs held by the record.
  std::string held;
  // The graphics states the calls began from (a state used by consecutive calls once).
  std::vector<GraphicsState> states;
  std::vector<RecordedCall> calls;
  // The MCIDs of the sequences the run opened, each once, with whether a structure element with
  // a language covered it on the run's page: a replay on a page that answers otherwise runs.
  std::vector<std::pair<std::int64_t, bool>> mcids;
  bool opened_mcid = false;
};

}  // namespace vorn::content_support
