/*
 * Checks the annotations on a document's pages against PDF/A rules and collects every failure into
 * one AnnotationSummary. `inspect` first checks /Tabs on each page that has annotations, then
 * walks each page annotation and passes it to one AnnotationInspector, whose checks append to
 * lists in that shared summary. All structure-element lookups go through a single
 * StructureElementFinder, which builds a parent-tree index on first use and caches role-map
 * answers. The same number-tree walk builds that index and serves `find_number_tree_entry`, and
 * the rectangle helpers decide crop-box containment and zero size. The first error ends the run,
 * and no partial summary is returned.
 */
#include "structure/annotations.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "document/catalog.hpp"
#include "document/object_resolution.hpp"

namespace vorn::annotations {
namespace {

using platform::PdfArray;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// Subtypes allowed under PDF/A-1. A missing subtype, or one not listed here, goes to
// `invalid_subtypes`.
constexpr std::array<std::string_view, 16> kPdfA1Subtypes = {
    "Text",     "Link",      "FreeText", "Line", "Square", "Circle", "Highlight",   "Underline",
    "Squiggly", "StrikeOut", "Stamp",    "Ink",  "Popup",  "Widget", "PrinterMark", "TrapNet"};
// Subtypes added for PDF/A-2/3. They are only ever checked after the PDF/A-1 list.
constexpr std::array<std::string_view, 6> kPdfA2AddedSubtypes = {
    "Polygon", "PolyLine", "Caret", "FileAttachment", "Watermark", "Redact"};

// Single precision's epsilon: the tolerance of the opacity and zero-size tests.
constexpr float kTolerance = 1.1920929e-7F;

// Flag bits of /F.
constexpr std::int64_t kHiddenFlag = 2;
constexpr std::int64_t kJudgedFlags = 0x27;  // Invisible, Hidden, Print, NoView
// PDF/A-2/3 also want ToggleNoView clear.
constexpr std::int64_t kJudgedFlagsPdfa2 = kJudgedFlags | 0x100;
// The judged bits must equal this value exactly: Print set, all other judged bits clear. For
// example, /F 6 masks to 6 and fails, while /F 12 masks to 4 under both masks and passes.
constexpr std::int64_t kPrintOnly = 4;

// A missing subtype is never in the list, so it counts as forbidden.
bool in_pdfa1_list(const std::optional<std::string>& subtype) {
  return subtype && std::ranges::find(kPdfA1Subtypes, *subtype) != kPdfA1Subtypes.end();
}

bool in_pdfa2_list(const std::optional<std::string>& subtype) {
  return in_pdfa1_list(subtype) ||
         (subtype && std::ranges::find(kPdfA2AddedSubtypes, *subtype) != kPdfA2AddedSubtypes.end());
}

// The value under `key`, resolved as a dictionary or a stream's dictionary; null otherwise.
PdfResult<const PdfDictionary*> resolved_dictionary_based(const ReaderDocument& document,
                                                          const PdfDictionary& dictionary,
                                                          std::string_view key,
                                                          const SafetyLimits& limits) {
  // A missing key gives null, not an error.
  const auto* value = dictionary.find(key);
  if (value == nullptr) return nullptr;
  const auto resolved =
      object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  // A value that resolves to something other than a dictionary or stream also gives null.
  return *resolved != nullptr ? object_resolution::dictionary_based(**resolved) : nullptr;
}

// The catalog's /StructTreeRoot, as a dictionary; null when there is none.
PdfResult<const PdfDictionary*> structure_tree_root(const ReaderDocument& document,
                                                    const SafetyLimits& limits) {
  const auto catalog = catalog::resolve_catalog(document, limits);
  if (!catalog) return std::unexpected(catalog.error());
  // A document without a catalog has no structure tree, so the result is null rather than an
  // error.
  if (!*catalog) return nullptr;
  return resolved_dictionary_based(document, *(*catalog)->dictionary, "StructTreeRoot", limits);
}

// A numeric value as single precision; none for every other kind.
std::optional<float> single_precision(const PdfObject& value) {
  // Narrowing to float is what makes the single-precision tolerance the right scale for the
  // comparisons that follow.
  const auto number = object_resolution::object_number(value);
  if (!number) return std::nullopt;
  return static_cast<float>(*number);
}

// The value of the first level of the /Parent chain that has `key`, resolved (null when it does
// not resolve); none when no level has it.
PdfResult<std::optional<const PdfObject*>> inherited_value(const ReaderDocument& document,
                                                           const PdfDictionary& start,
                                                           std::string_view key,
                                                           const SafetyLimits& limits) {
  // The /Parent walk and each resolution along it use the same depth limit.
  const auto depth = limits.max_reference_depth;
  return object_resolution::walk_inherited(
      document, start, key, depth,
      [&](const PdfObject& value) -> PdfResult<std::optional<const PdfObject*>> {
        // A present value that resolves to nothing gives an engaged optional holding null. This
        // keeps "present but unresolvable" apart from "absent".
        const auto resolved = object_resolution::resolve_optional(document, value, depth);
        if (!resolved) return std::unexpected(resolved.error());
        return std::optional<const PdfObject*>(*resolved);
      });
}

// Depth first through a number tree: each node's /Nums pairs (key a direct integer; a trailing odd
// element and pairs with another key are passed over; /Limits is never consulted), then its /Kids
// in order, following only kids that are references to dictionaries. A kid met again is passed
// over: its pairs were all met at its first visit (or are being met, for a kid among its own
// descendants), and the first value of each key wins. `on_pair(key, value)` returns false to stop
// the walk. Each node that is an object is visited once, so the walk costs at most the
// document's objects (which the load holds to `max_object_count`). Errors: `ReferenceDepth` for
// a node deeper than `max_reference_depth`, and the errors of resolution. The walk keeps its own
// stack.
template <typename OnPair>
PdfResult<void> walk_number_tree(const ReaderDocument& document, const PdfDictionary& root,
                                 const SafetyLimits& limits, OnPair&& on_pair) {
  // A frame is a node whose kids are being searched.
  struct Frame {
    const PdfArray* kids = nullptr;
    std::size_t next = 0;
    // The depth of the node that owns these kids. Each kid is visited at one level deeper.
    std::uint64_t depth = 0;
  };
  const auto max_depth = limits.max_reference_depth;
  // Holds only kids reached by reference. The root is passed in as a dictionary and has no id to
  // record.
  Visited walked;
  std::vector<Frame> stack;

  // Reads one node's pairs and opens a frame for its kids; false when `on_pair` stopped the walk.
  const auto visit = [&](const PdfDictionary& node, std::uint64_t depth) -> PdfResult<bool> {
    // Depth is checked before anything is read. With a limit of 32, a kid at depth 33 is a
    // `ReferenceDepth` error.
    if (depth > max_depth) return std::unexpected(PdfError::reference_depth(max_depth));
    const auto nums =
        object_resolution::resolved_entry(document, node, "Nums", limits.max_reference_depth);
    if (!nums) return std::unexpected(nums.error());
    if (*nums != nullptr && (*nums)->as_array() != nullptr) {
      const auto& pairs = *(*nums)->as_array();
      // Stopping at index + 1 drops a trailing odd element. With five elements, the pairs start at
      // indices 0 and 2, and element 4 is ignored.
      for (std::size_t index = 0; index + 1 < pairs.size(); index += 2) {
        // A pair whose key is not an integer is skipped without stopping the walk. Only `on_pair`
        // returning false stops it.
        if (const auto key = pairs[index].as_integer(); key && !on_pair(*key, pairs[index + 1]))
          return false;
      }
    }
    const auto kids =
        object_resolution::resolved_entry(document, node, "Kids", limits.max_reference_depth);
    if (!kids) return std::unexpected(kids.error());
    if (*kids != nullptr && (*kids)->as_array() != nullptr) {
      // The frame is pushed after the node's own pairs are read, so a node's pairs always come
      // before those of any of its kids.
      stack.push_back(Frame{(*kids)->as_array(), 0, depth});
    }
    return true;
  };

  // The root is visited at depth 0. An error or a stop there ends the walk before the loop starts.
  if (auto go_on = visit(root, 0); !go_on || !*go_on) {
    return go_on ? PdfResult<void>() : PdfResult<void>(std::unexpect, go_on.error());
  }
  while (!stack.empty()) {
    auto& frame = stack.back();
    // When a frame has no kids left, it is popped and the parent's next kid is tried.
    if (frame.next == frame.kids->size()) {
      stack.pop_back();
      continue;
    }
    const PdfObject& kid = (*frame.kids)[frame.next++];
    // `next` is advanced and `depth` copied here because `visit` may push a frame, which can
    // reallocate the stack and leave `frame` dangling.
    const auto depth = frame.depth;
    const auto resolved = object_resolution::resolve_optional(document, kid, max_depth);
    if (!resolved) return std::unexpected(resolved.error());
    const auto kid_id = kid.as_reference();
    // Kids that are direct dictionaries, resolve to nothing, or are not dictionaries are all
    // skipped.
    if (*resolved == nullptr || (*resolved)->as_dictionary() == nullptr || !kid_id) continue;
    // `insert` reports false for an id already walked, so that kid is not walked again.
    if (!walked.insert(*kid_id)) continue;
    auto go_on = visit(*(*resolved)->as_dictionary(), depth + 1);
    if (!go_on) return std::unexpected(go_on.error());
    // A stop requested by `on_pair` counts as success.
    if (!*go_on) return {};
  }
  return {};
}

// A structure element exists and has a /Lang that resolves to a non-null value.
PdfResult<bool> element_has_language(const ReaderDocument& document, const PdfDictionary* element,
                                     const SafetyLimits& limits) {
  // A missing element means no language, and is not an error.
  if (element == nullptr) return false;
  return object_resolution::has_non_null_entry(document, *element, "Lang",
                                               limits.max_reference_depth);
}

// Holds state shared by all annotations of one run: the summary lists, the catalog /Lang answer
// and the structure-element finder. Callers run `tabs_pass` once, then `inspect_annotation` for
// each annotation, then `take`.
class AnnotationInspector {
 public:
  AnnotationInspector(const ReaderDocument& document, const SafetyLimits& limits,
                      bool catalog_contains_lang)
      : document_(document),
        limits_(limits),
        catalog_contains_lang_(catalog_contains_lang),
        elements_(document, limits) {}

