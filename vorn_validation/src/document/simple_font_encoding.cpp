/*
 * Reads a simple font's /Encoding into a base table plus /Differences overrides, and answers which
 * glyph name each one-byte code selects. `simple_font_encoding` resolves the entry within the
 * reference depth limit: a name gives only a base, and a dictionary gives a base plus the
 * overrides that `read_differences` fills in. `glyph_name` looks in the overrides before the base.
 * `type3_glyph_names` sends each distinct byte of shown text through `glyph_name`. Only resolution
 * errors are passed on; malformed entries just yield less encoding.
 */
#include "document/simple_font_encoding.hpp"

#include <array>
#include <limits>
#include <set>

#include "base/utf8.hpp"
#include "document/object_resolution.hpp"

namespace vorn::font_embedding {

std::optional<std::string> SimpleFontEncoding::glyph_name(std::uint8_t code) const {
  if (const auto found = differences.find(code); found != differences.end()) return found->second;
  if (!base) return std::nullopt;
  const auto name = font_encodings::glyph_name(*base, code);
  if (!name) return std::nullopt;
  return std::string(*name);
}

namespace {

// Fills `encoding.differences` from the items of a /Differences array.
PdfResult<void> read_differences(const platform::ReaderDocument& document,
                                 const platform::PdfArray& items, std::uint64_t depth,
                                 SimpleFontEncoding& encoding) {
  // The current code, set by the last integer; names before the first one are ignored.
  bool code_set = false;
  // Each name takes the current code and then moves it up by one, so [32 /a /b 40 /c] maps 32 to
  // a, 33 to b and 40 to c.
  std::int64_t code = 0;
  for (const auto& item : items) {
    const auto resolved = object_resolution::resolve_optional(document, item, depth);
    if (!resolved) return std::unexpected(resolved.error());
    // An item that resolves to nothing is skipped, and the current code stays as it was.
    if (*resolved == nullptr) continue;
    if (const auto integer = (*resolved)->as_integer()) {
      code = *integer;
      code_set = true;
      continue;
    }
    const auto* name = (*resolved)->as_name();
    if (name == nullptr || !code_set) continue;
    // Codes outside 0 to 255 store nothing but still advance, so [-1 /x /y] maps only code 0, to
    // y.
    if (code >= 0 && code <= 255)
      encoding.differences[static_cast<std::uint8_t>(code)] = utf8::lossy_utf8(*name);
    // Incrementing past the largest int64 would overflow, so the names that follow are ignored
    // until the next integer.
    if (code == std::numeric_limits<std::int64_t>::max()) {
      code_set = false;
    } else {
      ++code;
    }
  }
  return {};
}

}  // namespace

PdfResult<SimpleFontEncoding> simple_font_encoding(const platform::ReaderDocument& document,
                                                   const platform::PdfDictionary& font,
                                                   const SafetyLimits& limits) {
  const auto depth = limits.max_reference_depth;
  SimpleFontEncoding encoding;
  const auto* entry = font.find("Encoding");
  if (entry == nullptr) return encoding;
  const auto resolved = object_resolution::resolve_optional(document, *entry, depth);
  if (!resolved) return std::unexpected(resolved.error());
  // A reference to a missing object gives the empty encoding, not an error.
  if (*resolved == nullptr) return encoding;
  if (const auto* name = (*resolved)->as_name()) {
    encoding.base = font_encodings::from_pdf_name(*name);
    return encoding;
  }
  const auto* dictionary = (*resolved)->as_dictionary();
  // An /Encoding that is neither a name nor a dictionary also gives the empty encoding.
  if (dictionary == nullptr) return encoding;
  const auto base = object_resolution::resolved_name(document, *dictionary, "BaseEncoding", depth);
  if (!base) return std::unexpected(base.error());
  if (*base) encoding.base = font_encodings::from_pdf_name(**base);
  if (const auto* differences = dictionary->find("Differences")) {
    const auto items = object_resolution::resolve_optional(document, *differences, depth);
    if (!items) return std::unexpected(items.error());
    // A /Differences entry that is not an array adds no overrides, but the base read above is
    // kept.
    if (*items != nullptr && (*items)->as_array() != nullptr) {
      if (auto read = read_differences(document, *(*items)->as_array(), depth, encoding); !read) {
        return std::unexpected(read.error());
      }
    }
  }
  return encoding;
}

std::vector<std::string> type3_glyph_names(const SimpleFontEncoding& encoding,
                                           std::string_view shown) {
  // Each code is looked up once, however often the text shows it.
  std::array<bool, 256> seen{};
  // The set merges names that several codes share into one entry, and the result is built from its
  // order.
  std::set<std::string> names;
  for (const char byte : shown) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (seen[code]) continue;
    seen[code] = true;
    if (auto name = encoding.glyph_name(code)) names.insert(std::move(*name));
  }
  return std::vector<std::string>(names.begin(), names.end());
}

PdfResult<std::vector<std::string>> type3_glyph_names(const platform::ReaderDocument& document,
                                                      const platform::PdfDictionary& font,
                                                      std::string_view shown,
                                                      const SafetyLimits& limits) {
  const auto encoding = simple_font_encoding(document, font, limits);
  if (!encoding) return std::unexpected(encoding.error());
  return type3_glyph_names(*encoding, shown);
}

}  // namespace vorn::font_embedding
