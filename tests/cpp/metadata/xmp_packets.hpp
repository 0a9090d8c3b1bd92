#pragma once

// Small XMP packets for the metadata tests: a packet around some rdf:RDF content, with the
// prefixes below declared on rdf:RDF.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "metadata/xmp.hpp"

namespace vorn::metadata::test {

// "other" is a second prefix for the PDF/A identification namespace, "ix" one for iX, "olddc"
// the legacy Dublin Core namespace and "foo" a namespace no schema table knows.
inline const std::string kNamespaces =
    " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
    " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:olddc='http://purl.org/dc/1.1/'"
    " xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
    " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' "
    "xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'"
    " xmlns:other='http://www.aiim.org/pdfa/ns/id/' xmlns:iX='http://ns.adobe.com/iX/1.0/'"
    " xmlns:ix='http://ns.adobe.com/iX/1.0/' "
    "xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'"
    " xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/' "
    "xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/'"
    " xmlns:xmpDM='http://ns.adobe.com/xmp/1.0/DynamicMedia/' "
    "xmlns:exif='http://ns.adobe.com/exif/1.0/'"
    " xmlns:tiff='http://ns.adobe.com/tiff/1.0/' "
    "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'"
    " xmlns:xmpGImg='http://ns.adobe.com/xap/1.0/g/img/' "
    "xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'"
    " xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#' "
    "xmlns:xmpTPg='http://ns.adobe.com/xap/1.0/t/pg/'"
    " xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/' xmlns:foo='http://example.com/foo/'";

// A packet with a header, the given rdf:RDF content and a trailer.
inline std::string packet(std::string_view body,
                          std::string_view header = "begin='' id='W5M0MpCehiHzreSzNTczkc9d'") {
  return "<?xpacket " + std::string(header) + "?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF" +
         kNamespaces + ">" + std::string(body) +
         "</rdf:RDF></x:xmpmeta><?xpacket end='w' bytes='1'?>";
}

inline std::string description(std::string_view content, std::string_view attributes = "") {
  return "<rdf:Description rdf:about=''" + std::string(attributes) + ">" + std::string(content) +
         "</rdf:Description>";
}

inline std::string alt(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
  std::string text = "<rdf:Alt>";
  for (const auto& [lang, value] : items)
    text +=
        (lang.empty() ? std::string("<rdf:li>") : "<rdf:li xml:lang='" + std::string(lang) + "'>") +
        std::string(value) + "</rdf:li>";
  return text + "</rdf:Alt>";
}

inline XmpMetadata parsed(const std::string& bytes) {
  auto result = parse_xmp(bytes);
  EXPECT_TRUE(result) << result.error().message;
  return result.value_or(XmpMetadata{});
}

// The parse error, or the empty text for a packet that parses.
inline std::string parse_error(const std::string& bytes) {
  auto result = parse_xmp(bytes);
  return result ? "" : result.error().message;
}

}  // namespace vorn::metadata::test
