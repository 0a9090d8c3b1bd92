/*
 * Records colour-space selections in the summary. `record_color_space` answers a selection in one
 * of three ways: from a recent selection of the same name or reference, resources and context,
 * without resolving; from the memo, whose entry computes its pattern and ICC CMYK flags and its
 * value identity once; or, for any other value, by resolving and answering it each time. Each
 * answered selection goes through `add_color_space_selection` or `count_selection_again`. Repeated
 * equal selections become one entry whose occurrences grow, and the recordings under way are told
 * of each addition.
 */
#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "content/content_resources.hpp"

// Colour-space selections as the summary records them: each resolved space with its context,
// repeated equal selections counted on one entry, and the Default spaces that stand in for the
// device spaces.

namespace vorn::content_support {

using platform::PdfObject;

PdfResult<ColorSpaceSelection> ContentExecutor::record_color_space(
    const PdfObject& value, const ResourceContext& resources, std::string_view context,
    std::set<std::string>& inherited_names, SelectionPlace* place) {
  // A space is a pattern when it is the name /Pattern or an array that starts with /Pattern; an
  // empty array is neither. An error from `is_icc_cmyk` ends the whole selection.
  const auto answer = [&](const PdfObject& space) -> PdfResult<ColorSpaceSelection> {
    ColorSpaceSelection answered;
    if (is_name(space, "Pattern")) {
      answered.is_pattern = true;
    } else if (const auto* items = space.as_array(); items != nullptr && !items->empty()) {
      answered.is_pattern = is_name(items->front(), "Pattern");
    }
    const auto icc_cmyk = is_icc_cmyk(document_, space, limits_);
    if (!icc_cmyk) return std::unexpected(icc_cmyk.error());
    answered.is_icc_cmyk = *icc_cmyk;
    return answered;
  };
  const auto recorded = [&](SelectionPlace at, ColorSpaceSelection selection) {
    if (place != nullptr) *place = at;
    return selection;
  };
  // Recent selections are kept only for entries that change no inherited names, so skipping
  // `apply_inherited_names` here changes nothing. The entry's reads are still noted, so a
  // recording under way sees the lookups the resolution made.
  if (const auto* recent = recent_selection(value, resources, context)) {
    note_color_space_reads(*recent->entry);
    count_selection_again(recent->place, 1);
    return recorded(recent->place, recent->selection);
  }
  if (auto key_value = color_space_key_value(value)) {
    const auto entry =
        memoised_color_space(value, std::move(*key_value), resources, &inherited_names, 0);
    if (!entry) return std::unexpected(entry.error());
    auto& memo = **entry;
    // `value_id` doubles as the mark that the entry was answered: the flags and identity are
    // computed at its first recording and shared by every later selection from the memo.
    if (!memo.value_id) {
      const auto answered = answer(memo.value);
      if (!answered) return std::unexpected(answered.error());
      memo.selection = *answered;
      memo.value_id = value_identity(memo.value);
    }
    const SelectionPlace at{add_color_space_selection(memo.value, *memo.value_id, context, 1),
                            *memo.value_id};
    keep_recent_selection(value, resources, context, memo, at);
    return recorded(at, memo.selection);
  }
  // Here the value is neither a name nor a reference, such as an array written in place. It is
  // resolved afresh at every selection and is never kept as a recent selection.
  const auto resolved = resolve_color_space(value, resources, &inherited_names, 0);
  if (!resolved) return std::unexpected(resolved.error());
  const auto answered = answer(*resolved);
  if (!answered) return std::unexpected(answered.error());
  const auto value_id = value_identity(*resolved);
  return recorded({add_color_space_selection(*resolved, value_id, context, 1), value_id},
                  *answered);
}

namespace {

// Whether two colour-space values name the same thing: the same name, or the same reference.
bool same_name_or_reference(const PdfObject& a, const PdfObject& b) {
  // Compares the optional references. When `a` is a reference and `b` is a name,
  // `b.as_reference()` is empty, so the answer is false.
  if (const auto id = a.as_reference()) return b.as_reference() == id;
  const auto* name = a.as_name();
  return name != nullptr && b.as_name() != nullptr && *b.as_name() == *name;
}

}  // namespace

const ContentExecutor::RecentSelection* ContentExecutor::recent_selection(
    const PdfObject& value, const ResourceContext& resources, std::string_view context) const {
  // Matches everything that `ColorSpaceKey` holds, plus the context, so a hit is the same memo
  // entry met again in the same place.
  return recent_selections_.find([&](const RecentSelection& recent) {
    return recent.resources == resources.resources &&
           recent.page_resources == resources.page_resources &&
           recent.resources_are_inherited == resources.resources_are_inherited &&
           recent.context == context && same_name_or_reference(value, recent.value);
  });
}

void ContentExecutor::keep_recent_selection(const PdfObject& value,
                                            const ResourceContext& resources,
                                            std::string_view context,
                                            const ResolvedColorSpace& entry, SelectionPlace place) {
  // A resolution that changes inherited names must apply its change at every selection, and
  // one under way notes what each selection reads.
  if (!entry.inherited_names.empty() || color_space_reads_ != nullptr) return;
  recent_selections_.keep(RecentSelection{value, resources.resources, resources.page_resources,
                                          resources.resources_are_inherited, std::string(context),
                                          &entry, place, entry.selection});
}

std::size_t ContentExecutor::add_color_space_selection(const PdfObject& value,
                                                       std::size_t value_id,
                                                       std::string_view context,
                                                       std::uint64_t count) {
  // Only the first context of a bare name is ever read, so its key leaves the context out.
  const std::string_view key_context = value.as_name() != nullptr ? std::string_view{} : context;
  if (const auto found = color_space_positions_.find(SelectionView{value_id, key_context});
      found != color_space_positions_.end()) {
    count_selection_again(SelectionPlace{found->second, value_id}, count);
    return found->second;
  }
  // A new entry starts at zero occurrences. `count_selection_again` then adds `count`, so the
  // first addition reaches the recordings and `note_touch` like any repeat.
  const auto position = summary_.selected_color_spaces.size();
  color_space_positions_.emplace(SelectionKey{value_id, std::string(key_context)}, position);
  summary_.selected_color_spaces.push_back(SelectedColorSpace{value, std::string(context), 0});
  count_selection_again(SelectionPlace{position, value_id}, count);
  return position;
}

void ContentExecutor::count_selection_again(SelectionPlace place, std::uint64_t count) {
  auto& earlier = summary_.selected_color_spaces[place.position];
  earlier.occurrences = saturating_add(earlier.occurrences, count);
  // Only the innermost nested recording counts the selection by position.
  if (!recording_.empty()) recording_.back().color_space_selections[place.position] += count;
  note_touch(nullptr, place.position, count, place.value_id);
}

std::size_t ContentExecutor::value_identity(const PdfObject& value) {
  return fingerprint_identity(object_fingerprint(value));
}

std::size_t ContentExecutor::fingerprint_identity(std::string fingerprint) {
  // Identities are handed out in order of first sight: the first distinct fingerprint gets 0, the
  // next 1. An equal fingerprint returns the identity it already has.
  return value_identities_.try_emplace(std::move(fingerprint), value_identities_.size())
      .first->second;
}

PdfResult<const PdfObject*> ContentExecutor::default_color_space(
    std::string_view name, const ResourceContext& resources) {
  return find_resource(resources, "ColorSpace", name, nullptr);
}

PdfResult<ColorSpaceSelection> ContentExecutor::record_found_default(
    const PdfObject& value, std::string_view name, const ResourceContext& resources,
    std::string_view context, SelectionPlace* place) {
  // The Default space is looked up as the stream's own resources. Whatever its resolution does to
  // inherited names lands in `dropped` and is discarded, so it never reaches the stream's set.
  ResourceContext own = resources;
  own.resources_are_inherited = false;
  std::set<std::string> dropped;
  // For example, context "page 1" and name DefaultRGB give "page 1/DefaultRGB".
  return record_color_space(value, own,
                            fmt::format("{}/{}", context, utf8::lossy_utf8(name)), dropped, place);
}

}  // namespace vorn::content_support
