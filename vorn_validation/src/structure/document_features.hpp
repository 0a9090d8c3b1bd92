#pragma once

// The document-features inspection: the catalog facts that the profile rules read, with the
// structure tree walk (structure/structure_tree.hpp) and the catalog, page, embedded-file and
// optional-content checks it runs, gathered into one `DocumentFeatureSummary`. It reads the
// loaded document only and keeps its state per call. Errors: `ReferenceDepth` (a reference chain
// too long) and the errors of the walk, the checks and the nested runs of embedded files; missing
// objects and values of the wrong kind never raise an error.

#include <vector>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"
#include "structure/embedded_files.hpp"
#include "structure/feature_summary.hpp"

namespace vorn::document_features {

// The document-level facts, gated by `demand`: the catalog id, /MarkInfo, /ViewerPreferences,
// the structure-tree facts, the catalog flags and /Lang, page boundaries and presentation steps,
// the forbidden catalog entries (structure/catalog_checks.hpp) and the embedded-file,
// associated-file and optional-content facts (structure/embedded_and_optional.hpp).
// `embedded_files` validates embedded PDF files by nested runs.
PdfResult<DocumentFeatureSummary> inspect(const platform::ReaderDocument& document,
                                          const std::vector<PageEntry>& pages,
                                          const SafetyLimits& limits, FeatureDemand demand,
                                          EmbeddedFileValidator& embedded_files);

}  // namespace vorn::document_features
