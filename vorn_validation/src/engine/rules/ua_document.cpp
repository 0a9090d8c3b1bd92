#include "engine/rules/ua_document.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_identification_schema(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_identification_part(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_part_prefix(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_amd_prefix(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_corr_prefix(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_header(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_encryption_permissions(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_metadata_stream(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_metadata_title(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_metadata_language(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_viewer_preferences(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_role_map(const RuleContext&, ValidationFailures&) {}

}  // namespace vorn::validation
