#include "content/decoded_content_cache.hpp"

#include <algorithm>
#include <utility>

#include "document/object_resolution.hpp"

namespace vorn::content_support {

std::shared_ptr<const std::string> DecodedContentCache::find(PdfObjectId id) const {
  const auto found = entries_.find(id);
  return found != entries_.end() ? found->second.bytes : nullptr;
}

bool DecodedContentCache::counted(PdfObjectId id) const {
  const auto found = entries_.find(id);
  if (found != entries_.end()) return found->second.counted;
  return released_.contains(id);
}

void DecodedContentCache::keep(PdfObjectId id, std::shared_ptr<const std::string> bytes) {
  const auto [found, fresh] = entries_.try_emplace(id);
  Entry& entry = found->second;
  if (fresh && released_.contains(id)) entry.let_go = true;
  entry.bytes = std::move(bytes);
  entry.counted = true;
}

void DecodedContentCache::plan_page_reads(const platform::ReaderDocument& document,
                                          const std::vector<PageEntry>& pages,
                                          std::uint64_t max_reference_depth) {
  const auto plan_elements = [&](const platform::PdfArray& elements, std::uint64_t reads) {
    for (const platform::PdfObject& element : elements) {
      if (const auto id = element.as_reference()) planned_.push_back({*id, reads});
    }
  };
  // The indirect arrays that pages name, with how many pages name them.
  std::map<PdfObjectId, std::uint64_t> arrays;
  // Only ids are kept: what each page and array reads is let go when it is planned.
  const auto paged = page_tree::for_each_page(
      document, pages, max_reference_depth, page_tree::PageReads::LetGoEachPage,
      [&](const PageEntry&, const platform::PdfDictionary& page, std::uint64_t) -> PdfResult<void> {
        const platform::PdfObject* contents = page.find("Contents");
        if (contents == nullptr) return {};
        const auto id = contents->as_reference();
        // A stream (as the survey knows every one) is planned without being read.
        if (id && document.survey().streams().contains(*id)) {
          planned_.push_back({*id, 1});
          return {};
        }
        const platform::PdfObject* target =
            object_resolution::tolerant(document, *contents, max_reference_depth);
        if (target == nullptr) return {};
        if (const auto* elements = target->as_array()) {
          if (id) {
            ++arrays[*id];
          } else {
            plan_elements(*elements, 1);
          }
        } else if (id && target->as_stream() != nullptr) {
          planned_.push_back({*id, 1});
        }
        return {};
      });
  // The visits end in no error.
  static_cast<void>(paged);
  for (const auto& [id, naming_pages] : arrays) {
    const platform::ObjectTable::Scope scope(document.objects());
    const platform::PdfObject* target =
        object_resolution::tolerant(document, platform::PdfObject::reference(id),
                                    max_reference_depth);
    if (target != nullptr && target->as_array() != nullptr)
      plan_elements(*target->as_array(), naming_pages);
  }
  // One entry a stream, with the reads of every naming summed.
  std::ranges::sort(planned_, {}, &PlannedReads::id);
  std::size_t kept = 0;
  for (const PlannedReads& plan : planned_) {
    if (kept > 0 && planned_[kept - 1].id == plan.id) {
      planned_[kept - 1].reads += plan.reads;
    } else {
      planned_[kept++] = plan;
    }
  }
  planned_.resize(kept);
  planned_.shrink_to_fit();
}

DecodedContentCache::PlannedReads* DecodedContentCache::planned(PdfObjectId id) {
  const auto found = std::ranges::lower_bound(planned_, id, {}, &PlannedReads::id);
  return found != planned_.end() && found->id == id ? &*found : nullptr;
}

void DecodedContentCache::page_read_done(PdfObjectId id) {
  PlannedReads* plan = planned(id);
  if (plan == nullptr || plan->reads == 0 || --plan->reads > 0) return;
  const auto found = entries_.find(id);
  if (found == entries_.end() || !found->second.let_go) let_go(id);
}

void DecodedContentCache::let_go(PdfObjectId id) {
  // A counted stream let go needs no entry: the set of released ids says all that is left of it
  // (counted, let go once), in a word where an entry takes about ten.
  const auto found = entries_.find(id);
  if (found != entries_.end() && found->second.counted) {
    entries_.erase(found);
    released_.insert(id);
    return;
  }
  Entry& entry = entries_[id];
  entry.bytes.reset();
  entry.let_go = true;
}

std::size_t DecodedContentCache::kept_count() const {
  std::size_t kept = 0;
  for (const auto& [id, entry] : entries_) kept += entry.bytes != nullptr ? 1U : 0U;
  return kept;
}

}  // namespace vorn::content_support
