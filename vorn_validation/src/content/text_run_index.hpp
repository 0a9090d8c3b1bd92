#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::content_support {

// The positions of a font's text runs by a hash of their fields, in an open-addressed table: one
// word a slot and at most three quarters full, rather than a node per run. A lookup compares the
// runs themselves, so the hash is not kept: growing asks for it again.
class TextRunIndex {
 public:
  // The first position added under `hash` for which `same(position)` holds.
  template <typename Same>
  std::optional<std::size_t> find(std::size_t hash, Same&& same) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t slot = start(hash); slots_[slot] != kEmpty; slot = (slot + 1) & mask()) {
      if (same(slots_[slot])) return slots_[slot];
    }
    return std::nullopt;
  }

  // Adds `position` under `hash`; `hash_of(p)` gives the hash of a position added before.
  template <typename HashOf>
  void insert(std::size_t hash, std::size_t position, HashOf&& hash_of) {
    if ((count_ + 1) * 4 > slots_.size() * 3) {
      auto old = std::exchange(
          slots_, std::vector<std::size_t>(std::max<std::size_t>(16, slots_.size() * 2), kEmpty));
      for (const auto earlier : old)
        if (earlier != kEmpty) place(hash_of(earlier), earlier);
    }
    place(hash, position);
    ++count_;
  }

 private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

  std::size_t mask() const { return slots_.size() - 1; }
  // The slot a hash starts at, its bits mixed so that close hashes spread.
  std::size_t start(std::size_t hash) const {
    auto mixed = static_cast<std::uint64_t>(hash);
    mixed ^= mixed >> 33;
    mixed *= 0xff51afd7ed558ccdULL;
    mixed ^= mixed >> 33;
    return static_cast<std::size_t>(mixed) & mask();
  }
  void place(std::size_t hash, std::size_t position) {
    std::size_t slot = start(hash);
    while (slots_[slot] != kEmpty) slot = (slot + 1) & mask();
    slots_[slot] = position;
  }

  std::vector<std::size_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace vorn::content_support
