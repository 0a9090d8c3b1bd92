#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorn {

// Spreads every bit of `x` over all bits of the result.
constexpr std::uint64_t mixed_bits(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9U;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebU;
  return x ^ (x >> 31);
}

// The positions of a list's items by a hash of each item, for lists that keep equal items once:
// an open-addressed table of one word a slot (32 bits of the mixed hash above the position
// plus one) at most three quarters full, so no allocation per item. A lookup compares the items
// themselves, among the slots whose hash bits match. Positions fit 32 bits: past `kCapacity`
// positions (more items than memory holds) `insert` refuses, and the item stays unindexed.
class PositionIndex {
 public:
  static constexpr std::size_t kCapacity = 0xFFFF'FFFEU;

  // The position added under `hash` for which `same(position)` holds, if any.
  template <typename Same>
  std::optional<std::size_t> find(std::uint64_t hash, Same&& same) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t key = key_of(hash);
    for (std::size_t at = key & mask(); slots_[at] != 0; at = (at + 1) & mask()) {
      if (slots_[at] >> 32 != key) continue;
      const auto position = static_cast<std::size_t>((slots_[at] & kPositionBits) - 1);
      if (same(position)) return position;
    }
    return std::nullopt;
  }

  // Adds `position` under `hash`; false, adding nothing, past `kCapacity`.
  bool insert(std::uint64_t hash, std::size_t position) {
    if (position >= kCapacity) return false;
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    place((key_of(hash) << 32) | (position + 1));
    ++count_;
    return true;
  }

 private:
  static constexpr std::uint64_t kPositionBits = 0xFFFF'FFFFU;

  static std::uint64_t key_of(std::uint64_t hash) { return mixed_bits(hash) >> 32; }
  std::size_t mask() const { return slots_.size() - 1; }
  void place(std::uint64_t slot) {
    std::size_t at = (slot >> 32) & mask();
    while (slots_[at] != 0) at = (at + 1) & mask();
    slots_[at] = slot;
  }
  void grow() {
    auto old = std::exchange(slots_,
                             std::vector<std::uint64_t>(std::max<std::size_t>(16, slots_.size() * 2)));
    for (const std::uint64_t slot : old)
      if (slot != 0) place(slot);
  }

  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace vorn
