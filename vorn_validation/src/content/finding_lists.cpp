#include "content/content_executor.hpp"

#include <utility>

// The finding lists of the summary: equal findings kept once with their occurrences counted, at
// most `kMaxFindingsPerList` distinct findings a list.

namespace vorn::content_support {

std::size_t ContentExecutor::add_finding(std::vector<RuleFailure>& list,
                                         std::optional<PdfObjectId> id, std::string description,
                                         std::uint64_t count) {
  // Equal findings are kept once, and a list keeps at most `kMaxFindingsPerList` distinct ones:
  // content that repeats an operation millions of times must not grow the summary with it.
  // Every occurrence still counts: on the equal finding kept, or past the ceiling on the last.
  if (list.size() >= kMaxFindingsPerList) {
    // Which finding counts depends on what filled the list: such a run is not kept.
    note_context_dependent();
    count_finding_again(list, list.size() - 1, count);
    return list.size() - 1;
  }
  const std::size_t position =
      findings_kept_.add(list, RuleFailure{id, std::move(description), count}).first;
  if (!recording_.empty()) recording_.back().findings[{&list, position}] += count;
  note_touch(&list, position, count);
  return position;
}

void ContentExecutor::note_finding_again(std::vector<RuleFailure>& list, std::size_t position,
                                         std::uint64_t count) {
  if (!recording_.empty()) recording_.back().findings[{&list, position}] += count;
  // Most findings counted again are counted with no recording under way.
  if (context_recording_ != nullptr) note_touch(&list, position, count);
}

}  // namespace vorn::content_support
