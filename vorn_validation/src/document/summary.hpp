#pragma once

// The pieces of the document summary (`model::normalize`, engine/preparation.hpp), each usable
// on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/object_id.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/model.hpp"
#include "platform/reader.hpp"

namespace vorn::model {

// The id of a reference object; nothing for every other kind (nothing is resolved).
std::optional<PdfObjectId> reference_id(const platform::PdfObject& object);

// The two encryption facts of a loaded document.
struct EncryptionStatus {
  // The trailer still has an /Encrypt entry that is not the null object (the reader could not
  // remove the encryption, so the content is unavailable).
  bool trailer_encrypt = false;
  // The reader decrypted the document while loading.
  bool decrypted = false;

  bool encrypted() const { return trailer_encrypt || decrypted; }
};
EncryptionStatus encryption_status(const platform::ReaderDocument& document);

// The /P bits of the encryption dictionary the trailer's /Encrypt refers to, as 64-bit two's
// complement; else the bits the reader's decryption recorded; else nothing.
std::optional<std::uint64_t> encryption_permissions(const platform::ReaderDocument& document);
// The id of the trailer's /Encrypt reference, else the one the decryption recorded.
std::optional<PdfObjectId> encryption_dictionary_object(const platform::ReaderDocument& document);

// The trailer's keys as text, sorted by bytes.
std::vector<std::string> trailer_keys(const platform::ReaderDocument& document);
// The two strings of a trailer /ID that is directly an array of exactly two strings.
std::optional<std::vector<std::string>> extract_trailer_id(
    const platform::ReaderDocument& document);

struct InfoExtraction {
  DocumentMetadata info;
  std::optional<PdfObjectId> object_id;
};
// The nine document information keys as text. Only an exceeded reference depth while resolving
// /Info is an error; a value that cannot be resolved is skipped.
PdfResult<InfoExtraction> extract_info(const platform::ReaderDocument& document,
                                       const SafetyLimits& limits);

// Facts of the catalog's /Metadata entry (all false without a catalog).
PdfResult<CatalogMetadataStream> inspect_catalog_metadata(const platform::ReaderDocument& document,
                                                          const platform::PdfDictionary* catalog,
                                                          const SafetyLimits& limits);
// The catalog's /OutputIntents. A destination profile larger than `max_decoded_stream_size`
// is `IccDecodeLimit`.
PdfResult<OutputIntentsSummary> extract_output_intents(const platform::ReaderDocument& document,
                                                       const platform::PdfDictionary* catalog,
                                                       const SafetyLimits& limits);
PdfResult<OutputIntentSummary> inspect_output_intent(const platform::ReaderDocument& document,
                                                     const platform::PdfObject& element,
                                                     const SafetyLimits& limits);

// A font descriptor that has /FontFile, /FontFile2 or /FontFile3 (presence only).
bool font_is_embedded(const platform::PdfDictionary& descriptor);
// Font dictionaries of the object table, and how many have an embedded program.
PdfResult<FontSummary> summarize_fonts(const platform::ReaderDocument& document,
                                       const SafetyLimits& limits);

}  // namespace vorn::model
