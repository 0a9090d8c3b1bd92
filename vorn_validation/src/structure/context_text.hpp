#pragma once

// The context texts that findings of tree walks carry ("outline item child sibling", "AcroForm
// field 2 child 0"): a text grows by one step per level, so on a deep tree the texts alone would
// grow with the square of the depth. A text is therefore held to `kContextTextBytes`: past it,
// its middle is written as " ... " and only its head and its latest steps are kept.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::context_text {

inline constexpr std::size_t kContextTextBytes = 256;

// `context` followed by `step` (which brings its own leading space), elided to fit, then
// `suffix` (not elided: the words of a finding about the context).
std::string extended(std::string_view context, std::string_view step,
                     std::string_view suffix = {});

}  // namespace vorn::context_text
