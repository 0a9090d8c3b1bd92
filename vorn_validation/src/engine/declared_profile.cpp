/*
 * Turns the document's XMP identification properties into one validation profile or an error
 * giving the reason. declared_profile picks the branch by which schema is present. The PDF/A
 * branch requires exactly one part value that is an integer and at most one conformance value,
 * then looks the pair up in the profile table. The PDF/UA branch accepts part 1 only. Offending
 * values appear in the messages through the quoted and list text forms.
 */
#include "engine/declared_profile.hpp"

#include <fmt/format.h>

#include "document/text_form.hpp"
#include "metadata/xmp_numbers.hpp"

namespace vorn::validation {
namespace {

std::unexpected<ValidationError> invalid(std::string reason) {
  return std::unexpected(ValidationError::invalid_profile_declaration(std::move(reason)));
}

// The PDF/A profile of a part number and a conformance level, as the profile table gives them.
std::optional<ValidationProfile> pdfa_profile(std::int32_t part, const std::string& conformance) {
  // The table holds one character per level, so an empty value or a longer one such as "AB"
  // matches nothing.
  if (conformance.size() != 1) return std::nullopt;
  for (const ValidationProfile profile : kAllValidationProfiles) {
    if (pdfa_part(profile) == part && pdfa_conformance(profile) == conformance[0]) return profile;
  }
  return std::nullopt;
}

ValidationResult<ValidationProfile> declared_pdfa_profile(const XmpMetadata& xmp) {
  // Checked before any PDF/A value, so a document carrying both schemas is rejected even when its
  // PDF/A values are well formed.
  if (xmp.pdfua_identification_present) {
    return invalid("both PDF/A and PDF/UA identification schemas are present");
  }
  if (xmp.pdfa_parts.size() != 1) {
    return invalid(fmt::format("expected exactly one pdfaid:part value, found {}",
                               text_form::list_form(xmp.pdfa_parts)));
  }
  const std::optional<std::int32_t> part = metadata::xmp_integer_value(xmp.pdfa_parts.front());
  if (!part) {
    return invalid(fmt::format("pdfaid:part value {} is not an integer",
                               text_form::quoted_form(xmp.pdfa_parts.front())));
  }
  if (xmp.pdfa_conformances.size() > 1) {
    return invalid(fmt::format("expected at most one pdfaid:conformance value, found {}",
                               text_form::list_form(xmp.pdfa_conformances)));
  }
  std::optional<std::string> conformance;
  // A missing conformance is not rejected on its own: the lookup is skipped and the message below
  // shows it as None.
  if (!xmp.pdfa_conformances.empty()) conformance = xmp.pdfa_conformances.front();
  if (conformance) {
    if (const auto profile = pdfa_profile(*part, *conformance)) return *profile;
  }
  std::optional<std::string> conformance_form;
  if (conformance) conformance_form = text_form::quoted_form(*conformance);
  // Example: part 2 with conformance X gives pdfaid:conformance Some("X") in the message; with no
  // conformance it reads None.
  return invalid(fmt::format(
      "pdfaid:part {} and pdfaid:conformance {} do not identify a supported PDF/A profile", *part,
      text_form::option_form(conformance_form)));
}

ValidationResult<ValidationProfile> declared_pdfua_profile(const XmpMetadata& xmp) {
  if (xmp.pdfua_parts.size() != 1) {
    return invalid(fmt::format("expected exactly one pdfuaid:part value, found {}",
                               text_form::list_form(xmp.pdfua_parts)));
  }
  const std::optional<std::int32_t> part = metadata::xmp_integer_value(xmp.pdfua_parts.front());
  if (!part) {
    return invalid(fmt::format("pdfuaid:part value {} is not an integer",
                               text_form::quoted_form(xmp.pdfua_parts.front())));
  }
  if (*part != 1) {
    return invalid(
        fmt::format("pdfuaid:part {} does not identify a supported PDF/UA profile", *part));
  }
  return ValidationProfile::PdfUa1;
}

}  // namespace

ValidationResult<ValidationProfile> declared_profile(const PdfDocument& document) {
  // A parse error is reported as an invalid declaration, ahead of the missing-packet case.
  if (document.xmp_parse_error) {
    return invalid(fmt::format("XMP metadata could not be parsed: {}", *document.xmp_parse_error));
  }
  if (!document.xmp) return std::unexpected(ValidationError::missing_profile_declaration());
  const XmpMetadata& xmp = *document.xmp;
  // When both schemas are present this branch is taken, and it reports the conflict.
  if (xmp.pdfa_identification_present) return declared_pdfa_profile(xmp);
  if (xmp.pdfua_identification_present) return declared_pdfua_profile(xmp);
  return std::unexpected(ValidationError::missing_profile_declaration());
}

}  // namespace vorn::validation
