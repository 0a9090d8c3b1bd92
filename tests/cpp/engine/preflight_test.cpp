/*
 * Table tests for has_preflight_failure. Each test builds a fixture PDF that declares an
 * identification and prepares it into a PdfDocument and a SyntaxSummary. It first checks that this
 * baseline passes under every listed profile. Each Mutation row is then applied to a fresh copy,
 * and the test expects failure for exactly the profiles the row names.
 */
#include "engine/evaluation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/load.hpp"
#include "engine/preparation.hpp"
#include "validation_fixture.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

// Pairs the normalized document with its syntax summary, the two inputs that has_preflight_failure
// takes.
struct Summaries {
  PdfDocument document;
  SyntaxSummary syntax;
};

// Prepares the bytes under default SafetyLimits. If preparation fails, it records a test failure
// with the error message and returns default summaries rather than dereferencing an empty result.
// with_syntax is given the same bytes again to build the syntax summary.
Summaries summaries_of(const std::string& bytes) {
  auto preparation =
      model::prepare_for_validation_without_font_summary(bytes, SafetyLimits{});
  EXPECT_TRUE(preparation) << preparation.error().message();
  if (!preparation) return {};
  return {preparation->normalized, preparation->with_syntax(bytes, SafetyLimits{})};
}

// One change to a document that passes the preflight, and the profiles for which the changed
// document fails it.
struct Mutation {
  const char* name;
  std::function<void(Summaries&)> change;
  // An empty list means the changed document must still pass for every profile under test.
  std::vector<P> failing;
};

void expect_mutations(const std::string& bytes, const std::vector<P>& profiles,
                      const std::vector<Mutation>& rows) {
  // The baseline must pass under each profile first, so that a row's failure can be attributed to
  // that row's change alone.
  const Summaries baseline = summaries_of(bytes);
  for (const P profile : profiles) {
    EXPECT_FALSE(has_preflight_failure(baseline.document, baseline.syntax, profile))
        << as_str(profile);
  }
  for (const Mutation& row : rows) {
    // Each row starts from a fresh copy of the baseline, so changes never accumulate across rows.
    Summaries changed = baseline;
    row.change(changed);
    for (const P profile : profiles) {
      const bool expected =
          std::find(row.failing.begin(), row.failing.end(), profile) != row.failing.end();
      EXPECT_EQ(has_preflight_failure(changed.document, changed.syntax, profile), expected)
          << row.name << " " << as_str(profile);
    }
  }
}

// Dereferences the optional XMP without a check. Use it only on documents that carry XMP, and not
// after a row has reset it.
XmpMetadata& xmp(Summaries& s) { return *s.document.xmp; }

