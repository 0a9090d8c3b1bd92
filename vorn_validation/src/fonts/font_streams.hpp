#pragma once

// Decoding of font streams (font programs, embedded CMaps).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// The stream decoded through its filters within `max_decoded_stream_size`; a stream whose filters
// fail for another reason gives its raw bytes. Error: `FontDecodeLimit` when the decoded data, or
// the raw data in its place, is beyond the limit.
PdfResult<std::string> decode_font_stream(const platform::ReaderDocument& document,
                                          const platform::PdfStream& stream,
                                          const SafetyLimits& limits);

}  // namespace vorn::font_embedding

namespace vorn::font_embedding {

// A CFF (Type 2) number at the start of `bytes`: its value and the bytes it takes; none when the
// first byte starts no number or the number runs past the end.
std::optional<std::pair<double, std::size_t>> cff_number(std::string_view bytes);

}  // namespace vorn::font_embedding
