#pragma once

// The byte values of text shown in fonts that are judged by their byte values alone
// (ShownBytes::values_only). A show marks its bytes in a table of 256, one store a byte that
// waits for nothing; the table is gathered into a set of values only when its target changes.
// Text shows a few fonts in turn, each into the same run again and again, so `PendingShownValues`
// keeps a table for each of the last few targets and gathers one only when its slot is taken by
// another target, or at the end.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::content_support {

// The set of the byte values of `bytes`.
std::bitset<256> byte_values(std::string_view bytes);

class PendingShownValues {
 public:
  // Where shown values belong: a font use, one of its text runs, and whether they count among
  // the bytes the font shows (text outside rendering mode 3).
  struct Target {
    std::size_t font_at = 0;
    std::size_t run_at = 0;
    bool shown = false;
    friend bool operator==(const Target&, const Target&) = default;
  };
  using Gathered = std::pair<Target, std::bitset<256>>;

  // Marks the values of `bytes` for `target`. When the target takes the slot of another, that
  // one's values are given back, for the caller to add where they belong.
  std::optional<Gathered> mark(const Target& target, std::string_view bytes);
  // The values of every target still pending, which are forgotten.
  std::vector<Gathered> take_all();

 private:
  struct Slot {
    std::optional<Target> target;
    alignas(16) std::array<std::uint8_t, 256> marks{};
  };
  static Gathered gather(Slot& slot);

  std::array<Slot, 4> slots_;
  std::size_t oldest_ = 0;
};

}  // namespace vorn::content_support