  PdfResult<void> tabs_pass(const std::vector<PageEntry>& pages) {
    std::uint64_t page_number = 0;
    for (const auto& entry : pages) {
      // The counter advances before any skip, so page numbers match positions in `pages`,
      // including pages that do not resolve.
      ++page_number;
      const auto* page = entry.resolve(document_);
      if (page == nullptr) continue;
      const auto annots = object_resolution::resolved_entry(document_, *page, "Annots",
                                                            limits_.max_reference_depth);
      if (!annots) return std::unexpected(annots.error());
      // A page needs /Tabs only when it has a non-empty /Annots array. A missing /Annots, a
      // non-array one or an empty one all pass.
      if (*annots == nullptr || (*annots)->as_array() == nullptr || (*annots)->as_array()->empty())
        continue;
      const auto tabs =
          object_resolution::resolved_name(document_, *page, "Tabs", limits_.max_reference_depth);
      if (!tabs) return std::unexpected(tabs.error());
      // Only the name S passes. A missing /Tabs or any other name fails.
      if (*tabs == "S") continue;
      summary_.pages_missing_tabs.push_back(
          RuleFailure{entry.object_id(),
                      fmt::format("page {} has annotations but no /Tabs /S entry", page_number)});
    }
    return {};
  }

  PdfResult<void> inspect_annotation(const PdfDictionary& page, const PdfDictionary& annotation,
                                     std::optional<PdfObjectId> id, std::string_view context) {
    const auto depth = limits_.max_reference_depth;
    Annotation a{annotation, id, context, std::nullopt, std::nullopt};
    const auto subtype_name =
        object_resolution::resolved_name(document_, annotation, "Subtype", depth);
    if (!subtype_name) return std::unexpected(subtype_name.error());
    if (*subtype_name) a.subtype = std::string(**subtype_name);
    // The PDF/A-1 subtype check runs for every annotation, whether or not it is visible.
    if (!in_pdfa1_list(a.subtype))
      a.add(summary_.invalid_subtypes, "has a missing or forbidden /Subtype");

    const auto flags = object_resolution::resolved_integer(document_, annotation, "F", depth);
    if (!flags) return std::unexpected(flags.error());
    a.flags = *flags;
    // With /F absent, the annotation counts as not hidden.
    const bool hidden = a.flags && (*a.flags & kHiddenFlag) != 0;
    const auto outside = annotation_is_outside_crop_box(document_, page, annotation, limits_);
    if (!outside) return std::unexpected(outside.error());
    // The structure, link and /Contents checks apply only to annotations that are neither Hidden
    // nor outside the crop box. An annotation without a usable /Rect counts as inside.
    if (!hidden && !*outside) {
      if (auto checked = inspect_visible(a); !checked) return checked;
    }
    if (!in_pdfa2_list(a.subtype))
      a.add(summary_.invalid_subtypes_pdfa2, "has a missing or forbidden /Subtype");
    // The remaining checks run on every annotation. An error in any one of them returns at once
    // and skips the checks after it.
    if (auto checked = inspect_contents_language(a); !checked) return checked;
    if (auto checked = inspect_opacity(a); !checked) return checked;
    inspect_flags(a);
    if (auto checked = inspect_colour(a); !checked) return checked;
    return inspect_appearance(
        annotation, a.subtype,
        [&a](std::vector<RuleFailure>& list, std::string_view detail) { a.add(list, detail); });
  }

