#pragma once

// The Unicode-name inspection: font /BaseFont names and Separation or DeviceN colourant names,
// reachable from the resources of every page, whose bytes are not valid UTF-8.

#include <optional>
#include <string_view>
#include <vector>

#include "base/rule_failure.hpp"
#include "document/error.hpp"
#include "document/inspection_need.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"

namespace vorn {

// Font /BaseFont names and Separation or DeviceN colourant names whose bytes are not valid
// UTF-8, sorted by object id (findings without one first), then by description, without
// repeats.
struct UnicodeNameSummary {
  std::vector<RuleFailure> failures;

  friend bool operator==(const UnicodeNameSummary&, const UnicodeNameSummary&) = default;
};

}  // namespace vorn

namespace vorn::unicode_names {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated
// sequence.
bool is_valid_utf8(std::string_view bytes);

// Walks the resources of every page; `NotApplicable` gives the empty summary at once. The
// findings are sorted by object id (none first), then by description, without repeats.
PdfResult<UnicodeNameSummary> inspect(const platform::ReaderDocument& document,
                                      const std::vector<PageEntry>& pages,
                                      const SafetyLimits& limits, InspectionNeed need);

// Adds a finding "a {context} name is not valid UTF-8" when `value`, resolved, is a name whose
// bytes are not valid UTF-8.
PdfResult<void> inspect_name(const platform::ReaderDocument& document,
                             const platform::PdfObject* value, std::optional<PdfObjectId> owner,
                             const SafetyLimits& limits, std::vector<RuleFailure>& failures,
                             std::string_view context);

}  // namespace vorn::unicode_names
