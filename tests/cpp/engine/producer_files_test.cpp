// Files that real producers wrote (tests/fixtures/producers, made by make_producer_fixtures.py
// from small sources): Ghostscript, LibreOffice, pdfLaTeX with pdfx, WeasyPrint 70, Typst 0.15 and
// TeX Live 2022's \DocumentMetadata (pdfTeX, LuaTeX, XeTeX, Pandoc). Each file is validated under
// the profiles it declares (and the levels its level meets), and exactly the rules its producer
// really breaks fire: no other rule, and each listed one. Every listed rule names the evidence in
// the file (objects as qpdf --show-object shows them) and the clause it breaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/profiles.hpp"
#include "engine/validation.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

struct ProducerFile {
  std::string_view file;
  P profile;
  // Every rule that fires: what the producer broke.
  std::vector<std::string_view> rules;
};

// LibreOffice's tagged export without a PDF/A or PDF/UA setting: no XMP packet (its catalog has no
// /Metadata) and no output intent, so it breaks what every such file breaks.
// ISO 19005-2 6.6.2.1 and 6.6.4 (metadata, identification), 6.2.4.3 (device colour).
const std::vector<std::string_view> kTaggedOnlyLibreOfficeAsPdfA2b = {
    "PDFA2B-DEVICE-RGB-001",  // content 2 0: "0 0 0 rg", catalog without /OutputIntents
    "PDFA2B-ID-SCHEMA-001",
    "PDFA2B-METADATA-STRUCTURE-001",
};
// ISO 14289-1 5 and 7.1 (identification, metadata, dc:title; a standard type mapped to itself in
// the RoleMap is a cycle: LibreOffice writes /RoleMap << /Document /Document ... >> in the
// structure tree roots 21 0 and 32 0).
const std::vector<std::string_view> kTaggedOnlyLibreOfficeAsPdfUa1 = {
    "PDFUA1-ID-PART-001",
    "PDFUA1-ID-SCHEMA-001",
    "PDFUA1-METADATA-STRUCTURE-001",
    "PDFUA1-METADATA-TITLE-001",
    "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001",
};
// LibreOffice's PDF/UA export declares PDF/A-2B too, and writes pdfuaid:part without an
// extension schema for it: pdfuaid is no predefined schema of PDF/A-2 (ISO 19005-2 6.6.2.3.1).
const std::vector<std::string_view> kLibreOfficePdfUaAsPdfA2b = {
    "PDFA2B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
    "PDFA2B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
    "PDFA2B-XMP-PROPERTY-DEFINITION-001",
};

