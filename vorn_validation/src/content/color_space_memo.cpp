#include "content/color_space_memo.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "base/utf8.hpp"
#include "content/content_executor.hpp"
#include "content/content_resources.hpp"
#include "content/nesting_limit.hpp"
#include "document/object_resolution.hpp"

namespace vorn::content_support {

using platform::PdfObject;

std::optional<std::string> color_space_key_value(const PdfObject& value) {
  if (const auto* name = value.as_name()) return "/" + std::string(*name);
  if (const auto id = value.as_reference()) {
    return fmt::format("R{} {}", id->object_number, id->generation);
  }
  return std::nullopt;
}

namespace {

// Applies a resolution's effect to a set of inherited names (and notes the removals in
// `removed`, when a resolution that encloses this one is being remembered); whether the set
// changed.
bool apply_effect(const std::vector<std::pair<std::string, bool>>& effect,
                  std::set<std::string>& names, std::set<std::string>* removed) {
  bool changed = false;
  for (const auto& [name, present] : effect) {
    if (present) {
      changed = names.insert(name).second || changed;
      if (removed != nullptr) removed->erase(name);
    } else {
      changed = names.erase(name) > 0 || changed;
      if (removed != nullptr) removed->insert(name);
    }
  }
  return changed;
}

}  // namespace

void ContentExecutor::apply_inherited_names(ResolvedColorSpace& entry,
                                            std::set<std::string>* names) {
  if (names == nullptr || entry.inherited_names.empty()) return;
  if (removed_inherited_names_ != nullptr) {
    apply_effect(entry.inherited_names, *names, removed_inherited_names_);
    return;
  }
  // A stream's set changes only by growing (lookups that add a name) or by applied effects
  // (counted in `inherited_names_changes_`); the epoch tells the sets of different streams apart.
  // Unchanged since this effect was applied to it, the set already holds its outcome.
  auto& applied = entry.applied;
  if (applied.names == names && applied.epoch == inherited_names_epoch_ &&
      applied.size == names->size() && applied.changes == inherited_names_changes_) {
    return;
  }
  if (apply_effect(entry.inherited_names, *names, nullptr)) ++inherited_names_changes_;
  applied = {names, inherited_names_epoch_, names->size(), inherited_names_changes_};
}

PdfResult<PdfObject> ContentExecutor::resolve_color_space(PdfObject value,
                                                          const ResourceContext& resources,
                                                          std::set<std::string>* inherited_names,
                                                          std::uint64_t depth) {
  // Each step resolves one level; the chain of levels is bounded by the depth limit and by the
  // ceiling, so the recursion depth stays small whatever the input and the limits.
  if (nesting_exceeded(limits_, depth, kNestingCeiling)) {
    return std::unexpected(
        nesting_error(limits_, depth, kNestingCeiling, "levels of colour-space resolution"));
  }
  if (auto key_value = color_space_key_value(value)) {
    const auto entry =
        memoised_color_space(value, std::move(*key_value), resources, inherited_names, depth);
    if (!entry) return std::unexpected(entry.error());
    // Met again inside its own resolution: it stays as written.
    if (*entry == nullptr) return value;
    return (*entry)->value;
  }
  return resolve_color_space_step(std::move(value), resources, inherited_names, depth);
}

PdfResult<ResolvedColorSpace*> ContentExecutor::memoised_color_space(
    const PdfObject& value, std::string key_value, const ResourceContext& resources,
    std::set<std::string>* inherited_names, std::uint64_t depth) {
  ColorSpaceKey key{std::move(key_value), resources.resources, resources.page_resources,
                    resources.resources_are_inherited};
  const auto found = color_space_memo_.find(key);
  if (found != color_space_memo_.end()) {
    auto& entry = found->second;
    const auto deepest = depth + entry.levels;
    if (deepest <= limits_.max_reference_depth && deepest <= kNestingCeiling) {
      apply_inherited_names(entry, inherited_names);
      deepest_color_space_level_ = std::max(deepest_color_space_level_, deepest);
      note_color_space_reads(entry);
      return &entry;
    }
    // Used deeper than its chain allows: resolved again, which ends in the depth error.
    auto again = resolve_color_space_step(value, resources, inherited_names, depth);
    if (!again) return std::unexpected(again.error());
    return &entry;
  }

  // A colour space met again while it is being resolved (a name that leads back to itself, a base
  // or alternate that is the space itself, a default space that is the device space it stands
  // for) is being resolved already: here it stays as written, unresolved, as a name that the
  // resources do not define does.
  if (!resolving_color_spaces_.insert(key).second) return nullptr;

  // Resolved into sets of its own, so that its effect on the names can be kept and applied
  // to every later use.
  std::set<std::string> inserted;
  std::set<std::string> removed;
  ColorSpaceReads reads;
  auto* const enclosing_removed = std::exchange(removed_inherited_names_, &removed);
  auto* const enclosing_reads = std::exchange(color_space_reads_, &reads);
  const auto enclosing_deepest = std::exchange(deepest_color_space_level_, depth);
  auto resolved = resolve_color_space_step(value, resources, &inserted, depth);
  resolving_color_spaces_.erase(key);
  removed_inherited_names_ = enclosing_removed;
  color_space_reads_ = enclosing_reads;
  const auto levels = deepest_color_space_level_ - depth;
  deepest_color_space_level_ = std::max(enclosing_deepest, deepest_color_space_level_);
  if (!resolved) return std::unexpected(resolved.error());

  ResolvedColorSpace entry{std::move(*resolved), levels, {}, std::nullopt, {}, std::move(reads),
                           {}};
  for (const auto& name : inserted) entry.inherited_names.emplace_back(name, true);
  for (const auto& name : removed) {
    if (!inserted.contains(name)) entry.inherited_names.emplace_back(name, false);
  }
  auto& stored = color_space_memo_.emplace(std::move(key), std::move(entry)).first->second;
  if (enclosing_reads != nullptr) enclosing_reads->used.push_back(&stored);
  apply_inherited_names(stored, inherited_names);
  return &stored;
}

const PdfObject& ContentExecutor::device_space_name(std::size_t at, std::string_view full) {
  // Every selection of a device space records its name: one value a run, shared by them all.
  auto& name = device_space_names_[at];  // `at` indexes the three device spaces
  if (name.is_null()) name = PdfObject::name(std::string(full));
  return name;
}

PdfResult<PdfObject> ContentExecutor::resolve_color_space_step(
    PdfObject value, const ResourceContext& resources, std::set<std::string>* inherited_names,
    std::uint64_t depth) {
  deepest_color_space_level_ = std::max(deepest_color_space_level_, depth);
  const auto resolved =
      object_resolution::resolve_optional(document_, value, limits_.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  PdfObject current = *resolved != nullptr ? **resolved : std::move(value);

  if (const auto* name = current.as_name()) {
    struct Device {
      std::string_view full;
      std::string_view abbreviation;
      std::string_view default_name;
    };
    static constexpr Device kDevices[] = {{"DeviceGray", "G", "DefaultGray"},
                                          {"DeviceRGB", "RGB", "DefaultRGB"},
                                          {"DeviceCMYK", "CMYK", "DefaultCMYK"}};
    for (std::size_t at = 0; at < std::size(kDevices); ++at) {
      const auto& device = kDevices[at];
      if (*name != device.full && *name != device.abbreviation) continue;
      const auto found = find_resource(resources, "ColorSpace", device.default_name, nullptr);
      if (!found) return std::unexpected(found.error());
      if (*found == nullptr) return device_space_name(at, device.full);
      return resolve_color_space(**found, resources, inherited_names, depth + 1);
    }
    const auto found = find_resource(resources, "ColorSpace", *name, inherited_names);
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) return current;
    const auto device = resolves_to_device_color_space(document_, **found, limits_);
    if (!device) return std::unexpected(device.error());
    if (*device && inherited_names != nullptr) {
      auto text = utf8::lossy_utf8(*name);
      inherited_names->erase(text);
      if (removed_inherited_names_ != nullptr) removed_inherited_names_->insert(std::move(text));
    }
    return resolve_color_space(**found, resources, inherited_names, depth + 1);
  }

  if (const auto* items = current.as_array()) {
    if (items->empty() || items->front().as_name() == nullptr) return current;
    const auto& family = *items->front().as_name();
    std::size_t position = 0;
    if (family == "Indexed") {
      position = 1;
    } else if (family == "Separation" || family == "DeviceN") {
      position = 2;
    } else {
      return current;
    }
    if (position >= items->size()) return current;
    std::vector<PdfObject> copy(items->begin(), items->end());
    auto inner = resolve_color_space(copy[position], resources, inherited_names, depth + 1);
    if (!inner) return std::unexpected(inner.error());
    copy[position] = std::move(*inner);
    return PdfObject::array(std::move(copy));
  }
  return current;
}

}  // namespace vorn::content_support