  // Moves the summary out, so the inspector should not be used afterwards.
  AnnotationSummary take() { return std::move(summary_); }

 private:
  // One annotation as its checks see it: the dictionary, where it stands, and what was read.
  struct Annotation {
    // Refers to a dictionary owned by the document. An Annotation lives only for one call of
    // `inspect_annotation`.
    const PdfDictionary& dictionary;
    std::optional<PdfObjectId> id;
    std::string_view context;
    std::optional<std::string> subtype;
    std::optional<std::int64_t> flags;

    // The context prefixes the detail, giving for example "annotation 2 on page 1 has /CA other
    // than 1".
    void add(std::vector<RuleFailure>& list, std::string_view detail) const {
      list.push_back(annotation_failure(id, context, detail));
    }
  };

  // The checks of a visible annotation inside the crop box, by its kind.
  PdfResult<void> inspect_visible(const Annotation& a) {
    // Each subtype goes to at most one check here. Widgets get no visible-annotation check in this
    // step.
    if (a.subtype == "PrinterMark") return inspect_visible_printer_mark(a);
    if (a.subtype == "Link") return inspect_visible_link(a);
    if (a.subtype == "Widget") return {};
    return inspect_visible_other(a);
  }

  PdfResult<void> inspect_visible_printer_mark(const Annotation& a) {
    const auto element = elements_.find(a.dictionary);
    if (!element) return std::unexpected(element.error());
    // A PrinterMark fails only when its /StructParent leads to a structure element.
    if (*element != nullptr) {
      a.add(summary_.printer_mark_annotations,
            "is a visible, in-crop-box PrinterMark annotation included in logical structure");
    }
    return {};
  }

