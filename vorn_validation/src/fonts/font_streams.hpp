#pragma once

// Font streams (font programs, embedded CMaps, ToUnicode maps, CIDToGIDMap and CIDSet tables,
// Type 3 glyph procedures) as one font inspection reads them: each stream is decoded at most once
// (and not at all when it decodes alike one kept before, whose bytes it shares) and its bytes
// count once against `max_total_decoded_content_size`, on top of the content bytes
// decoded before (a glyph procedure that content execution decoded is taken from it); what is
// parsed from a stream (a TrueType view, a CMap decoder, a ToUnicode map, ...) is parsed once and
// shared. A stream is known by its place in the loaded document, which stays put for the whole
// validation, so a stream reached through several references or written directly is still one.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/object_id.hpp"
#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// What is parsed from a stream or a predefined text; one kind per parsed type.
enum class ParsedKind : std::uint8_t {
  TrueType,
  CmapDecoder,
  UnicodeCmap,
  Type1Program,
  CffProgram,
  DifferencesNames,
  SimpleEncoding,
  CmapMaximalCid,
};

class FontStreams {
 public:
  // `decoded_before`: the bytes already counted against the total (decoded content);
  // `decoded_content`: the streams content execution decoded, by object id (their bytes are among
  // `decoded_before`). The cache must outlive this object.
  FontStreams(const platform::ReaderDocument& document, const SafetyLimits& limits,
              std::uint64_t decoded_before,
              const content_support::DecodedContentCache& decoded_content)
      : document(document), limits(limits), decoded_content_(decoded_content),
        total_(decoded_before) {}

  // The stream decoded through its filters within `max_decoded_stream_size`; a stream whose
  // filters fail for another reason gives its raw bytes. Errors: `FontDecodeLimit` when the
  // decoded data, or the raw data in its place, is beyond the limit; `TotalDecodedStreamLimit`
  // when the first decode of the stream takes the total past its limit.
  PdfResult<std::shared_ptr<const std::string>> bytes(const platform::PdfStream& stream);
  // As `bytes` for a stream read once in passing: when it was not decoded before, it is decoded
  // and counted but not kept.
  PdfResult<std::shared_ptr<const std::string>> passing_bytes(const platform::PdfStream& stream);
  // The bytes of a content stream that the font inspection reads (a Type 3 glyph procedure):
  // when content execution decoded the stream under `object_id`, its bytes (decoded again when
  // the cache let them go), uncounted since content counted them; otherwise as `passing_bytes`.
  PdfResult<std::shared_ptr<const std::string>> content_bytes(
      const platform::PdfStream& stream, std::optional<PdfObjectId> object_id);
  // As `bytes`, but null when the filters failed (the raw bytes are then no program).
  PdfResult<std::shared_ptr<const std::string>> filtered_bytes(const platform::PdfStream& stream);

  // What `build` (a callable giving `PdfResult<std::shared_ptr<const T>>`) parses from the thing
  // at `identity` (a stream, or the text of a predefined CMap), built at the first request and
  // shared afterwards; a null result is kept too. Errors of `build` are passed on, not kept.
  template <typename T, typename Build>
  PdfResult<std::shared_ptr<const T>> parsed(const void* identity, ParsedKind kind, Build&& build) {
    const Key key{identity, kind};
    if (const auto found = parsed_.find(key); found != parsed_.end())
      return std::static_pointer_cast<const T>(found->second);
    auto built = build();
    if (!built) return std::unexpected(built.error());
    parsed_.emplace(key, *built);
    return std::move(*built);
  }

  // The decoded bytes counted so far, content included.
  std::uint64_t total() const { return total_; }

  const platform::ReaderDocument& document;
  const SafetyLimits& limits;
  // Whether the program of a stream opens as the kind that a descriptor key promises, by stream
  // and key (fonts/font_dictionaries.hpp): a program is opened once, not once per font or check.
  std::map<std::pair<const platform::PdfStream*, std::string>, bool> program_validity;

 private:
  struct Decoded {
    std::shared_ptr<const std::string> bytes;  // null: the filters failed and the raw data is
                                               // beyond the limit
    bool filtered = false;
  };
  PdfResult<const Decoded*> decoded(const platform::PdfStream& stream);
  // Decodes a stream that is not cached and counts it; the bytes of a kept stream that decodes
  // alike are shared instead of decoded again. `hash` receives the content hash of the stream's
  // stored data when it was computed.
  PdfResult<Decoded> decode_and_count(const platform::PdfStream& stream,
                                      std::optional<std::uint64_t>& hash);
  // A kept stream, decoded through its filters, that decodes alike `stream`; null when none.
  const platform::PdfStream* kept_alike(const platform::PdfStream& stream,
                                        std::optional<std::uint64_t>& hash);
  // Offers a stream kept decoded through its filters to `kept_alike`; `hash` as `kept_alike`
  // gave it for the stream.
  void keep(const platform::PdfStream& stream, std::optional<std::uint64_t> hash);

  using Key = std::pair<const void*, ParsedKind>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<const void*>()(key.first) * 31 + static_cast<std::size_t>(key.second);
    }
  };
  const content_support::DecodedContentCache& decoded_content_;
  std::unordered_map<const platform::PdfStream*, Decoded> decoded_;
  // The kept streams by the length of their stored data, then by its content hash (the first
  // stream of a hash stands for it). A program embedded twice, as merged documents do, is then
  // decoded once. Hashing costs a fair part of a decode, so a stream is hashed only once another
  // of its length is met: most lengths are met once.
  struct SameLength {
    const platform::PdfStream* unhashed = nullptr;
    std::unordered_map<std::uint64_t, const platform::PdfStream*> by_hash;
  };
  std::unordered_map<std::size_t, SameLength> kept_by_length_;
  std::unordered_map<Key, std::shared_ptr<const void>, KeyHash> parsed_;
  std::uint64_t total_ = 0;
};

}  // namespace vorn::font_embedding

namespace vorn::font_embedding {

// A CFF (Type 2) number at the start of `bytes`: its value and the bytes it takes; none when the
// first byte starts no number or the number runs past the end.
std::optional<std::pair<double, std::size_t>> cff_number(std::string_view bytes);

}  // namespace vorn::font_embedding
