#include "engine/rules/tagging.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_mark_info(const DocumentFeatureSummary&, ValidationFailures&, std::string_view) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_suspects(const DocumentFeatureSummary&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_struct_tree_root_presence(const DocumentFeatureSummary&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_structure_tree(const DocumentFeatureSummary&, ValidationFailures&) {}

}  // namespace vorn::validation
