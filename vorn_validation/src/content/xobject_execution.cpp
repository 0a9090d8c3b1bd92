/*
 * Executes the XObjects that content paints or references. `execute_xobject` resolves the object,
 * records its use under its resource key in `summary_.xobjects` (and in the innermost recording
 * frame), reads the cached /Subtype facts and dispatches to `execute_form` or `execute_image`. A
 * form reserves an invocation against `max_form_invocations`, counts its references, notes
 * transparency groups, guards recursion through `state.active_ids`, and runs its contents nested
 * with inherited resources. An image records its colour space, then walks /Mask, /SMask and
 * /Alternates once per object id by calling `execute_xobject` again at `depth + 1`.
 * `check_nesting` and `own_resources` are also used by Type 3 glyph execution.
 */
#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <utility>

#include "content/content_resources.hpp"
#include "content/nesting_limit.hpp"
#include "document/object_resolution.hpp"

// XObjects: a form runs as nested content, an image records its colour space and walks its
// masks and alternates; and the bounds that all nested content shares.

namespace vorn::content_support {

using platform::PdfDictionary;
using platform::PdfObject;

// Succeeds with no side effect unless `nesting_exceeded` judges `depth` too deep against `limits_`
// and `kContentNestingCeiling`, in which case it fails with an error naming levels of nested
// content.
PdfResult<void> ContentExecutor::check_nesting(std::uint64_t depth) const {
  if (nesting_exceeded(limits_, depth, kContentNestingCeiling)) {
    return std::unexpected(
        nesting_error(limits_, depth, kContentNestingCeiling, "levels of nested content"));
  }
  return {};
}

PdfResult<void> ContentExecutor::reserve_form_invocation() {
  // The test comes before the increment: with a maximum of 3, calls made at counts 0, 1 and 2
  // succeed, and the fourth fails, leaving the count at 3.
  if (form_invocations_ >= limits_.max_form_invocations) {
    return std::unexpected(PdfError::form_invocation_limit(limits_.max_form_invocations));
  }
  ++form_invocations_;
  // The invocation is also charged to the innermost open recording frame, if any.
  if (!recording_.empty()) ++recording_.back().form_invocations;
  return {};
}

// Gives nullptr, not an error, when the owner has no /Resources or when that entry resolves to
// null or to a non-dictionary; only a resolution failure is an error.
PdfResult<const PdfDictionary*> ContentExecutor::own_resources(const PdfDictionary& owner) {
  const auto* entry = owner.find("Resources");
  if (entry == nullptr) return nullptr;
  const auto value = object_resolution::resolve_optional(document_, *entry,
                                                         limits_.max_reference_depth);
  if (!value) return std::unexpected(value.error());
  return *value != nullptr ? (*value)->as_dictionary() : nullptr;
}

PdfResult<void> ContentExecutor::execute_xobject(const PdfObject& object, XObjectUseKind kind,
                                                 const ResourceContext& caller,
                                                 PageExecutionState& state,
                                                 std::string_view context, std::uint64_t depth) {
  if (auto nesting = check_nesting(depth); !nesting) return nesting;
  const auto limit = limits_.max_reference_depth;
  // The key is built from the object as written and from the context, before resolution, so direct
  // and indirect uses are keyed differently.
  auto key = resource_key(object, context);
  const auto resolved = object_resolution::resolve_optional(document_, object, limit);
  if (!resolved) return std::unexpected(resolved.error());
  // An object that resolves to null is neither recorded nor run.
  if (*resolved == nullptr) return {};
  auto use = summary_.xobjects.find(key);
  // The first use stores the resolved object; later uses under the same key only record their
  // kind.
  if (use == summary_.xobjects.end())
    use = summary_.xobjects.emplace(key, XObjectUse{key, **resolved}).first;
  use->second.record(kind);
  if (!recording_.empty()) ++recording_.back().xobject_uses[&use->second];

  const auto* dictionary = object_resolution::dictionary_based(**resolved);
  // Objects that are not dictionary-based are recorded above but run nothing.
  if (dictionary == nullptr) return {};
  const auto facts = xobject_facts(*dictionary);
  if (!facts) return std::unexpected(facts.error());
  const auto& subtype = facts->subtype;
  const bool is_stream = (*resolved)->as_stream() != nullptr;
  // An Appearance use that is a stream runs as a form whatever its /Subtype. A Form that is not a
  // stream still reaches `execute_form`, which counts it but runs no content.
  if (subtype == "Form" || (kind == XObjectUseKind::Appearance && is_stream))
    return execute_form(object, *dictionary, is_stream, caller, state, context, depth);
  // Subtypes other than Form and Image are recorded only.
  if (subtype != "Image") return {};
  return execute_image(object, *dictionary, kind, caller, state, context, depth);
}

// Facts are cached by dictionary address; a failed read is not cached and is retried on the next
// use.
PdfResult<ContentExecutor::XObjectFacts> ContentExecutor::xobject_facts(
    const PdfDictionary& dictionary) {
  // The document does not change while it runs: what a dictionary says is read once.
  if (const auto found = xobject_facts_.find(&dictionary); found != xobject_facts_.end())
    return found->second;
  const auto limit = limits_.max_reference_depth;
  XObjectFacts facts;
  const auto subtype = object_resolution::resolved_name(document_, dictionary, "Subtype", limit);
  if (!subtype) return std::unexpected(subtype.error());
  facts.subtype = *subtype;
  // The mask facts are read only for images; for other subtypes `soft_mask` and `image_mask` keep
  // their defaults.
  if (facts.subtype == "Image") {
    const auto soft_mask =
        object_resolution::has_non_null_entry(document_, dictionary, "SMask", limit);
    if (!soft_mask) return std::unexpected(soft_mask.error());
    facts.soft_mask = *soft_mask;
    const auto image_mask =
        object_resolution::resolved_bool(document_, dictionary, "ImageMask", limit);
    if (!image_mask) return std::unexpected(image_mask.error());
    facts.image_mask = *image_mask;
  }
  return xobject_facts_.emplace(&dictionary, facts).first->second;
}

PdfResult<void> ContentExecutor::execute_form(const PdfObject& object,
                                              const PdfDictionary& dictionary, bool is_stream,
                                              const ResourceContext& caller,
                                              PageExecutionState& state, std::string_view context,
                                              std::uint64_t depth) {
  const auto id = object.as_reference();
  // An invocation is reserved only for a stream that is not already active in this state, so a
  // self-reference that is skipped below costs no invocation.
  if (is_stream && !(id && state.active_ids.contains(*id))) {
    if (auto reserved = reserve_form_invocation(); !reserved) return reserved;
  }
  if (id) {
    // References are counted, with saturation, even for a paint that the recursion guard later
    // skips.
    auto& form = summary_.form_xobjects[*id];
    form.references = saturating_add(form.references, 1);
    if (!recording_.empty()) ++recording_.back().form_references[&form];
  }
  const auto transparency = transparency_group_present(dictionary);
  if (!transparency) return std::unexpected(transparency.error());
  // Transparency is noted before the recursion check, so even a skipped self-paint marks the page.
  if (*transparency) summary_.pages_with_transparency.insert(current_page_);
  // A form that is already running (it paints itself, directly or not) is not run again.
  if (id && !enter_active(state, *id)) return {};
  const auto own = own_resources(dictionary);
  if (!own) return std::unexpected(own.error());
  // A form without resources of its own relies on those of the content that paints it: it is
  // judged for what it finds there wherever it is painted from.
  const auto resources =
      nested_resources(*own, caller.resources, caller.page_resources,
                       caller.inspect_pdfua_content, caller.uncolored_type3_glyph);
  // The group colour space is recorded for non-stream forms too; on failure the contents are not
  // run, but the id is still released below.
  auto result = record_group_color_space(dictionary, resources, fmt::format("{}/Group", context));
  if (result && is_stream) {
    // `form_stack_` holds the ids of the forms being run, pushed and popped around the nested run.
    if (id) form_stack_.push_back(*id);
    result = run_nested(id, resources, state, context, depth, [&](PageExecutionState& inner) {
      return execute_contents(object, resources, inner, context, depth);
    });
    if (id) form_stack_.pop_back();
  }
  // This release pairs with `enter_active` above and is reached on every path after it, success or
  // failure.
  if (id) state.active_ids.erase(*id);
  return result;
}

PdfResult<void> ContentExecutor::execute_image(const PdfObject& object,
                                               const PdfDictionary& dictionary,
                                               XObjectUseKind kind, const ResourceContext& caller,
                                               PageExecutionState& state, std::string_view context,
                                               std::uint64_t depth) {
  const auto id = object.as_reference();
  // An image is recorded as untagged only when it is directly painted and PDF/UA inspection
  // applies to the caller's content.
  if (kind == XObjectUseKind::Painted && caller.inspect_pdfua_content) {
    record_untagged_content(id, state.marked_content, context, "image XObject");
  }
  const auto facts = xobject_facts(dictionary);
  if (!facts) return std::unexpected(facts.error());
  if (facts->soft_mask) summary_.pages_with_transparency.insert(current_page_);
  // A soft mask's samples are opacities, not colours: its /ColorSpace (DeviceGray by definition)
  // paints nothing and is not a colour-space use.
  if (facts->image_mask != std::optional<bool>(true) && kind != XObjectUseKind::SoftMask) {
    if (const auto* space = dictionary.find("ColorSpace")) {
      // `record_color_space` requires a set for the names it drops; that set is discarded here.
      std::set<std::string> dropped;
      auto recorded = record_color_space(*space, caller, context, dropped);
      if (!recorded) return std::unexpected(recorded.error());
    }
  }
  // An image's masks and alternates are walked once per page: they record the same uses
  // whoever paints the image, and images that name each other as masks and alternates would
  // otherwise be walked once per path through them.
  if (id && !images_walked_.insert(*id).second) return {};
  // Only indirect images are deduplicated, so a direct image's masks are walked on each paint.
  // /Mask is walked before /SMask, each one level deeper, and the first failure ends the walk
  // before the alternates are reached.
  for (const auto& [mask_key, mask_kind] : {std::pair{"Mask", XObjectUseKind::ExplicitMask},
                                            std::pair{"SMask", XObjectUseKind::SoftMask}}) {
    const auto* entry = dictionary.find(mask_key);
    if (entry == nullptr) continue;
    if (auto run = execute_xobject(*entry, mask_kind, caller, state,
                                   fmt::format("{}/{}", context, mask_key), depth + 1);
        !run) {
      return run;
    }
  }
  return execute_image_alternates(dictionary, caller, state, context, depth);
}

PdfResult<void> ContentExecutor::execute_image_alternates(const PdfDictionary& image,
                                                          const ResourceContext& caller,
                                                          PageExecutionState& state,
                                                          std::string_view context,
                                                          std::uint64_t depth) {
  const auto limit = limits_.max_reference_depth;
  const auto* alternates_entry = image.find("Alternates");
  if (alternates_entry == nullptr) return {};
  const auto alternates = object_resolution::resolve_optional(document_, *alternates_entry, limit);
  if (!alternates) return std::unexpected(alternates.error());
  // A missing /Alternates, or one that is not an array, walks nothing.
  if (*alternates == nullptr || (*alternates)->as_array() == nullptr) return {};
  const auto& items = *(*alternates)->as_array();
  for (std::size_t index = 0; index < items.size(); ++index) {
    const auto alternate = object_resolution::resolve_optional(document_, items[index], limit);
    if (!alternate) return std::unexpected(alternate.error());
    // Entries that are not dictionaries, or that have no /Image, are skipped, but `index` still
    // counts them: the third entry is named "Alternate 2" even if the first two were skipped.
    if (*alternate == nullptr || (*alternate)->as_dictionary() == nullptr) continue;
    const auto* entry = (*alternate)->as_dictionary()->find("Image");
    if (entry == nullptr) continue;
    if (auto run = execute_xobject(*entry, XObjectUseKind::Alternate, caller, state,
                                   fmt::format("{}/Alternate {}", context, index), depth + 1);
        !run) {
      return run;
    }
  }
  return {};
}

}  // namespace vorn::content_support
