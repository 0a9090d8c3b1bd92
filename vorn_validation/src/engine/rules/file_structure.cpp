#include "engine/rules/file_structure.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::validation {
namespace {

bool is_pdfa_1(ValidationProfile profile) { return pdfa_part(profile) == std::uint8_t{1}; }

void single(std::string_view rule_id, std::string_view message, ValidationFailures& failures) {
  failures.push(failure(rule_id, message, std::nullopt, FailureCategory::Conformance));
}

// One failure for a non-empty id list, naming the object only when the list holds exactly one;
// every id counts as a failed check.
void id_list(const std::vector<PdfObjectId>& ids, std::string_view rule_id, std::string_view message,
             ValidationFailures& failures) {
  if (ids.empty()) return;
  const std::optional<PdfObjectId> object = ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
  failures.entries.push_back(failure(rule_id, message, object, FailureCategory::Conformance));
  failures.failed_checks = saturating_add(failures.failed_checks, ids.size());
}

void located(const std::vector<RuleFailure>& findings, std::string_view rule_id, ValidationFailures& failures) {
  aggregate_failures_with_location(findings, rule_id, failures, std::nullopt);
}

std::string external_entry_text(const StreamFailure& entry) {
  std::string keys;
  for (const std::string& key : entry.keys) {
    if (!keys.empty()) keys += ", ";
    keys += key;
  }
  return fmt::format("stream object {} {} contains {}", entry.object_id.object_number, entry.object_id.generation,
                     keys);
}

}  // namespace

void validate_header(ValidationProfile profile, const HeaderSummary& header, ValidationFailures& failures) {
  const bool valid_header = is_pdfa_2_or_3(profile) ? header.has_valid_pdfa23_header : header.has_valid_header;
  if (!valid_header) {
    single("PDFA1B-HEADER-001", "the file must start with a PDF header in the form %PDF-n.m", failures);
  }
  if (!header.has_binary_comment) {
    single("PDFA1B-HEADER-BINARY-COMMENT-001",
           "the PDF header must be immediately followed by a comment with four bytes above 127", failures);
  }
  if (header.has_post_eof_data) single("PDFA1B-POST-EOF-DATA-001", "data follows the last %%EOF marker", failures);
}

void validate_pdf_specifications(ValidationProfile profile, const DocumentFeatureSummary& document_features,
                                 const ActionSummary& actions, ValidationFailures& failures) {
  if (!is_pdfa_1(profile)) return;
  std::vector<RuleFailure> findings = document_features.file_specs_with_embedded_files;
  findings.insert(findings.end(), actions.file_specs_with_embedded_files.begin(),
                  actions.file_specs_with_embedded_files.end());
  aggregate_failures(findings, "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", failures);
}

void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentExecutionSummary& content, ValidationFailures& failures) {
  const bool pdfa_2 = is_pdfa_2_or_3(profile);
  id_list(limits.out_of_range_integers, "PDFA1B-INTEGER-RANGE-001", "an integer is outside the inclusive PDF/A-1 range",
          failures);
  id_list(pdfa_2 ? limits.out_of_range_reals_pdfa_2 : limits.out_of_range_reals, "PDFA1B-REAL-RANGE-001",
          "a real number is outside the inclusive PDF/A range", failures);
  id_list(pdfa_2 ? limits.overlong_strings_pdfa_2 : limits.overlong_strings, "PDFA1B-STRING-LENGTH-001",
          "a string exceeds the PDF/A string-length limit", failures);
  id_list(limits.overlong_names, "PDFA1B-NAME-LENGTH-001", "a name exceeds the 127-byte PDF/A-1 limit", failures);
  if (!pdfa_2) {
    id_list(limits.oversized_arrays, "PDFA1B-ARRAY-LENGTH-001", "an array exceeds the 8,191-entry PDF/A-1 limit",
            failures);
    id_list(limits.oversized_dictionaries, "PDFA1B-DICTIONARY-LENGTH-001",
            "a dictionary exceeds the 4,095-entry PDF/A-1 limit", failures);
  }

  // The same limits met in content streams; content reals out of range count for PDF/A-1 only.
  located(content.out_of_range_integers, "PDFA1B-INTEGER-RANGE-001", failures);
  if (pdfa_2) {
    located(content.overlong_strings_pdfa_2, "PDFA1B-STRING-LENGTH-001", failures);
    located(content.overlong_names, "PDFA1B-NAME-LENGTH-001", failures);
  } else {
    located(content.out_of_range_reals, "PDFA1B-REAL-RANGE-001", failures);
    located(content.overlong_strings, "PDFA1B-STRING-LENGTH-001", failures);
    located(content.overlong_names, "PDFA1B-NAME-LENGTH-001", failures);
  }

  const auto& object_underflows = limits.underflow_reals_pdfa_2;
  const auto& content_underflows = content.underflow_reals_pdfa_2;
  if (pdfa_2 && (!object_underflows.empty() || !content_underflows.empty())) {
    const std::optional<PdfObjectId> object =
        !object_underflows.empty() ? std::optional(object_underflows.front()) : content_underflows.front().object_id;
    failures.entries.push_back(failure("PDFA1B-REAL-MINIMUM-001",
                                       "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum",
                                       object, FailureCategory::Conformance));
    failures.failed_checks = saturating_add(failures.failed_checks,
                                            saturating_add(object_underflows.size(), content_underflows.size()));
  }

  if (limits.too_many_indirect_objects) {
    single("PDFA1B-INDIRECT-OBJECT-COUNT-001", "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit",
           failures);
  }
}

