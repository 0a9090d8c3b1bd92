#pragma once

// What one content run added to the summary, recorded so that the same run under another context
// can add it again without running.
//
// Findings and colour selections are worded with the context of the run that made them ("page
// 7/cs", "font object 12 0/CharProc /a/DefaultGray"). A run whose every addition is worded from
// its context adds the same findings and selections wherever it runs from the same start and finds
// the same resources, but for that context. Such a run is recorded as what it added, in the order
// of the first touch of each finding or selection, with how often it added each, and the context
// cut off, together with every resource it looked up and what it found there, the ExtGStates it
// applied (their uses are keyed by the object, or by the context, and make the page transparent),
// and the events of recorded_events.hpp: its text, its fonts and its nested calls. Added again
// under another context, in that order and with those counts, with its calls made again between,
// it leaves the summary as a run would.
//
// A run is not kept when its record would depend on more than that: when it closed a sequence
// opened before it, when a nested call left the open marked content otherwise than it found it
// (what the run met after the call then depended on the call), when a finding list it added to was
// full, or when its record outgrew its stream.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "base/saturating.hpp"
#include "content/content_resources.hpp"
#include "content/recorded_events.hpp"
#include "platform/reader.hpp"

namespace vorn::content_support {

// One resource lookup of a run: the entry named `name` in category `category`, where it was
// found and the identity of what the run reads of it (meaningless when found nowhere): of an
// ExtGState, what gs reads of it (`ExtGStateFacts`); of any other entry, its value identity (a
// reference by its id, a direct value by its value).
struct ResourceLookup {
  std::string_view category;  // one of the category names that content looks up
  std::string name;
  ResourceOrigin origin = ResourceOrigin::Nowhere;
  std::size_t identity = 0;

  // The same entry found in the same place.
  bool finds_what(const ResourceLookup& other) const {
    return origin == other.origin &&
           (origin == ResourceOrigin::Nowhere || identity == other.identity);
  }
};

// The additions of one run, noted while it runs.
struct ContextRecording {
  std::string context;
  // False once the run met something whose record depends on more than its context.
  bool replayable = true;
  // Every resource it looked up, once each, in the order of the first lookup (the colour spaces
  // it answered from the memo count with the lookups of their resolution), with the position of
  // each in `lookups`.
  std::vector<ResourceLookup> lookups;
  struct LookedUp {
    std::size_t position;
    bool applied_extgstate = false;
  };
  std::map<std::string_view, std::map<std::string, LookedUp, std::less<>>> looked_up;
  std::set<const void*> color_spaces_noted;
  // The ExtGStates it applied, as positions in `lookups`, in the order of their first use, and
  // whether one of them made its page transparent.
  std::vector<std::size_t> extgstate_uses;
  bool marks_page_transparent = false;
  // How many marked-content sequences were open when it began, and the fewest open since.
  std::size_t open_at_start = 0;
  std::size_t fewest_open = 0;
  // The bytes its record holds so far, and the most it may hold: a record larger than its stream
  // would cost about what running the stream again costs, so the recording ends there. A touch
  // or a lookup counts as `kHeldPerEntry` bytes besides its text.
  static constexpr std::uint64_t kHeldPerEntry = 128;
  std::uint64_t bytes = 0;
  std::uint64_t most_bytes = UINT64_MAX;

  // Counts `count` more bytes of the record; past `most_bytes` the run is no longer kept.
  void count_bytes(std::uint64_t count) {
    bytes = saturating_add(bytes, count);
    if (bytes > most_bytes) replayable = false;
  }
  void count_entry() { count_bytes(kHeldPerEntry); }

  // Whether the run looks `name` of `category` up for the first time (noted now: the caller
  // appends the lookup to `lookups`).
  bool first_lookup(std::string_view category, std::string_view name) {
    auto& names = looked_up[category];
    if (names.contains(name)) return false;
    names.emplace(std::string(name), LookedUp{lookups.size()});
    count_bytes(kHeldPerEntry + name.size());
    return true;
  }
  // Notes that the run applied the ExtGState it found under `name`.
  void note_extgstate_use(std::string_view name) {
    const auto names = looked_up.find("ExtGState");
    if (names == looked_up.end()) return;
    const auto found = names->second.find(name);
    if (found == names->second.end() || found->second.applied_extgstate) return;
    found->second.applied_extgstate = true;
    extgstate_uses.push_back(found->second.position);
  }
  // The position in `lookups` of the lookup of `name` in `category`, when the run made it.
  std::optional<std::size_t> lookup_position(std::string_view category,
                                             std::string_view name) const {
    const auto names = looked_up.find(category);
    if (names == looked_up.end()) return std::nullopt;
    const auto found = names->second.find(name);
    if (found == names->second.end()) return std::nullopt;
    return found->second.position;
  }
  // The findings and colour selections it touched, in the order of their first touch in each
  // segment (see recorded_events.hpp), with how often each was added there.
  struct Touch {
    std::vector<RuleFailure>* list;  // null for a colour selection
    std::size_t position;
    std::uint64_t count;
  };
  std::vector<Touch> touches;
  std::map<std::pair<const void*, std::size_t>, std::size_t> touched;
  // The value identity of each colour selection touched, by its position.
  std::map<std::size_t, std::size_t> selection_value_ids;

  // Its text, fonts and nested calls, and what the recording needs while it goes on: the touch of
  // each text run (by font use and run), the piece
  // of each font use in the segment under way, the position of each font in `events.fonts`, the
  // MCIDs noted, how often it saved or restored a graphics state, and the versions of the saved
  // states and inherited names that the last call kept.
  RecordedEvents events;
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> text_positions;
  std::map<std::size_t, std::size_t> piece_positions;
  std::map<const SelectedFont*, std::uint32_t> font_positions;
  std::unordered_set<std::int64_t> mcids_noted;
  std::uint64_t saves = 0;
  std::uint64_t saved_version = UINT64_MAX;
  std::pair<std::size_t, std::uint64_t> names_version{SIZE_MAX, UINT64_MAX};
};

// A recorded run's additions, worded without its context.
struct ContextAdditions {
  struct Finding {
    std::vector<RuleFailure>* list;
    std::optional<PdfObjectId> object_id;
    std::string suffix;  // the description after the context
    std::uint64_t count;
  };
  struct Selection {
    platform::PdfObject value;
    std::size_t value_id;
    std::string suffix;  // the selection's context after the run's context
    std::uint64_t count;
  };
  // In the order of their first touch (either kind).
  struct Addition {
    std::optional<Finding> finding;
    std::optional<Selection> selection;
  };
  std::vector<Addition> additions;
  // Bytes of the suffixes, for the bound on what is kept.
  std::uint64_t text_bytes = 0;
};

}  // namespace vorn::content_support
