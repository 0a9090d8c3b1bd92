#pragma once

// CMap programs: the text of an embedded CMap stream or of a predefined CMap file, read with a
// small tokenizer of its own into the code spaces and CID mappings of its blocks, with usecmap
// followed to predefined bases; a decoder that turns shown bytes into character codes and CIDs;
// and the readers that the composite-font checks ask of a program as a whole. Nothing here is a
// finding and nothing is an error except resolving and decoding the /Encoding of a font.
//
// Bounds: tokens are slices of the program; a declared entry count is capped by the tokens that
// remain; usecmap chains are followed at most 16 bases deep and cut at a repeated name. Codes are
// found by binary search in painted intervals (fonts/interval_map.hpp), never by a scan of every
// range, and a decoder is built once per stream or predefined name (`FontStreams`).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/interval_map.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// A character collection.
struct CidSystemInfo {
  std::string registry;
  std::string ordering;
  std::optional<std::int64_t> supplement;

  friend bool operator==(const CidSystemInfo&, const CidSystemInfo&) = default;
};

struct CmapCodeSpace {
  std::size_t bytes = 1;  // the code length, 1 to 4
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  friend bool operator==(const CmapCodeSpace&, const CmapCodeSpace&) = default;
};

struct CmapCidRange {
  std::size_t bytes = 1;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint16_t first_cid = 0;
};

struct CmapNotDefRange {
  std::size_t bytes = 1;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint16_t cid = 0;
};

// A code as (length in bytes, value): a one-byte <20> never matches the two-byte <0020>.
using CmapCode = std::pair<std::size_t, std::uint32_t>;

// The mappings of one CMap program together with its bases.
struct ParsedCmap {
  std::vector<CmapCodeSpace> code_spaces;  // ascending by code length
  std::map<CmapCode, std::uint16_t> chars;
  std::vector<CmapCidRange> ranges;  // own entries before inherited ones
  std::map<CmapCode, std::uint16_t> notdef_chars;
  std::vector<CmapNotDefRange> notdef_ranges;

  // Merges `base` in: own entries win, base ranges follow own ones.
  void inherit(ParsedCmap base);
  // Builds the lookups over the lists above; `parse_cmap`, `inherit` and `identity_parsed_cmap`
  // call it, so that a ParsedCmap they give decodes at once.
  void index();
  // The CIDs of `bytes`, one per code; none when some position fits no code space or a code
  // maps to no CID.
  std::optional<std::vector<std::uint16_t>> decode(std::string_view bytes) const;
  // `bytes` split into codes; none when some position fits no code space.
  std::optional<std::vector<std::string>> codes(std::string_view bytes) const;

 private:
  // The code space that fits at the start of `bytes`: the length of the code, or none.
  std::optional<std::size_t> code_length_at(std::string_view bytes) const;

  // Keyed by code length << 32 | code value: the union of the code spaces, and for every code
  // the first cidrange and the first notdefrange (by list position) that holds it.
  IntervalMap<bool> code_space_index_;
  IntervalMap<std::uint32_t> range_index_;
  IntervalMap<std::uint32_t> notdef_range_index_;
};

// The decoder of one Type 0 font's /Encoding.
class CmapDecoder {
 public:
  struct IdentityBytes {};
  struct Unavailable {};

  static CmapDecoder identity() { return CmapDecoder(IdentityBytes{}); }
  static CmapDecoder unavailable() { return CmapDecoder(Unavailable{}); }
  static CmapDecoder parsed(ParsedCmap cmap) { return CmapDecoder(std::move(cmap)); }

  bool is_identity() const { return std::holds_alternative<IdentityBytes>(value_); }
  bool is_unavailable() const { return std::holds_alternative<Unavailable>(value_); }
  const ParsedCmap* parsed_cmap() const { return std::get_if<ParsedCmap>(&value_); }

  // One CID per character code, in order; none when the bytes cannot be decoded as a whole.
  std::optional<std::vector<std::uint16_t>> decode(std::string_view bytes) const;
  // The bytes of each character code, in order; none when the bytes cannot be split.
  std::optional<std::vector<std::string>> codes(std::string_view bytes) const;

 private:
  using Value = std::variant<IdentityBytes, Unavailable, ParsedCmap>;
  explicit CmapDecoder(Value value) : value_(std::move(value)) {}
  Value value_;
};

// The decoder of an /Encoding value (unresolved), built once per stream or predefined name.
// Errors: `ReferenceDepth` from resolving, those of `FontStreams::bytes` from decoding an embedded
// CMap.
PdfResult<std::shared_ptr<const CmapDecoder>> resolve_cmap_decoder(
    FontStreams& streams, const platform::PdfObject& encoding);

// The mappings of `program` with its usecmap bases; `active` holds the base names on the current
// chain (restored before the call returns).
std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view program,
                                                std::set<std::string>& active, std::size_t depth);
std::optional<ParsedCmap> parse_cmap_with_predefined_bases(std::string_view program);
// The mappings of `program` alone.
std::optional<ParsedCmap> parse_cmap(std::string_view program);
// Identity-H/V: two-byte codes, CID = code.
ParsedCmap identity_parsed_cmap();

// The tokens of a program one by one: lines without their "%" comments (unless `comments` is
// false: then "%" is an ordinary character), split at white space and at the delimiters: a token
// ends before "<", "[", "(", "/" and "]", and after ">", "[" and "]". Tokens are slices of the
// program.
class CmapTokenizer {
 public:
  explicit CmapTokenizer(std::string_view program, bool comments = true)
      : program_(program), comments_(comments) {}
  std::optional<std::string_view> next();

 private:
  std::string_view program_;
  std::size_t position_ = 0;
  bool comments_ = true;
};
// All the tokens of a program (CmapTokenizer with comments).
std::vector<std::string_view> cmap_tokens(std::string_view program);
// "<hh..>" with 2, 4, 6 or 8 hex digits: (length in bytes, value).
std::optional<CmapCode> parse_cmap_code(std::string_view token);
std::optional<std::uint32_t> parse_cmap_hex(std::string_view token);
// An unsigned 32-bit decimal number, an optional "+" allowed.
std::optional<std::uint32_t> parse_cmap_integer(std::string_view token);
// "<hhhh..>" with an even number of hex digits, at least two: the bytes.
std::optional<std::string> parse_cmap_bytes(std::string_view token);

// The name before the first "usecmap", without its slash.
std::optional<std::string_view> cmap_usecmap_name(std::string_view program);
bool cmap_uses_identity_base(std::string_view program);
bool cmap_has_explicit_mappings(std::string_view program);
// The largest CID that a cidchar, cidrange, notdefchar or notdefrange entry gives (no 65535
// bound: this finds the CIDs beyond it).
std::optional<std::uint32_t> cmap_maximal_cid(std::string_view program);
// The value after the first "/WMode".
std::optional<std::int64_t> cmap_content_wmode(std::string_view program);
// /Registry, /Ordering and /Supplement as the program writes them; none when one is missing.
std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view program);

}  // namespace vorn::font_embedding
