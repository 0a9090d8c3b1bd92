#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::stream_safety {

// A byte range [start, end) of the data being read.
struct DerRange {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const DerRange&, const DerRange&) = default;
};

// One DER element: its single tag byte and the range of its contents.
struct DerTlv {
  std::uint8_t tag = 0;
  DerRange content;

  friend bool operator==(const DerTlv&, const DerTlv&) = default;
};

// Reads the element that starts at `offset`: a one-byte tag (high tag numbers are not
// supported) and a definite length, either short (below 0x80) or long with one to four
// length bytes (0x81 to 0x84). Nothing when the header or the contents would run past the
// data, and for the indefinite form (0x80) or a longer length field.
std::optional<DerTlv> der_tlv(std::string_view bytes, std::size_t offset);

// Reads the elements that fill `range` one after another and gives the whole extent of each
// (header included). Nothing when the range is reversed, when an element cannot be read, or
// when an element runs past the range; an empty range gives no elements.
std::optional<std::vector<DerRange>> der_children(std::string_view bytes, DerRange range);

// The shape of a PKCS #7 signedData blob, as far as the signature rules need it.
struct Pkcs7SignedDataShape {
  // SignedData holds a certificate set ([0] IMPLICIT).
  bool has_certificates = false;
  // Number of SignerInfo elements in the last SET of SignedData.
  std::uint64_t signer_count = 0;

  friend bool operator==(const Pkcs7SignedDataShape&, const Pkcs7SignedDataShape&) = default;
};

// Reads the contents of a signature dictionary as DER-encoded PKCS #7 ContentInfo holding
// signedData, without verifying anything. Bytes after the outer element (the zero padding
// of a signature placeholder) are ignored. Nothing when the structure cannot be read.
std::optional<Pkcs7SignedDataShape> parse_pkcs7_signed_data(std::string_view bytes);

}  // namespace vorn::stream_safety
