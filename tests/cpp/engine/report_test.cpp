/*
 * Checks how validation::finish_report turns a profile, a document summary and the collected
 * ValidationFailures into a ValidationReport, and how display_text and json_text render it. Golden
 * strings fix the exact output. Rule ids are renamed into the profile's family, sorted by their
 * bytes with equal ids kept in push order, and counted once per distinct id against the profile's
 * rule total. The check counter also counts aggregated findings and saturates. The JSON form
 * replaces ill-formed UTF-8 with U+FFFD and escapes control characters; with_source adds a leading
 * "file" member.
 */
#include "engine/report.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/json.hpp"

namespace vorn {
namespace {

using P = ValidationProfile;
using C = FailureCategory;

// Fills only version, page count and object count, the fields the "Document:" line prints.
PdfDocument summary(std::string version, std::uint64_t pages, std::uint64_t objects) {
  PdfDocument document;
  document.version = std::move(version);
  document.page_count = pages;
  document.object_count = objects;
  return document;
}

// By default a failure has no object and the Conformance category.
ValidationFailure fail(std::string rule, std::string message,
                       std::optional<PdfObjectId> object = std::nullopt,
                       C category = C::Conformance) {
  return ValidationFailure{std::move(rule), std::move(message), object, category};
}

// Pushes entries in the order given. That order is what the stable sort in finish_report keeps
// among equal ids.
ValidationFailures pushed(std::vector<ValidationFailure> entries) {
  ValidationFailures failures;
  for (ValidationFailure& entry : entries) failures.push(std::move(entry));
  return failures;
}

std::vector<std::string> rule_ids(const ValidationReport& report) {
  std::vector<std::string> ids;
  for (const ValidationFailure& failure : report.failures) ids.push_back(failure.rule_id);
  return ids;
}

TEST(FinishReport, CompliantReportGolden) {
  const ValidationReport report =
      validation::finish_report(P::PdfA1b, summary("1.4", 2, 17), ValidationFailures{})
          .with_source("/data/in.pdf");
  EXPECT_TRUE(report.is_compliant);
  // ValidationCounts reads {total, passed, failed}, like the JSON "rules" object: all 134 PDF/A-1b
  // rules pass.
  EXPECT_EQ(report.rules, (ValidationCounts{134, 134, 0}));
  EXPECT_EQ(report.checks.failed, 0u);
  EXPECT_EQ(display_text(report),
            "PDF/A validation\n"
            "Profile: PDF/A-1b\n"
            "Result: no failures in implemented checks\n"
            "Rules: 134 passed, 0 failed, 134 total\n"
            "Checks: 0 failed\n"
            "Document: PDF 1.4, 2 page(s), 17 object(s)\n");
  // Members come in a fixed order (file, profile, compliant, rules, checks, failures), and the
  // source path appears exactly as given.
  EXPECT_EQ(
      json_text(report),
      R"({"file":"/data/in.pdf","profile":"1b","compliant":true,)"
      R"("rules":{"total":134,"passed":134,"failed":0},"checks":{"failed":0},"failures":[]})");
}

TEST(FinishReport, FailingPdfA3uReportGolden) {
  // Ids from the 1b and 1a families are renamed into the 3U family. The PDFUA1 id keeps its name.
  ValidationFailures failures = pushed({
      fail("PDFA1B-XMP-001", "XMP \"title\" is missing", PdfObjectId{7, 0}, C::Metadata),
      fail("PDFA1B-FONT-EMBED-001", "page 1/Font /F1: font is not embedded", PdfObjectId{12, 3}),
      fail("PDFA1A-STRUCT-001", "catalog has no MarkInfo"),
      fail("PDFA1B-FONT-EMBED-001", "page 2/Font /F2: font is not embedded", PdfObjectId{14, 0}),
      fail("PDFUA1-LANG-001", "caf\u00e9\tline\\end"),
  });
  // An aggregated rule adds its findings to the check count.
  validation::aggregate_failures({{PdfObjectId{9, 0}, "page 1: uses DeviceRGB"},
                                  {PdfObjectId{9, 0}, "page 1: uses DeviceRGB"}},
                                 "PDFA1B-COLOR-DEVICE-001", failures);
  // The source path holds a lone 0xE9 byte, which is not UTF-8, followed by a well-formed é. The
  // display text never shows the path; the JSON replaces the lone byte with U+FFFD.
  const ValidationReport report =
      validation::finish_report(P::PdfA3u, summary("1.7", 3, 240), std::move(failures))
          .with_source("/tmp/r\xe9sum\xc3\xa9.pdf");

  EXPECT_FALSE(report.is_compliant);
  // Distinct ids after renaming are COLOR-DEVICE, FONT-EMBED (twice, counted once), STRUCT, XMP
  // and PDFUA1-LANG: 5 failed, 148 − 5 = 143 passed. Checks: 5 pushed failures + 2 aggregated
  // findings = 7.
  EXPECT_EQ(report.rules, (ValidationCounts{148, 143, 5}));
  EXPECT_EQ(report.checks.failed, 7u);
  // Lines are sorted by id bytes, so PDFUA1 follows every PDFA3U id. The two identical DeviceRGB
  // findings print as one line, and tab and backslash are printed unescaped.
  EXPECT_EQ(
      display_text(report),
      "PDF/A validation\n"
      "Profile: PDF/A-3u\n"
      "Result: failed\n"
      "Rules: 143 passed, 5 failed, 148 total\n"
      "Checks: 7 failed\n"
      "Document: PDF 1.7, 3 page(s), 240 object(s)\n"
      "[PDFA3U-COLOR-DEVICE-001] Conformance: page 1: uses DeviceRGB (object 9 0)\n"
      "[PDFA3U-FONT-EMBED-001] Conformance: page 1/Font /F1: font is not embedded (object 12 3)\n"
      "[PDFA3U-FONT-EMBED-001] Conformance: page 2/Font /F2: font is not embedded (object 14 0)\n"
      "[PDFA3U-STRUCT-001] Conformance: catalog has no MarkInfo\n"
      "[PDFA3U-XMP-001] Metadata: XMP \"title\" is missing (object 7 0)\n"
      "[PDFUA1-LANG-001] Conformance: caf\u00e9\tline\\end\n");
  // In JSON the tab becomes \t and the backslash \\, é stays as UTF-8, a missing object is null,
  // and the category is lower-case.
  EXPECT_EQ(
      json_text(report),
      "{\"file\":\"/tmp/r\uFFFDsum\u00e9.pdf\",\"profile\":\"3u\",\"compliant\":false,"
      R"("rules":{"total":148,"passed":143,"failed":5},"checks":{"failed":7},"failures":[)"
      R"({"rule":"PDFA3U-COLOR-DEVICE-001","message":"page 1: uses DeviceRGB",)"
      R"("object_id":{"object_number":9,"generation":0},"category":"conformance"},)"
      R"({"rule":"PDFA3U-FONT-EMBED-001","message":"page 1/Font /F1: font is not embedded",)"
      R"("object_id":{"object_number":12,"generation":3},"category":"conformance"},)"
      R"({"rule":"PDFA3U-FONT-EMBED-001","message":"page 2/Font /F2: font is not embedded",)"
      R"("object_id":{"object_number":14,"generation":0},"category":"conformance"},)"
      R"({"rule":"PDFA3U-STRUCT-001","message":"catalog has no MarkInfo","object_id":null,"category":"conformance"},)"
      R"({"rule":"PDFA3U-XMP-001","message":"XMP \"title\" is missing",)"
      R"("object_id":{"object_number":7,"generation":0},"category":"metadata"},)"
      "{\"rule\":\"PDFUA1-LANG-001\",\"message\":\"caf\u00e9\\tline\\\\end\",\"object_id\":null,"
      R"("category":"conformance"}]})");
}

TEST(FinishReport, ByteBufferReportGolden) {
  ValidationFailures failures =
      pushed({fail("PDFUA1-DOC-TITLE-001", "document has no dc:title", std::nullopt, C::Metadata)});
  const ValidationReport report =
      validation::finish_report(P::PdfUa1, summary("2.0", 0, 5), std::move(failures));
  // A report built from bytes has no source until with_source sets one.
  EXPECT_FALSE(report.source.has_value());
  // The same report for a file differs only by its leading "file" member.
  const ValidationReport for_file = report.with_source("in.pdf");
  // substr(1) drops the opening brace, so the rest must equal the file report after its inserted
  // "file" member.
  EXPECT_EQ(json_text(for_file), R"({"file":"in.pdf",)" + json_text(report).substr(1));
  EXPECT_EQ(display_text(for_file), display_text(report));
  // The heading reads "PDF/UA validation" for the UA profile, where the PDF/A profiles show "PDF/A
  // validation".
  EXPECT_EQ(display_text(report),
            "PDF/UA validation\n"
            "Profile: PDF/UA-1\n"
            "Result: failed\n"
            "Rules: 103 passed, 1 failed, 104 total\n"
            "Checks: 1 failed\n"
            "Document: PDF 2.0, 0 page(s), 5 object(s)\n"
            "[PDFUA1-DOC-TITLE-001] Metadata: document has no dc:title\n");
  EXPECT_EQ(json_text(report),
            R"({"profile":"ua1","compliant":false,"rules":{"total":104,"passed":103,"failed":1},)"
            R"("checks":{"failed":1},"failures":[{"rule":"PDFUA1-DOC-TITLE-001",)"
            R"("message":"document has no dc:title","object_id":null,"category":"metadata"}]})");
}

// Only the exact prefixes "PDFA1B-" and "PDFA1A-" are renamed, and only under part 2 and 3
// profiles. Ids under 1a, 1b and ua1 keep their names. So do ids without the dash, with extra
// letters, in lower case, or already in the target family. "PDFA1B-" alone still becomes
// "PDFA3A-".
TEST(FinishReport, FamilyRenaming) {
  struct Case {
    P profile;
    std::string_view rule;
    std::string_view expected;
  };
  const Case cases[] = {
      {P::PdfA3u, "PDFA1B-XMP-001", "PDFA3U-XMP-001"},
      {P::PdfA2b, "PDFA1A-STRUCT-001", "PDFA2B-STRUCT-001"},
      {P::PdfA2a, "PDFA1B-ICCBased-CMYK-OVERPRINT-001", "PDFA2A-ICCBased-CMYK-OVERPRINT-001"},
      {P::PdfA3a, "PDFA1B-", "PDFA3A-"},
      {P::PdfA1a, "PDFA1B-XMP-001", "PDFA1B-XMP-001"},
      {P::PdfA1b, "PDFA1A-STRUCT-001", "PDFA1A-STRUCT-001"},
      {P::PdfUa1, "PDFA1B-XMP-001", "PDFA1B-XMP-001"},
      {P::PdfUa1, "PDFUA1-LANG-001", "PDFUA1-LANG-001"},
      {P::PdfA3u, "PDFUA1-LANG-001", "PDFUA1-LANG-001"},
      {P::PdfA2u, "PDFA1B", "PDFA1B"},
      {P::PdfA2u, "PDFA1BX-XMP-001", "PDFA1BX-XMP-001"},
      {P::PdfA2u, "pdfa1b-xmp-001", "pdfa1b-xmp-001"},
      {P::PdfA2u, "PDFA2B-XMP-001", "PDFA2B-XMP-001"},
      {P::PdfA2u, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(as_str(c.profile)) + " " + std::string(c.rule));
    EXPECT_EQ(validation::remap_local_rule_id(c.rule, c.profile), c.expected);
    // finish_report must apply the same renaming as remap_local_rule_id.
    const ValidationReport report = validation::finish_report(
        c.profile, PdfDocument{}, pushed({fail(std::string(c.rule), "m")}));
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].rule_id, c.expected);
  }
}

