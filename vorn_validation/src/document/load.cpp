#include "document/load.hpp"

#include <utility>

#include "document/catalog.hpp"
#include "document/repair.hpp"
#include "document/summary.hpp"
#include "document/syntax_inspection.hpp"

namespace vorn::model {

using platform::ReaderDocument;
using platform::ReaderError;
using platform::ReaderLoadOptions;

platform::ReaderLoadOptions strict_load_options(const SafetyLimits& limits) {
  ReaderLoadOptions options;
  options.strict = true;
  options.max_decoded_stream_size = limits.max_decoded_stream_size;
  return options;
}

std::expected<ReaderDocument, ReaderError> load_with_platform_reader(std::string_view bytes,
                                                                    const ReaderLoadOptions& options) {
  return ReaderDocument::load(bytes, options);
}

PdfResult<ReaderDocument> load_document(std::string_view bytes, const SafetyLimits& limits,
                                        const RawScanIndex& raw_scan) {
  return load_document(bytes, limits, raw_scan, load_with_platform_reader);
}

PdfResult<ReaderDocument> load_document(std::string_view bytes, const SafetyLimits& limits,
                                        const RawScanIndex& raw_scan, const ReaderLoadFunction& load) {
  auto loaded = load_document_with_positions(bytes, limits, raw_scan, load);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::move(loaded->document);
}

PdfResult<LoadedDocument> load_document_with_positions(std::string_view bytes, const SafetyLimits& limits,
                                                       const RawScanIndex& raw_scan, const ReaderLoadFunction& load) {
  // The reader allocates per object: a file that declares too many is refused before it runs.
  if (auto within = raw_scan.enforce_object_limit(limits); !within) return std::unexpected(within.error());

  const ReaderLoadOptions strict = strict_load_options(limits);
  ReaderLoadOptions lenient = strict;
  lenient.strict = false;
  const auto is_invalid_object = [](const ReaderError& error) {
    return error.kind == ReaderError::Kind::InvalidIndirectObject;
  };

  // The repaired copy only serves these attempts and is dropped when the load is over.
  const auto repaired = syntax::repair_for_reader(bytes);
  if (repaired) {
    const std::string_view copy = repaired->view();
    if (auto document = load(copy, strict)) return LoadedDocument{std::move(*document), repaired->positions()};
    if (syntax::header_is_offset(bytes)) {
      if (auto document = load(bytes, lenient)) return LoadedDocument{std::move(*document), {}};
      if (auto document = load(copy, lenient)) return LoadedDocument{std::move(*document), repaired->positions()};
      auto document = load(bytes, strict);
      if (document) return LoadedDocument{std::move(*document), {}};
      return std::unexpected(PdfError::parse(std::move(document.error())));
    }
    auto document = load(bytes, strict);
    if (document) return LoadedDocument{std::move(*document), {}};
    if (!is_invalid_object(document.error())) return std::unexpected(PdfError::parse(std::move(document.error())));
    if (auto lenient_document = load(bytes, lenient)) return LoadedDocument{std::move(*lenient_document), {}};
    if (auto lenient_document = load(copy, lenient))
      return LoadedDocument{std::move(*lenient_document), repaired->positions()};
    return std::unexpected(PdfError::parse(std::move(document.error())));
  }

  auto document = load(bytes, strict);
  if (document) return LoadedDocument{std::move(*document), {}};
  if (!is_invalid_object(document.error())) return std::unexpected(PdfError::parse(std::move(document.error())));
  if (auto lenient_document = load(bytes, lenient)) return LoadedDocument{std::move(*lenient_document), {}};
  return std::unexpected(PdfError::parse(std::move(document.error())));
}

PdfResult<void> enforce_object_limit(const ReaderDocument& document, const SafetyLimits& limits) {
  const std::uint64_t count = document.object_count();
  if (count > limits.max_object_count) return std::unexpected(PdfError::too_many_objects(count, limits.max_object_count));
  return {};
}

}  // namespace vorn::model

namespace vorn {

SyntaxSummary ValidationPreparation::with_syntax(std::string_view bytes, const SafetyLimits& limits) const {
  return syntax::inspect(document, raw_scan, bytes, limits, positions);
}

}  // namespace vorn
