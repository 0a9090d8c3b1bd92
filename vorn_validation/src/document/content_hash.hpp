#pragma once

// The content hash of raw stream data: the stream index keys its streams by it, and a stream
// the reader loaded is found again in the raw file by the hash of its data.

#include <cstdint>
#include <span>
#include <string_view>

namespace vorn::syntax {

// SipHash-1-3 with both keys zero over the 8-byte little-endian length and the bytes.
std::uint64_t raw_content_hash(std::string_view content);
// SipHash with c compression and d finalization rounds, for tests of the hash itself.
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::span<const unsigned char> data);

}  // namespace vorn::syntax
