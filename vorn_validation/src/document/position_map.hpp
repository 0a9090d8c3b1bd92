#pragma once

// Positions in the bytes the PDF reader loaded, mapped back to positions in the input. When the
// reader loaded a repaired copy, every edit that changed the copy's length (leading bytes
// dropped, digits rewritten with fewer or more digits, bytes inserted) shifts the positions
// behind it; the map keeps one entry per such edit, so it costs memory in proportion to the
// edits and never to the input.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

class PositionMap {
 public:
  // The identity: the reader loaded the input itself.
  PositionMap() = default;

  // The input position of the byte at `loaded` in the loaded bytes. A position inside bytes that
  // an edit wrote maps into the edited span of the input; positions past the end map past the
  // input's end alike, and a value that would overflow saturates.
  std::uint64_t to_input(std::uint64_t loaded) const;
  bool is_identity() const { return shifts_.empty(); }

  // Records that `length` bytes at `position` of the current bytes were replaced by
  // `replacement` bytes. Later records use the positions as this edit left them.
  void record_replace(std::uint64_t position, std::uint64_t length, std::uint64_t replacement);
  // Records one byte inserted before each of `places`, given in ascending order as positions
  // in the bytes before any of these insertions (equal places insert several bytes there).
  void record_insertions(const std::vector<std::uint64_t>& places);

  // The number of recorded shift points (one or two per edit).
  std::size_t size() const { return shifts_.size(); }

  friend bool operator==(const PositionMap&, const PositionMap&) = default;

 private:
  // From `from` on (up to the next shift), a loaded position plus `delta` is the input position.
  struct Shift {
    std::uint64_t from = 0;
    std::int64_t delta = 0;
    friend bool operator==(const Shift&, const Shift&) = default;
  };
  std::int64_t delta_at(std::uint64_t loaded) const;
  // Appends a shift in ascending order: one at the same position replaces the last, and one
  // that keeps the delta of the previous shift is dropped.
  static void push(std::vector<Shift>& shifts, Shift shift);

  std::vector<Shift> shifts_;
};

}  // namespace vorn
