/*
 * Checks the PDF/UA-1 font rule group against font embedding summaries. Each case edits the
 * finding lists of a passing inspection summary, runs validate_ua_fonts under the PdfUa1 profile
 * and compares the failures and the failed-check count. The cases expect one failure per rule,
 * carrying the message of the first finding when sorted by object, with findings without an object
 * first. That failure keeps the object id only when all its findings name the same object, and
 * each finding read counts as one failed check. Where the summary keeps companion lists for other
 * profiles, only one list of each family feeds the rules.
 */
#include "engine/rules/ua_fonts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/passing_summaries.hpp"
#include "expected_failures.hpp"

namespace vorn::validation {
namespace {

using testing::ExpectedFailure;
using testing::finding;
using Case = testing::RuleCase<FontEmbeddingSummary>;

TEST(UaFontRules, EveryRow) {
  const std::vector<Case> cases = {
      {"no findings", [](FontEmbeddingSummary&) {}, {}, 0},
      {"TrueType glyph missing in 12 0, Type 1 glyph missing in 7 0: sorted, no shared object",
       [](FontEmbeddingSummary& f) {
         // Objects 12 and 7 differ, so one failure without an object carries the F7 message, which
         // sorts first; both findings count, giving 2 checks.
         f.missing_truetype_glyphs = {finding(PdfObjectId{12, 0}, "glyph 5 missing from F12")};
         f.missing_type1_glyphs = {finding(PdfObjectId{7, 0}, "glyph a missing from F7")};
       },
       {{"PDFUA1-FONT-GLYPH-PRESENCE-001", "glyph a missing from F7", std::nullopt}},
       2},
      {"a finding without object sorts first; the same font twice keeps its object",
       [](FontEmbeddingSummary& f) {
         // The TrueType and Type 1 lists feed the same glyph-presence rule; all five findings
         // count, the objectless one sorts first, and the two 4 0 findings share their object and
         // yield one failure.
         f.missing_truetype_glyphs = {finding(PdfObjectId{3, 0}, "b")};
         f.missing_type1_glyphs = {finding(std::nullopt, "direct"),
                                   finding(PdfObjectId{3, 0}, "b")};
         f.notdef_glyphs_pdfua1 = {finding(PdfObjectId{4, 0}, ".notdef"),
                                   finding(PdfObjectId{4, 0}, ".notdef")};
       },
       {{"PDFUA1-FONT-GLYPH-PRESENCE-001", "direct", std::nullopt},
        {"PDFUA1-NOTDEF-GLYPH-001", ".notdef", PdfObjectId{4, 0}}},
       5},
      {"a Type 3 mapping finding listed as exempt still fails",
       [](FontEmbeddingSummary& f) {
         f.invalid_unicode_mappings = {finding(PdfObjectId{9, 0}, "code 3 unmapped")};
         // The Type 3 exemption list is not applied under PDF/UA-1.
         f.unicode_mapping_type3_exemptions = f.invalid_unicode_mappings;
       },
       {{"PDFUA1-FONT-UNICODE-MAPPING-001", "code 3 unmapped", PdfObjectId{9, 0}}},
       1},
      {"every rule, in order; lists of the other readings are not read",
       [](FontEmbeddingSummary& f) {
         // Object ids run 17 to 1 against the listing, matching the reporting order 1 to 17, so
         // the expected list reads in rule order. Each unread companion list repeats its partner's
         // object with a suffixed message, so reading one would raise the count above 17 or change
         // a message.
         f.invalid_cmap_references = {finding(PdfObjectId{17, 0}, "cmap ref")};
         f.invalid_cmap_wmodes = {finding(PdfObjectId{16, 0}, "wmode")};
         f.unembedded_cmaps = {finding(PdfObjectId{15, 0}, "cmap")};
         // For CIDToGIDMap the _pdfa2 list is read, not the PDF/A-1 one.
         f.invalid_cid_to_gid_maps_pdfa2 = {finding(PdfObjectId{14, 0}, "cidtogid")};
         f.invalid_cid_to_gid_maps = {finding(PdfObjectId{14, 0}, "cidtogid, PDF/A-1")};
         f.notdef_glyphs_pdfua1 = {finding(PdfObjectId{13, 0}, "notdef")};
         f.notdef_glyphs = {finding(PdfObjectId{13, 0}, "notdef, PDF/A")};
         f.invalid_unicode_values_pdfua1 = {finding(PdfObjectId{12, 0}, "value")};
         f.invalid_unicode_values = {finding(PdfObjectId{12, 0}, "value, PDF/A")};
         f.invalid_unicode_mappings = {finding(PdfObjectId{11, 0}, "mapping")};
         // Symbolic TrueType cmaps are likewise read from the _pdfa2 list.
         f.invalid_symbolic_truetype_cmaps_pdfa2 = {finding(PdfObjectId{10, 0}, "symbolic cmap")};
         f.invalid_symbolic_truetype_cmaps = {
             finding(PdfObjectId{10, 0}, "symbolic cmap, PDF/A-1")};
         f.invalid_symbolic_truetype_encodings = {finding(PdfObjectId{9, 0}, "symbolic encoding")};
         // For non-symbolic encodings the _pdfua1 list is read and the _pdfa2 list is not.
         f.invalid_nonsymbolic_truetype_encodings_pdfua1 = {
             finding(PdfObjectId{8, 0}, "nonsymbolic encoding")};
         f.invalid_nonsymbolic_truetype_encodings_pdfa2 = {
             finding(PdfObjectId{8, 0}, "nonsymbolic, PDF/A-2")};
         f.invalid_nonsymbolic_truetype_cmaps = {finding(PdfObjectId{7, 0}, "nonsymbolic cmap")};
         f.inconsistent_truetype_widths = {finding(PdfObjectId{6, 0}, "width")};
         f.missing_type1_glyphs = {finding(PdfObjectId{5, 0}, "glyph")};
         f.invalid_cid_subset_cidsets_pdfua1 = {finding(PdfObjectId{4, 0}, "cidset")};
         f.invalid_cid_subset_cidsets = {finding(PdfObjectId{4, 0}, "cidset, PDF/A")};
         f.invalid_type1_charsets_pdfua1 = {finding(PdfObjectId{3, 0}, "charset")};
         f.invalid_type1_subset_charsets = {finding(PdfObjectId{3, 0}, "charset, PDF/A")};
         // The general failures list feeds the embedding rule.
         f.failures = {finding(PdfObjectId{2, 0}, "not embedded")};
         f.incompatible_type0_system_info_pdfua1 = {finding(PdfObjectId{1, 0}, "system info")};
         f.incompatible_type0_system_info = {finding(PdfObjectId{1, 0}, "system info, PDF/A")};
       },
       {{"PDFUA1-TYPE0-CID-SYSTEM-INFO-001", "system info", PdfObjectId{1, 0}},
        {"PDFUA1-FONT-EMBEDDING-001", "not embedded", PdfObjectId{2, 0}},
        {"PDFUA1-FONT-TYPE1-CHARSET-001", "charset", PdfObjectId{3, 0}},
        {"PDFUA1-CID-SUBSET-CIDSET-001", "cidset", PdfObjectId{4, 0}},
        {"PDFUA1-FONT-GLYPH-PRESENCE-001", "glyph", PdfObjectId{5, 0}},
        {"PDFUA1-FONT-GLYPH-WIDTH-001", "width", PdfObjectId{6, 0}},
        {"PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001", "nonsymbolic cmap", PdfObjectId{7, 0}},
        {"PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", "nonsymbolic encoding", PdfObjectId{8, 0}},
        {"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001", "symbolic encoding", PdfObjectId{9, 0}},
        {"PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", "symbolic cmap", PdfObjectId{10, 0}},
        {"PDFUA1-FONT-UNICODE-MAPPING-001", "mapping", PdfObjectId{11, 0}},
        {"PDFUA1-FONT-UNICODE-VALUE-001", "value", PdfObjectId{12, 0}},
        {"PDFUA1-NOTDEF-GLYPH-001", "notdef", PdfObjectId{13, 0}},
        {"PDFUA1-CIDTOGIDMAP-001", "cidtogid", PdfObjectId{14, 0}},
        {"PDFUA1-CMAP-EMBEDDING-001", "cmap", PdfObjectId{15, 0}},
        {"PDFUA1-CMAP-WMODE-001", "wmode", PdfObjectId{16, 0}},
        {"PDFUA1-CMAP-REFERENCE-001", "cmap ref", PdfObjectId{17, 0}}},
       17},
  };
  for (const Case& c : cases) {
    // The document is rebuilt per case, and a fresh inspection summary keeps edits from leaking
    // between cases.
    const PdfDocument document = testing::passing_document(ValidationProfile::PdfUa1);
    InspectionSummary inspections = testing::passing_inspections();
    c.change(inspections.font_embedding);
    ValidationFailures failures;
    validate_ua_fonts(RuleContext{document, inspections, ValidationProfile::PdfUa1, std::nullopt},
                      failures);
    // c.checks is the number of findings the rules read.
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

}  // namespace
}  // namespace vorn::validation