TEST(FinishReport, SortsStablyByBytesAndKeepsRepeats) {
  const ValidationReport report =
      validation::finish_report(P::PdfA1b, PdfDocument{},
                                pushed({fail("PDFA1B-IMAGE-BPC-001", "first image"),
                                        fail("PDFA1B-ICCBased-CMYK-OVERPRINT-001", "cmyk"),
                                        fail("PDFA1B-IMAGE-BPC-001", "second image"),
                                        fail("PDFA1B-ICCBASED-COMPONENTS-001", "components"),
                                        fail("PDFA1B-IMAGE-BPC-001", "first image")}));
  // Byte order puts "ICCBASED" before "ICCBased" because 'A' (0x41) sorts below 'a' (0x61). The
  // three IMAGE-BPC entries keep their push order, exact repeat included.
  EXPECT_EQ(rule_ids(report),
            (std::vector<std::string>{"PDFA1B-ICCBASED-COMPONENTS-001",
                                      "PDFA1B-ICCBased-CMYK-OVERPRINT-001", "PDFA1B-IMAGE-BPC-001",
                                      "PDFA1B-IMAGE-BPC-001", "PDFA1B-IMAGE-BPC-001"}));
  EXPECT_EQ(report.failures[2].message, "first image");
  EXPECT_EQ(report.failures[3].message, "second image");
  EXPECT_EQ(report.failures[4].message, "first image");
  // Three distinct ids fail, so 134 − 3 = 131 pass, while all 5 failures count as checks.
  EXPECT_EQ(report.rules, (ValidationCounts{134, 131, 3}));
  EXPECT_EQ(report.checks.failed, 5u);
}

