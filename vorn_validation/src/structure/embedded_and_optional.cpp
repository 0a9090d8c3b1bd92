/*
 * Judges the file specifications that embed files, collects the ids that /AF entries name, and
 * checks the optional-content configurations, writing findings into a shared
 * `DocumentFeatureSummary`. `FilespecJudge` holds the state the passes share: the summary lists,
 * the verdict of each embedded stream by id, and the addresses of the direct filespecs already
 * judged. `inspect_names_and_optional_content` walks the EmbeddedFiles name tree and judges the
 * direct values it meets there. `inspect_file_specifications` then runs `associated_file_ids` with
 * the judge, which judges direct filespecs in /AF arrays and /FS entries, and finally judges every
 * object with /EF by id, as associated or not. Optional content is checked on its own, from
 * /OCProperties.
 */
#include "structure/embedded_and_optional.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "document/object_resolution.hpp"
#include "structure/name_tree.hpp"

namespace vorn::file_spec {

using platform::PdfDictionary;
using platform::PdfObject;

PdfResult<std::optional<RuleFailure>> inspect(const platform::ReaderDocument& document,
                                              const PdfObject& value, const SafetyLimits& limits,
                                              std::string_view context) {
  auto resolved = object_resolution::resolve_optional(document, value, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfDictionary* dictionary =
      *resolved != nullptr ? object_resolution::dictionary_based(**resolved) : nullptr;
  // A missing target, or a value that is neither a dictionary nor a stream, gives no finding
  // rather than an error.
  if (dictionary == nullptr || !object_resolution::contains_key(*dictionary, "EF")) {
    return std::optional<RuleFailure>();
  }
  // `as_reference` is empty for a value written directly, so such a finding carries no object.
  return RuleFailure{value.as_reference(), std::string(context) + " contains an EF entry"};
}

}  // namespace vorn::file_spec

namespace vorn::document_features {

namespace {

using platform::PdfArray;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// The text of the finding that `judge` adds when `has_file_names` is false under
// `EMBEDDED_FILE_NAMES`.
constexpr std::string_view kMissingOrEmptyNames =
    "embedded-file specification is missing or has an empty /F or /UF";

// `value` resolved to a dictionary or a stream's dictionary; null for anything else or a
// missing target.
PdfResult<const PdfDictionary*> resolved_dictionary(const ReaderDocument& document,
                                                    const PdfObject& value,
                                                    const SafetyLimits& limits) {
  auto resolved = object_resolution::resolve_optional(document, value, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  return *resolved != nullptr ? object_resolution::dictionary_based(**resolved) : nullptr;
}

// /F and /UF both resolve to strings of at least one byte.
PdfResult<bool> has_file_names(const ReaderDocument& document, const PdfDictionary& filespec,
                               const SafetyLimits& limits) {
  // The loop returns false at the first key that fails. For example, /F "a.pdf" with /UF "" passes
  // on /F and returns false on /UF. Resolution errors stop the loop and are passed on.
  for (const std::string_view key : {std::string_view("F"), std::string_view("UF")}) {
    auto named = object_resolution::has_non_empty_string_entry(document, filespec, key,
                                                               limits.max_reference_depth);
    if (!named) return std::unexpected(named.error());
    if (!*named) return false;
  }
  return true;
}

// Range tests on plain ASCII only, so any byte of 0x80 or above fails every test.
bool is_mime_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.' || c == '_';
}

// `number` is the configuration's position in the list built by `inspect_optional_content`: /D
// first when it resolves, then /Configs. Without /D, /Configs[0] is configuration 0.
std::string configuration_text(std::size_t number) {
  return "optional-content configuration " + std::to_string(number);
}

}  // namespace

// The first "/" splits the value. A second "/" fails the byte test because only the index `slash`
// is skipped. "text/plain" passes. "/plain" fails with slash 0, "text/" fails because slash + 1
// equals the size, and "a/b/c" fails on the byte at index 3.
bool is_mime_type(std::string_view value) {
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == value.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i != slash && !is_mime_byte(value[i])) return false;
  }
  return true;
}

