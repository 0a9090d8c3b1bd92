#pragma once

// What one stream run makes once per distinct resource or operator however often its operators
// name it: the context texts "{context}/{leaf}" (an operator, a Default space) and
// "{context}/{category} /{name}" (a resource, its name written as lossy UTF-8), and any other
// value kept by resource category and name. Values stay where they are for the life of the
// object, so that the views given out stay valid.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "content/recent_entries.hpp"
#include "platform/reader.hpp"

namespace vorn::content_support {

// Values by resource category and name, looked up by views.
template <typename Value>
class CategoryMap {
 public:
  CategoryMap() = default;
  CategoryMap(CategoryMap&&) noexcept = default;
  CategoryMap& operator=(CategoryMap&&) noexcept = default;
  // A copy would remember what was found in the map it was copied from.
  CategoryMap(const CategoryMap&) = delete;
  CategoryMap& operator=(const CategoryMap&) = delete;

  // The value of (`category`, `name`), or null.
  const Value* find(std::string_view category, std::string_view name) const {
    // Operators name the same few resources again and again (fonts in turn, line after line):
    // the last few found are compared first.
    const auto* recent = recent_.find([&](const Recent& kept) {
      return *kept.name == name && groups_[kept.group].first == category;
    });
    if (recent != nullptr) return recent->value;
    for (std::size_t group = 0; group < groups_.size(); ++group) {
      if (groups_[group].first != category) continue;
      const auto found = groups_[group].second.find(name);
      if (found == groups_[group].second.end()) return nullptr;
      recent_.keep({group, &found->first, &found->second});
      return &found->second;
    }
    return nullptr;
  }
  const Value& add(std::string_view category, std::string_view name, Value value) {
    return group(category).emplace(std::string(name), std::move(value)).first->second;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  using Values = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;
  Values& group(std::string_view category) {
    // A stream names few categories: a list serves.
    for (auto& [group_name, values] : groups_) {
      if (group_name == category) return values;
    }
    return groups_.emplace_back(std::string(category), Values()).second;
  }
  std::vector<std::pair<std::string, Values>> groups_;
  // Values found lately: the group, and the key and value in its map (whose nodes stay where
  // they are while the map lives, moved or not).
  struct Recent {
    std::size_t group = 0;
    const std::string* name = nullptr;
    const Value* value = nullptr;
  };
  mutable RecentEntries<Recent> recent_;
};

class ContextTexts {
 public:
  // `context` is borrowed for the life of the object.
  explicit ContextTexts(std::string_view context) : context_(context) {}

  std::string_view of_leaf(std::string_view leaf);
  std::string_view of_resource(std::string_view category, std::string_view name);

 private:
  std::string_view context_;
  CategoryMap<std::string> texts_;
};

}  // namespace vorn::content_support
