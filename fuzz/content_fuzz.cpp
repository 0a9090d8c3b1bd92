// Runs the one scan of a content stream and the content parser over its tokens on arbitrary
// bytes, as content execution runs them on one decoded stream, beside the same steps taken as
// separate passes (content_reference.hpp): inline-image cutting, the balance test, the raw limit
// scan, the d0/d1 rewrite and the parser. It traps when a token range breaks its contract, when
// the scan and the passes disagree (images, balance, findings, operations) and when the operand
// limit checks break.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "content/content_parser.hpp"
#include "content/content_scan.hpp"
#include "content/content_syntax.hpp"
#include "content_reference.hpp"

namespace {

using vorn::content_support::collect_content_object_limit_findings;
using vorn::content_support::ContentOperation;
using vorn::content_support::ContentParser;
using vorn::content_support::OwnedContentOperation;
using vorn::content_support::next_content_token;
using vorn::content_support::scan_content;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_tokens(std::string_view content) {
  std::uint64_t cursor = 0;
  while (auto token = next_content_token(content, cursor)) {
    check(token->start >= cursor && token->start < token->end && token->end <= content.size());
    cursor = token->end;
  }
}

bool same_findings(const std::vector<vorn::RuleFailure>& a,
                   const std::vector<vorn::RuleFailure>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].object_id != b[i].object_id || a[i].description != b[i].description) return false;
  }
  return true;
}

// The operation read as views, copied out, against the one the separate passes built.
bool same_operation(const ContentOperation& a, const OwnedContentOperation& b) {
  if (a.operator_name != b.operator_name || a.size() != b.operands.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!vorn::platform::same_value(a[i].to_object(), b.operands[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace reference = vorn::reference;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const vorn::PdfObjectId id{1, 0};
  check_tokens(input);

  const auto images = reference::tokenize_inline_images(input);
  const auto ordinary = images.ordinary_content.view();
  const bool balanced = reference::content_syntax_is_balanced(ordinary);
  vorn::ContentExecutionSummary expected;
  // What is written is judged whether or not the content is balanced.
  reference::inspect_content_syntax_limits(ordinary, id, "page 1", expected);
  const auto normalized = reference::normalize_digit_suffixed_operators(ordinary);

  vorn::ContentExecutionSummary summary;
  const auto scan = scan_content(input, id, "page 1", summary);
  check(scan.images == images.images);
  check(scan.balanced == balanced);
  check(scan.tokens.stored_bytes() <= input.size());
  check(same_findings(summary.overlong_strings, expected.overlong_strings));
  check(same_findings(summary.overlong_strings_pdfa_2, expected.overlong_strings_pdfa_2));
  check(same_findings(summary.overlong_names, expected.overlong_names));
  check(same_findings(summary.underflow_reals_pdfa_2, expected.underflow_reals_pdfa_2));
  check(summary.has_odd_hex_string == expected.has_odd_hex_string);
  check(summary.has_non_hex_character == expected.has_non_hex_character);

  reference::SeparateParser separate(normalized.view());
  ContentParser parser(input, scan.tokens, vorn::unlimited_limits());
  ContentOperation operation;
  OwnedContentOperation separate_operation;
  std::uint64_t operations = 0;
  while (parser.next(operation).value()) {
    check(separate.next(separate_operation) && same_operation(operation, separate_operation));
    check(!operation.operator_name.empty());
    ++operations;
    for (const auto& operand : operation)
      collect_content_object_limit_findings(operand.to_object(), id, "page 1/op", summary);
  }
  check(!separate.next(separate_operation));
  check(operations <= input.size());
  return 0;
}
