#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <utility>

#include "content/nesting_limit.hpp"
#include "document/object_resolution.hpp"

namespace vorn::content_support {

using platform::PdfArray;
using platform::PdfObject;

ContentExecutor::ContentExecutor(const platform::ReaderDocument& document,
                                 const SafetyLimits& limits, DecodedContentCache& cache,
                                 const std::set<TaggedMarkedContent>& tagged_text_language,
                                 std::uint64_t input_size)
    : document_(document),
      limits_(limits),
      cache_(cache),
      tagged_text_language_(tagged_text_language),
      input_size_(input_size) {}

ContentExecutionSummary ContentExecutor::take_summary() {
  summary_.decoded_content_bytes = decoded_bytes_;
  write_text_run_values();
  return std::move(summary_);
}

PdfResult<void> ContentExecutor::execute_page(const PageEntry& entry, std::uint32_t number) {
  // What the page reads is held while it runs. Once a nested run met a cycle (its key names
  // resources by address for the whole run), nothing more is let go: the scope stays open.
  if (!page_scope_) page_scope_.emplace(document_.objects());
  auto run = run_page(entry, number);
  if (cut_runs_.empty()) let_go_of_page();
  return run;
}

PdfResult<void> ContentExecutor::run_page(const PageEntry& entry, std::uint32_t number) {
  const auto page = read_page(entry);
  if (!page) return std::unexpected(page.error());
  forget_color_spaces_of_other_pages(page->resources);
  current_page_ = number;
  current_page_object_id_ = entry.object_id();
  if (!text_runs_indexed_whole_) {
    const bool met = current_page_object_id_ ? !pages_met_.insert(*current_page_object_id_)
                                             : std::exchange(direct_page_met_, true);
    if (met) index_text_runs_of_every_page();
  }
  images_walked_.clear();
  nested_memo_.clear();

  const auto& dictionary = *page->dictionary;
  const ResourceContext resources{page->resources, page->resources,
                                  !object_resolution::contains_key(dictionary, "Resources"),
                                  inspect_pdfua_content_, false};
  if (object_resolution::contains_key(dictionary, "AA"))
    summary_.has_page_or_annotation_actions = true;

  PageExecutionState state;
  const auto context = fmt::format("page {}", number);
  if (auto group = record_group_color_space(dictionary, resources, context + "/Group"); !group)
    return group;

  if (const auto* contents = dictionary.find("Contents"); contents != nullptr) {
    if (auto run = execute_contents(*contents, resources, state, context, 0); !run) return run;
  }
  return execute_annotations(dictionary, page->resources, state, number);
}

PdfResult<ContentExecutor::PageRead> ContentExecutor::read_page(const PageEntry& entry) {
  const auto* page = entry.resolve(document_);
  if (page == nullptr)
    return std::unexpected(PdfError::unexpected_object("page is not a dictionary"));
  // The nodes the page inherits from stay while pages under them run: a node of a flat tree
  // lists every page.
  held_parents_.hold(document_, *page, limits_.max_reference_depth);
  const auto resources = page_tree::inherited_page_resources(document_, *page, limits_);
  if (!resources) return std::unexpected(resources.error());
  return PageRead{page, *resources};
}

void ContentExecutor::forget_color_spaces_of_other_pages(
    const platform::PdfDictionary* page_resources) {
  // A key of the memo names the page resources it was resolved under (or a pattern's view of
  // resources), so a page with resources of its own meets almost none of the entries of earlier
  // pages: kept, they would pile up, one set a page, to the end of the run. Pages that share
  // their resources keep the memo from one to the next (once nothing is let go any more); a
  // page that comes back to resources met before resolves their colour spaces afresh, to the
  // same values.
  if (page_resources == memo_page_resources_) return;
  memo_page_resources_ = page_resources;
  color_space_memo_.clear();
  // The recent selections name entries of the memo.
  recent_selections_.clear();
}

void ContentExecutor::let_go_of_page() {
  // What is keyed by the address of a value the page read goes first: a later page reads the
  // value again at another address, and another value may come to this one. Its colour spaces
  // resolve afresh on a later page, to the same values.
  memo_page_resources_ = nullptr;
  color_space_memo_.clear();
  recent_selections_.clear();
  pattern_resources_.clear();
  xobject_facts_.clear();
  extgstate_facts_.clear();
  page_scope_.reset();
}

PdfResult<void> ContentExecutor::execute_contents(const PdfObject& contents,
                                                  const ResourceContext& resources,
                                                  PageExecutionState& state,
                                                  std::string_view context, std::uint64_t depth) {
  // Arrays of streams (which may nest) are walked with an explicit stack. An array object met
  // again in the same walk (shared by several arrays, or inside itself) is not walked again, so
  // that arrays sharing arrays cost time in their own size, not in the number of paths through
  // them, and an array inside itself adds nothing; streams named twice still run twice.
  struct Level {
    const PdfArray* items;
    std::size_t next;
  };
  std::vector<Level> levels;
  std::set<PdfObjectId> walked;
  const PdfObject* value = &contents;
  for (;;) {
    if (value != nullptr) {
      if (nesting_exceeded(limits_, depth, kContentNestingCeiling)) {
        return std::unexpected(
            nesting_error(limits_, depth, kContentNestingCeiling, "levels of nested content"));
      }
      const auto id = value->as_reference();
      const auto resolved =
          object_resolution::resolve_optional(document_, *value, limits_.max_reference_depth);
      if (!resolved) return std::unexpected(resolved.error());
      const PdfObject* target = *resolved;
      if (target != nullptr) {
        if (const auto* items = target->as_array()) {
          if (!id || walked.insert(*id).second) {
            levels.push_back(Level{items, 0});
            ++depth;
          }
        } else if (const auto* stream = target->as_stream()) {
          if (auto run = execute_stream(*stream, id, resources, state, context, depth); !run)
            return run;
          // The planned reads are those of pages; a form or pattern that pages also name as
          // their content takes one too, and is then at worst decoded again.
          if (id) cache_.page_read_done(*id);
        }
      }
    }
    if (levels.empty()) return {};
    auto& level = levels.back();
    if (level.next < level.items->size()) {
      value = &(*level.items)[level.next++];
    } else {
      levels.pop_back();
      --depth;
      value = nullptr;
    }
  }
}

namespace {

PdfResult<ContentExecutionSummary> run_pages(ContentExecutor& executor,
                                             const platform::ReaderDocument& document,
                                             const std::vector<PageEntry>& pages,
                                             DecodedContentCache& cache,
                                             const SafetyLimits& limits) {
  // Page content that no later page reads is let go once it has run.
  cache.plan_page_reads(document, pages, limits.max_reference_depth);
  std::uint32_t number = 0;
  for (const auto& entry : pages) {
    ++number;
    if (auto run = executor.execute_page(entry, number); !run) return std::unexpected(run.error());
  }
  return executor.take_summary();
}

}  // namespace

PdfResult<ContentExecutionSummary> execute_content(
    const platform::ReaderDocument& document, const std::vector<PageEntry>& pages,
    DecodedContentCache& cache, const std::set<TaggedMarkedContent>& tagged_text_language,
    const SafetyLimits& limits, std::uint64_t input_size, InspectionNeed pdfua_content) {
  ContentExecutor executor(document, limits, cache, tagged_text_language, input_size);
  if (pdfua_content == InspectionNeed::NotApplicable) executor.leave_out_pdfua_content();
  return run_pages(executor, document, pages, cache, limits);
}

PdfResult<ContentExecutionSummary> execute_content_running_every_stream(
    const platform::ReaderDocument& document, const std::vector<PageEntry>& pages,
    DecodedContentCache& cache, const std::set<TaggedMarkedContent>& tagged_text_language,
    const SafetyLimits& limits, std::uint64_t input_size, InspectionNeed pdfua_content) {
  ContentExecutor executor(document, limits, cache, tagged_text_language, input_size);
  executor.keep_no_runs();
  if (pdfua_content == InspectionNeed::NotApplicable) executor.leave_out_pdfua_content();
  return run_pages(executor, document, pages, cache, limits);
}

}  // namespace vorn::content_support
