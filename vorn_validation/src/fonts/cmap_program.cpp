/*
 * Reads CMap programs token by token: `CmapTokenizer` feeds `for_each_entry`, which hands each
 * code space, cidchar, cidrange, notdefchar and notdefrange entry to `parse_cmap`, and the result
 * is indexed by code length and value so that `decode` can split strings into codes and map each
 * to a CID. `parse_cmap_with_bases` follows usecmap names through the predefined CMaps, with
 * Identity names standing for a built-in two-byte identity CMap, and merges each base beneath the
 * program's own entries. `resolve_cmap_decoder` turns a font's /Encoding into a shared
 * `CmapDecoder` that is identity, unavailable, or a parsed CMap built through `streams.parsed`.
 * The remaining scanners pull single facts (usecmap name, largest CID, WMode, CIDSystemInfo)
 * straight from the tokens without building a CMap.
 */
#include "fonts/cmap_program.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

#include "base/ascii_hex.hpp"
#include "base/decimal.hpp"
#include "base/pdf_bytes.hpp"
#include "document/object_resolution.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/predefined_cmaps.hpp"

namespace vorn::font_embedding {
namespace {

// The deepest base followed below the top program.
constexpr std::size_t kMaxBaseDepth = 16;

int hex_value(char c) { return pdf_bytes::hex_digit_value(static_cast<unsigned char>(c)); }

// A token made of ASCII digits alone, read as a machine-size number.
std::optional<std::size_t> parse_count(std::string_view token) {
  return decimal::unsigned_value<std::size_t>(token);
}

enum class Block : std::uint8_t { CodeSpace, CidChar, CidRange, NotDefChar, NotDefRange };

std::optional<Block> block_of(std::string_view keyword) {
  if (keyword == "begincodespacerange") return Block::CodeSpace;
  if (keyword == "begincidchar") return Block::CidChar;
  if (keyword == "begincidrange") return Block::CidRange;
  if (keyword == "beginnotdefchar") return Block::NotDefChar;
  if (keyword == "beginnotdefrange") return Block::NotDefRange;
  return std::nullopt;
}

// Range entries carry a low code, a high code and a CID; char and code space entries carry two
// tokens.
std::size_t width_of(Block block) {
  return block == Block::CidRange || block == Block::NotDefRange ? 3 : 2;
}

// Walks the blocks of a program (count, keyword, entries) and hands each entry to `entry`
// (block, its tokens); `accept` says which blocks are read. The tokens are read as they come, so
// that a program is never held as a list of tokens; an entry cut short by the end of the program
// is not read.
template <typename Accept, typename Entry>
void for_each_entry(CmapTokenizer tokens, Accept&& accept, Entry&& entry) {
  // `current` and `following` slide forward one token at a time until `following` is an accepted
  // begin keyword and `current` reads as a count, as in "2 begincidchar".
  auto current = tokens.next();
  auto following = tokens.next();
  while (current && following) {
    const auto block = block_of(*following);
    const auto count = block && accept(*block) ? parse_count(*current) : std::nullopt;
    if (!count) {
      current = following;
      following = tokens.next();
      continue;
    }
    // Exactly `count` entries are read with no check for the end keyword: a count too small leaves
    // later entries to the sliding scan, and one too large reads the end keyword and what follows
    // as entries.
    const std::size_t width = width_of(*block);
    std::array<std::string_view, 3> fields;
    for (std::size_t n = 0; n < *count; ++n) {
      for (std::size_t k = 0; k < width; ++k) {
        const auto token = tokens.next();
        if (!token) return;
        fields[k] = *token;
      }
      // Only the first `width` fields belong to this entry; a two-token entry leaves the third
      // field from an earlier entry.
      entry(*block, fields.data());
    }
    // After the entries the scan restarts from two fresh tokens, normally the end keyword and the
    // token after it.
    current = tokens.next();
    following = tokens.next();
  }
}

// Example: first CID 100 for codes 0x20 to 0x7E gives 194. A high below low adds nothing, and the
// sum is clamped to the 32-bit maximum so a huge first CID cannot wrap.
std::uint32_t saturating_cid_end(std::uint32_t first, std::uint32_t low, std::uint32_t high) {
  const std::uint64_t sum = std::uint64_t{first} + (high >= low ? high - low : 0);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

// Callers pass 1 to 4 bytes, so the value fits; bytes 81 40 give 0x8140.
std::uint32_t big_endian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (const char c : bytes) value = (value << 8) | static_cast<std::uint8_t>(c);
  return value;
}

}  // namespace

namespace {

// The classes of a byte for the tokenizer, as bits. White space of CMap programs: space, tab,
// line feed, form feed, carriage return (not NUL). Names and strings are taken as written: the
// readers compare their bytes, never decode them.
enum : std::uint8_t {
  kSpace = 1,        // white space
  kStartsToken = 2,  // a token ends before it (a hex string, array, string or name begins)
  kEndsToken = 4,    // a token ends after it (a hex string or an array bracket ends)
  kComment = 8,      // "%"
};
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t byte = 0; byte < classes.size(); ++byte)
    if (pdf_bytes::is_pdf_whitespace_except_nul(static_cast<unsigned char>(byte)))
      classes[byte] = kSpace;
  // Because "(" only starts a token and ")" never ends one, a string token runs on to the next
  // white space or token-starting byte.
  for (const char c : {'<', '[', '(', '/', ']'}) classes[static_cast<std::uint8_t>(c)] |= kStartsToken;
  // "[" and "]" both start and end a token, so each stands alone; "<" only starts one and ">" only
  // ends one, so <0000> stays one token while "<<" splits into two.
  for (const char c : {'>', '[', ']'}) classes[static_cast<std::uint8_t>(c)] |= kEndsToken;
  classes[static_cast<std::uint8_t>('%')] = kComment;
  return classes;
}();
std::uint8_t byte_class(char c) { return kByteClasses[static_cast<std::uint8_t>(c)]; }

}  // namespace

