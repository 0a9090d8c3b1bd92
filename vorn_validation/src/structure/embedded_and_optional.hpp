#pragma once

// Embedded and associated files, the EmbeddedFiles name tree and the optional-content
// configurations: the parts of the document-features inspection that look at files a document
// carries and at its alternative content. Every filespec that embeds a file is judged once:
// each such object of the document, and each one written directly in the EmbeddedFiles name
// tree, in an /AF array or as the /FS of a FileAttachment annotation. Every function reads the
// loaded document only and keeps its state per call.
//
// Conventions: "present" is `object_resolution::contains_key` (the key with a direct value other
// than null); values are resolved with `resolve_optional` and `max_reference_depth`, where a
// missing target reads as absent and a reference chain that is too long (or a cycle) is
// `ReferenceDepth`. Missing objects and values of the wrong kind never raise an error.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"
#include "structure/embedded_files.hpp"
#include "structure/feature_summary.hpp"

namespace vorn::file_spec {

// A filespec that embeds a file: `value` resolves to a dictionary (or a stream's
// dictionary) with a non-null /EF. Then the finding "{context} contains an EF entry", whose
// object is `value`'s id when `value` is a reference; otherwise none. Errors: `ReferenceDepth`.
PdfResult<std::optional<RuleFailure>> inspect(const platform::ReaderDocument& document,
                                              const platform::PdfObject& value,
                                              const SafetyLimits& limits, std::string_view context);

}  // namespace vorn::file_spec

namespace vorn::document_features {

// Judges the filespecs that embed files (a dictionary, or a stream's dictionary, with a
// non-null /EF), each by the checks the demand asks for:
// - `EMBEDDED_FILE_ENTRIES`: /F and /UF are present, and the /EF streams (its /F and /UF,
//   resolved) are examined;
// - `EMBEDDED_FILE_NAMES`: /F and /UF resolve to strings of at least one byte;
// - `ASSOCIATED_FILES`: /AFRelationship resolves to a name, the filespec is associated, and each
//   /EF stream has a MIME /Subtype (`is_mime_type`);
// - `EMBEDDED_PDFA`: each /EF stream holds a PDF/A-1b or PDF/A-2b file (`is_embedded_pdfa`; a
//   stream that several filespecs name, by id, is decoded and judged once).
// A filespec written as an object is judged by `judge_object` and its findings carry its id; one
// written directly is judged where it stands (`judge_direct`): its findings carry no object and
// begin with the context text of its place, and a place that the walks meet again is judged
// once. The findings are tallied (`add_tallied`): the rules read of these lists only the first
// finding, whether all agree, and the count, and a file may hold any number of direct filespecs.
class FilespecJudge {
 public:
  FilespecJudge(const platform::ReaderDocument& document, const SafetyLimits& limits,
                FeatureDemand demand, EmbeddedFileValidator& embedded_files,
                DocumentFeatureSummary& summary)
      : document_(document),
        limits_(limits),
        demand_(demand),
        embedded_files_(embedded_files),
        summary_(summary) {}

  // The object `id`, a filespec with /EF; `associated`: an /AF entry names it.
  PdfResult<void> judge_object(PdfObjectId id, const platform::PdfDictionary& filespec,
                               bool associated);

  // How many filespecs written directly were judged so far.
  std::size_t direct_judged() const { return judged_direct_.size(); }

  // `value` as written at a place whose context text `context()` gives: judged when it is a
  // direct filespec with /EF met there for the first time. `associated`: the place is an /AF
  // array.
  template <typename Context>
  PdfResult<void> judge_direct(const platform::PdfObject& value, Context&& context,
                               bool associated) {
    const platform::PdfDictionary* filespec = direct_filespec(value);
    if (filespec == nullptr || !judged_direct_.insert(filespec).second) return {};
    held_direct_.push_back(value);
    return judge(*filespec, std::nullopt, context() + " ", associated);
  }

 private:
  // The dictionary of `value` when it is written directly and has a non-null /EF.
  static const platform::PdfDictionary* direct_filespec(const platform::PdfObject& value);
  // The findings carry `object` and begin with `prefix`.
  PdfResult<void> judge(const platform::PdfDictionary& filespec, std::optional<PdfObjectId> object,
                        std::string_view prefix, bool associated);
  PdfResult<void> judge_streams(const platform::PdfDictionary& filespec,
                                std::optional<PdfObjectId> object, std::string_view prefix);

