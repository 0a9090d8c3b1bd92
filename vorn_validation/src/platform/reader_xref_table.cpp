/*
 * Keeps a cross-reference table in one of two forms. While entries arrive as an unbroken run of
 * in-use, generation-0 objects numbered up from the first, with offsets that fit 32 bits, only the
 * offsets are stored. The first entry that breaks the run turns the table into whole entries for
 * good. Lookups use arithmetic on the compact form and a binary search on the whole one.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/reader.hpp"

namespace vorn::platform {

XrefTable::XrefTable(const std::vector<XrefEntry>& entries) {
  reserve(entries.size());
  for (const XrefEntry& entry : entries) push_back(entry);
}

void XrefTable::reserve(std::size_t count) {
  const auto grow = [count](auto& list) {
    // Reserves at least double the capacity, so repeated calls stay amortized. For example,
    // capacity 8 and count 10 reserve 16.
    if (count > list.capacity()) list.reserve(std::max(count, 2 * list.capacity()));
  };
  if (compact_) {
    grow(positions_);
  } else {
    grow(entries_);
  }
}

void XrefTable::push_back(const XrefEntry& entry) {
  if (compact_) {
    if (positions_.empty()) first_ = entry.id().object_number;
    // For example, with `first_` 5 and two offsets held, only object 7 generation 0 extends the
    // run. The sum is taken in 64 bits.
    if (entry.kind() == XrefEntry::Kind::InUse && entry.id().generation == 0 &&
        entry.id().object_number == std::uint64_t{first_} + positions_.size() &&
        entry.offset() <= UINT32_MAX) {
      positions_.push_back(static_cast<std::uint32_t>(entry.offset()));
      return;
    }
    // The first entry out of the run: every entry is kept whole from here on.
    std::vector<XrefEntry> whole;
    // Keeps any room reserved earlier for the compact list.
    whole.reserve(std::max(positions_.capacity(), positions_.size() + 1));
    for (const XrefEntry& earlier : *this) whole.push_back(earlier);
    compact_ = false;
    positions_ = {};
    entries_ = std::move(whole);
  }
  entries_.push_back(entry);
}

std::optional<std::size_t> XrefTable::place_of(PdfObjectId id) const {
  if (compact_) {
    if (id.generation != 0 || id.object_number < first_) return std::nullopt;
    const std::uint64_t place = id.object_number - first_;
    if (place >= positions_.size()) return std::nullopt;
    return static_cast<std::size_t>(place);
  }
  // Finds an entry only when the whole entries are in ascending id order, as `std::lower_bound`
  // requires.
  const auto it = std::lower_bound(
      entries_.begin(), entries_.end(), id,
      [](const XrefEntry& entry, PdfObjectId key) { return entry.id() < key; });
  if (it == entries_.end() || it->id() != id) return std::nullopt;
  return static_cast<std::size_t>(it - entries_.begin());
}

bool operator==(const XrefTable& a, const XrefTable& b) {
  // Compares entries as iteration yields them, not the form each table stores them in.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace vorn::platform
