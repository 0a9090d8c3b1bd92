#pragma once

#include <string_view>
#include <vector>

#include "engine/rule_frame.hpp"

// Rows of the PDF/UA-1 rules that attach one identifier to one finding list of one summary.
namespace vorn::validation {

// One failure for the whole list, taking its message from the first finding (no label).
template <typename Input>
constexpr RuleRow<Input> ua_located(std::string_view id, std::vector<RuleFailure> Input::*list) {
  return {.id = id, .kind = RuleKind::Located, .profiles = kPdfua1, .findings = pdfua_1_only(list)};
}

// The same, built as a plain aggregate.
template <typename Input>
constexpr RuleRow<Input> ua_aggregate(std::string_view id, std::vector<RuleFailure> Input::*list) {
  return {
      .id = id, .kind = RuleKind::Aggregate, .profiles = kPdfua1, .findings = pdfua_1_only(list)};
}

}  // namespace vorn::validation
