#include "structure/structure_tree.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "document/language.hpp"
#include "document/object_resolution.hpp"
#include "document/unicode_names.hpp"
#include "structure/structure_elements.hpp"

namespace vorn::document_features {

namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// The walk context an element hands to its kids.
struct TraversalContext {
  std::optional<std::string> parent_standard_type;
  bool parent_has_lang = false;
  std::optional<PdfObjectId> parent_page_id;
};

// An element of at most this many kids holds them (read in its visit) until its descendants are
// done: its rules and the visits of its kids then read each kid once. One of more kids lets go
// of each kid once a rule has looked at it, and its visit reads it again, so that the walk holds
// no more than this many kids per level of nesting besides the /K arrays of the path.
constexpr std::size_t kKidsHeldWithTheirParent = 64;

// One unit of pending work: a /K value to visit, the elements of a /K array from `next` on (each
// visited at `depth` under `context`), or the end of a visit: its descendants are done, what it
// read is let go, and the element or array it entered (`ancestor`) leaves the path. An array
// stays one item however many kids it holds, so the stack holds a few items per level of nesting.
struct WalkItem {
  enum class Kind : std::uint8_t { Value, Elements, Leave };
  Kind kind = Kind::Value;
  const PdfObject* value = nullptr;
  std::uint64_t depth = 0;
  TraversalContext context{};
  const platform::PdfArray* array = nullptr;
  std::size_t next = 0;
  std::optional<PdfObjectId> ancestor{};
};

// Each visit holds what it reads (the kid, an indirect /K array) until its descendants are done,
// and no longer: the items on the stack point into the kids and arrays of the visits still open,
// so the walk holds the path from the root to the element it visits, with each ancestor's /K,
// however large the tree. What the element rules read (the kids they look at, attributes, a
// table's cells) is let go when the element's rules are done.
class StructureWalk {
 public:
  StructureWalk(const ReaderDocument& document, const SafetyLimits& limits, FeatureDemand demand,
                const RoleMapSummary& role_map, StructureTreeSummary& summary)
      : document_(document),
        limits_(limits),
        demand_(demand),
        role_map_(role_map),
        summary_(summary) {}
  StructureWalk(const StructureWalk&) = delete;
  StructureWalk& operator=(const StructureWalk&) = delete;
  // The scopes end innermost first, as they nest.
  ~StructureWalk() {
    while (!scopes_.empty()) scopes_.pop_back();
  }

  PdfResult<void> run(const PdfObject& root_kids, std::optional<PdfObjectId> root_id) {
    if (root_id) ancestors_.insert(*root_id);
    stack_.push_back(WalkItem{.value = &root_kids});
    while (!stack_.empty()) {
      WalkItem& top = stack_.back();
      if (top.kind == WalkItem::Kind::Elements) {
        if (top.next == top.array->size()) {
          stack_.pop_back();
          continue;
        }
        // A copy: visiting the element pushes onto the stack.
        const WalkItem item{
            .value = &(*top.array)[top.next++], .depth = top.depth, .context = top.context};
        if (auto visited = visit_kid(item); !visited) return visited;
        continue;
      }
      WalkItem item = std::move(top);
      stack_.pop_back();
      if (item.kind == WalkItem::Kind::Leave) {
        leave(item);
        continue;
      }
      if (auto visited = visit_kid(item); !visited) return visited;
    }
    if (rule_state_.uses_hn) {
      summary_.heading_elements_with_h_in_presence_of_hn =
          std::move(rule_state_.h_heading_elements);
    }
    return {};
  }

 private:
  // Opens the visit's scope, with its end below everything the visit pushes; a visit that
  // pushes nothing ends at once.
  PdfResult<void> visit_kid(const WalkItem& item) {
    const std::size_t end = stack_.size();
    stack_.push_back(WalkItem{.kind = WalkItem::Kind::Leave});
    scopes_.emplace_back(document_.objects());
    auto visited = visit_value(item, end);
    if (stack_.size() == end + 1) {
      leave(stack_.back());
      stack_.pop_back();
    }
    return visited;
  }