TEST(Preflight, PdfATestsInOrder) {
  // Declared as 1A: a PDF/A-1b check accepts conformance A as well.
  const std::string one_a = testing::identified_pdf({testing::pdfa_identification("1", "A")});
  const std::vector<Mutation> rows = {
      {"BinaryCommentMissing",
       [](Summaries& s) { s.syntax.header.has_binary_comment = false; },
       {P::PdfA1b, P::PdfA1a}},
      {"NoTrailerIdAnywhere",
       [](Summaries& s) {
         // Both the syntax-level last id and the document's trailer id are cleared, so no trailer
         // id remains anywhere for the PDF/A-1 check to find.
         s.syntax.header.last_trailer_id.reset();
         s.document.trailer_id.reset();
       },
       {P::PdfA1b, P::PdfA1a}},
      {"LinearizedWithoutFirstId",
       [](Summaries& s) { s.syntax.header.is_linearized = true; },
       {P::PdfA1b, P::PdfA1a}},
      {"LinearizedWithDifferentIds",
       [](Summaries& s) {
         // A linearized file whose first-page id differs from the last trailer id; both PDF/A-1
         // profiles expect this to fail.
         s.syntax.header.is_linearized = true;
         s.syntax.header.has_first_linearized_trailer_id = true;
         s.syntax.header.first_linearized_trailer_id = "other";
       },
       {P::PdfA1b, P::PdfA1a}},
      {"LinearizedWithTheSameId",
       [](Summaries& s) {
         s.syntax.header.is_linearized = true;
         s.syntax.header.has_first_linearized_trailer_id = true;
         // Copying the last id makes the two ids equal, and this row expects both profiles to
         // pass.
         s.syntax.header.first_linearized_trailer_id = s.syntax.header.last_trailer_id;
       },
       {}},
      {"Encrypted", [](Summaries& s) { s.document.encrypted = true; }, {P::PdfA1b, P::PdfA1a}},
      {"NoCatalog",
       [](Summaries& s) { s.document.catalog_present = false; },
       {P::PdfA1b, P::PdfA1a}},
      {"XmpParseError",
       [](Summaries& s) { s.document.xmp_parse_error = "bad"; },
       {P::PdfA1b, P::PdfA1a}},
      {"FilteredMetadata",
       [](Summaries& s) { s.document.catalog_metadata.has_filter = true; },
       {P::PdfA1b, P::PdfA1a}},
      {"PacketBytesAttribute",
       [](Summaries& s) { xmp(s).packet_header_has_bytes = true; },
       {P::PdfA1b, P::PdfA1a}},
      {"EncodingNotUtf8IsAPdfA2Matter",
       [](Summaries& s) { xmp(s).actual_encoding_is_utf8 = false; },
       {}},
      {"InvalidPredefinedProperty",
       [](Summaries& s) { xmp(s).invalid_predefined_xmp_properties.insert("x"); },
       {P::PdfA1b, P::PdfA1a}},
      {"PrefixTestSevenIsIgnoredForPdfA1",
       [](Summaries& s) { xmp(s).identification_prefix_failed_tests = {7}; },
       {}},
      {"PartPrefixTest",
       [](Summaries& s) { xmp(s).identification_prefix_failed_tests = {4}; },
       {P::PdfA1b, P::PdfA1a}},
      {"WrongPart", [](Summaries& s) { xmp(s).pdfa_parts = {"2"}; }, {P::PdfA1b, P::PdfA1a}},
      {"PartWithLeadingZero", [](Summaries& s) { xmp(s).pdfa_parts = {"01"}; }, {}},
      {"TwoParts",
       [](Summaries& s) {
         // Even two identical part entries fail: exactly one value is accepted.
         xmp(s).pdfa_parts = {"1", "1"};
       },
       {P::PdfA1b, P::PdfA1a}},
      {"ConformanceB", [](Summaries& s) { xmp(s).pdfa_conformances = {"B"}; }, {P::PdfA1a}},
      {"ConformanceLowerCase",
       [](Summaries& s) { xmp(s).pdfa_conformances = {"a"}; },
       {P::PdfA1b, P::PdfA1a}},
      {"ConformanceTwoBytes",
       [](Summaries& s) { xmp(s).pdfa_conformances = {"AB"}; },
       {P::PdfA1b, P::PdfA1a}},
  };
  // Both profiles share these rows. ConformanceB fails only under 1a, because level B meets 1b but
  // not 1a.
  expect_mutations(one_a, {P::PdfA1b, P::PdfA1a}, rows);
  // The same document checked as PDF/A-2b fails on its part; a part-2 declaration of
  // conformance A passes as 2b, 2u and 2a alike (levels nest).
  const Summaries declared_1a = summaries_of(one_a);
  // The part is 1, so the same 1A document fails when checked as PDF/A-2b.
  EXPECT_TRUE(has_preflight_failure(declared_1a.document, declared_1a.syntax, P::PdfA2b));
  const Summaries declared_2a =
      summaries_of(testing::identified_pdf({testing::pdfa_identification("2", "A")}));
  for (const P profile : {P::PdfA2b, P::PdfA2u, P::PdfA2a})
    EXPECT_FALSE(has_preflight_failure(declared_2a.document, declared_2a.syntax, profile))
        << as_str(profile);
}

