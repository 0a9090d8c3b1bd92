#pragma once

#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::content_support {

// The resource dictionary of a page: the /Resources value of the first node on the /Parent
// chain (the page itself first) that has one, resolved. Null when that value is not a
// dictionary, its target is missing, or no node has /Resources. Errors: `ReferenceDepth`
// carrying `max_reference_depth` for a /Parent cycle or a chain of more than
// `max_reference_depth` parent links, and the reference-depth error of resolving the value.
// The result points into `page` or into `document`.
PdfResult<const platform::PdfDictionary*> inherited_page_resources(const platform::ReaderDocument& document,
                                                                   const platform::PdfDictionary& page,
                                                                   const SafetyLimits& limits);

}  // namespace vorn::content_support
