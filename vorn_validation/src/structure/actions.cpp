/*
 * Checks the actions a PDF can trigger and records each rule failure in an `ActionSummary`.
 * `inspect` finds the catalog and hands it to one `Inspector`, whose `run` checks these sources in
 * a fixed order: the catalog's /AA and /OpenAction, the JavaScript name tree, the outlines, each
 * page's /AA and annotations, and the form fields' /AA. Actions and outline items are visited by
 * `walk`, which uses an explicit stack of `Work` steps and gives each step its own object-table
 * scope. Visited sets shared across all walks mean a referenced object is checked once. The first
 * read error ends the whole inspection.
 */
#include "structure/actions.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "document/catalog.hpp"
#include "document/object_resolution.hpp"
#include "structure/context_text.hpp"
#include "structure/embedded_and_optional.hpp"
#include "structure/forms.hpp"
#include "structure/name_tree.hpp"

namespace vorn::actions {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// Allowed /S values for PDF/A-1. Both lists are checked on their own, so a GoToE action fails only
// this one.
constexpr std::array<std::string_view, 6> kPdfA1Types = {"GoTo", "GoToR", "Thread",
                                                         "URI",  "Named", "SubmitForm"};
constexpr std::array<std::string_view, 7> kPdfA2Types = {"GoTo", "GoToR", "GoToE",     "Thread",
                                                         "URI",  "Named", "SubmitForm"};
// The only /N values a Named action may carry.
constexpr std::array<std::string_view, 4> kNamedActions = {"NextPage", "PrevPage", "FirstPage",
                                                           "LastPage"};

// The trigger keys examined per owner of an additional-actions dictionary, in this order.
constexpr std::array<std::string_view, 5> kCatalogTriggers = {"WC", "WS", "DS", "WP", "DP"};
constexpr std::array<std::string_view, 2> kPageTriggers = {"O", "C"};
constexpr std::array<std::string_view, 10> kAnnotationTriggers = {"E",  "X",  "D",  "U",  "Fo",
                                                                  "Bl", "PO", "PC", "PV", "PI"};
// Field triggers are walked from the field's own depth, not from zero (see `inspect_acro_form`).
constexpr std::array<std::string_view, 4> kFieldTriggers = {"K", "F", "V", "C"};

// A missing /S or /N, or one that is not a name, arrives as an empty optional and so is never
// listed: it counts as forbidden.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list,
            const std::optional<std::string_view>& name) {
  return name && std::ranges::find(list, *name) != list.end();
}

// A dictionary, or with `dictionary_based` also a stream's dictionary; null otherwise.
const PdfDictionary* shaped(const PdfObject* object, bool dictionary_based) {
  // An absent or unresolvable entry arrives as null and yields null, so callers skip it.
  if (object == nullptr) return nullptr;
  return dictionary_based ? object_resolution::dictionary_based(*object) : object->as_dictionary();
}

// Holds references to the document, page list and limits, so all three must outlive it. `run`
// moves the summary out, so each instance serves one run.
class Inspector {
 public:
  Inspector(const ReaderDocument& document, const std::vector<PageEntry>& pages,
            const SafetyLimits& limits)
      : document_(document), pages_(pages), limits_(limits) {}

  // The check order fixes the order of entries within each summary list. An error returns at once
  // and drops the failures gathered so far.
  PdfResult<ActionSummary> run(const Catalog& catalog) {
    // Expects a catalog whose dictionary is set; `inspect` passes only a catalog it found.
    const PdfDictionary& dictionary = *catalog.dictionary;
    if (object_resolution::contains_key(dictionary, "AA")) {
      // /AA is reported when the key is present, whatever it holds, and its triggers are still
      // walked below.
      summary_.catalog_with_additional_actions.push_back(
          RuleFailure{catalog.object_id, "document catalog contains /AA"});
    }
    if (object_resolution::contains_key(dictionary, "OpenAction")) {
      // The open action starts at depth 0 and must be a plain dictionary; a stream is skipped.
      if (auto checked =
              walk(Work::action(*dictionary.find("OpenAction"), "catalog /OpenAction", 0, false));
          !checked) {
        return std::unexpected(checked.error());
      }
    }
    if (auto checked = inspect_additional_actions(dictionary.find("AA"), kCatalogTriggers,
                                                  "catalog /AA", 0, false);
        !checked) {
      return std::unexpected(checked.error());
    }
    if (auto checked = inspect_javascript(dictionary); !checked)
      return std::unexpected(checked.error());
    if (auto checked = inspect_outlines(dictionary); !checked)
      return std::unexpected(checked.error());
    if (auto checked = inspect_pages(); !checked) return std::unexpected(checked.error());
    if (auto checked = inspect_acro_form(dictionary.find("AcroForm")); !checked)
      return std::unexpected(checked.error());
    return std::move(summary_);
  }

