/*
 * Decides the lazy preflight from the document summary and the file header alone. Each profile
 * family has a list of pass tests that run in order and stop at the first one returning false.
 * has_preflight_failure reports a failure exactly when that list does not pass. Later tests read
 * the XMP record without checking it, because an earlier test in the same list has already
 * required it.
 */
#include "engine/preflight.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "engine/failures.hpp"
#include "engine/rules/file_structure.hpp"
#include "metadata/xmp_numbers.hpp"

namespace vorn::validation {
namespace {

// Whether `values` holds exactly one value, an XMP integer equal to `expected`.
bool single_integer_equal_to(const std::vector<std::string>& values, std::int32_t expected) {
  // E.g. {"1"} with expected 1 passes when the XMP integer parse gives 1; {"1", "1"} or an empty
  // list fails.
  if (values.size() != 1) return false;
  const auto value = metadata::xmp_integer_value(values.front());
  return value && *value == expected;
}

bool non_empty(const std::optional<std::string>& text) { return text && !text->empty(); }

bool pdfua_passes(const PdfDocument& document, const HeaderSummary& header) {
  const std::function<bool()> tests[] = {
      [&] {
        return document.xmp && document.xmp->pdfua_identification_present &&
               single_integer_equal_to(document.xmp->pdfua_parts, 1);
      },
      [&] {
        // document.xmp is present here: when it is absent the first test fails, and the loop stops
        // there.
        const auto& failed = document.xmp->pdfua_identification_prefix_failed_tests;
        return !failed.contains(3) && !failed.contains(4) && !failed.contains(5);
      },
      [&] {
        // Permission bit 10: content extraction for accessibility.
        return !document.encrypted ||
               (document.encryption_permissions && (*document.encryption_permissions & 0x200));
      },
      [&] { return header.has_valid_pdfa23_header; },
      [&] { return document.catalog_metadata.is_valid() && document.xmp->dc_title_present; },
  };
  for (const auto& test : tests) {
    if (!test()) return false;
  }
  return true;
}

bool trailer_ids_pass(const PdfDocument& document, const HeaderSummary& header,
                      ValidationProfile profile) {
  // PDF/A-2 and PDF/A-3 need a non-empty identifier in one trailer: the first trailer for a
  // linearized file, the last trailer otherwise.
  if (is_pdfa_2_or_3(profile)) {
    return header.is_linearized ? non_empty(header.first_linearized_trailer_id)
                                : non_empty(header.last_trailer_id);
  }
  // For the other profiles, a linearized file needs a first-trailer identifier, equal to the last
  // trailer's when that one exists. A non-linearized file needs an identifier in either place, and
  // an empty one is allowed.
  if (header.is_linearized) {
    return header.has_first_linearized_trailer_id &&
           (!header.last_trailer_id ||
            header.first_linearized_trailer_id == header.last_trailer_id);
  }
  return header.last_trailer_id.has_value() || document.trailer_id.has_value();
}

bool conformance_passes(const std::vector<std::string>& conformances, ValidationProfile profile) {
  // Only one one-character value is accepted: {"B"} and {"A"} both pass PDF/A-1b, while {"AB"} or
  // two values fail. Other profiles need the value pdfa_conformance gives.
  if (conformances.size() != 1 || conformances.front().size() != 1) return false;
  const char given = conformances.front().front();
  if (profile == ValidationProfile::PdfA1b) return given == 'A' || given == 'B';
  return given == pdfa_conformance(profile);
}

bool pdfa_passes(const PdfDocument& document, const HeaderSummary& header,
                 ValidationProfile profile) {
  // Null when there is no XMP; the fourth test fails on null, so the tests after it may
  // dereference xmp.
  const XmpMetadata* xmp = document.xmp ? &*document.xmp : nullptr;
  const bool part_1 = pdfa_part(profile) == 1;
  const std::function<bool()> tests[] = {
      [&] {
        ValidationFailures failures;
        validate_header(profile, header, failures);
        return failures.is_empty();
      },
      [&] { return trailer_ids_pass(document, header, profile); },
      [&] { return !document.encrypted && document.catalog_present; },
      [&] {
        return !document.xmp_parse_error && document.catalog_metadata.is_valid() &&
               !document.catalog_metadata.has_filter && xmp != nullptr;
      },
      [&] {
        return xmp->pdfa_identification_present && !xmp->packet_header_has_bytes &&
               !xmp->packet_header_has_encoding;
      },
      [&] { return part_1 || xmp->actual_encoding_is_utf8; },
      [&] {
        return xmp->invalid_predefined_xmp_properties.empty() &&
               xmp->invalid_predefined_xmp_value_types.empty() &&
               xmp->undefined_extension_xmp_properties.empty() &&
               xmp->invalid_extension_xmp_value_types.empty() &&
               xmp->extension_schema_failed_tests.empty();
      },
      [&] {
        // Any recorded identification-prefix code fails, except code 7 under a part-1 profile.
        for (const std::uint8_t code : xmp->identification_prefix_failed_tests) {
          if (!(part_1 && code == 7)) return false;
        }
        return true;
      },
      [&] { return single_integer_equal_to(xmp->pdfa_parts, *pdfa_part(profile)); },
      [&] { return conformance_passes(xmp->pdfa_conformances, profile); },
  };
  for (const auto& test : tests) {
    if (!test()) return false;
  }
  return true;
}

}  // namespace

bool has_preflight_failure(const PdfDocument& document, const SyntaxSummary& syntax,
                           ValidationProfile profile) {
  // PDF/UA-1 runs its own list; every other profile takes the PDF/A list.
  if (profile == ValidationProfile::PdfUa1) return !pdfua_passes(document, syntax.header);
  return !pdfa_passes(document, syntax.header, profile);
}

}  // namespace vorn::validation
