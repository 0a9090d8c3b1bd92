#pragma once

// The summary of one XMP packet (`XmpMetadata`) and the numbers of the tests whose failures it
// records. The XMP parser and checks (metadata/) fill it; the declared profile and the rules
// (engine/) read it. It lives in base/, not in metadata/, because the document summary holds it
// (`PdfDocument::xmp`, document/model.hpp) and document/ may not include metadata/; a plain
// record of standard types, it needs nothing of document/ either.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorn {

// The tests whose failures an XMP summary records as numbers in its `*_failed_tests` sets. The
// value of each enumerator is the number recorded (`std::to_underlying`), fixed whatever the
// order of the enumerators; the metadata checks record them and the rules map each, by name, to
// its rule.

// The structural tests of the PDF/A extension schema containers (1 to 19). A field test fails
// when the field is no required simple field written with its level's prefix, or (value type,
// category) holds no accepted value; a sequence test fails when the first field of that name is
// present and is no rdf:Seq of valid items, or is written with another prefix.
enum class ExtensionSchemaTest : std::uint8_t {
  UndefinedField = 1,         // a definition of any level has a field not defined for its level
  Container = 2,              // pdfaExtension:schemas is no rdf:Bag written with "pdfaExtension"
  SchemaName = 3,             // pdfaSchema:schema of a schema definition
  SchemaNamespace = 4,        // pdfaSchema:namespaceURI
  SchemaPrefix = 5,           // pdfaSchema:prefix
  SchemaProperties = 6,       // the pdfaSchema:property sequence
  SchemaValueTypes = 7,       // the pdfaSchema:valueType sequence
  PropertyName = 8,           // pdfaProperty:name of a property definition
  PropertyValueType = 9,      // pdfaProperty:valueType, a type known to the schema
  PropertyCategory = 10,      // pdfaProperty:category, "internal" or "external"
  PropertyDescription = 11,   // pdfaProperty:description
  ValueTypeName = 12,         // pdfaType:type of a value-type definition
  ValueTypeNamespace = 13,    // pdfaType:namespaceURI
  ValueTypePrefix = 14,       // pdfaType:prefix
  ValueTypeDescription = 15,  // pdfaType:description
  ValueTypeFields = 16,       // the pdfaType:field sequence
  FieldName = 17,             // pdfaField:name of a field definition
  FieldValueType = 18,        // pdfaField:valueType, a type known to the schema
  FieldDescription = 19,      // pdfaField:description
};

// The PDF/A identification properties written with a prefix other than "pdfaid" (4 to 7).
enum class PdfaPrefixTest : std::uint8_t { Part = 4, Conformance = 5, Amd = 6, Corr = 7 };

// The PDF/UA identification properties written with a prefix other than "pdfuaid" (3 to 5).
enum class PdfuaPrefixTest : std::uint8_t { Part = 3, Amd = 4, Corr = 5 };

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
  std::set<std::uint8_t> extension_schema_failed_tests;  // ExtensionSchemaTest numbers
  std::set<std::string> invalid_predefined_xmp_properties;
  std::set<std::string> invalid_predefined_xmp_value_types;
  std::set<std::string> undefined_extension_xmp_properties;
  std::set<std::string> invalid_extension_xmp_value_types;
  std::set<std::uint8_t> identification_prefix_failed_tests;        // PdfaPrefixTest numbers
  std::set<std::uint8_t> pdfua_identification_prefix_failed_tests;  // PdfuaPrefixTest numbers
  bool lang_alt_without_x_default = false;

  friend bool operator==(const XmpMetadata&, const XmpMetadata&) = default;
};

}  // namespace vorn
