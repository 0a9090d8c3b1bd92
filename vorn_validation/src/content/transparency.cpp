/*
 * Reads the /Group entry of a page or form dictionary, and the alpha, soft mask and blend entries
 * of an ExtGState dictionary, following references to at most limits_.max_reference_depth. A
 * resolution error is passed back as the unexpected result. An entry that is absent, null or not a
 * dictionary is no error and yields nothing or false. Only a group whose /S is Transparency marks
 * the current page in summary_.pages_with_transparency.
 */
#include "content/content_executor.hpp"

#include "content/content_resources.hpp"
#include "document/object_resolution.hpp"

// Transparency: the transparency groups of pages and forms (with the colour space of a page's or
// form's group) and the ExtGState entries that make content transparent.

namespace vorn::content_support {

using platform::PdfDictionary;

// The page is marked when /S is Transparency before /CS is read, so the mark stays even if
// recording the colour space then fails.
PdfResult<void> ContentExecutor::record_group_color_space(const PdfDictionary& owner,
                                                          const ResourceContext& resources,
                                                          std::string_view context) {
  const auto depth = limits_.max_reference_depth;
  const auto* entry = owner.find("Group");
  if (entry == nullptr) return {};
  const auto group_value = object_resolution::resolve_optional(document_, *entry, depth);
  if (!group_value) return std::unexpected(group_value.error());
  if (*group_value == nullptr || (*group_value)->as_dictionary() == nullptr) return {};
  const auto& group = *(*group_value)->as_dictionary();
  const auto subtype = object_resolution::resolved_name(document_, group, "S", depth);
  if (!subtype) return std::unexpected(subtype.error());
  if (*subtype == "Transparency") summary_.pages_with_transparency.insert(current_page_);
  const auto* space = group.find("CS");
  if (space == nullptr) return {};
  // A copy is made so the caller's context is left as given, with resources_are_inherited cleared
  // for the group's own space.
  ResourceContext own = resources;
  own.resources_are_inherited = false;
  // Names that record_color_space reports as dropped are collected here and then discarded.
  std::set<std::string> dropped;
  auto recorded = record_color_space(*space, own, context, dropped);
  if (!recorded) return std::unexpected(recorded.error());
  return {};
}

// Reads /Group as record_group_color_space does, but only reports whether its subtype is
// Transparency, recording nothing.
PdfResult<bool> ContentExecutor::transparency_group_present(const PdfDictionary& owner) {
  const auto depth = limits_.max_reference_depth;
  const auto* entry = owner.find("Group");
  if (entry == nullptr) return false;
  const auto group = object_resolution::resolve_optional(document_, *entry, depth);
  if (!group) return std::unexpected(group.error());
  if (*group == nullptr || (*group)->as_dictionary() == nullptr) return false;
  const auto subtype =
      object_resolution::resolved_name(document_, *(*group)->as_dictionary(), "S", depth);
  if (!subtype) return std::unexpected(subtype.error());
  return *subtype == "Transparency";
}

PdfResult<bool> ContentExecutor::extgstate_has_transparency(const PdfDictionary& dictionary) {
  const auto depth = limits_.max_reference_depth;
  // Integer and real values are both compared as float, so 0 or 0.5 gives true while 1 or 1.0 does
  // not.
  for (const auto* key : {"CA", "ca"}) {
    const auto* entry = dictionary.find(key);
    if (entry == nullptr) continue;
    const auto value = object_resolution::resolve_optional(document_, *entry, depth);
    if (!value) return std::unexpected(value.error());
    if (*value == nullptr) continue;
    if (const auto integer = (*value)->as_integer()) {
      if (static_cast<float>(*integer) < 1.0F) return true;
    } else if (const auto real = (*value)->as_real()) {
      if (static_cast<float>(*real) < 1.0F) return true;
    }
  }
  if (const auto* entry = dictionary.find("SMask")) {
    const auto value = object_resolution::resolve_optional(document_, *entry, depth);
    if (!value) return std::unexpected(value.error());
    // Any soft mask other than null or the name None counts as transparency, whatever its type.
    if (*value != nullptr && !(*value)->is_null() && !is_name(**value, "None")) return true;
  }
  const auto blend = object_resolution::resolved_name(document_, dictionary, "BM", depth);
  if (!blend) return std::unexpected(blend.error());
  // A missing /BM is no transparency; any other mode, e.g. Multiply, is.
  return blend->has_value() && **blend != "Normal" && **blend != "Compatible";
}

}  // namespace vorn::content_support
