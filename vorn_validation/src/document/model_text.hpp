#pragma once

// Text conversions of document values: PDF text strings, the one-line text form of any object,
// byte signatures and the system's own ASCIIHexDecode reader.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/reader.hpp"

namespace vorn::model {

// The text of a PDF text string, as UTF-8: UTF-16BE after FE FF (an odd final byte adds one
// U+FFFD, unpaired surrogates become U+FFFD), UTF-8 after EF BB BF (each maximal invalid
// subsequence becomes U+FFFD), otherwise PDFDocEncoding byte by byte.
std::string decode_pdf_text_string(std::string_view bytes);

// The code point of one PDFDocEncoding byte (U+FFFD for 0x7F and 0x9F).
char32_t pdfdoc_codepoint(unsigned char byte);

// The one-line text form of an object; references are not followed.
std::string object_text_form(const platform::PdfObject& object);

// One character per byte, the byte's value as code point (U+0000 to U+00FF), as UTF-8.
std::string signature(std::string_view bytes);

// Outcome of `decode_ascii_hex_stream`.
struct AsciiHexNotApplicable {};
struct AsciiHexFailure {
  std::string message;
};
using AsciiHexOutcome = std::variant<AsciiHexNotApplicable, std::string, AsciiHexFailure>;

// Decodes a stream whose /Filter is directly the single name ASCIIHexDecode, giving at most
// `max_decoded_size` bytes; any other /Filter means the decoder does not apply.
AsciiHexOutcome decode_ascii_hex_stream(const platform::PdfStream& stream,
                                        std::uint64_t max_decoded_size);

}  // namespace vorn::model

namespace vorn {
using model::decode_pdf_text_string;
using model::object_text_form;
}  // namespace vorn
