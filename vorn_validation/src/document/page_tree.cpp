#include "document/page_tree.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "document/object_resolution.hpp"

namespace vorn {

const platform::PdfDictionary* PageEntry::resolve(const platform::ReaderDocument& document) const {
  if (const auto* dictionary = std::get_if<DirectPage>(&value_)) {
    return dictionary->get();
  }
  const platform::PdfObject* object = document.find(std::get<PdfObjectId>(value_));
  return object != nullptr ? object->as_dictionary() : nullptr;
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

struct Frame {
  const platform::PdfObject* node = nullptr;
  std::uint64_t depth = 0;
  // A marker frame: the walk below `id` is done, so it leaves the ancestor path.
  bool leave = false;
  PdfObjectId id;
};

}  // namespace

PdfResult<std::vector<PageEntry>> collect_pages(const platform::ReaderDocument& document,
                                                const platform::PdfDictionary& catalog,
                                                const SafetyLimits& limits) {
  std::vector<PageEntry> pages;
  const platform::PdfObject* root = catalog.find("Pages");
  if (root == nullptr) {
    return pages;
  }
  const std::uint64_t max_depth = limits.max_reference_depth;
  std::set<PdfObjectId> ancestors;
  // A direct page met again along another path of the tree shares its first copy: repeated
  // paths cost one entry each, not one copy of the dictionary each.
  std::map<const platform::PdfDictionary*, std::shared_ptr<const platform::PdfDictionary>>
      direct_copies;
  std::uint64_t steps = 0;
  std::vector<Frame> stack{Frame{root, 0, false, {}}};
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    if (frame.leave) {
      ancestors.erase(frame.id);
      continue;
    }
    if (frame.depth >= max_depth) {
      return std::unexpected(PdfError::reference_depth(max_depth));
    }
    ++steps;
    if (steps > limits.max_object_count) {
      return std::unexpected(PdfError::too_many_objects(steps, limits.max_object_count));
    }
    const auto identity = frame.node->as_reference();
    const platform::PdfDictionary* dictionary = frame.node->as_dictionary();
    if (identity) {
      if (!ancestors.insert(*identity).second) {
        return std::unexpected(PdfError::reference_depth(max_depth));
      }
      stack.push_back(Frame{nullptr, 0, true, *identity});
      const auto resolved = object_resolution::resolve_dictionary(document, *frame.node, max_depth);
      if (!resolved) {
        return std::unexpected(resolved.error());
      }
      dictionary = *resolved;
    }
    if (dictionary == nullptr) {
      continue;
    }
    const platform::PdfObject* type = dictionary->find("Type");
    const std::string* type_name = type != nullptr ? type->as_name() : nullptr;
    if (type_name != nullptr && *type_name == "Page") {
      if (identity) {
        pages.push_back(PageEntry::indirect(*identity));
      } else {
        auto& copy = direct_copies[dictionary];
        if (!copy) {
          copy = std::make_shared<const platform::PdfDictionary>(*dictionary);
        }
        pages.push_back(PageEntry::direct(copy));
      }
      continue;
    }
    if (type_name == nullptr || *type_name != "Pages") {
      return std::unexpected(PdfError::unexpected_object(kBadType));
    }
    const auto kids = object_resolution::resolved_array(document, *dictionary, "Kids", max_depth);
    if (!kids) {
      return std::unexpected(kids.error());
    }
    const platform::PdfArray* array = *kids;
    if (array == nullptr) {
      continue;
    }
    for (auto it = array->rbegin(); it != array->rend(); ++it) {
      stack.push_back(Frame{&*it, frame.depth + 1, false, {}});
    }
  }
  return pages;
}

PdfResult<const platform::PdfDictionary*> inherited_page_resources(
    const platform::ReaderDocument& document, const platform::PdfDictionary& page,
    const SafetyLimits& limits) {
  const std::uint64_t max_depth = limits.max_reference_depth;
  auto found = object_resolution::walk_inherited(
      document, page, "Resources", max_depth,
      [&](const platform::PdfObject& value)
          -> PdfResult<std::optional<const platform::PdfDictionary*>> {
        const auto resources = object_resolution::resolve_dictionary(document, value, max_depth);
        if (!resources) return std::unexpected(resources.error());
        return std::optional<const platform::PdfDictionary*>(*resources);
      });
  if (!found) return std::unexpected(found.error());
  return found->value_or(nullptr);
}

}  // namespace vorn::page_tree
