/*
 * Runs the patterns that colour selections name. execute_pattern guards against nesting too deep
 * and against a pattern already active on the state, then run_pattern resolves it. A type 2
 * pattern records the colour space of its shading; a type 1 pattern held in a stream runs as
 * nested content under its own resources or those of its painter; any other pattern does nothing.
 * Both kinds see the page's and the painter's resources through pattern_page_resources, without
 * their ColorSpace entry.
 */
#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <memory>
#include <set>
#include <string>

#include "document/object_resolution.hpp"

// Patterns that SCN and scn select: a tiling pattern runs as nested content, a shading pattern
// records the colour space of its shading.

namespace vorn::content_support {

using platform::PdfDictionary;
using platform::PdfObject;

// The copy without ColorSpace is made once for each dictionary and kept in pattern_resources_, so
// the returned pointer stays valid across calls and repeated uses share it; a dictionary with no
// ColorSpace is returned as it is.
const PdfDictionary* ContentExecutor::pattern_page_resources(const PdfDictionary* resources) {
  if (resources == nullptr || resources->find("ColorSpace") == nullptr) return resources;
  auto& view = pattern_resources_[resources];
  if (!view) {
    view = std::make_unique<PdfDictionary>(*resources);
    view->erase("ColorSpace");
  }
  return view.get();
}

PdfResult<void> ContentExecutor::execute_pattern(const PdfObject& object,
                                                 const ResourceContext& caller,
                                                 PageExecutionState& state,
                                                 std::string_view context, std::uint64_t depth) {
  if (auto nesting = check_nesting(depth); !nesting) return nesting;
  // Only an indirect pattern can be tracked this way: a direct one has no id and is bounded only
  // by the nesting depth.
  const auto id = object.as_reference();
  // A pattern that is already running (it paints with itself, directly or not) is not run again.
  if (id && !enter_active(state, *id)) return {};
  auto result = run_pattern(object, caller, state, context, depth);
  // The id is released whatever the result, so the same pattern can run again later beside itself,
  // just not inside itself.
  if (id) state.active_ids.erase(*id);
  return result;
}

PdfResult<void> ContentExecutor::run_pattern(const PdfObject& object,
                                             const ResourceContext& caller,
                                             PageExecutionState& state, std::string_view context,
                                             std::uint64_t depth) {
  const auto limit = limits_.max_reference_depth;
  const auto resolved = object_resolution::resolve_optional(document_, object, limit);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return {};
  const auto* pattern = object_resolution::dictionary_based(**resolved);
  if (pattern == nullptr) return {};
  const auto* fallback = pattern_page_resources(caller.page_resources);
  const auto type = object_resolution::resolved_integer(document_, *pattern, "PatternType", limit);
  if (!type) return std::unexpected(type.error());
  // A shading pattern keeps the caller's own resources but falls back to page resources stripped
  // of their colour spaces.
  if (*type == 2) {
    const ResourceContext resources{caller.resources, fallback, caller.resources_are_inherited,
                                    false, false};
    return execute_shading_pattern(*pattern, resources, context);
  }
  // A tiling pattern must be a stream; any other PatternType, or a type 1 pattern held in a plain
  // dictionary, paints nothing.
  if (*type != 1 || (*resolved)->as_stream() == nullptr) return {};
  const auto own = own_resources(*pattern);
  if (!own) return std::unexpected(own.error());
  // Without resources of its own it relies on those of the content that paints it, whose
  // named colour spaces do not apply in it either.
  const auto resources = nested_resources(*own, pattern_page_resources(caller.resources), fallback,
                                          false, caller.uncolored_type3_glyph);
  return run_nested(object.as_reference(), resources, state, context, depth,
                    [&](PageExecutionState& inner) {
                      return execute_contents(object, resources, inner, context, depth);
                    });
}

PdfResult<void> ContentExecutor::execute_shading_pattern(const PdfDictionary& pattern,
                                                         const ResourceContext& resources,
                                                         std::string_view context) {
  const auto* entry = pattern.find("Shading");
  if (entry == nullptr) return {};
  const auto shading =
      object_resolution::resolve_optional(document_, *entry, limits_.max_reference_depth);
  if (!shading) return std::unexpected(shading.error());
  if (*shading == nullptr) return {};
  const auto* dictionary = object_resolution::dictionary_based(**shading);
  if (dictionary == nullptr) return {};
  const auto* space = dictionary->find("ColorSpace");
  if (space == nullptr) return {};
  // The inherited names that record_color_space gathers land in this local set and are dropped, so
  // a shading pattern never reports inherited resources; a context "X" is worded "X/Shading".
  std::set<std::string> dropped;
  auto recorded =
      record_color_space(*space, resources, fmt::format("{}/Shading", context), dropped);
  if (!recorded) return std::unexpected(recorded.error());
  return {};
}

}  // namespace vorn::content_support
