#pragma once

// Inspectors that are not built yet. Each one already has the name and the inputs the staged run
// calls it with, and answers its empty summary without inspecting anything: rules that read its
// summary find nothing. When an inspector is built, its declaration moves to its own subsystem's
// header and its placeholder leaves engine/pending_inspectors.cpp; nothing else changes.

#include <set>
#include <vector>

#include "content/content_summary.hpp"
#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/inspection_need.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "fonts/font_summary.hpp"
#include "platform/reader.hpp"
#include "structure/feature_summary.hpp"

namespace vorn::icc_based {
// Not yet inspecting.
PdfResult<IccBasedSummary> inspect(const platform::ReaderDocument& document, const ContentExecutionSummary& content,
                                   const SafetyLimits& limits);
}  // namespace vorn::icc_based

namespace vorn::xobject {
// Not yet inspecting.
PdfResult<XObjectSummary> inspect(const platform::ReaderDocument& document, const ContentExecutionSummary& content,
                                  const SafetyLimits& limits, InspectionNeed need);
}  // namespace vorn::xobject

namespace vorn::graphics {
// Not yet inspecting.
PdfResult<GraphicsSummary> inspect(const platform::ReaderDocument& document, const ContentExecutionSummary& content,
                                   const std::vector<PageEntry>& pages, const SafetyLimits& limits);
}  // namespace vorn::graphics