// References are recorded, never followed, so the stack holds only arrays nested by value and
// cannot loop. The visiting order is last-in-first-out, which does not matter because the ids go
// into a set.
void collect_object_references(const PdfArray& values, std::set<PdfObjectId>& ids) {
  std::vector<const PdfArray*> pending{&values};
  while (!pending.empty()) {
    const PdfArray* array = pending.back();
    pending.pop_back();
    for (const PdfObject& value : *array) {
      if (const auto id = value.as_reference()) {
        ids.insert(*id);
      } else if (const PdfArray* nested = value.as_array()) {
        pending.push_back(nested);
      }
    }
  }
}

// The prefix is empty because these findings carry the object id instead of a place.
PdfResult<void> FilespecJudge::judge_object(PdfObjectId id, const PdfDictionary& filespec,
                                            bool associated) {
  return judge(filespec, id, {}, associated);
}

// Values written as references return null here because they are objects of the document, which
// the /EF object loop of `inspect_file_specifications` judges by id. This keeps them from being
// judged twice.
const PdfDictionary* FilespecJudge::direct_filespec(const PdfObject& value) {
  if (value.is_reference()) return nullptr;
  const PdfDictionary* filespec = object_resolution::dictionary_based(value);
  if (filespec == nullptr || !object_resolution::contains_key(*filespec, "EF")) return nullptr;
  return filespec;
}

// Each check below is gated by its own demand bit. Resolution errors return at once, leaving the
// findings added so far in the summary.
PdfResult<void> FilespecJudge::judge(const PdfDictionary& filespec,
                                     std::optional<PdfObjectId> object, std::string_view prefix,
                                     bool associated) {
  const auto add = [&](std::vector<RuleFailure>& list, std::string_view text) {
    add_tallied(list, object, prefix, text);
  };
  // `entries` gates both the presence test below and the stream step at the end.
  const bool entries = demand_.contains(FeatureDemand::EMBEDDED_FILE_ENTRIES);
  // Presence only: a non-null /F and /UF. Whether their values are non-empty strings is the
  // `EMBEDDED_FILE_NAMES` check.
  if (entries && !(object_resolution::contains_key(filespec, "F") &&
                   object_resolution::contains_key(filespec, "UF"))) {
    add(summary_.file_specs_missing_f_or_uf, "embedded-file specification is missing /F or /UF");
  }
  if (demand_.contains(FeatureDemand::EMBEDDED_FILE_NAMES)) {
    auto named = has_file_names(document_, filespec, limits_);
    if (!named) return std::unexpected(named.error());
    if (!*named) add(summary_.file_specs_missing_or_empty_f_or_uf, kMissingOrEmptyNames);
  }
  if (demand_.contains(FeatureDemand::ASSOCIATED_FILES)) {
    auto relationship = object_resolution::resolved_name(document_, filespec, "AFRelationship",
                                                         limits_.max_reference_depth);
    if (!relationship) return std::unexpected(relationship.error());
    // A relationship that is missing, or that does not resolve to a name, gives the finding.
    if (!*relationship) {
      add(summary_.file_specs_missing_af_relationship,
          "associated-file specification is missing /AFRelationship");
    }
    // `associated` comes from the caller: true for an /AF array place or an id that an /AF entry
    // names.
    if (!associated) {
      add(summary_.file_specs_not_associated,
          "embedded-file specification is not referenced by an /AF association");
    }
  }
  // The /EF streams are read only under `EMBEDDED_FILE_ENTRIES`. The MIME check
  // (`ASSOCIATED_FILES`) and the PDF/A check (`EMBEDDED_PDFA`) in `judge_streams` therefore also
  // need that bit.
  if (!entries) return {};
  return judge_streams(filespec, object, prefix);
}