  PdfResult<void> inspect_visible_link(const Annotation& a) {
    const auto element = elements_.find(a.dictionary);
    if (!element) return std::unexpected(element.error());
    // `standard_type` of a null element is none, so a Link with no structure element also fails
    // here.
    if (elements_.standard_type(*element) != "Link") {
      a.add(summary_.links_not_nested_in_link, "is not nested within a Link structure element");
    }
    const auto contents = object_resolution::has_non_empty_string_entry(
        document_, a.dictionary, "Contents", limits_.max_reference_depth);
    if (!contents) return std::unexpected(contents.error());
    if (!*contents)
      a.add(summary_.links_missing_contents,
            "does not include a non-empty /Contents alternate description");
    return {};
  }

  PdfResult<void> inspect_visible_other(const Annotation& a) {
    const auto depth = limits_.max_reference_depth;
    if (a.subtype == "TrapNet")
      a.add(summary_.trapnet_annotations, "is a visible, in-crop-box TrapNet annotation");
    const auto element = elements_.find(a.dictionary);
    if (!element) return std::unexpected(element.error());
    // As with Links, an annotation with no structure element fails this test.
    if (elements_.standard_type(*element) != "Annot") {
      a.add(summary_.annotations_not_nested_in_annot,
            "is not nested within an Annot structure element");
    }
    // /Alt is read only when an element was found. Either a non-empty /Alt or a non-empty
    // /Contents satisfies the rule.
    bool alt = false;
    if (*element != nullptr) {
      const auto element_alt =
          object_resolution::has_non_empty_string_entry(document_, **element, "Alt", depth);
      if (!element_alt) return std::unexpected(element_alt.error());
      alt = *element_alt;
    }
    const auto contents =
        object_resolution::has_non_empty_string_entry(document_, a.dictionary, "Contents", depth);
    if (!contents) return std::unexpected(contents.error());
    if (!alt && !*contents) {
      a.add(summary_.annotations_missing_contents_or_alt,
            "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its enclosing "
            "structure element");
    }
    return {};
  }

  PdfResult<void> inspect_contents_language(const Annotation& a) {
    const auto has_contents = object_resolution::has_non_null_entry(
        document_, a.dictionary, "Contents", limits_.max_reference_depth);
    if (!has_contents) return std::unexpected(has_contents.error());
    // An annotation without a non-null /Contents needs no language.
    if (!*has_contents) return {};
    const auto element = elements_.find(a.dictionary);
    if (!element) return std::unexpected(element.error());
    const auto language = element_has_language(document_, *element, limits_);
    if (!language) return std::unexpected(language.error());
    // Either the element's own /Lang or the catalog's /Lang is enough. The element is the one
    // found through /StructParent, and its ancestors are not consulted.
    if (!*language && !catalog_contains_lang_) {
      a.add(summary_.contents_language_failures,
            "has /Contents without a tagged-structure or catalog /Lang");
    }
    return {};
  }

