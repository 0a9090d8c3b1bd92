/*
 * Decides whether an embedded file's bytes pass a nested validation. It charges the bytes, then
 * tries PDF/A-1b and, failing that, PDF/A-2b, with one FileState shared by both runs, and
 * remembers the verdict by stream id.
 */
#include "structure/embedded_files.hpp"

#include <array>

namespace vorn::document_features {

PdfResult<bool> EmbeddedFileValidator::conforms(std::optional<PdfObjectId> stream,
                                                std::string_view bytes) {
  if (stream) {
    // A cached verdict returns before the charge, so a stream named again is neither charged nor
    // run again.
    if (const auto known = verdicts_.find(*stream); known != verdicts_.end()) return known->second;
  }
  if (charge_) {
    if (auto charged = charge_(bytes); !charged) return std::unexpected(charged.error());
  }
  bool passed = false;
  FileState kept;
  for (const ValidationProfile profile :
       std::array{ValidationProfile::PdfA1b, ValidationProfile::PdfA2b}) {
    ++nested_runs_;
    const auto answer = run_(bytes, profile, kept);
    // Other nested errors fall through to the next profile as a failure; a safety-limit error
    // returns uncached.
    if (!answer && answer.error().is_safety_limit()) return std::unexpected(answer.error());
    if (answer && *answer) {
      passed = true;
      break;
    }
  }
  if (stream) verdicts_.emplace(*stream, passed);
  return passed;
}

}  // namespace vorn::document_features
