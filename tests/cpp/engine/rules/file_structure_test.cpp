/*
 * Runs table-driven tests for the header, embedded-file-specification, object-limit and
 * stream-safety rule operations, plus one test that failures are appended to earlier ones. Each
 * Case gives a profile, an optional fill that edits Inputs, the failures expected in order and the
 * expected failed-check count. run_cases builds fresh Inputs with a passing header, applies the
 * fill, calls one validate_ function through a lambda and checks the result with the local
 * expect_failures. The "every list" cases fill every field with distinct object numbers, so the
 * expected rows show which fields each profile reads and in what order the failures come out. The
 * counts show a recurring rule: a list with several ids gives one failure with no object, while
 * failed_checks grows by one per entry.
 */
#include "engine/rules/file_structure.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorn::validation {
namespace {

using P = ValidationProfile;

// One expected failure; it has no category field because expect_failures requires Conformance for
// every entry in this file.
struct Expected {
  std::string rule_id;
  std::string message;
  std::optional<PdfObjectId> object_id;
};

// Every summary the four operations read, filled per case.
struct Inputs {
  // Every summary except header stays default-constructed; run_cases sets header to good_header
  // before fill, so a case only states what differs from a passing document.
  HeaderSummary header;
  ObjectLimitsSummary limits;
  StreamSafetySummary streams;
  ContentExecutionSummary content;
  DocumentFeatureSummary document_features;
  ActionSummary actions;
};

// checks is the expected failed_checks, which can exceed expected.size() because one failure can
// stand for several offending entries.
struct Case {
  const char* name;
  ValidationProfile profile;
  // May be empty (nullptr in the tables); run_cases then skips it, which gives the baseline
  // "nothing" cases.
  std::function<void(Inputs&)> fill;
  std::vector<Expected> expected;
  std::uint64_t checks;
};

// A header that passes every header rule of every profile.
HeaderSummary good_header() {
  HeaderSummary header;
  header.has_valid_header = true;
  header.has_valid_pdfa23_header = true;
  header.has_binary_comment = true;
  return header;
}

// The size ASSERT returns from this helper before entries is indexed out of range; only this case
// stops, and run_cases goes on to the next one.
void expect_failures(const ValidationFailures& failures, const Case& c) {
  ASSERT_EQ(failures.entries.size(), c.expected.size()) << c.name;
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const ValidationFailure& actual = failures.entries[i];
    EXPECT_EQ(actual.rule_id, c.expected[i].rule_id) << c.name << " #" << i;
    EXPECT_EQ(actual.message, c.expected[i].message) << c.name << " #" << i;
    EXPECT_EQ(actual.object_id, c.expected[i].object_id) << c.name << " #" << i;
    EXPECT_EQ(actual.category, FailureCategory::Conformance) << c.name << " #" << i;
  }
  // Checked separately from entries because it counts offending items, not emitted failures.
  EXPECT_EQ(failures.failed_checks, c.checks) << c.name;
}

// Run is any callable taking (profile, const Inputs&, ValidationFailures&), so each test passes a
// lambda around one rule operation.
template <typename Run>
void run_cases(const std::vector<Case>& cases, Run run) {
  for (const Case& c : cases) {
    // Fresh Inputs per case, so one case's fill cannot leak into the next.
    Inputs inputs;
    inputs.header = good_header();
    if (c.fill) c.fill(inputs);
    // Fresh failures per case, so expected rows start at index 0; appending to a non-empty list is
    // tested at the end of the file.
    ValidationFailures failures;
    run(c.profile, inputs, failures);
    expect_failures(failures, c);
  }
}

// The object defaults to nullopt for content findings that carry no object.
RuleFailure finding(std::string description, std::optional<PdfObjectId> object = std::nullopt) {
  return RuleFailure{object, std::move(description)};
}

// kB has generation 2, which the external-data message prints as "9 2".
const PdfObjectId kA{4, 0};
const PdfObjectId kB{9, 2};
const PdfObjectId kC{12, 0};

// Rule messages must match these constants byte for byte, because expect_failures compares strings
// exactly.
const char* const kHeader = "the file must start with a PDF header in the form %PDF-n.m";
const char* const kBinary =
    "the PDF header must be immediately followed by a comment with four bytes above 127";
const char* const kPostEof = "data follows the last %%EOF marker";

