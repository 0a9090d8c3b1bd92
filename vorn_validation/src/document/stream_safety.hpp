#pragma once

// The stream-safety inspection: one walk over the loaded document that records signature
// shapes, cross-reference streams, external stream data, forbidden filters, and stream lengths
// and end-of-line markers measured on the raw input bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/position_map.hpp"
#include "document/syntax_scan.hpp"
#include "document/syntax_summary.hpp"
#include "platform/reader.hpp"

namespace vorn {

// A stream whose dictionary points to external data.
struct StreamFailure {
  PdfObjectId object_id;
  // The keys present, a subset of "F", "FFilter", "FDecodeParms" in this order.
  std::vector<std::string> keys;

  friend bool operator==(const StreamFailure&, const StreamFailure&) = default;
};

// Stream, filter, signature and file-structure facts for the stream rules. Lists keep the
// order in which the object walk met the objects.
struct StreamSafetySummary {
  std::vector<StreamFailure> external_stream_entries;
  // Streams whose /Filter names LZWDecode.
  std::vector<PdfObjectId> lzw_filters;
  // Streams with a filter that PDF/A-2 does not allow.
  std::vector<PdfObjectId> invalid_filters_pdfa2;
  // Streams whose /Type is directly /XRef.
  std::vector<PdfObjectId> xref_streams;
  // The reader found the cross-reference information in a stream, not a table.
  bool has_xref_stream = false;
  // Streams whose /Length does not match their raw data.
  std::vector<PdfObjectId> invalid_lengths;
  // Streams whose "stream" or "endstream" keyword lacks the required EOL marker.
  std::vector<PdfObjectId> invalid_eol_markers;
  // Copied from the syntax inspection.
  bool has_odd_hex_string = false;
  bool has_non_hex_character = false;
  bool has_invalid_xref_subsection_spacing = false;
  bool has_invalid_xref_eol = false;
  bool has_invalid_indirect_object_syntax = false;
  // Signature dictionaries whose /ByteRange does not cover the whole file.
  std::vector<PdfObjectId> invalid_signature_byte_ranges;
  // Signatures whose signed data carries no certificate set.
  std::vector<PdfObjectId> invalid_signature_certificates;
  // Signatures whose signed data does not declare exactly one signer.
  std::vector<PdfObjectId> invalid_signature_signer_counts;

  friend bool operator==(const StreamSafetySummary&, const StreamSafetySummary&) = default;
};

}  // namespace vorn

namespace vorn::stream_safety {

// Walks every object of `document` once. `bytes` are the bytes `raw_scan` was built from; only
// `max_reference_depth` of `limits` is read. Fails only with the errors of resolution
// (`ReferenceDepth`, `ReferenceCycle`).
// `positions` maps the reader's stream data starts into `bytes` (the identity when the reader
// loaded `bytes`).
PdfResult<StreamSafetySummary> inspect(const platform::ReaderDocument& document,
                                       const SafetyLimits& limits, std::string_view bytes,
                                       const SyntaxSummary& syntax, const RawScanIndex& raw_scan,
                                       const PositionMap& positions = {});

// Checks the keyword layout and the declared length of the stream whose data start at
// `data_start`, with "endstream" at `endstream` when it is known.
void inspect_raw_stream_measurements(PdfObjectId id, std::uint64_t data_start,
                                     std::optional<std::uint64_t> declared_length,
                                     std::string_view bytes, std::optional<std::uint64_t> endstream,
                                     StreamSafetySummary& summary);

// Whether a /Filter value names LZWDecode, alone or in an array.
PdfResult<bool> filter_contains_lzw_decode(const platform::ReaderDocument& document,
                                           const platform::PdfObject& filter,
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
PdfResult<bool> pdfa2_filter_is_allowed(const platform::ReaderDocument& document,
                                        std::string_view name,
                                        const platform::PdfObject* decode_parms,
                                        std::uint64_t max_reference_depth);

// Whether the /ByteRange of a signature dictionary covers a file of `input_length` bytes.
PdfResult<bool> signature_byte_range_covers_document(const platform::ReaderDocument& document,
                                                     const platform::PdfDictionary& signature,
                                                     std::uint64_t input_length,
                                                     std::uint64_t max_reference_depth);

}  // namespace vorn::stream_safety
