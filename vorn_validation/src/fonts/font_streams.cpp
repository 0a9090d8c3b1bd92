/*
 * Decodes the streams one font inspection reads, at most once each, and counts each decoded size
 * against a running total that is capped by `max_total_decoded_content_size`. `decoded` is the
 * caching path. It looks in `decoded_` first, then calls `decode_and_count`, which reuses the
 * entry of an earlier filtered stream that `kept_alike` finds or else calls
 * `decode_with_fallback`. Only filtered results are then offered to `keep`. `passing_bytes` counts
 * without caching, `content_bytes` prefers the content cache, and `cff_number` reads one CFF
 * operand.
 */
#include "fonts/font_streams.hpp"

#include <cstdint>

#include "document/content_hash.hpp"

namespace vorn::font_embedding {
namespace {

// The stream through its filters; the raw data when they fail for another reason than the size
// limit (`filtered` false). Error: `FontDecodeLimit`.
struct Decoding {
  std::string bytes;
  bool filtered = false;
  bool raw_too_large = false;
};
// A size-limit failure is an error. Any other filter failure leaves `bytes` empty: the caller
// takes the raw data from the stream itself, unless it exceeds the same per-stream limit, which
// sets `raw_too_large`.
PdfResult<Decoding> decode_with_fallback(const platform::ReaderDocument& document,
                                         const platform::PdfStream& stream,
                                         const SafetyLimits& limits) {
  auto decoded = document.decode_stream(stream, limits.max_decoded_stream_size);
  if (decoded) return Decoding{std::move(*decoded), true, false};
  if (decoded.error().is_size_limit())
    return std::unexpected(PdfError::font_decode_limit(limits.max_decoded_stream_size));
  if (stream.data().size() > limits.max_decoded_stream_size) return Decoding{{}, false, true};
  return Decoding{{}, false, false};
}

}  // namespace

const platform::PdfStream* FontStreams::kept_alike(const platform::PdfStream& stream,
                                                   std::optional<std::uint64_t>& hash) {
  // With no kept stream of this length, nothing is hashed and `hash` stays empty, so `keep` stores
  // this stream as the length's unhashed one.
  const auto group = kept_by_length_.find(stream.data().size());
  if (group == kept_by_length_.end()) return nullptr;
  SameLength& same = group->second;
  // The lone stream of this length was left unhashed, so it is hashed now that a second one
  // arrives. `emplace` leaves the first stream of a hash in place.
  if (same.unhashed != nullptr) {
    same.by_hash.emplace(syntax::raw_content_hash(same.unhashed->data()), same.unhashed);
    same.unhashed = nullptr;
  }
  hash = syntax::raw_content_hash(stream.data());
  const auto found = same.by_hash.find(*hash);
  // Equal hashes alone are not trusted: `decodes_alike` must also confirm the match.
  if (found == same.by_hash.end() || !document.decodes_alike(*found->second, stream))
    return nullptr;
  return found->second;
}

void FontStreams::keep(const platform::PdfStream& stream, std::optional<std::uint64_t> hash) {
  // `kept_alike` hashed the stream exactly when others of its length were kept already.
  SameLength& same = kept_by_length_[stream.data().size()];
  if (hash) {
    same.by_hash.emplace(*hash, &stream);
  } else {
    same.unhashed = &stream;
  }
}

PdfResult<FontStreams::Decoded> FontStreams::decode_and_count(const platform::PdfStream& stream,
                                                              std::optional<std::uint64_t>& hash) {
  Decoded entry;
  if (const platform::PdfStream* alike = kept_alike(stream, hash)) {
    // A kept stream is always in `decoded_` already, so `at` finds it. The shared bytes are still
    // counted below for this stream.
    entry = decoded_.at(alike);
  } else {
    auto decoding = decode_with_fallback(document, stream, limits);
    if (!decoding) return std::unexpected(decoding.error());
    entry.filtered = decoding->filtered;
    if (decoding->filtered) {
      entry.bytes = std::make_shared<const std::string>(std::move(decoding->bytes));
    } else if (!decoding->raw_too_large) {
      // The raw data is shared with the loaded document, not copied.
      entry.bytes = stream.stored_data ? stream.stored_data : std::make_shared<const std::string>();
    }
  }
  // An entry whose raw data exceeded the limit has no bytes and counts as zero.
  const std::uint64_t size = entry.bytes ? entry.bytes->size() : 0;
  const std::uint64_t total = total_ + size;
  // The first test catches unsigned wraparound. For example, with `total_` 10, size 5 and a limit
  // of 12, 15 > 12 fails and `total_` stays 10.
  if (total < total_ || total > limits.max_total_decoded_content_size) {
    return std::unexpected(
        PdfError::total_decoded_stream_limit(limits.max_total_decoded_content_size));
  }
  total_ = total;
  return entry;
}

PdfResult<const FontStreams::Decoded*> FontStreams::decoded(const platform::PdfStream& stream) {
  if (const auto found = decoded_.find(&stream); found != decoded_.end()) return &found->second;
  std::optional<std::uint64_t> hash;
  auto entry = decode_and_count(stream, hash);
  if (!entry) return std::unexpected(entry.error());
  const Decoded& kept = decoded_.emplace(&stream, std::move(*entry)).first->second;
  // Raw fallbacks are not offered for sharing, since their bytes are not decoded output.
  if (kept.filtered) keep(stream, hash);
  return &kept;
}

PdfResult<std::shared_ptr<const std::string>> FontStreams::passing_bytes(
    const platform::PdfStream& stream) {
  // The entry below is not stored, so a later call for the same stream decodes and counts it
  // again.
  if (decoded_.contains(&stream)) return bytes(stream);
  std::optional<std::uint64_t> hash;
  const auto entry = decode_and_count(stream, hash);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->bytes)
    return std::unexpected(PdfError::font_decode_limit(limits.max_decoded_stream_size));
  return entry->bytes;
}

