#include "document/unicode_names.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "document/object_resolution.hpp"
#include "document/page_tree.hpp"

namespace vorn::unicode_names {

namespace {

using platform::PdfArray;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// One pending node of the resource walk: a value, or the page's resource dictionary itself.
struct Step {
  const PdfObject* object = nullptr;
  const PdfDictionary* dictionary = nullptr;
  std::optional<PdfObjectId> owner;
  std::uint64_t depth = 0;
  // No reference lies between the walk's start and this node: a finding here is owned by the
  // walk's own owner.
  bool direct = true;
};

// Colourant arrays of DeviceN colour spaces already checked, with whether they hold a name
// that is not valid UTF-8. Many colour spaces can share one large colourant array; each of
// them owns its own finding, but the names need to be read only once. Each array is held (a
// copy of its value) while it is known by its address, so that no other array can take that
// address when the objects of a page are let go; an array read again is checked again.
struct CheckedColourants {
  bool invalid = false;
  PdfObject held;
};
using ColourantArrays = std::unordered_map<const PdfArray*, CheckedColourants>;

PdfResult<void> check_color_space(const ReaderDocument& document, const PdfArray& array,
                                  std::optional<PdfObjectId> owner, const SafetyLimits& limits,
                                  std::vector<RuleFailure>& failures, ColourantArrays& checked);

// Walks from the nodes on `stack`. The descriptions of the findings owned by the starting
// owner (those met before any reference) are also added to `direct_descriptions` when given.
PdfResult<void> walk(const ReaderDocument& document, std::vector<Step> stack,
                     const SafetyLimits& limits, Visited& visited,
                     ColourantArrays& colourant_arrays, std::vector<RuleFailure>& failures,
                     std::vector<std::string>* direct_descriptions = nullptr) {
  const std::uint64_t max_depth = limits.max_reference_depth;
  const auto note_direct = [&](const Step& step, std::size_t first_new) {
    if (direct_descriptions == nullptr || !step.direct) return;
    for (std::size_t i = first_new; i < failures.size(); ++i)
      direct_descriptions->push_back(failures[i].description);
  };
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (step.depth > max_depth) return std::unexpected(PdfError::reference_depth(max_depth));
    const PdfDictionary* dictionary = step.dictionary;
    if (dictionary == nullptr) {
      const PdfObject& object = *step.object;
      if (const auto id = object.as_reference()) {
        if (!visited.insert(*id)) continue;
        const auto target = object_resolution::resolve_optional(document, object, max_depth);
        if (!target) return std::unexpected(target.error());
        if (*target != nullptr) stack.push_back({*target, nullptr, *id, step.depth + 1, false});
        continue;
      }
      if (const auto* array = object.as_array()) {
        const auto before = failures.size();
        if (auto done = check_color_space(document, *array, step.owner, limits, failures,
                                          colourant_arrays);
            !done)
          return done;
        note_direct(step, before);
        for (auto it = array->rbegin(); it != array->rend(); ++it)
          stack.push_back({&*it, nullptr, step.owner, step.depth + 1, step.direct});
        continue;
      }
      dictionary = object_resolution::dictionary_based(object);
      if (dictionary == nullptr) continue;
    }
    const auto type = object_resolution::resolved_name(document, *dictionary, "Type", max_depth);
    if (!type) return std::unexpected(type.error());
    if (*type && **type == "Font") {
      const auto base_font =
          object_resolution::resolved_name(document, *dictionary, "BaseFont", max_depth);
      if (!base_font) return std::unexpected(base_font.error());
      if (*base_font && !is_valid_utf8(**base_font)) {
        failures.push_back({step.owner, "a font /BaseFont name is not valid UTF-8"});
        note_direct(step, failures.size() - 1);
      }
    }
    const auto& entries = dictionary->entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      stack.push_back({&it->value, nullptr, step.owner, step.depth + 1, step.direct});
  }
  return {};
}

bool failure_less(const RuleFailure& a, const RuleFailure& b) {
  if (a.object_id != b.object_id) {
    if (!a.object_id) return true;
    if (!b.object_id) return false;
    return *a.object_id < *b.object_id;
  }
  return a.description < b.description;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) { return utf8::is_well_formed(bytes); }

PdfResult<void> inspect_name(const ReaderDocument& document, const PdfObject* value,
                             std::optional<PdfObjectId> owner, const SafetyLimits& limits,
                             std::vector<RuleFailure>& failures, std::string_view context) {
  if (value == nullptr) return {};
  const auto name = object_resolution::resolve_as(document, *value, limits.max_reference_depth,
                                                  &PdfObject::as_name);
  if (!name) return std::unexpected(name.error());
  if (*name != nullptr && !is_valid_utf8(**name))
    failures.push_back({owner, fmt::format("a {} name is not valid UTF-8", context)});
  return {};
}

namespace {

PdfResult<void> check_color_space(const ReaderDocument& document, const PdfArray& array,
                                  std::optional<PdfObjectId> owner, const SafetyLimits& limits,
                                  std::vector<RuleFailure>& failures, ColourantArrays& checked) {
  if (array.empty()) return {};
  const std::string* family = array[0].as_name();
  if (family == nullptr) return {};
  if (*family == "Separation") {
    return inspect_name(document, array.size() > 1 ? &array[1] : nullptr, owner, limits, failures,
                        "Separation colourant");
  }
  if (*family == "DeviceN" && array.size() >= 2) {
    const auto colourants =
        object_resolution::resolve_optional(document, array[1], limits.max_reference_depth);
    if (!colourants) return std::unexpected(colourants.error());
    const PdfArray* names = *colourants != nullptr ? (*colourants)->as_array() : nullptr;
    if (names == nullptr) return {};
    // Every invalid name gives the same finding for this owner, and repeats are dropped at the
    // end: for an array checked before, one finding stands for all of them.
    if (const auto known = checked.find(names); known != checked.end()) {
      if (known->second.invalid)
        failures.push_back({owner, "a DeviceN colourant name is not valid UTF-8"});
      return {};
    }
    const auto before = failures.size();
    for (const auto& name : *names) {
      if (auto done = inspect_name(document, &name, owner, limits, failures, "DeviceN colourant");
          !done)
        return done;
    }
    checked.emplace(names, CheckedColourants{failures.size() > before, **colourants});
  }
  return {};
}

}  // namespace

PdfResult<UnicodeNameSummary> inspect(const ReaderDocument& document,
                                      const std::vector<PageEntry>& pages,
                                      const SafetyLimits& limits, InspectionNeed need) {
  UnicodeNameSummary summary;
  if (need == InspectionNeed::NotApplicable) return summary;
  Visited visited;
  ColourantArrays colourant_arrays;
  // Pages often share one resource dictionary (inherited from a page-tree node, or one object
  // that every page names). After its first complete walk every reference reachable from it
  // has been visited, so walking it again for another page would only find again the names it
  // holds directly, now owned by that page: those descriptions are kept per dictionary, named
  // by where it stands (objects are let go page by page, so an address would not name it), and
  // given to the next pages without a walk. A dictionary keeps the position of its list among
  // the distinct lists (a few: the texts are few). A page's own resources, written in it, are
  // walked once: met again in the page list, the page would find only its own findings again.
  std::map<page_tree::ResourcesPlace, std::uint32_t> direct_findings;
  Visited pages_walked;
  std::set<const void*> direct_pages_walked;
  std::map<std::vector<std::string>, std::uint32_t> list_positions;
  std::vector<const std::vector<std::string>*> distinct_lists;
  auto walked = page_tree::for_each_page(
      document, pages, limits.max_reference_depth, page_tree::PageReads::LetGoEachPage,
      [&](const PageEntry& page, const PdfDictionary& dictionary,
          std::uint64_t) -> PdfResult<void> {
        const auto resources = page_tree::page_resources(document, page, dictionary, limits);
        if (!resources) return std::unexpected(resources.error());
        if (resources->dictionary == nullptr) return {};
        const page_tree::ResourcesPlace& place = resources->place;
        if (place.in_page && !(place.object ? pages_walked.insert(*place.object)
                                            : direct_pages_walked.insert(place.direct_page).second))
          return {};
        const auto owner = page.is_direct() ? std::nullopt : page.object_id();
        if (const auto known = direct_findings.find(place); known != direct_findings.end()) {
          for (const auto& description : *distinct_lists[known->second])
            summary.failures.push_back({owner, description});
          return {};
        }
        std::vector<std::string> descriptions;
        if (auto done = walk(document, {Step{nullptr, resources->dictionary, owner, 0}}, limits,
                             visited, colourant_arrays, summary.failures, &descriptions);
            !done)
          return done;
        if (place.in_page) return {};
        // Only three texts exist; one copy of each is enough.
        std::sort(descriptions.begin(), descriptions.end());
        descriptions.erase(std::unique(descriptions.begin(), descriptions.end()),
                           descriptions.end());
        const auto [list, fresh] = list_positions.try_emplace(
            std::move(descriptions), static_cast<std::uint32_t>(distinct_lists.size()));
        if (fresh) distinct_lists.push_back(&list->first);
        direct_findings.emplace(place, list->second);
        return {};
      });
  if (!walked) return std::unexpected(walked.error());
  auto& failures = summary.failures;
  std::stable_sort(failures.begin(), failures.end(), failure_less);
  failures.erase(std::unique(failures.begin(), failures.end()), failures.end());
  return summary;
}

}  // namespace vorn::unicode_names
