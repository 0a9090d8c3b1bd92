#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// Output intents, their destination profiles, and the device colour spaces that content
// selects against the PDF/A output colour space. Every failure is a single Conformance failure
// of one check; nothing fails.
namespace vorn::validation {

// Destination profiles ("PDFA1B-OUTPUTINTENT-001", one check for all findings), identity of
// the destination profiles, and PDF/X profile references (PDF/A-2/3).
void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             ValidationFailures& failures);

// The ICC colour space ("RGB ", "CMYK", "GRAY", ...) of the last usable GTS_PDFA1/2/3 output
// intent, absent when that intent has no readable profile header or there is none. Borrowed
// from `document`.
std::optional<std::string_view> pdfa_output_color_space(const PdfDocument& document);

// DeviceRGB, DeviceCMYK and DeviceGray selections against the output colour space.
void validate_device_color_spaces(std::optional<std::string_view> output_color_space,
                                  const IccBasedSummary& color_spaces,
                                  ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_output_intent_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
