#pragma once

#include <optional>
#include <string_view>

#include "base/xmp_metadata.hpp"
#include "metadata/xmp_types.hpp"
#include "platform/xml.hpp"

// Where the extension-schema checks of an XMP packet plug in. They are not written yet: until
// they are, these hooks fill nothing and know no declared value type.
namespace vorn::metadata {

// Called by `parse_xmp` with the PDF/A-2/3 flag (a pdfaid:part value "2" or "3"): fills
// `extension_schema_failed_tests`, `undefined_extension_xmp_properties` and
// `invalid_extension_xmp_value_types`. Today: fills nothing.
void pending_extension_schema_checks(const platform::xml::XmlNode& rdf, std::string_view packet_text,
                                     bool pdfa_2_or_3, XmpMetadata& summary);

// EXTENSION HOOK of `value_type_matches`: whether the property matches the type `key` declared
// by an extension schema (a simple type: any simple value; a structured one: every field in its
// namespace, declared and matching), or nothing when `key` is not one of `declared`. Today:
// always nothing.
std::optional<bool> declared_extension_type_matches(const XmpProperty& property, std::string_view key,
                                                    const ExtensionTypeDefinitions& declared);

}  // namespace vorn::metadata