 private:
  // One pending step of the walk: an action or an outline item to check, with its context. An
  // outline item's context is its parent's (shared by the parent's pending children) followed
  // by `step`, and is only written out when the item is checked, so that a deep tree holds no
  // context text per pending item. The value is a copy (nearly always a reference): what a
  // step reads is let go when the step is done.
  struct Work {
    enum class Kind : std::uint8_t { Action, Outline };

    Kind kind = Kind::Action;
    PdfObject value;
    std::string context;
    // Counts /Next hops for actions and /First nesting for outline items; `ensure_depth` compares
    // it with `max_reference_depth`.
    std::uint64_t depth = 0;
    // When true, a stream's dictionary is accepted as well as a plain dictionary.
    bool dictionary_based = false;
    // Set only by `outline_below`, where `context` stays empty until `inspect_outline` joins
    // `parent` and `step`.
    std::shared_ptr<const std::string> parent;
    std::string_view step;

    static Work action(const PdfObject& value, std::string context, std::uint64_t depth,
                       bool dictionary_based) {
      return Work{Kind::Action, value, std::move(context), depth, dictionary_based, {}, {}};
    }
    static Work outline(const PdfObject& value, std::string context, std::uint64_t depth) {
      return Work{Kind::Outline, value, std::move(context), depth, true, {}, {}};
    }
    // The item `value` one `step` under (or beside) the item whose context is `parent`.
    static Work outline_below(const PdfObject& value, std::shared_ptr<const std::string> parent,
                              std::string_view step, std::uint64_t depth) {
      return Work{Kind::Outline, value, {}, depth, true, std::move(parent), step};
    }
  };

  // The limit itself is allowed. With a limit of 32, depth 32 passes and depth 33 fails.
  PdfResult<void> ensure_depth(std::uint64_t depth) const {
    if (depth > limits_.max_reference_depth) {
      return std::unexpected(PdfError::reference_depth(limits_.max_reference_depth));
    }
    return {};
  }

  PdfResult<const PdfObject*> resolve(const PdfObject& value) const {
    return object_resolution::resolve_optional(document_, value, limits_.max_reference_depth);
  }

