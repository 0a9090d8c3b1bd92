#include "content/context_texts.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace vorn::content_support {

std::string_view ContextTexts::of_leaf(std::string_view leaf) {
  // Leaves are kept apart from every category under the empty one.
  if (const auto* text = texts_.find("", leaf)) return *text;
  return texts_.add("", leaf, fmt::format("{}/{}", context_, leaf));
}

std::string_view ContextTexts::of_resource(std::string_view category, std::string_view name) {
  if (const auto* text = texts_.find(category, name)) return *text;
  return texts_.add(category, name,
                    fmt::format("{}/{} /{}", context_, category, utf8::lossy_utf8(name)));
}

}  // namespace vorn::content_support
