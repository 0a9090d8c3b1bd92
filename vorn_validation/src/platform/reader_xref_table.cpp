#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/reader.hpp"

namespace vorn::platform {

XrefTable::XrefTable(std::vector<XrefEntry> entries) {
  const auto compact = [&] {
    if (entries.empty()) return false;
    const std::uint32_t first = entries.front().id().object_number;
    for (std::size_t place = 0; place < entries.size(); ++place) {
      const XrefEntry& entry = entries[place];
      if (entry.kind() != XrefEntry::Kind::InUse || entry.id().generation != 0 ||
          entry.id().object_number != std::uint64_t{first} + place ||
          entry.offset() > UINT32_MAX)
        return false;
    }
    return true;
  };
  if (!compact()) {
    entries_ = std::move(entries);
    return;
  }
  first_ = entries.front().id().object_number;
  positions_.reserve(entries.size());
  for (const XrefEntry& entry : entries)
    positions_.push_back(static_cast<std::uint32_t>(entry.offset()));
}

bool operator==(const XrefTable& a, const XrefTable& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace vorn::platform
