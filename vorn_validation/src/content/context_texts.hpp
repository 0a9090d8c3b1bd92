#pragma once

// What one stream run makes once per distinct resource or operator however often its operators
// name it: the context texts "{context}/{leaf}" (an operator, a Default space) and
// "{context}/{category} /{name}" (a resource, its name written as lossy UTF-8), and any other
// value kept by resource category and name. Values stay where they are for the life of the
// object, so that the views given out stay valid.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/reader.hpp"

namespace vorn::content_support {

// Values by resource category and name, looked up by views.
template <typename Value>
class CategoryMap {
 public:
  // The value of (`category`, `name`), or null.
  const Value* find(std::string_view category, std::string_view name) const {
    // Operators name the same resource many times in a row: the last value found is compared
    // first.
    if (last_ != nullptr && last_name_ == name && last_category_ == category) return last_;
    for (const auto& [group_name, values] : groups_) {
      if (group_name != category) continue;
      const auto found = values.find(name);
      if (found == values.end()) return nullptr;
      last_category_.assign(category);
      last_name_.assign(name);
      last_ = &found->second;
      return last_;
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
  mutable std::string last_category_;
  mutable std::string last_name_;
  mutable const Value* last_ = nullptr;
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
