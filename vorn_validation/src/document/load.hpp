#pragma once

// Preparing one validation: the raw scan of the input, the load through the PDF reader (on the
// input or on a repaired private copy), the page list and the document summary.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/model.hpp"
#include "document/page_tree.hpp"
#include "document/position_map.hpp"
#include "document/syntax_scan.hpp"
#include "document/syntax_summary.hpp"
#include "platform/reader.hpp"

namespace vorn {

// The prepared state of one validation. The input bytes stay with the caller, who keeps them
// while the preparation lives: the document views the data of its streams in them.
struct ValidationPreparation {
  // The document as the reader loaded it.
  platform::ReaderDocument document;
  // The flat page list; absent for an encrypted document whose content is unavailable.
  std::optional<std::vector<PageEntry>> pages;
  // The document summary.
  PdfDocument normalized;
  // The raw file structure of the unrepaired input.
  RawScanIndex raw_scan;
  // Maps the reader's positions (cross-reference offsets, stream data starts) to input
  // positions: the identity when the reader loaded the input, the repairs' shifts when it
  // loaded the repaired copy.
  PositionMap positions{};

  // The syntax inspection of the input `bytes` this preparation was made from; only
  // `max_object_count` and `max_reference_depth` of `limits` are read.
  SyntaxSummary with_syntax(std::string_view bytes, const SafetyLimits& limits) const;
};

}  // namespace vorn

namespace vorn::model {

// One load attempt of the reader: bytes and options in, a document or the reader's error out.
using ReaderLoadFunction =
    std::function<std::expected<platform::ReaderDocument, platform::ReaderError>(
        std::string_view bytes, const platform::ReaderLoadOptions& options)>;

// The PDF reader of the platform, as a `ReaderLoadFunction`.
std::expected<platform::ReaderDocument, platform::ReaderError> load_with_platform_reader(
    std::string_view bytes, const platform::ReaderLoadOptions& options);

// The strict load options of a validation; the lenient ones differ only in `strict`.
platform::ReaderLoadOptions strict_load_options(const SafetyLimits& limits);

// Loads the input through the PDF reader. The raw object estimate is checked first; then the
// reader is tried on the input and on a repaired copy, strictly and leniently, in a fixed
// order, and the first success wins. When all attempts fail, the error is `Parse` carrying the
// reader's error of the strict load of the input. A document loaded from the input views its
// stream data there (`ReaderLoadOptions::view_input`): `bytes` must outlive it.
PdfResult<platform::ReaderDocument> load_document(std::string_view bytes,
                                                  const SafetyLimits& limits,
                                                  const RawScanIndex& raw_scan);
// The same with another reader (tests record the attempts with it).
PdfResult<platform::ReaderDocument> load_document(std::string_view bytes,
                                                  const SafetyLimits& limits,
                                                  const RawScanIndex& raw_scan,
                                                  const ReaderLoadFunction& load);

// A loaded document with the map from the positions of the bytes it was loaded from to input
// positions.
struct LoadedDocument {
  platform::ReaderDocument document;
  PositionMap positions{};
};
// `load_document` that also tells where the loaded bytes stood in the input.
PdfResult<LoadedDocument> load_document_with_positions(std::string_view bytes,
                                                       const SafetyLimits& limits,
                                                       const RawScanIndex& raw_scan,
                                                       const ReaderLoadFunction& load);

// Fails with `TooManyObjects` when the loaded document has more than `max_object_count` objects.
PdfResult<void> enforce_object_limit(const platform::ReaderDocument& document,
                                     const SafetyLimits& limits);

}  // namespace vorn::model
