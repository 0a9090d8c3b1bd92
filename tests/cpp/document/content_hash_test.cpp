#include "document/content_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::syntax {
namespace {

TEST(ContentHash, SipHashVectors) {
  // The published SipHash-2-4 vector (key 00..0f, message 00..0e), to check the rounds.
  std::vector<unsigned char> key_message(15);
  for (unsigned char i = 0; i < 15; ++i) key_message[i] = i;
  const std::uint64_t k0 = 0x0706050403020100ull;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ull;
  EXPECT_EQ(siphash(2, 4, k0, k1, {}), 0x726fdb47dd0e0e31ull);
  EXPECT_EQ(siphash(2, 4, k0, k1, key_message), 0xa129ca6149be45e5ull);
  // SipHash-1-3 with zero keys, as CPython computes it for bytes with hash seed 0.
  EXPECT_EQ(raw_content_hash(""), 0xbd60acb658c79e45ull);
  EXPECT_EQ(raw_content_hash("hello"), 0x875d2e6a522e4e9cull);
  EXPECT_EQ(raw_content_hash(std::string(100, 'a')), 0x0292a009a4c662efull);
}

}  // namespace
}  // namespace vorn::syntax
