#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "base/object_id.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/object_resolution.hpp"
#include "platform/reader.hpp"

namespace vorn {

// One page of the flat page list: the id of a page reached through a reference, or a copy of a
// page dictionary that stands directly in a /Kids array. Entries copied from one direct
// dictionary share that copy.
class PageEntry {
 public:
  static PageEntry indirect(PdfObjectId id) { return PageEntry(id); }
  static PageEntry direct(platform::PdfDictionary dictionary) {
    return PageEntry(std::make_shared<const platform::PdfDictionary>(std::move(dictionary)));
  }
  static PageEntry direct(std::shared_ptr<const platform::PdfDictionary> dictionary) {
    return PageEntry(std::move(dictionary));
  }

  // The page dictionary: the direct one, or the object stored under the id when it is a
  // dictionary (no reference is followed). Null otherwise.
  const platform::PdfDictionary* resolve(const platform::ReaderDocument& document) const;
  // The id of an indirect entry.
  std::optional<PdfObjectId> object_id() const;
  bool is_direct() const { return !std::holds_alternative<PdfObjectId>(value_); }

 private:
  using DirectPage = std::shared_ptr<const platform::PdfDictionary>;
  explicit PageEntry(PdfObjectId id) : value_(id) {}
  explicit PageEntry(DirectPage dictionary) : value_(std::move(dictionary)) {}
  std::variant<PdfObjectId, DirectPage> value_;
};

}  // namespace vorn

namespace vorn::page_tree {

// Walks the page tree under the catalog's /Pages into the flat page list, in page order. A page
// is listed each time a /Kids array names it, and a node reached along two paths lists its pages
// each time; the /Kids array of such a node is walked once, and listed again from what its walk
// listed. A node met again among its own descendants (a reference back to a node on the path, or
// /Kids that lead back into themselves) is being walked already and adds nothing there.
// Errors: `ReferenceDepth` (max_reference_depth) for a node at that depth; `BoundExceeded` ("page-list entries", max_object_count, or an internal ceiling of 2^24 under
// larger limits) when the list would grow beyond that; `UnexpectedObject` for a node whose /Type
// is neither Page nor Pages; `Parse` naming a node the reader could not read (a lost node would
// take its pages out of every check and of the page count). The walk keeps its own stack, so a
// deep tree never deepens the call
// stack, and its work is linear in the tree's objects and the list's length.
PdfResult<std::vector<PageEntry>> collect_pages(const platform::ReaderDocument& document,
                                                const platform::PdfDictionary& catalog,
                                                const SafetyLimits& limits);

// The resource dictionary of a page: the /Resources value of the first node on the /Parent
// chain (the page itself first) that has one, resolved. Null when that value is not a
// dictionary, its target is missing, or no node has /Resources (a /Parent chain that loops is
// climbed once round). Errors: `ReferenceDepth` carrying `max_reference_depth` for a chain of
// more than `max_reference_depth` parent links, and the errors of resolving the value.
// The result points into `page` or into `document`.
PdfResult<const platform::PdfDictionary*> inherited_page_resources(
    const platform::ReaderDocument& document, const platform::PdfDictionary& page,
    const SafetyLimits& limits);

// Whether a loop over the page list lets go, when a page is done, of the objects read for it
// (`platform::ObjectTable::Scope`), or leaves them to the scope around the loop.
enum class PageReads { Held, LetGoEachPage };

// The nodes on a page's /Parent chain, held (copies of their values) so that a loop that lets
// go of each page's reads does not read again, page after page, the nodes the pages inherit
// from: a node of a flat tree lists every page. The chain is climbed as `walk_inherited` climbs
// it, and held as far as it could be climbed (a parent that is missing, unreadable, met again
// or more than `max_depth` steps up ends it). Holding a new chain lets go of the previous one.
class HeldParents {
 public:
  void hold(const platform::ReaderDocument& document, const platform::PdfDictionary& page,
            std::uint64_t max_depth);