// Runs the PDF/A-2 reading of rules that PDF/A-1 treats differently: UTF-8 encoding, prefix test
// 7, the trailer id, the header and filtered metadata.
TEST(Preflight, PdfA2AndPdfA3Readings) {
  // Declared as 2U: a PDF/A-2b check accepts conformance U as well.
  const std::string two_u = testing::identified_pdf({testing::pdfa_identification("2", "U")});
  const std::vector<Mutation> rows = {
      {"EncodingNotUtf8",
       [](Summaries& s) { xmp(s).actual_encoding_is_utf8 = false; },
       {P::PdfA2b, P::PdfA2u}},
      {"PrefixTestSeven",
       [](Summaries& s) { xmp(s).identification_prefix_failed_tests = {7}; },
       {P::PdfA2b, P::PdfA2u}},
      {"DocumentIdDoesNotCount",
       [](Summaries& s) { s.syntax.header.last_trailer_id.reset(); },
       {P::PdfA2b, P::PdfA2u}},
      {"EmptyLastId",
       [](Summaries& s) { s.syntax.header.last_trailer_id = ""; },
       {P::PdfA2b, P::PdfA2u}},
      {"LinearizedWithFirstId",
       [](Summaries& s) {
         // With linearization on and a first id set, clearing the last id passes, unlike
         // DocumentIdDoesNotCount. has_first_linearized_trailer_id stays unset in this row.
         s.syntax.header.is_linearized = true;
         s.syntax.header.first_linearized_trailer_id = "first";
         s.syntax.header.last_trailer_id.reset();
       },
       {}},
      {"InvalidPdfA23Header",
       [](Summaries& s) { s.syntax.header.has_valid_pdfa23_header = false; },
       {P::PdfA2b, P::PdfA2u}},
      {"FilteredMetadataIsFine",
       [](Summaries& s) { s.document.catalog_metadata.has_filter = true; },
       {}},
      {"ConformanceA", [](Summaries& s) { xmp(s).pdfa_conformances = {"A"}; }, {}},
      {"ConformanceB", [](Summaries& s) { xmp(s).pdfa_conformances = {"B"}; }, {P::PdfA2u}},
      {"ConformanceLowerCaseU",
       [](Summaries& s) { xmp(s).pdfa_conformances = {"u"}; },
       {P::PdfA2b, P::PdfA2u}},
  };
  expect_mutations(two_u, {P::PdfA2b, P::PdfA2u}, rows);
}

// Runs the PDF/UA-1 rows on a fixture that declares pdfuaid part 1 and a dc:title.
TEST(Preflight, PdfUa1TestsInOrder) {
  const std::string ua =
      testing::identified_pdf({testing::pdfua_identification("1") + testing::dc_title("T")});
  const std::vector<Mutation> rows = {
      {"NoXmp", [](Summaries& s) { s.document.xmp.reset(); }, {P::PdfUa1}},
      {"NoIdentification",
       [](Summaries& s) { xmp(s).pdfua_identification_present = false; },
       {P::PdfUa1}},
      {"PartTwo", [](Summaries& s) { xmp(s).pdfua_parts = {"2"}; }, {P::PdfUa1}},
      {"PartWithPlus", [](Summaries& s) { xmp(s).pdfua_parts = {"+1"}; }, {}},
      {"PrefixTestFour",
       [](Summaries& s) { xmp(s).pdfua_identification_prefix_failed_tests = {4}; },
       {P::PdfUa1}},
      {"PrefixTestSixIsIgnored",
       [](Summaries& s) {
         // Prefix tests 2 and 6 failing together still pass, so neither of them affects the
         // PDF/UA-1 preflight result.
         xmp(s).pdfua_identification_prefix_failed_tests = {2, 6};
       },
       {}},
      {"EncryptedWithoutPermissions",
       [](Summaries& s) { s.document.encrypted = true; },
       {P::PdfUa1}},
      {"EncryptedWithoutAccessibilityBit",
       [](Summaries& s) {
         s.document.encrypted = true;
         // Every permission bit except 0x200 is set, and the document fails; this shows that 0x200
         // is the bit being checked.
         s.document.encryption_permissions = 0xfffffdff;
       },
       {P::PdfUa1}},
      {"EncryptedWithAccessibilityBit",
       [](Summaries& s) {
         s.document.encrypted = true;
         // Only 0x200 is set, and the document passes. Together with the two rows above,
         // encryption passes only when this bit is present in the permissions.
         s.document.encryption_permissions = 0x200;
       },
       {}},
      {"InvalidHeader",
       [](Summaries& s) { s.syntax.header.has_valid_pdfa23_header = false; },
       {P::PdfUa1}},
      {"MetadataNotXml",
       [](Summaries& s) { s.document.catalog_metadata.subtype_is_xml = false; },
       {P::PdfUa1}},
      {"FilteredMetadataIsFine",
       [](Summaries& s) { s.document.catalog_metadata.has_filter = true; },
       {}},
      {"NoTitle", [](Summaries& s) { xmp(s).dc_title_present = false; }, {P::PdfUa1}},
  };
  // Only PdfUa1 is checked, so each row's list names either that profile or nothing.
  expect_mutations(ua, {P::PdfUa1}, rows);
}

}  // namespace
}  // namespace vorn::validation