PdfResult<void> FilespecJudge::judge_streams(const PdfDictionary& filespec,
                                             std::optional<PdfObjectId> object,
                                             std::string_view prefix) {
  // Dereferencing the result of `find` relies on every caller having checked that /EF is present:
  // `judge_direct` through `direct_filespec`, and `judge_object`'s callers with `contains_key`.
  auto streams = object_resolution::resolve_as(document_, *filespec.find("EF"),
                                               limits_.max_reference_depth,
                                               object_resolution::dictionary_based);
  if (!streams) return std::unexpected(streams.error());
  // An /EF that does not resolve to a dictionary has no streams to examine and adds no finding.
  if (*streams == nullptr) return {};
  for (const std::string_view key : {std::string_view("F"), std::string_view("UF")}) {
    const PdfObject* written = (*streams)->find(key);
    // A /F or /UF missing from /EF, or one whose target is missing, is skipped without a finding.
    if (written == nullptr) continue;
    auto value =
        object_resolution::resolve_optional(document_, *written, limits_.max_reference_depth);
    if (!value) return std::unexpected(value.error());
    if (*value == nullptr) continue;
    if (demand_.contains(FeatureDemand::ASSOCIATED_FILES)) {
      // A target that is not a stream has no /Subtype to read, so it gets the invalid-MIME
      // finding.
      const platform::PdfStream* stream = (*value)->as_stream();
      const PdfObject* subtype = stream != nullptr ? stream->dictionary.find("Subtype") : nullptr;
      const std::string* mime = subtype != nullptr ? subtype->as_name() : nullptr;
      if (mime == nullptr || !is_mime_type(*mime)) {
        add_tallied(summary_.embedded_files_with_invalid_mime, object, prefix,
                    "embedded-file stream /" + std::string(key) + " has no valid MIME /Subtype");
      }
    }
    if (!demand_.contains(FeatureDemand::EMBEDDED_PDFA)) continue;
    // Many filespecs may name one stream: it is decoded and judged once.
    const std::optional<PdfObjectId> stream_id = written->as_reference();
    // Only streams written as references are cached. A stream written directly in /EF has no id
    // and is decoded every time it is met.
    const auto known = stream_id ? verdicts_.find(*stream_id) : verdicts_.end();
    auto conforms = known != verdicts_.end()
                        ? PdfResult<bool>(known->second)
                        : is_embedded_pdfa(document_, **value, stream_id, limits_, embedded_files_);
    // An error is returned before caching, so a failed stream is never stored as a verdict.
    // `emplace` leaves an existing verdict unchanged.
    if (!conforms) return std::unexpected(conforms.error());
    if (stream_id) verdicts_.emplace(*stream_id, *conforms);
    if (!*conforms) {
      add_tallied(summary_.embedded_files_not_pdfa, object, prefix,
                  "embedded-file stream /" + std::string(key) +
                      " is not a valid PDF/A-1 or PDF/A-2 document");
    }
  }
  return {};
}

// For each entry, the judge runs first, then `file_spec::inspect`. `file_spec::inspect` resolves
// references, so it also reports filespecs stored as objects. The judge only takes values written
// directly.
PdfResult<void> inspect_embedded_files_tree(const ReaderDocument& document, const PdfObject& root,
                                            const SafetyLimits& limits, FeatureDemand demand,
                                            FilespecJudge& judge,
                                            std::vector<RuleFailure>& with_embedded_files) {
  const bool file_specs = demand.contains(FeatureDemand::EMBEDDED_FILE_SPECS);
  return name_tree::for_each_value(
      document, root, limits,
      [&](const PdfObject& key, const PdfObject& value) -> PdfResult<void> {
        // The context text is built only when `judge_direct` actually judges a new direct
        // filespec.
        const auto context = [&] { return name_tree::entry_context("EmbeddedFiles", key); };
        // The name tree is not an /AF array, so these filespecs are judged as not associated.
        if (auto judged = judge.judge_direct(value, context, false); !judged) return judged;
        if (!file_specs) return {};
        auto finding = file_spec::inspect(document, value, limits,
                                          "file specification in the EmbeddedFiles name tree");
        if (!finding) return std::unexpected(finding.error());
        if (*finding) with_embedded_files.push_back(std::move(**finding));
        return {};
      });
}

namespace {

// The walk of the /AF entries: the ids they name, each /AF array that owners name by reference
// read once, and the filespecs written directly in them handed to the judge.
class AssociatedFileWalk {
 public:
  // Without a judge, the walk only collects ids, as `associated_file_ids` does when called with no
  // judge.
  AssociatedFileWalk(const ReaderDocument& document, const SafetyLimits& limits,
                     FilespecJudge* judge)
      : document_(document), limits_(limits), judge_(judge) {}

