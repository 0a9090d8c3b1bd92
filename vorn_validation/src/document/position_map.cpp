#include "document/position_map.hpp"

#include <algorithm>
#include <limits>

namespace vorn {

std::int64_t PositionMap::delta_at(std::uint64_t loaded) const {
  const auto after =
      std::upper_bound(shifts_.begin(), shifts_.end(), loaded,
                       [](std::uint64_t value, const Shift& shift) { return value < shift.from; });
  return after == shifts_.begin() ? 0 : std::prev(after)->delta;
}

std::uint64_t PositionMap::to_input(std::uint64_t loaded) const {
  const std::int64_t delta = delta_at(loaded);
  if (delta >= 0) {
    const auto up = static_cast<std::uint64_t>(delta);
    return loaded > std::numeric_limits<std::uint64_t>::max() - up
               ? std::numeric_limits<std::uint64_t>::max()
               : loaded + up;
  }
  const auto down = static_cast<std::uint64_t>(-delta);
  return loaded < down ? 0 : loaded - down;
}

void PositionMap::push(std::vector<Shift>& shifts, Shift shift) {
  if (!shifts.empty() && shifts.back().from == shift.from) shifts.pop_back();
  const std::int64_t previous = shifts.empty() ? 0 : shifts.back().delta;
  if (shift.delta != previous) shifts.push_back(shift);
}

void PositionMap::record_replace(std::uint64_t position, std::uint64_t length,
                                 std::uint64_t replacement) {
  if (length == replacement) return;
  // Bytes behind the edit move by `growth`; their input positions stay, so their delta drops
  // by it. The written bytes keep the delta in force at `position`.
  const auto growth = static_cast<std::int64_t>(replacement) - static_cast<std::int64_t>(length);
  const std::uint64_t old_end = position + length;
  std::vector<Shift> shifts;
  shifts.reserve(shifts_.size() + 1);
  for (const auto& shift : shifts_) {
    if (shift.from > position) break;
    push(shifts, shift);
  }
  push(shifts, Shift{position + replacement, delta_at(old_end) - growth});
  for (const auto& shift : shifts_) {
    if (shift.from <= old_end) continue;
    push(shifts, Shift{static_cast<std::uint64_t>(static_cast<std::int64_t>(shift.from) + growth),
                       shift.delta - growth});
  }
  shifts_ = std::move(shifts);
}

void PositionMap::record_insertions(const std::vector<std::uint64_t>& places) {
  if (places.empty()) return;
  // After the i-th insertion (counted from 1) every later byte sits i places further on. The
  // inserted bytes themselves keep the delta of the byte before them.
  std::vector<Shift> shifts;
  shifts.reserve(shifts_.size() + places.size());
  std::size_t next_shift = 0;
  std::size_t inserted = 0;
  const auto copy_shifts_up_to = [&](std::uint64_t limit, bool inclusive) {
    while (next_shift < shifts_.size() &&
           (shifts_[next_shift].from < limit || (inclusive && shifts_[next_shift].from == limit))) {
      const auto& shift = shifts_[next_shift++];
      const auto moved = static_cast<std::int64_t>(inserted);
      push(shifts, Shift{shift.from + inserted, shift.delta - moved});
    }
  };
  for (const std::uint64_t place : places) {
    // Shifts before the place move by the insertions made so far; one at the place itself
    // applies to the byte that now follows the inserted one.
    copy_shifts_up_to(place, false);
    const std::int64_t delta = delta_at(place);
    ++inserted;
    push(shifts, Shift{place + inserted, delta - static_cast<std::int64_t>(inserted)});
  }
  copy_shifts_up_to(std::numeric_limits<std::uint64_t>::max(), true);
  shifts_ = std::move(shifts);
}

}  // namespace vorn
