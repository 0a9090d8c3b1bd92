#include "document/object_resolution.hpp"

#include <algorithm>
#include <type_traits>

namespace vorn {

bool Visited::contains(PdfObjectId id) const {
  if (!spilled_) {
    return std::find(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(inline_count_),
                     id) != inline_.begin() + static_cast<std::ptrdiff_t>(inline_count_);
  }
  if (index_) {
    return index_->contains(id);
  }
  return std::find(list_.begin(), list_.end(), id) != list_.end();
}

bool Visited::insert(PdfObjectId id) {
  if (contains(id)) {
    return false;
  }
  if (!spilled_) {
    if (inline_count_ < kInlineCapacity) {
      inline_[inline_count_++] = id;
      return true;
    }
    list_.reserve(kInlineCapacity * 2);
    list_.assign(inline_.begin(), inline_.end());
    inline_count_ = 0;
    spilled_ = true;
  }
  list_.push_back(id);
  if (index_) {
    index_->insert(id);
  } else if (list_.size() > kIndexThreshold) {
    index_ = std::make_unique<std::unordered_set<PdfObjectId, IdHash>>(list_.begin(), list_.end());
  }
  return true;
}

std::vector<PdfObjectId> Visited::ids() const {
  if (spilled_) {
    return list_;
  }
  return {inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(inline_count_)};
}

}  // namespace vorn

namespace vorn::object_resolution {
namespace {

constexpr std::string_view kMissingObject = "missing indirect object";

// The shared walk: `missing_is_error` decides what a missing target gives.
PdfResult<const PdfObject*> follow(const ReaderDocument& document, const PdfObject& object,
                                   std::uint64_t maximum_depth, bool missing_is_error) {
  Visited visited;
  const PdfObject* current = &object;
  std::uint64_t hops = 0;
  while (const auto id = current->as_reference()) {
    if (!visited.insert(*id)) {
      return std::unexpected(PdfError::reference_depth(maximum_depth));
    }
    const PdfObject* target = document.find(*id);
    if (target == nullptr) {
      if (missing_is_error) {
        return std::unexpected(PdfError::unexpected_object(kMissingObject));
      }
      return nullptr;
    }
    if (hops == maximum_depth) {
      return std::unexpected(PdfError::reference_depth(maximum_depth));
    }
    ++hops;
    current = target;
  }
  return current;
}

}  // namespace

PdfResult<const PdfObject*> resolve(const ReaderDocument& document, const PdfObject& object,
                                    std::uint64_t maximum_depth) {
  return follow(document, object, maximum_depth, true);
}

PdfResult<const PdfObject*> resolve_optional(const ReaderDocument& document,
                                             const PdfObject& object, std::uint64_t maximum_depth) {
  return follow(document, object, maximum_depth, false);
}

PdfResult<std::optional<std::string_view>> resolved_name(const ReaderDocument& document,
                                                         const PdfDictionary& dictionary,
                                                         std::string_view key,
                                                         std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth,
                     [](const PdfObject& value) -> std::optional<std::string_view> {
                       if (const std::string* name = value.as_name()) {
                         return std::string_view(*name);
                       }
                       return std::nullopt;
                     });
}

PdfResult<std::optional<bool>> resolved_bool(const ReaderDocument& document,
                                             const PdfDictionary& dictionary, std::string_view key,
                                             std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth, &PdfObject::as_bool);
}

PdfResult<std::optional<std::int64_t>> resolved_integer(const ReaderDocument& document,
                                                        const PdfDictionary& dictionary,
                                                        std::string_view key,
                                                        std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth, &PdfObject::as_integer);
}

PdfResult<bool> has_non_empty_string_entry(const ReaderDocument& document,
                                           const PdfDictionary& dictionary, std::string_view key,
                                           std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth, [](const PdfObject& value) {
    return value.as_string() != nullptr && !value.as_string()->empty();
  });
}

PdfResult<bool> has_non_null_entry(const ReaderDocument& document, const PdfDictionary& dictionary,
                                   std::string_view key, std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth,
                     [](const PdfObject& value) { return !value.is_null(); });
}

const PdfObject* tolerant(const ReaderDocument& document, const PdfObject& object,
                          std::uint64_t maximum_depth) {
  const auto target = follow(document, object, maximum_depth, false);
  return target ? *target : nullptr;
}

bool contains_key(const PdfDictionary& dictionary, std::string_view key) {
  const PdfObject* value = dictionary.find(key);
  return value != nullptr && !value->is_null();
}

std::optional<double> object_number(const PdfObject& object) {
  if (const auto integer = object.as_integer()) {
    return static_cast<double>(*integer);
  }
  return object.as_real();
}

const PdfDictionary* dictionary_based(const PdfObject& object) {
  if (const auto* dictionary = object.as_dictionary()) {
    return dictionary;
  }
  if (const auto* stream = object.as_stream()) {
    return &stream->dictionary;
  }
  return nullptr;
}

}  // namespace vorn::object_resolution