// PDF/A-1 reads has_valid_header while PDF/A-2 and PDF/A-3 read has_valid_pdfa23_header; each
// header form is paired with both families to show this.
TEST(FileStructureRules, Header) {
  const std::vector<Case> cases = {
      {"valid header", P::PdfA1b, nullptr, {}, 0},
      {"PDF/A-1 form only, PDF/A-1",
       P::PdfA1b,
       [](Inputs& in) { in.header.has_valid_pdfa23_header = false; },
       {},
       0},
      {"PDF/A-1 form only, PDF/A-2",
       P::PdfA2b,
       [](Inputs& in) { in.header.has_valid_pdfa23_header = false; },
       {{"PDFA1B-HEADER-001", kHeader, std::nullopt}},
       1},
      {"PDF/A-2/3 form only, PDF/A-1",
       P::PdfA1a,
       [](Inputs& in) { in.header.has_valid_header = false; },
       {{"PDFA1B-HEADER-001", kHeader, std::nullopt}},
       1},
      {"PDF/A-2/3 form only, PDF/A-3",
       P::PdfA3u,
       [](Inputs& in) { in.header.has_valid_header = false; },
       {},
       0},
      {"everything wrong",
       P::PdfA3a,
       [](Inputs& in) {
         // The three expected failures show that a default HeaderSummary has neither header form
         // and no binary comment; they come out in the order header, binary comment, post-EOF.
         in.header = HeaderSummary{};
         in.header.has_post_eof_data = true;
       },
       {{"PDFA1B-HEADER-001", kHeader, std::nullopt},
        {"PDFA1B-HEADER-BINARY-COMMENT-001", kBinary, std::nullopt},
        {"PDFA1B-POST-EOF-DATA-001", kPostEof, std::nullopt}},
       3},
      {"only post-EOF data",
       P::PdfA2u,
       [](Inputs& in) { in.header.has_post_eof_data = true; },
       {{"PDFA1B-POST-EOF-DATA-001", kPostEof, std::nullopt}},
       1},
  };
  run_cases(cases, [](P profile, const Inputs& in, ValidationFailures& f) {
    validate_header(profile, in.header, f);
  });
}

