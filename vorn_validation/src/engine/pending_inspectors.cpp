#include "engine/pending_inspectors.hpp"

// Placeholders of the inspectors not built yet: every one answers its empty summary without
// looking at the document.

namespace vorn::icc_based {
PdfResult<IccBasedSummary> inspect(const platform::ReaderDocument&, const ContentExecutionSummary&,
                                   const SafetyLimits&) {
  return IccBasedSummary{};
}
}  // namespace vorn::icc_based

namespace vorn::xobject {
PdfResult<XObjectSummary> inspect(const platform::ReaderDocument&, const ContentExecutionSummary&, const SafetyLimits&,
                                  InspectionNeed) {
  return XObjectSummary{};
}
}  // namespace vorn::xobject

namespace vorn::graphics {
PdfResult<GraphicsSummary> inspect(const platform::ReaderDocument&, const ContentExecutionSummary&,
                                   const std::vector<PageEntry>&, const SafetyLimits&) {
  return GraphicsSummary{};
}
}  // namespace vorn::graphics
