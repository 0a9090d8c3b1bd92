#pragma once

// The orchestration of one validation's preparation: the steps that parse the XMP packet sit
// here, above the metadata subsystem: the document summary (`normalize`) and the preparation
// (`prepare_for_validation` and its forms).

#include <cstdint>
#include <optional>
#include <string_view>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/load.hpp"
#include "document/model.hpp"
#include "platform/reader.hpp"

namespace vorn::model {

// The parsed XMP packet of the catalog's /Metadata stream, or why there is none. A decoded
// packet larger than `max_decoded_stream_size` is `XmpDecodeLimit`.
PdfResult<XmpExtraction> extract_xmp(const platform::ReaderDocument& document,
                                     const platform::PdfDictionary* catalog,
                                     const SafetyLimits& limits);

// Condenses a loaded document into its summary (the pieces are in document/summary.hpp). The
// page count is the length of the page list the caller collected; without one it is 0 for a
// document with no catalog and otherwise taken from a walk of the page tree. Fonts are only
// counted when `include_font_summary` is set.
PdfResult<PdfDocument> normalize(const platform::ReaderDocument& document,
                                 const SafetyLimits& limits,
                                 std::optional<std::uint64_t> collected_page_count,
                                 bool include_font_summary);

// Everything a validation needs before the inspections: the raw scan of the input, the document
// as the reader loaded it, the page list and the summary.
PdfResult<ValidationPreparation> prepare_for_validation_with_font_summary(
    std::string_view bytes, const SafetyLimits& limits, bool include_font_summary);
// The exhaustive form (fonts counted) and the lazy form (fonts not counted).
PdfResult<ValidationPreparation> prepare_for_validation(std::string_view bytes,
                                                        const SafetyLimits& limits);
PdfResult<ValidationPreparation> prepare_for_validation_without_font_summary(
    std::string_view bytes, const SafetyLimits& limits);

// `prepare_for_validation_with_font_summary` with another reader (tests inject
// faults with it). Like every form of the preparation it never throws: an exception that
// escapes a step ends in the `Parse` error of `internal_error` (document/internal_error.hpp).
PdfResult<ValidationPreparation> prepare_with_reader(std::string_view bytes,
                                                     const SafetyLimits& limits,
                                                     bool include_font_summary,
                                                     const ReaderLoadFunction& load);

}  // namespace vorn::model
