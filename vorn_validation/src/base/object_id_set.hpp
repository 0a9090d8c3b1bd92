#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "base/position_index.hpp"

namespace vorn {

// A set of object ids for the sets a run keeps of every page or stream it met: one open-addressed
// table of one word a slot (the id's number and generation, plus one), at most three quarters
// full, so 11 to 21 bytes an id where a node-based set takes about 48, and no allocation per id.
// It only grows; ids held are at most the objects of a document, which the load bounds.
class ObjectIdSet {
 public:
  bool contains(PdfObjectId id) const {
    if (slots_.empty()) return false;
    const std::uint64_t wanted = slot_of(id);
    for (std::size_t at = start_of(wanted); slots_[at] != 0; at = (at + 1) & mask()) {
      if (slots_[at] == wanted) return true;
    }
    return false;
  }

  // Adds `id`; whether it was not held before.
  bool insert(PdfObjectId id) {
    if (contains(id)) return false;
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    place(slot_of(id));
    ++count_;
    return true;
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  // 48 bits of id, never zero (zero marks a free slot).
  static std::uint64_t slot_of(PdfObjectId id) {
    return ((std::uint64_t{id.object_number} << 16) | id.generation) + 1;
  }
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t start_of(std::uint64_t slot) const {
    return static_cast<std::size_t>(mixed_bits(slot)) & mask();
  }
  void place(std::uint64_t slot) {
    std::size_t at = start_of(slot);
    while (slots_[at] != 0) at = (at + 1) & mask();
    slots_[at] = slot;
  }
  void grow() {
    auto old =
        std::exchange(slots_, std::vector<std::uint64_t>(slots_.empty() ? 16 : slots_.size() * 2));
    for (const std::uint64_t slot : old)
      if (slot != 0) place(slot);
  }

  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace vorn
