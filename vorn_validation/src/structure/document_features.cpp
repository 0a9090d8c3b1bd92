#include "structure/document_features.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "document/catalog.hpp"
#include "document/language.hpp"
#include "document/object_resolution.hpp"
#include "document/unicode_names.hpp"
#include "structure/catalog_checks.hpp"
#include "structure/embedded_and_optional.hpp"
#include "structure/structure_elements.hpp"

namespace vorn::document_features {

namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// An entry that resolves to a dictionary: its id when written as a reference, and the
// dictionary (a stream does not count).
struct DictionaryEntry {
  std::optional<PdfObjectId> object_id;
  const PdfDictionary* dictionary = nullptr;
};

PdfResult<std::optional<DictionaryEntry>> dictionary_entry(const ReaderDocument& document,
                                                           const PdfDictionary& owner,
                                                           std::string_view key,
                                                           std::uint64_t maximum_depth) {
  const PdfObject* value = owner.find(key);
  if (value == nullptr) return std::optional<DictionaryEntry>();
  DictionaryEntry entry{value->as_reference(), nullptr};
  auto resolved = object_resolution::resolve_optional(document, *value, maximum_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved != nullptr) entry.dictionary = (*resolved)->as_dictionary();
  return entry;
}

// The walk context an element hands to its kids.
struct TraversalContext {
  std::optional<std::string> parent_standard_type;
  bool parent_has_lang = false;
  std::optional<PdfObjectId> parent_page_id;
};

// One unit of pending work: a /K value (or array element) to visit, or the end of an element
// whose id then leaves the ancestor path.
struct WalkItem {
  const PdfObject* value = nullptr;  // null: leave `ancestor`
  std::uint64_t depth = 0;
  TraversalContext context;
  PdfObjectId ancestor{};
};

class StructureWalk {
 public:
  StructureWalk(const ReaderDocument& document, const SafetyLimits& limits, FeatureDemand demand,
                const RoleMapSummary& role_map, StructureTreeSummary& summary)
      : document_(document),
        limits_(limits),
        demand_(demand),
        role_map_(role_map),
        summary_(summary) {}

