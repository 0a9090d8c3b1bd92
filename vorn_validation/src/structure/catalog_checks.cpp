/*
 * Turns the catalog and each page into findings appended to the lists of a
 * `DocumentFeatureSummary`. `record_catalog_flags` reads only the catalog's own keys. The other
 * entry points resolve references within `max_reference_depth` and return the first error they
 * meet, after keeping any findings already appended. Page boxes are found by
 * `object_resolution::walk_inherited` climbing the /Parent chain, then judged by `judge_box` in
 * single precision. The signature-reference search runs only when /Perms resolves to a dictionary
 * holding /DocMDP. Optional reads go through `tolerant_entry`, which turns every error into
 * absence, while the other reads pass their errors on.
 */
#include "structure/catalog_checks.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "document/language.hpp"
#include "document/object_resolution.hpp"

namespace vorn::document_features {

namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

using object_resolution::contains_key;

// A number of a box as the 32-bit value a viewer would hold: integers converted, reals narrowed
// (beyond the float range they become infinite rather than undefined).
std::optional<float> box_coordinate(const PdfObject& value) {
  // Converting an int64 to float is defined for every value: a large integer such as 2^24 + 1
  // rounds to the nearest float.
  if (auto integer = value.as_integer()) return static_cast<float>(*integer);
  if (auto real = value.as_real()) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(*real)) return std::numeric_limits<float>::quiet_NaN();
    // Narrowing a double outside the float range is undefined, so it is clamped: 1e39 becomes
    // +infinity, and the resulting infinite width then fails the 14400 bound.
    if (*real > kMax) return std::numeric_limits<float>::infinity();
    if (*real < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(*real);
  }
  // Any value that both `as_integer` and `as_real` refuse ends here, and `judge_box` reads it as
  // Unjudged.
  return std::nullopt;
}

BoundarySize judge_box(const PdfObject& box) {
  const auto* array = box.as_array();
  // The shape is checked before any element is read, so a three-element array is Invalid even if
  // it holds non-numbers.
  if (array == nullptr || array->size() != 4) return BoundarySize::Invalid;
  std::array<float, 4> corners{};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const auto coordinate = box_coordinate((*array)[i]);
    // The first non-number element makes the whole box Unjudged, even when the other corners alone
    // would be an invalid size.
    if (!coordinate) return BoundarySize::Unjudged;
    corners[i] = *coordinate;
  }
  // `fabs` accepts corners given in either order: [0 0 612 792] gives 612 by 792 (Valid), and [10
  // 10 11 800] gives a width of 1 (Invalid).
  const float width = std::fabs(corners[2] - corners[0]);
  const float height = std::fabs(corners[3] - corners[1]);
  // Written so that a NaN side fails.
  const auto fits = [](float side) { return side >= 3.0F && side <= 14400.0F; };
  return fits(width) && fits(height) ? BoundarySize::Valid : BoundarySize::Invalid;
}

// A key counts as soon as `find` returns an entry, without the value check that `contains_key`
// makes.
bool has_any_key(const PdfDictionary& dictionary, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (dictionary.find(key) != nullptr) return true;
  }
  return false;
}

// `resolved_entry` read tolerantly: every error reads as absent.
const PdfObject* tolerant_entry(const ReaderDocument& document, const PdfDictionary& owner,
                                std::string_view key, std::uint64_t depth) {
  // A depth error or a cycle reads the same as a missing key.
  auto value = object_resolution::resolved_entry(document, owner, key, depth);
  return value ? *value : nullptr;
}

// Signature references that carry a digest key while the permissions hold DocMDP: one finding
// per offending reference, with the id of the object whose /Reference array holds it.
PdfResult<void> inspect_signature_references(const ReaderDocument& document, std::uint64_t depth,
                                             std::vector<RuleFailure>& findings) {
  // Only /Reference is read tolerantly. An error resolving one of its elements ends the whole
  // search and is returned.
  for (const PdfObjectId id : document.survey().naming("Reference")) {
    const PdfObject* object = document.find(id);
    const PdfDictionary* dictionary = object != nullptr ? object->as_dictionary() : nullptr;
    if (dictionary == nullptr) continue;
    const PdfObject* references = tolerant_entry(document, *dictionary, "Reference", depth);
    const auto* array = references != nullptr ? references->as_array() : nullptr;
    if (array == nullptr) continue;
    for (const PdfObject& element : *array) {
      auto reference = object_resolution::resolve_optional(document, element, depth);
      if (!reference) return std::unexpected(reference.error());
      const PdfDictionary* signature =
          *reference != nullptr ? (*reference)->as_dictionary() : nullptr;
      if (signature != nullptr &&
          has_any_key(*signature, {"DigestLocation", "DigestMethod", "DigestValue"})) {
        // There is one finding per offending element, so an array with two such references yields
        // two findings carrying the same id.
        findings.push_back(RuleFailure{
            id,
            "signature reference contains a forbidden digest key in the presence of DocMDP"});
      }
    }
  }
  return {};
}