  void leave(const WalkItem& end) {
    if (end.ancestor) ancestors_.erase(*end.ancestor);
    scopes_.pop_back();
  }

  // `end`: the place of the visit's end on the stack.
  PdfResult<void> visit_value(const WalkItem& item, std::size_t end) {
    if (item.depth > limits_.max_reference_depth) {
      return std::unexpected(PdfError::reference_depth(limits_.max_reference_depth));
    }
    ++steps_;
    if (steps_ > limits_.max_object_count) {
      return std::unexpected(PdfError::bound_exceeded("structure tree kid visits",
                                                      limits_.max_object_count,
                                                      "max_object_count"));
    }
    auto resolved =
        object_resolution::resolve_optional(document_, *item.value, limits_.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfObject* kid = *resolved;
    if (kid == nullptr) return {};
    const std::optional<PdfObjectId> id = item.value->as_reference();
    if (const auto* array = kid->as_array()) {
      if (id && !enter(*id, end)) return {};
      stack_.push_back(WalkItem{.kind = WalkItem::Kind::Elements,
                                .depth = item.depth + 1,
                                .context = item.context,
                                .array = array});
      return {};
    }
    const PdfDictionary* dictionary = kid->as_dictionary();
    if (dictionary == nullptr) return {};
    if (item.context.parent_has_lang && demand_.contains(FeatureDemand::TAGGED_STRUCTURE)) {
      record_marked_content_reference(*dictionary, item.context);
    }
    if (id && !enter(*id, end)) return {};
    if (demand_.contains(FeatureDemand::STRUCTURE_RULES)) hold_few_kids(*dictionary);
    std::optional<TraversalContext> child;
    {
      const platform::ObjectTable::Scope rules(document_.objects());
      auto inspected = inspect_element(*dictionary, id, item);
      if (!inspected) return std::unexpected(inspected.error());
      child = std::move(*inspected);
    }
    // The /K of an element descended into; the visit's scope holds the element.
    if (child) {
      stack_.push_back(WalkItem{
          .value = dictionary->find("K"), .depth = item.depth + 1, .context = std::move(*child)});
    }
    return {};
  }

  // Reads the kids of an element of few kids within its visit (see `kKidsHeldWithTheirParent`).
  // A /K that does not resolve is left to the rules and the walk, which meet its error.
  void hold_few_kids(const PdfDictionary& element) {
    const PdfObject* kids = element.find("K");
    if (kids == nullptr) return;
    const std::uint64_t depth = limits_.max_reference_depth;
    auto resolved = object_resolution::resolve_optional(document_, *kids, depth);
    if (!resolved || *resolved == nullptr) return;
    const auto* array = (*resolved)->as_array();
    if (array == nullptr || array->size() > kKidsHeldWithTheirParent) return;
    for (const PdfObject& kid : *array)
      (void)object_resolution::resolve_optional(document_, kid, depth);
  }

  // Puts the element or /K array `id` on the path, until the visit at `end` ends; false
  // when it is on the path already: among its own descendants it is being walked already, and
  // met again there it adds nothing.
  bool enter(PdfObjectId id, std::size_t end) {
    if (!ancestors_.insert(id).second) return false;
    // The visit's end lies below its descendants, so it is met after every one of them.
    stack_[end].ancestor = id;
    return true;
  }

  // A marked-content reference under an element with a language: its (page, MCID) is covered.
  void record_marked_content_reference(const PdfDictionary& dictionary,
                                       const TraversalContext& context) {
    const PdfObject* type = dictionary.find("Type");
    const std::string* type_name = type != nullptr ? type->as_name() : nullptr;
    if (type_name == nullptr || *type_name != "MCR") return;
    const std::optional<PdfObjectId> page = page_of(dictionary, context);
    const PdfObject* mcid = dictionary.find("MCID");
    const std::optional<std::int64_t> id = mcid != nullptr ? mcid->as_integer() : std::nullopt;
    if (page && id) summary_.tagged_text_language.emplace(*page, *id);
  }

  static std::optional<PdfObjectId> page_of(const PdfDictionary& dictionary,
                                            const TraversalContext& context) {
    const PdfObject* page = dictionary.find("Pg");
    if (page != nullptr) {
      if (auto id = page->as_reference()) return id;
    }
    return context.parent_page_id;
  }

  // The element's own /Lang, judged by the grammars the demand asks for.
  void inspect_element_language(const PdfDictionary& element, std::optional<PdfObjectId> id) {
    constexpr std::string_view kContext = "structure element";
    const auto add = [this](std::vector<RuleFailure>& list, std::optional<RuleFailure> finding) {
      if (finding) rule_state_.findings.add(list, std::move(*finding));
    };
    if (demand_.contains(FeatureDemand::ELEMENT_LANGUAGE_PDFA)) {
      add(summary_.language_failures,
          language::inspect_dictionary(document_, limits_, element, id, kContext));
      add(summary_.language_failures_pdfa23,
          language::inspect_dictionary_pdfa23(document_, limits_, element, id, kContext));
    }
    if (demand_.contains(FeatureDemand::ELEMENT_LANGUAGE_PDFUA)) {
      add(summary_.language_failures_pdfua1,
          language::inspect_dictionary_pdfua1(document_, limits_, element, id, kContext));
    }
  }

  // An element: a dictionary whose /S is a direct name; anything else is not descended into.
  // The context its kids are walked under, none when it is not descended into.
  PdfResult<std::optional<TraversalContext>> inspect_element(const PdfDictionary& element,
                                                             std::optional<PdfObjectId> id,
                                                             const WalkItem& item) {
    inspect_element_language(element, id);
    // Only a name written in the element itself counts as its type.
    const PdfObject* type = element.find("S");
    const std::string* type_name = type != nullptr ? type->as_name() : nullptr;
    if (type_name == nullptr) return std::nullopt;
    const std::string& structure_type = *type_name;
    summary_.structure_types.insert(structure_type);
    if (demand_.contains(FeatureDemand::STRUCTURE_NAMES) &&
        !unicode_names::is_valid_utf8(structure_type)) {
      rule_state_.findings.add(summary_.invalid_unicode_structure_types,
                               RuleFailure{id, "a structure element /S name is not valid UTF-8"});
    }
    if (demand_.contains(FeatureDemand::STRUCTURE_RULES)) {
      auto rules = inspect_element_rules(document_, element, id, structure_type,
                                         item.context.parent_standard_type, role_map_, limits_,
                                         summary_, rule_state_);
      if (!rules) return std::unexpected(rules.error());
    }

    const TraversalContext& context = item.context;
    const bool has_lang = object_resolution::contains_key(element, "Lang");
    const std::optional<PdfObjectId> page = page_of(element, context);
    const bool lang_in_effect = has_lang || context.parent_has_lang;
    if (demand_.contains(FeatureDemand::STRUCTURE_RULES)) {
      if (auto texts = inspect_text_languages(element, id, lang_in_effect); !texts)
        return std::unexpected(texts.error());
    }
    const PdfObject* kids = element.find("K");
    if (kids == nullptr) return std::nullopt;
    if (demand_.contains(FeatureDemand::TAGGED_STRUCTURE) && lang_in_effect && page) {
      if (auto covered = record_covered_content(*kids, *page); !covered)
        return std::unexpected(covered.error());
    }
    TraversalContext child;
    if (demand_.contains(FeatureDemand::STRUCTURE_RULES)) {
      child.parent_standard_type =
          mapped_standard_type(structure_type, role_map_, limits_.max_object_count);
    }
    child.parent_page_id = page;
    child.parent_has_lang = lang_in_effect;
    return child;
  }

  // The element's /ActualText, /Alt and /E strings where no language is in effect.
  PdfResult<void> inspect_text_languages(const PdfDictionary& element,
                                         std::optional<PdfObjectId> id, bool lang_in_effect) {
    static constexpr std::array<std::string_view, 3> kKeys{"ActualText", "Alt", "E"};
    std::array<std::vector<RuleFailure>*, 3> lists{&summary_.actual_text_language_failures,
                                                   &summary_.alt_text_language_failures,
                                                   &summary_.expansion_text_language_failures};
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      const PdfObject* text = element.find(kKeys[i]);
      if (text == nullptr) continue;
      auto resolved =
          object_resolution::resolve_optional(document_, *text, limits_.max_reference_depth);
      if (!resolved) return std::unexpected(resolved.error());
      if (*resolved == nullptr || (*resolved)->as_string() == nullptr || lang_in_effect) continue;
      rule_state_.findings.add(
          *lists[i], RuleFailure{id, "a structure element /" + std::string(kKeys[i]) +
                                         " string has no local, inherited, or catalog /Lang"});
    }
    return {};
  }

