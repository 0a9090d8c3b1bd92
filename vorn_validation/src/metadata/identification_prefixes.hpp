#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "metadata/xmp.hpp"

// The written prefixes of the identification properties. XML resolves prefixes away, so these
// checks read the qualified name from the packet text. Only the first occurrence of each
// property is judged; a property written without prefix is not.
namespace vorn::metadata {

// The numbers of the `PdfaPrefixTest`s that fail: the PDF/A identification properties written
// with a prefix other than "pdfaid".
std::set<std::uint8_t> inspect_identification_prefixes(const XmlNode& rdf,
                                                       std::string_view packet_text);
// The same for the PDF/UA identification properties and "pdfuaid" (`PdfuaPrefixTest`).
std::set<std::uint8_t> inspect_pdfua_identification_prefixes(const XmlNode& rdf,
                                                             std::string_view packet_text);

bool identification_property_has_wrong_prefix(const XmlNode& rdf, std::string_view packet_text,
                                              std::string_view namespace_uri, std::string_view name,
                                              std::string_view expected_prefix);
// The first top-level property with this namespace and local name.
std::optional<XmpProperty> first_document_property(const XmlNode& rdf, std::string_view packet_text,
                                                   std::string_view namespace_uri,
                                                   std::string_view name);

}  // namespace vorn::metadata