std::optional<std::string_view> CmapTokenizer::next() {
  // With comments off, "%" is an ordinary token byte; with them on it ends a token.
  const std::uint8_t ends = comments_ ? kSpace | kComment : kSpace;
  for (;;) {
    while (position_ < program_.size() && (byte_class(program_[position_]) & kSpace) != 0)
      ++position_;
    if (position_ >= program_.size()) return std::nullopt;
    if (!comments_ || program_[position_] != '%') break;
    // A comment between tokens is skipped and the loop then skips white space again, so runs of
    // comments and spaces are passed in one call.
    position_ = pdf_bytes::comment_end(program_, position_);
  }
  const std::size_t start = position_;
  while (position_ < program_.size()) {
    const std::uint8_t kind = byte_class(program_[position_]);
    // A token-starting byte ends the current token only when it is not its first byte, so "/A/B"
    // gives "/A" and "/B"; a token-ending byte is kept before stopping.
    if ((kind & ends) != 0 || (position_ > start && (kind & kStartsToken) != 0)) break;
    ++position_;
    if ((kind & kEndsToken) != 0) break;
  }
  return program_.substr(start, position_ - start);
}

std::vector<std::string_view> cmap_tokens(std::string_view program) {
  std::vector<std::string_view> tokens;
  CmapTokenizer tokenizer(program);
  while (const auto token = tokenizer.next()) tokens.push_back(*token);
  return tokens;
}

