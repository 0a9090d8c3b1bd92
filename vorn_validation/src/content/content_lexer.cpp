#include "content/content_lexer.hpp"

namespace vorn::content_support {

namespace content_lexing {

std::optional<std::uint64_t> literal_string_close(std::string_view content, std::uint64_t position) {
  std::uint64_t depth = 1;
  ++position;
  while (position < content.size()) {
    position = pdf_tokens::literal_plain_run_end(content, position);
    if (position == content.size()) break;
    const auto byte = content[position];
    if (byte == '\\') {
      position += 2;
      continue;
    }
    ++position;
    if (byte == '(') {
      ++depth;
    } else if (byte == ')' && --depth == 0) {
      return position;
    }
  }
  return std::nullopt;
}

}  // namespace content_lexing

}  // namespace vorn::content_support
