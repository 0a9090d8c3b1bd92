#pragma once

// What content execution remembers of the colour spaces it resolved: a colour space named in
// the same resources resolves the same way every time, so each (name or reference, resources)
// pair is resolved once per run and answered from here afterwards, however long its chain of
// named bases and alternates and however often content selects it.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/context_recording.hpp"
#include "platform/reader.hpp"

namespace vorn::content_support {

// The answer of a colour-space selection to the graphics state.
struct ColorSpaceSelection {
  bool is_pattern = false;
  bool is_icc_cmyk = false;
};

// A colour space as content names it: a name or a reference (its bytes, tagged), looked up in
// the given resources.
struct ColorSpaceKey {
  std::string value;
  const platform::PdfDictionary* resources = nullptr;
  const platform::PdfDictionary* page_resources = nullptr;
  bool resources_are_inherited = false;

  friend auto operator<=>(const ColorSpaceKey&, const ColorSpaceKey&) = default;
};

struct ResolvedColorSpace;

// What resolving a colour space read of the resources: the lookups it made itself and the
// resolved colour spaces it used (met in the memo, or resolved on the way), whose reads it
// shares. A run that answers a selection from the memo notes these as its own lookups.
struct ColorSpaceReads {
  std::vector<ResourceLookup> lookups;
  std::vector<const ResolvedColorSpace*> used;
};

// One resolved colour space.
struct ResolvedColorSpace {
  platform::PdfObject value;
  // How many levels below its own the resolution went (for the depth limit of a deeper use).
  std::uint64_t levels = 0;
  // What the resolution did to a stream's inherited resource names: each name touched, and
  // whether it is in the set afterwards (the last insertion or removal wins).
  std::vector<std::pair<std::string, bool>> inherited_names;
  // Filled at the first recording: the identity of the value among recorded values, and the
  // answer to the graphics state.
  std::optional<std::size_t> value_id;
  ColorSpaceSelection selection;
  ColorSpaceReads reads;
  // The stream's name set it was last applied to, and that set's state then (see
  // `ContentExecutor::apply_inherited_names`): met again unchanged, applying is a no-op.
  struct Applied {
    const void* names = nullptr;
    std::uint64_t epoch = 0;
    std::size_t size = 0;
    std::uint64_t changes = 0;
  };
  Applied applied;
};

// The bytes that key a colour space in the memo: a name's or a reference's, tagged; none for
// any other value (resolved afresh each time).
std::optional<std::string> color_space_key_value(const platform::PdfObject& value);

}  // namespace vorn::content_support
