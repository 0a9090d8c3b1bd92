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
    PdfObject value, const ResourceContext& resources, std::string context,
    std::set<std::string>& inherited_names) {
  PdfObject resolved;
  std::size_t value_id = 0;
  ColorSpaceSelection selection;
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
  if (auto key_value = color_space_key_value(value)) {
    const auto entry =
        memoised_color_space(value, std::move(*key_value), resources, &inherited_names, 0);
    if (!entry) return std::unexpected(entry.error());
    auto& memo = **entry;
    if (!memo.value_id) {
      const auto answered = answer(memo.value);
      if (!answered) return std::unexpected(answered.error());
      memo.selection = *answered;
      memo.value_id = value_identity(memo.value);
    }
    resolved = memo.value;
    value_id = *memo.value_id;
    selection = memo.selection;
  } else {
    auto step = resolve_color_space(std::move(value), resources, &inherited_names, 0);
    if (!step) return std::unexpected(step.error());
    const auto answered = answer(*step);
    if (!answered) return std::unexpected(answered.error());
    selection = *answered;
    value_id = value_identity(*step);
    resolved = std::move(*step);
  }

  add_color_space_selection(std::move(resolved), value_id, std::move(context), 1);
  return selection;
}

void ContentExecutor::add_color_space_selection(PdfObject value, std::size_t value_id,
                                                std::string context, std::uint64_t count) {
  auto key = fmt::format("{}:{}", value_id, context);
  const auto [found, fresh] =
      color_space_positions_.try_emplace(std::move(key), summary_.selected_color_spaces.size());
  if (fresh) {
    summary_.selected_color_spaces.push_back(
        SelectedColorSpace{std::move(value), std::move(context), count});
  } else {
    auto& earlier = summary_.selected_color_spaces[found->second];
    earlier.occurrences = saturating_add(earlier.occurrences, count);
  }
  if (!recording_.empty()) recording_.back().color_space_selections[found->second] += count;
  note_touch(nullptr, found->second, count, value_id);
}

std::size_t ContentExecutor::value_identity(const PdfObject& value) {
  return fingerprint_identity(object_fingerprint(value));
}

std::size_t ContentExecutor::fingerprint_identity(std::string fingerprint) {
  return value_identities_.try_emplace(std::move(fingerprint), value_identities_.size())
      .first->second;
}

PdfResult<const PdfObject*> ContentExecutor::default_color_space(
    std::string_view name, const ResourceContext& resources) {
  return find_resource(resources, "ColorSpace", name, nullptr);
}

PdfResult<ColorSpaceSelection> ContentExecutor::record_default_color_space(
    std::string_view name, std::string_view fallback, const ResourceContext& resources,
    std::string_view context) {
  const auto found = default_color_space(name, resources);
  if (!found) return std::unexpected(found.error());
  return record_found_default(*found != nullptr ? **found : PdfObject::name(std::string(fallback)),
                              name, resources, context);
}

PdfResult<ColorSpaceSelection> ContentExecutor::record_found_default(
    PdfObject value, std::string_view name, const ResourceContext& resources,
    std::string_view context) {
  ResourceContext own = resources;
  own.resources_are_inherited = false;
  std::set<std::string> dropped;
  return record_color_space(std::move(value), own,
                            fmt::format("{}/{}", context, utf8::lossy_utf8(name)), dropped);
}

}  // namespace vorn::content_support
