#include "document/page_tree.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "document/object_resolution.hpp"

namespace vorn {

const platform::PdfDictionary* PageEntry::resolve(const platform::ReaderDocument& document) const {
  if (const auto* dictionary = std::get_if<DirectPage>(&value_)) {
    return dictionary->get();
  }
  const platform::PdfObject* object = document.find(std::get<PdfObjectId>(value_));
  return object != nullptr ? object->as_dictionary() : nullptr;
}

void page_tree::HeldParents::hold(const platform::ReaderDocument& document,
                                  const platform::PdfDictionary& page, std::uint64_t max_depth) {
  // The new chain is held before the old one is let go: the nodes they share stay where they are.
  climbing_.clear();
  Visited visited;
  const platform::PdfDictionary* node = &page;
  while (climbing_.size() <= max_depth) {
    const platform::PdfObject* parent = node->find("Parent");
    if (parent == nullptr) break;
    if (const auto id = parent->as_reference(); id && !visited.insert(*id)) break;
    const platform::PdfObject* resolved = object_resolution::tolerant(document, *parent, max_depth);
    node = resolved != nullptr ? object_resolution::dictionary_based(*resolved) : nullptr;
    if (node == nullptr) break;
    climbing_.push_back(*resolved);
  }
  nodes_.swap(climbing_);
}

std::optional<PdfObjectId> PageEntry::object_id() const {
  if (const auto* id = std::get_if<PdfObjectId>(&value_)) {
    return *id;
  }
  return std::nullopt;
}

}  // namespace vorn

namespace vorn::page_tree {
namespace {

constexpr std::string_view kBadType = "page tree node has a missing or unrecognized /Type";
// The most page-list entries under any limits: only a tree that lists its nodes again and again
// (a node that names the next one twice, over and over) comes near it.
constexpr std::uint64_t kPageListCeiling = std::uint64_t{1} << 24;

// A /Kids array met by the walk: once its walk is done, the page-list entries it added,
// [first, end), and how far below its node the walk went (kids stand one level below).
struct WalkedKids {
  bool done = false;
  std::size_t first = 0;
  std::size_t end = 0;
  std::uint64_t height = 0;
};

// A /Kids array being walked: its node's depth, where its entries start in the page list, the
// deepest level met below it so far and the reference that led to its node (on the ancestor path
// while the walk lasts).
struct OpenKids {
  const platform::PdfArray* kids = nullptr;
  std::uint64_t depth = 0;
  std::size_t first = 0;
  std::uint64_t deepest = 0;
  std::optional<PdfObjectId> id;
};

// One step of the walk: a kid to visit, or the end of the innermost open /Kids array.
struct Step {
  const platform::PdfObject* node = nullptr;
  std::uint64_t depth = 0;
};

class PageListWalk {
 public:
  PageListWalk(const platform::ReaderDocument& document, const SafetyLimits& limits)
      : document_(document),
        max_depth_(limits.max_reference_depth),
        max_entries_(std::min(limits.max_object_count, kPageListCeiling)),
        entries_bound_(limits.max_object_count <= kPageListCeiling ? "max_object_count"
                                                                   : "internal ceiling") {}

  PdfResult<std::vector<PageEntry>> run(const platform::PdfObject& root) {
    steps_.push_back(Step{&root, 0});
    while (!steps_.empty()) {
      const Step step = steps_.back();
      steps_.pop_back();
      if (step.node == nullptr) {
        close_kids();
        continue;
      }
      // A page is let go as soon as it is listed; the nodes whose kids are walked stay held.
      const platform::ObjectTable::Scope reads(document_.objects());
      if (auto visited = visit(step); !visited) return std::unexpected(visited.error());
    }
    return std::move(pages_);
  }

