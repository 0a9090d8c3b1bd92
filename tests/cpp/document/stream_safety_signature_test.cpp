/*
 * Tests parse_pkcs7_signed_data and the DER readers der_tlv and der_children against fixture files
 * and against blobs built by hand with tlv and content_info. A parse gives either a
 * Pkcs7SignedDataShape or nullopt. In every expected shape, the first field is true exactly where
 * a [0] certificates element comes before the signer SET, and the second field is the number of
 * signers. Several tests copy their input into a vector before the call, so the view ends exactly
 * where the data ends.
 */
#include "document/stream_safety_signature.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vorn::stream_safety {
namespace {

// Reads the whole file in binary mode from the der fixture directory. A missing file records a
// failure and still returns an empty string, which the callers then assert against.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(VORN_FIXTURE_DIR) + "/der/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each int is narrowed to one char, so values from 0x80 to 0xFF give single bytes for tags,
// lengths and OID bodies.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A definite-length DER element, in the shortest length form.
std::string tlv(int tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  const std::size_t n = content.size();
  // Short form: a 5-byte content gives the single length byte 0x05.
  if (n < 0x80) {
    out.push_back(static_cast<char>(n));
  } else {
    // Long form: the length is written big-endian with no leading zeros. For n = 300 (0x012C) the
    // loop prepends 0x2C and then 0x01, and the prefix byte becomes 0x82.
    std::string length;
    for (std::size_t rest = n; rest != 0; rest >>= 8)
      length.insert(length.begin(), static_cast<char>(rest & 0xFF));
    out.push_back(static_cast<char>(0x80 + length.size()));
    out += length;
  }
  return out + content;
}

// Both constants are complete OID elements, with tag and length, so they can be concatenated
// straight into a ContentInfo.
const std::string kSignedDataOid =
    bytes({0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02});
const std::string kDataOid =
    bytes({0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01});

// ContentInfo { signedData, [0] { SignedData { version, digestAlgorithms, contentInfo, rest... } }
// }
std::string content_info(const std::string& signed_data_tail,
                         const std::string& oid = kSignedDataOid) {
  // Builds version 1, an empty digestAlgorithms SET and an inner contentInfo holding only
  // kDataOid, then appends the caller's tail. The empty digestAlgorithms SET is itself a SET,
  // which is why a tail without a signer SET still yields a count of 0.
  const std::string signed_data =
      tlv(0x30, tlv(0x02, bytes({1})) + tlv(0x31, "") + tlv(0x30, kDataOid) + signed_data_tail);
  return tlv(0x30, oid + tlv(0xA0, signed_data));
}

// A SEQUENCE holding one INTEGER, five bytes in all. The serial goes through bytes, so it must fit
// in one byte.
std::string signer_info(int serial) { return tlv(0x30, tlv(0x02, bytes({serial}))); }

// Reserving up front keeps the largest use, 4000000 two-byte elements, to a single allocation.
std::string many(const std::string& element, int count) {
  std::string out;
  out.reserve(element.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += element;
  return out;
}

// An expected value of nullopt means that the parser must reject the file.
struct FixtureCase {
  const char* file;
  std::optional<Pkcs7SignedDataShape> expected;
};

// The indefinite-length fixture must fail, just as der_tlv refuses the 0x80 length byte in
// LengthForms.
TEST(Pkcs7SignedData, SignatureFixtures) {
  const FixtureCase cases[] = {
      {"one_signer.der", Pkcs7SignedDataShape{true, 1}},
      {"two_signers.der", Pkcs7SignedDataShape{true, 2}},
      {"no_certificates.der", Pkcs7SignedDataShape{false, 1}},
      {"indefinite_length.der", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string blob = read_fixture(c.file);
    ASSERT_FALSE(blob.empty()) << c.file;
    EXPECT_EQ(parse_pkcs7_signed_data(blob), c.expected) << c.file;
  }
}

TEST(Pkcs7SignedData, ZeroPaddingAfterTheBlobIsIgnored) {
  // The result must equal the unpadded shape, so bytes after the outer element must not change the
  // count.
  const std::string padded = read_fixture("two_signers.der") + std::string(8192, '\0');
  EXPECT_EQ(parse_pkcs7_signed_data(padded), (Pkcs7SignedDataShape{true, 2}));
}

TEST(Pkcs7SignedData, EveryTruncationGivesNoResult) {
  const std::string blob = read_fixture("one_signer.der");
  // Covers every proper prefix, from empty up to one byte short. The full blob is checked in
  // SignatureFixtures.
  for (std::size_t length = 0; length < blob.size(); ++length) {
    // A copy of exactly `length` bytes, so that the sanitizers see any read past its end.
    const std::vector<char> prefix(blob.begin(),
                                   blob.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(parse_pkcs7_signed_data(std::string_view(prefix.data(), prefix.size())), std::nullopt)
        << length;
  }
}

TEST(Pkcs7SignedData, GarbageGivesNoResult) {
  // The 0x84 case declares four length bytes of 0xFF, far more than the six bytes present. The
  // 0x85 case uses one more length byte than der_tlv accepts.
  const std::string cases[] = {
      "",
      std::string(1, '\x30'),
      std::string(256, '\0'),  // an unfilled signature placeholder
      std::string(64, '\xFF'),
      "not DER at all",
      bytes({0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}),        // length far beyond the data
      bytes({0x30, 0x85, 0, 0, 0, 0, 1, 0}),              // five length bytes
      content_info(tlv(0x31, signer_info(1)), kDataOid),  // not signedData
  };
  for (const auto& c : cases) {
    const std::vector<char> copy(c.begin(), c.end());
    EXPECT_EQ(parse_pkcs7_signed_data(std::string_view(copy.data(), copy.size())), std::nullopt);
  }
}

TEST(Pkcs7SignedData, CorruptedFixtureBytesNeverReadPastTheBuffer) {
  const std::string blob = read_fixture("two_signers.der");
  // Each byte is flipped with three masks (low bit, high bit, all bits), which gives three parses
  // per byte position. A nullopt result is always acceptable.
  for (std::size_t i = 0; i < blob.size(); ++i) {
    for (int flip : {0x01, 0x80, 0xFF}) {
      std::vector<char> copy(blob.begin(), blob.end());
      copy[i] = static_cast<char>(copy[i] ^ flip);
      const auto result = parse_pkcs7_signed_data(std::string_view(copy.data(), copy.size()));
      // Whatever the reading makes of the bytes, each signer takes at least two of them.
      if (result) {
        EXPECT_LE(result->signer_count, copy.size() / 2);
      }
    }
  }
}

TEST(Pkcs7SignedData, HandBuiltShapes) {
  // certificates is a [0] holding one SEQUENCE. crls is an empty [1], which leaves the first shape
  // field false.
  const std::string certificates = tlv(0xA0, tlv(0x30, "cert"));
  const std::string crls = tlv(0xA1, "");
  struct Case {
    const char* name;
    std::string blob;
    std::optional<Pkcs7SignedDataShape> expected;
  };
  // In "the last SET counts", the second SET decides the count of 2. "long lengths" adds a
  // 300-byte OCTET STRING, so the element and all its enclosing ones take long-form lengths. In
  // "signer info overruns its SET", the SET declares 3 bytes but the signer that follows takes 5.
  const Case cases[] = {
      {"one signer", content_info(certificates + tlv(0x31, signer_info(1))),
       Pkcs7SignedDataShape{true, 1}},
      {"three signers",
       content_info(certificates + tlv(0x31, signer_info(1) + signer_info(2) + signer_info(3))),
       Pkcs7SignedDataShape{true, 3}},
      {"digestAlgorithms is the only SET", content_info(certificates),
       Pkcs7SignedDataShape{true, 0}},
      {"no signer", content_info(certificates + tlv(0x31, "")), Pkcs7SignedDataShape{true, 0}},
      {"crls only", content_info(crls + tlv(0x31, signer_info(1))), Pkcs7SignedDataShape{false, 1}},
      {"the last SET counts",
       content_info(tlv(0x31, signer_info(1)) + tlv(0x31, signer_info(1) + signer_info(2))),
       Pkcs7SignedDataShape{false, 2}},
      {"long lengths",
       content_info(certificates + tlv(0x04, std::string(300, 'x')) + tlv(0x31, signer_info(1))),
       Pkcs7SignedDataShape{true, 1}},
      {"signer info overruns its SET",
       content_info(certificates + bytes({0x31, 0x03}) + signer_info(1)), std::nullopt},
      {"oid with one extra byte",
       tlv(0x30, tlv(0x06, bytes({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02, 0x00})) +
                     tlv(0xA0, "")),
       std::nullopt},
      {"explicit content not [0]", tlv(0x30, kSignedDataOid + tlv(0xA1, tlv(0x30, tlv(0x31, "")))),
       std::nullopt},
      {"no SignedData sequence", tlv(0x30, kSignedDataOid + tlv(0xA0, tlv(0x31, ""))),
       std::nullopt},
      {"only the oid", tlv(0x30, kSignedDataOid), std::nullopt},
      // Elements are counted, not kept: a blob of millions of tiny elements is read in place.
      {"a hundred thousand signers",
       content_info(certificates + tlv(0x31, many(signer_info(1), 100000))),
       Pkcs7SignedDataShape{true, 100000}},
      {"millions of elements after the content",
       tlv(0x30, kSignedDataOid + tlv(0xA0, tlv(0x30, tlv(0x31, signer_info(1)))) +
                     many(bytes({0x05, 0x00}), 4000000)),
       Pkcs7SignedDataShape{false, 1}},
      {"unreadable element after SignedData",
       tlv(0x30, kSignedDataOid + tlv(0xA0, tlv(0x30, tlv(0x31, signer_info(1))) + bytes({0x05}))),
       std::nullopt},
      {"unreadable element after the signer SET",
       content_info(tlv(0x31, signer_info(1)) + bytes({0x05})), std::nullopt},
      {"unreadable element after the content",
       tlv(0x30, kSignedDataOid + tlv(0xA0, tlv(0x30, tlv(0x31, signer_info(1)))) + bytes({0x05})),
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pkcs7_signed_data(c.blob), c.expected) << c.name;
}

// Each expected DerTlv holds the tag and the content range after the header. For example, 04 81 01
// 'a' has a 3-byte header, so its content is {3, 4). At offset 1, the element 04 00 gives {3, 3}.
// Four length bytes are accepted, five are not. An offset at or beyond the end is rejected.
TEST(DerReaders, LengthForms) {
  struct Case {
    std::string data;
    std::size_t offset;
    std::optional<DerTlv> expected;
  };
  const Case cases[] = {
      {bytes({0x04, 0x02, 'a', 'b'}), 0, DerTlv{0x04, {2, 4}}},
      {bytes({0x04, 0x81, 0x01, 'a'}), 0, DerTlv{0x04, {3, 4}}},
      {bytes({0x04, 0x84, 0, 0, 0, 0x01, 'a'}), 0, DerTlv{0x04, {6, 7}}},
      {bytes({0x04, 0x00}), 0, DerTlv{0x04, {2, 2}}},
      {bytes({0xFF, 0x04, 0x00}), 1, DerTlv{0x04, {3, 3}}},
      {bytes({0x04, 0x80, 0x00, 0x00}), 0, std::nullopt},  // indefinite form
      {bytes({0x04, 0x85, 0, 0, 0, 0, 1, 'a'}), 0, std::nullopt},
      {bytes({0x04, 0x82, 0x01}), 0, std::nullopt},      // length bytes run past the data
      {bytes({0x04, 0x03, 'a', 'b'}), 0, std::nullopt},  // contents run past the data
      {bytes({0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}), 0, std::nullopt},
      {bytes({0x04}), 0, std::nullopt},
      {bytes({0x04, 0x00}), 1, std::nullopt},
      {bytes({0x04, 0x00}), 2, std::nullopt},
      {bytes({0x04, 0x00}), 7, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::vector<char> copy(c.data.begin(), c.data.end());
    EXPECT_EQ(der_tlv(std::string_view(copy.data(), copy.size()), c.offset), c.expected)
        << c.offset;
  }
}

TEST(DerReaders, ChildrenMustFillTheRange) {
  // Holds an INTEGER at [0,3), an empty OCTET STRING at [3,5) and a SEQUENCE at [5,9) that
  // contains a NULL. Only the top-level elements are listed, so the NULL inside the SEQUENCE is
  // not.
  const std::string data = bytes({0x02, 0x01, 0x05, 0x04, 0x00, 0x30, 0x02, 0x05, 0x00});
  EXPECT_EQ(der_children(data, {0, 9}), (std::vector<DerRange>{{0, 3}, {3, 5}, {5, 9}}));
  EXPECT_EQ(der_children(data, {3, 3}), std::vector<DerRange>{});
  EXPECT_EQ(der_children(data, {5, 3}), std::nullopt);   // reversed
  EXPECT_EQ(der_children(data, {0, 8}), std::nullopt);   // last element runs past the range
  EXPECT_EQ(der_children(data, {0, 4}), std::nullopt);   // one byte left over
  EXPECT_EQ(der_children(data, {0, 20}), std::nullopt);  // range past the data
  // An empty range at the very end of the data is valid and gives no children.
  EXPECT_EQ(der_children(data, {9, 9}), std::vector<DerRange>{});
}

}  // namespace
}  // namespace vorn::stream_safety
