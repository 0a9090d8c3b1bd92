#pragma once

// The catalog and page checks of the document-features inspection: the catalog flags and its
// /Lang, page boundaries and presentation steps, and the catalog entries
// that archival files must not carry (/Requirements, /AlternatePresentations, /NeedsRendering,
// /Perms keys, digest keys of signature references under DocMDP, /XFA).
//
// "Present and non-null" means `object_resolution::contains_key`: the key is in the dictionary
// itself with a direct value other than null. Values are resolved within `max_reference_depth`;
// a missing target reads as absent. Errors: `ReferenceDepth` (a chain too deep, or a /Parent
// chain longer than `max_reference_depth` while looking up a page box) and `ReferenceCycle` (a
// reference chain that leads back into itself).

#include <optional>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"
#include "structure/feature_summary.hpp"

namespace vorn::document_features {

// Sets `catalog_contains_lang`, `catalog_has_acro_form` and `catalog_has_action_candidates` from
// the catalog's own keys. Never fails.
void record_catalog_flags(const platform::PdfDictionary& catalog, DocumentFeatureSummary& summary);

// The catalog's /Lang judged by each of the three tag grammars, context "document catalog".
struct CatalogLanguage {
  std::optional<RuleFailure> pdfa1;
  std::optional<RuleFailure> pdfa23;
  std::optional<RuleFailure> pdfua1;
};
CatalogLanguage inspect_catalog_language(const platform::ReaderDocument& document,
                                         const SafetyLimits& limits,
                                         const platform::PdfDictionary& catalog,
                                         std::optional<PdfObjectId> catalog_id);

// What a page boundary is worth: none found, an element that is not a number (not judged), or
// a width and height both within [3, 14400] (valid) or not (invalid: also a value that is not an
// array of four).
enum class BoundarySize { Absent, Unjudged, Valid, Invalid };

// The box under `key` ("MediaBox", "CropBox", ...) of a page: the value of the first node on
// its /Parent chain, the page first, that has the key, judged in 32-bit floating point (a chain
// that loops is climbed once round). More than `max_reference_depth` /Parent steps is
// `ReferenceDepth`.
PdfResult<BoundarySize> page_boundary_size(const platform::ReaderDocument& document,
                                           const platform::PdfDictionary& page,
                                           std::string_view key, const SafetyLimits& limits);

// Per page of `pages`, numbered from 1 (a page whose dictionary cannot be found still counts):
// /PresSteps, then the five boxes in the order MediaBox, CropBox, BleedBox, TrimBox, ArtBox.
// Findings name the page and carry its id (none for a direct page). What is read for a page is
// let go when it is done (`page_tree::PageReads::LetGoEachPage`).
PdfResult<void> inspect_pages(const platform::ReaderDocument& document,
                              const std::vector<PageEntry>& pages, const SafetyLimits& limits,
                              DocumentFeatureSummary& summary);

// The forbidden catalog entries, in this order: /Requirements, /AlternatePresentations of the
// name dictionary (/Names resolved to a dictionary, a stream does not count), /NeedsRendering (any
// direct value but null and false), digest keys of signature references when /Perms holds /DocMDP
// (one pass over every object), /Perms keys other than UR3 and DocMDP, the AcroForm's /XFA.
PdfResult<void> inspect_forbidden_entries(const platform::ReaderDocument& document,
                                          const platform::PdfDictionary& catalog,
                                          const SafetyLimits& limits,
                                          DocumentFeatureSummary& summary);

}  // namespace vorn::document_features
