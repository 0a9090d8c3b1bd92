#include "engine/rules/document_structure.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_encryption(const RuleContext&, ValidationFailures&) {}
void validate_trailer_id(const RuleContext&, ValidationFailures&) {}
void validate_linearized_trailer_id(const RuleContext&, ValidationFailures&) {}
void validate_catalog(const RuleContext&, ValidationFailures&) {}
void validate_metadata_stream_structure(const RuleContext&, ValidationFailures&) {}
void validate_metadata_stream_filter(const RuleContext&, ValidationFailures&) {}

}  // namespace vorn::validation
