#include "document/content_hash.hpp"

#include <array>
#include <cstring>

namespace vorn::syntax {

namespace {

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

class SipHasher {
 public:
  SipHasher(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1)
      : c_(c_rounds), d_(d_rounds) {
    v_[0] = k0 ^ 0x736f6d6570736575ULL;
    v_[1] = k1 ^ 0x646f72616e646f6dULL;
    v_[2] = k0 ^ 0x6c7967656e657261ULL;
    v_[3] = k1 ^ 0x7465646279746573ULL;
  }
  void update(const unsigned char* data, std::size_t size) {
    total_ += size;
    while (size > 0) {
      tail_[tail_size_++] = *data++;
      --size;
      if (tail_size_ == 8) {
        compress(load());
        tail_size_ = 0;
      }
      // Whole words straight from the input.
      while (tail_size_ == 0 && size >= 8) {
        std::memcpy(tail_.data(), data, 8);
        compress(load());
        data += 8;
        size -= 8;
      }
    }
  }
  std::uint64_t finish() {
    std::uint64_t last = static_cast<std::uint64_t>(total_ & 0xFF) << 56;
    for (std::size_t i = 0; i < tail_size_; ++i)
      last |= static_cast<std::uint64_t>(tail_[i]) << (8 * i);
    compress(last);
    v_[2] ^= 0xFF;
    for (int i = 0; i < d_; ++i) round();
    return v_[0] ^ v_[1] ^ v_[2] ^ v_[3];
  }

 private:
  std::uint64_t load() const {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) word |= static_cast<std::uint64_t>(tail_[i]) << (8 * i);
    return word;
  }
  void compress(std::uint64_t m) {
    v_[3] ^= m;
    for (int i = 0; i < c_; ++i) round();
    v_[0] ^= m;
  }
  void round() {
    v_[0] += v_[1];
    v_[1] = rotl(v_[1], 13);
    v_[1] ^= v_[0];
    v_[0] = rotl(v_[0], 32);
    v_[2] += v_[3];
    v_[3] = rotl(v_[3], 16);
    v_[3] ^= v_[2];
    v_[0] += v_[3];
    v_[3] = rotl(v_[3], 21);
    v_[3] ^= v_[0];
    v_[2] += v_[1];
    v_[1] = rotl(v_[1], 17);
    v_[1] ^= v_[2];
    v_[2] = rotl(v_[2], 32);
  }

  int c_;
  int d_;
  std::uint64_t v_[4];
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
