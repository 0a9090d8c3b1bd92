#pragma once

// Cross-reference entry lines as writers usually put them: the one reading of that shape that
// the raw scan, the offset repair and the reader's own table reading share.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/pdf_bytes.hpp"

namespace vorn::xref_entry {

// The tokens of a cross-reference entry line (without its end of line) written the usual way,
// "oooooooooo ggggg n" or "... f" with single spaces and at most one SPACE after it: the tokens
// any split at TAB, LF, FF, CR and SPACE gives. Nothing for any other line.
inline std::optional<std::array<std::string_view, 3>> usual_tokens(std::string_view line) {
  if ((line.size() != 18 && !(line.size() == 19 && line[18] == ' ')) || line[10] != ' ' ||
      line[16] != ' ' || (line[17] != 'n' && line[17] != 'f'))
    return std::nullopt;
  for (std::size_t i = 0; i < 16; ++i)
    if (i != 10 && !pdf_bytes::is_digit(static_cast<unsigned char>(line[i]))) return std::nullopt;
  return std::array{line.substr(0, 10), line.substr(11, 5), line.substr(17, 1)};
}

}  // namespace vorn::xref_entry
