#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorn {

// What the rules need of one XMP packet. The default value is also the summary of a packet
// without an rdf:RDF element. Lists keep document order; sets are ordered by bytes.
struct XmpMetadata {
  std::optional<std::string> pdfa_part;
  std::optional<std::string> pdfa_conformance;
  bool pdfa_identification_present = false;
  std::vector<std::string> pdfa_parts;
  std::vector<std::string> pdfa_conformances;
  bool pdfua_identification_present = false;
  std::vector<std::string> pdfua_parts;
  bool dc_title_present = false;
  std::vector<std::string> title_x_default;
  std::vector<std::string> creators;
  std::uint64_t creator_container_count = 0;
  std::vector<std::string> description_x_default;
  std::vector<std::string> keywords;
  std::vector<std::string> creator_tools;
  std::vector<std::string> producers;
  std::vector<std::string> create_dates;
  std::vector<std::string> modify_dates;
  bool packet_header_has_bytes = false;
  bool packet_header_has_encoding = false;
  bool actual_encoding_is_utf8 = false;
  std::set<std::uint8_t> extension_schema_failed_tests;
  std::set<std::string> invalid_predefined_xmp_properties;
  std::set<std::string> invalid_predefined_xmp_value_types;
  std::set<std::string> undefined_extension_xmp_properties;
  std::set<std::string> invalid_extension_xmp_value_types;
  std::set<std::uint8_t> identification_prefix_failed_tests;
  std::set<std::uint8_t> pdfua_identification_prefix_failed_tests;
  bool lang_alt_without_x_default = false;

  friend bool operator==(const XmpMetadata&, const XmpMetadata&) = default;
};

}  // namespace vorn
