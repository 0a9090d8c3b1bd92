#pragma once

// What a content stream run did, kept so that the same stream run again is replayed rather than
// executed: page content that pages share, appearance streams and forms painted on many pages or
// under many names, glyph procedures that several fonts share.
//
// A stream's run depends on the stream, its start (the graphics state with the states saved
// below it, the facts of the marked content open around it, and the flags of its resource
// context: inherited resources, tagging checks, uncoloured glyph), on what it finds when it looks
// its resources up, and on the page only where a sequence it opens has an MCID (which a structure
// element with a language may cover on one page and not on another). A run whose record depends
// on no more than its context (context_recording.hpp) is kept as what it added, the resources it
// looked up, each with where it was found and the value found there (of an ExtGState, what gs
// reads of it), and its events (recorded_events.hpp): its text runs, fonts and nested calls. The
// same stream run again from an equal start whose lookups all find the same (in the same place),
// and whose MCIDs are covered as they were, adds what it added under its own context and page,
// with the same occurrence counts, records the uses of the ExtGStates it finds now, makes its
// nested calls again between (each forms, patterns and glyph procedures run, or are replayed, as
// they would be now), and leaves the state it left: resources that differ only in entries the
// stream never reads do not make it run again.
//
// The start of a stream begun with nothing saved names only whether a font is selected, and the
// replay puts the font it begins with in place of the one the run began with (so that the
// procedure of a glyph that several Type 3 fonts share runs once for all of them); a run that
// showed text with that font is replayed only from an equal one. Runs that closed a sequence
// opened before they began are not kept (what they met then depended on more than the facts of
// the start). Should a nested call made again leave the open marked content otherwise than the
// recorded call did (it met other content this time), or a finding list be too full to take a
// segment's findings as they were taken, the replay runs the rest of the stream from the
// operation after the last call it made, with the state the run had there.
//
// Its first-wins facts (undefined operators, rendering intents, inline-image contexts, flags)
// were recorded by the run kept. A replay costs what its record holds: it counts those bytes
// against the bound on streams that run again. A stream is kept from its first run when it is
// large enough that running it again would cost (`kKeptFromTheFirstRunBytes`), otherwise from
// its second: content used once pays nothing for the memo. A run whose record would hold more
// than its stream (or `kKeptFromTheFirstRunBytes`) is not kept: replaying it would cost about
// what running it costs. The kept runs hold at most `kKeptRunBytes` together, and each start
// keeps its last `kKeptRunsPerStart` runs.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "content/context_recording.hpp"
#include "content/execution_state.hpp"
#include "content/marked_content.hpp"
#include "content/recorded_events.hpp"

namespace vorn::content_support {

struct StreamReplay {
  std::vector<ResourceLookup> lookups;
  ContextAdditions added;
  // The ExtGStates it applied (positions in `lookups`, in the order of their first use): their
  // uses are recorded again for what the lookups find now. Whether one made its page
  // transparent.
  std::vector<std::size_t> extgstate_uses;
  bool marks_page_transparent = false;
  RecordedEvents events;
  // The state the run left: the graphics state, the states saved, and the sequences it opened
  // and left open, outermost first.
  GraphicsState graphics;
  std::vector<GraphicsState> saved;
  OpenMarkedContent left_open;
  // The bytes it holds (its texts, and a share for each lookup, addition and state): what a
  // replay counts against the bound on streams run again.
  std::uint64_t bytes = 0;
};

// Where a replay hands over to running the stream: the operation to run next (0: the whole
// stream, nothing having been added) and the stream's inherited resource names so far.
struct ReplayHandover {
  std::uint64_t operation = 0;
  std::set<std::string> inherited_names;
};

}  // namespace vorn::content_support