  PdfResult<void> inspect_opacity(const Annotation& a) {
    // A missing /CA passes. So do a /CA that resolves to nothing and a non-numeric /CA.
    if (!object_resolution::contains_key(a.dictionary, "CA")) return {};
    const auto opacity = object_resolution::resolved_entry(document_, a.dictionary, "CA",
                                                           limits_.max_reference_depth);
    if (!opacity) return std::unexpected(opacity.error());
    if (*opacity != nullptr) {
      if (const auto value = single_precision(**opacity);
          value && std::fabs(*value - 1.0F) > kTolerance) {
        a.add(summary_.invalid_opacities, "has /CA other than 1");
      }
    }
    return {};
  }

  void inspect_flags(const Annotation& a) {
    constexpr std::string_view kNotPrintable =
        "is not printable or is hidden, invisible, or not viewable";
    // A missing /F always fails the PDF/A-1 flag rule. It fails the PDF/A-2 "missing flags" rule
    // unless the subtype is Popup, and it is never added to `invalid_flags_pdfa2`.
    if (!a.flags) {
      if (a.subtype != "Popup")
        a.add(summary_.missing_flags_pdfa2, "has no required /F annotation flags");
      a.add(summary_.invalid_flags, kNotPrintable);
      return;
    }
    if ((*a.flags & kJudgedFlags) != kPrintOnly) a.add(summary_.invalid_flags, kNotPrintable);
    // The PDF/A-2 mask also judges bit 0x100. For example, /F 260 passes the PDF/A-1 test, because
    // 260 & 0x27 is 4, but fails here.
    if ((*a.flags & kJudgedFlagsPdfa2) != kPrintOnly)
      a.add(summary_.invalid_flags_pdfa2, "has invalid PDF/A-2/3 annotation flags");
  }

  PdfResult<void> inspect_colour(const Annotation& a) {
    // /IC is read only when /C is not an array. Either way, an annotation adds at most one entry
    // to `color_uses`.
    const auto colour = contains_array(document_, a.dictionary, "C", limits_);
    if (!colour) return std::unexpected(colour.error());
    bool uses_colour = *colour;
    if (!uses_colour) {
      const auto interior = contains_array(document_, a.dictionary, "IC", limits_);
      if (!interior) return std::unexpected(interior.error());
      uses_colour = *interior;
    }
    if (uses_colour) a.add(summary_.color_uses, "contains /C or /IC");
    return {};
  }

  template <typename Add>
  PdfResult<void> inspect_appearance(const PdfDictionary& annotation,
                                     const std::optional<std::string>& subtype, const Add& add) {
    // Without /AP, Link and Popup annotations are exempt. Any other subtype is exempt only when
    // its /Rect has zero size.
    if (!object_resolution::contains_key(annotation, "AP")) {
      if (subtype == "Link" || subtype == "Popup") return {};
      const auto zero = zero_annotation_rect(document_, annotation, limits_);
      if (!zero) return std::unexpected(zero.error());
      if (!*zero)
        add(summary_.missing_appearances_pdfa2, "has no required /AP appearance dictionary");
      return {};
    }
    const auto appearance =
        object_resolution::resolved_entry(document_, annotation, "AP", limits_.max_reference_depth);
    if (!appearance) return std::unexpected(appearance.error());
    // An /AP that resolves to nothing, or to a non-dictionary, adds no failure.
    if (*appearance == nullptr || (*appearance)->as_dictionary() == nullptr) return {};
    const auto& entries = (*appearance)->as_dictionary()->entries();
    // /AP must hold exactly one entry, /N. For example, a dictionary with /N and /D fails.
    if (entries.size() != 1 || entries.front().key != "N") {
      add(summary_.invalid_appearance_entries,
          "has an /AP dictionary with entries other than only /N");
      return {};
    }
    const auto normal = object_resolution::resolve_optional(document_, entries.front().value,
                                                            limits_.max_reference_depth);
    if (!normal) return std::unexpected(normal.error());
    // /FT is looked up through the /Parent chain, so a widget under a field of type Btn is judged
    // as a button.
    const auto field_type = inherited_field_type(document_, annotation, limits_);
    if (!field_type) return std::unexpected(field_type.error());
    // A button widget's /N must be a dictionary with at least one stream value. Anything else
    // fails, including an /N that resolves to nothing.
    if (subtype == "Widget" && *field_type == "Btn") {
      if (*normal != nullptr && (*normal)->as_dictionary() != nullptr) {
        const auto has_stream =
            contains_appearance_stream(document_, *(*normal)->as_dictionary(), limits_);
        if (!has_stream) return std::unexpected(has_stream.error());
        if (*has_stream) return {};
      }
      add(summary_.invalid_button_appearances,
          "is a button Widget whose normal appearance is not a nonempty subdictionary");
      return {};
    }
    // Every other annotation, including widgets that are not buttons, needs /N to resolve to a
    // stream.
    if (*normal == nullptr || (*normal)->as_stream() == nullptr) {
      add(summary_.invalid_other_appearances, "has a normal appearance that is not a stream");
    }
    return {};
  }

