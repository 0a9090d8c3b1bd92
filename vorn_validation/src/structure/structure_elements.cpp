/*
 * Checks one structure element against the tagged-structure rules and records each failure in the
 * matching list of StructureTreeSummary. inspect_element_rules maps the element's /S through the
 * role map to a standard type, bundles it with the parent's standard type into an Element, and
 * runs the steps of kSteps in a fixed order; the first step that returns an error ends the
 * element. Kid rules scan the element's direct kids through the table analysis walk, and the table
 * rules share a TableReadCache. ElementRuleState carries what outlives one element: the last
 * numbered heading level, the Note identifiers seen, the H elements met and the findings
 * collector. The heading rule therefore relies on elements being passed in walk order.
 */
#include "structure/structure_elements.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>

#include <fmt/format.h>

#include "document/catalog.hpp"
#include "document/object_resolution.hpp"

namespace vorn::document_features {

namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;
using table_analysis::direct_structure_kids;
using table_analysis::StructureKid;
using table_analysis::table_cell_intersection_failures;
using table_analysis::table_has_unequal_column_row_spans;
using table_analysis::table_has_unequal_row_column_spans;
using table_analysis::table_header_failures;
using table_analysis::TableReadCache;
using table_analysis::visit_structure_kids;
using Type = std::optional<std::string>;

// An absent type matches no name, so an element or kid without a standard type is never one of the
// listed types.
bool is_one_of(const Type& type, std::span<const std::string_view> names) {
  if (!type) return false;
  for (std::string_view name : names) {
    if (*type == name) return true;
  }
  return false;
}

// Lets a braced list of names be passed directly. The list's array lives until the end of the
// calling expression, which covers this call.
bool is_one_of(const Type& type, std::initializer_list<std::string_view> names) {
  return is_one_of(type, std::span(names.begin(), names.size()));
}

// A kid test that is true once some kid fails `allowed`; kids of no type fail it as well unless
// `untyped_allowed`.
KidTest other_than(std::initializer_list<std::string_view> allowed, bool untyped_allowed = false) {
  // The names are copied because the returned closure outlives the braced list, whose backing
  // array ends with the expression that called other_than.
  std::vector<std::string_view> names(allowed);
  return [names, untyped_allowed](const Type& type) {
    // A kid with no standard type fails unless allowed. Only the TR rule allows such kids; the
    // list, item, table and section rules do not.
    if (!type) return !untyped_allowed;
    for (std::string_view name : names) {
      if (*type == name) return false;
    }
    return true;
  };
}

// A kid test that is true at the second kid of `child_type`.
KidTest more_than_one(std::string_view child_type) {
  // The count lives in the closure, so every rule application needs a fresh closure (see
  // KidRule::test). For kids Caption, P, Caption the results are false, false, then true at the
  // third kid. Untyped kids never match.
  return [child_type, count = 0](const Type& type) mutable {
    return type == child_type && ++count > 1;
  };
}

// A kid test that is true once a Caption is met after the first kid (kids of no type count).
KidTest caption_after_first() {
  // Every kid moves the position, typed or not. Kids P, Caption give true at the second kid, while
  // a Caption as the first kid passes.
  return [position = 0](const Type& type) mutable {
    const bool after_first = position++ > 0;
    return after_first && type == "Caption";
  };
}

PdfResult<bool> table_has_child_without_other(
    const ReaderDocument& document, const PdfDictionary& element, const RoleMapSummary& role_map,
    const SafetyLimits& limits, std::string_view child_type, std::string_view required_type) {
  // Once both types have been seen, the answer is false whatever kids follow, so the test reports
  // true to the scan. Kids THead, TR leave child set and required unset, which gives true. Kids
  // THead, TBody give false.
  bool child = false;
  bool required = false;
  auto scanned =
      any_direct_structure_kid(document, element, role_map, limits, [&](const Type& type) {
        child = child || type == child_type;
        required = required || type == required_type;
        return child && required;
      });
  if (!scanned) return std::unexpected(scanned.error());
  // True when `child_type` appears among the kids and `required_type` does not.
  return child && !required;
}

PdfResult<bool> table_has_caption_not_first_or_last(const ReaderDocument& document,
                                                    const PdfDictionary& element,
                                                    const RoleMapSummary& role_map,
                                                    const SafetyLimits& limits) {
  // Only inner positions count. With kids TR, Caption, TR the loop checks index 1 and gives true.
  // With two kids or fewer there is no inner position, so the result is false.
  auto kids = direct_structure_kids(document, element, role_map, limits);
  if (!kids) return std::unexpected(kids.error());
  for (std::size_t i = 1; i + 1 < kids->size(); ++i) {
    if ((*kids)[i].standard_type == "Caption") return true;
  }
  return false;
}

// The bytes of a string attribute (maybe empty); none for an absent key or another kind.
PdfResult<std::optional<std::string_view>> string_attribute(const ReaderDocument& document,
                                                            const PdfDictionary& element,
                                                            std::string_view key,
                                                            const SafetyLimits& limits) {
  auto value =
      object_resolution::resolved_entry(document, element, key, limits.max_reference_depth);
  if (!value) return std::unexpected(value.error());
  // An empty string gives an engaged empty view, which callers tell apart from an absent key or a
  // value of another kind.
  const std::string* bytes = *value != nullptr ? (*value)->as_string() : nullptr;
  if (bytes == nullptr) return std::optional<std::string_view>();
  return std::optional<std::string_view>(*bytes);
}

// Whether an attribute object (or an array of them, at most `max_object_count`) holds a
// PrintField owner with a name /Role.
PdfResult<bool> attributes_contain_role(const ReaderDocument& document, const PdfObject& attributes,
                                        const SafetyLimits& limits) {
  const std::uint64_t depth = limits.max_reference_depth;
  // A single attribute object is treated as a list of one entry; an array is read up to
  // max_object_count entries. An entry that does not resolve to a dictionary is skipped, and so is
  // one whose /O is absent or is not PrintField.
  const auto* array = attributes.as_array();
  const std::size_t count = array == nullptr ? 1 : array->size();
  for (std::size_t i = 0; i < count && i < limits.max_object_count; ++i) {
    const PdfObject& entry = array == nullptr ? attributes : (*array)[i];
    auto resolved = object_resolution::resolve_optional(document, entry, depth);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfDictionary* dictionary = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
    if (dictionary == nullptr) continue;
    auto owner = object_resolution::resolved_name(document, *dictionary, "O", depth);
    if (!owner) return std::unexpected(owner.error());
    if (*owner != "PrintField") continue;
    auto role = object_resolution::resolved_name(document, *dictionary, "Role", depth);
    if (!role) return std::unexpected(role.error());
    // Any name in /Role counts; which name it is does not matter.
    if (*role) return true;
  }
  return false;
}

// The class map of the structure tree root, or null.
PdfResult<const PdfDictionary*> class_map(const ReaderDocument& document,
                                          const SafetyLimits& limits) {
  // A missing catalog gives no class map rather than an error; resolution errors still propagate.
  auto catalog = catalog::resolve_catalog(document, limits);
  if (!catalog) return std::unexpected(catalog.error());
  if (!*catalog) return nullptr;
  const PdfDictionary* found = (*catalog)->dictionary;
  // Follows the catalog's /StructTreeRoot and then its /ClassMap. The first step that does not
  // give a dictionary returns null.
  for (std::string_view key : {"StructTreeRoot", "ClassMap"}) {
    auto value =
        object_resolution::resolved_entry(document, *found, key, limits.max_reference_depth);
    if (!value) return std::unexpected(value.error());
    found = *value != nullptr ? object_resolution::dictionary_based(**value) : nullptr;
    if (found == nullptr) return nullptr;
  }
  return found;
}

// The note identifier rule: a missing identifier, or one that another Note already has.
// `string_object`: the object the Note's /ID names, when it names one.
void record_note_identifier(std::optional<std::string_view> identifier,
                            std::optional<PdfObjectId> string_object,
                            std::optional<PdfObjectId> object_id, StructureTreeSummary& summary,
                            ElementRuleState& state) {
  // Nothing is recorded for a missing or empty ID, so two Notes without one are never reported as
  // sharing it.
  if (!identifier || identifier->empty()) {
    state.findings.add(
        summary.note_elements_missing_id,
        RuleFailure{object_id, "a Note structure element does not contain a non-empty /ID string"});
    return;
  }
  constexpr std::string_view kShared =
      "a Note structure element has an ID shared with another Note";
  ElementRuleState::NoteIdOwner* owner = nullptr;
  // When /ID is an indirect string object already seen, its owner comes straight from the object
  // id, with no comparison of bytes.
  if (string_object) {
    const auto known = state.note_id_strings.find(*string_object);
    if (known != state.note_id_strings.end()) owner = known->second;
  }
  if (owner == nullptr) {
    auto& owners = state.note_id_owners;
    // Otherwise the bytes decide. The first Note holding them becomes their owner, and its string
    // object, if any, is tied to that owner so later Notes naming the same object take the quick
    // path.
    auto place = owners.lower_bound(*identifier);
    const bool added = place == owners.end() || place->first != *identifier;
    if (added)
      place = owners.emplace_hint(place, std::string(*identifier),
                                  ElementRuleState::NoteIdOwner{object_id});
    if (string_object) state.note_id_strings.emplace(*string_object, &place->second);
    if (added) return;
    owner = &place->second;
  }
  // The first clash also reports the owner, once; later clashes add only the new Note. With ID "n"
  // on Notes 10, 11 and 12, Note 11 adds 10 and 11, and Note 12 adds only 12, so each Note is
  // listed once.
  if (!owner->reported) {
    owner->reported = true;
    state.findings.add(summary.note_elements_with_duplicate_id,
                       RuleFailure{owner->object_id, std::string(kShared)});
  }
  state.findings.add(summary.note_elements_with_duplicate_id,
                     RuleFailure{object_id, std::string(kShared)});
}

}  // namespace