 private:
  // One node at its depth: a page is listed, a /Pages node's kids are walked or, when that /Kids
  // array was walked before, its entries are listed again.
  PdfResult<void> visit(const Step& step) {
    if (step.depth >= max_depth_) return std::unexpected(PdfError::reference_depth(max_depth_));
    if (!open_.empty()) open_.back().deepest = std::max(open_.back().deepest, step.depth);
    const auto identity = step.node->as_reference();
    const platform::PdfObject* node = step.node;
    if (identity) {
      // A node among its own descendants is being walked already: met again, it adds nothing.
      if (ancestors_.contains(*identity)) return {};
      const auto resolved = object_resolution::resolve_optional(document_, *step.node, max_depth_);
      if (!resolved) return std::unexpected(resolved.error());
      node = *resolved;
    }
    const platform::PdfDictionary* dictionary = node != nullptr ? node->as_dictionary() : nullptr;
    if (dictionary == nullptr) return {};
    const platform::PdfObject* type = dictionary->find("Type");
    const std::string* type_name = type != nullptr ? type->as_name() : nullptr;
    if (type_name != nullptr && *type_name == "Page") return list_page(identity, *dictionary);
    if (type_name == nullptr || *type_name != "Pages")
      return std::unexpected(PdfError::unexpected_object(kBadType));
    const auto kids = object_resolution::resolved_entry(document_, *dictionary, "Kids", max_depth_);
    if (!kids) return std::unexpected(kids.error());
    if (*kids == nullptr || (*kids)->as_array() == nullptr) return {};
    return walk_kids(*node, **kids, step.depth, identity);
  }

  PdfResult<void> list_page(std::optional<PdfObjectId> identity,
                            const platform::PdfDictionary& dictionary) {
    if (auto room = make_room(1); !room) return room;
    if (identity) {
      pages_.push_back(PageEntry::indirect(*identity));
      return {};
    }
    // A direct page met again (its /Kids array walked for another node) shares its first copy.
    auto& copy = direct_copies_[&dictionary];
    if (!copy) copy = std::make_shared<const platform::PdfDictionary>(dictionary);
    pages_.push_back(PageEntry::direct(copy));
    return {};
  }

  PdfResult<void> walk_kids(const platform::PdfObject& node, const platform::PdfObject& kids_value,
                            std::uint64_t depth, std::optional<PdfObjectId> identity) {
    const platform::PdfArray& kids = *kids_value.as_array();
    const auto [walked, first_time] = walked_.try_emplace(&kids);
    if (!first_time) {
      // Kids met again while their own walk is open lead back into themselves: they are being
      // walked already, and add nothing here.
      if (!walked->second.done) return {};
      // The same kids under the same nodes: listed again without a walk, as a walk would list
      // them, and as deep below this node as they went below the first.
      const WalkedKids again = walked->second;
      if (again.height >= max_depth_ - std::min(depth, max_depth_))
        return std::unexpected(PdfError::reference_depth(max_depth_));
      if (!open_.empty())
        open_.back().deepest = std::max(open_.back().deepest, depth + again.height);
      if (auto room = make_room(again.end - again.first); !room) return room;
      const std::size_t needed = pages_.size() + (again.end - again.first);
      if (needed > pages_.capacity()) pages_.reserve(std::max(needed, 2 * pages_.capacity()));
      for (std::size_t i = again.first; i < again.end; ++i) pages_.push_back(pages_[i]);
      return {};
    }
    // The steps point into the kids, and `walked_` and `direct_copies_` know them and the direct
    // pages among them by address: they are held, and so stay where they are, until the walk ends.
    held_.push_back(node);
    held_.push_back(kids_value);
    if (identity) ancestors_.insert(*identity);
    open_.push_back(OpenKids{&kids, depth, pages_.size(), depth, identity});
    steps_.push_back(Step{});
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) steps_.push_back(Step{&*it, depth + 1});
    return {};
  }

  void close_kids() {
    const OpenKids done = open_.back();
    open_.pop_back();
    if (done.id) ancestors_.erase(*done.id);
    walked_[done.kids] = WalkedKids{true, done.first, pages_.size(), done.deepest - done.depth};
    if (!open_.empty()) open_.back().deepest = std::max(open_.back().deepest, done.deepest);
  }

