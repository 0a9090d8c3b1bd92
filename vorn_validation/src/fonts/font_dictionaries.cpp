/*
 * Reads font dictionary entries through object resolution, never following references past
 * `max_reference_depth`, and judges whether a descriptor's font files hold a program of the kind
 * their key promises. The small readers pair an `object_resolution` call with one extractor per
 * kind of value. `valid_font_program` decodes through `FontStreams` and stores its verdict per
 * stream and key in `program_validity`. `font_is_embedded` tries the three font file keys in order
 * and stops at the first valid program. `cached_simple_font_encoding` keeps a read encoding in the
 * `FontStreams` cache under the /Encoding dictionary, and every error passes up unchanged.
 */
#include "fonts/font_dictionaries.hpp"

#include <algorithm>
#include <array>

#include "document/object_resolution.hpp"
#include "fonts/cff_program.hpp"
#include "fonts/truetype_program.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// Both `font_is_embedded` and `invalid_embedded_font_subtype` try the font files in this order.
constexpr std::array<std::string_view, 3> kFontFileKeys = {"FontFile", "FontFile2", "FontFile3"};

// A copy of the bytes of a name or string (`View`: `PdfObject::as_name`, `as_string`); none for
// another kind.
template <auto View>
std::optional<std::string> copied_bytes(const PdfObject& object) {
  // Calls the member through its pointer; the accessor gives null when the object is another kind,
  // and that becomes none.
  const std::string* bytes = (object.*View)();
  return bytes != nullptr ? std::optional<std::string>(*bytes) : std::nullopt;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// The result owns its bytes, so callers can compare it with literals such as "Font" or "Type1C"
// and keep it past the object it came from.
PdfResult<std::optional<std::string>> resolved_name(const ReaderDocument& document,
                                                    const PdfDictionary& dictionary,
                                                    std::string_view key,
                                                    const SafetyLimits& limits) {
  return object_resolution::resolved_as(document, dictionary, key, limits.max_reference_depth,
                                        copied_bytes<&PdfObject::as_name>);
}

// `object` may be a reference, which is followed within the depth limit. For example, 5 gives 5,
// while 5.0 and a string give none.
PdfResult<std::optional<std::int64_t>> resolved_integer(const ReaderDocument& document,
                                                        const PdfObject& object,
                                                        const SafetyLimits& limits) {
  return object_resolution::resolve_as(document, object, limits.max_reference_depth,
                                       &PdfObject::as_integer);
}

// For example, an integer 3 gives 3.0f and a real 2.5 gives 2.5f. Integers too large for a float's
// mantissa lose their low digits.
PdfResult<std::optional<float>> resolved_float(const ReaderDocument& document,
                                               const PdfObject& object,
                                               const SafetyLimits& limits) {
  return object_resolution::resolve_as(
      document, object, limits.max_reference_depth,
      [](const PdfObject& value) -> std::optional<float> {
        if (const auto integer = value.as_integer()) return static_cast<float>(*integer);
        if (const auto real = value.as_real()) return static_cast<float>(*real);
        return std::nullopt;
      });
}

PdfResult<std::optional<std::string>> resolved_string(const ReaderDocument& document,
                                                      const PdfDictionary& dictionary,
                                                      std::string_view key,
                                                      const SafetyLimits& limits) {
  return object_resolution::resolved_as(document, dictionary, key, limits.max_reference_depth,
                                        copied_bytes<&PdfObject::as_string>);
}

PdfResult<const platform::PdfArray*> resolved_array(const ReaderDocument& document,
                                                    const PdfDictionary& dictionary,
                                                    const SafetyLimits& limits) {
  // The key is fixed, so this reader serves /Widths alone.
  return object_resolution::resolved_array(document, dictionary, "Widths",
                                           limits.max_reference_depth);
}

PdfResult<const PdfDictionary*> font_descriptor_dictionary(const ReaderDocument& document,
                                                           const PdfDictionary& font,
                                                           const SafetyLimits& limits) {
  // A /FontDescriptor that resolves to a stream or any other non-dictionary reads as null, just as
  // an absent one does.
  return object_resolution::resolved_dictionary(document, font, "FontDescriptor",
                                                limits.max_reference_depth);
}

PdfResult<std::optional<StreamEntry>> resolved_stream_entry(const ReaderDocument& document,
                                                            const PdfDictionary& dictionary,
                                                            std::string_view key,
                                                            const SafetyLimits& limits) {
  const auto* value = dictionary.find(key);
  // An absent key is none at once, with no resolution attempted.
  if (value == nullptr) return std::optional<StreamEntry>();
  const auto resolved =
      object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  // A reference to a missing object and a value of another kind both read as none; only a
  // resolution error stops the caller.
  if (*resolved == nullptr || (*resolved)->as_stream() == nullptr)
    return std::optional<StreamEntry>();
  // `value` is the entry as written, possibly a reference, which the stream caches key on;
  // `stream` is its resolved target.
  return std::optional<StreamEntry>(StreamEntry{value, (*resolved)->as_stream()});
}

PdfResult<SimpleFontEncoding> cached_simple_font_encoding(FontStreams& streams,
                                                          const PdfDictionary& font) {
  const auto encoding = object_resolution::resolved_entry(streams.document, font, "Encoding",
                                                          streams.limits.max_reference_depth);
  if (!encoding) return std::unexpected(encoding.error());
  const PdfDictionary* dictionary = *encoding != nullptr ? (*encoding)->as_dictionary() : nullptr;
  // An /Encoding that is a name, absent or of another kind is read on every call and bypasses the
  // cache.
  if (dictionary == nullptr) return simple_font_encoding(streams.document, font, streams.limits);
  // The cache is keyed by the /Encoding dictionary's address and `ParsedKind::SimpleEncoding`. The
  // first font to reach that dictionary computes the encoding with its own `font`, and every later
  // font sharing the dictionary receives that same result.
  const auto cached = streams.parsed<SimpleFontEncoding>(
      dictionary, ParsedKind::SimpleEncoding,
      [&]() -> PdfResult<std::shared_ptr<const SimpleFontEncoding>> {
        auto read = simple_font_encoding(streams.document, font, streams.limits);
        if (!read) return std::unexpected(read.error());
        return std::make_shared<const SimpleFontEncoding>(std::move(*read));
      });
  if (!cached) return std::unexpected(cached.error());
  // Copies the shared encoding out, so the caller owns its result.
  return **cached;
}

// For example, "ABCDEF+Helvetica" is a subset name. "ABCDE+X" is not, since index 6 is 'X', and
// neither is "abcdef+X", since its prefix is lowercase.
bool is_subset_font_name(std::string_view name) {
  // The size test comes first so that `name[6]` is never read past the end.
  if (name.size() < 7 || name[6] != '+') return false;
  return std::ranges::all_of(name.substr(0, 6), [](char c) { return c >= 'A' && c <= 'Z'; });
}

PdfResult<bool> valid_font_program(FontStreams& streams, std::string_view key,
                                   const platform::PdfStream& stream) {
  // The same stream listed under two keys is judged once per key, because each key sets its own
  // test.
  const auto memo_key = std::pair(&stream, std::string(key));
  if (const auto found = streams.program_validity.find(memo_key);
      found != streams.program_validity.end()) {
    return found->second;
  }
  // A null result means the filters failed. `valid` then stays false, and that verdict is stored
  // like any other.
  const auto decoded = streams.filtered_bytes(stream);
  if (!decoded) return std::unexpected(decoded.error());
  bool valid = false;
  if (*decoded != nullptr) {
    const std::string_view bytes = **decoded;
    // Two forms pass. One is a text header with "eexec" somewhere in the bytes. The other opens
    // with the two bytes \x80\x01 and holds \x80\x02 somewhere later.
    if (key == "FontFile") {
      // Both headers of the Type 1 format: "%!PS-AdobeFont-1.0: ..." and "%!FontType1-1.0: ...".
      valid = ((bytes.starts_with("%!PS-AdobeFont") || bytes.starts_with("%!FontType1")) &&
               contains(bytes, "eexec")) ||
              (bytes.size() >= 2 && bytes.starts_with("\x80\x01") && contains(bytes, "\x80\x02"));
    } else if (key == "FontFile2") {
      valid = is_sfnt_program(bytes);
    } else if (key == "FontFile3") {
      // The /Subtype is read from the font file stream's own dictionary, not from the descriptor.
      const auto subtype =
          resolved_name(streams.document, stream.dictionary, "Subtype", streams.limits);
      if (!subtype) return std::unexpected(subtype.error());
      // A missing /Subtype matches neither name here and fails the "OpenType" test below, so the
      // program is invalid.
      if (*subtype == "Type1C" || *subtype == "CIDFontType0C") {
        // The filters succeeded, so the kept program holds these very bytes.
        const auto program = cff_program(streams, stream);
        if (!program) return std::unexpected(program.error());
        // The CFF program counts as valid only when its parse succeeded.
        valid = (*program)->parsed().has_value();
      } else {
        valid = *subtype == "OpenType" && is_sfnt_program(bytes);
      }
    }
  }
  // Reached only when no error occurred, so a failed call stores nothing and a later call retries.
  streams.program_validity.emplace(memo_key, valid);
  return valid;
}

PdfResult<bool> font_is_embedded(FontStreams& streams, const PdfDictionary& font) {
  const auto descriptor = font_descriptor_dictionary(streams.document, font, streams.limits);
  if (!descriptor) return std::unexpected(descriptor.error());
  // A font without a descriptor dictionary embeds nothing.
  if (*descriptor == nullptr) return false;
  for (const auto key : kFontFileKeys) {
    const auto file = object_resolution::resolved_entry(streams.document, **descriptor, key,
                                                        streams.limits.max_reference_depth);
    if (!file) return std::unexpected(file.error());
    // An absent or non-stream entry is skipped, and the next key is tried.
    if (*file == nullptr || (*file)->as_stream() == nullptr) continue;
    const auto valid = valid_font_program(streams, key, *(*file)->as_stream());
    if (!valid) return std::unexpected(valid.error());
    // The first valid program decides. An invalid FontFile does not stop FontFile2 or FontFile3
    // from being tried.
    if (*valid) return true;
  }
  return false;
}

PdfResult<std::optional<std::string>> invalid_embedded_font_subtype(
    const ReaderDocument& document, const PdfDictionary& descriptor, const SafetyLimits& limits) {
  for (const auto key : kFontFileKeys) {
    const auto file =
        object_resolution::resolved_entry(document, descriptor, key, limits.max_reference_depth);
    if (!file) return std::unexpected(file.error());
    if (*file == nullptr || (*file)->as_stream() == nullptr) continue;
    auto subtype = resolved_name(document, (*file)->as_stream()->dictionary, "Subtype", limits);
    if (!subtype) return std::unexpected(subtype.error());
    // Font files with no /Subtype name are skipped, as are the two CFF kinds. Any other name is
    // returned, OpenType included.
    if (!*subtype || **subtype == "Type1C" || **subtype == "CIDFontType0C") continue;
    return subtype;
  }
  return std::optional<std::string>();
}

}  // namespace vorn::font_embedding