std::optional<CmapCode> parse_cmap_code(std::string_view token) {
  // Only 1 to 4 code bytes (2 to 8 hex digits) are accepted, so the value fits 32 bits; <8140>
  // gives {2, 0x8140}.
  if (token.size() != 4 && token.size() != 6 && token.size() != 8 && token.size() != 10)
    return std::nullopt;
  if (token.front() != '<' || token.back() != '>') return std::nullopt;
  const auto inside = token.substr(1, token.size() - 2);
  std::uint32_t value = 0;
  for (const char c : inside) {
    const int digit = hex_value(c);
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return CmapCode{inside.size() / 2, value};
}

std::optional<std::uint32_t> parse_cmap_hex(std::string_view token) {
  const auto code = parse_cmap_code(token);
  if (!code) return std::nullopt;
  return code->second;
}

std::optional<std::uint32_t> parse_cmap_integer(std::string_view token) {
  // A leading "+" is dropped before the unsigned read.
  if (token.starts_with('+')) token.remove_prefix(1);
  return decimal::unsigned_value<std::uint32_t>(token);
}

std::optional<std::string> parse_cmap_bytes(std::string_view token) {
  // At least <xx> with an even token size, so the hex digits inside come in pairs.
  if (token.size() < 4 || token.size() % 2 != 0 || token.front() != '<' || token.back() != '>')
    return std::nullopt;
  // A token holds no white space, and no ">" before its last byte.
  auto bytes = ascii_hex::decode(token.substr(1, token.size() - 2),
                                 std::numeric_limits<std::uint64_t>::max(),
                                 ascii_hex::Spacing::WithoutNul);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<ParsedCmap> parse_cmap(std::string_view program) {
  ParsedCmap cmap;
  for_each_entry(
      CmapTokenizer(program), [](Block) { return true; },
      [&](Block block, const std::string_view* entry) {
        switch (block) {
          case Block::CodeSpace: {
            const auto low = parse_cmap_code(entry[0]);
            const auto high = parse_cmap_code(entry[1]);
            // A code space needs both ends of one byte length and low not above high; other
            // entries are dropped.
            if (low && high && low->first == high->first && low->second <= high->second) {
              cmap.code_spaces.push_back({low->first, low->second, high->second});
            }
            break;
          }
          case Block::CidChar:
          case Block::NotDefChar: {
            const auto code = parse_cmap_code(entry[0]);
            const auto cid = parse_cmap_integer(entry[1]);
            if (code && cid && *cid <= 0xFFFF) {
              auto& map = block == Block::CidChar ? cmap.chars : cmap.notdef_chars;
              // CIDs above 0xFFFF are dropped, and a code written twice keeps its later CID.
              map[*code] = static_cast<std::uint16_t>(*cid);
            }
            break;
          }
          case Block::CidRange: {
            const auto low = parse_cmap_code(entry[0]);
            const auto high = parse_cmap_code(entry[1]);
            const auto cid = parse_cmap_integer(entry[2]);
            if (low && high && cid && low->first == high->first && low->second <= high->second &&
                saturating_cid_end(*cid, low->second, high->second) <= 0xFFFF) {
              cmap.ranges.push_back(
                  {low->first, low->second, high->second, static_cast<std::uint16_t>(*cid)});
            }
            break;
          }
          case Block::NotDefRange: {
            const auto low = parse_cmap_code(entry[0]);
            const auto high = parse_cmap_code(entry[1]);
            const auto cid = parse_cmap_integer(entry[2]);
            if (low && high && cid && low->first == high->first && low->second <= high->second &&
                *cid <= 0xFFFF) {
              cmap.notdef_ranges.push_back(
                  {low->first, low->second, high->second, static_cast<std::uint16_t>(*cid)});
            }
            break;
          }
        }
      });
  // A program without any readable entry gives none rather than an empty CMap.
  if (cmap.code_spaces.empty() && cmap.chars.empty() && cmap.ranges.empty() &&
      cmap.notdef_chars.empty() && cmap.notdef_ranges.empty()) {
    return std::nullopt;
  }
  // Stable, so code spaces of one length keep their written order.
  std::ranges::stable_sort(cmap.code_spaces, {}, &CmapCodeSpace::bytes);
  cmap.index();
  return cmap;
}

// Two-byte codes 0000 to FFFF, each mapped to the CID equal to its value.
ParsedCmap identity_parsed_cmap() {
  ParsedCmap cmap;
  cmap.code_spaces.push_back({2, 0x0000, 0xFFFF});
  cmap.ranges.push_back({2, 0x0000, 0xFFFF, 0});
  cmap.index();
  return cmap;
}

void ParsedCmap::index() {
  const auto key = [](std::size_t bytes, std::uint32_t value) {
    // The length in the upper 32 bits keeps codes of different lengths apart: <00> and <0000> are
    // different keys.
    return (std::uint64_t{bytes} << 32) | value;
  };
  // Reset before painting, because `inherit` indexes again after merging.
  code_space_index_ = {};
  for (const auto& space : code_spaces)
    code_space_index_.paint(key(space.bytes, space.start), key(space.bytes, space.end), true);
  code_space_index_.freeze();
  // Painted from the last entry back, so that the first entry holding a code is the one kept.
  const auto first_wins = [&](IntervalMap<std::uint32_t>& index, const auto& list) {
    index = {};
    for (std::size_t i = list.size(); i-- > 0;)
      index.paint(key(list[i].bytes, list[i].start), key(list[i].bytes, list[i].end),
                  static_cast<std::uint32_t>(i));
    index.freeze();
  };
  first_wins(range_index_, ranges);
  first_wins(notdef_range_index_, notdef_ranges);
}

void ParsedCmap::inherit(ParsedCmap base) {
  // A program with no code spaces of its own takes the base's as they are.
  if (code_spaces.empty()) {
    code_spaces = std::move(base.code_spaces);
  } else {
    code_spaces.insert(code_spaces.end(), base.code_spaces.begin(), base.code_spaces.end());
    // Sorting by length first keeps the ascending-length order that `code_length_at` relies on;
    // `unique` then drops only exact repeats.
    std::ranges::stable_sort(code_spaces, [](const CmapCodeSpace& a, const CmapCodeSpace& b) {
      return std::tie(a.bytes, a.start, a.end) < std::tie(b.bytes, b.start, b.end);
    });
    const auto repeated = std::ranges::unique(code_spaces);
    code_spaces.erase(repeated.begin(), repeated.end());
  }
  chars.merge(base.chars);  // keys already present stay own
  // Base ranges go after the program's own, so the first-wins index lets an own range hide an
  // overlapping base range.
  ranges.insert(ranges.end(), base.ranges.begin(), base.ranges.end());
  notdef_chars.merge(base.notdef_chars);
  notdef_ranges.insert(notdef_ranges.end(), base.notdef_ranges.begin(), base.notdef_ranges.end());
  // Rebuilt because the lists and their positions changed.
  index();
}

std::optional<std::size_t> ParsedCmap::code_length_at(std::string_view bytes) const {
  // The code spaces are in ascending order of length: the shortest code that fits wins.
  for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
    // Example: with a 1-byte space <00> to <80> and a 2-byte space <8140> to <9FFC>, bytes 81 40
    // miss at length 1 and match at length 2.
    const std::uint64_t key = (std::uint64_t{length} << 32) | big_endian(bytes.substr(0, length));
    if (code_space_index_.find(key) != nullptr) return length;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint16_t>> ParsedCmap::decode(std::string_view bytes) const {
  std::vector<std::uint16_t> cids;
  // An empty string decodes to no CIDs even when there are no code spaces.
  if (bytes.empty()) return cids;
  if (code_spaces.empty()) return std::nullopt;
  while (!bytes.empty()) {
    const auto length = code_length_at(bytes);
    // Bytes that no code space covers fail the whole string.
    if (!length) return std::nullopt;
    const CmapCode code{*length, big_endian(bytes.substr(0, *length))};
    std::optional<std::uint16_t> cid;
    // Lookup order is cidchar, cidrange, notdefchar, notdefrange, so notdef entries apply only to
    // codes with no CID mapping.
    if (const auto found = chars.find(code); found != chars.end()) cid = found->second;
    const std::uint64_t key = (std::uint64_t{code.first} << 32) | code.second;
    if (!cid) {
      if (const auto* piece = range_index_.find(key)) {
        const auto& range = ranges[piece->payload];
        // Example: range <8140> to <817E> from CID 633 maps code 8142 to 635.
        cid = static_cast<std::uint16_t>(range.first_cid + (code.second - range.start));
      }
    }
    if (!cid) {
      if (const auto found = notdef_chars.find(code); found != notdef_chars.end())
        cid = found->second;
    }
    if (!cid) {
      if (const auto* piece = notdef_range_index_.find(key)) cid = notdef_ranges[piece->payload].cid;
    }
    // A code inside a code space but with no mapping at all fails the whole string.
    if (!cid) return std::nullopt;
    cids.push_back(*cid);
    bytes.remove_prefix(*length);
  }
  return cids;
}

std::optional<std::vector<std::string>> ParsedCmap::codes(std::string_view bytes) const {
  std::vector<std::string> result;
  if (bytes.empty()) return result;
  if (code_spaces.empty()) return std::nullopt;
  while (!bytes.empty()) {
    const auto length = code_length_at(bytes);
    if (!length) return std::nullopt;
    // Splits the string into codes without mapping them to CIDs.
    result.emplace_back(bytes.substr(0, *length));
    bytes.remove_prefix(*length);
  }
  return result;
}

std::optional<std::vector<std::uint16_t>> CmapDecoder::decode(std::string_view bytes) const {
  if (const auto* cmap = parsed_cmap()) return cmap->decode(bytes);
  if (is_unavailable()) return std::nullopt;
  std::vector<std::uint16_t> cids;
  cids.reserve((bytes.size() + 1) / 2);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2)
    cids.push_back(static_cast<std::uint16_t>(big_endian(bytes.substr(i, 2))));
  if (i < bytes.size()) cids.push_back(static_cast<std::uint8_t>(bytes[i]));
  return cids;
}

std::optional<std::vector<std::string>> CmapDecoder::codes(std::string_view bytes) const {
  if (const auto* cmap = parsed_cmap()) return cmap->codes(bytes);
  // Here a trailing odd byte is dropped, and a string under 2 bytes, the empty one included, gives
  // none, unlike `decode`.
  if (is_unavailable() || bytes.size() < 2) return std::nullopt;
  std::vector<std::string> result;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) result.emplace_back(bytes.substr(i, 2));
  return result;
}

std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view program,
                                                std::set<std::string>& active, std::size_t depth) {
  // The top program parses at depth 0; a base at depth 17 parses to none, so its parent keeps only
  // its own entries.
  if (depth > kMaxBaseDepth) return std::nullopt;
  auto own = parse_cmap(program);
  const auto name = cmap_usecmap_name(program);
  if (!name) return own;
  std::optional<ParsedCmap> base;
  if (*name == "Identity-H" || *name == "Identity-V") {
    base = identity_parsed_cmap();
  } else {
    std::string key(*name);
    // A name already on the chain being followed makes the whole result none, even when the
    // program's own entries parsed.
    if (active.contains(key)) return std::nullopt;
    active.insert(key);
    // A name that is not a predefined CMap leaves no base, so the own entries stand alone.
    if (const auto text = predefined_cmaps::get(key))
      base = parse_cmap_with_bases(*text, active, depth + 1);
    // Erased afterwards, so only names on the current chain count as active.
    active.erase(key);
  }
  if (own && base) {
    own->inherit(std::move(*base));
    return own;
  }
  // With only one side readable, that side is the result; with neither, none.
  return own ? std::move(own) : std::move(base);
}

