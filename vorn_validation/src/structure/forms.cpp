/*
 * Inspects interactive forms. `inspect` runs the catalog AcroForm part and then the per-page
 * Widget part, and both share one StructureElementFinder. Each part appends findings to one
 * FormSummary, and the first error from any lookup ends the inspection. The field tree is walked
 * without recursion by `for_each_form_field`, which visits each referenced field once. XFA counts
 * as dynamic when a decoded, parsed packet has a dynamicRender element whose first child is the
 * text "required". A Widget's /TU is looked up through inheritance from its field.
 */
#include "structure/forms.hpp"

#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "document/catalog.hpp"
#include "document/object_resolution.hpp"
#include "metadata/xml_safety.hpp"
#include "platform/xml.hpp"
#include "structure/annotations.hpp"
#include "structure/context_text.hpp"

namespace vorn::forms {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::PdfStream;
using platform::ReaderDocument;

// Double precision's epsilon: the tolerance of the Widget zero-size test.
constexpr double kZeroTolerance = 2.220446049250313e-16;
// Bit of the annotation /F value that marks it hidden. A hidden Widget skips the nesting and
// /TU-or-/Alt checks but not the appearance check.
constexpr std::int64_t kHiddenFlag = 2;
// Where the XML bounds of an XFA stream are told to have been passed.
constexpr std::string_view kXfaStream = "an XFA stream";

// /Rect resolves to four direct numbers whose width and height are zero within 2^-52.
PdfResult<bool> zero_widget_rect(const ReaderDocument& document, const PdfDictionary& widget,
                                 const SafetyLimits& limits) {
  const auto rect =
      object_resolution::resolved_entry(document, widget, "Rect", limits.max_reference_depth);
  if (!rect) return std::unexpected(rect.error());
  // An absent /Rect, or one that is not a rectangle, is not of zero size, so that Widget still
  // needs /AP.
  if (*rect == nullptr) return false;
  const auto corners = annotations::rectangle(**rect);
  if (!corners) return false;
  // For example, [10 20 10 20] gives differences of 0 and 0 and is of zero size; [0 0 1 0] is not.
  const auto& c = *corners;
  // A NaN difference compares false and so is not of zero size.
  return std::fabs(c[0] - c[2]) <= kZeroTolerance && std::fabs(c[1] - c[3]) <= kZeroTolerance;
}

// A structure element exists and has a non-null /Lang.
PdfResult<bool> element_has_language(const ReaderDocument& document, const PdfDictionary* element,
                                     const SafetyLimits& limits) {
  // Without a structure element there is no element language, so the caller falls back on the
  // catalog's /Lang.
  if (element == nullptr) return false;
  return object_resolution::has_non_null_entry(document, *element, "Lang",
                                               limits.max_reference_depth);
}

// The catalog AcroForm part: /NeedAppearances, dynamic XFA and the /TU language of every field.
PdfResult<void> inspect_acro_form(const ReaderDocument& document, const SafetyLimits& limits,
                                  annotations::StructureElementFinder& elements,
                                  FormSummary& summary) {
  const auto catalog = catalog::resolve_catalog(document, limits);
  if (!catalog) return std::unexpected(catalog.error());
  // No resolvable catalog means no AcroForm findings and no error.
  if (!*catalog) return {};
  const PdfDictionary& catalog_dictionary = *(*catalog)->dictionary;
  const auto* entry = catalog_dictionary.find("AcroForm");
  if (entry == nullptr) return {};
  // The id is taken before resolution so that findings name the reference; a direct AcroForm gives
  // findings with no id.
  const auto form_id = entry->as_reference();
  const auto resolved =
      object_resolution::resolve_optional(document, *entry, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfDictionary* acro_form =
      *resolved != nullptr ? object_resolution::dictionary_based(**resolved) : nullptr;
  // A null AcroForm, or one that is not dictionary-based, yields no findings.
  if (acro_form == nullptr) return {};

  if (object_resolution::contains_key(*acro_form, "NeedAppearances")) {
    const auto need = object_resolution::resolved_entry(document, *acro_form, "NeedAppearances",
                                                        limits.max_reference_depth);
    if (!need) return std::unexpected(need.error());
    // An entry that resolves to null is skipped. True or any non-boolean value is reported, so
    // only false passes; for example, /NeedAppearances /Yes is reported.
    if (*need != nullptr && !(*need)->is_null() && (*need)->as_bool() != false) {
      summary.invalid_need_appearances.push_back(RuleFailure{
          form_id, "the catalog AcroForm has /NeedAppearances true or a non-boolean value"});
    }
  }
  // A missing /XFA gives a null pointer, which `xfa_is_dynamic` answers as not dynamic.
  const auto dynamic = xfa_is_dynamic(document, acro_form->find("XFA"), limits);
  if (!dynamic) return std::unexpected(dynamic.error());
  if (*dynamic)
    summary.dynamic_xfa_forms.push_back(
        RuleFailure{form_id, "the catalog AcroForm contains dynamic XFA"});

  // Only the key's presence counts here, whatever its value, and it covers every field at once.
  const bool catalog_contains_lang = object_resolution::contains_key(catalog_dictionary, "Lang");
  return for_each_form_field(
      document, *acro_form, limits,
      [&](const PdfDictionary& field, std::optional<PdfObjectId> id, std::string_view context,
          std::uint64_t) -> PdfResult<void> {
        const auto element = elements.find(field);
        if (!element) return std::unexpected(element.error());
        const auto lang = element_has_language(document, *element, limits);
        if (!lang) return std::unexpected(lang.error());
        const auto tu = object_resolution::has_non_null_entry(document, field, "TU",
                                                              limits.max_reference_depth);
        if (!tu) return std::unexpected(tu.error());
        // Reported only for a non-null /TU when neither the field's structure element nor the
        // catalog supplies /Lang. The depth argument is not used.
        if (*tu && !*lang && !catalog_contains_lang) {
          summary.tu_language_failures.push_back(RuleFailure{
              id,
              fmt::format("{} has /TU without an associated structure or catalog /Lang", context)});
        }
        return {};
      });
}

// Every Widget annotation of every page: nesting, description and appearance dictionary.
PdfResult<void> inspect_page_widgets(const ReaderDocument& document,
                                     const std::vector<PageEntry>& pages,
                                     const SafetyLimits& limits,
                                     annotations::StructureElementFinder& elements,
                                     FormSummary& summary) {
  const auto depth = limits.max_reference_depth;
  return page_tree::for_each_page_annotation(
      document, pages, limits,
      [&](const PdfDictionary& page, std::uint64_t page_number, std::size_t index,
          const PdfDictionary& widget, std::optional<PdfObjectId> id) -> PdfResult<void> {
        const auto subtype = object_resolution::resolved_name(document, widget, "Subtype", depth);
        if (!subtype) return std::unexpected(subtype.error());
        // Non-Widget annotations are skipped; a missing or non-name /Subtype compares unequal to
        // "Widget".
        if (*subtype != "Widget") return {};
        const auto flags = object_resolution::resolved_integer(document, widget, "F", depth);
        if (!flags) return std::unexpected(flags.error());
        // An absent /F leaves the Widget not hidden; any value with bit 2 set hides it.
        const bool hidden = *flags && (**flags & kHiddenFlag) != 0;
        const auto outside =
            annotations::annotation_is_outside_crop_box(document, page, widget, limits);
        if (!outside) return std::unexpected(outside.error());
        const auto element = elements.find(widget);
        if (!element) return std::unexpected(element.error());
        // Only Widgets that are neither hidden nor outside the crop box are checked for Form
        // nesting and for a description.
        const bool visible_in_box = !hidden && !*outside;
        const auto name = fmt::format("Widget annotation {} on page {}", index, page_number);

        if (visible_in_box && elements.standard_type(*element) != "Form") {
          summary.widgets_not_nested_in_form.push_back(
              RuleFailure{id, name + " is not nested within a Form structure element"});
        }
        // /Alt counts only when the Widget's own structure element has a non-empty string /Alt.
        bool alt = false;
        if (*element != nullptr) {
          const auto element_alt =
              object_resolution::has_non_empty_string_entry(document, **element, "Alt", depth);
          if (!element_alt) return std::unexpected(element_alt.error());
          alt = *element_alt;
        }
        if (visible_in_box) {
          const auto tu = widget_has_non_empty_tu(document, widget, limits);
          if (!tu) return std::unexpected(tu.error());
          // Either source is enough: a non-empty /TU inherited through the field, or the element's
          // /Alt.
          if (!*tu && !alt) {
            summary.widgets_missing_tu_or_alt.push_back(
                RuleFailure{id, name + " has neither a non-empty inherited /TU entry nor a "
                                       "non-empty /Alt entry in its enclosing "
                                       "structure element"});
          }
        }
        const auto zero = zero_widget_rect(document, widget, limits);
        if (!zero) return std::unexpected(zero.error());
        const auto appearance =
            object_resolution::resolved_entry(document, widget, "AP", limits.max_reference_depth);
        if (!appearance) return std::unexpected(appearance.error());
        const bool has_ap = *appearance != nullptr && (*appearance)->as_dictionary() != nullptr;
        // A zero-size Widget needs no appearance. Otherwise /AP must resolve to a dictionary: for
        // example, /Rect [0 0 0 0] with no /AP is not reported, while /Rect [0 0 10 10] with /AP
        // null is.
        if (!*zero && !has_ap) {
          summary.widgets_without_appearances.push_back(
              RuleFailure{id, name + " has no appearance dictionary"});
        }
        return {};
      });
}

}  // namespace

PdfResult<FormSummary> inspect(const ReaderDocument& document, const std::vector<PageEntry>& pages,
                               const SafetyLimits& limits, InspectionNeed need) {
  // Nothing is read from the document when forms do not apply.
  if (need == InspectionNeed::NotApplicable) return FormSummary{};
  FormSummary summary;
  // One finder serves both parts, so fields and Widgets are matched to structure elements through
  // the same lookup.
  annotations::StructureElementFinder elements(document, limits);
  // The AcroForm part runs first; its error returns before any page is walked.
  if (auto acro_form = inspect_acro_form(document, limits, elements, summary); !acro_form) {
    return std::unexpected(acro_form.error());
  }
  if (auto widgets = inspect_page_widgets(document, pages, limits, elements, summary); !widgets) {
    return std::unexpected(widgets.error());
  }
  return summary;
}

PdfResult<void> for_each_form_field(const ReaderDocument& document, const PdfDictionary& acro_form,
                                    const SafetyLimits& limits, const FieldVisitor& visitor) {
  const auto fields =
      object_resolution::resolved_entry(document, acro_form, "Fields", limits.max_reference_depth);
  if (!fields) return std::unexpected(fields.error());
  // An absent or non-array /Fields visits nothing and succeeds.
  if (*fields == nullptr || (*fields)->as_array() == nullptr) return {};

  // One frame per open level of the field tree: the kids still to visit and the context of
  // their parent. The bottom frame holds the entries of /Fields themselves. Contexts of kids are
  // made when they are visited, so the stack holds one context per open level; a level whose
  // kids are all visited is closed before its last kid's kids are opened, so that a chain of
  // fields keeps no context per level.
  struct Frame {
    const platform::PdfArray* kids = nullptr;
    std::size_t next = 0;
    // Top-level fields have depth 0 and each /Kids level adds one; the visitor receives this
    // value.
    std::uint64_t depth = 0;  // the depth of the kids
    std::string parent_context;
  };
  // Referenced fields are visited at most once, which stops cycles through /Kids and shared kids.
  // Direct fields have no id and are not deduplicated.
  Visited seen_fields;
  std::vector<Frame> stack;
  stack.push_back(Frame{(*fields)->as_array(), 0, 0, {}});
  while (!stack.empty()) {
    auto& frame = stack.back();
    // An exhausted level is closed here, or earlier at the push below.
    if (frame.next == frame.kids->size()) {
      stack.pop_back();
      continue;
    }
    // The cursor advances before the visit, so the frame already points past this entry if it is
    // popped or pushed over below.
    const std::size_t position = frame.next++;
    const PdfObject& value = (*frame.kids)[position];
    // Depth is copied because the frame may be popped before the kids' frame is built from it.
    const std::uint64_t depth = frame.depth;
    const bool top_level = depth == 0;
    // Checked for every entry, even one that turns out null. For example, with a limit of 32, any
    // entry of a level at depth 33 ends the walk with an error.
    if (depth > limits.max_reference_depth) {
      return std::unexpected(PdfError::reference_depth(limits.max_reference_depth));
    }
    const auto id = value.as_reference();
    const auto resolved =
        object_resolution::resolve_optional(document, value, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfDictionary* field =
        *resolved != nullptr ? object_resolution::dictionary_based(**resolved) : nullptr;
    // Entries that are null or not dictionary-based are skipped without a visit.
    if (field == nullptr) continue;
    // A kid without /T is a Widget rather than a field.
    if (!top_level && !object_resolution::contains_key(*field, "T")) continue;
    // A repeated field is dropped before its context is built and before its kids are read.
    if (id && !seen_fields.insert(*id)) continue;
    // For example, kid 0 of top-level field 2 gets "AcroForm field 2" extended by " child 0".
    std::string context =
        top_level
            ? fmt::format("AcroForm field {}", position)
            : context_text::extended(frame.parent_context, fmt::format(" child {}", position));
    // The visitor runs before the field's kids are read, giving pre-order; its error is returned
    // unchanged and stops the walk.
    if (auto visited = visitor(*field, id, context, depth); !visited) return visited;
    const auto kids =
        object_resolution::resolved_entry(document, *field, "Kids", limits.max_reference_depth);
    if (!kids) return std::unexpected(kids.error());
    if (*kids != nullptr && (*kids)->as_array() != nullptr) {
      // Popping the exhausted sibling level first means a chain of single-kid fields keeps one
      // frame. The depth lives in the new frame, so the limit still holds.
      if (stack.back().next == stack.back().kids->size()) stack.pop_back();
      stack.push_back(Frame{(*kids)->as_array(), 0, depth + 1, std::move(context)});
    }
  }
  return {};
}

PdfResult<bool> xfa_is_dynamic(const ReaderDocument& document, const PdfObject* xfa,
                               const SafetyLimits& limits) {
  // No /XFA entry, or one that resolves to null, is not dynamic.
  if (xfa == nullptr) return false;
  const auto resolved =
      object_resolution::resolve_optional(document, *xfa, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return false;
  // A single-stream XFA is judged by that stream alone.
  if (const auto* stream = (*resolved)->as_stream())
    return xfa_stream_is_dynamic(document, *stream, limits);
  const auto* packets = (*resolved)->as_array();
  // XFA that is neither a stream nor an array is not dynamic.
  if (packets == nullptr) return false;

  std::vector<const PdfStream*> streams;
  std::unordered_set<const PdfStream*> listed;
  std::optional<const PdfObject*> config;  // the raw element after the last "config"; null: none
  for (std::size_t position = 0; position < packets->size(); ++position) {
    const auto element = object_resolution::resolve_optional(document, (*packets)[position],
                                                             limits.max_reference_depth);
    if (!element) return std::unexpected(element.error());
    if (*element == nullptr) continue;
    // The array alternates names and packets: odd positions hold packet streams, and even
    // positions hold their names.
    if (position % 2 == 1) {
      // A stream that several packets name gives one answer: it is examined once.
      const auto* stream = (*element)->as_stream();
      // Streams are deduplicated by address, in first-met order.
      if (stream != nullptr && listed.insert(stream).second) streams.push_back(stream);
    } else if (const auto* name = (*element)->as_string(); name != nullptr && *name == "config") {
      // The last "config" name wins. A "config" at the very end records null, and then no config
      // stream is used.
      config = position + 1 < packets->size() ? &(*packets)[position + 1] : nullptr;
    }
  }
  // When the config packet resolves to a stream, its answer alone decides and no other packet is
  // examined. Otherwise every listed stream is tried.
  if (config && *config != nullptr) {
    const auto packet =
        object_resolution::resolve_optional(document, **config, limits.max_reference_depth);
    if (!packet) return std::unexpected(packet.error());
    if (*packet != nullptr && (*packet)->as_stream() != nullptr) {
      return xfa_stream_is_dynamic(document, *(*packet)->as_stream(), limits);
    }
  }
  for (const auto* stream : streams) {
    const auto dynamic = xfa_stream_is_dynamic(document, *stream, limits);
    // The first error or true answer returns at once; for example, in [(template) 5 0 R (datasets)
    // 6 0 R], stream 6 is read only if stream 5 is not dynamic.
    if (!dynamic || *dynamic) return dynamic;
  }
  return false;
}

PdfResult<bool> xfa_stream_is_dynamic(const ReaderDocument& document, const PdfStream& stream,
                                      const SafetyLimits& limits) {
  const auto decoded = document.decode_stream(stream, limits.max_decoded_stream_size);
  if (!decoded) {
    // Only exceeding the decode limit is an error that ends the validation; any other decode
    // failure means not dynamic.
    if (decoded.error().is_size_limit()) {
      return std::unexpected(PdfError::xfa_decode_limit(limits.max_decoded_stream_size));
    }
    return false;
  }
  const std::string_view text = *decoded;
  // Text that is not UTF-8 is not examined as XML.
  if (!utf8::is_well_formed(text)) return false;
  // XML that is not well-formed is no dynamic form; XML beyond a bound was never read to its end.
  const auto refused = [](const platform::xml::XmlError& error) -> PdfResult<bool> {
    if (error.bound) return std::unexpected(xml_safety::ceiling_error(*error.bound, kXfaStream));
    return false;
  };
  // The depth is checked on the raw text before parsing and again on the parsed tree.
  if (auto checked = xml_safety::preflight_xml_depth(text, xml_safety::kMaxXmlDepth); !checked)
    return refused(checked.error());
  const auto tree = platform::xml::XmlTree::parse(text, xml_safety::bounded_parsing_options());
  if (!tree) return refused(tree.error());
  if (auto checked = xml_safety::validate_xml_depth(*tree, xml_safety::kMaxXmlDepth); !checked)
    return refused(checked.error());

  // Document order with an explicit stack of next siblings.
  std::vector<platform::xml::XmlNode> pending;
  // Traversal starts at the root's first child, so the document node itself is never tested.
  if (const auto first = tree->root().first_child()) pending.push_back(*first);
  while (!pending.empty()) {
    const auto node = pending.back();
    pending.pop_back();
    // The sibling is pushed before the child, so the child is popped first and nodes come in
    // document order.
    if (const auto sibling = node.next_sibling()) pending.push_back(*sibling);
    if (!node.is_element()) continue;
    if (node.local_name() == "dynamicRender") {
      const auto child = node.first_child();
      // Only an exact text first child matches. For example,
      // <dynamicRender>required</dynamicRender> is dynamic, but surrounding whitespace or a
      // leading comment is not.
      if (child && child->is_text() && child->text() == "required") return true;
    }
    if (const auto child = node.first_child()) pending.push_back(*child);
  }
  return false;
}

PdfResult<bool> widget_has_non_empty_tu(const ReaderDocument& document, const PdfDictionary& widget,
                                        const SafetyLimits& limits) {
  const auto depth = limits.max_reference_depth;
  const PdfDictionary* start = &widget;
  const auto parent =
      object_resolution::resolved_entry(document, widget, "Parent", limits.max_reference_depth);
  if (!parent) return std::unexpected(parent.error());
  if (*parent != nullptr) {
    const PdfDictionary* field = object_resolution::dictionary_based(**parent);
    // Lookup starts at the parent only when the parent carries /FT, that is, when it is a field;
    // otherwise it starts at the Widget itself.
    if (field != nullptr && field->find("FT") != nullptr) start = field;
  }
  const auto found = object_resolution::walk_inherited(
      document, *start, "TU", depth, [&](const PdfObject& value) -> PdfResult<std::optional<bool>> {
        const auto resolved = object_resolution::resolve_optional(document, value, depth);
        if (!resolved) return std::unexpected(resolved.error());
        const std::string* text = *resolved != nullptr ? (*resolved)->as_string() : nullptr;
        // The answer for a /TU value: true only for a non-empty string, false for an empty string,
        // a non-string or null.
        return std::optional<bool>(text != nullptr && !text->empty());
      });
  if (!found) return std::unexpected(found.error());
  // No /TU anywhere along the inheritance chain counts as no description.
  return found->value_or(false);
}

}  // namespace vorn::forms
