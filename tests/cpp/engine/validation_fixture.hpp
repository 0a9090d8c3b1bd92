#pragma once

// Small documents that declare a profile in their XMP, for the tests of the validation drivers.

#include <string>
#include <string_view>
#include <vector>

#include "pdf_builder.hpp"

namespace vorn::testing {

inline std::string pdfa_identification(std::string_view part, std::string_view conformance) {
  return "<rdf:Description rdf:about=\"\" "
         "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>" +
         std::string(part) + "</pdfaid:part><pdfaid:conformance>" + std::string(conformance) +
         "</pdfaid:conformance></rdf:Description>";
}

inline std::string pdfua_identification(std::string_view part) {
  return "<rdf:Description rdf:about=\"\" "
         "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\"><pdfuaid:part>" +
         std::string(part) + "</pdfuaid:part></rdf:Description>";
}

inline std::string dc_title(std::string_view title) {
  return "<rdf:Description rdf:about=\"\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
         "<rdf:li xml:lang=\"x-default\">" +
         std::string(title) + "</rdf:li></rdf:Alt></dc:title></rdf:Description>";
}

// An XMP packet holding the rdf:Description elements `descriptions`.
inline std::string xmp_packet(std::string_view descriptions) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
         std::string(descriptions) + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

struct IdentifiedDocument {
  // The rdf:Description elements of the XMP packet; no packet at all when empty.
  std::string descriptions = {};
  // The data of the one page's content stream.
  std::string content = "q Q";
  bool trailer_id = true;
  // The metadata stream stored through /Filter /FlateDecode.
  bool flate_metadata = false;
  // Entries added to the page's dictionary.
  std::string page_entries = {};
  // Objects from 6 on.
  std::vector<fixtures::FixtureObject> objects = {};
  // Entries added to the trailer.
  std::string trailer_entries = {};
  // Bytes after the end-of-file marker's line.
  std::string after_eof = {};
};

// A one-page PDF 1.7 file: catalog 1 (with /Metadata 4 0 R when there is a packet), page tree
// 2, page 3, content stream 5, the further objects, then a cross-reference table with /ID when
// asked for, and what follows the end of the file.
inline std::string identified_pdf(const IdentifiedDocument& layout) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  const bool has_xmp = !layout.descriptions.empty();
  pdf.object(1, has_xmp ? "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>"
                        : "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R " +
                    layout.page_entries + (layout.page_entries.empty() ? ">>" : " >>"));
  if (has_xmp) {
    const std::string packet = xmp_packet(layout.descriptions);
    if (layout.flate_metadata)
      pdf.stream(4, "/Type /Metadata /Subtype /XML /Filter /FlateDecode", fixtures::flate(packet));
    else
      pdf.stream(4, "/Type /Metadata /Subtype /XML", packet);
  }
  pdf.stream(5, "", layout.content);
  pdf.objects(layout.objects);
  pdf.finish_with_table((layout.trailer_id ? "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                                             "<00112233445566778899AABBCCDDEEFF>]"
                                           : "/Root 1 0 R") +
                        layout.trailer_entries);
  pdf.raw(layout.after_eof);
  return pdf.bytes();
}

}  // namespace vorn::testing
