#pragma once

// The colour inspection that runs over what content execution recorded: the device colour spaces
// that content used (first context of each), the ICC profiles of the ICCBased spaces it selected
// (each profile judged once, only its header decoded), DeviceN spaces (colourant count and
// /Colorants, for the selected spaces and for every DeviceN array anywhere in the document) and
// the consistency of Separation spaces that share a colourant name. The DeviceN and Separation
// checks are in devicen_separation.hpp.
//
// Errors end the inspection with no partial summary:
// - `ReferenceDepth`: a colour space, a Separation walk or an equivalence test nested deeper than
//   `max_reference_depth` (or than `content_support::kColorSpaceNestingCeiling`, whatever the
//   limits: `BoundExceeded` naming it), or a reference chain too long; `ReferenceCycle`: a
//   reference chain that leads back into itself (a colour space met again inside itself is
//   walked once round);
// - `IccDecodeLimit`: a profile stream that decodes to more than `max_decoded_stream_size` bytes;
// - `ContentDecodeLimit`: a Separation stream that must be compared and decodes to more than
//   `max_decoded_stream_size` bytes;
// - `UnexpectedObject` "could not decode Separation stream": such a stream whose filters fail.
// Everything else (wrong types, missing objects, dangling references) reads as absent.

#include <cstddef>
#include <cstdint>

#include "content/content_summary.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::icc_based {

// A device colour space that content selected.
enum class DeviceColorSpace : std::uint8_t { Gray = 0, Rgb = 1, Cmyk = 2 };

// Judges the colour spaces of `content` and the DeviceN arrays of `document`. The three DeviceN
// lists come sorted in finding order without repeats; every other list keeps the order of its
// walk. Each Separation finding of a selection counts once per time content made that selection,
// up to `content_support::ContentExecutor::kMaxFindingsPerList` findings.
PdfResult<IccBasedSummary> inspect(const platform::ReaderDocument& document,
                                   const ContentExecutionSummary& content,
                                   const SafetyLimits& limits);

}  // namespace vorn::icc_based