TEST(FinishReport, IdentifiersMergedByRenamingCountOnce) {
  // Under PDF/A-1a both families stay apart; under PDF/A-2a they become one identifier and
  // keep the order in which the rules produced them.
  const auto failures = [] {
    return pushed({fail("PDFA1B-X-001", "from b"), fail("PDFA1A-X-001", "from a")});
  };
  // Under 1a, PDFA1A sorts before PDFA1B and the two ids count as 2 failed rules.
  const ValidationReport level_1 = validation::finish_report(P::PdfA1a, PdfDocument{}, failures());
  EXPECT_EQ(rule_ids(level_1), (std::vector<std::string>{"PDFA1A-X-001", "PDFA1B-X-001"}));
  EXPECT_EQ(level_1.rules.failed, 2u);
  const ValidationReport level_2 = validation::finish_report(P::PdfA2a, PdfDocument{}, failures());
  // Both become PDFA2A-X-001. The stable sort keeps "from b" first, and one failed rule leaves 154
  // − 1 = 153 passed.
  EXPECT_EQ(rule_ids(level_2), (std::vector<std::string>{"PDFA2A-X-001", "PDFA2A-X-001"}));
  EXPECT_EQ(level_2.failures[0].message, "from b");
  EXPECT_EQ(level_2.rules, (ValidationCounts{154, 153, 1}));
}

