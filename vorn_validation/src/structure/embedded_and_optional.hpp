#pragma once

// Embedded and associated files, the EmbeddedFiles name tree and the optional-content
// configurations: the parts of the document-features inspection that look at files a document
// carries and at its alternative content. Every function reads the loaded document only and
// keeps its state per call.
//
// Conventions: "present" is `object_resolution::contains_key` (the key with a direct value other
// than null); values are resolved with `resolve_optional` and `max_reference_depth`, where a
// missing target reads as absent and a reference chain that is too long (or a cycle) is
// `ReferenceDepth`. Missing objects and values of the wrong kind never raise an error.

#include <optional>
#include <set>
#include <string>
#include <string_view>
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

// Which tests the EmbeddedFiles name-tree walk makes of each value of a /Names array.
struct NameTreeChecks {
  // Values that are filespecs with /EF (`file_spec::inspect`).
  bool file_specs = false;
  // Values stored directly (not as references) that have /EF need /F and /UF strings of at least
  // one byte.
  bool embedded_file_names = false;
};

// Where the name-tree walk puts its findings.
struct NameTreeFindings {
  std::vector<RuleFailure>& file_specs_with_embedded_files;
  std::vector<RuleFailure>& file_specs_missing_or_empty_f_or_uf;
};

// Walks a name tree from `root` (the /EmbeddedFiles value) depth-first with an explicit stack:
// each node's /Names values in order, then its /Kids in order. The root has depth 0 and each
// /Kids level adds one. Errors: a node deeper than `max_reference_depth` or a node (by reference)
// that is its own ancestor is `ReferenceDepth`; more than `max_object_count` node visits and
// /Names values (counted together) is `BoundExceeded`; reference-depth errors while resolving
// nodes, /Names, /Kids and values. A node listed under two parents, and a /Names array that
// several nodes name by reference, are examined once.
PdfResult<void> inspect_name_tree(const platform::ReaderDocument& document,
                                  const platform::PdfObject& root, const SafetyLimits& limits,
                                  NameTreeChecks checks, NameTreeFindings findings);

// A MIME type as embedded-file /Subtype names hold it: exactly one "/", with at least one byte
// before and after it, and otherwise only ASCII letters, digits, "+", "-", "." and "_".
bool is_mime_type(std::string_view value);

// Adds the ids an /AF value names: its own id when it is a reference, and, when it resolves to
// an array, the id of every element written as a reference (elements are not resolved). Nothing
// for an absent value. Errors: `ReferenceDepth`.
PdfResult<void> collect_associated_file_spec_ids(const platform::ReaderDocument& document,
                                                 const platform::PdfObject* value,
                                                 const SafetyLimits& limits,
                                                 std::set<PdfObjectId>& ids);

// Adds the id of every reference in `values` and in the arrays nested in them, directly (nothing
// is resolved; the nesting is walked with an explicit stack).
void collect_object_references(const platform::PdfArray& values, std::set<PdfObjectId>& ids);

// Every id that an /AF entry names: the catalog's, then each found page's and its annotations'
// (/Annots resolved, each element resolved), then every dictionary or stream object's in id
// order. Errors: `ReferenceDepth`.
PdfResult<std::set<PdfObjectId>> associated_file_ids(const platform::ReaderDocument& document,
                                                     const platform::PdfDictionary& catalog,
                                                     const std::vector<PageEntry>& pages,
                                                     const SafetyLimits& limits);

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
// `contains_embedded_files_name` and `contains_optional_content`, walks the EmbeddedFiles name
// tree (with `EMBEDDED_FILE_SPECS` or `EMBEDDED_FILE_NAMES`) and checks the configurations (with
// `OPTIONAL_CONTENT`). Errors: those of the walks above and of resolving /Names.
PdfResult<void> inspect_names_and_optional_content(const platform::ReaderDocument& document,
                                                   const platform::PdfDictionary& catalog,
                                                   const SafetyLimits& limits, FeatureDemand demand,
                                                   DocumentFeatureSummary& summary);

// The filespec part of the inspection, run after the name tree: collects the /AF ids
// (with `ASSOCIATED_FILES`), then, with `FILE_SPECIFICATIONS`, visits every dictionary or stream
// object with a non-null /EF in id order and records its /F, /UF, /AFRelationship, association,
// MIME /Subtype and embedded-PDF/A findings as the demand asks. Errors: `ReferenceDepth`,
// `ContentDecodeLimit` (an embedded file decoding past `max_decoded_stream_size`) and the
// safety-limit errors of nested validations.
PdfResult<void> inspect_file_specifications(const platform::ReaderDocument& document,
                                            const platform::PdfDictionary& catalog,
                                            const std::vector<PageEntry>& pages,
                                            const SafetyLimits& limits, FeatureDemand demand,
                                            EmbeddedFileValidator& embedded_files,
                                            DocumentFeatureSummary& summary);

}  // namespace vorn::document_features
