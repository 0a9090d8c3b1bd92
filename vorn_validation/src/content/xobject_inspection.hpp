#pragma once

// The XObject inspection: judges every XObject that content used, once per resource key: images
// (/OPI, /Alternates, /Interpolate, depths, JPEG 2000 data), image masks, forms (/OPI, PostScript
// fragments, reference XObjects) and PostScript XObjects. Findings keep the order of
// `ContentExecutionSummary.xobjects` (resource-key order); each XObject adds at most one finding
// to each list, and every finding carries the XObject's object id (none for a direct key).

#include <optional>
#include <string_view>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "content/content_summary.hpp"
#include "document/error.hpp"
#include "document/inspection_need.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::xobject {

// Inspects the XObjects of `content.xobjects`. `NotApplicable` gives the empty summary without
// reading anything. Every resolution uses `max_reference_depth` (`ReferenceDepth` ends the
// inspection). JPEG 2000 data is held to `max_decoded_stream_size`: the raw data of an image whose
// /Filter is the lone name JPXDecode, longer than that, is `ContentDecodeLimit`; for a /Filter
// array, the filters before JPXDecode are undone within that cap (outgrowing it is
// `ContentDecodeLimit`, any other failure of those filters `Parse`) and what they give is read as
// JPEG 2000 data.
PdfResult<XObjectSummary> inspect(const platform::ReaderDocument& document,
                                  const ContentExecutionSummary& content,
                                  const SafetyLimits& limits, InspectionNeed need);

// Whether an image dictionary's /Filter, read without resolving, is the name JPXDecode or an
// array with that name among its direct elements.
bool has_jpx_filter(const platform::PdfDictionary& image);

// The JPEG 2000 data of an image stream that `has_jpx_filter`: the stored data, read in place,
// for the lone name JPXDecode; for an array, what the filters before the first image codec
// give, when that codec is JPXDecode (none when another image codec comes first). Decoded bytes
// are kept in `decoded`, which the answer then views. Errors as `inspect` describes.
PdfResult<std::optional<std::string_view>> jpx_stream_bytes(
    const platform::ReaderDocument& document, const platform::PdfStream& stream,
    std::uint64_t max_decoded_stream_size, std::string& decoded);

}  // namespace vorn::xobject