const std::vector<ProducerFile> kProducerFiles = {
    // --- Ghostscript ---
    {"gs-cjk-pdfa2.pdf", P::PdfA2b, {}},
    {"gs-lo-truetype-pdfa2.pdf", P::PdfA2b, {}},
    {"gs-type1c-pdfa1.pdf", P::PdfA1b, {}},
    {"gs-type1c-pdfa2.pdf", P::PdfA2b, {}},
    {"gs-type1c-pdfa3.pdf", P::PdfA3b, {}},
    // PDF 1.1 without -dPDFA (URW Type 1 fonts): no XMP, no output intent, LZW fonts.
    {"gs-type1-compat11.pdf",
     P::PdfA1b,
     {
         "PDFA1B-DEVICE-GRAY-001",  // content 5 0: "0 g", no output intent (19005-1 6.2.3.3)
         "PDFA1B-ID-SCHEMA-001",    // catalog 1 0 has no /Metadata (19005-1 6.7.11)
         "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",  // Info 2 0 ends ">>endobj" (19005-1 6.1.8)
         "PDFA1B-INFO-PRODUCER-001",           // Info /Producer, no XMP pdf:Producer (6.7.3)
         "PDFA1B-METADATA-STRUCTURE-001",      // no /Metadata (19005-1 6.7.2)
         "PDFA1B-STREAM-EOL-001",  // content 5 0 alone: data run into "endstream" (19005-1 6.1.7)
         "PDFA1B-STREAM-LENGTH-001",  // 5 0 alone: no EOL before "endstream" to count to
         // ToUnicode 23 0 and font programs 18 0 to 22 0: /Filter /LZWDecode (19005-1 6.1.10)
         "PDFA1B-STREAM-LZW-001",
     }},
    {"gs-type1-compat11.pdf",
     P::PdfA2b,
     {
         "PDFA2B-DEVICE-GRAY-001",             // as above, 19005-2 6.2.4.3
         "PDFA2B-ID-SCHEMA-001",               // 19005-2 6.6.4
         "PDFA2B-INDIRECT-OBJECT-SYNTAX-001",  // 19005-2 6.1.9
         "PDFA2B-METADATA-STRUCTURE-001",      // 19005-2 6.6.2.1
         "PDFA2B-STREAM-EOL-001",              // 19005-2 6.1.7.1
         "PDFA2B-STREAM-FILTER-001",           // LZWDecode, 19005-2 6.1.7.2
         "PDFA2B-STREAM-LENGTH-001",           // 19005-2 6.1.7.1
     }},

    // --- pdfLaTeX with pdfx ---
    {"latex-a-1b-math.pdf", P::PdfA1b, {}},
    {"latex-a-2b-math.pdf", P::PdfA2b, {}},
    {"latex-a-2b.pdf", P::PdfA2b, {}},

    // --- LibreOffice ---
    // 400 chapters: the outline 476 0 holds 400 bookmarks at one level.
    {"lo-bookmarks-pdfa2b.pdf", P::PdfA2b, {}},
    // An export for PDF/A-2b only: its XMP packet 880 0 has neither pdfuaid:part nor dc:title,
    // the catalog 1283 0 no /ViewerPreferences, and the structure tree root 881 0 maps
    // /Document to /Document in its RoleMap, a cycle (ISO 14289-1 5, 7.1).
    {"lo-bookmarks-pdfa2b.pdf",
     P::PdfUa1,
     {
         "PDFUA1-ID-PART-001",
         "PDFUA1-ID-SCHEMA-001",
         "PDFUA1-METADATA-TITLE-001",
         "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001",
         "PDFUA1-VIEWER-PREFERENCES-001",
     }},
    {"lo-cjk-pdfa2b.pdf", P::PdfA2b, {}},
    {"lo-cjk-tagged.pdf", P::PdfA2b, kTaggedOnlyLibreOfficeAsPdfA2b},
    {"lo-cjk-tagged.pdf", P::PdfUa1, kTaggedOnlyLibreOfficeAsPdfUa1},
    {"lo-symbols-pdfa2b.pdf", P::PdfA2b, {}},
    {"lo-symbols-pdfua.pdf", P::PdfUa1, {}},
    {"lo-symbols-pdfua.pdf", P::PdfA2b, kLibreOfficePdfUaAsPdfA2b},
    {"lo-truetype-pdfa1b.pdf", P::PdfA1b, {}},
    // LibreOffice's PDF/A-1 export declares level A; its structure tree root 30 0 maps
    // /Document to /Document in its RoleMap, a cycle (19005-1 6.8.3.4).
    {"lo-truetype-pdfa1b.pdf", P::PdfA1a, {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001"}},
    {"lo-truetype-pdfa2b.pdf", P::PdfA2b, {}},
    {"lo-truetype-pdfa3b.pdf", P::PdfA3b, {}},
    {"lo-truetype-pdfua.pdf", P::PdfUa1, {}},
    {"lo-truetype-pdfua.pdf", P::PdfA2b, kLibreOfficePdfUaAsPdfA2b},
    // The Type 1 subset BAAAAA+NimbusRomanRegular (font 19 0) has a descriptor without the
    // /CharSet that PDF/A-1 requires of Type 1 subsets (19005-1 6.3.5).
    {"lo-type1-pdfa1b.pdf", P::PdfA1b, {"PDFA1B-TYPE1-SUBSET-CHARSET-001"}},
    // The same /CharSet, and the RoleMap cycle of the structure tree root 36 0.
    {"lo-type1-pdfa1b.pdf",
     P::PdfA1a,
     {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", "PDFA1B-TYPE1-SUBSET-CHARSET-001"}},
    {"lo-type1-pdfa2b.pdf", P::PdfA2b, {}},
    {"lo-type1-tagged.pdf", P::PdfA2b, kTaggedOnlyLibreOfficeAsPdfA2b},
    {"lo-type1-tagged.pdf", P::PdfUa1, kTaggedOnlyLibreOfficeAsPdfUa1},

    // --- WeasyPrint 70 ---
    // The sRGB output intent (profile 3 0, /N 3) is the only one, yet the page content 6 0 sets
    // "/DeviceCMYK cs 0.6 0 0 0 scn" for the CSS device-cmyk() colours; both images have
    // /Interpolate true. ISO 19005-1 6.2.3.3 and 6.2.4, 19005-2 6.2.4.3 and 6.2.8.
    {"weasyprint-a-1b.pdf",
     P::PdfA1b,
     {
         // The subset PFKLPV+TT (CIDFont 21 0 of font 22 0, /CIDToGIDMap /Identity) keeps in its
         // program 11 0 glyphs with outlines that its /CIDSet 19 0 leaves out: 67, 118 and 106,
         // the accents of the composite glyphs 170 (egrave), 171 (eacute) and 190 (udieresis),
         // and 3507 to 3512, 4178 and 5044 (19005-1 6.3.5: all CIDs present in the program).
         "PDFA1B-CID-SUBSET-CIDSET-001",
         "PDFA1B-DEVICE-CMYK-001",
         // Descriptor 25 0 of the CFF OpenType font names /FontFile3 12 0 with /Subtype
         // /OpenType, which PDF 1.4 does not know (19005-1 6.3.4: Type1C or CIDFontType0C).
         "PDFA1B-FONT-FILE-SUBTYPE-001",
         "PDFA1B-IMAGE-INTERPOLATE-001",  // images 29 0 and 30 0
     }},
    // Its XMP packet is compressed, which PDF/A-2 and -3 allow.
    {"weasyprint-a-2b.pdf",
     P::PdfA2b,
     {
         "PDFA2B-DEVICE-CMYK-001",
         "PDFA2B-IMAGE-INTERPOLATE-001",  // images 26 0 and 27 0
     }},
    // The attachment (filespec 11 0, /AFRelationship, text/plain) is sound.
    {"weasyprint-a-3b-attachment.pdf",
     P::PdfA3b,
     {
         "PDFA3B-DEVICE-CMYK-001",
         "PDFA3B-IMAGE-INTERPOLATE-001",  // images 29 0 and 30 0
     }},
    {"weasyprint-a-2u.pdf",
     P::PdfA2u,
     {
         "PDFA2U-DEVICE-CMYK-001",
         "PDFA2U-IMAGE-INTERPOLATE-001",  // images 26 0 and 27 0
     }},
    // A level U file meets every level B requirement.
    {"weasyprint-a-2u.pdf",
     P::PdfA2b,
     {
         "PDFA2B-DEVICE-CMYK-001",
         "PDFA2B-IMAGE-INTERPOLATE-001",
     }},
    {"weasyprint-ua-1.pdf", P::PdfUa1, {}},

    // --- Typst 0.15 --- (the colour emoji are a Type 3 font whose glyphs read " 2550 0 d0/x0
    // Do": width 2550, as its /Widths say)
    {"typst-a-2b.pdf", P::PdfA2b, {}},
    {"typst-a-3b.pdf", P::PdfA3b, {}},
    {"typst-a-2a.pdf", P::PdfA2a, {}},
    {"typst-a-2a.pdf", P::PdfA2u, {}},
    {"typst-a-2a.pdf", P::PdfA2b, {}},
    {"typst-ua-1.pdf", P::PdfUa1, {}},

    // --- TeX Live 2022 \DocumentMetadata --- (pdfaid:year is declared in the packet's
    // extension schema for the pdfaid namespace)
    {"texlive-pdftex-a-2b.pdf", P::PdfA2b, {}},
    // Font 18 0 (LMMathExtension10) shows code 80, /summationtext in its /Differences 24 0;
    // its ToUnicode 46 0 maps only <30>..<43> (19005-3 6.2.11.7.2).
    {"texlive-pdftex-a-3u.pdf", P::PdfA3u, {"PDFA3U-UNICODE-MAPPING-001"}},
    {"texlive-pdftex-a-3u.pdf", P::PdfA3b, {}},
    {"texlive-luatex-a-2b.pdf", P::PdfA2b, {}},
    // The math fonts are Type 1 on their built-in encoding without /ToUnicode: 15 0 (CMMI10,
    // /alpha /x) and 18 0 (CMEX10, /summationtext) (19005-3 6.2.11.7.2).
    {"texlive-luatex-a-3u.pdf", P::PdfA3u, {"PDFA3U-UNICODE-MAPPING-001"}},
    {"texlive-luatex-a-3u.pdf", P::PdfA3b, {}},
    {"texlive-xetex-a-2b.pdf", P::PdfA2b, {}},
    {"texlive-xetex-a-3u.pdf", P::PdfA3u, {}},
    {"texlive-xetex-a-3u.pdf", P::PdfA3b, {}},
    {"texlive-pandoc-luatex-a-2b.pdf", P::PdfA2b, {}},
};

std::filesystem::path producers_folder() {
  return std::filesystem::path(VORN_FIXTURE_DIR) / "producers";
}

TEST(ProducerFiles, EveryCommittedFileHasARow) {
  std::set<std::string> rows;
  for (const auto& row : kProducerFiles) rows.emplace(row.file);
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(producers_folder()))
    if (entry.path().extension() == ".pdf") files.insert(entry.path().filename().string());
  EXPECT_EQ(files, rows);
  EXPECT_GE(files.size(), 36U);
}

TEST(ProducerFiles, ExactlyTheProducerFaultsFire) {
  std::map<std::string_view, std::string> bytes_of;
  for (const auto& row : kProducerFiles) {
    SCOPED_TRACE(std::string(row.file) + " as " + std::string(as_str(row.profile)));
    auto [known, inserted] = bytes_of.try_emplace(row.file);
    if (inserted) {
      std::ifstream in(producers_folder() / row.file, std::ios::binary);
      ASSERT_TRUE(in) << "missing file";
      known->second.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto report = validate_bytes_with_mode(known->second, row.profile, SafetyLimits{},
                                                 ValidationMode::Exhaustive);
    ASSERT_TRUE(report.has_value());
    const std::set<std::string_view> expected(row.rules.begin(), row.rules.end());
    std::set<std::string_view> fired;
    for (const auto& failure : report->failures) {
      fired.insert(failure.rule_id);
      EXPECT_TRUE(expected.contains(failure.rule_id))
          << "unexpected " << failure.rule_id << ": " << failure.message;
    }
    for (const auto rule : expected)
      EXPECT_TRUE(fired.contains(rule)) << "expected " << rule << " did not fire";
  }
}

}  // namespace
}  // namespace vorn::validation
