/*
 * Finds where a literal string closes by scanning plain runs, counting nested parentheses and
 * skipping escaped bytes.
 */
#include "content/content_lexer.hpp"

namespace vorn::content_support {

namespace content_lexing {

LiteralStringEnd literal_string_end(std::string_view content, std::uint64_t position) {
  std::uint64_t depth = 1;
  ++position;
  for (bool first_run = true; position < content.size(); first_run = false) {
    position = pdf_tokens::literal_plain_run_end(content, position);
    if (position == content.size()) break;
    const auto byte = content[position];
    if (byte == '\\') {
      // A trailing backslash steps past the end, ending the loop unclosed.
      position += 2;
      continue;
    }
    ++position;
    if (byte == '(') {
      ++depth;
    } else if (byte == ')' && --depth == 0) {
      // Plain only when the first run reaches the closing parenthesis directly.
      return {position, first_run};
    }
  }
  return {};
}

}  // namespace content_lexing

}  // namespace vorn::content_support
