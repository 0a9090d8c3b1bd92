#include "structure/context_text.hpp"

namespace vorn::context_text {
namespace {

constexpr std::string_view kElision = " ... ";
// The most of a text's beginning that an elided text keeps.
constexpr std::size_t kHeadBytes = 96;

}  // namespace

std::string extended(std::string_view context, std::string_view step, std::string_view suffix) {
  if (context.size() + step.size() <= kContextTextBytes) {
    std::string text;
    text.reserve(context.size() + step.size() + suffix.size());
    text += context;
    text += step;
    text += suffix;
    return text;
  }
  // The head is what stands before an earlier elision, else the beginning up to a space.
  std::string_view head;
  std::string_view rest;
  // Only an elision within the head counts, so only the head is searched for one.
  if (const auto marker = context.substr(0, kHeadBytes + kElision.size()).find(kElision);
      marker <= kHeadBytes) {
    head = context.substr(0, marker);
    rest = context.substr(marker + kElision.size());
  } else {
    const auto space = context.rfind(' ', kHeadBytes);
    head = context.substr(0, space == std::string_view::npos || space == 0 ? kHeadBytes : space);
    rest = context.substr(head.size());
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  // The tail is `rest` followed by `step`, without a leading space; its start is dropped up to
  // a word boundary until it fits.
  if (!rest.empty()) {
    if (rest.front() == ' ') rest.remove_prefix(1);
  } else if (!step.empty() && step.front() == ' ') {
    step.remove_prefix(1);
  }
  const std::size_t room = kContextTextBytes - head.size() - kElision.size();
  const std::size_t size = rest.size() + step.size();
  if (size > room) {
    std::size_t drop = size - room;
    std::size_t space = drop < rest.size() ? rest.find(' ', drop) : std::string_view::npos;
    if (space == std::string_view::npos) {
      const auto in_step = step.find(' ', drop > rest.size() ? drop - rest.size() : 0);
      if (in_step != std::string_view::npos) space = rest.size() + in_step;
    }
    if (space != std::string_view::npos) drop = space + 1;
    const std::size_t from_rest = std::min(drop, rest.size());
    rest.remove_prefix(from_rest);
    step.remove_prefix(drop - from_rest);
  }
  std::string text;
  text.reserve(head.size() + kElision.size() + rest.size() + step.size() + suffix.size());
  text += head;
  text += kElision;
  text += rest;
  text += step;
  text += suffix;
  return text;
}

}  // namespace vorn::context_text
