#pragma once

// The width argument of a Type 2 charstring: the operand that the first stack-clearing operator
// (a stem, hint mask, moveto or endchar) finds below the ones it takes. The charstring is run up
// to that operator, through subroutine calls and the operand arithmetic, and no further.

#include <optional>
#include <string_view>

#include "fonts/cff_structures.hpp"

namespace vorn::font_embedding {

// The subroutines a charstring may call (either may be absent) and the program holding them.
struct CffSubroutines {
  std::string_view program;
  const CffIndex* global = nullptr;
  const CffIndex* local = nullptr;
};

// The steps a charstring may take before its first stack-clearing operator. A well-formed one
// reaches it within the 48 operands of the Type 2 stack and ten nested calls; a charstring that
// has not reached it after this many has no readable width.
inline constexpr std::size_t kMaxCharstringWidthSteps = 4096;

// nominalWidthX + the width argument, or defaultWidthX when the charstring carries none; none
// when the charstring ends, calls a missing subroutine, nests calls beyond ten levels, takes
// more than `kMaxCharstringWidthSteps` steps or uses an operator that no first command may use.
std::optional<double> cff_charstring_width(std::string_view charstring, double nominal_width,
                                           double default_width,
                                           const CffSubroutines& subroutines = {});

}  // namespace vorn::font_embedding