// Actions may be reached from the catalog: /AA, /OpenAction, /Outlines or /AcroForm.
bool has_action_candidates(const PdfDictionary& catalog) {
  // Judged with `contains_key`, so a key whose direct value is null is not a candidate.
  for (std::string_view key : {"AA", "OpenAction", "Outlines", "AcroForm"}) {
    if (contains_key(catalog, key)) return true;
  }
  return false;
}

}  // namespace

void record_catalog_flags(const PdfDictionary& catalog, DocumentFeatureSummary& summary) {
  summary.catalog_contains_lang = contains_key(catalog, "Lang");
  summary.catalog_has_acro_form = contains_key(catalog, "AcroForm");
  summary.catalog_has_action_candidates = has_action_candidates(catalog);
}

// The three findings are only returned here. `inspect` appends them to the structure tree's lists
// after the structure element findings.
CatalogLanguage inspect_catalog_language(const ReaderDocument& document, const SafetyLimits& limits,
                                         const PdfDictionary& catalog,
                                         std::optional<PdfObjectId> catalog_id) {
  constexpr std::string_view kContext = "document catalog";
  return CatalogLanguage{
      .pdfa1 = language::inspect_dictionary(document, limits, catalog, catalog_id, kContext),
      .pdfa23 =
          language::inspect_dictionary_pdfa23(document, limits, catalog, catalog_id, kContext),
      .pdfua1 =
          language::inspect_dictionary_pdfua1(document, limits, catalog, catalog_id, kContext)};
}

PdfResult<BoundarySize> page_boundary_size(const ReaderDocument& document,
                                           const PdfDictionary& page, std::string_view key,
                                           const SafetyLimits& limits) {
  const std::uint64_t depth = limits.max_reference_depth;
  // A page's media and crop boxes must be rectangles: written as the null object they are an
  // invalid size, not a missing box that the page tree would supply.
  if (key == "MediaBox" || key == "CropBox") {
    // Only the page's own entry is checked for null. If it is null, the box is Invalid at once and
    // the /Parent chain is not consulted.
    const PdfObject* own = page.find(key);
    if (own != nullptr && own->is_null()) return BoundarySize::Invalid;
  }
  auto box = object_resolution::walk_inherited(
      document, page, key, depth,
      [&](const PdfObject& value) -> PdfResult<std::optional<BoundarySize>> {
        auto resolved = object_resolution::resolve_optional(document, value, depth);
        if (!resolved) return std::unexpected(resolved.error());
        // A value that resolves to nothing gives no judgement from this node.
        if (*resolved == nullptr) return std::optional<BoundarySize>();
        return judge_box(**resolved);
      });
  if (!box) return std::unexpected(box.error());
  // When the walk yields no judgement, the result is Absent.
  return box->value_or(BoundarySize::Absent);
}

PdfResult<void> inspect_pages(const ReaderDocument& document, const std::vector<PageEntry>& pages,
                              const SafetyLimits& limits, DocumentFeatureSummary& summary) {
  // This order fixes the order of a page's box findings.
  static constexpr std::array<std::string_view, 5> kBoxes{"MediaBox", "CropBox", "BleedBox",
                                                          "TrimBox", "ArtBox"};
  return page_tree::for_each_page(
      document, pages, limits.max_reference_depth, page_tree::PageReads::LetGoEachPage,
      [&](const PageEntry& entry, const PdfDictionary& page,
          std::uint64_t number) -> PdfResult<void> {
        const std::optional<PdfObjectId> page_id = entry.object_id();
        if (contains_key(page, "PresSteps")) {
          summary.pages_with_pres_steps.push_back(
              RuleFailure{page_id, fmt::format("page {} contains /PresSteps", number)});
        }
        for (std::string_view key : kBoxes) {
          // A resolution error in any box ends the walk over all pages. Only Invalid is reported,
          // so Absent and Unjudged pass without a finding.
          auto size = page_boundary_size(document, page, key, limits);
          if (!size) return std::unexpected(size.error());
          if (*size == BoundarySize::Invalid) {
            summary.invalid_page_boundaries.push_back(
                RuleFailure{page_id, fmt::format("page {} has an invalid /{} size", number, key)});
          }
        }
        return {};
      });
}