  PdfResult<void> run(const PdfObject& root_kids, std::optional<PdfObjectId> root_id) {
    if (root_id) ancestors_.insert(*root_id);
    stack_.push_back(WalkItem{&root_kids, 0, TraversalContext{}, {}});
    while (!stack_.empty()) {
      WalkItem item = std::move(stack_.back());
      stack_.pop_back();
      if (item.value == nullptr) {
        ancestors_.erase(item.ancestor);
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
  PdfResult<void> visit_kid(const WalkItem& item) {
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
    if (const auto* array = kid->as_array()) {
      // Elements past the remaining visit budget are never reached (the visit just past it is
      // already the error), so they are not queued: the stack stays within the budget.
      const std::uint64_t remaining = limits_.max_object_count - steps_;
      const std::size_t queued =
          remaining < array->size() ? static_cast<std::size_t>(remaining) + 1 : array->size();
      for (std::size_t i = queued; i-- > 0;) {
        stack_.push_back(WalkItem{&(*array)[i], item.depth + 1, item.context, {}});
      }
      return {};
    }
    const PdfDictionary* dictionary = kid->as_dictionary();
    if (dictionary == nullptr) return {};
    if (item.context.parent_has_lang && demand_.contains(FeatureDemand::TAGGED_STRUCTURE)) {
      record_marked_content_reference(*dictionary, item.context);
    }
    const std::optional<PdfObjectId> id = item.value->as_reference();
    if (id) {
      if (ancestors_.contains(*id)) {
        return std::unexpected(PdfError::reference_depth(limits_.max_reference_depth));
      }
      ancestors_.insert(*id);
      // Pushed first, so it is popped after every descendant of this element.
      stack_.push_back(WalkItem{nullptr, 0, {}, *id});
    }
    return visit_element(*dictionary, id, item);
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
    const auto add = [](std::vector<RuleFailure>& list, std::optional<RuleFailure> finding) {
      if (finding) list.push_back(std::move(*finding));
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
  PdfResult<void> visit_element(const PdfDictionary& element, std::optional<PdfObjectId> id,
                                const WalkItem& item) {
    inspect_element_language(element, id);
    // Only a name written in the element itself counts as its type.
    const PdfObject* type = element.find("S");
    const std::string* type_name = type != nullptr ? type->as_name() : nullptr;
    if (type_name == nullptr) return {};
    const std::string& structure_type = *type_name;
    summary_.structure_types.insert(structure_type);
    if (demand_.contains(FeatureDemand::STRUCTURE_NAMES) &&
        !unicode_names::is_valid_utf8(structure_type)) {
      summary_.invalid_unicode_structure_types.push_back(
          RuleFailure{id, "a structure element /S name is not valid UTF-8"});
    }
    if (demand_.contains(FeatureDemand::STRUCTURE_RULES)) {
      auto rules = inspect_element_rules(document_, element, id, structure_type,
                                         item.context.parent_standard_type, role_map_, limits_,
                                         summary_, rule_state_);
      if (!rules) return rules;
    }

    const TraversalContext& context = item.context;
    const bool has_lang = object_resolution::contains_key(element, "Lang");
    const std::optional<PdfObjectId> page = page_of(element, context);
    const bool lang_in_effect = has_lang || context.parent_has_lang;

    if (demand_.contains(FeatureDemand::STRUCTURE_RULES)) {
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
        lists[i]->push_back(
            RuleFailure{id, "a structure element /" + std::string(kKeys[i]) +
                                " string has no local, inherited, or catalog /Lang"});
      }
    }

    const PdfObject* kids = element.find("K");
    if (demand_.contains(FeatureDemand::TAGGED_STRUCTURE) && lang_in_effect && page &&
        kids != nullptr) {
      auto resolved =
          object_resolution::resolve_optional(document_, *kids, limits_.max_reference_depth);
      if (!resolved) return std::unexpected(resolved.error());
      if (*resolved != nullptr) {
        if (auto mcid = (*resolved)->as_integer()) {
          summary_.tagged_text_language.emplace(*page, *mcid);
        } else if (const auto* array = (*resolved)->as_array()) {
          for (const PdfObject& entry : *array) {
            if (auto entry_mcid = entry.as_integer())
              summary_.tagged_text_language.emplace(*page, *entry_mcid);
          }
        }
      }
    }

    if (kids == nullptr) return {};
    TraversalContext child;
    if (demand_.contains(FeatureDemand::STRUCTURE_RULES)) {
      child.parent_standard_type =
          mapped_standard_type(structure_type, role_map_, limits_.max_object_count);
    }
    child.parent_page_id = page;
    child.parent_has_lang = lang_in_effect;
    stack_.push_back(WalkItem{kids, item.depth + 1, std::move(child), {}});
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
};

// Whether some chase through `mappings` meets a name twice before it has added `bound` names:
// a cycle shorter than `bound`. Every name is followed once, so the test is linear in the number
// of entries (times the map lookups).
bool has_short_cycle(const std::map<std::string, std::string>& mappings, std::uint64_t bound) {
  std::set<std::string_view> finished;
  for (const auto& entry : mappings) {
    std::map<std::string_view, std::uint64_t> on_path;
    std::vector<std::string_view> path;
    std::string_view current = entry.first;
    for (;;) {
      if (finished.contains(current)) break;
      if (const auto met = on_path.find(current); met != on_path.end()) {
        if (path.size() - met->second < bound) return true;
        break;
      }
      on_path.emplace(current, path.size());
      path.push_back(current);
      const auto next = mappings.find(std::string(current));
      if (next == mappings.end()) break;
      current = next->second;
    }
    finished.insert(path.begin(), path.end());
  }
  return false;
}

// The standard type each non-standard key reaches (standard names end a chain), with the number
// of lookups; keys that reach none are left out. Every name is followed once.
std::map<std::string, StandardTypeReach> standard_reach(
    const std::map<std::string, std::string>& mappings) {
  std::map<std::string_view, std::optional<StandardTypeReach>> known;
  for (const auto& entry : mappings) {
    std::set<std::string_view> on_path;
    std::vector<std::string_view> path;
    std::string_view current = entry.first;
    std::optional<StandardTypeReach> reach;
    for (;;) {
      if (is_standard_structure_type(current)) {
        reach = StandardTypeReach{std::string(current), 0};
        break;
      }
      if (const auto done = known.find(current); done != known.end()) {
        reach = done->second;
        break;
      }
      const auto next = mappings.find(std::string(current));
      if (next == mappings.end() || !on_path.insert(current).second) break;
      path.push_back(current);
      current = next->second;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (reach) ++reach->lookups;
      known.emplace(*it, reach);
    }
  }
  std::map<std::string, StandardTypeReach> result;
  for (auto& [name, reach] : known) {
    if (reach) result.emplace(std::string(name), std::move(*reach));
  }
  return result;
}

}  // namespace

bool is_standard_structure_type(std::string_view value) {
  static constexpr std::array<std::string_view, 49> kTypes{
      "Document", "Part",    "Art",   "Sect",      "Div",     "BlockQuote", "Caption",
      "TOC",      "TOCI",    "Index", "NonStruct", "Private", "P",          "H",
      "H1",       "H2",      "H3",    "H4",        "H5",      "H6",         "L",
      "LI",       "Lbl",     "LBody", "Table",     "TR",      "TH",         "TD",
      "THead",    "TBody",   "TFoot", "Span",      "Quote",   "Note",       "Reference",
      "BibEntry", "Code",    "Link",  "Annot",     "Ruby",    "RB",         "RT",
      "RP",       "Warichu", "WT",    "WP",        "Figure",  "Formula",    "Form"};
  return std::find(kTypes.begin(), kTypes.end(), value) != kTypes.end();
}

std::optional<std::string> resolved_standard_type(
    std::string_view source, const std::map<std::string, std::string>& mappings,
    std::uint64_t max_steps) {
  std::string_view current = source;
  for (std::uint64_t step = 0; step < max_steps; ++step) {
    if (is_standard_structure_type(current)) return std::string(current);
    const auto found = mappings.find(std::string(current));
    if (found == mappings.end()) return std::nullopt;
    current = found->second;
  }
  return std::nullopt;
}

RoleMapSummary inspect_role_map(const ReaderDocument& document, const PdfObject& value,
                                const SafetyLimits& limits) {
  RoleMapSummary summary;
  auto resolved = object_resolution::resolve_optional(document, value, limits.max_reference_depth);
  if (!resolved || *resolved == nullptr) return summary;
  const PdfDictionary* dictionary = object_resolution::dictionary_based(**resolved);
  if (dictionary == nullptr) return summary;
  std::uint64_t read = 0;
  for (const auto& entry : dictionary->entries()) {
    if (read == limits.max_object_count) break;
    ++read;
    auto mapped =
        object_resolution::resolve_optional(document, entry.value, limits.max_reference_depth);
    if (!mapped || *mapped == nullptr) continue;
    if (const std::string* name = (*mapped)->as_name()) summary.mappings.emplace(entry.key, *name);
  }
  for (const auto& [key, target] : summary.mappings) {
    if (is_standard_structure_type(key) && target != key) summary.has_standard_remap = true;
  }
  summary.has_cycle =
      limits.max_object_count != 0 && has_short_cycle(summary.mappings, limits.max_object_count);
  summary.standard_reach = standard_reach(summary.mappings);
  return summary;
}

std::optional<std::string> mapped_standard_type(std::string_view source,
                                                const RoleMapSummary& role_map,
                                                std::uint64_t max_steps) {
  if (max_steps == 0) return std::nullopt;
  if (is_standard_structure_type(source)) return std::string(source);
  const auto found = role_map.standard_reach.find(std::string(source));
  if (found == role_map.standard_reach.end() || found->second.lookups >= max_steps)
    return std::nullopt;
  return found->second.type;
}

PdfResult<StructureTreeSummary> inspect_structure_tree(const ReaderDocument& document,
                                                       const PdfDictionary& catalog,
                                                       const SafetyLimits& limits,
                                                       FeatureDemand demand) {
  StructureTreeSummary summary;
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

PdfResult<DocumentFeatureSummary> inspect(const ReaderDocument& document,
                                          const std::vector<PageEntry>& pages,
                                          const SafetyLimits& limits, FeatureDemand demand,
                                          EmbeddedFileValidator& embedded_files) {
  DocumentFeatureSummary summary;
  summary.catalog_id = catalog::root_reference_id(document);
  auto catalog = catalog::resolve_catalog(document, limits);
  if (!catalog) return std::unexpected(catalog.error());
  if (!*catalog) return summary;
  const PdfDictionary& root = *(*catalog)->dictionary;
  const std::uint64_t depth = limits.max_reference_depth;

  auto mark_info = dictionary_entry(document, root, "MarkInfo", depth);
  if (!mark_info) return std::unexpected(mark_info.error());
  if (*mark_info) {
    summary.mark_info_object_id = (*mark_info)->object_id;
    if (const PdfDictionary* dictionary = (*mark_info)->dictionary) {
      summary.mark_info_is_dictionary = true;
      auto marked = object_resolution::resolved_bool(document, *dictionary, "Marked", depth);
      if (!marked) return std::unexpected(marked.error());
      auto suspects = object_resolution::resolved_bool(document, *dictionary, "Suspects", depth);
      if (!suspects) return std::unexpected(suspects.error());
      summary.marked = *marked;
      summary.suspects = *suspects;
    }
  }

  auto preferences = dictionary_entry(document, root, "ViewerPreferences", depth);
  if (!preferences) return std::unexpected(preferences.error());
  if (*preferences) {
    summary.viewer_preferences_object_id = (*preferences)->object_id;
    if (const PdfDictionary* dictionary = (*preferences)->dictionary) {
      summary.viewer_preferences_is_dictionary = true;
      auto display =
          object_resolution::resolved_bool(document, *dictionary, "DisplayDocTitle", depth);
      if (!display) return std::unexpected(display.error());
      summary.display_doc_title = *display;
    }
  }

  const FeatureDemand any_walk{static_cast<std::uint16_t>(FeatureDemand::TAGGED_STRUCTURE.bits |
                                                          FeatureDemand::STRUCTURE_RULES.bits |
                                                          FeatureDemand::STRUCTURE_NAMES.bits)};
  if ((demand.bits & any_walk.bits) != 0) {
    auto tree = inspect_structure_tree(document, root, limits, demand);
    if (!tree) return std::unexpected(tree.error());
    summary.structure_tree = std::move(*tree);
  }

  record_catalog_flags(root, summary);
  CatalogLanguage catalog_language =
      inspect_catalog_language(document, limits, root, summary.catalog_id);

  // The EmbeddedFiles name tree and optional content.
  if (auto found = inspect_names_and_optional_content(document, root, limits, demand, summary);
      !found) {
    return std::unexpected(found.error());
  }

  if (auto paged = inspect_pages(document, pages, limits, summary); !paged)
    return std::unexpected(paged.error());
  if (auto forbidden = inspect_forbidden_entries(document, root, limits, summary); !forbidden) {
    return std::unexpected(forbidden.error());
  }

  // The /AF ids and the loop over filespecs.
  if (auto found = inspect_file_specifications(document, root, pages, limits, demand,
                                               embedded_files, summary);
      !found) {
    return std::unexpected(found.error());
  }

  // The catalog's /Lang finding follows those of the structure elements.
  StructureTreeSummary& tree = summary.structure_tree;
  if (catalog_language.pdfa1) tree.language_failures.push_back(std::move(*catalog_language.pdfa1));
  if (catalog_language.pdfa23)
    tree.language_failures_pdfa23.push_back(std::move(*catalog_language.pdfa23));
  if (catalog_language.pdfua1)
    tree.language_failures_pdfua1.push_back(std::move(*catalog_language.pdfua1));
  return summary;
}

}  // namespace vorn::document_features
