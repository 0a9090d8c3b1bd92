#pragma once

// Composite (Type 0) fonts: the readers of CIDSystemInfo, CIDToGIDMap and the first descendant,
// and the document-wide scan of embedded CMaps for CIDs beyond 65535. The checks of one Type 0
// font are `Scanner::inspect_composite_font` (fonts/font_inspection.hpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/rule_failure.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "fonts/cmap_program.hpp"
#include "fonts/font_streams.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// The CID-to-glyph map of a CIDFontType2 font.
class CidToGidMap {
 public:
  struct Identity {};
  struct Unavailable {};
  // Entry n: the big-endian 16-bit value at bytes 2n, 2n + 1 (the decoded stream, shared).
  using Table = std::shared_ptr<const std::string>;

  static CidToGidMap identity() { return CidToGidMap(Identity{}); }
  static CidToGidMap unavailable() { return CidToGidMap(Unavailable{}); }
  static CidToGidMap table(std::string bytes) {
    return CidToGidMap(std::make_shared<const std::string>(std::move(bytes)));
  }
  static CidToGidMap table(Table bytes) { return CidToGidMap(std::move(bytes)); }

  // The glyph index of `cid`; none when the map has no entry for it.
  std::optional<std::uint16_t> glyph_for(std::uint16_t cid) const;
  bool is_identity() const { return std::holds_alternative<Identity>(value_); }
  bool is_unavailable() const { return std::holds_alternative<Unavailable>(value_); }

 private:
  using Value = std::variant<Identity, Unavailable, Table>;
  explicit CidToGidMap(Value value) : value_(std::move(value)) {}
  Value value_;
};

// The font's first /DescendantFonts element, when it resolves to a dictionary.
PdfResult<const platform::PdfDictionary*> first_descendant_dictionary(
    const platform::ReaderDocument& document, const platform::PdfDictionary& font,
    const SafetyLimits& limits);
// /CIDSystemInfo with string /Registry and /Ordering; /Supplement when it is an integer.
PdfResult<std::optional<CidSystemInfo>> cid_system_info(const platform::ReaderDocument& document,
                                                        const platform::PdfDictionary& dictionary,
                                                        const SafetyLimits& limits);
// An embedded CMap's /UseCMap: a name, or the /CMapName of a dictionary or stream.
PdfResult<std::optional<std::string>> resolved_cmap_reference_name(
    const platform::ReaderDocument& document, const platform::PdfDictionary& cmap,
    const SafetyLimits& limits);
// The value resolves to the name Identity or to a stream.
PdfResult<bool> valid_cid_to_gid_map(const platform::ReaderDocument& document,
                                     const platform::PdfObject& value, const SafetyLimits& limits);
// The map a /CIDToGIDMap value gives, its table decoded once. Errors: `FontDecodeLimit` for a
// table beyond `max_decoded_stream_size`, `TotalDecodedStreamLimit`.
PdfResult<CidToGidMap> resolve_cid_to_gid_map(FontStreams& streams,
                                              const platform::PdfObject& value);

// Every stream of the document with /CMapName whose program defines a CID above 65535, in object
// order: "embedded CMap stream {n} {g} contains a CID greater than 65,535". Each stream is
// decoded once and counted against the total. Errors: those of `FontStreams::bytes`.
PdfResult<std::vector<RuleFailure>> inspect_all_embedded_cmap_cids(FontStreams& streams);

}  // namespace vorn::font_embedding
