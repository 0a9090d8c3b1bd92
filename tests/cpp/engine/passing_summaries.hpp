/*
 * Builds a PdfDocument and an InspectionSummary whose fields are set to passing values, so a test
 * can copy one and change a single fact. passing_document branches on the profile. When pdfa_part
 * yields a part, it declares PDF/A identification with that part and the profile's conformance
 * letter. Otherwise it declares PDF/UA part 1 with a title.
 */
#pragma once

// A document summary and inspection summaries that pass every rule built so far, for tests that
// change one fact at a time.

#include <string>

#include "document/model.hpp"
#include "engine/inspection.hpp"
#include "engine/profiles.hpp"

namespace vorn::testing {

inline PdfDocument passing_document(ValidationProfile profile) {
  PdfDocument document;
  document.version = "1.7";
  document.catalog_present = true;
  document.catalog_reference = PdfObjectId{1, 0};
  // The same string is used as last_trailer_id in passing_inspections; keep the two in step when
  // changing either.
  document.trailer_id = std::vector<std::string>{"0123456789abcdef", "0123456789abcdef"};
  document.catalog_metadata = CatalogMetadataStream{.present = true,
                                                    .is_stream = true,
                                                    .type_is_metadata = true,
                                                    .subtype_is_xml = true,
                                                    .has_filter = false};
  document.xmp_object = PdfObjectId{2, 0};
  XmpMetadata xmp;
  xmp.actual_encoding_is_utf8 = true;
  if (const auto part = pdfa_part(profile)) {
    xmp.pdfa_identification_present = true;
    xmp.pdfa_parts = {std::to_string(*part)};
    // pdfa_conformance is dereferenced without a check, so any profile that has a part must also
    // have a conformance letter. The letter becomes a one-character string.
    xmp.pdfa_conformances = {std::string(1, *pdfa_conformance(profile))};
  } else {
    // The PDF/UA branch also sets a dc:title with an x-default value; the PDF/A branch leaves the
    // title unset.
    xmp.pdfua_identification_present = true;
    xmp.pdfua_parts = {"1"};
    xmp.dc_title_present = true;
    xmp.title_x_default = {"Title"};
  }
  document.xmp = xmp;
  return document;
}

inline InspectionSummary passing_inspections() {
  InspectionSummary inspections;
  inspections.header.has_valid_header = true;
  inspections.header.has_valid_pdfa23_header = true;
  inspections.header.has_binary_comment = true;
  inspections.header.last_trailer_id = "0123456789abcdef";
  DocumentFeatureSummary& features = inspections.document_features;
  // The catalog id matches catalog_reference {1, 0} in passing_document. The structure tree root
  // below uses {3, 0}, distinct from the catalog and from the XMP object {2, 0}.
  features.catalog_id = PdfObjectId{1, 0};
  features.catalog_contains_lang = true;
  features.mark_info_is_dictionary = true;
  features.marked = true;
  features.suspects = false;
  features.structure_tree.root_object_id = PdfObjectId{3, 0};
  features.structure_tree.present = true;
  features.structure_tree.valid = true;
  features.viewer_preferences_is_dictionary = true;
  features.display_doc_title = true;
  return inspections;
}

}  // namespace vorn::testing
