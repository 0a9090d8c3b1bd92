#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/reader.hpp"

namespace vorn::platform {

void ObjectTable::push_back(PdfObjectId id, PdfObject value) {
  if (dense_) {
    if (values_.empty()) first_ = id.object_number;
    const std::uint64_t next = std::uint64_t{first_} + values_.size();
    if (id.generation != 0 || id.object_number != next) {
      // The first object out of the run: every id is kept from here on.
      dense_ = false;
      ids_.reserve(values_.capacity());
      for (std::size_t place = 0; place < values_.size(); ++place)
        ids_.push_back({first_ + static_cast<std::uint32_t>(place), 0});
    }
  }
  if (!dense_) ids_.push_back(id);
  values_.push_back(std::move(value));
}

void ObjectTable::index() {
  first_of_number_.clear();
  if (dense_ || ids_.empty() || ids_.size() >= kNoPosition) return;
  // Dense numbering (the usual case) gets a position per number, at most a few bytes per object;
  // sparse numbering is searched.
  const std::uint64_t highest = ids_.back().object_number;
  if (highest > 2 * std::uint64_t{ids_.size()} + 64) return;
  first_of_number_.assign(highest + 1, kNoPosition);
  for (std::size_t i = ids_.size(); i-- > 0;)
    first_of_number_[ids_[i].object_number] = static_cast<std::uint32_t>(i);
}

const PdfObject* ObjectTable::find(PdfObjectId id) const {
  if (dense_) {
    if (id.generation != 0 || id.object_number < first_) return nullptr;
    const std::uint64_t place = id.object_number - first_;
    return place < values_.size() ? &values_[place] : nullptr;
  }
  auto first = ids_.begin();
  auto last = ids_.end();
  if (!first_of_number_.empty()) {
    if (id.object_number >= first_of_number_.size()) return nullptr;
    const std::uint32_t position = first_of_number_[id.object_number];
    if (position == kNoPosition) return nullptr;
    first += position;
    if (*first == id) return &values_[position];
    // Other generations of the number follow, at most one per generation.
    last = first + static_cast<std::ptrdiff_t>(
                       std::min<std::size_t>(ids_.size() - position, std::size_t{1} << 16));
  }
  const auto it = std::lower_bound(first, last, id);
  if (it == last || *it != id) return nullptr;
  return &values_[static_cast<std::size_t>(it - ids_.begin())];
}

ObjectTable::operator std::vector<ObjectEntry>() const {
  std::vector<ObjectEntry> entries;
  entries.reserve(size());
  for (const auto [id, object] : *this) entries.push_back({id, object});
  return entries;
}

}  // namespace vorn::platform