  PdfResult<void> make_room(std::size_t more) {
    if (more > max_entries_ || pages_.size() > max_entries_ - more)
      return std::unexpected(
          PdfError::bound_exceeded("page-list entries", max_entries_, entries_bound_));
    return {};
  }

  const platform::ReaderDocument& document_;
  const std::uint64_t max_depth_;
  const std::uint64_t max_entries_;
  const std::string_view entries_bound_;
  std::vector<PageEntry> pages_;
  std::vector<Step> steps_;
  std::vector<OpenKids> open_;
  std::set<PdfObjectId> ancestors_;
  std::map<const platform::PdfArray*, WalkedKids> walked_;
  std::map<const platform::PdfDictionary*, std::shared_ptr<const platform::PdfDictionary>>
      direct_copies_;
  // The nodes whose kids were walked, and their /Kids values.
  std::vector<platform::PdfObject> held_;
};

}  // namespace

PdfResult<std::vector<PageEntry>> collect_pages(const platform::ReaderDocument& document,
                                                const platform::PdfDictionary& catalog,
                                                const SafetyLimits& limits) {
  const platform::PdfObject* root = catalog.find("Pages");
  if (root == nullptr) return std::vector<PageEntry>{};
  // What the walk held is let go when it ends (the walk first, then the scope).
  const platform::ObjectTable::Scope walk_reads(document.objects());
  return PageListWalk(document, limits).run(*root);
}

namespace {

// The object a reference chain from `id` ends at; the chain resolved already, within the bound.
PdfObjectId chain_end(const platform::ReaderDocument& document, PdfObjectId id,
                      std::uint64_t max_depth) {
  for (std::uint64_t hop = 0; hop < max_depth; ++hop) {
    const platform::PdfObject* target = document.find(id);
    const auto next = target != nullptr ? target->as_reference() : std::nullopt;
    if (!next) break;
    id = *next;
  }
  return id;
}

// The page's resources, its place named from the page's id (none for a direct page, named by
// `page` itself).
PdfResult<PageResources> resources_of(const platform::ReaderDocument& document,
                                      std::optional<PdfObjectId> page_id,
                                      const platform::PdfDictionary& page,
                                      const SafetyLimits& limits) {
  const std::uint64_t max_depth = limits.max_reference_depth;
  auto found = object_resolution::walk_inherited(
      document, page, "Resources", max_depth,
      [&](const platform::PdfObject& value,
          const object_resolution::InheritedFrom& from) -> PdfResult<std::optional<PageResources>> {
        const auto resources = object_resolution::resolve_dictionary(document, value, max_depth);
        if (!resources) return std::unexpected(resources.error());
        PageResources answer{*resources, {}};
        ResourcesPlace& place = answer.place;
        if (const auto id = value.as_reference()) {
          place.object = chain_end(document, *id, max_depth);
          return answer;
        }
        place.direct_steps = from.direct_steps;
        if (from.parent_reference) {
          place.object = chain_end(document, *from.parent_reference, max_depth);
          return answer;
        }
        place.in_page = from.direct_steps == 0;
        place.object = page_id;
        if (!page_id) place.direct_page = &page;
        return answer;
      });
  if (!found) return std::unexpected(found.error());
  return found->value_or(PageResources{});
}

}  // namespace

PdfResult<PageResources> page_resources(const platform::ReaderDocument& document,
                                        const PageEntry& entry, const platform::PdfDictionary& page,
                                        const SafetyLimits& limits) {
  return resources_of(document, entry.object_id(), page, limits);
}

PdfResult<const platform::PdfDictionary*> inherited_page_resources(
    const platform::ReaderDocument& document, const platform::PdfDictionary& page,
    const SafetyLimits& limits) {
  auto found = resources_of(document, std::nullopt, page, limits);
  if (!found) return std::unexpected(found.error());
  return found->dictionary;
}

}  // namespace vorn::page_tree
