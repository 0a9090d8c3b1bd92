/*
 * Builds everything one validation needs from the raw input bytes. The steps run in order: a size
 * check, a raw syntax scan, loading through a reader function, an object-count limit, page
 * collection, and finally the document summary. Each step returns a PdfResult, and the first error
 * is passed up unchanged, so no later step runs after a failure. extract_xmp splits its problems
 * in two: some end the whole preparation, while others are only recorded as a parse error in the
 * summary. Every public form funnels into prepare_with_reader, which wraps the work in
 * catch_internal_errors.
 */
#include "engine/preparation.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "document/catalog.hpp"
#include "document/internal_error.hpp"
#include "document/load.hpp"
#include "document/object_resolution.hpp"
#include "document/page_tree.hpp"
#include "document/summary.hpp"
#include "metadata/xml_safety.hpp"
#include "metadata/xmp.hpp"

namespace vorn::model {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// With no catalog, or no /Metadata entry in it, the result is an empty extraction that has neither
// an object id nor a parse error.
PdfResult<XmpExtraction> extract_xmp(const ReaderDocument& document, const PdfDictionary* catalog,
                                     const SafetyLimits& limits) {
  XmpExtraction extraction;
  const PdfObject* metadata = catalog != nullptr ? catalog->find("Metadata") : nullptr;
  if (metadata == nullptr) return extraction;
  // The id is recorded before resolution, so it stays set in every later outcome, including the
  // recorded parse errors.
  extraction.object_id = reference_id(*metadata);
  const auto resolved =
      object_resolution::resolve_optional(document, *metadata, limits.max_reference_depth);
  // An error from resolution aborts the caller's preparation. A reference that resolves to nothing
  // (null) is only recorded, and the extraction still succeeds.
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) {
    extraction.parse_error =
        PdfError::unexpected_object("Metadata reference does not resolve to an object").message();
    return extraction;
  }
  const platform::PdfStream* stream = (*resolved)->as_stream();
  if (stream == nullptr) {
    extraction.parse_error = PdfError::unexpected_object("Metadata is not a stream").message();
    return extraction;
  }
  // Only hitting the decoded-size limit aborts, as XmpDecodeLimit. Any other decode failure is
  // kept as a parse error that carries the reader's text.
  auto decoded = document.decode_stream(*stream, limits.max_decoded_stream_size);
  if (!decoded) {
    if (decoded.error().is_size_limit())
      return std::unexpected(PdfError::xmp_decode_limit(decoded.error().text()));
    extraction.parse_error = fmt::format("could not decode XMP stream: {}", decoded.error().text());
    return extraction;
  }
  // A parser error that carries a bound has reached an XML safety ceiling and aborts. Any other
  // parser error keeps its message as the parse error.
  auto parsed = metadata::parse_xmp(*decoded);
  if (parsed) {
    extraction.xmp = std::move(*parsed);
  } else if (const auto& bound = parsed.error().bound) {
    return std::unexpected(xml_safety::ceiling_error(*bound, "the XMP packet"));
  } else {
    extraction.parse_error = std::move(parsed.error().message);
  }
  return extraction;
}

}  // namespace vorn::model