  const ReaderDocument& document_;
  const SafetyLimits& limits_;
  bool catalog_contains_lang_;
  AnnotationSummary summary_;
  // Keeps the parent-tree index and role-map answers for the whole run, so they are built at most
  // once across all annotations.
  StructureElementFinder elements_;
};

}  // namespace

RuleFailure annotation_failure(std::optional<PdfObjectId> object_id, std::string_view context,
                               std::string_view detail) {
  // The context and the detail are joined by a single space.
  return RuleFailure{object_id, fmt::format("{} {}", context, detail)};
}

PdfResult<AnnotationSummary> inspect(const ReaderDocument& document,
                                     const std::vector<PageEntry>& pages,
                                     bool catalog_contains_lang, const SafetyLimits& limits,
                                     InspectionNeed need) {
  // With NotApplicable, returns an empty summary without reading the document.
  if (need == InspectionNeed::NotApplicable) return AnnotationSummary{};
  AnnotationInspector inspector(document, limits, catalog_contains_lang);
  // The /Tabs pass runs over every page before any annotation is inspected, so its failures come
  // first in the summary.
  if (auto tabs = inspector.tabs_pass(pages); !tabs) return std::unexpected(tabs.error());
  auto walk = page_tree::for_each_page_annotation(
      document, pages, limits,
      [&](const PdfDictionary& page, std::uint64_t page_number, std::size_t index,
          const PdfDictionary& annotation, std::optional<PdfObjectId> id) {
        // What the checks of one annotation read is let go when they are done.
        const platform::ObjectTable::Scope reads(document.objects());
        // `index` and `page_number` are the values the page walk supplies.
        const auto context = fmt::format("annotation {} on page {}", index, page_number);
        return inspector.inspect_annotation(page, annotation, id, context);
      });
  if (!walk) return std::unexpected(walk.error());
  return inspector.take();
}

PdfResult<const PdfDictionary*> StructureElementFinder::find(const PdfDictionary& annotation) {
  // The element is found by the integer /StructParent key. An annotation without one has no
  // element.
  const auto key = object_resolution::resolved_integer(document_, annotation, "StructParent",
                                                       limits_.max_reference_depth);
  if (!key) return std::unexpected(key.error());
  if (!*key) return nullptr;
  // The index is built once, on the first lookup that has a key. A failure while building is kept
  // as well, so every later lookup returns the same error.
  if (!indexed_) {
    indexed_ = true;
    index_ = [&]() -> PdfResult<std::optional<ParentTreeIndex>> {
      const auto root = structure_tree_root(document_, limits_);
      if (!root) return std::unexpected(root.error());
      if (*root == nullptr) return std::nullopt;
      const auto parent_tree = resolved_dictionary_based(document_, **root, "ParentTree", limits_);
      if (!parent_tree) return std::unexpected(parent_tree.error());
      if (*parent_tree == nullptr) return std::nullopt;
      // Building the index walks the whole parent tree at once.
      return std::optional<ParentTreeIndex>(std::in_place, document_, **parent_tree, limits_);
    }();
  }
  if (!index_) return std::unexpected(index_.error());
  if (!*index_) return nullptr;
  const auto value = (*index_)->find(**key);
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr) return nullptr;
  const auto element =
      object_resolution::resolve_optional(document_, **value, limits_.max_reference_depth);
  if (!element) return std::unexpected(element.error());
  // A value that resolves to a non-dictionary gives no element.
  return *element != nullptr ? (*element)->as_dictionary() : nullptr;
}