  // The /AF entry of `owner`, whose context text `owner_context()` gives.
  template <typename Context>
  PdfResult<void> read(const PdfDictionary& owner, Context&& owner_context) {
    const PdfObject* value = owner.find("AF");
    if (value == nullptr) return {};
    // The reference's own id is recorded at every meeting. A false result from
    // `read_arrays_.insert` means the array was read before, so its elements are not read again.
    if (const auto id = value->as_reference()) {
      ids_.insert(*id);
      if (!read_arrays_.insert(*id)) return {};
    }
    // An /AF written directly as an array is read here too. A value that does not resolve to an
    // array is ignored.
    auto array = object_resolution::resolve_array(document_, *value, limits_.max_reference_depth);
    if (!array) return std::unexpected(array.error());
    if (*array == nullptr) return {};
    // The index is kept for the context text. Elements written as references are recorded
    // unresolved, and the others are offered to the judge as associated.
    for (std::size_t index = 0; index < (*array)->size(); ++index) {
      const PdfObject& element = (**array)[index];
      if (const auto id = element.as_reference()) {
        ids_.insert(*id);
      } else if (judge_ != nullptr) {
        // Formatted lazily, for example "page 3 /AF[1]", and only when the element is judged.
        const auto context = [&] { return fmt::format("{} /AF[{}]", owner_context(), index); };
        if (auto judged = judge_->judge_direct(element, context, true); !judged) return judged;
      }
    }
    return {};
  }

  // The /FS of a FileAttachment annotation.
  PdfResult<void> read_attachment(const PdfDictionary& annotation, const std::string& context) {
    // Without a judge there is nothing to do, because /FS entries add no ids.
    if (judge_ == nullptr) return {};
    const PdfObject* attached = annotation.find("FS");
    // /FS is checked before /Subtype, so annotations without it cost no resolution.
    if (attached == nullptr) return {};
    auto subtype = object_resolution::resolved_name(document_, annotation, "Subtype",
                                                    limits_.max_reference_depth);
    if (!subtype) return std::unexpected(subtype.error());
    // Only a /Subtype resolving to the name FileAttachment continues. A missing or different
    // subtype returns without error.
    if (*subtype != "FileAttachment") return {};
    // /FS is not an /AF entry, so it is judged as not associated. A /FS written as a reference is
    // left to the object loop.
    return judge_->judge_direct(*attached, [&] { return context + " /FS"; }, false);
  }

  // The ids are moved out, leaving the walk's set empty, so this is read once, at the end.
  std::set<PdfObjectId> take_ids() { return std::move(ids_); }

 private:
  const ReaderDocument& document_;
  const SafetyLimits& limits_;
  FilespecJudge* judge_;
  std::set<PdfObjectId> ids_;
  // The /AF arrays already read, by id.
  Visited read_arrays_;
};

}  // namespace