// Under PDF/A-1 the document-feature and action lists give one FILE-SPEC-EMBEDDED-FILE failure;
// PDF/A-2 and PDF/A-3 emit nothing.
TEST(FileStructureRules, EmbeddedFileSpecifications) {
  // One finding in each list, on different objects, to show how two findings merge.
  const auto two_findings = [](Inputs& in) {
    in.document_features.file_specs_with_embedded_files = {
        finding("name tree value contains an EF entry", kA)};
    in.actions.file_specs_with_embedded_files = {
        finding("catalog /OpenAction /F contains an EF entry", kB)};
  };
  // With both lists filled, the single failure takes the document-feature finding's message, drops
  // the object because there are two findings, and counts 2.
  const std::vector<Case> cases = {
      {"PDF/A-1, both lists",
       P::PdfA1b,
       two_findings,
       {{"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "name tree value contains an EF entry",
         std::nullopt}},
       2},
      {"PDF/A-1, actions only",
       P::PdfA1a,
       [](Inputs& in) {
         // A single finding keeps both its own message and its object kC.
         in.actions.file_specs_with_embedded_files = {
             finding("outline /F contains an EF entry", kC)};
       },
       {{"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "outline /F contains an EF entry", kC}},
       1},
      {"PDF/A-2", P::PdfA2b, two_findings, {}, 0},
      {"PDF/A-3", P::PdfA3b, two_findings, {}, 0},
  };
  run_cases(cases, [](P profile, const Inputs& in, ValidationFailures& f) {
    validate_pdf_specifications(profile, in.document_features, in.actions, f);
  });
}

// Object-list failures use these fixed messages; content findings keep their own descriptions.
const char* const kInteger = "an integer is outside the inclusive PDF/A-1 range";
const char* const kReal = "a real number is outside the inclusive PDF/A range";
const char* const kString = "a string exceeds the PDF/A string-length limit";
const char* const kName = "a name exceeds the 127-byte PDF/A-1 limit";
const char* const kArray = "an array exceeds the 8,191-entry PDF/A-1 limit";
const char* const kDictionary = "a dictionary exceeds the 4,095-entry PDF/A-1 limit";
const char* const kMinimum =
    "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum";
const char* const kObjectCount = "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit";

// Every object and content list filled with distinct values, to show which list each profile reads.
void fill_all_limits(Inputs& in) {
  // Each object list gets its own object number from 1 to 9, so an expected id names the list it
  // came from.
  in.limits.out_of_range_integers = {{1, 0}};
  in.limits.out_of_range_reals = {{2, 0}};
  in.limits.out_of_range_reals_pdfa_2 = {{3, 0}};
  // Two underflow ids, so that list adds 2 to the count while the failure reports only {4, 0}.
  in.limits.underflow_reals_pdfa_2 = {{4, 0}, {4, 1}};
  in.limits.overlong_strings = {{5, 0}};
  in.limits.overlong_strings_pdfa_2 = {{6, 0}};
  in.limits.overlong_names = {{7, 0}};
  in.limits.oversized_arrays = {{8, 0}};
  in.limits.oversized_dictionaries = {{9, 0}};
  // A flag with no ids; it adds exactly one failure and one check.
  in.limits.too_many_indirect_objects = true;
  // Content findings have no object and distinct messages, so each expected row shows which
  // content list a profile reads.
  in.content.out_of_range_integers = {
      finding("page 1 contains integer value 2147483648 outside the PDF/A range")};
  in.content.out_of_range_reals = {
      finding("page 1 contains real value 40000 outside the PDF/A-1 range")};
  in.content.out_of_range_reals_pdfa_2 = {
      finding("page 1 contains real value 1e39 outside the PDF/A-2/3 range")};
  in.content.underflow_reals_pdfa_2 = {
      finding("page 1 contains nonzero real value 1e-40 below the PDF/A-2/3 minimum")};
  in.content.overlong_names = {
      finding("page 1 contains a name of 200 bytes, exceeding the 127-byte limit")};
  in.content.overlong_strings = {
      finding("page 1 contains a literal string longer than 65535 bytes")};
  in.content.overlong_strings_pdfa_2 = {
      finding("page 1 contains a literal string longer than 32767 bytes")};
}

// PDF/A-1 emits object failures (integer, real, string, name, array, dictionary), then content
// failures (integer, real, string, name), then the object count: 6 + 4 + 1 = 11. PDF/A-2 swaps in
// the _pdfa_2 real and string lists, skips arrays and dictionaries, and adds the underflow failure
// before the count.
TEST(FileStructureRules, ObjectLimits) {
  const std::vector<Case> cases = {
      {"nothing", P::PdfA1b, nullptr, {}, 0},
      {"every list, PDF/A-1",
       P::PdfA1b,
       fill_all_limits,
       {{"PDFA1B-INTEGER-RANGE-001", kInteger, PdfObjectId{1, 0}},
        {"PDFA1B-REAL-RANGE-001", kReal, PdfObjectId{2, 0}},
        {"PDFA1B-STRING-LENGTH-001", kString, PdfObjectId{5, 0}},
        {"PDFA1B-NAME-LENGTH-001", kName, PdfObjectId{7, 0}},
        {"PDFA1B-ARRAY-LENGTH-001", kArray, PdfObjectId{8, 0}},
        {"PDFA1B-DICTIONARY-LENGTH-001", kDictionary, PdfObjectId{9, 0}},
        {"PDFA1B-INTEGER-RANGE-001",
         "page 1 contains integer value 2147483648 outside the PDF/A range", std::nullopt},
        {"PDFA1B-REAL-RANGE-001", "page 1 contains real value 40000 outside the PDF/A-1 range",
         std::nullopt},
        {"PDFA1B-STRING-LENGTH-001", "page 1 contains a literal string longer than 65535 bytes",
         std::nullopt},
        {"PDFA1B-NAME-LENGTH-001",
         "page 1 contains a name of 200 bytes, exceeding the 127-byte limit", std::nullopt},
        {"PDFA1B-INDIRECT-OBJECT-COUNT-001", kObjectCount, std::nullopt}},
       11},
      {"every list, PDF/A-2",
       P::PdfA2b,
       fill_all_limits,
       {{"PDFA1B-INTEGER-RANGE-001", kInteger, PdfObjectId{1, 0}},
        {"PDFA1B-REAL-RANGE-001", kReal, PdfObjectId{3, 0}},
        {"PDFA1B-STRING-LENGTH-001", kString, PdfObjectId{6, 0}},
        {"PDFA1B-NAME-LENGTH-001", kName, PdfObjectId{7, 0}},
        {"PDFA1B-INTEGER-RANGE-001",
         "page 1 contains integer value 2147483648 outside the PDF/A range", std::nullopt},
        {"PDFA1B-REAL-RANGE-001", "page 1 contains real value 1e39 outside the PDF/A-2/3 range",
         std::nullopt},
        {"PDFA1B-STRING-LENGTH-001", "page 1 contains a literal string longer than 32767 bytes",
         std::nullopt},
        {"PDFA1B-NAME-LENGTH-001",
         "page 1 contains a name of 200 bytes, exceeding the 127-byte limit", std::nullopt},
        {"PDFA1B-REAL-MINIMUM-001", kMinimum, PdfObjectId{4, 0}},
        {"PDFA1B-INDIRECT-OBJECT-COUNT-001", kObjectCount, std::nullopt}},
       // Four object ids, four content findings, 2 + 1 underflows, one count.
       12},
      {"three overlong names",
       P::PdfA1b,
       [](Inputs& in) {
         // A duplicate id still counts, giving 3 checks; the failure has no object because the
         // list holds more than one entry.
         in.limits.overlong_names = {kA, kB, kA};
       },
       {{"PDFA1B-NAME-LENGTH-001", kName, std::nullopt}},
       3},
      {"one overlong name",
       P::PdfA2a,
       [](Inputs& in) { in.limits.overlong_names = {kB}; },
       {{"PDFA1B-NAME-LENGTH-001", kName, kB}},
       1},
      {"overlong names in an object and in content",
       P::PdfA3b,
       [](Inputs& in) {
         // An object-list entry and a content finding of the same rule stay separate failures, and
         // the content one keeps its own object kC.
         in.limits.overlong_names = {kA};
         in.content.overlong_names = {
             finding("page 2 contains a name of 128 bytes, exceeding the 127-byte limit", kC)};
       },
       {{"PDFA1B-NAME-LENGTH-001", kName, kA},
        {"PDFA1B-NAME-LENGTH-001",
         "page 2 contains a name of 128 bytes, exceeding the 127-byte limit", kC}},
       2},
      {"oversized array, PDF/A-1",
       P::PdfA1a,
       [](Inputs& in) { in.limits.oversized_arrays = {kA}; },
       {{"PDFA1B-ARRAY-LENGTH-001", kArray, kA}},
       1},
      {"oversized array and dictionary, PDF/A-2",
       P::PdfA2b,
       [](Inputs& in) {
         // PDF/A-2 reads neither list, so nothing is reported and nothing is counted.
         in.limits.oversized_arrays = {kA};
         in.limits.oversized_dictionaries = {kB};
       },
       {},
       0},
      {"content reals beyond the PDF/A-1 range only, PDF/A-3",
       P::PdfA3a,
       [](Inputs& in) {
         // PDF/A-3 reads only the _pdfa_2 content real list, so this PDF/A-1 finding is ignored.
         in.content.out_of_range_reals = {
             finding("page 1 contains real value 40000 outside the PDF/A-1 range")};
       },
       {},
       0},
      {"content reals beyond the PDF/A-2/3 range, PDF/A-2",
       P::PdfA2b,
       [](Inputs& in) {
         in.content.out_of_range_reals_pdfa_2 = {
             finding("page 1 contains real value 3.4039e38 outside the PDF/A-2/3 range", kC)};
       },
       {{"PDFA1B-REAL-RANGE-001",
         "page 1 contains real value 3.4039e38 outside the PDF/A-2/3 range", kC}},
       1},
      {"underflows in two objects and content, PDF/A-3u",
       P::PdfA3u,
       [](Inputs& in) {
         // Underflows differ from the other lists: object ids and content findings merge into one
         // REAL-MINIMUM failure that keeps the first id, kB, in list order even with several
         // entries; 2 ids + 1 finding = 3 checks.
         in.limits.underflow_reals_pdfa_2 = {kB, kA};
         in.content.underflow_reals_pdfa_2 = {
             finding("page 1 contains nonzero real value 1e-40 below the PDF/A-2/3 minimum", kC)};
       },
       {{"PDFA1B-REAL-MINIMUM-001", kMinimum, kB}},
       3},
      {"underflows, PDF/A-1",
       P::PdfA1b,
       [](Inputs& in) {
         // PDF/A-1 has no minimum-real rule, so both underflow lists are ignored.
         in.limits.underflow_reals_pdfa_2 = {kB, kA};
         in.content.underflow_reals_pdfa_2 = {
             finding("page 1 contains nonzero real value 1e-40 below the PDF/A-2/3 minimum", kC)};
       },
       {},
       0},
      {"underflows in content only take the first finding's object",
       P::PdfA2u,
       [](Inputs& in) {
         // With no object ids, the first content finding's object kC is used, and the second
         // finding still counts.
         in.content.underflow_reals_pdfa_2 = {
             finding("page 1 contains nonzero real value 1e-40 below the PDF/A-2/3 minimum", kC),
             finding("page 2 contains nonzero real value 1e-39 below the PDF/A-2/3 minimum")};
       },
       {{"PDFA1B-REAL-MINIMUM-001", kMinimum, kC}},
       2},
      {"underflow in content without object",
       P::PdfA2b,
       [](Inputs& in) {
         // No object anywhere, so the failure has none.
         in.content.underflow_reals_pdfa_2 = {
             finding("page 1 contains nonzero real value 1e-40 below the PDF/A-2/3 minimum")};
       },
       {{"PDFA1B-REAL-MINIMUM-001", kMinimum, std::nullopt}},
       1},
      {"too many objects, PDF/A-3",
       P::PdfA3b,
       [](Inputs& in) { in.limits.too_many_indirect_objects = true; },
       {{"PDFA1B-INDIRECT-OBJECT-COUNT-001", kObjectCount, std::nullopt}},
       1},
  };
  run_cases(cases, [](P profile, const Inputs& in, ValidationFailures& f) {
    validate_object_limits(profile, in.limits, in.content, f);
  });
}

// The stream failures use these fixed messages; kInlineImage is the context string from
// fill_all_streams followed by a fixed suffix.
const char* const kFilter =
    "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including LZWDecode";
const char* const kByteRange =
    "a signature /ByteRange does not cover the complete PDF except for its signature contents";
const char* const kCertificate = "a parsed PKCS#7 signature does not contain a signing certificate";
const char* const kSignerCount = "a parsed PKCS#7 signature does not contain exactly one signer";
const char* const kLzw = "a parsed stream declares the forbidden LZWDecode filter";
const char* const kXref = "the document contains an xref stream";
const char* const kHexLength =
    "a hexadecimal string contains an odd number of non-whitespace characters";
const char* const kHexCharacters = "a hexadecimal string contains a non-hexadecimal character";
const char* const kSpacing =
    "an xref subsection header does not separate its numbers with one SPACE character";
const char* const kXrefEol = "the xref keyword is not followed by exactly one EOL marker";
const char* const kObjectSyntax =
    "an indirect object header or endobj keyword has invalid PDF/A-1 spacing";
const char* const kLength = "a stream /Length does not match its raw content length";
const char* const kStreamEol = "a stream has invalid EOL markers around stream data";
const char* const kInlineImage =
    "page 3/inline image declares a filter that PDF/A-2 and PDF/A-3 do not permit";

// Each id list gets a distinct object number; has_xref_stream together with the single xref id {4,
// 0} still counts once.
void fill_all_streams(Inputs& in) {
  // A StreamFailure pairs an object id with its offending keys; the message reads "stream object
  // <number> <generation> contains <keys>".
  in.streams.external_stream_entries = {StreamFailure{{1, 0}, {"F"}}};
  in.streams.lzw_filters = {{2, 0}};
  in.streams.invalid_filters_pdfa2 = {{3, 0}};
  in.streams.xref_streams = {{4, 0}};
  in.streams.has_xref_stream = true;
  in.streams.invalid_lengths = {{5, 0}};
  in.streams.invalid_eol_markers = {{6, 0}};
  in.streams.has_odd_hex_string = true;
  in.streams.has_non_hex_character = true;
  in.streams.has_invalid_xref_subsection_spacing = true;
  in.streams.has_invalid_xref_eol = true;
  in.streams.has_invalid_indirect_object_syntax = true;
  in.streams.invalid_signature_byte_ranges = {{7, 0}};
  in.streams.invalid_signature_certificates = {{8, 0}};
  in.streams.invalid_signature_signer_counts = {{9, 0}};
  // This context string becomes the prefix of the inline-image message under PDF/A-2 and PDF/A-3.
  in.content.inline_image_invalid_filter_context = "page 3/inline image";
}

// PDF/A-1 reads external data, LZW, xref streams, hex, subsection spacing, xref EOL, object
// syntax, length and stream EOL (10 checks). PDF/A-2 replaces LZW, xref streams and subsection
// spacing with the PDF/A-2 filter list, the three signature lists and the inline-image filter (12
// checks).
TEST(FileStructureRules, StreamSafety) {
  const std::vector<Case> cases = {
      {"nothing", P::PdfA2b, nullptr, {}, 0},
      {"every list, PDF/A-1",
       P::PdfA1b,
       fill_all_streams,
       {{"PDFA1B-STREAM-EXTERNAL-DATA-001", "stream object 1 0 contains F", PdfObjectId{1, 0}},
        {"PDFA1B-STREAM-LZW-001", kLzw, PdfObjectId{2, 0}},
        {"PDFA1B-XREF-STREAM-001", kXref, PdfObjectId{4, 0}},
        {"PDFA1B-HEX-STRING-LENGTH-001", kHexLength, std::nullopt},
        {"PDFA1B-HEX-STRING-CHARACTERS-001", kHexCharacters, std::nullopt},
        {"PDFA1B-XREF-SUBSECTION-SPACING-001", kSpacing, std::nullopt},
        {"PDFA1B-XREF-EOL-001", kXrefEol, std::nullopt},
        {"PDFA1B-INDIRECT-OBJECT-SYNTAX-001", kObjectSyntax, std::nullopt},
        {"PDFA1B-STREAM-LENGTH-001", kLength, PdfObjectId{5, 0}},
        {"PDFA1B-STREAM-EOL-001", kStreamEol, PdfObjectId{6, 0}}},
       10},
      {"every list, PDF/A-2",
       P::PdfA2a,
       fill_all_streams,
       {{"PDFA1B-STREAM-EXTERNAL-DATA-001", "stream object 1 0 contains F", PdfObjectId{1, 0}},
        {"PDFA1B-STREAM-FILTER-001", kFilter, PdfObjectId{3, 0}},
        {"PDFA1B-SIGNATURE-BYTERANGE-001", kByteRange, PdfObjectId{7, 0}},
        {"PDFA1B-SIGNATURE-CERTIFICATE-001", kCertificate, PdfObjectId{8, 0}},
        {"PDFA1B-SIGNATURE-SIGNER-COUNT-001", kSignerCount, PdfObjectId{9, 0}},
        {"PDFA1B-INLINE-IMAGE-FILTER-001", kInlineImage, std::nullopt},
        {"PDFA1B-HEX-STRING-LENGTH-001", kHexLength, std::nullopt},
        {"PDFA1B-HEX-STRING-CHARACTERS-001", kHexCharacters, std::nullopt},
        {"PDFA1B-XREF-EOL-001", kXrefEol, std::nullopt},
        {"PDFA1B-INDIRECT-OBJECT-SYNTAX-001", kObjectSyntax, std::nullopt},
        {"PDFA1B-STREAM-LENGTH-001", kLength, PdfObjectId{5, 0}},
        {"PDFA1B-STREAM-EOL-001", kStreamEol, PdfObjectId{6, 0}}},
       12},
      {"two external entries",
       P::PdfA3u,
       [](Inputs& in) {
         // Keys are joined with ", " and entries with "; " in one message; the count is 2, one per
         // entry and not per key, and the object is dropped.
         in.streams.external_stream_entries = {StreamFailure{kA, {"F", "FFilter"}},
                                               StreamFailure{kB, {"F", "FFilter", "FDecodeParms"}}};
       },
       {{"PDFA1B-STREAM-EXTERNAL-DATA-001",
         "stream object 4 0 contains F, FFilter; stream object 9 2 contains F, FFilter, "
         "FDecodeParms",
         std::nullopt}},
       2},
      {"LZW under PDF/A-2 is read only through the PDF/A-2 filter list",
       P::PdfA2b,
       [](Inputs& in) { in.streams.lzw_filters = {kA}; },
       {},
       0},
      {"two invalid filters and signatures, PDF/A-3",
       P::PdfA3b,
       [](Inputs& in) {
         // The duplicate kC still counts twice and still leaves the failure without an object.
         in.streams.invalid_filters_pdfa2 = {kA, kB};
         in.streams.invalid_signature_signer_counts = {kC, kC};
       },
       {{"PDFA1B-STREAM-FILTER-001", kFilter, std::nullopt},
        {"PDFA1B-SIGNATURE-SIGNER-COUNT-001", kSignerCount, std::nullopt}},
       4},
      {"signatures and inline images, PDF/A-1",
       P::PdfA1a,
       [](Inputs& in) {
         // PDF/A-1 reads none of the signature lists, the PDF/A-2 filter list or the inline-image
         // context.
         in.streams.invalid_signature_byte_ranges = {kA};
         in.streams.invalid_signature_certificates = {kA};
         in.streams.invalid_filters_pdfa2 = {kA};
         in.content.inline_image_invalid_filter_context = "page 1/inline image";
       },
       {},
       0},
      {"xref flag without ids, PDF/A-1a",
       P::PdfA1a,
       [](Inputs& in) { in.streams.has_xref_stream = true; },
       {{"PDFA1B-XREF-STREAM-001", kXref, std::nullopt}},
       1},
      {"two xref streams, PDF/A-1b",
       P::PdfA1b,
       [](Inputs& in) {
         // Two xref ids count 2 and drop the object; a flag alone counts 1.
         in.streams.xref_streams = {kA, kB};
       },
       {{"PDFA1B-XREF-STREAM-001", kXref, std::nullopt}},
       2},
      {"xref streams, PDF/A-2",
       P::PdfA2u,
       [](Inputs& in) {
         // PDF/A-2 does not check xref streams, whether given as a flag or as ids.
         in.streams.has_xref_stream = true;
         in.streams.xref_streams = {kA};
       },
       {},
       0},
      {"hexadecimal flags from content",
       P::PdfA3a,
       [](Inputs& in) {
         // The hex flags are also read from the content summary, not only from the stream summary.
         in.content.has_odd_hex_string = true;
         in.content.has_non_hex_character = true;
       },
       {{"PDFA1B-HEX-STRING-LENGTH-001", kHexLength, std::nullopt},
        {"PDFA1B-HEX-STRING-CHARACTERS-001", kHexCharacters, std::nullopt}},
       2},
      {"odd hexadecimal string in objects and content counts once",
       P::PdfA1b,
       [](Inputs& in) {
         // Either source sets the hex-length check, but one failure and one check result when both
         // do.
         in.streams.has_odd_hex_string = true;
         in.content.has_odd_hex_string = true;
       },
       {{"PDFA1B-HEX-STRING-LENGTH-001", kHexLength, std::nullopt}},
       1},
      {"subsection spacing, PDF/A-2",
       P::PdfA2b,
       [](Inputs& in) { in.streams.has_invalid_xref_subsection_spacing = true; },
       {},
       0},
      {"three stream lengths",
       P::PdfA2b,
       [](Inputs& in) {
         // Three lengths give 3 checks and a single failure with no object.
         in.streams.invalid_lengths = {kA, kB, kC};
       },
       {{"PDFA1B-STREAM-LENGTH-001", kLength, std::nullopt}},
       3},
  };
  run_cases(cases, [](P profile, const Inputs& in, ValidationFailures& f) {
    validate_stream_safety(profile, in.streams, in.content, f);
  });
}

// Rule operations only push onto the given failures: the earlier Metadata entry stays first, and
// failed_checks also includes its push, giving 2.
TEST(FileStructureRules, FailuresAreAppendedToEarlierOnes) {
  ValidationFailures failures;
  failures.push(
      failure("PDFA1B-EARLIER-001", "an earlier failure", std::nullopt, FailureCategory::Metadata));
  HeaderSummary header = good_header();
  // Only the binary comment is missing, so PDF/A-1 adds exactly one failure.
  header.has_binary_comment = false;
  validate_header(P::PdfA1b, header, failures);
  ASSERT_EQ(failures.entries.size(), 2u);
  EXPECT_EQ(failures.entries[0].rule_id, "PDFA1B-EARLIER-001");
  EXPECT_EQ(failures.entries[1].rule_id, "PDFA1B-HEADER-BINARY-COMMENT-001");
  EXPECT_EQ(failures.failed_checks, 2u);
}

}  // namespace
}  // namespace vorn::validation