  // Runs `first` and everything it leads to, depth first in the order the checks name them:
  // an item's /A (and the /Next chain of that action) before its /First, its /First subtree
  // before its /Next. What each step reads is let go when it is done.
  PdfResult<void> walk(Work first) {
    std::vector<Work> pending;
    pending.push_back(std::move(first));
    while (!pending.empty()) {
      Work work = std::move(pending.back());
      pending.pop_back();
      // Marks where this step's children begin, so that only they are reversed. An outline item
      // pushes /A, /First, /Next; reversed, /A sits on top and is popped first.
      const auto size = pending.size();
      // The scope lasts until the end of this iteration, covering the step but none of its
      // children.
      const platform::ObjectTable::Scope step(document_.objects());
      auto done = work.kind == Work::Kind::Action ? inspect_action(work, pending)
                                                  : inspect_outline(work, pending);
      if (!done) return done;
      // Children were pushed in the order they are to be checked: reverse them for the stack.
      std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(size), pending.end());
    }
    return {};
  }

  PdfResult<void> inspect_action(const Work& work, std::vector<Work>& children) {
    if (auto depth = ensure_depth(work.depth); !depth) return depth;
    // Taken before resolving: only an indirect action has an id to deduplicate by and to report.
    const auto id = work.value.as_reference();
    const auto resolved = resolve(work.value);
    if (!resolved) return std::unexpected(resolved.error());
    // A value that is neither a dictionary nor, where allowed, a stream ends the step without a
    // failure.
    const PdfDictionary* action = shaped(*resolved, work.dictionary_based);
    if (action == nullptr) return {};
    // A direct dictionary has no id, so it is checked every time it is met. An id already visited
    // ends the step.
    if (id && !seen_actions_.insert(*id)) return {};
    const auto& context = work.context;

    const auto type =
        object_resolution::resolved_name(document_, *action, "S", limits_.max_reference_depth);
    if (!type) return std::unexpected(type.error());
    // A rendition's media clip is checked before the type lists, and Rendition then fails both
    // lists.
    if (*type == "Rendition") {
      if (auto clip = inspect_rendition_media_clip(*action, context); !clip) return clip;
    }
    if (!listed(kPdfA1Types, *type)) {
      summary_.invalid_action_types.push_back(
          RuleFailure{id, fmt::format("{} has a missing or forbidden /S", context)});
    }
    if (!listed(kPdfA2Types, *type)) {
      summary_.invalid_action_types_pdfa2.push_back(
          RuleFailure{id, fmt::format("{} has a missing or forbidden /S", context)});
    }
    if (*type == "Named") {
      const auto named =
          object_resolution::resolved_name(document_, *action, "N", limits_.max_reference_depth);
      if (!named) return std::unexpected(named.error());
      if (!listed(kNamedActions, *named)) {
        summary_.invalid_named_actions.push_back(
            RuleFailure{id, fmt::format("{} has a missing or forbidden named action /N", context)});
      }
    }
    // Only GoToR and SubmitForm actions that carry an /F key get their file specification checked.
    if ((*type == "GoToR" || *type == "SubmitForm") &&
        object_resolution::contains_key(*action, "F")) {
      if (auto checked = inspect_action_file_spec(*action, id, context); !checked) return checked;
    }
    if (const auto* next = action->find("Next")) {
      const auto resolved_next = resolve(*next);
      if (!resolved_next) return std::unexpected(resolved_next.error());
      // A /Next dictionary or array deepens the walk by one. Any other value, or a dangling
      // reference, ends the chain silently.
      if (*resolved_next != nullptr && (*resolved_next)->as_dictionary() != nullptr) {
        // Chained actions are always read as plain dictionaries, even when the first action was
        // allowed to be a stream.
        children.push_back(
            Work::action(*next, context_text::extended(context, " /Next"), work.depth + 1, false));
      } else if (*resolved_next != nullptr && (*resolved_next)->as_array() != nullptr) {
        const auto& elements = *(*resolved_next)->as_array();
        for (std::size_t index = 0; index < elements.size(); ++index) {
          children.push_back(
              Work::action(elements[index],
                           context_text::extended(context, fmt::format(" /Next[{}]", index)),
                           work.depth + 1, false));
        }
      }
    }
    return {};
  }

  // Records two separate failures for an embedded-file specification: a missing /F or /UF key, and
  // a missing or empty string in either.
  PdfResult<void> inspect_action_file_spec(const PdfDictionary& action,
                                           std::optional<PdfObjectId> id,
                                           const std::string& context) {
    const auto depth = limits_.max_reference_depth;
    const PdfObject& value = *action.find("F");
    const auto resolved = resolve(value);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfDictionary* filespec =
        *resolved != nullptr ? object_resolution::dictionary_based(**resolved) : nullptr;
    // Only specifications with /EF are held to the /F and /UF rules; `file_spec::inspect` below
    // runs for every /F.
    if (filespec != nullptr && object_resolution::contains_key(*filespec, "EF")) {
      if (!object_resolution::contains_key(*filespec, "F") ||
          !object_resolution::contains_key(*filespec, "UF")) {
        summary_.file_specs_missing_f_or_uf.push_back(RuleFailure{
            id, fmt::format("{} /F embedded-file specification is missing /F or /UF", context)});
      }
      auto names = object_resolution::has_non_empty_string_entry(document_, *filespec, "F", depth);
      if (!names) return std::unexpected(names.error());
      // /UF is read only when /F is a non-empty string, so `names` ends false if either fails.
      if (*names) {
        names = object_resolution::has_non_empty_string_entry(document_, *filespec, "UF", depth);
        if (!names) return std::unexpected(names.error());
      }
      if (!*names) {
        summary_.file_specs_missing_or_empty_f_or_uf.push_back(RuleFailure{
            id,
            fmt::format("{} /F embedded-file specification is missing or has an empty /F or /UF",
                        context)});
      }
    }
    // Given the unresolved /F value; a finding it returns is appended under the context "... /F".
    const auto finding =
        file_spec::inspect(document_, value, limits_, fmt::format("{} /F", context));
    if (!finding) return std::unexpected(finding.error());
    if (*finding) summary_.file_specs_with_embedded_files.push_back(std::move(**finding));
    return {};
  }

  // Checks only media renditions (/S MR) that carry a /C clip; every other rendition passes.
  PdfResult<void> inspect_rendition_media_clip(const PdfDictionary& action,
                                               const std::string& context) {
    const auto rendition =
        object_resolution::resolved_entry(document_, action, "R", limits_.max_reference_depth);
    if (!rendition) return std::unexpected(rendition.error());
    const PdfDictionary* media = shaped(*rendition, true);
    if (media == nullptr) return {};
    const auto kind =
        object_resolution::resolved_name(document_, *media, "S", limits_.max_reference_depth);
    if (!kind) return std::unexpected(kind.error());
    if (*kind != "MR") return {};
    if (!object_resolution::contains_key(*media, "C")) return {};
    const PdfObject& clip_value = *media->find("C");
    const auto id = clip_value.as_reference();
    const auto resolved = resolve(clip_value);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfDictionary* clip = shaped(*resolved, true);
    if (clip == nullptr) return {};
    const auto has_ct =
        object_resolution::has_non_null_entry(document_, *clip, "CT", limits_.max_reference_depth);
    if (!has_ct) return std::unexpected(has_ct.error());
    const auto alt_ok = has_correct_media_clip_alt(document_, *clip, limits_);
    if (!alt_ok) return std::unexpected(alt_ok.error());
    // Both checks above run before deduplication, so a read error in a clip already seen still
    // ends the inspection. Its failures are recorded only the first time.
    if (id && !seen_media_clips_.insert(*id)) return {};
    if (!*has_ct) {
      summary_.media_clips_missing_ct.push_back(
          RuleFailure{id, fmt::format("{} media clip is missing /CT", context)});
    }
    if (!*alt_ok) {
      summary_.media_clips_missing_alt.push_back(RuleFailure{
          id,
          fmt::format("{} media clip is missing /Alt or /Alt has an incorrect value", context)});
    }
    return {};
  }

  // Walks only the listed trigger keys, in list order; other keys in the dictionary are ignored.
  // Each trigger is its own walk, but `seen_actions_` is shared, so an action named by two
  // triggers is checked once.
  template <std::size_t N>
  PdfResult<void> inspect_additional_actions(const PdfObject* value,
                                             const std::array<std::string_view, N>& triggers,
                                             std::string_view context, std::uint64_t depth,
                                             bool dictionary_based) {
    if (value == nullptr) return {};
    const auto resolved = resolve(*value);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfDictionary* actions = shaped(*resolved, dictionary_based);
    if (actions == nullptr) return {};
    for (const auto trigger : triggers) {
      if (!object_resolution::contains_key(*actions, trigger)) continue;
      auto checked = walk(
          Work::action(*actions->find(trigger),
                       context_text::extended(context, fmt::format(" /{}", trigger)), depth, false));
      if (!checked) return checked;
    }
    return {};
  }

  // The document-level JavaScript actions: the values of the name dictionary's JavaScript name
  // tree (a name dictionary given as a stream holds none).
  PdfResult<void> inspect_javascript(const PdfDictionary& catalog) {
    const auto names = object_resolution::resolved_dictionary(document_, catalog, "Names",
                                                              limits_.max_reference_depth);
    if (!names) return std::unexpected(names.error());
    const PdfObject* tree = *names != nullptr ? (*names)->find("JavaScript") : nullptr;
    if (tree == nullptr) return {};
    // Each JavaScript value starts a fresh walk at depth 0, named after its key in the tree.
    return name_tree::for_each_value(
        document_, *tree, limits_, [&](const PdfObject& key, const PdfObject& value) {
          return walk(Work::action(value, name_tree::entry_context("JavaScript", key), 0, false));
        });
  }

  // The outline root may be a stream's dictionary and is itself never counted; only its /First
  // chain is walked.
  PdfResult<void> inspect_outlines(const PdfDictionary& catalog) {
    const auto outlines = object_resolution::resolved_entry(document_, catalog, "Outlines",
                                                            limits_.max_reference_depth);
    if (!outlines) return std::unexpected(outlines.error());
    const PdfDictionary* root = shaped(*outlines, true);
    if (root == nullptr || !object_resolution::contains_key(*root, "First")) return {};
    return walk(Work::outline(*root->find("First"), "outline item", 0));
  }

  PdfResult<void> inspect_outline(const Work& work, std::vector<Work>& children) {
    if (auto depth = ensure_depth(work.depth); !depth) return depth;
    const auto resolved = resolve(work.value);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfDictionary* item = shaped(*resolved, true);
    if (item == nullptr) return {};
    const auto id = work.value.as_reference();
    if (id && !seen_outlines_.insert(*id)) return {};
    // The context is written out only now, from the shared parent text and the step (" child" or "
    // sibling").
    std::string context = work.parent ? context_text::extended(*work.parent, work.step)
                                      : context_text::extended(work.context, {});
    // Only the first entry and the first that differs are read: the rest are counted.
    add_tallied(summary_.outline_entries, id, context, " is an outline entry");
    // An entry whose value is null counts as absent.
    const auto present = [item](std::string_view key) {
      const PdfObject* value = item->find(key);
      return value != nullptr && !value->is_null() ? value : nullptr;
    };
    if (const PdfObject* action = present("A")) {
      // The item's action keeps the item's depth and may be a stream's dictionary.
      children.push_back(
          Work::action(*action, context_text::extended(context, " /A"), work.depth, true));
    }
    const PdfObject* first = present("First");
    const PdfObject* next = present("Next");
    // A leaf with no successor needs no shared context, so none is allocated.
    if (first == nullptr && next == nullptr) return {};
    // Both the /First and the /Next step share this one string rather than each copying it.
    const auto shared = std::make_shared<const std::string>(std::move(context));
    // Only /First nesting deepens the walk: a sibling stands at its item's depth, and a /Next
    // cycle ends at the item met again (every item reached is remembered).
    if (first != nullptr) {
      children.push_back(Work::outline_below(*first, shared, " child", work.depth + 1));
    }
    if (next != nullptr) {
      children.push_back(Work::outline_below(*next, shared, " sibling", work.depth));
    }
    return {};
  }

  // Each page's objects are let go when the page is done: the walk keeps ids only.
  PdfResult<void> inspect_pages() {
    return page_tree::for_each_page(
        document_, pages_, limits_.max_reference_depth, page_tree::PageReads::LetGoEachPage,
        [&](const PageEntry& entry, const PdfDictionary& page,
            std::uint64_t page_number) -> PdfResult<void> {
          // A page's /AA is reported and walked before its annotations, so it is checked even when
          // the annotation array is skipped below.
          if (object_resolution::contains_key(page, "AA")) {
            summary_.pages_with_additional_actions.push_back(
                RuleFailure{entry.object_id(), fmt::format("page {} contains /AA", page_number)});
          }
          if (auto checked =
                  inspect_additional_actions(page.find("AA"), kPageTriggers,
                                             fmt::format("page {} /AA", page_number), 0, false);
              !checked) {
            return checked;
          }
          // An /Annots array that several pages name by reference is walked for the first only.
          if (const auto* listed = page.find("Annots")) {
            if (const auto id = listed->as_reference();
                id && !walked_annotation_arrays_.insert(*id))
              return {};
          }
          const auto annots = object_resolution::resolved_entry(document_, page, "Annots",
                                                                limits_.max_reference_depth);
          if (!annots) return std::unexpected(annots.error());
          // A missing or non-array /Annots leaves the page with nothing more to check.
          if (*annots == nullptr || (*annots)->as_array() == nullptr) return {};
          const auto& elements = *(*annots)->as_array();
          for (std::size_t index = 0; index < elements.size(); ++index) {
            if (auto checked = inspect_annotation(elements[index], index, page_number); !checked)
              return checked;
          }
          return {};
        });
  }

  PdfResult<void> inspect_annotation(const PdfObject& element, std::size_t index,
                                     std::uint64_t page_number) {
    const auto resolved = resolve(element);
    if (!resolved) return std::unexpected(resolved.error());
    // Non-dictionary entries are skipped. A referenced annotation is checked once, even when
    // several arrays list it.
    if (*resolved == nullptr || (*resolved)->as_dictionary() == nullptr) return {};
    const PdfDictionary& annotation = *(*resolved)->as_dictionary();
    const auto id = element.as_reference();
    if (id && !seen_annotations_.insert(*id)) return {};
    // The index is the position in the page's /Annots array, counted from 0.
    const auto context = fmt::format("annotation {} on page {}", index, page_number);
    const auto subtype = object_resolution::resolved_name(document_, annotation, "Subtype",
                                                          limits_.max_reference_depth);
    if (!subtype) return std::unexpected(subtype.error());
    const bool has_action = object_resolution::contains_key(annotation, "A");
    // A Widget holding /A or /AA is reported, yet its actions are still walked like those of every
    // other subtype.
    if (*subtype == "Widget") {
      if (has_action) {
        summary_.widgets_with_actions.push_back(
            RuleFailure{id, fmt::format("{} is a Widget containing /A", context)});
      }
      if (object_resolution::contains_key(annotation, "AA")) {
        summary_.widgets_with_additional_actions.push_back(
            RuleFailure{id, fmt::format("{} is a Widget containing /AA", context)});
      }
    }
    if (has_action) {
      if (auto checked =
              walk(Work::action(*annotation.find("A"), fmt::format("{} /A", context), 0, false));
          !checked) {
        return checked;
      }
    }
    return inspect_additional_actions(annotation.find("AA"), kAnnotationTriggers,
                                      fmt::format("{} /AA", context), 0, false);
  }

  // The AcroForm may be a stream's dictionary. `for_each_form_field` supplies each field's context
  // and depth.
  PdfResult<void> inspect_acro_form(const PdfObject* value) {
    if (value == nullptr) return {};
    const auto resolved = resolve(*value);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfDictionary* acro_form = shaped(*resolved, true);
    if (acro_form == nullptr) return {};
    return forms::for_each_form_field(
        document_, *acro_form, limits_,
        [&](const PdfDictionary& field, std::optional<PdfObjectId> id, std::string_view context,
            std::uint64_t depth) -> PdfResult<void> {
          if (object_resolution::contains_key(field, "AA")) {
            summary_.fields_with_additional_actions.push_back(
                RuleFailure{id, fmt::format("{} contains /AA", context)});
          }
          // Field triggers start at the field's own depth and accept a stream's dictionary for
          // /AA.
          return inspect_additional_actions(field.find("AA"), kFieldTriggers,
                                            fmt::format("{} /AA", context), depth, true);
        });
  }

  const ReaderDocument& document_;
  const std::vector<PageEntry>& pages_;
  const SafetyLimits& limits_;
  ActionSummary summary_;
  // Shared by every walk, so an action reachable from several owners is reported only once.
  Visited seen_actions_;
  Visited seen_annotations_;
  Visited seen_outlines_;
  Visited seen_media_clips_;
  // Ids of /Annots arrays already walked, so an array several pages share by reference is gone
  // through once.
  Visited walked_annotation_arrays_;
};

}  // namespace