PdfResult<std::set<PdfObjectId>> associated_file_ids(const ReaderDocument& document,
                                                     const PdfDictionary& catalog,
                                                     const std::vector<PageEntry>& pages,
                                                     const SafetyLimits& limits,
                                                     FilespecJudge* judge) {
  // One walk serves the catalog, the pages, the annotations and the object loop, so `read_arrays_`
  // skips an /AF array shared by reference across all of them.
  AssociatedFileWalk walk(document, limits, judge);
  if (auto read = walk.read(catalog, [] { return std::string("catalog"); }); !read) {
    return std::unexpected(read.error());
  }
  // The pages and their annotations are let go page by page, except where the judge met a
  // filespec written directly: it knows that place by its address, which the walks may meet
  // again (a page listed twice, the page or annotation object in the loop below), so the page
  // and the annotation are held until the walk ends.
  std::vector<PdfDictionary> judged_in;
  // If the judge's direct count grew during a read, a copy of each owner is kept in `judged_in`
  // until this function returns. For example, a count of 2 before and 3 after keeps the page.
  const auto hold_if_judged = [&](std::size_t judged_before,
                                  std::initializer_list<const PdfDictionary*> owners) {
    if (judge == nullptr || judge->direct_judged() == judged_before) return;
    for (const PdfDictionary* owner : owners) judged_in.push_back(*owner);
  };
  // Zero without a judge, in which case `hold_if_judged` returns early anyway.
  const auto judged = [&] { return judge != nullptr ? judge->direct_judged() : 0; };
  auto paged = page_tree::for_each_page(
      document, pages, limits.max_reference_depth, page_tree::PageReads::LetGoEachPage,
      [&](const PageEntry&, const PdfDictionary& page, std::uint64_t number) -> PdfResult<void> {
        const std::size_t before = judged();
        if (auto read = walk.read(page, [&] { return fmt::format("page {}", number); }); !read)
          return read;
        hold_if_judged(before, {&page});
        return {};
      },
      &document.survey().naming("AF"));
  if (!paged) return std::unexpected(paged.error());
  auto annotations = page_tree::for_each_page_annotation(
      document, pages, limits,
      [&](const PdfDictionary& page, std::uint64_t number, std::size_t index,
          const PdfDictionary& annotation, std::optional<PdfObjectId>) -> PdfResult<void> {
        const std::size_t before = judged();
        const std::string context = fmt::format("annotation {} on page {}", index, number);
        if (auto read = walk.read(annotation, [&] { return context; }); !read) return read;
        if (auto read = walk.read_attachment(annotation, context); !read) return read;
        hold_if_judged(before, {&page, &annotation});
        return {};
      },
      page_tree::PageReads::LetGoEachPage);
  if (!annotations) return std::unexpected(annotations.error());
  // Pages and annotations are met again here as objects. Their shared /AF arrays are skipped by
  // `read_arrays_`, and their direct filespecs are skipped by the judge's address set, which is
  // why the owners were held above.
  for (const PdfObjectId id : document.survey().naming("AF")) {
    const PdfObject* object = document.find(id);
    const PdfDictionary* dictionary =
        object != nullptr ? object_resolution::dictionary_based(*object) : nullptr;
    // Ids with no object, or objects that are neither dictionaries nor streams, are skipped.
    if (dictionary == nullptr) continue;
    const auto context = [&] {
      return fmt::format("object {} {}", id.object_number, id.generation);
    };
    if (auto read = walk.read(*dictionary, context); !read) return std::unexpected(read.error());
  }
  return walk.take_ids();
}

PdfResult<bool> is_embedded_pdfa(const ReaderDocument& document, const PdfObject& value,
                                 std::optional<PdfObjectId> stream_id, const SafetyLimits& limits,
                                 EmbeddedFileValidator& embedded_files) {
  const platform::PdfStream* stream = value.as_stream();
  // A non-stream value is not an embedded PDF/A file, and this is no error.
  if (stream == nullptr) return false;
  auto decoded = document.decode_stream(*stream, limits.max_decoded_stream_size);
  if (!decoded) {
    // Only a size-limit failure is an error, reported as `ContentDecodeLimit`. Any other decode
    // failure just means the stream does not conform.
    if (decoded.error().is_size_limit()) {
      return std::unexpected(PdfError::content_decode_limit(limits.max_decoded_stream_size));
    }
    return false;
  }
  // Unfiltered data is returned as stored, so the limit is checked here as well.
  if (decoded->size() > limits.max_decoded_stream_size) {
    return std::unexpected(PdfError::content_decode_limit(limits.max_decoded_stream_size));
  }
  // Data that does not begin with "%PDF-" is judged non-conforming without a nested run.
  if (!decoded->starts_with("%PDF-")) return false;
  return embedded_files.conforms(stream_id, *decoded);
}

PdfResult<std::optional<std::string>> configuration_name(const ReaderDocument& document,
                                                         const PdfDictionary& configuration,
                                                         const SafetyLimits& limits) {
  auto name = object_resolution::resolved_entry(document, configuration, "Name",
                                                limits.max_reference_depth);
  if (!name) return std::unexpected(name.error());
  const std::string* bytes = *name != nullptr ? (*name)->as_string() : nullptr;
  // A /Name that is not a string, such as a name object, reads as none and so is reported as
  // missing.
  if (bytes == nullptr) return std::optional<std::string>();
  return utf8::lossy_utf8(*bytes);
}

