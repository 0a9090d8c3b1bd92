#include "content/shown_values.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn::content_support {
namespace {

using Marks = std::array<std::uint8_t, 256>;
constexpr std::uint8_t kMarked = 0x80;

// Marks each byte of `bytes` in `marks`. Setting bits byte after byte would make each byte wait
// for the store of the one before; marks are stores that wait for nothing.
void mark_bytes(Marks& marks, std::string_view bytes) {
  const auto mark = [&marks](char byte) { marks[static_cast<std::uint8_t>(byte)] = kMarked; };
  // Eight at a time: the loop costs more than the marks.
  std::size_t next = 0;
  for (; next + 8 <= bytes.size(); next += 8) {
    mark(bytes[next]), mark(bytes[next + 1]), mark(bytes[next + 2]), mark(bytes[next + 3]);
    mark(bytes[next + 4]), mark(bytes[next + 5]), mark(bytes[next + 6]), mark(bytes[next + 7]);
  }
  for (; next < bytes.size(); ++next) mark(bytes[next]);
}

// The values marked in `marks` (aligned to 16 bytes).
std::bitset<256> marked_values(const Marks& marks) {
  std::bitset<256> values;
#if defined(__SSE2__)
  // The marks of the 64 values from `first` on, a bit for each, gathered sixteen at a time.
  const auto word = [&marks](std::size_t first) {
    std::uint64_t bits = 0;
    for (std::size_t at = 0; at < 64; at += 16) {
      const auto chunk =
          _mm_load_si128(reinterpret_cast<const __m128i*>(marks.data() + first + at));
      bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(chunk))} << at;
    }
    return std::bitset<256>(bits);
  };
  values = word(0) | word(64) << 64 | word(128) << 128 | word(192) << 192;
#else
  for (std::size_t value = 0; value < marks.size(); ++value)
    if (marks[value] != 0) values.set(value);
#endif
  return values;
}

}  // namespace

std::bitset<256> byte_values(std::string_view bytes) {
  if (bytes.size() >= 16) {
    alignas(16) Marks marks{};
    mark_bytes(marks, bytes);
    return marked_values(marks);
  }
  std::bitset<256> values;
  for (const char byte : bytes) values.set(static_cast<std::uint8_t>(byte));
  return values;
}

PendingShownValues::Gathered PendingShownValues::gather(Slot& slot) {
  Gathered gathered{*slot.target, marked_values(slot.marks)};
  slot.target.reset();
  slot.marks.fill(0);
  return gathered;
}

std::optional<PendingShownValues::Gathered> PendingShownValues::mark(const Target& target,
                                                                     std::string_view bytes) {
  for (auto& slot : slots_) {
    if (slot.target == target) {
      mark_bytes(slot.marks, bytes);
      return std::nullopt;
    }
  }
  auto& slot = slots_[oldest_];
  oldest_ = (oldest_ + 1) % slots_.size();
  std::optional<Gathered> given;
  if (slot.target) given = gather(slot);
  slot.target = target;
  mark_bytes(slot.marks, bytes);
  return given;
}

std::vector<PendingShownValues::Gathered> PendingShownValues::take_all() {
  std::vector<Gathered> all;
  for (auto& slot : slots_) {
    if (slot.target) all.push_back(gather(slot));
  }
  return all;
}

}  // namespace vorn::content_support
