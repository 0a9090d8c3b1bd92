#pragma once

// Disjoint intervals of 64-bit keys, each carrying a payload, built by painting: a later paint
// replaces what it covers of earlier ones, cutting them where it begins and ends. Lookups are a
// binary search once the map is frozen (`freeze`; before it, `find` sees only intervals painted
// in ascending order). The mappings of CMaps and the cmap subtables of font
// programs are kept this way, so that a lookup never scans every range and a range is held once,
// however many codes it covers. Painting n intervals costs O(n log n) and leaves at most 2n + 1
// pieces.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

namespace vorn::font_embedding {

template <typename Payload>
class IntervalMap {
 public:
  struct Piece {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    Payload payload{};
  };

  // Covers [first, last] (first <= last) with `payload`, replacing what was there.
  void paint(std::uint64_t first, std::uint64_t last, const Payload& payload) {
    // Intervals painted in ascending order, each after the last (the usual order of a program's
    // entries), are appended to the sorted array directly; the first one out of order moves the
    // array into the tree.
    if (building_.empty() && (pieces_.empty() || first > pieces_.back().last)) {
      pieces_.push_back({first, last, payload});
      return;
    }
    for (const auto& piece : pieces_) building_.emplace(piece.first, Span{piece.last, piece.payload});
    pieces_.clear();
    pieces_.shrink_to_fit();
    auto it = building_.upper_bound(first);
    if (it != building_.begin() && std::prev(it)->second.last >= first) --it;
    while (it != building_.end() && it->first <= last) {
      const std::uint64_t old_first = it->first;
      const Span old = it->second;
      it = building_.erase(it);
      if (old_first < first) building_.emplace(old_first, Span{first - 1, old.payload});
      if (old.last > last) {
        it = building_.emplace(last + 1, Span{old.last, old.payload}).first;
        break;
      }
    }
    building_.insert_or_assign(first, Span{last, payload});
  }

  // Turns the painted intervals into the sorted array that lookups search.
  void freeze() {
    if (building_.empty()) {
      pieces_.shrink_to_fit();
      return;
    }
    pieces_.clear();
    pieces_.reserve(building_.size());
    for (const auto& [first, span] : building_) pieces_.push_back({first, span.last, span.payload});
    building_.clear();
  }

  // The piece holding `key` (after `freeze`), or null.
  const Piece* find(std::uint64_t key) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), key,
                               [](std::uint64_t k, const Piece& piece) { return k < piece.first; });
    if (it == pieces_.begin()) return nullptr;
    --it;
    return key <= it->last ? &*it : nullptr;
  }

  const std::vector<Piece>& pieces() const { return pieces_; }
  // The bytes the map holds (a tree node taken as 64 bytes).
  std::uint64_t held_bytes() const {
    return pieces_.capacity() * sizeof(Piece) + building_.size() * std::uint64_t{64};
  }

 private:
  struct Span {
    std::uint64_t last = 0;
    Payload payload{};
  };
  std::map<std::uint64_t, Span> building_;
  std::vector<Piece> pieces_;
};

}  // namespace vorn::font_embedding