std::optional<std::uint8_t> heading_level(std::string_view type) {
  // Only H1 to H6 have a level. "H", "H7" and "H10" give none.
  if (type.size() != 2 || type[0] != 'H' || type[1] < '1' || type[1] > '6') return std::nullopt;
  return static_cast<std::uint8_t>(type[1] - '0');
}

PdfResult<bool> any_direct_structure_kid(const ReaderDocument& document,
                                         const PdfDictionary& element,
                                         const RoleMapSummary& role_map, const SafetyLimits& limits,
                                         const KidTest& test) {
  // Each direct kid's type, as the table analysis kid walk reports it, is passed to `test`.
  return visit_structure_kids(
      document, element, role_map, limits,
      [&](const StructureKid& kid) -> PdfResult<bool> { return test(kid.type); },
      table_analysis::KidReads::Visit);
}

PdfResult<bool> has_role_attribute(const ReaderDocument& document, const PdfDictionary& element,
                                   const SafetyLimits& limits) {
  const std::uint64_t depth = limits.max_reference_depth;
  // /A is read first. A Role found there ends the search before /C and the class map are touched.
  if (element.find("A") != nullptr) {
    auto attributes =
        object_resolution::resolved_entry(document, element, "A", limits.max_reference_depth);
    if (!attributes) return std::unexpected(attributes.error());
    if (*attributes != nullptr) {
      auto role = attributes_contain_role(document, **attributes, limits);
      // Returns on an error or on a Role found; false goes on to the classes.
      if (!role || *role) return role;
    }
  }
  // The class map, and with it the catalog, is resolved only for elements that carry /C.
  if (element.find("C") == nullptr) return false;
  auto classes =
      object_resolution::resolved_entry(document, element, "C", limits.max_reference_depth);
  if (!classes) return std::unexpected(classes.error());
  if (*classes == nullptr) return false;
  auto map = class_map(document, limits);
  if (!map) return std::unexpected(map.error());
  if (*map == nullptr) return false;
  // /C may be one class name or an array of them, read up to max_object_count entries. Non-names
  // and classes missing from the map are skipped, and each entry found is tested in the same way
  // as /A.
  const auto* array = (*classes)->as_array();
  const std::size_t count = array == nullptr ? 1 : array->size();
  for (std::size_t i = 0; i < count && i < limits.max_object_count; ++i) {
    auto name = object_resolution::resolve_optional(
        document, array == nullptr ? **classes : (*array)[i], depth);
    if (!name) return std::unexpected(name.error());
    const std::string* class_name = *name != nullptr ? (*name)->as_name() : nullptr;
    if (class_name == nullptr) continue;
    auto entry =
        object_resolution::resolved_entry(document, **map, *class_name, limits.max_reference_depth);
    if (!entry) return std::unexpected(entry.error());
    if (*entry == nullptr) continue;
    auto role = attributes_contain_role(document, **entry, limits);
    if (!role || *role) return role;
  }
  return false;
}

