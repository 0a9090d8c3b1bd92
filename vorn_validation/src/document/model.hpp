#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "base/xmp_metadata.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"

namespace vorn {

// The document information dictionary as text: key name -> decoded value, ordered by the
// keys' bytes. Only Title, Author, Subject, Keywords, Creator, Producer, CreationDate, ModDate
// and Trapped are ever filled in.
struct DocumentMetadata {
  std::map<std::string, std::string> values;

  // The text stored under `key`, if any.
  std::optional<std::string_view> get(std::string_view key) const {
    const auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    return std::string_view(found->second);
  }

  friend bool operator==(const DocumentMetadata&, const DocumentMetadata&) = default;
};

// What the document's XMP step produced; its fields move into the document summary.
struct XmpExtraction {
  std::optional<XmpMetadata> xmp;
  // Id of the catalog's /Metadata entry when that entry is a reference.
  std::optional<PdfObjectId> object_id;
  // Why no packet could be parsed.
  std::optional<std::string> parse_error;

  friend bool operator==(const XmpExtraction&, const XmpExtraction&) = default;
};

// Facts of the catalog's /Metadata entry.
struct CatalogMetadataStream {
  bool present = false;           // the catalog has a /Metadata key
  bool is_stream = false;         // it resolves to a stream
  bool type_is_metadata = false;  // /Type is directly the name /Metadata
  bool subtype_is_xml = false;    // /Subtype is directly the name /XML
  bool has_filter = false;        // /Filter is present and not null

  // A usable metadata stream; a filter does not matter here.
  bool is_valid() const { return present && is_stream && type_is_metadata && subtype_is_xml; }

  friend bool operator==(const CatalogMetadataStream&, const CatalogMetadataStream&) = default;
};

// Facts from the fixed header of an ICC profile. Signatures are texts of four characters,
// one per byte with the byte's value as code point (stored as UTF-8), so "RGB " keeps its
// trailing space.
struct IccHeader {
  std::string device_class;        // bytes 12-15
  std::string color_space;         // bytes 16-19
  std::uint8_t version_major = 0;  // byte 8
  std::uint8_t version_minor = 0;  // high four bits of byte 9

  // The header of a profile; nothing when fewer than 20 bytes are given. Nothing else of the
  // profile is checked.
  static std::optional<IccHeader> parse(std::span<const std::uint8_t> profile);
  static std::optional<IccHeader> parse(std::string_view profile);

  // Input profile usable in a PDF/A-1 (version below 3) or PDF/A-2 (version below 5) file:
  // class scnr, mntr, prtr or spac; space "RGB ", "Lab ", CMYK or GRAY.
  bool conforms_to_pdfa_1_input_profile() const;
  bool conforms_to_pdfa_2_input_profile() const;
  // Output-intent profile: class prtr or mntr; space "RGB ", CMYK or GRAY; same versions.
  bool conforms_to_pdfa_1_output_intent() const;
  bool conforms_to_pdfa_2_output_intent() const;

  friend bool operator==(const IccHeader&, const IccHeader&) = default;
};

// One element of the catalog's /OutputIntents array.
struct OutputIntentSummary {
  std::optional<PdfObjectId> object_id;  // the element's id when it is a reference
  bool is_dictionary_based = false;      // it resolves to a dictionary or a stream
  bool subtype_present = false;          // /S is present
  std::optional<std::string> subtype;    // the /S name, one character per byte
  bool dest_output_profile_present = false;
  bool dest_output_profile_ref_present = false;  // /DestOutputProfileRef present and not null
  std::optional<PdfObjectId> dest_output_profile_id;
  bool dest_output_profile_is_stream = false;
  std::optional<IccHeader> dest_output_profile_header;
  std::optional<std::string> dest_output_profile_decode_error;

  friend bool operator==(const OutputIntentSummary&, const OutputIntentSummary&) = default;
};

struct OutputIntentsSummary {
  bool present = false;   // the catalog has an /OutputIntents key
  bool is_array = false;  // it resolves to an array
  std::vector<OutputIntentSummary> entries;

  friend bool operator==(const OutputIntentsSummary&, const OutputIntentsSummary&) = default;
};

struct FontSummary {
  std::uint64_t total = 0;
  std::uint64_t embedded = 0;

  friend bool operator==(const FontSummary&, const FontSummary&) = default;
};

// The document summary, built once per validation and read-only afterwards. For a document
// whose encryption the reader could not remove, only the version, the encryption facts, the
// catalog reference, the trailer keys and ID and the object count are filled in.
struct PdfDocument {
  std::string version;
  bool encrypted = false;
  std::optional<std::uint64_t> encryption_permissions;
  std::optional<PdfObjectId> encryption_dictionary_object;
  bool encrypted_content_unavailable = false;
  std::optional<PdfObjectId> catalog_reference;
  bool catalog_present = false;
  std::uint64_t page_count = 0;
  std::vector<std::string> trailer_keys;               // sorted by bytes
  std::optional<std::vector<std::string>> trailer_id;  // the two byte strings of /ID
  DocumentMetadata info;
  std::optional<PdfObjectId> info_object;
  std::optional<XmpMetadata> xmp;
  std::optional<PdfObjectId> xmp_object;
  std::optional<std::string> xmp_parse_error;
  CatalogMetadataStream catalog_metadata;
  OutputIntentsSummary output_intents_summary;
  FontSummary fonts;
  std::uint64_t object_count = 0;

  friend bool operator==(const PdfDocument&, const PdfDocument&) = default;
};

}  // namespace vorn
