/*
 * Turns lexed content-stream tokens into `ContentToken`s, judges operand values against the PDF/A
 * integer, real and string-length limits, and records each finding in a `ContentExecutionSummary`.
 * `next_content_token` wraps `lex_content_token`: it decodes names and views bare words in place.
 * `collect_content_object_limit_findings` walks an operand with its containers and appends
 * findings under a context built on demand. The remaining helpers test names against the
 * inline-image filter set and the standard rendering intents. They also print reals in their
 * shortest fixed form, at float or double precision, for the finding texts.
 */
#include "content/content_syntax.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <utility>

#include "base/object_limits.hpp"
#include "base/pdf_tokens.hpp"
#include "base/rule_failure.hpp"
#include "content/content_tokens.hpp"

namespace vorn::content_support {
namespace {

void add_finding(std::vector<RuleFailure>& list, std::optional<PdfObjectId> object_id,
                 std::string description) {
  list.push_back(RuleFailure{object_id, std::move(description)});
}

}  // namespace

std::string decode_pdf_name(std::string_view raw) {
  return *pdf_tokens::decoded_name(raw, pdf_tokens::NameEscapes::ReadAsNumber);
}

std::optional<ContentToken> next_content_token(std::string_view content, std::uint64_t cursor) {
  const auto token = lex_content_token(content, cursor);
  if (!token) return std::nullopt;
  const auto start = token->start;
  switch (token->kind) {
    case ContentTokenKind::Name:
      // The name's bytes start after the solidus and are decoded through
      // `pdf_tokens::decoded_name`, so the token holds the decoded name rather than the bytes as
      // written.
      return ContentToken{
          ContentToken::Name{decode_pdf_name(content.substr(start + 1, token->end - start - 1))},
          start, token->end};
    case ContentTokenKind::Word:
      // A bare word is a view into `content`, not a copy, so the token must not outlive the stream
      // bytes.
      return ContentToken{ContentToken::Bare{content.substr(start, token->end - start)}, start,
                          token->end};
    case ContentTokenKind::OpenArray: return ContentToken{ContentToken::OpenArray{}, start, start + 1};
    case ContentTokenKind::CloseArray:
      return ContentToken{ContentToken::CloseArray{}, start, start + 1};
    case ContentTokenKind::CloseDictionary: return ContentToken{ContentToken::Other{}, start, start + 1};
    // Any other kind becomes `Other` over its whole lexed extent, so a caller that moves its
    // cursor to `end` resumes after it.
    default: return ContentToken{ContentToken::Other{}, start, token->end};
  }
}

void collect_content_object_limit_findings(const platform::PdfObject& operand,
                                           std::optional<PdfObjectId> object_id,
                                           std::string_view context,
                                           ContentExecutionSummary& summary) {
  // An empty leaf leaves the context as `context_base` unchanged.
  collect_content_object_limit_findings(operand, object_id, context, {}, summary);
}

void collect_content_object_limit_findings(const platform::PdfObject& operand,
                                           std::optional<PdfObjectId> object_id,
                                           std::string_view context_base, std::string_view leaf,
                                           ContentExecutionSummary& summary) {
  using Kind = platform::PdfObject::Kind;
  std::optional<std::string> made;
  // The context string is formatted only when the first finding needs it, and is then reused. An
  // operand with no findings costs no formatting. For example, base "page 1" with leaf "Tf" gives
  // "page 1/Tf".
  const auto context = [&]() -> const std::string& {
    if (!made) {
      made = leaf.empty() ? std::string(context_base) : fmt::format("{}/{}", context_base, leaf);
    }
    return *made;
  };
  // Containers are walked with an explicit stack of values still to examine, kept in order.
  std::vector<const platform::PdfObject*> pending{&operand};
  // The explicit stack keeps deep nesting off the call stack. Children are pushed in reverse so
  // that findings come out in the order the values appear in their containers.
  while (!pending.empty()) {
    const auto* value = pending.back();
    pending.pop_back();
    switch (value->kind()) {
      case Kind::Integer: {
        const auto integer = *value->as_integer();
        if (object_limits::integer_out_of_range(integer)) {
          add_finding(summary.out_of_range_integers, object_id,
                      fmt::format("{} contains integer value {} outside the PDF/A range", context(),
                                  integer));
        }
        break;
      }
      case Kind::Real: {
        const double real = *value->as_real();
        // The PDF/A-1 check is made in single precision, and the value is printed as the float it
        // narrows to. A real of 0.1 prints as 0.1 through the float overload, whereas that float
        // widened back to double would print as 0.10000000149011612.
        if (object_limits::out_of_range_in_single_precision(real)) {
          add_finding(summary.out_of_range_reals, object_id,
                      fmt::format("{} contains real value {} outside the PDF/A-1 range", context(),
                                  format_shortest_decimal(static_cast<float>(real))));
        }
        // The PDF/A-2/3 judgement uses the full double and prints it at double precision.
        if (object_limits::judge_real(real).out_of_range_pdfa_2) {
          add_finding(summary.out_of_range_reals_pdfa_2, object_id,
                      fmt::format("{} contains real value {} outside the PDF/A-2/3 range",
                                  context(), format_shortest_decimal(real)));
        }
        break;
      }
      case Kind::String: {
        const auto size = value->as_string()->size();
        // One length is judged against both limits, so a string may land in either list, both or
        // neither.
        const auto verdict = object_limits::judge_string_length(size);
        if (verdict.overlong) {
          add_finding(summary.overlong_strings, object_id,
                      fmt::format("{} contains a string of {} bytes", context(), size));
        }
        if (verdict.overlong_pdfa_2) {
          add_finding(summary.overlong_strings_pdfa_2, object_id,
                      fmt::format("{} contains a string of {} bytes", context(), size));
        }
        break;
      }
      case Kind::Array: {
        const auto& items = *value->as_array();
        for (auto it = items.rbegin(); it != items.rend(); ++it) pending.push_back(&*it);
        break;
      }
      case Kind::Dictionary: {
        const auto& entries = value->as_dictionary()->entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) pending.push_back(&it->value);
        break;
      }
      default: break;
    }
  }
}