  // The MCIDs that the element's /K gives directly (an integer, or integers of an array) on
  // `page`, under a language.
  PdfResult<void> record_covered_content(const PdfObject& kids, PdfObjectId page) {
    auto resolved =
        object_resolution::resolve_optional(document_, kids, limits_.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved == nullptr) return {};
    if (auto mcid = (*resolved)->as_integer()) {
      summary_.tagged_text_language.emplace(page, *mcid);
    } else if (const auto* array = (*resolved)->as_array()) {
      for (const PdfObject& entry : *array) {
        if (auto entry_mcid = entry.as_integer())
          summary_.tagged_text_language.emplace(page, *entry_mcid);
      }
    }
    return {};
  }

  const ReaderDocument& document_;
  const SafetyLimits& limits_;
  FeatureDemand demand_;
  const RoleMapSummary& role_map_;
  StructureTreeSummary& summary_;
  ElementRuleState rule_state_;
  std::set<PdfObjectId> ancestors_;
  std::uint64_t steps_ = 0;
  std::vector<WalkItem> stack_;
  // The scopes of the visits whose ends are on the stack, in the same order.
  std::deque<platform::ObjectTable::Scope> scopes_;
};

}  // namespace

PdfResult<StructureTreeSummary> inspect_structure_tree(const ReaderDocument& document,
                                                       const PdfDictionary& catalog,
                                                       const SafetyLimits& limits,
                                                       FeatureDemand demand) {
  StructureTreeSummary summary;
  // What the walk reads is let go when it ends (the summary holds copies).
  const platform::ObjectTable::Scope scope(document.objects());
  const PdfObject* root_value = catalog.find("StructTreeRoot");
  if (root_value == nullptr || root_value->is_null()) return summary;
  summary.present = true;
  summary.root_object_id = root_value->as_reference();
  auto resolved =
      object_resolution::resolve_optional(document, *root_value, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfDictionary* root = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
  if (root == nullptr) return summary;
  summary.valid = true;

  RoleMapSummary role_map;
  if (demand.contains(FeatureDemand::TAGGED_STRUCTURE)) {
    if (const PdfObject* value = root->find("RoleMap")) {
      role_map = inspect_role_map(document, *value, limits);
      summary.role_map_has_cycle = role_map.has_cycle;
      summary.role_map_has_standard_remap = role_map.has_standard_remap;
    }
  }
  if (const PdfObject* kids = root->find("K")) {
    StructureWalk walk(document, limits, demand, role_map, summary);
    if (auto walked = walk.run(*kids, summary.root_object_id); !walked)
      return std::unexpected(walked.error());
  }
  if (demand.contains(FeatureDemand::TAGGED_STRUCTURE)) {
    summary.has_unmapped_type =
        std::any_of(summary.structure_types.begin(), summary.structure_types.end(),
                    [&](const std::string& type) {
                      return !mapped_standard_type(type, role_map, limits.max_object_count);
                    });
  }
  return summary;
}

}  // namespace vorn::document_features
