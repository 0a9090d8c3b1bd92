#pragma once

// The orchestration of one validation's preparation: the steps that parse the XMP packet sit
// here, above the metadata subsystem. `PdfDocument::normalize` and the three
// `PdfDocument::prepare_for_validation*` operations, declared with `PdfDocument`, are defined
// in preparation.cpp beside `model::extract_xmp`.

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

// `PdfDocument::prepare_for_validation_with_font_summary` with another reader (tests inject
// faults with it). Like every form of the preparation it never throws: an exception that
// escapes a step ends in the `Parse` error of `internal_error` (document/internal_error.hpp).
PdfResult<ValidationPreparation> prepare_with_reader(std::string_view bytes,
                                                     const SafetyLimits& limits,
                                                     bool include_font_summary,
                                                     const ReaderLoadFunction& load);

}  // namespace vorn::model
