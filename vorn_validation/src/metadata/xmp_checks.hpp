#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/xmp_metadata.hpp"
#include "platform/xml.hpp"

// Where the RDF grammar walk and the schema, extension-schema and identification-prefix checks
// of an XMP packet plug into `parse_xmp`. They are not written yet: until they are, these hooks
// report no violation and fill nothing, and a packet is judged only by XML well-formedness,
// its bounds and the CDATA refusal.
namespace vorn::metadata {

// Called after the CDATA refusal with the rdf:RDF element: the first RDF grammar violation, or
// nothing. Today: always nothing.
std::optional<std::string> pending_rdf_grammar_check(const platform::xml::XmlNode& rdf,
                                                     std::string_view packet_text);

// Called with the PDF/A-2/3 flag (a pdfaid:part value "2" or "3"): fills, in this order,
// `extension_schema_failed_tests`, `invalid_predefined_xmp_properties`,
// `invalid_predefined_xmp_value_types`, `undefined_extension_xmp_properties`,
// `invalid_extension_xmp_value_types`, `identification_prefix_failed_tests` and
// `pdfua_identification_prefix_failed_tests`. Today: fills nothing.
void pending_schema_checks(const platform::xml::XmlNode& rdf, std::string_view packet_text, bool pdfa_2_or_3,
                           XmpMetadata& summary);

}  // namespace vorn::metadata
