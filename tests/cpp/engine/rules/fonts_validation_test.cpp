// The font rules over small files validated end to end under every profile.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/profiles.hpp"
#include "engine/validation.hpp"
#include "fonts/sfnt_fixtures.hpp"
#include "pdf_builder.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;
namespace sfnt = font_embedding::testing;

// One page that shows CID 3 of the Type 0 font 7 0, whose subset CIDFontType2 8 0 embeds a
// TrueType program (10 0) on /CIDToGIDMap /Identity: glyphs 1 and 2 are drawn, glyph 3 is a
// composite of them, glyph 4 was dropped. `cid_set` is the data of its /CIDSet 11 0.
std::string composite_glyph_pdf(const std::string& cid_set) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R "
                "/Resources << /Font << /F1 7 0 R >> >> >>");
  pdf.stream(5, "", "BT /F1 10 Tf 10 10 Td <0003> Tj ET");
  pdf.object(7, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Body /Encoding /Identity-H "
                "/DescendantFonts [8 0 R] >>");
  pdf.object(8, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Body /CIDSystemInfo "
                "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap "
                "/Identity /FontDescriptor 9 0 R /DW 500 >>");
  pdf.object(9, "<< /Type /FontDescriptor /FontName /ABCDEF+Body /Flags 4 /FontBBox [0 0 500 "
                "700] /ItalicAngle 0 /Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 "
                "/FontFile2 10 0 R /CIDSet 11 0 R >>");
  pdf.stream(10, "", sfnt::glyf_program({"", sfnt::triangle_glyph(), sfnt::triangle_glyph(),
                                         sfnt::composite_glyph({1, 2}), ""}));
  pdf.stream(11, "", cid_set);
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

// The CIDSet failures of a report: rule id and message.
std::vector<std::string> cid_set_failures(const std::string& bytes, P profile) {
  const auto report = validate_bytes_with_mode(bytes, profile, SafetyLimits{},
                                               ValidationMode::Exhaustive);
  EXPECT_TRUE(report) << report.error().message();
  std::vector<std::string> found;
  if (!report) return found;
  for (const auto& failure : report->failures) {
    if (failure.rule_id.ends_with("-CID-SUBSET-CIDSET-001"))
      found.push_back(failure.rule_id + ": " + failure.message);
  }
  return found;
}

// A /CIDSet names every CID the program holds, rendered or not: the glyphs a composite glyph is
// made of are held too. The control sets them; the dropped glyph 4 need be set in neither.
TEST(FontsValidation, CidSetOfTheProgramUnderEveryProfile) {
  const std::string composite_only = composite_glyph_pdf("\x10");  // CID 3
  const std::string with_components = composite_glyph_pdf("\x70");  // CIDs 1 to 3
  const struct {
    P profile;
    std::string_view family;
  } profiles[] = {{P::PdfA1b, "PDFA1B"}, {P::PdfA1a, "PDFA1B"}, {P::PdfA2b, "PDFA2B"},
                  {P::PdfA2a, "PDFA2A"}, {P::PdfA2u, "PDFA2U"}, {P::PdfA3b, "PDFA3B"},
                  {P::PdfA3a, "PDFA3A"}, {P::PdfA3u, "PDFA3U"}, {P::PdfUa1, "PDFUA1"}};
  for (const auto& [profile, family] : profiles) {
    SCOPED_TRACE(as_str(profile));
    EXPECT_EQ(cid_set_failures(composite_only, profile),
              std::vector<std::string>{std::string(family) +
                                       "-CID-SUBSET-CIDSET-001: font object 7 0 does not identify "
                                       "every CID present in its embedded font program"});
    EXPECT_EQ(cid_set_failures(with_components, profile), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vorn::validation
