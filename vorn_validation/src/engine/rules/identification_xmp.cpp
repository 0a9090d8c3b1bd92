#include "engine/rules/identification_xmp.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_xmp_parse(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_xmp_packet(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_identification_schema(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_identification_values(const RuleContext&, ValidationFailures&) {}

}  // namespace vorn::validation
