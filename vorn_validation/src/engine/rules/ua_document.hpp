#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// PDF/UA-1 rules on the document as a whole: identification, header, encryption permissions,
// metadata stream, title, language, viewer preferences and role map. Each operation appends its
// failures in a fixed order and never fails.
namespace vorn::validation {

// Identification schema rule.
void validate_ua_identification_schema(const RuleContext& context, ValidationFailures& failures);

// Identification part rule.
void validate_ua_identification_part(const RuleContext& context, ValidationFailures& failures);

// Prefix of the part property (only called when the document has XMP).
void validate_ua_part_prefix(const RuleContext& context, ValidationFailures& failures);

// Prefix of the amd property (only called when the document has XMP).
void validate_ua_amd_prefix(const RuleContext& context, ValidationFailures& failures);

// Prefix of the corr property (only called when the document has XMP).
void validate_ua_corr_prefix(const RuleContext& context, ValidationFailures& failures);

// File header rule.
void validate_ua_header(const RuleContext& context, ValidationFailures& failures);

// Encryption permission rule.
void validate_ua_encryption_permissions(const RuleContext& context, ValidationFailures& failures);

// Metadata stream structure rule.
void validate_ua_metadata_stream(const RuleContext& context, ValidationFailures& failures);

// Metadata title rule.
void validate_ua_metadata_title(const RuleContext& context, ValidationFailures& failures);

// Metadata language rule.
void validate_ua_metadata_language(const RuleContext& context, ValidationFailures& failures);

// Viewer preferences rule.
void validate_viewer_preferences(const RuleContext& context, ValidationFailures& failures);

// The three role map rules.
void validate_role_map(const RuleContext& context, ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_ua_document_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
