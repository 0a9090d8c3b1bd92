#include "document/stream_safety_signature.hpp"

#include <array>

namespace vorn::stream_safety {
namespace {

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kContextZero = 0xA0;

// OBJECT IDENTIFIER 1.2.840.113549.1.7.2 (signedData), tag and length included.
constexpr std::array<std::uint8_t, 11> kSignedDataOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                         0xF7, 0x0D, 0x01, 0x07, 0x02};

std::uint8_t byte_at(std::string_view bytes, std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); }

bool is_signed_data_oid(std::string_view bytes, DerRange element) {
  if (element.end - element.start != kSignedDataOid.size()) return false;
  for (std::size_t i = 0; i < kSignedDataOid.size(); ++i) {
    if (byte_at(bytes, element.start + i) != kSignedDataOid[i]) return false;
  }
  return true;
}

// Children of the element that starts at `offset`.
std::optional<std::vector<DerRange>> children_of_element(std::string_view bytes, std::size_t offset) {
  const auto element = der_tlv(bytes, offset);
  if (!element) return std::nullopt;
  return der_children(bytes, element->content);
}

}  // namespace

std::optional<DerTlv> der_tlv(std::string_view bytes, std::size_t offset) {
  const std::size_t size = bytes.size();
  if (offset > size || size - offset < 2) return std::nullopt;
  const std::uint8_t tag = byte_at(bytes, offset);
  const std::uint8_t first_length_byte = byte_at(bytes, offset + 1);
  std::size_t content_start = offset + 2;
  std::uint64_t length = 0;
  if (first_length_byte < 0x80) {
    length = first_length_byte;
  } else if (first_length_byte >= 0x81 && first_length_byte <= 0x84) {
    const std::size_t length_bytes = first_length_byte - 0x80u;
    if (size - content_start < length_bytes) return std::nullopt;
    for (std::size_t i = 0; i < length_bytes; ++i) length = (length << 8) | byte_at(bytes, content_start + i);
    content_start += length_bytes;
  } else {
    return std::nullopt;
  }
  // content_start <= size here; the contents must fit in what remains.
  if (length > size - content_start) return std::nullopt;
  return DerTlv{tag, DerRange{content_start, content_start + static_cast<std::size_t>(length)}};
}

std::optional<std::vector<DerRange>> der_children(std::string_view bytes, DerRange range) {
  if (range.start > range.end) return std::nullopt;
  std::vector<DerRange> children;
  std::size_t position = range.start;
  // Every element takes at least two bytes, so the loop ends after at most half the range.
  while (position < range.end) {
    const auto element = der_tlv(bytes, position);
    if (!element || element->content.end > range.end) return std::nullopt;
    children.push_back(DerRange{position, element->content.end});
    position = element->content.end;
  }
  return children;
}

std::optional<Pkcs7SignedDataShape> parse_pkcs7_signed_data(std::string_view bytes) {
  // ContentInfo ::= SEQUENCE { contentType OID, content [0] EXPLICIT ... }
  const auto content_info = der_tlv(bytes, 0);
  if (!content_info || content_info->tag != kSequence) return std::nullopt;
  const auto content_info_children = der_children(bytes, content_info->content);
  if (!content_info_children || content_info_children->size() < 2) return std::nullopt;
  if (!is_signed_data_oid(bytes, (*content_info_children)[0])) return std::nullopt;
  const DerRange explicit_content = (*content_info_children)[1];
  if (byte_at(bytes, explicit_content.start) != kContextZero) return std::nullopt;

  // The first SEQUENCE inside [0] is SignedData.
  const auto wrapped = children_of_element(bytes, explicit_content.start);
  if (!wrapped) return std::nullopt;
  std::optional<std::size_t> signed_data_offset;
  for (const DerRange& child : *wrapped) {
    if (byte_at(bytes, child.start) == kSequence) {
      signed_data_offset = child.start;
      break;
    }
  }
  if (!signed_data_offset) return std::nullopt;
  const auto signed_data = children_of_element(bytes, *signed_data_offset);
  if (!signed_data) return std::nullopt;

  // SignedData ::= SEQUENCE { version, digestAlgorithms SET, contentInfo,
  //   certificates [0] IMPLICIT OPTIONAL, crls [1] IMPLICIT OPTIONAL, signerInfos SET }
  Pkcs7SignedDataShape shape;
  std::optional<std::size_t> signer_infos_offset;
  for (const DerRange& child : *signed_data) {
    const std::uint8_t tag = byte_at(bytes, child.start);
    if (tag == kContextZero) shape.has_certificates = true;
    if (tag == kSet) signer_infos_offset = child.start;
  }
  if (!signer_infos_offset) return std::nullopt;
  const auto signer_infos = children_of_element(bytes, *signer_infos_offset);
  if (!signer_infos) return std::nullopt;
  shape.signer_count = signer_infos->size();
  return shape;
}

}  // namespace vorn::stream_safety
