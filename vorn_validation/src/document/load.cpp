#include "document/load.hpp"

#include <utility>

#include "document/catalog.hpp"
#include "document/internal_error.hpp"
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

namespace {

PdfResult<ValidationPreparation> prepare(std::string_view bytes, const SafetyLimits& limits, bool include_font_summary,
                                         const model::ReaderLoadFunction& load) {
  if (bytes.size() > limits.max_input_size) {
    return std::unexpected(PdfError::input_too_large(bytes.size(), limits.max_input_size));
  }
  auto raw_scan = syntax::scan_raw_index(bytes, limits);
  if (!raw_scan) return std::unexpected(raw_scan.error());
  auto loaded = model::load_document_with_positions(bytes, limits, *raw_scan, load);
  if (!loaded) return std::unexpected(loaded.error());
  auto* document = &loaded->document;
  if (auto within = model::enforce_object_limit(*document, limits); !within) return std::unexpected(within.error());

  std::optional<std::vector<PageEntry>> pages;
  std::optional<std::uint64_t> page_count;
  if (!model::encryption_status(*document).trailer_encrypt) {
    const auto catalog = catalog::resolve_catalog(*document, limits.max_reference_depth);
    if (!catalog) return std::unexpected(catalog.error());
    if (*catalog) {
      auto collected = page_tree::collect_pages(*document, *(*catalog)->dictionary, limits);
      if (!collected) return std::unexpected(collected.error());
      pages = std::move(*collected);
    } else {
      pages.emplace();
    }
    page_count = pages->size();
  }

  auto normalized = PdfDocument::normalize(*document, limits, page_count, include_font_summary);
  if (!normalized) return std::unexpected(normalized.error());
  return ValidationPreparation{std::move(*document), std::move(pages), std::move(*normalized), std::move(*raw_scan),
                               std::move(loaded->positions)};
}

}  // namespace

PdfResult<ValidationPreparation> model::prepare_with_reader(std::string_view bytes, const SafetyLimits& limits,
                                                            bool include_font_summary,
                                                            const ReaderLoadFunction& load) {
  return catch_internal_errors([&] { return prepare(bytes, limits, include_font_summary, load); });
}

PdfResult<ValidationPreparation> PdfDocument::prepare_for_validation_with_font_summary(std::string_view bytes,
                                                                                       const SafetyLimits& limits,
                                                                                       bool include_font_summary) {
  return model::prepare_with_reader(bytes, limits, include_font_summary, model::load_with_platform_reader);
}

SyntaxSummary ValidationPreparation::with_syntax(std::string_view bytes, const SafetyLimits& limits) const {
  return syntax::inspect(document, raw_scan, bytes, limits, positions);
}

PdfResult<ValidationPreparation> PdfDocument::prepare_for_validation(std::string_view bytes, const SafetyLimits& limits) {
  return prepare_for_validation_with_font_summary(bytes, limits, true);
}

PdfResult<ValidationPreparation> PdfDocument::prepare_for_validation_without_font_summary(std::string_view bytes,
                                                                                          const SafetyLimits& limits) {
  return prepare_for_validation_with_font_summary(bytes, limits, false);
}

}  // namespace vorn