PdfResult<std::shared_ptr<const std::string>> FontStreams::content_bytes(
    const platform::PdfStream& stream, std::optional<PdfObjectId> object_id) {
  if (object_id) {
    // These bytes are returned uncounted, because content execution already counted them.
    if (auto kept = decoded_content_.find(*object_id)) return kept;
    // Counted by content execution, which has let its bytes go.
    if (decoded_content_.counted(*object_id))
      return content_support::decode_content_stream(document, stream,
                                                    limits.max_decoded_stream_size);
  }
  return passing_bytes(stream);
}

PdfResult<std::shared_ptr<const std::string>> FontStreams::bytes(const platform::PdfStream& stream) {
  const auto entry = decoded(stream);
  if (!entry) return std::unexpected(entry.error());
  if (!(*entry)->bytes)
    return std::unexpected(PdfError::font_decode_limit(limits.max_decoded_stream_size));
  return (*entry)->bytes;
}

PdfResult<std::shared_ptr<const std::string>> FontStreams::filtered_bytes(
    const platform::PdfStream& stream) {
  const auto entry = decoded(stream);
  if (!entry) return std::unexpected(entry.error());
  // A null result here means the filters failed; it is distinct from an error.
  return (*entry)->filtered ? (*entry)->bytes : nullptr;
}

}  // namespace vorn::font_embedding

namespace vorn::font_embedding {

std::optional<std::pair<double, std::size_t>> cff_number(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const auto signed_big_endian = [&](std::size_t from, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | byte(from + i);
    // Casting to `int16_t` or `int32_t` makes the top bit the sign, e.g. 0xFFFF gives -1.
    return count == 2 ? double(static_cast<std::int16_t>(value))
                      : double(static_cast<std::int32_t>(value));
  };
  const std::uint8_t b0 = byte(0);
  // One byte maps to -107..107, e.g. 139 gives 0 and 32 gives -107.
  if (b0 >= 32 && b0 <= 246) return std::pair{double(int(b0) - 139), std::size_t{1}};
  if (b0 >= 247 && b0 <= 254) {
    if (bytes.size() < 2) return std::nullopt;
    // Two bytes cover 108..1131 in either sign. For example, 247,0 gives 108, and 254,255 gives
    // -(3*256+255+108) = -1131.
    const int magnitude = (b0 <= 250 ? (b0 - 247) : (b0 - 251)) * 256 + byte(1) + 108;
    return std::pair{double(b0 <= 250 ? magnitude : -magnitude), std::size_t{2}};
  }
  if (b0 == 28) {
    if (bytes.size() < 3) return std::nullopt;
    return std::pair{signed_big_endian(1, 2), std::size_t{3}};
  }
  // 29 is a 32-bit integer. 255 is 16.16 fixed point, e.g. 0x00018000 / 65536 = 1.5.
  if (b0 == 29 || b0 == 255) {
    if (bytes.size() < 5) return std::nullopt;
    const double value = signed_big_endian(1, 4);
    return std::pair{b0 == 255 ? value / 65536.0 : value, std::size_t{5}};
  }
  // Any other first byte, 30 included, gives none.
  return std::nullopt;
}

}  // namespace vorn::font_embedding