bool is_pdfa2_inline_filter(std::string_view name) {
  // These are the abbreviated and full names of the same six filters. Any other name, LZW and
  // LZWDecode among them, is outside the set. Matching is exact and case-sensitive.
  return name == "AHx" || name == "A85" || name == "Fl" || name == "RL" || name == "DCT" ||
         name == "CCF" || name == "ASCIIHexDecode" || name == "ASCII85Decode" ||
         name == "FlateDecode" || name == "RunLengthDecode" || name == "DCTDecode" ||
         name == "CCITTFaxDecode";
}

bool is_standard_rendering_intent(std::string_view intent) {
  // The match against the four standard intents is exact and case-sensitive, so any other spelling
  // counts as non-standard.
  return intent == "Perceptual" || intent == "Saturation" || intent == "RelativeColorimetric" ||
         intent == "AbsoluteColorimetric";
}

namespace {

template <typename T>
std::string shortest_decimal(T value) {
  // These cases are spelled here, because `to_chars` would write lower-case nan.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The longest plain form of a double is the smallest denormal: about 330 characters.
  char buffer[400];
  // Fixed format without a precision gives the fewest digits that read back to the same value,
  // with no exponent. For example, 1e20 prints as 100000000000000000000.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

}  // namespace

// Overload resolution picks the precision: a double prints every digit needed to identify the
// double, and a float prints the shortest form at single precision.
std::string format_shortest_decimal(double value) { return shortest_decimal(value); }
std::string format_shortest_decimal(float value) { return shortest_decimal(value); }

}  // namespace vorn::content_support