PdfResult<bool> has_one_interactive_child(const ReaderDocument& document,
                                          const PdfDictionary& element,
                                          const SafetyLimits& limits) {
  const std::uint64_t depth = limits.max_reference_depth;
  auto kids = object_resolution::resolved_entry(document, element, "K", limits.max_reference_depth);
  if (!kids) return std::unexpected(kids.error());
  if (*kids == nullptr) return false;
  const PdfObject* candidate = nullptr;
  // /K counts as one child when it is a dictionary or an array of exactly one entry. An MCID, an
  // empty array or two kids give false.
  if ((*kids)->as_dictionary() != nullptr) {
    candidate = *kids;
  } else if (const auto* array = (*kids)->as_array(); array != nullptr && array->size() == 1) {
    candidate = &(*array)[0];
  }
  if (candidate == nullptr) return false;
  auto resolved = object_resolution::resolve_optional(document, *candidate, depth);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfDictionary* reference = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
  if (reference == nullptr) return false;
  auto type = object_resolution::resolved_name(document, *reference, "Type", depth);
  if (!type) return std::unexpected(type.error());
  const PdfObject* object = reference->find("Obj");
  // /Type must be OBJR and /Obj must be written as a reference; a direct dictionary there does not
  // qualify.
  if (*type != "OBJR" || object == nullptr || !object->is_reference()) return false;
  auto target = object_resolution::resolve_optional(document, *object, depth);
  if (!target) return std::unexpected(target.error());
  const PdfDictionary* annotation = *target != nullptr ? (*target)->as_dictionary() : nullptr;
  if (annotation == nullptr) return false;
  auto subtype = object_resolution::resolved_name(document, *annotation, "Subtype", depth);
  if (!subtype) return std::unexpected(subtype.error());
  // True only when the referenced annotation's /Subtype is Widget.
  return *subtype == "Widget";
}

