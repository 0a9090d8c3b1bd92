#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "base/position_index.hpp"

namespace vorn {

// A set of object ids for the sets a run keeps of every page or stream it met: one open-addressed
// table at most three quarters full, so no allocation per id. A slot is four bytes while every id
// held fits them (an object number below 2^27 and a generation below 16, as in nearly every
// file: 5 to 11 bytes an id) and eight bytes from the first id that does not (11 to 21 bytes an
// id, where a node-based set takes about 48). It only grows; ids held are at most the objects of
// a document, which the load bounds.
class ObjectIdSet {
 public:
  bool contains(PdfObjectId id) const {
    if (wide_) return holds(wide_slots_, wide_slot(id));
    return fits_narrow(id) && holds(narrow_slots_, narrow_slot(id));
  }

  // Adds `id`; whether it was not held before.
  bool insert(PdfObjectId id) {
    if (contains(id)) return false;
    if (!wide_ && !fits_narrow(id)) widen();
    if (wide_) {
      add(wide_slots_, wide_slot(id));
    } else {
      add(narrow_slots_, narrow_slot(id));
    }
    ++count_;
    return true;
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  // Zero marks a free slot, so each slot is its id's bits plus one.
  static bool fits_narrow(PdfObjectId id) {
    return id.object_number < (std::uint32_t{1} << 27) && id.generation < 16;
  }
  static std::uint32_t narrow_slot(PdfObjectId id) {
    return ((id.object_number << 4) | id.generation) + 1;
  }
  static std::uint64_t wide_slot(PdfObjectId id) {
    return ((std::uint64_t{id.object_number} << 16) | id.generation) + 1;
  }
  static PdfObjectId id_of_narrow(std::uint32_t slot) {
    return {(slot - 1) >> 4, static_cast<std::uint16_t>((slot - 1) & 15)};
  }

  template <typename Slot>
  static std::size_t start_of(const std::vector<Slot>& slots, Slot slot) {
    return static_cast<std::size_t>(mixed_bits(slot)) & (slots.size() - 1);
  }
  template <typename Slot>
  static bool holds(const std::vector<Slot>& slots, Slot wanted) {
    if (slots.empty()) return false;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = start_of(slots, wanted); slots[at] != 0; at = (at + 1) & mask)
      if (slots[at] == wanted) return true;
    return false;
  }
  template <typename Slot>
  static void place(std::vector<Slot>& slots, Slot slot) {
    std::size_t at = start_of(slots, slot);
    while (slots[at] != 0) at = (at + 1) & (slots.size() - 1);
    slots[at] = slot;
  }
  template <typename Slot>
  void add(std::vector<Slot>& slots, Slot slot) {
    if ((count_ + 1) * 4 > slots.size() * 3) {
      auto old = std::exchange(slots, std::vector<Slot>(slots.empty() ? 16 : slots.size() * 2));
      for (const Slot held : old)
        if (held != 0) place(slots, held);
    }
    place(slots, slot);
  }
  // Moves every id into eight-byte slots, for good.
  void widen() {
    wide_ = true;
    std::size_t size = 16;
    while ((count_ + 1) * 4 > size * 3) size *= 2;
    wide_slots_.assign(size, 0);
    for (const std::uint32_t held : std::exchange(narrow_slots_, {}))
      if (held != 0) place(wide_slots_, wide_slot(id_of_narrow(held)));
  }

  std::vector<std::uint32_t> narrow_slots_;
  std::vector<std::uint64_t> wide_slots_;
  bool wide_ = false;
  std::size_t count_ = 0;
};

}  // namespace vorn
