#pragma once

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::content_support {

// Bytes appended in order and never moved: each append is kept whole in one chunk, so the view
// it returns stays valid while the store or a copy of it lives. Growing copies nothing; chunks
// grow with the store up to 64 KiB, so the slack is at most one chunk. A copy shares the chunks
// and appends into a chunk of its own. Every store knows which byte values were appended; one
// made by `values_only` keeps nothing else, for whoever judges each byte by itself.
class ShownBytes {
 public:
  ShownBytes() = default;
  explicit ShownBytes(std::string_view bytes) { append(bytes); }
  static ShownBytes values_only() {
    ShownBytes store;
    store.keeps_bytes_ = false;
    return store;
  }
  ShownBytes(const ShownBytes&) = default;
  ShownBytes& operator=(const ShownBytes&) = default;
  ShownBytes(ShownBytes&& other) noexcept
      : chunks_(std::move(other.chunks_)),
        size_(std::exchange(other.size_, 0)),
        values_(std::exchange(other.values_, {})),
        keeps_bytes_(other.keeps_bytes_) {}
  ShownBytes& operator=(ShownBytes&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    size_ = std::exchange(other.size_, 0);
    values_ = std::exchange(other.values_, {});
    keeps_bytes_ = other.keeps_bytes_;
    return *this;
  }
  ~ShownBytes() = default;

  // Appends `bytes` and returns a view of the copy (empty when the store keeps values only).
  std::string_view append(std::string_view bytes) {
    if (bytes.empty()) return {};
    for (const char byte : bytes) values_.set(static_cast<std::uint8_t>(byte));
    size_ += bytes.size();
    if (!keeps_bytes_) return {};
    if (chunks_.empty() || chunks_.back().data.use_count() != 1 ||
        chunks_.back().capacity - chunks_.back().used < bytes.size()) {
      const std::size_t capacity =
          std::max(bytes.size(), std::clamp(size_, kSmallestChunk, kLargestChunk));
      chunks_.push_back(Chunk{std::make_shared_for_overwrite<char[]>(capacity), 0, capacity});
    }
    auto& chunk = chunks_.back();
    char* at = chunk.data.get() + chunk.used;
    std::memcpy(at, bytes.data(), bytes.size());
    chunk.used += bytes.size();
    return {at, bytes.size()};
  }

  // Adds `count` bytes of the given values without keeping them: for a store of values only.
  void append_values(const std::bitset<256>& values, std::size_t count) {
    values_ |= values;
    size_ += count;
  }

  // Nothing was appended.
  bool empty() const { return size_ == 0; }
  // How many bytes were appended.
  std::size_t size() const { return size_; }
  // The byte values appended.
  const std::bitset<256>& values() const { return values_; }
  // The bytes themselves are kept, in order.
  bool keeps_bytes() const { return keeps_bytes_; }

  // Calls `visit` with each chunk's bytes, in order.
  template <typename Visit>
  void for_each_piece(Visit&& visit) const {
    for (const auto& chunk : chunks_) visit(std::string_view(chunk.data.get(), chunk.used));
  }

  // All the kept bytes in one string.
  std::string joined() const {
    std::string out;
    if (keeps_bytes_) out.reserve(size_);
    for_each_piece([&out](std::string_view piece) { out.append(piece); });
    return out;
  }

 private:
  static constexpr std::size_t kSmallestChunk = 256;
  static constexpr std::size_t kLargestChunk = 64 * 1024;

  struct Chunk {
    std::shared_ptr<char[]> data;
    std::size_t used = 0;
    std::size_t capacity = 0;
  };
  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
  std::bitset<256> values_;
  bool keeps_bytes_ = true;
};

}  // namespace vorn::content_support