std::optional<std::string_view> StructureElementFinder::standard_type(
    const PdfDictionary* element) {
  // Only a direct name in /S counts. A reference in /S is not resolved here and gives none.
  const auto* type_value = element != nullptr ? element->find("S") : nullptr;
  const std::string* type = type_value != nullptr ? type_value->as_name() : nullptr;
  if (type == nullptr) return std::nullopt;
  // The answers are fixed names; the cache keeps them as literals.
  const auto recognised = [](std::string_view name) -> std::optional<std::string_view> {
    for (const std::string_view known : {"Link", "Form", "Annot"}) {
      if (name == known) return known;
    }
    return std::nullopt;
  };
  // Link, Form and Annot are answered as themselves, with no role-map lookup.
  if (const auto known = recognised(*type)) return known;
  if (const auto known = standard_types_.find(*type); known != standard_types_.end())
    return known->second;
  // The role map is read only once. An error while reading it is treated as having no role map.
  if (!role_map_found_) {
    role_map_found_ = true;
    const auto root = structure_tree_root(document_, limits_);
    if (root && *root != nullptr) {
      const auto found = resolved_dictionary_based(document_, **root, "RoleMap", limits_);
      if (found && *found != nullptr) role_map_ = **found;
    }
  }
  // Every name on the chain shares the answer at its end: the chain is followed once, up to a
  // recognised name, a name already answered, a break, or as many lookups as the map has
  // entries (more can only go round a cycle).
  std::vector<std::string_view> chain;
  std::optional<std::string_view> answer;
  const std::uint64_t lookups =
      !role_map_ ? 0 : std::min<std::uint64_t>(limits_.max_object_count, role_map_->size() + 1);
  std::string_view current = *type;
  // Example: with the map {A: B, B: Link}, A is pushed and maps to B; B is pushed and maps to
  // Link, which is recognised. Both A and B are then cached as Link.
  for (std::uint64_t lookup = 0; lookup < lookups; ++lookup) {
    if (const auto known = recognised(current)) {
      answer = known;
      break;
    }
    if (const auto known = standard_types_.find(current); known != standard_types_.end()) {
      answer = known->second;
      break;
    }
    chain.push_back(current);
    const auto* mapped = role_map_->find(current);
    if (mapped == nullptr) break;
    const auto resolved =
        object_resolution::resolve_optional(document_, *mapped, limits_.max_reference_depth);
    // A failed resolution or a non-name value ends the chain with no answer, rather than with an
    // error.
    if (!resolved || *resolved == nullptr || (*resolved)->as_name() == nullptr) break;
    current = *(*resolved)->as_name();
  }
  // When the loop never ran, the type itself is still cached, so the role map is not searched
  // again for it.
  if (chain.empty()) chain.push_back(*type);
  for (const std::string_view name : chain) standard_types_.emplace(name, answer);
  return answer;
}

PdfResult<const PdfObject*> find_number_tree_entry(const ReaderDocument& document,
                                                   const PdfDictionary& node, std::int64_t key,
                                                   const SafetyLimits& limits) {
  // The walk stops at the first pair with the key, so if the key repeats, the earliest value in
  // walk order is returned.
  const PdfObject* found = nullptr;
  auto walk =
      walk_number_tree(document, node, limits, [&](std::int64_t pair_key, const PdfObject& value) {
        if (pair_key != key) return true;
        found = &value;
        return false;
      });
  if (!walk) return std::unexpected(walk.error());
  return found;
}

ParentTreeIndex::ParentTreeIndex(const ReaderDocument& document, const PdfDictionary& tree,
                                 const SafetyLimits& limits) {
  auto walk =
      walk_number_tree(document, tree, limits, [&](std::int64_t key, const PdfObject& value) {
        // `try_emplace` keeps the first value of a repeated key, which matches
        // `find_number_tree_entry`.
        entries_.try_emplace(key, value);
        return true;
      });
  // The error is kept rather than thrown. Entries gathered before the error can still be found.
  if (!walk) end_error_ = walk.error();
}

PdfResult<const PdfObject*> ParentTreeIndex::find(std::int64_t key) const {
  // A key that was found is answered even if the walk failed later. Only a miss reports the stored
  // error.
  if (const auto entry = entries_.find(key); entry != entries_.end()) return &entry->second;
  if (end_error_) return std::unexpected(*end_error_);
  return nullptr;
}

