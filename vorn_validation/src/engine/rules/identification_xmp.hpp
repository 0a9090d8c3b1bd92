#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// PDF/A identification and XMP rules: whether the packet parses, its header and encoding, the
// properties against the predefined and extension schemas, the identification prefixes, and the
// part and conformance that the identification schema declares. Category Metadata, object the
// metadata stream. Each operation appends its failures
// in a fixed order and never fails.
namespace vorn::validation {

// XMP parse rule: the parser's error text.
void validate_xmp_parse(const RuleContext& context, ValidationFailures& failures);

// XMP packet, encoding, property, extension schema and identification prefix rules (only
// called when the document has XMP).
void validate_xmp_packet(const RuleContext& context, ValidationFailures& failures);

// Identification schema rule.
void validate_identification_schema(const RuleContext& context, ValidationFailures& failures);

// Part rule, then conformance rule (only called when XMP declares the identification schema).
void validate_identification_values(const RuleContext& context, ValidationFailures& failures);

}  // namespace vorn::validation
