#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rule_frame.hpp"

// PDF/A identification and XMP rules: whether the packet parses, its header and encoding, the
// properties against the predefined and extension schemas, the identification prefixes, and the
// part and conformance that the identification schema declares. Category Metadata, object the
// metadata stream. Each operation appends its failures in a fixed order and never fails.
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

// Nothing when `values` holds exactly one value that `accepts` takes; else a Metadata failure
// "XMP declares <noun> values <values as a list>, expected exactly <expected>", or, when the
// caller has no list at all (`values` null), "XMP has no <xmp_name> declaration".
std::optional<ValidationFailure> require_single_declared_value(
    const std::vector<std::string>* values, const std::function<bool(std::string_view)>& accepts,
    std::string_view rule_id, std::string_view noun, std::string_view xmp_name,
    std::string_view expected, std::optional<PdfObjectId> object);

struct NumberedRule {
  std::string_view id;
  std::string_view message;
};
// The rule of the `ExtensionSchemaTest` recorded as `test`; nothing for any other number.
std::optional<NumberedRule> extension_schema_rule(std::uint8_t test);

struct PrefixRule {
  std::string_view property;  // the identification property word of the message
  std::string_view id;
  ProfileSet profiles;
};
// The rule of the `PdfaPrefixTest` recorded as `test`; nothing for any other number.
std::optional<PrefixRule> identification_prefix_rule(std::uint8_t test);

// Appends the rules of the operations above to the catalogue; the extension schema rules are
// evaluated for every PDF/A profile, each prefix rule for its own profiles.
void list_identification_xmp_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
