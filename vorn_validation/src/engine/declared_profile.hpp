#pragma once

#include "document/error.hpp"
#include "document/model.hpp"
#include "engine/profiles.hpp"

namespace vorn::validation {

// The profile the document declares in its XMP identification properties (pdfaid:part with
// pdfaid:conformance, or pdfuaid:part). A document that declares none gives
// MissingProfileDeclaration; unparsable XMP, both schemas at once, a repeated or missing value
// or an unsupported combination gives InvalidProfileDeclaration with the reason.
ValidationResult<ValidationProfile> declared_profile(const PdfDocument& document);

}  // namespace vorn::validation
