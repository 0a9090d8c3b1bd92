#include "document/stream_safety_signature.hpp"

#include <array>
#include <utility>

namespace vorn::stream_safety {
namespace {

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kContextZero = 0xA0;

// OBJECT IDENTIFIER 1.2.840.113549.1.7.2 (signedData), tag and length included.
constexpr std::array<std::uint8_t, 11> kSignedDataOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                         0xF7, 0x0D, 0x01, 0x07, 0x02};

std::uint8_t byte_at(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

bool is_signed_data_oid(std::string_view bytes, DerRange element) {
  if (element.end - element.start != kSignedDataOid.size()) return false;
  for (std::size_t i = 0; i < kSignedDataOid.size(); ++i) {
    if (byte_at(bytes, element.start + i) != kSignedDataOid[i]) return false;
  }
  return true;
}

// Reads the elements that fill `range` as `der_children` does and hands each one's extent to
// `visit`, without keeping them: a /Contents string of millions of tiny elements would
// otherwise become a list many times its own size. False when `der_children` would fail.
template <typename Visit>
bool for_each_child(std::string_view bytes, DerRange range, Visit&& visit) {
  if (range.start > range.end) return false;
  std::size_t position = range.start;
  // Every element takes at least two bytes, so the loop ends after at most half the range.
  while (position < range.end) {
    const auto element = der_tlv(bytes, position);
    if (!element || element->content.end > range.end) return false;
    visit(DerRange{position, element->content.end});
    position = element->content.end;
  }
  return true;
}

// Visits the children of the element that starts at `offset`.
template <typename Visit>
bool for_each_child_of_element(std::string_view bytes, std::size_t offset, Visit&& visit) {
  const auto element = der_tlv(bytes, offset);
  return element && for_each_child(bytes, element->content, std::forward<Visit>(visit));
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
    for (std::size_t i = 0; i < length_bytes; ++i)
      length = (length << 8) | byte_at(bytes, content_start + i);
    content_start += length_bytes;
  } else {
    return std::nullopt;
  }
  // content_start <= size here; the contents must fit in what remains.
  if (length > size - content_start) return std::nullopt;
  return DerTlv{tag, DerRange{content_start, content_start + static_cast<std::size_t>(length)}};
}

std::optional<std::vector<DerRange>> der_children(std::string_view bytes, DerRange range) {
  std::vector<DerRange> children;
  if (!for_each_child(bytes, range, [&](DerRange child) { children.push_back(child); }))
    return std::nullopt;
  return children;
}

std::optional<Pkcs7SignedDataShape> parse_pkcs7_signed_data(std::string_view bytes) {
  // ContentInfo ::= SEQUENCE { contentType OID, content [0] EXPLICIT ... }
  const auto content_info = der_tlv(bytes, 0);
  if (!content_info || content_info->tag != kSequence) return std::nullopt;
  std::size_t content_info_children = 0;
  std::optional<DerRange> content_type;
  std::optional<DerRange> explicit_content;
  const bool content_info_read = for_each_child(bytes, content_info->content, [&](DerRange child) {
    if (content_info_children == 0) content_type = child;
    if (content_info_children == 1) explicit_content = child;
    ++content_info_children;
  });
  if (!content_info_read || content_info_children < 2) return std::nullopt;
  if (!is_signed_data_oid(bytes, *content_type)) return std::nullopt;
  if (byte_at(bytes, explicit_content->start) != kContextZero) return std::nullopt;

  // The first SEQUENCE inside [0] is SignedData.
  std::optional<std::size_t> signed_data_offset;
  const bool wrapped_read =
      for_each_child_of_element(bytes, explicit_content->start, [&](DerRange child) {
        if (!signed_data_offset && byte_at(bytes, child.start) == kSequence)
          signed_data_offset = child.start;
      });
  if (!wrapped_read || !signed_data_offset) return std::nullopt;

  // SignedData ::= SEQUENCE { version, digestAlgorithms SET, contentInfo,
  //   certificates [0] IMPLICIT OPTIONAL, crls [1] IMPLICIT OPTIONAL, signerInfos SET }
  Pkcs7SignedDataShape shape;
  std::optional<std::size_t> signer_infos_offset;
  const bool signed_data_read =
      for_each_child_of_element(bytes, *signed_data_offset, [&](DerRange child) {
        const std::uint8_t tag = byte_at(bytes, child.start);
        if (tag == kContextZero) shape.has_certificates = true;
        if (tag == kSet) signer_infos_offset = child.start;
      });
  if (!signed_data_read || !signer_infos_offset) return std::nullopt;
  std::uint64_t signers = 0;
  if (!for_each_child_of_element(bytes, *signer_infos_offset, [&](DerRange) { ++signers; }))
    return std::nullopt;
  shape.signer_count = signers;
  return shape;
}

}  // namespace vorn::stream_safety
