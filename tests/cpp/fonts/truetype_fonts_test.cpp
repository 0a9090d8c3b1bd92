// The encoding and cmap rules of TrueType font dictionaries, and the rendered-glyph and width
// passes over simple embedded TrueType fonts.

#include "fonts/truetype_fonts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fonts/font_inspection.hpp"
#include "fonts/sfnt_fixtures.hpp"
#include "pdf_builder.hpp"

namespace vorn::font_embedding {
namespace {

using testing::be16;
using testing::be32;
using testing::cmap_table;
using testing::format0;
using testing::format4;
using testing::sfnt;

// The findings of font object 12 0, a TrueType font with the program as object 30, that shows
// `shown` in one text-showing operation in rendering mode `mode`.
FontEmbeddingSummary inspect_font(const std::string& font, const std::string& program,
                                  const std::string& shown = "A", std::int64_t mode = 0) {
  // Assembles the smallest document the inspector accepts: a catalog, an empty page tree, the
  // program as stream 30, and font 12 0 with `font` appended after /BaseFont /F. Callers therefore
  // supply /Encoding, /FontDescriptor and /Widths as raw dictionary text.
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // The descriptors in these tests point here through /FontFile2 30 0 R, so the stream is read as
  // an embedded TrueType program.
  pdf.stream(30, "", program);
  pdf.object(12, "<< /Type /Font /Subtype /TrueType /BaseFont /F " + font + " >>");
  pdf.finish_with_table("/Root 1 0 R");
  const auto document = platform::ReaderDocument::load(pdf.bytes(), {false, 1 << 20});
  EXPECT_TRUE(document.has_value());
  // No content stream is executed; the summary is filled by hand as if one text-showing operation
  // had used font 12 0.
  ContentExecutionSummary execution;
  const PdfObjectId id{12, 0};
  // The label "font object 12 0" opens every failure description the tests compare. In mode 3 the
  // shown bytes are empty while the text run still carries `shown`; the invisible-text case
  // expects no visible .notdef failure but one PDF/UA-1 failure from this.
  execution.fonts.push_back({ResourceKey::indirect(id),
                             platform::PdfObject::reference(id),
                             "font object 12 0",
                             mode,
                             content_support::ShownBytes(mode == 3 ? "" : shown),
                             {FontTextRun{shown, false, std::nullopt, std::nullopt, 1}},
                             {},
                             {}});
  // A failed inspection is already reported by EXPECT_TRUE. Returning an empty summary lets the
  // caller's checks run and fail rather than stopping the test.
  auto summary = inspect(*document, execution, {}, SafetyLimits{}, InspectionNeed::Required);
  EXPECT_TRUE(summary.has_value());
  return summary ? *summary : FontEmbeddingSummary{};
}

// Each case lists which failure lists come out non-empty, so a case also fails when an unexpected
// list is filled.
TEST(TrueTypeFonts, SymbolicAndNonSymbolicRules) {
  // The tables FreeType needs to open a TrueType program of one empty glyph, and a cmap.
  const std::string head = be32(0x10000) + be32(0x10000) + be32(0) + be32(0x5F0F3CF5) + be16(0) +
                           be16(1000) + std::string(16, '\0') + std::string(8, '\0') + be16(0) +
                           be16(3) + be16(2) + be16(0) + be16(0);
  // The last field is numberOfHMetrics, 1 here, matching the single hmtx entry.
  const std::string hhea = be32(0x10000) + std::string(30, '\0') + be16(1);
  // maxp version 1.0 with numGlyphs 1, padded with zeros to 32 bytes.
  const std::string maxp = be32(0x10000) + be16(1) + std::string(26, '\0');
  // Only the cmap differs between cases. loca holds two short zero offsets, so glyph 0 has an
  // empty span in an empty glyf.
  const auto program =
      [&](const std::vector<std::tuple<unsigned, unsigned, std::string>>& records) {
        return sfnt({{"cmap", cmap_table(records)},
                     {"head", head},
                     {"hhea", hhea},
                     {"maxp", maxp},
                     {"hmtx", be16(500) + be16(0)},
                     {"loca", be16(0) + be16(0)},
                     {"glyf", ""}});
      };
  // Descriptor flag 4 is the Symbolic bit and 32 the Nonsymbolic bit of the PDF font flags.
  const std::string symbolic = "/FontDescriptor << /Flags 4 /FontFile2 30 0 R >>";
  const std::string plain = "/FontDescriptor << /Flags 32 /FontFile2 30 0 R >>";
  // The `lists` field gives the expected non-empty lists in the order of the `lists` table below,
  // because whole vectors are compared.
  struct Case {
    const char* name;
    std::string font;
    std::string program;
    std::vector<std::string> lists;
  };
  // A symbolic font passes with one (3,0) subtable, fails with more, and adds the PDF/A-2 list
  // only when (3,0) is absent. A non-symbolic WinAnsi font needs (3,1). A /Differences name
  // outside the Latin set, alpha, fills only the base list, uni0041 fills all three, and null
  // /Differences passes.
  const Case cases[] = {
      {"symbolic, one (3,0)", symbolic, program({{3, 0, format0(1, 1)}}), {}},
      {"symbolic, (1,0) and (3,0)",
       symbolic,
       program({{1, 0, format0(1, 1)}, {3, 0, format0(1, 1)}}),
       {"invalid_symbolic_truetype_cmaps"}},
      {"symbolic, two without (3,0)",
       symbolic,
       program({{1, 0, format0(1, 1)}, {3, 1, format0(1, 1)}}),
       {"invalid_symbolic_truetype_cmaps", "invalid_symbolic_truetype_cmaps_pdfa2"}},
      {"symbolic with an encoding name",
       "/Encoding /WinAnsiEncoding " + symbolic,
       program({{3, 0, format0(1, 1)}}),
       {"invalid_symbolic_truetype_encodings"}},
      {"symbolic with Differences only",
       "/Encoding << /Differences [1 /a] >> " + symbolic,
       program({{3, 0, format0(1, 1)}}),
       {}},
      {"non-symbolic, no subtable",
       "/Encoding /WinAnsiEncoding " + plain,
       program({}),
       {"invalid_nonsymbolic_truetype_encodings_pdfua1", "invalid_nonsymbolic_truetype_cmaps"}},
      {"non-symbolic, (3,0) alone",
       "/Encoding /WinAnsiEncoding " + plain,
       program({{3, 0, format0(1, 1)}}),
       {"invalid_nonsymbolic_truetype_encodings_pdfua1", "invalid_nonsymbolic_truetype_cmaps"}},
      {"non-symbolic, (3,0) and (3,1)",
       "/Encoding /WinAnsiEncoding " + plain,
       program({{3, 0, format0(1, 1)}, {3, 1, format4(0x20, 0x7E, 0)}}),
       {}},
      {"non-symbolic, MacExpert",
       "/Encoding /MacExpertEncoding " + plain,
       program({{3, 1, format4(0x20, 0x7E, 0)}}),
       {"invalid_nonsymbolic_truetype_encodings", "invalid_nonsymbolic_truetype_encodings_pdfa2",
        "invalid_nonsymbolic_truetype_encodings_pdfua1"}},
      {"known Differences",
       "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /space /alpha] >> " + plain,
       program({{3, 1, format4(0x20, 0x7E, 0)}}),
       {"invalid_nonsymbolic_truetype_encodings"}},
      {"unknown Differences",
       "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /uni0041] >> " + plain,
       program({{3, 1, format4(0x20, 0x7E, 0)}}),
       {"invalid_nonsymbolic_truetype_encodings", "invalid_nonsymbolic_truetype_encodings_pdfa2",
        "invalid_nonsymbolic_truetype_encodings_pdfua1"}},
      {"null Differences",
       "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences null >> " + plain,
       program({{3, 1, format4(0x20, 0x7E, 0)}}),
       {}},
  };
  // Pointers to members let one loop read each list by name; this order fixes the order of
  // `filled`.
  const std::vector<std::pair<std::string, std::vector<RuleFailure> FontEmbeddingSummary::*>>
      lists = {
          {"invalid_nonsymbolic_truetype_encodings",
           &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings},
          {"invalid_nonsymbolic_truetype_encodings_pdfa2",
           &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings_pdfa2},
          {"invalid_nonsymbolic_truetype_encodings_pdfua1",
           &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings_pdfua1},
          {"invalid_nonsymbolic_truetype_cmaps",
           &FontEmbeddingSummary::invalid_nonsymbolic_truetype_cmaps},
          {"invalid_symbolic_truetype_encodings",
           &FontEmbeddingSummary::invalid_symbolic_truetype_encodings},
          {"invalid_symbolic_truetype_cmaps",
           &FontEmbeddingSummary::invalid_symbolic_truetype_cmaps},
          {"invalid_symbolic_truetype_cmaps_pdfa2",
           &FontEmbeddingSummary::invalid_symbolic_truetype_cmaps_pdfa2},
      };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary = inspect_font(c.font, c.program);
    std::vector<std::string> filled;
    for (const auto& [name, list] : lists) {
      if (!(summary.*list).empty()) filled.push_back(name);
    }
    EXPECT_EQ(filled, c.lists);
  }
  // The description counts subtables: the two records here give "2 cmap subtables".
  const auto counted =
      inspect_font(symbolic, program({{1, 0, format0(1, 1)}, {3, 0, format0(1, 1)}}));
  EXPECT_EQ(
      counted.invalid_symbolic_truetype_cmaps.front().description,
      "font object 12 0 is symbolic but its embedded TrueType program contains 2 cmap subtables");
  // An empty record list gives a cmap with zero subtables, which the message reports along with
  // the missing Microsoft Symbol cmap.
  const auto none = inspect_font("/Encoding /WinAnsiEncoding " + plain, program({}));
  EXPECT_EQ(none.invalid_nonsymbolic_truetype_cmaps.front().description,
            "font object 12 0 is non-symbolic but its embedded TrueType program has 0 cmap "
            "subtables and no Microsoft "
            "Symbol cmap");
}

// A program of two glyphs whose (3,1) cmap maps A to glyph 1, B to glyph 5 (beyond the two
// glyphs) and C to nothing; unitsPerEm 2048, glyph 1 advances 1229 (600.098 in text space).
std::string two_glyph_program() {
  // unitsPerEm 2048 sits at byte 18, and indexToLocFormat is 0, so loca holds short offsets.
  const std::string head = be32(0x10000) + be32(0x10000) + be32(0) + be32(0x5F0F3CF5) + be16(0) +
                           be16(2048) + std::string(24, '\0') + be16(0) + be16(3) + be16(2) +
                           be16(0) + be16(0);
  // Format 4 with three segments (segCountX2 6). A and B each form a one-code segment; idDelta
  // modulo 65536 gives 0x41 + (1 - 0x41) = 1 and 0x42 + (5 - 0x42) = 5. C, 0x43, falls into the
  // closing segment, whose start 0xFFFF lies above it, so C maps to no glyph.
  const std::string cmap = be16(4) + be16(40) + be16(0) + be16(6) + be16(0) + be16(0) + be16(0) +
                           be16(0x41) + be16(0x42) + be16(0xFFFF) + be16(0) + be16(0x41) +
                           be16(0x42) + be16(0xFFFF) + be16((1 - 0x41) & 0xFFFF) +
                           be16((5 - 0x42) & 0xFFFF) + be16(1) + be16(0) + be16(0) + be16(0);
  // Glyph 1 advances 1229 units: 1229 * 1000 / 2048 = 600.098 in text space. loca's three zero
  // offsets give both glyphs empty spans.
  return sfnt({{"cmap", cmap_table({{3, 1, cmap}})},
               {"head", head},
               {"hhea", be32(0x10000) + std::string(30, '\0') + be16(2)},
               {"maxp", be32(0x10000) + be16(2) + std::string(26, '\0')},
               {"hmtx", be16(500) + be16(0) + be16(1229) + be16(0)},
               {"loca", be16(0) + be16(0) + be16(0)},
               {"glyf", ""}});
}

TEST(TrueTypeFonts, RenderedGlyphsAndWidths) {
  const std::string program = two_glyph_program();
  const std::string descriptor = "/FontDescriptor << /Flags 32 /FontFile2 30 0 R >>";
  // With ABCA shown, A's /Widths entry of 600 is close enough to 600.098 for no width failure. B
  // reaches glyph 5, beyond the two glyphs, and C no glyph: each is reported once as missing, and
  // only C adds the .notdef failure.
  const auto close = inspect_font(
      "/Encoding /WinAnsiEncoding /FirstChar 65 /Widths [600 0 0] " + descriptor, program, "ABCA");
  EXPECT_TRUE(close.inconsistent_truetype_widths.empty());
  EXPECT_EQ(close.missing_truetype_glyphs,
            (std::vector<RuleFailure>{
                {PdfObjectId{12, 0},
                 "font object 12 0 has no embedded TrueType glyph for rendered byte 66"},
                {PdfObjectId{12, 0},
                 "font object 12 0 has no embedded TrueType glyph for rendered byte 67"}}));
  EXPECT_EQ(close.notdef_glyphs,
            (std::vector<RuleFailure>{
                {PdfObjectId{12, 0},
                 "font object 12 0 references the .notdef glyph for a rendered byte"}}));
  // 598 against 600.098 is reported, both printed with three decimals.
  const auto off = inspect_font(
      "/Encoding /WinAnsiEncoding /FirstChar 65 /Widths [598] " + descriptor, program, "A");
  EXPECT_EQ(off.inconsistent_truetype_widths,
            (std::vector<RuleFailure>{{PdfObjectId{12, 0},
                                       "font object 12 0 has rendered byte 65 width 600.098 in its "
                                       "embedded TrueType program but 598.000 in /Widths"}}));
  // StandardEncoding is judged elsewhere: this pass skips the font.
  const auto skipped = inspect_font(
      "/Encoding /StandardEncoding /FirstChar 65 /Widths [598] " + descriptor, program, "C");
  // Byte 67 would be missing under WinAnsiEncoding, yet here no failure appears.
  EXPECT_TRUE(skipped.missing_truetype_glyphs.empty());
}

// A code of a TrueType font that reaches no glyph of its program through the cmap shows .notdef,
// in visible text (the TrueType pass and the .notdef pass report it once) and for PDF/UA-1 in any
// text-showing operation, whatever its rendering mode.
TEST(TrueTypeFonts, CodesThatReachNoGlyphShowNotdef) {
  const std::string program = two_glyph_program();
  const std::string plain = "/FontDescriptor << /Flags 32 /FontFile2 30 0 R >>";
  // notdef counts failures for visible text and notdef_pdfua1 for any rendering mode. Several
  // unmapped bytes, as in ACC, still yield one failure.
  struct Case {
    const char* name;
    std::string font;
    std::string shown;
    std::int64_t mode;
    std::size_t notdef;
    std::size_t notdef_pdfua1;
  } cases[] = {
      {"non-symbolic: C has no glyph", "/Encoding /WinAnsiEncoding " + plain, "ACC", 0, 1, 1},
      {"symbolic: C has no glyph", "/FontDescriptor << /Flags 4 /FontFile2 30 0 R >>", "AC", 0, 1,
       1},
      {"invisible text", "/Encoding /WinAnsiEncoding " + plain, "AC", 3, 0, 1},
      {"every code has a glyph", "/Encoding /WinAnsiEncoding " + plain, "A", 0, 0, 0},
      {"a glyph beyond the program is missing, not .notdef", "/Encoding /WinAnsiEncoding " + plain,
       "B", 0, 0, 0},
      {"/Differences names .notdef for a code with a glyph",
       "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /.notdef] >> " + plain, "A",
       0, 1, 1},
      {"an encoding the glyph checks do not follow", "/Encoding /StandardEncoding " + plain, "AC",
       0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary = inspect_font(c.font, program, c.shown, c.mode);
    EXPECT_EQ(summary.notdef_glyphs.size(), c.notdef);
    EXPECT_EQ(summary.notdef_glyphs_pdfua1.size(), c.notdef_pdfua1);
  }
}

}  // namespace
}  // namespace vorn::font_embedding
