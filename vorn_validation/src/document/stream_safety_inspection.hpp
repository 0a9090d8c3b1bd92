#pragma once

// The stream-safety inspection: one walk over the loaded document that records signature
// shapes, cross-reference streams, external stream data, forbidden filters, and stream lengths
// and end-of-line markers measured on the raw input bytes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/object_id.hpp"
#include "document/stream_safety.hpp"
#include "document/syntax_scan.hpp"
#include "document/syntax_summary.hpp"
#include "platform/reader.hpp"

namespace vorn::stream_safety {

// Walks every object of `document` once. `bytes` are the bytes `raw_scan` was built from; only
// `max_reference_depth` of `limits` is read. Fails only with `ReferenceDepth`.
PdfResult<StreamSafetySummary> inspect(const platform::ReaderDocument& document, const SafetyLimits& limits,
                                       std::string_view bytes, const SyntaxSummary& syntax,
                                       const RawScanIndex& raw_scan);

// Checks the keyword layout and the declared length of the stream whose data start at
// `data_start`, with "endstream" at `endstream` when it is known.
void inspect_raw_stream_measurements(PdfObjectId id, std::uint64_t data_start,
                                     std::optional<std::uint64_t> declared_length, std::string_view bytes,
                                     std::optional<std::uint64_t> endstream, StreamSafetySummary& summary);

// Whether a /Filter value names LZWDecode, alone or in an array.
PdfResult<bool> filter_contains_lzw_decode(const platform::ReaderDocument& document, const platform::PdfObject& filter,
                                           std::uint64_t max_reference_depth);

// Whether a /Filter value holds a filter that PDF/A-2 does not allow, given the /DecodeParms
// value as written (null when absent).
PdfResult<bool> filter_contains_invalid_pdfa2_filter(const platform::ReaderDocument& document,
                                                     const platform::PdfObject& filter,
                                                     const platform::PdfObject* decode_parms,
                                                     std::uint64_t max_reference_depth);

// Whether one filter name is allowed under PDF/A-2; `decode_parms` is the filter's own
// parameter value as written (null when none). Crypt is allowed only with the Identity
// crypt filter.
PdfResult<bool> pdfa2_filter_is_allowed(const platform::ReaderDocument& document, std::string_view name,
                                        const platform::PdfObject* decode_parms, std::uint64_t max_reference_depth);

// Whether the /ByteRange of a signature dictionary covers a file of `input_length` bytes.
PdfResult<bool> signature_byte_range_covers_document(const platform::ReaderDocument& document,
                                                     const platform::PdfDictionary& signature,
                                                     std::uint64_t input_length, std::uint64_t max_reference_depth);

}  // namespace vorn::stream_safety