// When the inspection is not needed, an empty summary is returned without reading the document.
PdfResult<ActionSummary> inspect(const ReaderDocument& document,
                                 const std::vector<PageEntry>& pages, const SafetyLimits& limits,
                                 InspectionNeed need) {
  if (need == InspectionNeed::NotApplicable) return ActionSummary{};
  const auto catalog = catalog::resolve_catalog(document, limits);
  if (!catalog) return std::unexpected(catalog.error());
  // A document whose catalog cannot be found yields an empty summary rather than an error.
  if (!*catalog) return ActionSummary{};
  return Inspector(document, pages, limits).run(**catalog);
}

// /Alt must resolve to an array of even length whose odd-indexed entries are non-empty strings;
// the even-indexed entries are not checked. For example, [(en) (Clip)] passes, [(en) ()] fails,
// and [(en)] fails on length. An empty array passes because the loop never runs.
PdfResult<bool> has_correct_media_clip_alt(const ReaderDocument& document,
                                           const PdfDictionary& media_clip,
                                           const SafetyLimits& limits) {
  const auto* value = media_clip.find("Alt");
  if (value == nullptr) return false;
  const auto resolved =
      object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr || (*resolved)->as_array() == nullptr) return false;
  const auto& entries = *(*resolved)->as_array();
  if (entries.size() % 2 != 0) return false;
  for (std::size_t index = 1; index < entries.size(); index += 2) {
    const auto text =
        object_resolution::resolve_optional(document, entries[index], limits.max_reference_depth);
    if (!text) return std::unexpected(text.error());
    if (*text == nullptr || (*text)->as_string() == nullptr || (*text)->as_string()->empty())
      return false;
  }
  return true;
}

}  // namespace vorn::actions