TEST(FinishReport, PassedNeverBelowZeroAndChecksSaturate) {
  ValidationFailures failures;
  // Pushes 110 distinct ids, more than the 104 rules of ua1.
  for (int i = 0; i < 110; ++i) failures.push(fail(fmt::format("PDFUA1-T-{:03}", i), "m"));
  // Starts the counter at its maximum, so adding the 110 failures must not wrap around.
  failures.failed_checks = UINT64_MAX;
  const ValidationReport report =
      validation::finish_report(P::PdfUa1, PdfDocument{}, std::move(failures));
  // Passed is clamped at 0 instead of wrapping, even though failed (110) exceeds the total.
  EXPECT_EQ(report.rules, (ValidationCounts{104, 0, 110}));
  EXPECT_EQ(report.checks.failed, UINT64_MAX);
  // Both renderings print the saturated counter in full decimal.
  EXPECT_NE(display_text(report).find("Checks: 18446744073709551615 failed\n"), std::string::npos);
  EXPECT_NE(json_text(report).find(R"("checks":{"failed":18446744073709551615})"),
            std::string::npos);
}

// The "(object N G)" suffix appears only when an object is set; the largest number and generation
// print in full.
TEST(FailureLine, ObjectPartOnlyWithAnObject) {
  EXPECT_EQ(display_text(fail("PDFA1B-A-001", "msg", PdfObjectId{7, 0})),
            "[PDFA1B-A-001] Conformance: msg (object 7 0)");
  EXPECT_EQ(display_text(fail("PDFA1B-A-001", "msg", PdfObjectId{4294967295u, 65535}, C::Metadata)),
            "[PDFA1B-A-001] Metadata: msg (object 4294967295 65535)");
  EXPECT_EQ(display_text(fail("PDFA1B-A-001", "msg")), "[PDFA1B-A-001] Conformance: msg");
}

