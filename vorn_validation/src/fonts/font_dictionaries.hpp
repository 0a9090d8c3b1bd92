#pragma once

// Readers of font dictionary entries, and whether a font embeds a usable program. Every reader
// resolves within `max_reference_depth` (its only error is `ReferenceDepth`); an entry that is
// absent, does not resolve or has another kind reads as none.
//
// The font readers keep their names beside the general readers of document/object_resolution.hpp,
// which they resemble but do not match: `resolved_name` here copies the name's bytes where
// `object_resolution::resolved_name` views them, `resolved_integer` here reads an object in hand
// where `object_resolution::resolved_integer` reads the entry under a key, and `resolved_array`
// here reads /Widths and no other key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/simple_font_encoding.hpp"
#include "fonts/font_streams.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// The entry under `key`, when it resolves to a name: a copy of its bytes.
PdfResult<std::optional<std::string>> resolved_name(const platform::ReaderDocument& document,
                                                    const platform::PdfDictionary& dictionary,
                                                    std::string_view key,
                                                    const SafetyLimits& limits);
// The object resolved, when it is an integer (a real gives none).
PdfResult<std::optional<std::int64_t>> resolved_integer(const platform::ReaderDocument& document,
                                                        const platform::PdfObject& object,
                                                        const SafetyLimits& limits);
// The object resolved, when it is an integer or a real, in single precision.
PdfResult<std::optional<float>> resolved_float(const platform::ReaderDocument& document,
                                               const platform::PdfObject& object,
                                               const SafetyLimits& limits);
// The entry under `key`, when it resolves to a string: a copy of its bytes.
PdfResult<std::optional<std::string>> resolved_string(const platform::ReaderDocument& document,
                                                      const platform::PdfDictionary& dictionary,
                                                      std::string_view key,
                                                      const SafetyLimits& limits);
// The dictionary's /Widths, when it resolves to an array (no other key is read).
PdfResult<const platform::PdfArray*> resolved_array(const platform::ReaderDocument& document,
                                                    const platform::PdfDictionary& dictionary,
                                                    const SafetyLimits& limits);
// The font's /FontDescriptor, when it resolves to a dictionary (a stream does not count).
PdfResult<const platform::PdfDictionary*> font_descriptor_dictionary(
    const platform::ReaderDocument& document, const platform::PdfDictionary& font,
    const SafetyLimits& limits);

// A stream entry of a dictionary (a descriptor's font file, a /CIDSet): the value as written, by
// whose reference the caches keep what is read from it, and the stream it resolves to.
struct StreamEntry {
  const platform::PdfObject* value = nullptr;
  const platform::PdfStream* stream = nullptr;
};
// The entry under `key` when it resolves to a stream; none when it is absent, its target is
// missing or it is another kind.
PdfResult<std::optional<StreamEntry>> resolved_stream_entry(
    const platform::ReaderDocument& document, const platform::PdfDictionary& dictionary,
    std::string_view key, const SafetyLimits& limits);

// The font's simple-font encoding (document/simple_font_encoding.hpp), read once per /Encoding
// dictionary: fonts that share one /Differences array walk it once. Error: `ReferenceDepth`.
PdfResult<SimpleFontEncoding> cached_simple_font_encoding(FontStreams& streams,
                                                          const platform::PdfDictionary& font);

// Six capital letters A-Z and "+" begin the name.
bool is_subset_font_name(std::string_view name);

// Whether the program in `stream` opens as the kind the descriptor key (FontFile, FontFile2 or
// FontFile3) promises, judged once per stream and key. The stream is decoded within
// `max_decoded_stream_size`; beyond it is `FontDecodeLimit`, any other decoding failure makes the
// program invalid; `TotalDecodedStreamLimit` as `FontStreams::bytes`.
PdfResult<bool> valid_font_program(FontStreams& streams, std::string_view key,
                                   const platform::PdfStream& stream);

// Some font file of the font's descriptor (FontFile, FontFile2, FontFile3, in this order) holds a
// valid program.
PdfResult<bool> font_is_embedded(FontStreams& streams, const platform::PdfDictionary& font);

// The /Subtype of the first font file of the descriptor (FontFile, FontFile2, FontFile3, in this
// order) that names a program kind other than Type1C and CIDFontType0C; none when every font file
// is absent, not a stream, without a /Subtype name or of those two kinds.
PdfResult<std::optional<std::string>> invalid_embedded_font_subtype(
    const platform::ReaderDocument& document, const platform::PdfDictionary& descriptor,
    const SafetyLimits& limits);

}  // namespace vorn::font_embedding
