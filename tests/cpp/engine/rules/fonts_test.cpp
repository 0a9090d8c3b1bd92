/*
 * Checks which font summary lists each validation profile turns into rule failures, and under
 * which rule ids. A table maps every list of the font embedding summary to its name and to object
 * 100 plus its index, so one test can fill every list at once and expect exactly the subset a
 * profile reads. Other cases fill one list alone, or give the embedding rule its findings. Each
 * case collects into a fresh ValidationFailures and passes it, the expected entries and an
 * expected failed-check count to testing::expect_failures.
 */
#include "engine/rules/fonts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/rules/expected_failures.hpp"

namespace vorn::validation {
namespace {

using F = FontEmbeddingSummary;
using P = ValidationProfile;
using testing::ExpectedFailure;
using testing::finding;

// Every list the font dictionary rules may read; the finding of list i is on object 100 + i and
// its description is the list's name.
const testing::NamedList<F> kLists[] = {
    {&F::invalid_types, "invalid_types"},
    {&F::invalid_subtypes, "invalid_subtypes"},
    {&F::invalid_base_fonts, "invalid_base_fonts"},
    {&F::invalid_first_chars, "invalid_first_chars"},
    {&F::invalid_last_chars, "invalid_last_chars"},
    {&F::invalid_widths, "invalid_widths"},
    {&F::invalid_font_file_subtypes, "invalid_font_file_subtypes"},
    {&F::invalid_font_file_subtypes_pdfa2, "invalid_font_file_subtypes_pdfa2"},
    {&F::incompatible_type0_system_info, "incompatible_type0_system_info"},
    {&F::incompatible_type0_system_info_pdfa2, "incompatible_type0_system_info_pdfa2"},
    {&F::incompatible_type0_system_info_pdfua1, "incompatible_type0_system_info_pdfua1"},
    {&F::invalid_cid_to_gid_maps, "invalid_cid_to_gid_maps"},
    {&F::invalid_cid_to_gid_maps_pdfa2, "invalid_cid_to_gid_maps_pdfa2"},
    {&F::unembedded_cmaps, "unembedded_cmaps"},
    {&F::unembedded_cmaps_pdfa1, "unembedded_cmaps_pdfa1"},
    {&F::invalid_cmap_wmodes, "invalid_cmap_wmodes"},
    {&F::invalid_cmap_cids, "invalid_cmap_cids"},
    {&F::invalid_cmap_references, "invalid_cmap_references"},
    {&F::oversized_cmap_cids, "oversized_cmap_cids"},
    {&F::invalid_type1_subset_charsets, "invalid_type1_subset_charsets"},
    {&F::invalid_type1_charsets_pdfua1, "invalid_type1_charsets_pdfua1"},
    {&F::invalid_cid_subset_cidsets, "invalid_cid_subset_cidsets"},
    {&F::invalid_cid_subset_cidsets_pdfua1, "invalid_cid_subset_cidsets_pdfua1"},
    {&F::missing_cid_subset_cidsets, "missing_cid_subset_cidsets"},
    {&F::invalid_nonsymbolic_truetype_encodings, "invalid_nonsymbolic_truetype_encodings"},
    {&F::invalid_nonsymbolic_truetype_encodings_pdfa2,
     "invalid_nonsymbolic_truetype_encodings_pdfa2"},
    {&F::invalid_nonsymbolic_truetype_encodings_pdfua1,
     "invalid_nonsymbolic_truetype_encodings_pdfua1"},
    {&F::invalid_nonsymbolic_truetype_cmaps, "invalid_nonsymbolic_truetype_cmaps"},
    {&F::invalid_symbolic_truetype_encodings, "invalid_symbolic_truetype_encodings"},
    {&F::invalid_symbolic_truetype_cmaps, "invalid_symbolic_truetype_cmaps"},
    {&F::invalid_symbolic_truetype_cmaps_pdfa2, "invalid_symbolic_truetype_cmaps_pdfa2"},
    {&F::missing_truetype_glyphs, "missing_truetype_glyphs"},
    {&F::missing_type1_glyphs, "missing_type1_glyphs"},
    {&F::inconsistent_truetype_widths, "inconsistent_truetype_widths"},
    {&F::excessive_graphics_state_nesting, "excessive_graphics_state_nesting"},
};

// Builds the expected failure for `list` under `rule_id` from the same table and the same object
// base 100 that every_list_filled uses, so the expected object and description match what that
// list was filled with.
ExpectedFailure from(std::string rule_id, std::string_view list) {
  return testing::from_list<F>(kLists, 100, std::move(rule_id), list);
}

// With every list filled, a profile must report only the lists it reads. The PDF/A-1 table leaves
// out the PDF/A-2 and PDF/UA-1 variants, the general CMap embedding list and CMap references. The
// PDF/A-2 and 3 table leaves out the PDF/A-1 CMap list and missing CIDSets. Each table has 24 of
// the 35 lists.
TEST(FontRules, DictionaryTablePerPart) {
  // Under PDF/A-1, two pairs of lists share a rule id. Missing and invalid CIDSets both give the
  // CIDSET rule, and non-symbolic TrueType cmaps give the non-symbolic encoding rule rather than a
  // cmap rule of their own.
  const std::vector<ExpectedFailure> pdfa1 = {
      from("PDFA1B-FONT-TYPE-001", "invalid_types"),
      from("PDFA1B-FONT-SUBTYPE-001", "invalid_subtypes"),
      from("PDFA1B-FONT-BASEFONT-001", "invalid_base_fonts"),
      from("PDFA1B-FONT-FIRSTCHAR-001", "invalid_first_chars"),
      from("PDFA1B-FONT-LASTCHAR-001", "invalid_last_chars"),
      from("PDFA1B-FONT-WIDTHS-001", "invalid_widths"),
      from("PDFA1B-FONT-FILE-SUBTYPE-001", "invalid_font_file_subtypes"),
      from("PDFA1B-TYPE0-CID-SYSTEM-INFO-001", "incompatible_type0_system_info"),
      from("PDFA1B-CIDTOGIDMAP-001", "invalid_cid_to_gid_maps"),
      from("PDFA1B-CMAP-WMODE-001", "invalid_cmap_wmodes"),
      from("PDFA1B-CMAP-CID-RANGE-001", "invalid_cmap_cids"),
      from("PDFA1B-CMAP-MAX-CID-001", "oversized_cmap_cids"),
      from("PDFA1B-TYPE1-SUBSET-CHARSET-001", "invalid_type1_subset_charsets"),
      from("PDFA1B-CID-SUBSET-CIDSET-001", "invalid_cid_subset_cidsets"),
      from("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "invalid_nonsymbolic_truetype_encodings"),
      from("PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", "invalid_symbolic_truetype_encodings"),
      from("PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", "invalid_symbolic_truetype_cmaps"),
      from("PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", "missing_truetype_glyphs"),
      from("PDFA1B-TYPE1-GLYPH-PRESENCE-001", "missing_type1_glyphs"),
      from("PDFA1B-TRUETYPE-GLYPH-WIDTH-001", "inconsistent_truetype_widths"),
      from("PDFA1B-GRAPHICS-STATE-NESTING-001", "excessive_graphics_state_nesting"),
      from("PDFA1B-CID-SUBSET-CIDSET-001", "missing_cid_subset_cidsets"),
      from("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "invalid_nonsymbolic_truetype_cmaps"),
      from("PDFA1B-CMAP-EMBEDDING-001", "unembedded_cmaps_pdfa1"),
  };
  // Here non-symbolic cmaps get their own NONSYMBOLIC-CMAP rule. The pdfa2 variants replace the
  // general lists for font file subtypes, CIDSystemInfo, CIDToGIDMap, non-symbolic encodings and
  // symbolic cmaps.
  const std::vector<ExpectedFailure> pdfa23 = {
      from("PDFA1B-FONT-TYPE-001", "invalid_types"),
      from("PDFA1B-FONT-SUBTYPE-001", "invalid_subtypes"),
      from("PDFA1B-FONT-BASEFONT-001", "invalid_base_fonts"),
      from("PDFA1B-FONT-FIRSTCHAR-001", "invalid_first_chars"),
      from("PDFA1B-FONT-LASTCHAR-001", "invalid_last_chars"),
      from("PDFA1B-FONT-WIDTHS-001", "invalid_widths"),
      from("PDFA1B-FONT-FILE-SUBTYPE-001", "invalid_font_file_subtypes_pdfa2"),
      from("PDFA1B-TYPE0-CID-SYSTEM-INFO-001", "incompatible_type0_system_info_pdfa2"),
      from("PDFA1B-CIDTOGIDMAP-001", "invalid_cid_to_gid_maps_pdfa2"),
      from("PDFA1B-CMAP-EMBEDDING-001", "unembedded_cmaps"),
      from("PDFA1B-CMAP-WMODE-001", "invalid_cmap_wmodes"),
      from("PDFA1B-CMAP-CID-RANGE-001", "invalid_cmap_cids"),
      from("PDFA1B-CMAP-REFERENCE-001", "invalid_cmap_references"),
      from("PDFA1B-CMAP-MAX-CID-001", "oversized_cmap_cids"),
      from("PDFA1B-TYPE1-SUBSET-CHARSET-001", "invalid_type1_subset_charsets"),
      from("PDFA1B-CID-SUBSET-CIDSET-001", "invalid_cid_subset_cidsets"),
      from("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001",
           "invalid_nonsymbolic_truetype_encodings_pdfa2"),
      from("PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", "invalid_symbolic_truetype_encodings"),
      from("PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", "invalid_symbolic_truetype_cmaps_pdfa2"),
      from("PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", "missing_truetype_glyphs"),
      from("PDFA1B-TYPE1-GLYPH-PRESENCE-001", "missing_type1_glyphs"),
      from("PDFA1B-TRUETYPE-GLYPH-WIDTH-001", "inconsistent_truetype_widths"),
      from("PDFA1B-GRAPHICS-STATE-NESTING-001", "excessive_graphics_state_nesting"),
      from("PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", "invalid_nonsymbolic_truetype_cmaps"),
  };
  // `expected` is a reference, so a Case is valid only while the two tables above exist; the cases
  // are used only within this test body.
  struct Case {
    ValidationProfile profile;
    const std::vector<ExpectedFailure>& expected;
  };
  // PDF/A-1a shares the PDF/A-1b table and PDF/A-3u shares the PDF/A-2 one: within a part, the
  // conformance level does not change which font lists are read.
  const Case cases[] = {
      {P::PdfA1b, pdfa1}, {P::PdfA1a, pdfa1}, {P::PdfA2b, pdfa23}, {P::PdfA3u, pdfa23}};
  for (const Case& c : cases) {
    ValidationFailures failures;
    // A fresh failure set per profile keeps entries and counts from one profile out of the next.
    validate_font_dictionaries(c.profile, testing::every_list_filled<F>(kLists, 100), failures);
    // The expected failed-check count is the table's size, one per listed failure, and the profile
    // name labels any mismatch.
    testing::expect_failures(failures, c.expected, c.expected.size(), as_str(c.profile));
  }
}

// Fills a single list with one finding on object 5 to show whether a profile reads it; an empty
// expected vector means the list is ignored under that profile. The same non-symbolic cmap finding
// maps to the encoding rule id under PDF/A-1b and to the cmap rule id under PDF/A-2b.
TEST(FontRules, ListChoicesAlone) {
  struct Case {
    const char* name;
    ValidationProfile profile;
    // Pointer to the summary member to fill, applied to a default summary with .* in the loop.
    std::vector<RuleFailure> F::*list;
    std::vector<ExpectedFailure> expected;
  };
  const std::vector<Case> cases = {
      {"general CMaps are not a PDF/A-1 rule", P::PdfA1b, &F::unembedded_cmaps, {}},
      {"the PDF/A-1 CMap list is a PDF/A-1 rule only", P::PdfA2b, &F::unembedded_cmaps_pdfa1, {}},
      {"CMap references are not a PDF/A-1 rule", P::PdfA1a, &F::invalid_cmap_references, {}},
      {"non-symbolic cmap under PDF/A-1b",
       P::PdfA1b,
       &F::invalid_nonsymbolic_truetype_cmaps,
       {{"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "font 5 0 cmap", PdfObjectId{5, 0}}}},
      {"non-symbolic cmap under PDF/A-2b",
       P::PdfA2b,
       &F::invalid_nonsymbolic_truetype_cmaps,
       {{"PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", "font 5 0 cmap", PdfObjectId{5, 0}}}},
      {"missing CIDSet is a PDF/A-1 rule only", P::PdfA3a, &F::missing_cid_subset_cidsets, {}},
  };
  for (const Case& c : cases) {
    F fonts;
    // The finding's description is expected back as the message unchanged, and object 5 is
    // expected as PdfObjectId{5, 0}.
    fonts.*c.list = {finding("font 5 0 cmap", 5)};
    ValidationFailures failures;
    validate_font_dictionaries(c.profile, fonts, failures);
    testing::expect_failures(failures, c.expected, c.expected.size(), c.name);
  }
}

// Gives the embedding rule only the summary's failures list. The expected check count follows the
// number of findings, while each case lists only one failure, worded from the first finding's
// description. Three unembedded fonts give 3 checks and one /Helvetica failure; the same font
// found twice gives 2 checks and one failure on 4 0.
TEST(FontRules, Embedding) {
  struct Case {
    const char* name;
    std::vector<RuleFailure> findings;
    std::vector<ExpectedFailure> expected;
    // Failed checks the case expects, kept apart from the expected failures because the two counts
    // differ here.
    std::uint64_t checks;
  };
  const std::vector<Case> cases = {
      {"every font embedded", {}, {}, 0},
      {"three fonts",
       {finding("font /Helvetica", 4), finding("font /Courier", 5), finding("font /Symbol", 6)},
       {{"PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for font /Helvetica"}},
       3},
      {"one font shown twice",
       {finding("font /Helvetica", 4), finding("font /Helvetica", 4)},
       {{"PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for font /Helvetica",
         PdfObjectId{4, 0}}},
       2},
  };
  for (const Case& c : cases) {
    F fonts;
    // Only the failures member is set; every other list of the summary stays empty.
    fonts.failures = c.findings;
    ValidationFailures failures;
    validate_font_embedding(fonts, failures);
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

}  // namespace
}  // namespace vorn::validation