PdfResult<OptionalContentFindings> inspect_optional_content(const ReaderDocument& document,
                                                            const PdfDictionary& catalog,
                                                            const SafetyLimits& limits,
                                                            FeatureDemand demand) {
  OptionalContentFindings findings;
  auto properties_value = object_resolution::resolved_entry(document, catalog, "OCProperties",
                                                            limits.max_reference_depth);
  if (!properties_value) return std::unexpected(properties_value.error());
  const PdfDictionary* properties = *properties_value != nullptr
                                        ? object_resolution::dictionary_based(**properties_value)
                                        : nullptr;
  // Without an /OCProperties dictionary, every list stays empty.
  if (properties == nullptr) return findings;

  // The configurations are kept in order, /D first, and that order fixes the numbers in the
  // findings. Entries that do not resolve to dictionaries are dropped without taking a number.
  std::vector<const PdfDictionary*> configurations;
  if (const PdfObject* value = properties->find("D")) {
    auto configuration = resolved_dictionary(document, *value, limits);
    if (!configuration) return std::unexpected(configuration.error());
    if (*configuration != nullptr) configurations.push_back(*configuration);
  }
  auto configs = object_resolution::resolved_entry(document, *properties, "Configs",
                                                   limits.max_reference_depth);
  if (!configs) return std::unexpected(configs.error());
  if (const PdfArray* array = *configs != nullptr ? (*configs)->as_array() : nullptr) {
    for (const PdfObject& element : *array) {
      auto configuration = resolved_dictionary(document, element, limits);
      if (!configuration) return std::unexpected(configuration.error());
      if (*configuration != nullptr) configurations.push_back(*configuration);
    }
  }

  // Groups are gathered only in strict mode. Only /OCGs elements written as references count, and
  // direct group dictionaries are ignored.
  const bool strict = demand.contains(FeatureDemand::OPTIONAL_CONTENT_STRICT);
  std::set<PdfObjectId> groups;
  if (strict) {
    auto ocgs = object_resolution::resolved_entry(document, *properties, "OCGs",
                                                  limits.max_reference_depth);
    if (!ocgs) return std::unexpected(ocgs.error());
    if (const PdfArray* array = *ocgs != nullptr ? (*ocgs)->as_array() : nullptr) {
      for (const PdfObject& element : *array) {
        if (const auto id = element.as_reference()) groups.insert(*id);
      }
    }
  }

  std::set<std::string> seen_names;
  std::map<const PdfArray*, bool> order_omits_group;
  for (std::size_t number = 0; number < configurations.size(); ++number) {
    const PdfDictionary& configuration = *configurations[number];
    auto name = configuration_name(document, configuration, limits);
    if (!name) return std::unexpected(name.error());
    // A missing or empty name is never added to `seen_names`. In strict mode, names "A", "A" make
    // the second configuration a duplicate.
    if (!*name || (*name)->empty()) {
      findings.missing_names.push_back(
          RuleFailure{std::nullopt, configuration_text(number) + " has no nonempty /Name"});
    } else if (strict && !seen_names.insert(**name).second) {
      findings.duplicate_names.push_back(
          RuleFailure{std::nullopt, configuration_text(number) + " duplicates /Name " + **name});
    }
    // The /AS check runs in every mode.
    if (object_resolution::contains_key(configuration, "AS")) {
      findings.as_entries.push_back(
          RuleFailure{std::nullopt, configuration_text(number) + " contains /AS"});
    }
    // Without strict mode, or with no referenced groups, /Order is not examined.
    if (!strict || groups.empty()) continue;
    auto order = object_resolution::resolved_entry(document, configuration, "Order",
                                                   limits.max_reference_depth);
    if (!order) return std::unexpected(order.error());
    const PdfArray* array = *order != nullptr ? (*order)->as_array() : nullptr;
    if (array == nullptr) continue;
    // /Configs may name one configuration, or one /Order array, many times: each array is
    // searched once.
    auto [known, first] = order_omits_group.try_emplace(array, false);
    if (first) {
      std::set<PdfObjectId> ordered;
      collect_object_references(*array, ordered);
      // `std::includes` needs both ranges sorted, and both sets are. With groups {5, 7} and order
      // references {5, 9}, 7 is missing, so the order omits a group. Nested sub-lists count, and
      // labels add nothing.
      known->second = !std::includes(ordered.begin(), ordered.end(), groups.begin(), groups.end());
    }
    if (known->second) {
      findings.invalid_orders.push_back(
          RuleFailure{std::nullopt, configuration_text(number) + " /Order omits an OCG"});
    }
  }
  return findings;
}

