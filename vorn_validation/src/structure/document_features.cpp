/*
 * Builds the `DocumentFeatureSummary` of one document in a fixed order: the catalog, /MarkInfo and
 * /ViewerPreferences, the structure tree when the demand asks for it, the catalog flags and /Lang,
 * names and optional content, pages, forbidden entries, then file specifications. One
 * `FilespecJudge`, built before the names pass, is handed to both that pass and the later
 * file-specification pass. The first failing step returns its error and the partial summary is
 * dropped. A catalog that does not resolve yields a summary in which only `catalog_id` is set.
 */
#include "structure/document_features.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "document/catalog.hpp"
#include "document/object_resolution.hpp"
#include "structure/catalog_checks.hpp"
#include "structure/embedded_and_optional.hpp"
#include "structure/structure_tree.hpp"

namespace vorn::document_features {

namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// An entry that resolves to a dictionary: its id when written as a reference, and the
// dictionary (a stream does not count).
struct DictionaryEntry {
  // This is none when the entry is written directly.
  std::optional<PdfObjectId> object_id;
  const PdfDictionary* dictionary = nullptr;
};

PdfResult<std::optional<DictionaryEntry>> dictionary_entry(const ReaderDocument& document,
                                                           const PdfDictionary& owner,
                                                           std::string_view key,
                                                           std::uint64_t maximum_depth) {
  const PdfObject* value = owner.find(key);
  // An absent key gives none. A present key gives an entry even when its value is not a
  // dictionary, so callers can tell the two apart.
  if (value == nullptr) return std::optional<DictionaryEntry>();
  DictionaryEntry entry{value->as_reference(), nullptr};
  auto resolved = object_resolution::resolve_optional(document, *value, maximum_depth);
  if (!resolved) return std::unexpected(resolved.error());
  // A dangling reference or a non-dictionary value leaves `dictionary` null but keeps the
  // reference id.
  if (*resolved != nullptr) entry.dictionary = (*resolved)->as_dictionary();
  return entry;
}

}  // namespace

PdfResult<DocumentFeatureSummary> inspect(const ReaderDocument& document,
                                          const std::vector<PageEntry>& pages,
                                          const SafetyLimits& limits, FeatureDemand demand,
                                          EmbeddedFileValidator& embedded_files) {
  DocumentFeatureSummary summary;
  summary.catalog_id = catalog::root_reference_id(document);
  auto catalog = catalog::resolve_catalog(document, limits);
  if (!catalog) return std::unexpected(catalog.error());
  // The catalog id found above is still reported when the catalog itself does not resolve.
  if (!*catalog) return summary;
  const PdfDictionary& root = *(*catalog)->dictionary;
  const std::uint64_t depth = limits.max_reference_depth;

  auto mark_info = dictionary_entry(document, root, "MarkInfo", depth);
  if (!mark_info) return std::unexpected(mark_info.error());
  // A /MarkInfo that is present but not a dictionary still records its id, while
  // `mark_info_is_dictionary` stays false and `marked` and `suspects` keep their defaults.
  if (*mark_info) {
    summary.mark_info_object_id = (*mark_info)->object_id;
    if (const PdfDictionary* dictionary = (*mark_info)->dictionary) {
      summary.mark_info_is_dictionary = true;
      auto marked = object_resolution::resolved_bool(document, *dictionary, "Marked", depth);
      if (!marked) return std::unexpected(marked.error());
      auto suspects = object_resolution::resolved_bool(document, *dictionary, "Suspects", depth);
      if (!suspects) return std::unexpected(suspects.error());
      summary.marked = *marked;
      summary.suspects = *suspects;
    }
  }

  auto preferences = dictionary_entry(document, root, "ViewerPreferences", depth);
  if (!preferences) return std::unexpected(preferences.error());
  if (*preferences) {
    summary.viewer_preferences_object_id = (*preferences)->object_id;
    if (const PdfDictionary* dictionary = (*preferences)->dictionary) {
      summary.viewer_preferences_is_dictionary = true;
      auto display =
          object_resolution::resolved_bool(document, *dictionary, "DisplayDocTitle", depth);
      if (!display) return std::unexpected(display.error());
      summary.display_doc_title = *display;
    }
  }

  // Without one of these demands, `structure_tree` keeps its default, empty lists.
  if (demand.contains_any(FeatureDemand::TAGGED_STRUCTURE | FeatureDemand::STRUCTURE_RULES |
                          FeatureDemand::STRUCTURE_NAMES)) {
    auto tree = inspect_structure_tree(document, root, limits, demand);
    if (!tree) return std::unexpected(tree.error());
    summary.structure_tree = std::move(*tree);
  }

  record_catalog_flags(root, summary);
  // The /Lang findings are computed now but appended only at the end.
  CatalogLanguage catalog_language =
      inspect_catalog_language(document, limits, root, summary.catalog_id);

  // The EmbeddedFiles name tree and optional content.
  FilespecJudge filespecs(document, limits, demand, embedded_files, summary);
  if (auto found =
          inspect_names_and_optional_content(document, root, limits, demand, filespecs, summary);
      !found) {
    return std::unexpected(found.error());
  }

  // Page findings and box errors come before the forbidden-entry checks, so a page error hides any
  // later catalog finding.
  if (auto paged = inspect_pages(document, pages, limits, summary); !paged)
    return std::unexpected(paged.error());
  if (auto forbidden = inspect_forbidden_entries(document, root, limits, summary); !forbidden) {
    return std::unexpected(forbidden.error());
  }

  // The /AF walk and the loop over filespecs.
  if (auto found = inspect_file_specifications(document, root, pages, limits, demand, filespecs);
      !found) {
    return std::unexpected(found.error());
  }

  // The catalog's /Lang finding follows those of the structure elements.
  StructureTreeSummary& tree = summary.structure_tree;
  // Each grammar's finding goes to its own list, after whatever the structure tree walk put there.
  if (catalog_language.pdfa1) tree.language_failures.push_back(std::move(*catalog_language.pdfa1));
  if (catalog_language.pdfa23)
    tree.language_failures_pdfa23.push_back(std::move(*catalog_language.pdfa23));
  if (catalog_language.pdfua1)
    tree.language_failures_pdfua1.push_back(std::move(*catalog_language.pdfua1));
  return summary;
}

}  // namespace vorn::document_features
