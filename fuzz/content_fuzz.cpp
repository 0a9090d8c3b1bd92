// Runs the content pre-processing chain and the content parser over arbitrary bytes, as
// content execution runs them on one decoded stream: inline-image cutting, the balance test,
// the raw limit scan, the d0/d1 rewrite, the parser and the operand limit checks. It traps when
// a token range or a rewrite breaks its contract.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/content_parser.hpp"
#include "content/content_syntax.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_tokens(std::string_view content) {
  std::uint64_t cursor = 0;
  while (auto token = vorn::next_content_token(content, cursor)) {
    check(token->start >= cursor && token->start < token->end && token->end <= content.size());
    cursor = token->end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_tokens(input);

  const auto images = vorn::tokenize_inline_images(input);
  const auto ordinary = images.ordinary_content.view();
  check(images.ordinary_content.is_borrowed() == images.images.empty());
  // Every cut image leaves " BI " (4 bytes) for at least the 2 bytes of its BI token.
  check(ordinary.size() <= input.size() + 2 * images.images.size());

  vorn::ContentExecutionSummary summary;
  const bool balanced = vorn::content_syntax_is_balanced(ordinary);
  vorn::inspect_content_syntax_limits(ordinary, vorn::PdfObjectId{1, 0}, "page 1", summary);

  const auto normalized = vorn::normalize_digit_suffixed_operators(ordinary);
  const auto text = normalized.view();
  if (normalized.is_borrowed()) {
    check(text.data() == ordinary.data());
  } else {
    // Each rewrite turns two bytes into one.
    check(text.size() < ordinary.size());
  }

  vorn::ContentParser parser(text);
  std::uint64_t operations = 0;
  while (auto operation = parser.next()) {
    check(!operation->operator_name.empty());
    ++operations;
    for (const auto& operand : operation->operands) {
      vorn::collect_content_object_limit_findings(operand, vorn::PdfObjectId{1, 0}, "page 1/op",
                                                  summary);
    }
  }
  check(operations <= text.size());
  (void)balanced;
  return 0;
}
