#include "structure/context_text.hpp"

namespace vorn::context_text {
namespace {

constexpr std::string_view kElision = " ... ";
// The most of a text's beginning that an elided text keeps.
constexpr std::size_t kHeadBytes = 96;

}  // namespace

std::string extended(std::string_view context, std::string_view step) {
  if (context.size() + step.size() <= kContextTextBytes) {
    std::string text(context);
    text += step;
    return text;
  }
  // The head is what stands before an earlier elision, else the beginning up to a space.
  std::string_view head;
  std::string_view rest;
  if (const auto marker = context.find(kElision); marker <= kHeadBytes) {
    head = context.substr(0, marker);
    rest = context.substr(marker + kElision.size());
  } else {
    const auto space = context.rfind(' ', kHeadBytes);
    head = context.substr(0, space == std::string_view::npos || space == 0 ? kHeadBytes : space);
    rest = context.substr(head.size());
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  std::string tail(rest);
  tail += step;
  if (!tail.empty() && tail.front() == ' ') tail.erase(0, 1);
  const std::size_t room = kContextTextBytes - head.size() - kElision.size();
  if (tail.size() > room) {
    std::size_t drop = tail.size() - room;
    if (const auto space = tail.find(' ', drop); space != std::string::npos) drop = space + 1;
    tail.erase(0, drop);
  }
  std::string text(head);
  text += kElision;
  text += tail;
  return text;
}

}  // namespace vorn::context_text