void validate_stream_safety(ValidationProfile profile, const StreamSafetySummary& streams,
                            const ContentExecutionSummary& content, ValidationFailures& failures) {
  const auto& external = streams.external_stream_entries;
  if (!external.empty()) {
    std::string message;
    for (const StreamFailure& entry : external) {
      if (!message.empty()) message += "; ";
      message += external_entry_text(entry);
    }
    const std::optional<PdfObjectId> object =
        external.size() == 1 ? std::optional(external.front().object_id) : std::nullopt;
    failures.entries.push_back(
        failure("PDFA1B-STREAM-EXTERNAL-DATA-001", message, object, FailureCategory::Conformance));
    failures.failed_checks = saturating_add(failures.failed_checks, external.size());
  }

  if (is_pdfa_2_or_3(profile)) {
    id_list(streams.invalid_filters_pdfa2, "PDFA1B-STREAM-FILTER-001",
            "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including LZWDecode", failures);
    id_list(streams.invalid_signature_byte_ranges, "PDFA1B-SIGNATURE-BYTERANGE-001",
            "a signature /ByteRange does not cover the complete PDF except for its signature contents", failures);
    id_list(streams.invalid_signature_certificates, "PDFA1B-SIGNATURE-CERTIFICATE-001",
            "a parsed PKCS#7 signature does not contain a signing certificate", failures);
    id_list(streams.invalid_signature_signer_counts, "PDFA1B-SIGNATURE-SIGNER-COUNT-001",
            "a parsed PKCS#7 signature does not contain exactly one signer", failures);
    if (content.inline_image_invalid_filter_context) {
      single("PDFA1B-INLINE-IMAGE-FILTER-001",
             *content.inline_image_invalid_filter_context +
                 " declares a filter that PDF/A-2 and PDF/A-3 do not permit",
             failures);
    }
  }

  if (is_pdfa_1(profile)) {
    id_list(streams.lzw_filters, "PDFA1B-STREAM-LZW-001", "a parsed stream declares the forbidden LZWDecode filter",
            failures);
  }

  if (!permits_xref_streams(profile) && (streams.has_xref_stream || !streams.xref_streams.empty())) {
    if (streams.xref_streams.empty()) {
      single("PDFA1B-XREF-STREAM-001", "the document contains an xref stream", failures);
    } else {
      id_list(streams.xref_streams, "PDFA1B-XREF-STREAM-001", "the document contains an xref stream", failures);
    }
  }

  if (streams.has_odd_hex_string || content.has_odd_hex_string) {
    single("PDFA1B-HEX-STRING-LENGTH-001", "a hexadecimal string contains an odd number of non-whitespace characters",
           failures);
  }
  if (streams.has_non_hex_character || content.has_non_hex_character) {
    single("PDFA1B-HEX-STRING-CHARACTERS-001", "a hexadecimal string contains a non-hexadecimal character",
           failures);
  }
  if (is_pdfa_1(profile) && streams.has_invalid_xref_subsection_spacing) {
    single("PDFA1B-XREF-SUBSECTION-SPACING-001",
           "an xref subsection header does not separate its numbers with one SPACE character", failures);
  }
  if (streams.has_invalid_xref_eol) {
    single("PDFA1B-XREF-EOL-001", "the xref keyword is not followed by exactly one EOL marker", failures);
  }
  if (streams.has_invalid_indirect_object_syntax) {
    single("PDFA1B-INDIRECT-OBJECT-SYNTAX-001", "an indirect object header or endobj keyword has invalid PDF/A-1 spacing",
           failures);
  }

  id_list(streams.invalid_lengths, "PDFA1B-STREAM-LENGTH-001", "a stream /Length does not match its raw content length",
          failures);
  id_list(streams.invalid_eol_markers, "PDFA1B-STREAM-EOL-001", "a stream has invalid EOL markers around stream data",
          failures);
}

}  // namespace vorn::validation