  const platform::ReaderDocument& document_;
  const SafetyLimits& limits_;
  FeatureDemand demand_;
  EmbeddedFileValidator& embedded_files_;
  DocumentFeatureSummary& summary_;
  // The verdicts of the embedded-file streams judged by id.
  std::map<PdfObjectId, bool> verdicts_;
  // The direct filespecs judged, by where they stand in the loaded document. Each is held (a
  // copy of its value), so that its address names no other value while the judge lives; the
  // walks that may meet it again hold what it stands in (`associated_file_ids`).
  std::unordered_set<const platform::PdfDictionary*> judged_direct_;
  std::vector<platform::PdfObject> held_direct_;
};

// Walks the EmbeddedFiles name tree from `root` (`name_tree::for_each_value`). With
// `EMBEDDED_FILE_SPECS` each value that is a filespec with /EF gives the finding of
// `file_spec::inspect` in `with_embedded_files`.
// Each value written directly is judged by `judge` with its entry's context ("EmbeddedFiles name
// tree entry ({key})"), as not associated; values written as references are objects of the
// document, which the filespec loop judges. Errors: those of the walk and of the judge.
PdfResult<void> inspect_embedded_files_tree(const platform::ReaderDocument& document,
                                            const platform::PdfObject& root,
                                            const SafetyLimits& limits, FeatureDemand demand,
                                            FilespecJudge& judge,
                                            std::vector<RuleFailure>& with_embedded_files);

// A MIME type as embedded-file /Subtype names hold it: exactly one "/", with at least one byte
// before and after it, and otherwise only ASCII letters, digits, "+", "-", "." and "_".
bool is_mime_type(std::string_view value);

// Adds the id of every reference in `values` and in the arrays nested in them, directly (nothing
// is resolved; the nesting is walked with an explicit stack).
void collect_object_references(const platform::PdfArray& values, std::set<PdfObjectId>& ids);

// Every id that an /AF entry names: its own id when it is a reference, and the id of every
// element written as a reference of the array it resolves to (elements are not resolved; an /AF
// array that several owners name by reference is read once). The /AF entries are the catalog's,
// then each found page's, then those of the pages' annotations
// (`page_tree::for_each_page_annotation`), then every dictionary or stream object's in id order.
// With a `judge`, the filespecs written directly in those arrays are judged where they stand
// ("catalog /AF[0]", "page 1 /AF[0]", "annotation 0 on page 1 /AF[0]", "object 12 0 /AF[0]"), as
// associated, and so is the /FS of each FileAttachment annotation ("annotation 0 on page 1 /FS"),
// as not associated. Errors: `ReferenceDepth`, and the judge's.
PdfResult<std::set<PdfObjectId>> associated_file_ids(const platform::ReaderDocument& document,
                                                     const platform::PdfDictionary& catalog,
                                                     const std::vector<PageEntry>& pages,
                                                     const SafetyLimits& limits,
                                                     FilespecJudge* judge = nullptr);

// Whether the embedded-file stream `value` (resolved; `stream_id` its id when it was written as
// a reference) holds a PDF file that passes as PDF/A-1b or PDF/A-2b through `embedded_files`.
// Anything but a stream, data that cannot be decoded or does not begin with "%PDF-" does not.
// Errors: data decoding past `max_decoded_stream_size` is `ContentDecodeLimit`; a safety-limit
// error of a nested validation is returned as it is.
PdfResult<bool> is_embedded_pdfa(const platform::ReaderDocument& document,
                                 const platform::PdfObject& value,
                                 std::optional<PdfObjectId> stream_id, const SafetyLimits& limits,
                                 EmbeddedFileValidator& embedded_files);

// The findings of the optional-content configurations, each list in configuration order.
struct OptionalContentFindings {
  std::vector<RuleFailure> missing_names;
  std::vector<RuleFailure> duplicate_names;
  std::vector<RuleFailure> invalid_orders;
  std::vector<RuleFailure> as_entries;

  friend bool operator==(const OptionalContentFindings&, const OptionalContentFindings&) = default;
};

// Checks the configurations of the catalog's /OCProperties: /D, then each element of /Configs,
// numbered from 0 in that order. Each needs a non-empty /Name and must not have /AS; with
// `FeatureDemand::OPTIONAL_CONTENT_STRICT` names must not repeat and an array /Order must name
// every OCG that /OCGs names by reference. Findings carry no object. Errors: `ReferenceDepth`.
PdfResult<OptionalContentFindings> inspect_optional_content(
    const platform::ReaderDocument& document, const platform::PdfDictionary& catalog,
    const SafetyLimits& limits, FeatureDemand demand);

// A configuration's /Name, resolved: a string's bytes read as UTF-8 (ill-formed sequences
// replaced, no text-string decoding); none for anything else. Errors: `ReferenceDepth`.
PdfResult<std::optional<std::string>> configuration_name(
    const platform::ReaderDocument& document, const platform::PdfDictionary& configuration,
    const SafetyLimits& limits);

// The name dictionary and optional-content part of the inspection: fills
// `contains_embedded_files_name` and `contains_optional_content`, marks a name dictionary with
// /JavaScript as an action candidate (`catalog_has_action_candidates`), walks the EmbeddedFiles
// name tree (with `EMBEDDED_FILE_SPECS`, `EMBEDDED_FILE_NAMES` or `FILE_SPECIFICATIONS`) and
// checks the configurations (with `OPTIONAL_CONTENT`). Errors: those of the walks above, of the
// judge and of resolving /Names.
PdfResult<void> inspect_names_and_optional_content(const platform::ReaderDocument& document,
                                                   const platform::PdfDictionary& catalog,
                                                   const SafetyLimits& limits, FeatureDemand demand,
                                                   FilespecJudge& judge,
                                                   DocumentFeatureSummary& summary);

// The filespec part of the inspection, run after the name tree, with `FILE_SPECIFICATIONS`: the
// /AF walk (`associated_file_ids`) with its direct filespecs judged, then every dictionary or
// stream object with a non-null /EF judged in id order, associated when an /AF entry names it.
// Errors: `ReferenceDepth`, `ContentDecodeLimit` (an embedded file decoding past
// `max_decoded_stream_size`) and the safety-limit errors of nested validations.
PdfResult<void> inspect_file_specifications(const platform::ReaderDocument& document,
                                            const platform::PdfDictionary& catalog,
                                            const std::vector<PageEntry>& pages,
                                            const SafetyLimits& limits, FeatureDemand demand,
                                            FilespecJudge& judge);

}  // namespace vorn::document_features
