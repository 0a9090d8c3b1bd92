/*
 * Handles BMC, BDC, DP and EMC for one stream run, keeping the stack of open marked-content
 * sequences in run.state.marked_content and recording findings into summary_. BMC and BDC push a
 * MarkedContent entry whose artifact flag comes from an /Artifact tag; for BDC, the MCID,
 * /ActualText and /Lang facts come from the property list. DP is read the same way but opens
 * nothing. EMC pops the stack and lowers the fewest-open marks that the nested-run and context
 * recordings use to decide whether a run can be replayed. Property lists are taken in place or
 * from the /Properties resources, their /Lang is judged by three language inspections, and a Span
 * list's text entries are checked for a language.
 */
#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "content/content_resources.hpp"
#include "content/stream_run.hpp"
#include "document/language.hpp"
#include "document/object_resolution.hpp"

// Marked content and tagging: the sequences that BMC, BDC and EMC open and close, their
// property lists and languages, and the findings on content that is neither an artifact nor
// tagged, or an artifact and tagged at once.

namespace vorn::content_support {

using platform::PdfDictionary;
using platform::PdfObject;

PdfResult<void> ContentExecutor::begin_marked_content(const ContentOperation& operation,
                                                      StreamRun& run) {
  // BMC has a single tag operand; an operation with none is taken as no artifact instead of being
  // read out of range.
  const bool artifact = !operation.empty() && operation[0].is_name("Artifact");
  record_artifact_if_nested(artifact, run.id, run.state.marked_content, run.context);
  // A BMC sequence carries no property list, so it never counts as tagged content and holds no
  // MCID, /ActualText or /Lang.
  open_marked_content(run.state.marked_content,
                      MarkedContent{false, false, std::nullopt, artifact, false, false, {}});
  return {};
}

PdfResult<void> ContentExecutor::end_marked_content(const ContentOperation&, StreamRun& run) {
  auto& open = run.state.marked_content;
  // An EMC with nothing open is ignored, so an unbalanced EMC never pops an empty stack.
  if (open.empty()) return {};
  open.pop_back();
  // Lowering the innermost nested recording's fewest-open mark lets run_nested see that the run
  // closed a sequence opened before it began: started with 2 open, an EMC here leaves 1, so that
  // run is not kept for replay.
  if (!recording_.empty()) {
    auto& fewest = recording_.back().fewest_open;
    fewest = std::min(fewest, open.size());
  }
  // The context recording and fewest_open_in_call_ each track the same minimum for their own
  // spans.
  if (context_recording_ != nullptr) {
    auto& fewest = context_recording_->fewest_open;
    fewest = std::min(fewest, open.size());
  }
  fewest_open_in_call_ = std::min(fewest_open_in_call_, open.size());
  return {};
}

PdfResult<void> ContentExecutor::execute_marked_content(const ContentOperation& operation,
                                                        StreamRun& run) {
  if (operation.empty()) return {};
  // A BDC or DP whose last operand is an in-place dictionary without /ActualText, /Lang, /Alt or
  // /E takes this short path, where only its MCID matters.
  if (const auto facts = in_place_mcid_facts(operation.back())) {
    // Nothing else of it is read: no /Span entry and no language to judge.
    const bool artifact = operation[0].is_name("Artifact");
    record_artifact_if_nested(artifact, run.id, run.state.marked_content, run.context);
    // DP opens nothing, so only BDC pushes a sequence; DP still gets the artifact check above.
    if (operation.operator_name == "BDC") open_property_sequence(*facts, artifact, run);
    return {};
  }
  // Any other property list written in place is held as a value of its own while it is read.
  PdfObject written;
  // Errors of the resource lookup propagate, while a property list that is missing or does not
  // resolve comes back as a null pointer.
  const auto properties = marked_content_properties(operation, written, run);
  if (!properties) return std::unexpected(properties.error());
  const bool artifact = operation[0].is_name("Artifact");
  record_artifact_if_nested(artifact, run.id, run.state.marked_content, run.context);
  // A failure while checking a Span's language stops the operation before its /Lang is inspected.
  if (operation.operator_name == "BDC") {
    if (auto opened = begin_property_sequence(operation[0], *properties, artifact, run); !opened)
      return opened;
  }
  // The /Lang inspection runs for DP as well as BDC whenever a property dictionary was found.
  if (*properties != nullptr) inspect_property_language(**properties, run);
  return {};
}

// `written` holds the copy of an in-place dictionary so that the returned pointer points into it;
// the caller must keep it alive while using the result.
PdfResult<const PdfDictionary*> ContentExecutor::marked_content_properties(
    const ContentOperation& operation, PdfObject& written, StreamRun& run) {
  const auto depth = limits_.max_reference_depth;
  const auto& last = operation.back();
  const PdfObject* value = nullptr;
  if (const auto name = last.as_name()) {
    const auto found = lookup_resource(run, "Properties", *name);
    if (!found) return std::unexpected(found.error());
    // A name missing from /Properties gives no property list and no error.
    if (*found == nullptr) return nullptr;
    value = *found;
  } else if (last.kind() == ContentValue::Kind::Dictionary) {
    written = last.to_object();
    value = &written;
  } else {
    // Only a dictionary or a name may lead to one.
    return nullptr;
  }
  // A property list that does not resolve is no property list.
  const auto resolved = object_resolution::resolve_optional(document_, *value, depth);
  if (!resolved || *resolved == nullptr) return nullptr;
  return (*resolved)->as_dictionary();
}

// With no property list the sequence still opens, without MCID or text facts, so the next EMC
// stays balanced.
PdfResult<void> ContentExecutor::begin_property_sequence(const ContentValue& tag,
                                                         const PdfDictionary* properties,
                                                         bool artifact, StreamRun& run) {
  PropertyFacts facts;
  if (properties != nullptr) {
    const auto* actual = properties->find("ActualText");
    // /ActualText counts only when its entry is found as a string; /Lang counts on the key alone.
    facts.actual_text = actual != nullptr && actual->as_string() != nullptr;
    facts.lang = object_resolution::contains_key(*properties, "Lang");
    if (const auto* id = properties->find("MCID")) facts.mcid = id->as_integer();
    // Only a Span tag gets the check of text entries that need a language, and its errors keep the
    // sequence from opening.
    if (tag.is_name("Span")) {
      if (auto span = inspect_span_language(*properties, facts.lang, run); !span) return span;
    }
  }
  open_property_sequence(facts, artifact, run);
  return {};
}

// Returns facts only for an in-place dictionary in which none of the four language-related names
// appear; otherwise std::nullopt sends the caller to the full property-list path.
std::optional<ContentExecutor::PropertyFacts> ContentExecutor::in_place_mcid_facts(
    const ContentValue& operand) {
  if (operand.kind() != ContentValue::Kind::Dictionary) return std::nullopt;
  for (const auto& item : operand.items()) {
    const auto name = item.as_name();
    if (name && (*name == "ActualText" || *name == "Lang" || *name == "Alt" || *name == "E"))
      return std::nullopt;
  }
  PropertyFacts facts;
  // An MCID that is not an integer leaves mcid empty, so the sequence is not tagged content.
  if (const auto* id = operand.find("MCID")) facts.mcid = id->as_integer();
  return facts;
}

void ContentExecutor::open_property_sequence(const PropertyFacts& facts, bool artifact,
                                             StreamRun& run) {
  auto& open = run.state.marked_content;
  const auto mcid = facts.mcid;
  // Whether the page's tagged text with this MCID has a language is stored in the sequence, so
  // inner Span checks can take it from all_open.
  const bool tagged = tagged_with_language(mcid);
  // Marking the enclosing forms and recording lets a replayed nested run mark them again through
  // ran_mcid.
  if (mcid) {
    record_form_mcid();
    note_mcid(*mcid, tagged);
  }
  // Judged against the sequences open before this one is pushed, so a sequence is never counted as
  // nested in itself.
  record_tagged_content_if_nested_in_artifact(mcid.has_value(), run.id, open, run.context);
  open_marked_content(open, MarkedContent{facts.actual_text, facts.lang, mcid, artifact,
                                          mcid.has_value(), tagged, {}});
}

PdfResult<void> ContentExecutor::inspect_span_language(const PdfDictionary& properties, bool lang,
                                                       StreamRun& run) {
  const auto depth = limits_.max_reference_depth;
  const auto enclosing = all_open(run.state.marked_content);
  // A Span needs no finding if it has /Lang itself, any enclosing sequence has /Lang, or an
  // enclosing tagged sequence already has a language.
  const bool covered = lang || enclosing.lang_present || enclosing.tagged_with_language;
  const auto string_entry = [&](std::string_view key) -> PdfResult<bool> {
    const auto* entry = properties.find(key);
    if (entry == nullptr) return false;
    const auto value = object_resolution::resolve_optional(document_, *entry, depth);
    if (!value) return std::unexpected(value.error());
    return *value != nullptr && (*value)->as_string() != nullptr;
  };
  // /ActualText counts on presence alone, while /Alt and /E must resolve to strings.
  const bool has_actual = object_resolution::contains_key(properties, "ActualText");
  // Both entries are resolved before the coverage test, so a resolution error is returned even for
  // a Span whose language is covered.
  const auto has_alt = string_entry("Alt");
  if (!has_alt) return std::unexpected(has_alt.error());
  const auto has_expansion = string_entry("E");
  if (!has_expansion) return std::unexpected(has_expansion.error());
  if (covered) return {};
  // Each uncovered entry goes to its own list: a Span with /Alt and /E strings, no /ActualText and
  // no /Lang around it gives two findings, one in the Alt list and one in the E list.
  const auto record = [&](bool present, std::vector<RuleFailure>& list, std::string_view key) {
    if (!present) return;
    add_finding(list, run.id,
                fmt::format("{} Span marked content /{} has no local, inherited, or catalog /Lang",
                            run.context, key));
  };
  record(has_actual, summary_.span_actual_text_language_failures, "ActualText");
  record(*has_alt, summary_.span_alt_text_language_failures, "Alt");
  record(*has_expansion, summary_.span_expansion_text_language_failures, "E");
  return {};
}

// Each of the three inspections reports into its own summary list, so one /Lang can fail some rule
// sets and pass others.
void ContentExecutor::inspect_property_language(const PdfDictionary& properties, StreamRun& run) {
  // Only a /Lang entry is judged.
  if (!properties.contains("Lang")) return;
  const auto context = fmt::format("{} marked-content property list", run.context);
  if (auto f =
          language::inspect_dictionary(document_, limits_, properties, std::nullopt, context)) {
    add_finding(summary_.language_failures, f->object_id, std::move(f->description));
  }
  if (auto f = language::inspect_dictionary_pdfa23(document_, limits_, properties, std::nullopt,
                                                   context)) {
    add_finding(summary_.language_failures_pdfa23, f->object_id, std::move(f->description));
  }
  if (auto f = language::inspect_dictionary_pdfua1(document_, limits_, properties, std::nullopt,
                                                   context)) {
    add_finding(summary_.language_failures_pdfua1, f->object_id, std::move(f->description));
  }
}

// Content inside an artifact or a tagged sequence is never reported; the same id, kind and context
// met again in a row only adds an occurrence to the finding already made.
void ContentExecutor::record_untagged_content(std::optional<PdfObjectId> id,
                                              const std::vector<MarkedContent>& open,
                                              std::string_view context, std::string_view kind) {
  const auto enclosing = all_open(open);
  if (enclosing.is_artifact || enclosing.is_tagged_content) return;
  // The finding that was just made again (the same content painting over and over) is known
  // without writing it.
  auto& last = last_untagged_content_;
  if (last.position && last.id == id && last.kind == kind && last.context == context) {
    count_finding_again(summary_.untagged_content, *last.position);
    return;
  }
  // untagged_findings_made_ counts the findings made, which lets the per-run overload tell whether
  // another one came in between.
  ++untagged_findings_made_;
  last.id = id;
  last.kind.assign(kind);
  last.context.assign(context);
  last.position = add_finding(
      summary_.untagged_content, id,
      fmt::format("{} contains {} that is neither /Artifact nor tagged real content", context,
                  kind));
}

// Fast path for repeated paints in one run: the kind is compared by address and length, so the
// same literal matches at once and any other string falls through to the full comparison.
void ContentExecutor::record_untagged_content(StreamRun& run, std::string_view kind) {
  const auto& open = run.state.marked_content;
  const auto enclosing = all_open(open);
  if (enclosing.is_artifact || enclosing.is_tagged_content) return;
  // The run's id and context are its own for the whole run, and the kinds are literals: the
  // finding this run made or met last is still the last one while no other was made.
  const auto& last = last_untagged_content_;
  const bool known = last.position && run.untagged_findings_made == untagged_findings_made_ &&
                     run.untagged_kind.data() == kind.data() &&
                     run.untagged_kind.size() == kind.size();
  if (known) {
    count_finding_again(summary_.untagged_content, *last.position);
    return;
  }
  // The other overload decides and records; the run then remembers the kind and the finding count
  // so its next call can take the fast path.
  record_untagged_content(run.id, open, run.context, kind);
  run.untagged_kind = kind;
  run.untagged_findings_made = untagged_findings_made_;
}

// Judged with the stack before the new sequence opens, so only tagged sequences around the
// artifact count.
void ContentExecutor::record_artifact_if_nested(bool is_artifact, std::optional<PdfObjectId> id,
                                                const std::vector<MarkedContent>& open,
                                                std::string_view context) {
  if (!is_artifact || !all_open(open).is_tagged_content) return;
  add_finding(summary_.artifacts_inside_tagged_content, id,
              fmt::format("{} contains /Artifact marked content inside tagged content", context));
}

void ContentExecutor::record_tagged_content_if_nested_in_artifact(
    bool is_tagged, std::optional<PdfObjectId> id, const std::vector<MarkedContent>& open,
    std::string_view context) {
  if (!is_tagged || !all_open(open).is_artifact) return;
  add_finding(summary_.tagged_content_inside_artifacts, id,
              fmt::format("{} contains tagged content inside /Artifact marked content", context));
}

// Marks the innermost nested recording and each form on form_stack_ that has a summary entry;
// forms without one are skipped.
void ContentExecutor::record_form_mcid() {
  if (!recording_.empty()) recording_.back().ran_mcid = true;
  for (const auto& id : form_stack_) {
    if (auto it = summary_.form_xobjects.find(id); it != summary_.form_xobjects.end())
      it->second.contains_mcid = true;
  }
}

// False without an MCID or a current page; otherwise true when the pair of page and MCID is in
// tagged_text_language_.
bool ContentExecutor::tagged_with_language(std::optional<std::int64_t> mcid) const {
  return mcid && current_page_object_id_ &&
         tagged_text_language_.contains(TaggedMarkedContent{*current_page_object_id_, *mcid});
}

}  // namespace vorn::content_support