TEST(JsonReport, IllFormedTextBecomesReplacementCharacters) {
  // One U+FFFD per maximal ill-formed subsequence.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\xff"
       "b",
       "a\uFFFDb"},
      {"\xe2\x82", "\uFFFD"},  // truncated three-byte sequence
      {"\xe2\x82"
       "A",
       "\uFFFDA"},
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xf0\x9f\x98", "\uFFFD"},                        // truncated four-byte sequence
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xc0\xaf", "\uFFFD\uFFFD"},                      // overlong
      {"\xef\xbf\xbd\xf0\x9f\x98\x80", "\uFFFD\U0001F600"},
      {"plain", "plain"},
  };
  // Each case is checked both through well_formed_utf8 and through the report's JSON "file"
  // member. A well-formed U+FFFD in the input passes through unchanged.
  for (const auto& [raw, fixed] : cases) {
    EXPECT_EQ(well_formed_utf8(raw), fixed);
    ValidationReport report =
        validation::finish_report(P::PdfA1b, PdfDocument{}, ValidationFailures{});
    // Sets source directly rather than through with_source.
    report.source = std::string(raw);
    EXPECT_EQ(report.json_report().file, std::string(fixed));
  }
}

TEST(JsonReport, EscapesAndStaysValidUtf8) {
  // The explicit length of 17 keeps the embedded NUL byte that a C string would end at.
  ValidationFailures failures =
      pushed({fail("PDFA1B-A-001", std::string("q\"b\\s/\x01\x1f\x7f\n\r\t\b\f\0x\xff", 17))});
  const std::string text =
      json_text(validation::finish_report(P::PdfA1b, PdfDocument{}, std::move(failures)));
  EXPECT_NE(text.find(R"("message":"q\"b\\s/\u0001\u001f)"
                      "\x7f"
                      R"(\n\r\t\b\f\u0000x)"
                      "\uFFFD\""),
            std::string::npos)
      << text;
  // The JSON text is a single line, because the newline inside the message is escaped.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded());
  // Round trip: 17 input bytes, with the 1-byte 0xFF replaced by the 3 bytes of U+FFFD, gives 19
  // bytes.
  EXPECT_EQ(parsed["failures"][0]["message"].get<std::string>(),
            std::string("q\"b\\s/\x01\x1f\x7f\n\r\t\b\f\0x\uFFFD", 19));
}

TEST(JsonReport, OptionalMembersOfTheFormat) {
  JsonValidationReport json;
  json.error = JsonError{JsonErrorKind::Operational, "PDFA1B-X-001", "could not read"};
  // A default report has a null profile, is not compliant and has no failures. Unset rules and
  // checks are left out, and error comes last.
  EXPECT_EQ(json_text(json),
            R"({"profile":null,"compliant":false,"failures":[],)"
            R"("error":{"kind":"operational","rule":"PDFA1B-X-001","message":"could not read"}})");
  json.error->kind = JsonErrorKind::Parser;
  EXPECT_NE(json_text(json).find(R"("kind":"parser")"), std::string::npos);

  // A finished report never carries an error and always carries its counters.
  const JsonValidationReport finished =
      validation::finish_report(P::PdfA2b, PdfDocument{}, ValidationFailures{}).json_report();
  // A finished report has no error and no file without a source, and carries zero check counts.
  EXPECT_FALSE(finished.error.has_value());
  EXPECT_FALSE(finished.file.has_value());
  EXPECT_EQ(finished.profile, P::PdfA2b);
  EXPECT_EQ(finished.rules, (ValidationCounts{144, 144, 0}));
  EXPECT_EQ(finished.checks, ValidationCheckCounts{});
}

}  // namespace
}  // namespace vorn
