#pragma once

// What one content run added to the summary, recorded so that the same run under another context
// can add it again without running.
//
// Findings and colour selections are worded with the context of the run that made them ("page
// 7/cs", "font object 12 0/CharProc /a/DefaultGray"). A run whose every addition is worded from
// its context, and that met nothing whose record depends on more than that context (fonts and
// their text runs, XObjects, patterns, nested runs, marked content with an MCID), adds the same
// findings and selections wherever it runs from the same start and finds the same resources, but
// for that context. Such a run is recorded as what it added, in the order of the first touch of
// each finding or selection, with how often it added each, and the context cut off, together
// with every resource it looked up and what it found there, and the ExtGStates it applied (their
// uses are keyed by the object, or by the context, and make the page transparent); added again
// under another context, in that order and with those counts, it leaves the summary as a run
// would.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "content/content_resources.hpp"
#include "platform/reader.hpp"

namespace vorn {

// One resource lookup of a run: the entry named `name` in category `category`, where it was
// found and the identity of what the run reads of it (meaningless when found nowhere): of an
// ExtGState, what gs reads of it (`ExtGStateFacts`); of any other entry, its value identity (a
// reference by its id, a direct value by its value).
struct ResourceLookup {
  std::string_view category;  // one of the category names that content looks up
  std::string name;
  content_support::ResourceOrigin origin = content_support::ResourceOrigin::Nowhere;
  std::size_t identity = 0;

  // The same entry found in the same place.
  bool finds_what(const ResourceLookup& other) const {
    return origin == other.origin &&
           (origin == content_support::ResourceOrigin::Nowhere || identity == other.identity);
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
  // The most bytes its record may hold (each touch and lookup counted as `kHeldPerEntry`): a
  // record larger than its stream would cost about what running the stream again costs, so the
  // recording ends there.
  static constexpr std::uint64_t kHeldPerEntry = 128;
  std::uint64_t most_bytes = UINT64_MAX;

  // Counts one more touch or lookup against `most_bytes`; past it the run is no longer kept.
  void count_entry() {
    if (kHeldPerEntry * (touches.size() + lookups.size() + 1) > most_bytes) replayable = false;
  }

  // Whether the run looks `name` of `category` up for the first time (noted now: the caller
  // appends the lookup to `lookups`).
  bool first_lookup(std::string_view category, std::string_view name) {
    auto& names = looked_up[category];
    if (names.contains(name)) return false;
    names.emplace(std::string(name), LookedUp{lookups.size()});
    count_entry();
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
  // The findings and colour selections it touched, in the order of their first touch, with how
  // often each was added.
  struct Touch {
    std::vector<RuleFailure>* list;  // null for a colour selection
    std::size_t position;
    std::uint64_t count;
  };
  std::vector<Touch> touches;
  std::map<std::pair<const void*, std::size_t>, std::size_t> touched;
  // The value identity of each colour selection touched, by its position.
  std::map<std::size_t, std::size_t> selection_value_ids;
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

}  // namespace vorn