 private:
  std::vector<platform::PdfObject> nodes_;
  std::vector<platform::PdfObject> climbing_;
};

// Visits every page of the list that resolves to a dictionary, in list order, as
// `visit(entry, page, number)` (numbered from 1; an entry that does not resolve keeps its
// number), which returns `PdfResult<void>`; its error ends the loop. With `LetGoEachPage`, what
// is read during one visit is let go when it returns (a pointer into the document taken in it
// is valid until then: what a visit keeps for later is a copy, or an id), except the nodes
// above the page (`HeldParents`) and what a copy holds, which are let go when the loop ends.
// With `naming` (a list of the document's survey), a page stored as an object that the list
// leaves out is passed over unread: its value does not mention the name, so it has no entry of
// that name.
template <typename Visit>
PdfResult<void> for_each_page(const platform::ReaderDocument& document,
                              const std::vector<PageEntry>& pages, std::uint64_t max_depth,
                              PageReads reads, Visit&& visit,
                              const platform::SurveyIds* naming = nullptr) {
  const bool let_go = reads == PageReads::LetGoEachPage;
  std::optional<platform::ObjectTable::Scope> loop;
  if (let_go) loop.emplace(document.objects());
  HeldParents parents;
  std::uint64_t number = 0;
  for (const PageEntry& entry : pages) {
    ++number;
    if (const auto id = entry.object_id(); naming != nullptr && id && !naming->contains(*id))
      continue;
    std::optional<platform::ObjectTable::Scope> step;
    if (let_go) step.emplace(document.objects());
    const platform::PdfDictionary* page = entry.resolve(document);
    if (page == nullptr) continue;
    if (let_go) parents.hold(document, *page, max_depth);
    if (auto done = visit(entry, *page, number); !done) return done;
  }
  return {};
}

// Where a page's resource dictionary stands, named so that the name stays when objects are let
// go and read again (an address does not). Through a /Resources reference it is the value of
// the object the reference chain ends at (`object`, with no `direct_steps`). Written directly, it
// is the /Resources entry of a node `direct_steps` direct /Parent steps above the value of
// `object` (the object the last /Parent reference on the way ends at, else the page's own), or
// above the page entry's copy `direct_page` of a direct page; `in_page` when that node is the
// page itself.
struct ResourcesPlace {
  std::optional<PdfObjectId> object;
  const void* direct_page = nullptr;
  std::optional<std::uint64_t> direct_steps;
  bool in_page = false;

  friend auto operator<=>(const ResourcesPlace&, const ResourcesPlace&) = default;
};

// The resource dictionary of a page (as `inherited_page_resources`), and where it stands.
struct PageResources {
  const platform::PdfDictionary* dictionary = nullptr;
  ResourcesPlace place;
};
PdfResult<PageResources> page_resources(const platform::ReaderDocument& document,
                                        const PageEntry& entry, const platform::PdfDictionary& page,
                                        const SafetyLimits& limits);

// Walks the annotations of every page, pages in page-list order numbered from 1 (an entry that
// does not resolve still takes its number), /Annots elements with their 0-based positions. Only
// elements that resolve to dictionaries are visited; an annotation reached through a reference is
// visited once, at its first occurrence, and so is an /Annots array that several pages name by
// reference: only the first of those pages walks it (the walk keeps its own sets of ids for the
// whole document). `visit(page, page_number, index, annotation, object_id)` returns
// `PdfResult<void>`;
// its error, or the error of resolving /Annots or an element (a reference too deep, an object the
// reader could not read), ends the walk. `reads` as for `for_each_page`; a page whose value
// does not mention /Annots is not read.
template <typename Visit>
PdfResult<void> for_each_page_annotation(const platform::ReaderDocument& document,
                                         const std::vector<PageEntry>& pages,
                                         const SafetyLimits& limits, Visit&& visit,
                                         PageReads reads = PageReads::Held) {
  Visited visited;
  Visited walked_arrays;
  return for_each_page(
      document, pages, limits.max_reference_depth, reads,
      [&](const PageEntry&, const platform::PdfDictionary& page,
          std::uint64_t page_number) -> PdfResult<void> {
        const auto* annots_entry = page.find("Annots");
        if (annots_entry == nullptr) return {};
        if (const auto id = annots_entry->as_reference(); id && !walked_arrays.insert(*id))
          return {};
        const auto annots = object_resolution::resolve_optional(document, *annots_entry,
                                                                limits.max_reference_depth);
        if (!annots) return std::unexpected(annots.error());
        if (*annots == nullptr || (*annots)->as_array() == nullptr) return {};
        const auto& elements = *(*annots)->as_array();
        for (std::size_t index = 0; index < elements.size(); ++index) {
          const auto id = elements[index].as_reference();
          if (id && !visited.insert(*id)) continue;
          const auto resolved = object_resolution::resolve_optional(document, elements[index],
                                                                    limits.max_reference_depth);
          if (!resolved) return std::unexpected(resolved.error());
          if (*resolved == nullptr || (*resolved)->as_dictionary() == nullptr) continue;
          if (auto visited_one = visit(page, page_number, index, *(*resolved)->as_dictionary(), id);
              !visited_one) {
            return visited_one;
          }
        }
        return {};
      },
      &document.survey().naming("Annots"));
}

}  // namespace vorn::page_tree
