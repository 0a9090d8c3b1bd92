#include "fonts/font_streams.hpp"

namespace vorn::font_embedding {

PdfResult<std::string> decode_font_stream(const platform::ReaderDocument& document, const platform::PdfStream& stream,
                                          const SafetyLimits& limits) {
  auto decoded = document.decode_stream(stream, limits.max_decoded_stream_size);
  if (decoded) return std::move(*decoded);
  if (decoded.error().is_size_limit() || stream.data().size() > limits.max_decoded_stream_size) {
    return std::unexpected(PdfError::font_decode_limit(limits.max_decoded_stream_size));
  }
  return std::string(stream.data());
}

}  // namespace vorn::font_embedding