namespace {

using S = StructureTreeSummary;
using FindingList = std::vector<RuleFailure> S::*;

// One element as every rule step sees it.
struct Element {
  const ReaderDocument& document;
  const PdfDictionary& dictionary;
  std::optional<PdfObjectId> object_id;
  // The /S name as written, and the standard types of the element and its parent.
  std::string_view structure_type;
  Type type;
  // Held by reference because an Element lives only for one inspect_element_rules call. `type`, by
  // contrast, is computed in that call and kept by value.
  const Type& parent_type;
  const RoleMapSummary& role_map;
  const SafetyLimits& limits;
  StructureTreeSummary& summary;
  ElementRuleState& state;

  // FindingList is a member pointer, so each rule table can name the summary list its rule fills.
  // Every finding carries this element's id.
  void add(FindingList list, std::string text) const {
    state.findings.add(summary.*list, RuleFailure{object_id, std::move(text)});
  }
  // Runs a kid test over this element's kids.
  PdfResult<bool> kids_match(const KidTest& test) const {
    return any_direct_structure_kid(document, dictionary, role_map, limits, test);
  }
  // False when the element has no standard type.
  bool is(std::string_view standard_type) const { return type == standard_type; }
};

// A container rule: an element of `type` whose parent type is none of `parents`.
struct ContainerRule {
  std::string_view type;
  std::vector<std::string_view> parents;
  FindingList list;
  std::string_view text;
};

// A kid rule: an element of `type` some of whose kids pass `test`.
struct KidRule {
  std::string_view type;
  FindingList list;
  std::string_view text;
  // A factory rather than a test, so that each application gets a closure with fresh counters.
  KidTest (*test)();
};

// A table rule over the table analysis (structure/table_analysis.hpp).
struct TableRule {
  PdfResult<bool> (*fails)(const ReaderDocument&, const PdfDictionary&, const RoleMapSummary&,
                           const SafetyLimits&, TableReadCache&);
  FindingList list;
  std::string_view text;
};

// Parents are compared by standard type. An element whose parent has no standard type fails the
// container rule for its type.
const std::array<ContainerRule, 8> kContainers{{
    {"TR",
     {"Table", "THead", "TBody", "TFoot"},
     &S::tr_elements_not_contained_in_table_section,
     "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure "
     "element"},
    {"LI",
     {"L"},
     &S::li_elements_not_contained_in_list,
     "an LI structure element is not contained in an L structure element"},
    {"LBody",
     {"LI"},
     &S::lbody_elements_not_contained_in_li,
     "an LBody structure element is not contained in an LI structure element"},
    {"THead",
     {"Table"},
     &S::thead_elements_not_contained_in_table,
     "a THead structure element is not contained in a Table structure element"},
    {"TBody",
     {"Table"},
     &S::tbody_elements_not_contained_in_table,
     "a TBody structure element is not contained in a Table structure element"},
    {"TFoot",
     {"Table"},
     &S::tfoot_elements_not_contained_in_table,
     "a TFoot structure element is not contained in a Table structure element"},
    {"TH",
     {"TR"},
     &S::th_elements_not_contained_in_tr,
     "a TH structure element is not contained in a TR structure element"},
    {"TD",
     {"TR"},
     &S::td_elements_not_contained_in_tr,
     "a TD structure element is not contained in a TR structure element"},
}};

// Kept apart from the other kid rules so the TR check runs at its own place in kSteps. TR is the
// only kid rule that lets untyped kids pass.
const std::array<KidRule, 1> kRowKids{{
    {"TR", &S::tr_elements_with_invalid_children,
     "a TR structure element contains a child other than TH or TD",
     [] { return other_than({"TH", "TD"}, true); }},
}};

// Several rules can match one element. An L is checked both for the Caption position and for its
// child types, each result going into its own list.
const std::array<KidRule, 6> kListAndTableKids{{
    {"TOC", &S::toc_elements_with_caption_not_first,
     "a TOC structure element contains a Caption child after its first child", caption_after_first},
    {"L", &S::list_elements_with_caption_not_first,
     "an L structure element contains a Caption child after its first child", caption_after_first},
    {"L", &S::list_elements_with_invalid_children,
     "an L structure element contains a child other than L, LI, or Caption",
     [] { return other_than({"L", "LI", "Caption"}); }},
    {"LI", &S::list_items_with_invalid_children,
     "an LI structure element contains a child other than Lbl or LBody",
     [] { return other_than({"Lbl", "LBody"}); }},
    {"Table", &S::table_elements_with_invalid_children,
     "a Table structure element contains a child other than TR, THead, TBody, TFoot, or Caption",
     [] { return other_than({"TR", "THead", "TBody", "TFoot", "Caption"}); }},
    {"Table", &S::table_elements_with_multiple_captions,
     "a Table structure element contains more than one Caption child",
     [] { return more_than_one("Caption"); }},
}};

const std::array<KidRule, 2> kTableHeadAndFoot{{
    {"Table", &S::table_elements_with_multiple_theads,
     "a Table structure element contains more than one THead child",
     [] { return more_than_one("THead"); }},
    {"Table", &S::table_elements_with_multiple_tfoots,
     "a Table structure element contains more than one TFoot child",
     [] { return more_than_one("TFoot"); }},
}};

const std::array<KidRule, 3> kTableSectionKids{{
    {"THead", &S::thead_elements_with_invalid_children,
     "a THead structure element contains a child other than TR", [] { return other_than({"TR"}); }},
    {"TBody", &S::tbody_elements_with_invalid_children,
     "a TBody structure element contains a child other than TR", [] { return other_than({"TR"}); }},
    {"TFoot", &S::tfoot_elements_with_invalid_children,
     "a TFoot structure element contains a child other than TR", [] { return other_than({"TR"}); }},
}};

const std::array<TableRule, 2> kTableSpans{{
    {&table_has_unequal_column_row_spans, &S::table_elements_with_unequal_column_row_spans,
     "a Table structure element has columns spanning different numbers of rows"},
    {&table_has_unequal_row_column_spans, &S::table_elements_with_unequal_row_column_spans,
     "a Table structure element has rows spanning different numbers of columns"},
}};

// Each rule that applies scans the kids again with a fresh test, so one element can land in
// several lists.
PdfResult<void> apply_kid_rules(const Element& e, std::span<const KidRule> rules) {
  for (const KidRule& rule : rules) {
    if (!e.is(rule.type)) continue;
    auto matched = e.kids_match(rule.test());
    if (!matched) return std::unexpected(matched.error());
    if (*matched) e.add(rule.list, std::string(rule.text));
  }
  return {};
}

// ---- The steps, in the order they run ----

PdfResult<void> parent_entry(const Element& e) {
  // Only the presence of /P counts; its value is neither resolved nor checked.
  if (!object_resolution::contains_key(e.dictionary, "P")) {
    e.add(&S::structure_elements_missing_parent,
          "a structure element dictionary does not contain the /P parent entry");
  }
  return {};
}

// The raw name counts here, not the standard type it reaches.
PdfResult<void> toci_container(const Element& e) {
  // A name that only the role map turns into TOCI is not held to this rule, while the parent is
  // judged by its standard type.
  if (e.structure_type == "TOCI" && e.parent_type != "TOC") {
    e.add(&S::toci_elements_not_contained_in_toc,
          "a TOCI structure element is not contained in a TOC structure element");
  }
  return {};
}

PdfResult<void> form_role(const Element& e) {
  // A Form passes when it has a PrintField /Role attribute, directly or through its classes. Only
  // without one must its /K be a single OBJR pointing at a Widget.
  if (!e.is("Form")) return {};
  auto role = has_role_attribute(e.document, e.dictionary, e.limits);
  if (!role) return std::unexpected(role.error());
  if (*role) return {};
  auto interactive = has_one_interactive_child(e.document, e.dictionary, e.limits);
  if (!interactive) return std::unexpected(interactive.error());
  if (!*interactive) {
    e.add(&S::form_elements_without_role_with_invalid_children,
          "a Form structure element without a /Role attribute does not have exactly one OBJR "
          "child identifying a Widget annotation");
  }
  return {};
}

PdfResult<void> containers(const Element& e) {
  // Each container rule is tried, but an element matches at most one, since the types in
  // kContainers all differ.
  for (const ContainerRule& rule : kContainers) {
    if (e.is(rule.type) && !is_one_of(e.parent_type, rule.parents))
      e.add(rule.list, std::string(rule.text));
  }
  return {};
}

PdfResult<void> row_kids(const Element& e) { return apply_kid_rules(e, kRowKids); }

// Numbered headings in walk order; H elements count only beside numbered ones.
PdfResult<void> headings(const Element& e) {
  // The first numbered heading must be H1, and each later one may go at most one level deeper than
  // the last, or to any shallower level. H1, H2, H4 flags H4. The last level moves to every
  // heading, flagged or not, so H1, H3, H4 flags only H3.
  if (const auto level = e.type ? heading_level(*e.type) : std::nullopt) {
    const std::optional<std::uint8_t> last = e.state.last_heading_level;
    if (!(last ? *level <= *last + 1 : *level == 1)) {
      e.add(&S::heading_elements_with_invalid_nesting,
            fmt::format("heading level H{} skips an intervening heading level", *level));
    }
    e.state.last_heading_level = *level;
    e.state.uses_hn = true;
  }
  // H findings go to a list in the rule state, not in the summary, next to uses_hn.
  if (e.is("H")) {
    e.state.findings.add(
        e.state.h_heading_elements,
        RuleFailure{e.object_id,
                    "an H structure element is present together with H1-H6 structure elements"});
  }
  return {};
}

PdfResult<void> multiple_h_children(const Element& e) {
  // Applied to elements of every type.
  auto multiple = e.kids_match(more_than_one("H"));
  if (!multiple) return std::unexpected(multiple.error());
  if (*multiple) {
    e.add(&S::structure_elements_with_multiple_h_children,
          "a structure element contains more than one H child");
  }
  return {};
}

PdfResult<void> alternative_text(const Element& e) {
  const bool figure = e.is("Figure");
  if (!figure && !e.is("Formula")) return {};
  auto alt = string_attribute(e.document, e.dictionary, "Alt", e.limits);
  if (!alt) return std::unexpected(alt.error());
  auto actual = string_attribute(e.document, e.dictionary, "ActualText", e.limits);
  if (!actual) return std::unexpected(actual.error());
  // /Alt must be a non-empty string, while any /ActualText string is enough, even an empty one.
  // Alt "" with ActualText "" passes; Alt "" alone fails.
  if ((!*alt || (*alt)->empty()) && !*actual) {
    // *e.type is engaged here because is() matched Figure or Formula.
    e.add(
        figure ? &S::figure_elements_missing_alternative_text
               : &S::formula_elements_missing_alternative_text,
        fmt::format("a {} structure element has neither a non-empty /Alt nor an /ActualText string",
                    *e.type));
  }
  return {};
}

// Entered for the child, with its own id.
PdfResult<void> toc_child(const Element& e) {
  // An untyped kid under a TOC fails as well, because is_one_of rejects an absent type.
  if (e.parent_type == "TOC" && !is_one_of(e.type, {"TOC", "TOCI", "Caption"})) {
    e.add(&S::toc_elements_with_invalid_children,
          "a TOC structure element contains a child other than TOC, TOCI, or Caption");
  }
  return {};
}

PdfResult<void> note_identifier(const Element& e) {
  if (!e.is("Note")) return {};
  auto identifier = string_attribute(e.document, e.dictionary, "ID", e.limits);
  if (!identifier) return std::unexpected(identifier.error());
  // The /ID as written, before resolution, gives the object id of an indirect string; a direct
  // string gives none.
  const PdfObject* written = e.dictionary.find("ID");
  record_note_identifier(*identifier, written != nullptr ? written->as_reference() : std::nullopt,
                         e.object_id, e.summary, e.state);
  return {};
}

PdfResult<void> list_and_table_kids(const Element& e) {
  return apply_kid_rules(e, kListAndTableKids);
}

PdfResult<void> table_caption_position(const Element& e) {
  if (!e.is("Table")) return {};
  auto caption =
      table_has_caption_not_first_or_last(e.document, e.dictionary, e.role_map, e.limits);
  if (!caption) return std::unexpected(caption.error());
  if (*caption) {
    e.add(&S::table_elements_with_caption_not_first_or_last,
          "a Table structure element contains a Caption child that is neither first nor last");
  }
  return {};
}

PdfResult<void> table_head_and_foot(const Element& e) {
  return apply_kid_rules(e, kTableHeadAndFoot);
}

PdfResult<void> table_body(const Element& e) {
  if (!e.is("Table")) return {};
  // Checks TFoot, then THead, each against TBody, into separate lists.
  for (const auto& [child, list] :
       {std::pair{"TFoot", &S::table_elements_with_tfoot_without_tbody},
        std::pair{"THead", &S::table_elements_with_thead_without_tbody}}) {
    auto missing = table_has_child_without_other(e.document, e.dictionary, e.role_map, e.limits,
                                                 child, "TBody");
    if (!missing) return std::unexpected(missing.error());
    if (*missing)
      e.add(list,
            fmt::format("a Table structure element contains a {} child but no TBody child", child));
  }
  return {};
}

// The spans, intersections and headers of the table's cells.
PdfResult<void> table_layout(const Element& e) {
  if (!e.is("Table")) return {};
  // One cache serves the span, intersection and header analyses of this table, and let_go_of_reads
  // is called once all of them have run.
  TableReadCache& cache = e.state.table_cache;
  for (const TableRule& rule : kTableSpans) {
    // Each span rule is judged on its own, so a table can fail both.
    auto differs = rule.fails(e.document, e.dictionary, e.role_map, e.limits, cache);
    if (!differs) return std::unexpected(differs.error());
    if (*differs) e.add(rule.list, std::string(rule.text));
  }
  auto intersections =
      table_cell_intersection_failures(e.document, e.dictionary, e.role_map, e.limits, cache);
  if (!intersections) return std::unexpected(intersections.error());
  // Intersections and headers report per cell, so their findings are added exactly as returned.
  e.state.findings.add_all(e.summary.table_cells_with_intersections, std::move(*intersections));
  auto headers = table_header_failures(e.document, e.dictionary, e.role_map, e.limits, cache);
  if (!headers) return std::unexpected(headers.error());
  e.state.findings.add_all(e.summary.table_cells_with_undetermined_headers,
                           std::move(headers->undetermined));
  e.state.findings.add_all(e.summary.table_cells_with_undefined_headers,
                           std::move(headers->undefined));
  cache.let_go_of_reads();
  return {};
}

PdfResult<void> table_section_kids(const Element& e) {
  return apply_kid_rules(e, kTableSectionKids);
}

// One rule step over an element; the first error ends the element.
using ElementStep = PdfResult<void> (*)(const Element&);

// Each step returns at once for element types it does not handle, so every step runs for every
// element. Only an error cuts the sequence short.
constexpr ElementStep kSteps[] = {
    parent_entry,
    toci_container,
    form_role,
    containers,
    row_kids,
    headings,
    multiple_h_children,
    alternative_text,
    toc_child,
    note_identifier,
    list_and_table_kids,
    table_caption_position,
    table_head_and_foot,
    table_body,
    table_layout,
    table_section_kids,
};

}  // namespace

PdfResult<void> inspect_element_rules(const ReaderDocument& document, const PdfDictionary& element,
                                      std::optional<PdfObjectId> object_id,
                                      std::string_view structure_type, const Type& parent_type,
                                      const RoleMapSummary& role_map, const SafetyLimits& limits,
                                      StructureTreeSummary& summary, ElementRuleState& state) {
  // The standard type comes from the precomputed role-map reach, with max_object_count as the
  // lookup bound. "MyPara" mapped to P reaches P in one lookup, so it is found under any bound
  // above 1.
  const Element e{document,
                  element,
                  object_id,
                  structure_type,
                  mapped_standard_type(structure_type, role_map, limits.max_object_count),
                  parent_type,
                  role_map,
                  limits,
                  summary,
                  state};
  for (const ElementStep step : kSteps) {
    if (auto done = step(e); !done) return done;
  }
  return {};
}

}  // namespace vorn::document_features