namespace vorn {

// The encryption and trailer facts are filled in first because they are read even when the content
// is unavailable. Every later step returns on its first error.
PdfResult<PdfDocument> model::normalize(const platform::ReaderDocument& document,
                                        const SafetyLimits& limits,
                                        std::optional<std::uint64_t> collected_page_count,
                                        bool include_font_summary) {
  PdfDocument summary;
  summary.catalog_reference = catalog::root_reference_id(document);
  const auto status = model::encryption_status(document);
  summary.encrypted = status.encrypted();
  summary.encryption_permissions = model::encryption_permissions(document);
  summary.encryption_dictionary_object = model::encryption_dictionary_object(document);
  summary.trailer_keys = model::trailer_keys(document);
  summary.trailer_id = model::extract_trailer_id(document);

  // On this early return, catalog_present, info, metadata, XMP, output intents, page count and
  // fonts all keep their defaults. Only version and object_count are set, and they are set on both
  // paths.
  if (status.trailer_encrypt) {
    // The content could not be decrypted: nothing of it is read.
    summary.encrypted_content_unavailable = true;
    summary.version = document.version();
    summary.object_count = document.object_count();
    return summary;
  }

  // A missing catalog is not an error. catalog_dictionary is then null, and each extractor below
  // receives that null.
  const auto catalog = catalog::resolve_catalog(document, limits.max_reference_depth);
  if (!catalog) return std::unexpected(catalog.error());
  summary.catalog_present = catalog->has_value();
  const platform::PdfDictionary* catalog_dictionary = *catalog ? (*catalog)->dictionary : nullptr;

  auto info = model::extract_info(document, limits);
  if (!info) return std::unexpected(info.error());
  summary.info = std::move(info->info);
  summary.info_object = info->object_id;

  auto metadata = model::inspect_catalog_metadata(document, catalog_dictionary, limits);
  if (!metadata) return std::unexpected(metadata.error());
  summary.catalog_metadata = *metadata;

  auto xmp = model::extract_xmp(document, catalog_dictionary, limits);
  if (!xmp) return std::unexpected(xmp.error());
  summary.xmp = std::move(xmp->xmp);
  summary.xmp_object = xmp->object_id;
  summary.xmp_parse_error = std::move(xmp->parse_error);

  auto intents = model::extract_output_intents(document, catalog_dictionary, limits);
  if (!intents) return std::unexpected(intents.error());
  summary.output_intents_summary = std::move(*intents);

  // A count from the caller is used even when it is 0, so the page tree is not walked a second
  // time. With neither a count nor a catalog, page_count keeps its default.
  if (collected_page_count) {
    summary.page_count = *collected_page_count;
  } else if (catalog_dictionary != nullptr) {
    const auto pages = page_tree::collect_pages(document, *catalog_dictionary, limits);
    if (!pages) return std::unexpected(pages.error());
    summary.page_count = pages->size();
  }

  summary.version = document.version();

  if (include_font_summary) {
    const auto fonts = model::summarize_fonts(document, limits);
    if (!fonts) return std::unexpected(fonts.error());
    summary.fonts = *fonts;
  }

  summary.object_count = document.object_count();
  return summary;
}

namespace {

// The object limit is enforced before any catalog or page work. A trailer-encrypted document gets
// no page list, and normalize then records only its encryption facts.
PdfResult<ValidationPreparation> prepare(std::string_view bytes, const SafetyLimits& limits,
                                         bool include_font_summary,
                                         const model::ReaderLoadFunction& load) {
  // Checked before scanning, so oversized input is never parsed at all.
  if (bytes.size() > limits.max_input_size) {
    return std::unexpected(PdfError::input_too_large(bytes.size(), limits.max_input_size));
  }
  // The raw scan comes first because loading takes it as input. The scan itself is moved into the
  // result at the end.
  auto raw_scan = syntax::scan_raw_index(bytes, limits);
  if (!raw_scan) return std::unexpected(raw_scan.error());
  auto loaded = model::load_document_with_positions(bytes, limits, *raw_scan, load);
  if (!loaded) return std::unexpected(loaded.error());
  // The pointer refers into `loaded`; its pointee is moved into the result only after the last
  // use.
  auto* document = &loaded->document;
  if (auto within = model::enforce_object_limit(*document, limits); !within)
    return std::unexpected(within.error());

  std::optional<std::vector<PageEntry>> pages;
  std::optional<std::uint64_t> page_count;
  // For a trailer-encrypted document, both `pages` and `page_count` stay empty.
  if (!model::encryption_status(*document).trailer_encrypt) {
    const auto catalog = catalog::resolve_catalog(*document, limits.max_reference_depth);
    if (!catalog) return std::unexpected(catalog.error());
    if (*catalog) {
      auto collected = page_tree::collect_pages(*document, *(*catalog)->dictionary, limits);
      if (!collected) return std::unexpected(collected.error());
      pages = std::move(*collected);
    } else {
      // A document without a catalog gets an empty page list, so page_count becomes 0 and
      // normalize does not try to walk a page tree.
      pages.emplace();
    }
    page_count = pages->size();
  }

  // Passing the collected count lets normalize skip its own walk of the page tree.
  auto normalized = model::normalize(*document, limits, page_count, include_font_summary);
  if (!normalized) return std::unexpected(normalized.error());
  // This is called after normalize, the last step here that reads the document, and before the
  // document is moved into the result.
  document->objects().let_go();
  return ValidationPreparation{std::move(*document), std::move(pages), std::move(*normalized),
                               std::move(*raw_scan), std::move(loaded->positions)};
}

}  // namespace

// Any exception that escapes a step of prepare is turned into an error result here, so none of the
// public forms throws.
PdfResult<ValidationPreparation> model::prepare_with_reader(std::string_view bytes,
                                                            const SafetyLimits& limits,
                                                            bool include_font_summary,
                                                            const ReaderLoadFunction& load) {
  return catch_internal_errors([&] { return prepare(bytes, limits, include_font_summary, load); });
}

PdfResult<ValidationPreparation> model::prepare_for_validation_with_font_summary(
    std::string_view bytes, const SafetyLimits& limits, bool include_font_summary) {
  // The production path, which loads through the platform reader.
  return model::prepare_with_reader(bytes, limits, include_font_summary,
                                    model::load_with_platform_reader);
}

PdfResult<ValidationPreparation> model::prepare_for_validation(std::string_view bytes,
                                                               const SafetyLimits& limits) {
  return prepare_for_validation_with_font_summary(bytes, limits, true);
}

PdfResult<ValidationPreparation> model::prepare_for_validation_without_font_summary(
    std::string_view bytes, const SafetyLimits& limits) {
  return prepare_for_validation_with_font_summary(bytes, limits, false);
}

}  // namespace vorn