PdfResult<bool> annotation_is_outside_crop_box(const ReaderDocument& document,
                                               const PdfDictionary& page,
                                               const PdfDictionary& annotation,
                                               const SafetyLimits& limits) {
  // /Rect, /CropBox and /MediaBox are all read before the missing-/Rect test, so their errors
  // surface even when there is no /Rect.
  const auto rect = resolved_rectangle(document, annotation, "Rect", limits);
  if (!rect) return std::unexpected(rect.error());
  const auto crop = inherited_value(document, page, "CropBox", limits);
  if (!crop) return std::unexpected(crop.error());
  const auto media = inherited_value(document, page, "MediaBox", limits);
  if (!media) return std::unexpected(media.error());
  if (!*rect) return false;
  const PdfObject* box = nullptr;
  // A /CropBox is used only when it resolves. Otherwise /MediaBox is used, and a /MediaBox that
  // resolves to nothing leaves no box, which counts as inside.
  if (*crop && **crop != nullptr) {
    box = **crop;
  } else if (*media) {
    box = **media;
  }
  if (box == nullptr) return false;
  const auto box_rectangle = rectangle(*box);
  // A box that is not four numbers also counts as inside.
  if (!box_rectangle) return false;
  // Normalizing lets corners come in either order. For example, [10 20 0 0] becomes [0 0 10 20].
  const auto inner = normalized_rectangle(**rect);
  const auto outer = normalized_rectangle(*box_rectangle);
  // The comparisons are strict, so edges on the box count as inside. For example, [0 0 612 792] in
  // a box [0 0 612 792] is inside, while [-1 0 10 10] is outside.
  return inner[0] < outer[0] || inner[1] < outer[1] || inner[2] > outer[2] || inner[3] > outer[3];
}

PdfResult<bool> zero_annotation_rect(const ReaderDocument& document,
                                     const PdfDictionary& annotation, const SafetyLimits& limits) {
  const auto value =
      object_resolution::resolved_entry(document, annotation, "Rect", limits.max_reference_depth);
  if (!value) return std::unexpected(value.error());
  // A missing /Rect, or one that is not a four-element array, does not count as zero size.
  if (*value == nullptr || (*value)->as_array() == nullptr || (*value)->as_array()->size() != 4)
    return false;
  std::array<float, 4> corners{};
  for (std::size_t index = 0; index < 4; ++index) {
    const auto corner = single_precision((*(*value)->as_array())[index]);
    if (!corner) return false;
    corners[index] = *corner;
  }
  // A NaN difference compares false and so is not of zero size.
  return std::fabs(corners[0] - corners[2]) <= kTolerance &&
         std::fabs(corners[1] - corners[3]) <= kTolerance;
}

PdfResult<std::optional<std::string>> inherited_field_type(const ReaderDocument& document,
                                                           const PdfDictionary& dictionary,
                                                           const SafetyLimits& limits) {
  const auto value = inherited_value(document, dictionary, "FT", limits);
  if (!value) return std::unexpected(value.error());
  // A missing /FT, one that resolves to nothing, or one that is not a name all give no type.
  if (!*value || **value == nullptr || (**value)->as_name() == nullptr)
    return std::optional<std::string>();
  return std::optional<std::string>(*(**value)->as_name());
}

PdfResult<bool> contains_appearance_stream(const ReaderDocument& document,
                                           const PdfDictionary& subdictionary,
                                           const SafetyLimits& limits) {
  // Entries are resolved in order, and the first one that is a stream ends the search.
  for (const auto& entry : subdictionary.entries()) {
    const auto resolved =
        object_resolution::resolve_optional(document, entry.value, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved != nullptr && (*resolved)->as_stream() != nullptr) return true;
  }
  return false;
}

PdfResult<bool> contains_array(const ReaderDocument& document, const PdfDictionary& dictionary,
                               std::string_view key, const SafetyLimits& limits) {
  const auto value =
      object_resolution::resolved_entry(document, dictionary, key, limits.max_reference_depth);
  if (!value) return std::unexpected(value.error());
  // Only a value that resolves to an array counts. For example, /C null does not.
  return *value != nullptr && (*value)->as_array() != nullptr;
}

// Elements are not resolved. Each must itself be a number, integer or real.
std::optional<Rectangle> rectangle(const PdfObject& value) {
  const auto* array = value.as_array();
  if (array == nullptr || array->size() != 4) return std::nullopt;
  Rectangle result{};
  for (std::size_t index = 0; index < 4; ++index) {
    const auto number = object_resolution::object_number((*array)[index]);
    if (!number) return std::nullopt;
    result[index] = *number;
  }
  return result;
}

PdfResult<std::optional<Rectangle>> resolved_rectangle(const ReaderDocument& document,
                                                       const PdfDictionary& dictionary,
                                                       std::string_view key,
                                                       const SafetyLimits& limits) {
  const auto value =
      object_resolution::resolved_entry(document, dictionary, key, limits.max_reference_depth);
  if (!value) return std::unexpected(value.error());
  // A missing key gives none, and so does a value that is not a rectangle.
  if (*value == nullptr) return std::optional<Rectangle>();
  return rectangle(**value);
}

Rectangle normalized_rectangle(const Rectangle& rectangle) {
  return {std::min(rectangle[0], rectangle[2]), std::min(rectangle[1], rectangle[3]),
          std::max(rectangle[0], rectangle[2]), std::max(rectangle[1], rectangle[3])};
}

}  // namespace vorn::annotations