std::optional<ParsedCmap> parse_cmap_with_predefined_bases(std::string_view program) {
  std::set<std::string> active;
  return parse_cmap_with_bases(program, active, 0);
}

PdfResult<std::shared_ptr<const CmapDecoder>> resolve_cmap_decoder(
    FontStreams& streams, const platform::PdfObject& encoding) {
  using Result = PdfResult<std::shared_ptr<const CmapDecoder>>;
  const auto shared = [](CmapDecoder decoder) {
    return std::make_shared<const CmapDecoder>(std::move(decoder));
  };
  // Built once and handed to every caller that needs them.
  static const auto kIdentity = std::make_shared<const CmapDecoder>(CmapDecoder::identity());
  static const auto kUnavailable = std::make_shared<const CmapDecoder>(CmapDecoder::unavailable());
  const auto resolved = object_resolution::resolve_optional(streams.document, encoding,
                                                            streams.limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  // A missing /Encoding gives the unavailable decoder, while resolution errors pass through.
  if (*resolved == nullptr) return kUnavailable;
  if (const std::string* name = (*resolved)->as_name()) {
    if (*name == "Identity-H" || *name == "Identity-V") return kIdentity;
    const auto text = predefined_cmaps::get(*name);
    if (!text) return kUnavailable;
    // The parse is handed to `streams.parsed` keyed by the predefined text's address and the
    // CmapDecoder kind.
    return streams.parsed<CmapDecoder>(text->data(), ParsedKind::CmapDecoder, [&]() -> Result {
      auto cmap = parse_cmap_with_predefined_bases(*text);
      return cmap ? shared(CmapDecoder::parsed(std::move(*cmap))) : kUnavailable;
    });
  }
  const auto* stream = (*resolved)->as_stream();
  // Objects that are neither names nor streams give the unavailable decoder.
  if (stream == nullptr) return kUnavailable;
  return streams.parsed<CmapDecoder>(stream, ParsedKind::CmapDecoder, [&]() -> Result {
    const auto program = streams.bytes(*stream);
    if (!program) return std::unexpected(program.error());
    // Explicit mappings usually come first: the scan for an Identity base is then not needed.
    if (!cmap_has_explicit_mappings(**program) && cmap_uses_identity_base(**program))
      return kIdentity;
    // When the Identity shortcut applies, the stream's own code spaces are never read; otherwise a
    // program with nothing readable and no base gives the unavailable decoder.
    auto cmap = parse_cmap_with_predefined_bases(**program);
    return cmap ? shared(CmapDecoder::parsed(std::move(*cmap))) : kUnavailable;
  });
}

namespace {

// Hands each pair of neighbouring tokens to `visit` until it answers true.
template <typename Visit>
void for_each_pair(CmapTokenizer tokens, Visit&& visit) {
  auto previous = tokens.next();
  if (!previous) return;
  while (const auto token = tokens.next()) {
    // The walk stops at the first pair the visitor accepts.
    if (visit(*previous, *token)) return;
    previous = token;
  }
}

}  // namespace

std::optional<std::string_view> cmap_usecmap_name(std::string_view program) {
  std::optional<std::string_view> name;
  for_each_pair(CmapTokenizer(program), [&](std::string_view first, std::string_view second) {
    // Only the first "/Name usecmap" pair counts, and the name is kept without its slash.
    if (second == "usecmap" && first.starts_with('/')) name = first.substr(1);
    return name.has_value();
  });
  return name;
}

bool cmap_uses_identity_base(std::string_view program) {
  bool found = false;
  for_each_pair(CmapTokenizer(program), [&](std::string_view first, std::string_view second) {
    // Any Identity usecmap pair anywhere answers true, not only the first usecmap pair that
    // `cmap_usecmap_name` reports.
    found = second == "usecmap" && (first == "/Identity-H" || first == "/Identity-V");
    return found;
  });
  return found;
}

bool cmap_has_explicit_mappings(std::string_view program) {
  CmapTokenizer tokens(program);
  while (const auto token = tokens.next()) {
    // Code space blocks do not count as mappings.
    if (token == "begincidchar" || token == "begincidrange" || token == "beginnotdefchar" ||
        token == "beginnotdefrange") {
      return true;
    }
  }
  return false;
}

std::optional<std::uint32_t> cmap_maximal_cid(std::string_view program) {
  std::optional<std::uint32_t> largest;
  const auto note = [&](std::optional<std::uint32_t> cid) {
    if (cid && (!largest || *cid > *largest)) largest = cid;
  };
  for_each_entry(
      CmapTokenizer(program, false), [](Block block) { return block != Block::CodeSpace; },
      [&](Block block, const std::string_view* entry) {
        switch (block) {
          case Block::CidChar:
          // CIDs are taken as written, those above 0xFFFF included, unlike in `parse_cmap`.
          case Block::NotDefChar: note(parse_cmap_integer(entry[1])); break;
          case Block::CidRange: {
            // Codes are read by value alone, so the low and high lengths are not compared.
            const auto low = parse_cmap_hex(entry[0]);
            const auto high = parse_cmap_hex(entry[1]);
            const auto first = parse_cmap_integer(entry[2]);
            if (low && high && first) note(saturating_cid_end(*first, *low, *high));
            break;
          }
          case Block::NotDefRange: note(parse_cmap_integer(entry[2])); break;
          case Block::CodeSpace: break;
        }
      });
  // None when no entry gives a readable CID.
  return largest;
}

std::optional<std::int64_t> cmap_content_wmode(std::string_view program) {
  CmapTokenizer tokens(program, false);
  auto token = tokens.next();
  while (token && *token != "/WMode") token = tokens.next();
  if (!token) return std::nullopt;
  const auto value_token = tokens.next();
  if (!value_token) return std::nullopt;
  return decimal::signed_value(*value_token, decimal::Signs::PlusOrMinus);
}

std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view program) {
  std::optional<std::string> registry;
  std::optional<std::string> ordering;
  std::optional<std::uint32_t> supplement;
  const auto parenthesized = [](std::string_view token) -> std::optional<std::string> {
    // Only the parentheses are stripped; the bytes between are kept as written.
    if (token.size() < 2 || token.front() != '(' || token.back() != ')') return std::nullopt;
    return std::string(token.substr(1, token.size() - 2));
  };
  for_each_pair(CmapTokenizer(program), [&](std::string_view first, std::string_view second) {
    // Each key keeps its first value that reads, and an unreadable one leaves the key open for a
    // later occurrence; the visitor never stops the walk.
    if (!supplement && first == "/Supplement") supplement = parse_cmap_integer(second);
    if (!registry && first == "/Registry") registry = parenthesized(second);
    if (!ordering && first == "/Ordering") ordering = parenthesized(second);
    return false;
  });
  // All three keys are needed for a result.
  if (!registry || !ordering || !supplement) return std::nullopt;
  return CidSystemInfo{std::move(*registry), std::move(*ordering), std::int64_t{*supplement}};
}

}  // namespace vorn::font_embedding