PdfResult<void> inspect_names_and_optional_content(const ReaderDocument& document,
                                                   const PdfDictionary& catalog,
                                                   const SafetyLimits& limits, FeatureDemand demand,
                                                   FilespecJudge& judge,
                                                   DocumentFeatureSummary& summary) {
  // A missing /Names leaves both summary flags unchanged and skips the tree walk.
  if (const PdfObject* value = catalog.find("Names")) {
    // A stream is no name dictionary.
    auto names =
        object_resolution::resolve_dictionary(document, *value, limits.max_reference_depth);
    if (!names) return std::unexpected(names.error());
    if (*names != nullptr) {
      // Set whatever the demand is. Only the walk below is gated.
      summary.contains_embedded_files_name =
          object_resolution::contains_key(**names, "EmbeddedFiles");
      // The document-level JavaScript actions are judged by the action inspection.
      if (object_resolution::contains_key(**names, "JavaScript")) {
        summary.catalog_has_action_candidates = true;
      }
      const PdfObject* tree = (*names)->find("EmbeddedFiles");
      // The walk runs for any of three bits, but its judging follows each bit separately inside
      // `FilespecJudge` and `inspect_embedded_files_tree`.
      if (tree != nullptr &&
          demand.contains_any(FeatureDemand::EMBEDDED_FILE_SPECS |
                              FeatureDemand::EMBEDDED_FILE_NAMES |
                              FeatureDemand::FILE_SPECIFICATIONS)) {
        auto walked = inspect_embedded_files_tree(document, *tree, limits, demand, judge,
                                                  summary.file_specs_with_embedded_files);
        if (!walked) return walked;
      }
    }
  }

  // The flag reflects presence alone and is set before the demand gate.
  summary.contains_optional_content = object_resolution::contains_key(catalog, "OCProperties");
  if (!demand.contains(FeatureDemand::OPTIONAL_CONTENT)) return {};
  auto optional_content = inspect_optional_content(document, catalog, limits, demand);
  if (!optional_content) return std::unexpected(optional_content.error());
  // The four lists are moved into the summary, replacing whatever it held.
  summary.optional_content_missing_names = std::move(optional_content->missing_names);
  summary.optional_content_duplicate_names = std::move(optional_content->duplicate_names);
  summary.optional_content_invalid_orders = std::move(optional_content->invalid_orders);
  summary.optional_content_as_entries = std::move(optional_content->as_entries);
  return {};
}

PdfResult<void> inspect_file_specifications(const ReaderDocument& document,
                                            const PdfDictionary& catalog,
                                            const std::vector<PageEntry>& pages,
                                            const SafetyLimits& limits, FeatureDemand demand,
                                            FilespecJudge& judge) {
  if (!demand.contains(FeatureDemand::FILE_SPECIFICATIONS)) return {};
  // The /AF walk runs first, so the full id set is known before any object is judged, and direct
  // filespecs in /AF arrays and /FS entries are judged along the way.
  auto associated = associated_file_ids(document, catalog, pages, limits, &judge);
  if (!associated) return std::unexpected(associated.error());
  // The ids the survey lists under EF are rechecked, since only a dictionary or stream with a
  // non-null /EF is a filespec to judge.
  for (const PdfObjectId id : document.survey().naming("EF")) {
    const PdfObject* object = document.find(id);
    const PdfDictionary* filespec =
        object != nullptr ? object_resolution::dictionary_based(*object) : nullptr;
    if (filespec == nullptr || !object_resolution::contains_key(*filespec, "EF")) continue;
    if (auto judged = judge.judge_object(id, *filespec, associated->contains(id)); !judged)
      return judged;
  }
  return {};
}

}  // namespace vorn::document_features
