#pragma once

// Decoding of font streams (font programs, embedded CMaps).

#include <string>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::font_embedding {

// The stream decoded through its filters within `max_decoded_stream_size`; a stream whose filters
// fail for another reason gives its raw bytes. Error: `FontDecodeLimit` when the decoded data, or
// the raw data in its place, is beyond the limit.
PdfResult<std::string> decode_font_stream(const platform::ReaderDocument& document, const platform::PdfStream& stream,
                                          const SafetyLimits& limits);

}  // namespace vorn::font_embedding
