#pragma once

#include <string>
#include <vector>

#include "document/object_id.hpp"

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
