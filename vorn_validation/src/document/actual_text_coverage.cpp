/*
 * Collects the (page, MCID) pairs that structure elements carrying /ActualText cover.
 * `mcid_coverage` visits only the objects that the document survey lists as naming ActualText. It
 * keeps the dictionaries whose /Type, /ActualText and /Pg fit directly, without resolving, then
 * flattens each /K through `collect_marked_content_ids`. That walk uses an explicit stack, so
 * deeply nested arrays cause no recursion. The result is a set, so pairs that several elements
 * cover appear once.
 */
#include "document/actual_text_coverage.hpp"

#include <cstddef>

namespace vorn::actual_text {

void collect_marked_content_ids(const platform::PdfObject& value, std::vector<std::int64_t>& ids) {
  // Nested arrays are walked with a stack of (array, next index).
  std::vector<std::pair<const platform::PdfArray*, std::size_t>> pending;
  // Integers and the /MCID of a dictionary are taken; references and other objects add nothing.
  const auto visit = [&](const platform::PdfObject& item) {
    if (const auto integer = item.as_integer()) {
      ids.push_back(*integer);
    } else if (const auto* array = item.as_array()) {
      pending.emplace_back(array, 0);
    } else if (const auto* dictionary = item.as_dictionary()) {
      if (const auto* mcid = dictionary->find("MCID"); mcid != nullptr && mcid->as_integer()) {
        ids.push_back(*mcid->as_integer());
      }
    }
  };
  visit(value);
  // Each array's items are finished before its parent resumes, so the ids keep their stored order:
  // [1 [2 3] 4] gives 1, 2, 3, 4.
  while (!pending.empty()) {
    auto& [array, next] = pending.back();
    if (next == array->size()) {
      pending.pop_back();
      continue;
    }
    visit((*array)[next++]);
  }
}

Coverage mcid_coverage(const platform::ReaderDocument& document) {
  Coverage coverage;
  std::vector<std::int64_t> ids;
  for (const PdfObjectId candidate : document.survey().naming("ActualText")) {
    const platform::PdfObject* object = document.find(candidate);
    const platform::PdfDictionary* element = object != nullptr ? object->as_dictionary() : nullptr;
    if (element == nullptr) continue;
    const auto* type = element->find("Type");
    const auto* actual_text = element->find("ActualText");
    const auto* page = element->find("Pg");
    const auto* kids = element->find("K");
    if (type == nullptr || type->as_name() == nullptr || *type->as_name() != "StructElem") continue;
    if (actual_text == nullptr || actual_text->as_string() == nullptr) continue;
    // /Pg must be a direct reference, while /K may be any object; an element with no /K is
    // skipped.
    if (page == nullptr || !page->as_reference() || kids == nullptr) continue;
    // The buffer is reused across elements and emptied before each one.
    ids.clear();
    collect_marked_content_ids(*kids, ids);
    for (const auto id : ids) coverage.emplace(*page->as_reference(), id);
  }
  return coverage;
}

}  // namespace vorn::actual_text
