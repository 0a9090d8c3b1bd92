#pragma once

// The last few entries a run kept, each new one taking the place of the oldest: a stream names
// the same few values again and again (fonts in turn, line after line), so comparing the last
// few before searching a map answers most of its lookups. A cache only: an entry not found here
// is found the long way, so which entries are kept never changes an answer.

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace vorn::content_support {

template <typename Entry, std::size_t kSize = 4>
class RecentEntries {
 public:
  // The first kept entry for which `matches` holds, or null.
  template <typename Matches>
  const Entry* find(Matches&& matches) const {
    for (const auto& entry : entries_) {
      if (entry && matches(*entry)) return &*entry;
    }
    return nullptr;
  }
  // Keeps `entry` in place of the oldest.
  void keep(Entry entry) {
    entries_[next_] = std::move(entry);
    next_ = (next_ + 1) % kSize;
  }
  void clear() {
    entries_.fill(std::nullopt);
    next_ = 0;
  }

 private:
  std::array<std::optional<Entry>, kSize> entries_ = {};
  std::size_t next_ = 0;
};

}  // namespace vorn::content_support