PdfResult<void> inspect_forbidden_entries(const ReaderDocument& document,
                                          const PdfDictionary& catalog, const SafetyLimits& limits,
                                          DocumentFeatureSummary& summary) {
  const std::uint64_t depth = limits.max_reference_depth;
  // Here /Names is resolved strictly, and an error fails the check, whereas /Perms is first read
  // tolerantly below.
  auto names_value = object_resolution::resolved_entry(document, catalog, "Names", depth);
  if (!names_value) return std::unexpected(names_value.error());
  const PdfDictionary* names = *names_value != nullptr ? (*names_value)->as_dictionary() : nullptr;
  const std::optional<PdfObjectId> catalog_id = summary.catalog_id;
  if (contains_key(catalog, "Requirements")) {
    summary.catalog_with_requirements.push_back(
        RuleFailure{catalog_id, "document catalog contains /Requirements"});
  }
  if (names != nullptr && contains_key(*names, "AlternatePresentations")) {
    summary.catalog_with_alternate_presentations.push_back(
        RuleFailure{catalog_id, "document name dictionary contains /AlternatePresentations"});
  }
  // Judged as written: a reference counts as a value other than false.
  const PdfObject* needs_rendering = catalog.find("NeedsRendering");
  if (needs_rendering != nullptr && !needs_rendering->is_null() &&
      needs_rendering->as_bool() != std::optional<bool>(false)) {
    summary.catalog_with_needs_rendering.push_back(
        RuleFailure{catalog_id, "document catalog contains a non-false /NeedsRendering value"});
  }

  // Reading /Perms tolerantly means that an unresolvable /Perms skips the signature search without
  // an error.
  const PdfObject* permissions = tolerant_entry(document, catalog, "Perms", depth);
  const PdfDictionary* permissions_dictionary =
      permissions != nullptr ? permissions->as_dictionary() : nullptr;
  if (permissions_dictionary != nullptr && permissions_dictionary->find("DocMDP") != nullptr) {
    if (auto searched =
            inspect_signature_references(document, depth, summary.signature_refs_with_digest_keys);
        !searched) {
      return searched;
    }
  }
  // /Perms is read a second time, strictly, so an error that the tolerant read ignored is returned
  // here.
  if (const PdfObject* value = catalog.find("Perms")) {
    auto resolved = object_resolution::resolve_optional(document, *value, depth);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfDictionary* dictionary =
        *resolved != nullptr ? object_resolution::dictionary_based(**resolved) : nullptr;
    if (dictionary != nullptr) {
      for (const auto& entry : dictionary->entries()) {
        // The loop stops at the first other key, so a catalog gets at most one finding. The
        // finding carries the id of /Perms when /Perms is written as a reference, and otherwise
        // the catalog's id.
        if (entry.key == "UR3" || entry.key == "DocMDP") continue;
        summary.permissions_with_invalid_keys.push_back(
            RuleFailure{value->as_reference() ? value->as_reference() : catalog_id,
                        "permissions dictionary contains a key other than /UR3 or /DocMDP"});
        break;
      }
    }
  }

  // A resolution error of /AcroForm is returned only after every earlier finding has been
  // appended.
  auto acro_form = object_resolution::resolved_entry(document, catalog, "AcroForm", depth);
  if (!acro_form) return std::unexpected(acro_form.error());
  const PdfDictionary* form =
      *acro_form != nullptr ? object_resolution::dictionary_based(**acro_form) : nullptr;
  if (form != nullptr && contains_key(*form, "XFA")) {
    summary.acro_forms_with_xfa.push_back(
        RuleFailure{catalog_id, "the catalog AcroForm contains /XFA"});
  }
  return {};
}

}  // namespace vorn::document_features
