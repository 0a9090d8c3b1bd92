#pragma once

// The rule catalogue: every rule of both sequences with the profiles it is evaluated for, as
// the rule files list their tables.

#include "engine/rule_frame.hpp"

namespace vorn::validation {

// Every rule, file by file; an identifier that several tables report (objects and content, for
// example) stands in one entry per table.
const RuleCatalogue& rule_catalogue();

}  // namespace vorn::validation
