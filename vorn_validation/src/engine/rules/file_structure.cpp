/*
 * Turns the header, object-limit, stream-safety and filespec summaries into PDF/A conformance
 * failures by declaring each rule as a RuleRow and handing the rows to evaluate_row or
 * evaluate_rows. Single rows test one flag through fails, IdList and Located rows carry lists
 * chosen through every_pdfa, by_pdfa_part, pdfa_1_only or pdfa_2_3_only, and Written rows run
 * their own function that appends to the failures directly. A rule that needs two summaries gets a
 * small struct of references built for the call. The four validate_ functions fix the order in
 * which failures are appended, and list_file_structure_rules registers the same rows in the
 * catalogue.
 */
#include "engine/rules/file_structure.hpp"

#include <fmt/format.h>

#include "engine/rule_frame.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::validation {
namespace {

using Header = HeaderSummary;
using Limits = ObjectLimitsSummary;
using Content = ContentExecutionSummary;
using Streams = StreamSafetySummary;

// The stream rules that read both the stream inspection and content execution.
struct StreamFacts {
  // References, not copies: a StreamFacts is built as a temporary inside validate_stream_safety
  // and must not outlive the two summaries it points at.
  const StreamSafetySummary& streams;
  const ContentExecutionSummary& content;
};

// Every header rule is gated by kPdfa and tests a single HeaderSummary flag through fails, so none
// of them names an object.
const RuleRow<Header> kHeaderRows[] = {
    {.id = "PDFA1B-HEADER-001",
     .kind = RuleKind::Single,
     .message = "the file must start with a PDF header in the form %PDF-n.m",
     .profiles = kPdfa,
     .fails =
         [](const Header& h, ValidationProfile p) {
           // The header form depends on the part: PDF/A-2 and PDF/A-3 profiles read
           // has_valid_pdfa23_header and every other profile reads has_valid_header. A PdfA2b
           // document with only has_valid_header set therefore still fails this row.
           return !(is_pdfa_2_or_3(p) ? h.has_valid_pdfa23_header : h.has_valid_header);
         }},
    {.id = "PDFA1B-HEADER-BINARY-COMMENT-001",
     .kind = RuleKind::Single,
     .message =
         "the PDF header must be immediately followed by a comment with four bytes above 127",
     .profiles = kPdfa,
     .fails = [](const Header& h, ValidationProfile) { return !h.has_binary_comment; }},
    {.id = "PDFA1B-POST-EOF-DATA-001",
     .kind = RuleKind::Single,
     .message = "data follows the last %%EOF marker",
     .profiles = kPdfa,
     .fails = [](const Header& h, ValidationProfile) { return h.has_post_eof_data; }},
};

// These rows name object ids rather than test a flag. by_pdfa_part is handed a separate _pdfa_2
// list next to the base list, while every_pdfa and pdfa_1_only each receive one list, so which ids
// a profile sees is decided by the helper chosen per row.
const RuleRow<Limits> kObjectLimitRows[] = {
    {.id = "PDFA1B-INTEGER-RANGE-001",
     .kind = RuleKind::IdList,
     .message = "an integer is outside the inclusive PDF/A-1 range",
     .ids = every_pdfa(&Limits::out_of_range_integers)},
    {.id = "PDFA1B-REAL-RANGE-001",
     .kind = RuleKind::IdList,
     .message = "a real number is outside the inclusive PDF/A range",
     .ids = by_pdfa_part(&Limits::out_of_range_reals, &Limits::out_of_range_reals_pdfa_2)},
    {.id = "PDFA1B-STRING-LENGTH-001",
     .kind = RuleKind::IdList,
     .message = "a string exceeds the PDF/A string-length limit",
     .ids = by_pdfa_part(&Limits::overlong_strings, &Limits::overlong_strings_pdfa_2)},
    {.id = "PDFA1B-NAME-LENGTH-001",
     .kind = RuleKind::IdList,
     .message = "a name exceeds the 127-byte PDF/A-1 limit",
     .ids = every_pdfa(&Limits::overlong_names)},
    {.id = "PDFA1B-ARRAY-LENGTH-001",
     .kind = RuleKind::IdList,
     .message = "an array exceeds the 8,191-entry PDF/A-1 limit",
     .ids = pdfa_1_only(&Limits::oversized_arrays)},
    {.id = "PDFA1B-DICTIONARY-LENGTH-001",
     .kind = RuleKind::IdList,
     .message = "a dictionary exceeds the 4,095-entry PDF/A-1 limit",
     .ids = pdfa_1_only(&Limits::oversized_dictionaries)},
};

// The same limits met in content streams.
const RuleRow<Content> kContentLimitRows[] = {
    {.id = "PDFA1B-INTEGER-RANGE-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&Content::out_of_range_integers)},
    {.id = "PDFA1B-REAL-RANGE-001",
     .kind = RuleKind::Located,
     .findings = by_pdfa_part(&Content::out_of_range_reals, &Content::out_of_range_reals_pdfa_2)},
    {.id = "PDFA1B-STRING-LENGTH-001",
     .kind = RuleKind::Located,
     .findings = by_pdfa_part(&Content::overlong_strings, &Content::overlong_strings_pdfa_2)},
    {.id = "PDFA1B-NAME-LENGTH-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&Content::overlong_names)},
};

// Kept out of kObjectLimitRows because it is a Single flag row, and validate_object_limits
// evaluates it last, after the real-minimum row.
const RuleRow<Limits> kObjectCountRow = {
    .id = "PDFA1B-INDIRECT-OBJECT-COUNT-001",
    .kind = RuleKind::Single,
    .message = "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit",
    .profiles = kPdfa,
    .fails = [](const Limits& l, ValidationProfile) { return l.too_many_indirect_objects; }};

// All four rows are handed their lists through pdfa_2_3_only. The filter rule for the remaining
// profiles is kLzwRow, which reads lzw_filters instead of invalid_filters_pdfa2.
const RuleRow<Streams> kFilterAndSignatureRows[] = {
    {.id = "PDFA1B-STREAM-FILTER-001",
     .kind = RuleKind::IdList,
     .message = "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, "
                "including LZWDecode",
     .ids = pdfa_2_3_only(&Streams::invalid_filters_pdfa2)},
    {.id = "PDFA1B-SIGNATURE-BYTERANGE-001",
     .kind = RuleKind::IdList,
     .message =
         "a signature /ByteRange does not cover the complete PDF except for its signature contents",
     .ids = pdfa_2_3_only(&Streams::invalid_signature_byte_ranges)},
    {.id = "PDFA1B-SIGNATURE-CERTIFICATE-001",
     .kind = RuleKind::IdList,
     .message = "a parsed PKCS#7 signature does not contain a signing certificate",
     .ids = pdfa_2_3_only(&Streams::invalid_signature_certificates)},
    {.id = "PDFA1B-SIGNATURE-SIGNER-COUNT-001",
     .kind = RuleKind::IdList,
     .message = "a parsed PKCS#7 signature does not contain exactly one signer",
     .ids = pdfa_2_3_only(&Streams::invalid_signature_signer_counts)},
};

// This row has no fixed message: compose builds it from the recorded context. compose dereferences
// the optional, so it relies on fails having found it engaged.
const RuleRow<Content> kInlineImageFilterRow = {
    .id = "PDFA1B-INLINE-IMAGE-FILTER-001",
    .kind = RuleKind::Single,
    .profiles = kPdfa23,
    .fails = [](const Content& c,
                ValidationProfile) { return c.inline_image_invalid_filter_context.has_value(); },
    .compose =
        [](const Content& c, ValidationProfile) {
          // With a recorded context of "inline image on page 3" the message reads "inline image on
          // page 3 declares a filter that PDF/A-2 and PDF/A-3 do not permit".
          return *c.inline_image_invalid_filter_context +
                 " declares a filter that PDF/A-2 and PDF/A-3 do not permit";
        }};

const RuleRow<Streams> kLzwRow = {
    .id = "PDFA1B-STREAM-LZW-001",
    .kind = RuleKind::IdList,
    .message = "a parsed stream declares the forbidden LZWDecode filter",
    .ids = pdfa_1_only(&Streams::lzw_filters)};

// These rows need two summaries, so their subject is StreamFacts. The hex-string rules fail when
// either the stream inspection or the content execution saw the problem; the xref and
// object-syntax rules read only the stream side.
const RuleRow<StreamFacts> kSyntaxRows[] = {
    {.id = "PDFA1B-HEX-STRING-LENGTH-001",
     .kind = RuleKind::Single,
     .message = "a hexadecimal string contains an odd number of non-whitespace characters",
     .profiles = kPdfa,
     .fails =
         [](const StreamFacts& s, ValidationProfile) {
           return s.streams.has_odd_hex_string || s.content.has_odd_hex_string;
         }},
    {.id = "PDFA1B-HEX-STRING-CHARACTERS-001",
     .kind = RuleKind::Single,
     .message = "a hexadecimal string contains a non-hexadecimal character",
     .profiles = kPdfa,
     .fails =
         [](const StreamFacts& s, ValidationProfile) {
           return s.streams.has_non_hex_character || s.content.has_non_hex_character;
         }},
    {.id = "PDFA1B-XREF-SUBSECTION-SPACING-001",
     .kind = RuleKind::Single,
     .message = "an xref subsection header does not separate its numbers with one SPACE character",
     .profiles = kPdfa1,
     .fails = [](const StreamFacts& s,
                 ValidationProfile) { return s.streams.has_invalid_xref_subsection_spacing; }},
    {.id = "PDFA1B-XREF-EOL-001",
     .kind = RuleKind::Single,
     .message = "the xref keyword is not followed by exactly one EOL marker",
     .profiles = kPdfa,
     .fails = [](const StreamFacts& s,
                 ValidationProfile) { return s.streams.has_invalid_xref_eol; }},
    {.id = "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
     .kind = RuleKind::Single,
     .message = "an indirect object header or endobj keyword has invalid PDF/A-1 spacing",
     .profiles = kPdfa,
     .fails = [](const StreamFacts& s,
                 ValidationProfile) { return s.streams.has_invalid_indirect_object_syntax; }},
};

const RuleRow<Streams> kStreamLayoutRows[] = {
    {.id = "PDFA1B-STREAM-LENGTH-001",
     .kind = RuleKind::IdList,
     .message = "a stream /Length does not match its raw content length",
     .ids = every_pdfa(&Streams::invalid_lengths)},
    {.id = "PDFA1B-STREAM-EOL-001",
     .kind = RuleKind::IdList,
     .message = "a stream has invalid EOL markers around stream data",
     .ids = every_pdfa(&Streams::invalid_eol_markers)},
};

// Formats one entry from its object number, its generation and its keys joined by ", ". For
// example, object 12 0 with keys F and FFilter gives "stream object 12 0 contains F, FFilter". An
// entry with no keys ends in "contains ".
std::string external_entry_text(const StreamFailure& entry) {
  std::string keys;
  for (const std::string& key : entry.keys) {
    if (!keys.empty()) keys += ", ";
    keys += key;
  }
  return fmt::format("stream object {} {} contains {}", entry.object_id.object_number,
                     entry.object_id.generation, keys);
}

// One failure whose message joins every entry by "; ", one check per entry.
void report_external_stream_data(std::string_view id, const Streams& streams, ValidationProfile,
                                 ValidationFailures& failures) {
  const auto& external = streams.external_stream_entries;
  // No external entries means no failure entry and no added checks.
  if (external.empty()) return;
  std::string message;
  for (const StreamFailure& entry : external) {
    if (!message.empty()) message += "; ";
    message += external_entry_text(entry);
  }
  // An object id is attached only when there is exactly one entry. With several, the joined
  // message names them all and the failure carries none.
  const std::optional<PdfObjectId> object =
      external.size() == 1 ? std::optional(external.front().object_id) : std::nullopt;
  failures.entries.push_back(failure(id, message, object, FailureCategory::Conformance));
  // Each entry counts as one check even though only one failure entry is appended. Three entries
  // add 3 to failed_checks, and the sum is taken with saturating_add.
  failures.failed_checks = saturating_add(failures.failed_checks, external.size());
}

// A Written row leaves out message and fails. It only supplies the id and the kPdfa gate to
// report_external_stream_data.
const RuleRow<Streams> kExternalStreamDataRow = {.id = "PDFA1B-STREAM-EXTERNAL-DATA-001",
                                                 .kind = RuleKind::Written,
                                                 .profiles = kPdfa,
                                                 .written = report_external_stream_data};

// An id list that also fails on the flag alone, then counting one.
void report_xref_streams(std::string_view id, const Streams& streams, ValidationProfile,
                         ValidationFailures& failures) {
  constexpr std::string_view kMessage = "the document contains an xref stream";
  // Recorded xref-stream object ids take precedence and go through report_id_list. If only the
  // has_xref_stream flag is set, one failure with no object is pushed instead. Neither one present
  // means nothing is reported.
  if (!streams.xref_streams.empty()) {
    report_id_list(streams.xref_streams, id, kMessage, failures);
  } else if (streams.has_xref_stream) {
    failures.push(failure(id, kMessage, std::nullopt, FailureCategory::Conformance));
  }
}

// For the profiles that do not permit cross-reference streams.
const RuleRow<Streams> kXrefStreamRow = {.id = "PDFA1B-XREF-STREAM-001",
                                         .kind = RuleKind::Written,
                                         .profiles = kPdfa1,
                                         .written = report_xref_streams};

// The real-number rule that reads both the object limits and content execution.
struct RealFacts {
  // Like StreamFacts, these are references that live only for the validate_object_limits call that
  // builds them.
  const ObjectLimitsSummary& limits;
  const ContentExecutionSummary& content;
};

// One failure over the object and content lists, naming the first object id, else the first
// content finding's object; one check per entry of both.
void report_real_minimum(std::string_view id, const RealFacts& facts, ValidationProfile,
                         ValidationFailures& failures) {
  const auto& object_underflows = facts.limits.underflow_reals_pdfa_2;
  const auto& content_underflows = facts.content.underflow_reals_pdfa_2;
  // Both lists empty means no failure and no checks.
  if (object_underflows.empty() && content_underflows.empty()) return;
  // The object comes from the object list when it has any, and otherwise from the first content
  // finding. For example, with no object ids and a first content finding in object 9 0, the
  // failure names 9 0.
  const std::optional<PdfObjectId> object = !object_underflows.empty()
                                                ? std::optional(object_underflows.front())
                                                : content_underflows.front().object_id;
  failures.entries.push_back(
      failure(id, "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum", object,
              FailureCategory::Conformance));
  // Object underflows count one check per id, while content underflows count by occurrence_count.
  // Two object ids plus content findings counted as 3 add 5.
  failures.failed_checks = saturating_add(
      failures.failed_checks,
      saturating_add(object_underflows.size(), occurrence_count(content_underflows)));
}

const RuleRow<RealFacts> kRealMinimumRow = {.id = "PDFA1B-REAL-MINIMUM-001",
                                            .kind = RuleKind::Written,
                                            .profiles = kPdfa23,
                                            .written = report_real_minimum};

// Embedded files in filespecs: the document-feature findings, then the action findings.
struct FileSpecFacts {
  const DocumentFeatureSummary& document_features;
  const ActionSummary& actions;
};

const RuleRow<FileSpecFacts> kFileSpecRow = {
    .id = "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001",
    .kind = RuleKind::Written,
    .profiles = kPdfa1,
    .written = [](std::string_view id, const FileSpecFacts& facts, ValidationProfile,
                  ValidationFailures& failures) {
      // The two filespec lists are merged into one list, document-feature findings first, and
      // aggregate_failures reports that list under this id.
      aggregate_failures(joined_findings(facts.document_features.file_specs_with_embedded_files,
                                         facts.actions.file_specs_with_embedded_files),
                         id, failures);
    }};

}  // namespace

void validate_header(ValidationProfile profile, const HeaderSummary& header,
                     ValidationFailures& failures) {
  // The header rows run in table order: header form, binary comment, then data after %%EOF.
  evaluate_rows<Header>(kHeaderRows, header, profile, failures);
}

void validate_pdf_specifications(ValidationProfile profile,
                                 const DocumentFeatureSummary& document_features,
                                 const ActionSummary& actions, ValidationFailures& failures) {
  // The facts struct is a temporary holding references to the two summaries for the length of this
  // call.
  evaluate_row(kFileSpecRow, FileSpecFacts{document_features, actions}, profile, failures);
}

void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentExecutionSummary& content, ValidationFailures& failures) {
  // This order fixes the order of failures: the object limits, then the same limits found in
  // content streams, then the real minimum over both, then the object count.
  evaluate_rows<Limits>(kObjectLimitRows, limits, profile, failures);
  evaluate_rows<Content>(kContentLimitRows, content, profile, failures);
  evaluate_row(kRealMinimumRow, RealFacts{limits, content}, profile, failures);
  evaluate_row(kObjectCountRow, limits, profile, failures);
}

void validate_stream_safety(ValidationProfile profile, const StreamSafetySummary& streams,
                            const ContentExecutionSummary& content, ValidationFailures& failures) {
  // Failures are appended in this order: external data, filters and signatures, the inline-image
  // filter, LZW, xref streams, syntax, then stream layout. Each row's profile set decides whether
  // it contributes anything.
  evaluate_row(kExternalStreamDataRow, streams, profile, failures);
  evaluate_rows<Streams>(kFilterAndSignatureRows, streams, profile, failures);
  evaluate_row(kInlineImageFilterRow, content, profile, failures);
  evaluate_row(kLzwRow, streams, profile, failures);
  evaluate_row(kXrefStreamRow, streams, profile, failures);
  evaluate_rows<StreamFacts>(kSyntaxRows, StreamFacts{streams, content}, profile, failures);
  evaluate_rows<Streams>(kStreamLayoutRows, streams, profile, failures);
}

void list_file_structure_rules(RuleCatalogue& catalogue) {
  // Catalogue order differs from evaluation order: the filespec row is listed right after the
  // header rows. An id that appears in two tables, such as the integer-range rule in both limit
  // tables, is listed once for each table.
  list_rows(kHeaderRows, catalogue);
  list_row(kFileSpecRow, catalogue);
  list_rows(kObjectLimitRows, catalogue);
  list_rows(kContentLimitRows, catalogue);
  list_row(kRealMinimumRow, catalogue);
  list_row(kObjectCountRow, catalogue);
  list_row(kExternalStreamDataRow, catalogue);
  list_rows(kFilterAndSignatureRows, catalogue);
  list_row(kInlineImageFilterRow, catalogue);
  list_row(kLzwRow, catalogue);
  list_row(kXrefStreamRow, catalogue);
  list_rows(kSyntaxRows, catalogue);
  list_rows(kStreamLayoutRows, catalogue);
}

}  // namespace vorn::validation
