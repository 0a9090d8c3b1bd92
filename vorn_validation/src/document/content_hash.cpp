#include "document/content_hash.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace vorn::syntax {

namespace {

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// The four words of SipHash's state and its rounds.
struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void compress(std::uint64_t m, int rounds) {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= m;
  }
};

// The little-endian word of the 8 bytes at `bytes`.
std::uint64_t word_at(const unsigned char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word;
}

class SipHasher {
 public:
  SipHasher(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1)
      : c_(c_rounds), d_(d_rounds),
        state_{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
               k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL} {}

  void update(const unsigned char* data, std::size_t size) {
    total_ += size;
    // A word begun by an earlier piece is completed first; then whole words come straight from
    // the input, and what is left waits for the next piece or the end.
    while (tail_size_ != 0 && size > 0) {
      tail_[tail_size_++] = *data++;
      --size;
      if (tail_size_ == 8) {
        state_.compress(word_at(tail_.data()), c_);
        tail_size_ = 0;
      }
    }
    // The state is held in a local while the words are read: the input's bytes could alias a
    // member, which would make every word store and reload it.
    SipState state = state_;
    for (; size >= 8; data += 8, size -= 8) state.compress(word_at(data), c_);
    state_ = state;
    while (size > 0) {
      tail_[tail_size_++] = *data++;
      --size;
    }
  }

  std::uint64_t finish() {
    std::uint64_t last = static_cast<std::uint64_t>(total_ & 0xFF) << 56;
    for (std::size_t i = 0; i < tail_size_; ++i)
      last |= static_cast<std::uint64_t>(tail_[i]) << (8 * i);
    state_.compress(last, c_);
    state_.v2 ^= 0xFF;
    for (int i = 0; i < d_; ++i) state_.round();
    return state_.v0 ^ state_.v1 ^ state_.v2 ^ state_.v3;
  }

 private:
  int c_;
  int d_;
  SipState state_;
  std::array<unsigned char, 8> tail_{};
  std::size_t tail_size_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::span<const unsigned char> data) {
  SipHasher hasher(c_rounds, d_rounds, k0, k1);
  hasher.update(data.data(), data.size());
  return hasher.finish();
}

std::uint64_t raw_content_hash(std::string_view content) {
  SipHasher hasher(1, 3, 0, 0);
  unsigned char length[8];
  const std::uint64_t size = content.size();
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(size >> (8 * i));
  hasher.update(length, 8);
  hasher.update(reinterpret_cast<const unsigned char*>(content.data()), content.size());
  return hasher.finish();
}

}  // namespace vorn::syntax
