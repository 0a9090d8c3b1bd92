#pragma once

// DeviceN and Separation colour spaces, for the colour inspection (icc_based.hpp): the colourant
// count and the /Colorants of DeviceN arrays, judged for the spaces that content selected and for
// every DeviceN array anywhere in the document, and the consistency of Separation spaces that
// share a colourant name.
//
// Errors: `ReferenceDepth` (or `BoundExceeded` naming the colour-space nesting ceiling) for a
// walk nested too deep, and the errors of resolution; for a Separation stream
// that must be compared, `ContentDecodeLimit` when it decodes to more than
// `max_decoded_stream_size` bytes and `UnexpectedObject` "could not decode Separation stream"
// when its filters fail. Everything else (wrong types, missing objects) reads as absent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "content/content_summary.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::devicen_separation {

// The elements of a DeviceN array: the number of elements of its colourant-name array (position
// 1, resolved); 0 when there is none or it is not an array. Errors: `ReferenceDepth`.
PdfResult<std::size_t> devicen_component_count(const platform::ReaderDocument& document,
                                               const platform::PdfArray& devicen,
                                               const SafetyLimits& limits);

// The names Cyan, Magenta, Yellow and Black.
bool is_process_colorant(const platform::PdfObject& object);

// Whether every colourant of a DeviceN array is a process colourant or a key of the /Colorants
// dictionary of its attributes (position 4). True when there are no names to check. Errors:
// `ReferenceDepth`.
PdfResult<bool> devicen_colorants_present(const platform::ReaderDocument& document,
                                          const platform::PdfArray& devicen,
                                          const SafetyLimits& limits);

// The lists of the document-wide DeviceN scan.
struct DeviceNFindings {
  std::vector<RuleFailure> components;
  std::vector<RuleFailure> components_pdfa2;
  std::vector<RuleFailure> colorants;
};

// Appends the findings of one DeviceN array. `subject` begins the texts of a selected space (its
// context); the scan passes none and its own texts.
PdfResult<void> judge_devicen(const platform::ReaderDocument& document,
                              const platform::PdfArray& devicen, const SafetyLimits& limits,
                              const std::optional<std::string>& subject,
                              std::optional<PdfObjectId> holder, DeviceNFindings& out);

// Every DeviceN array of the document, once per holding object. Each object of the table is
// walked once as its own holder; references are not followed (the object they lead to is walked
// as its own holder), nesting is walked with an explicit work list, and stream data is never
// read.
PdfResult<DeviceNFindings> inspect_all_devicen_components(const platform::ReaderDocument& document,
                                                          const SafetyLimits& limits);

// Separation spaces that share a colourant name must carry equivalent alternate spaces and tint
// transforms; the first occurrence of each name is the reference for every later one. The
// selections are walked in order; each inconsistency found in a selection counts once per time
// content made it, up to `content_support::ContentExecutor::kMaxFindingsPerList` findings.
PdfResult<std::vector<RuleFailure>> inconsistent_separations(
    const platform::ReaderDocument& document, const std::vector<SelectedColorSpace>& selections,
    const SafetyLimits& limits);

}  // namespace vorn::devicen_separation
