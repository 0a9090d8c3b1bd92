#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "base/object_id.hpp"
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

// Walks the page tree under the catalog's /Pages into the flat page list, in page order.
// Errors: `ReferenceDepth` (max_reference_depth) for a node at that depth or for a reference
// back to an ancestor; `TooManyObjects` (steps, max_object_count) when the walk takes more steps
// than max_object_count; `UnexpectedObject` for a node whose /Type is neither Page nor Pages.
// The walk keeps its own stack, so a deep tree never deepens the call stack.
PdfResult<std::vector<PageEntry>> collect_pages(const platform::ReaderDocument& document,
                                                const platform::PdfDictionary& catalog,
                                                const SafetyLimits& limits);

}  // namespace vorn::page_tree

namespace vorn::content_support {

// The resource dictionary of a page: the /Resources value of the first node on the /Parent
// chain (the page itself first) that has one, resolved. Null when that value is not a
// dictionary, its target is missing, or no node has /Resources. Errors: `ReferenceDepth`
// carrying `max_reference_depth` for a /Parent cycle or a chain of more than
// `max_reference_depth` parent links, and the reference-depth error of resolving the value.
// The result points into `page` or into `document`.
PdfResult<const platform::PdfDictionary*> inherited_page_resources(const platform::ReaderDocument& document,
                                                                   const platform::PdfDictionary& page,
                                                                   const SafetyLimits& limits);

}  // namespace vorn::content_support
