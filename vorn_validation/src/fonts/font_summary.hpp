#pragma once

#include <vector>

#include "base/rule_failure.hpp"

namespace vorn {

// Findings of the font inspection. Each finding names the font (or, for the CMap CID and
// graphics-state lists, the stream or content place) and carries its object when indirect.
struct FontEmbeddingSummary {
  // Fonts shown as visible text without an embedded program; then visible text shown with a
  // font name that leads to no font dictionary (content execution's `missing_fonts`).
  std::vector<RuleFailure> failures;
  std::vector<RuleFailure> invalid_types;
  // No check fills this list; it stays empty.
  std::vector<RuleFailure> invalid_subtypes;
  std::vector<RuleFailure> invalid_base_fonts;
  std::vector<RuleFailure> invalid_first_chars;
  std::vector<RuleFailure> invalid_last_chars;
  std::vector<RuleFailure> invalid_widths;
  std::vector<RuleFailure> invalid_font_file_subtypes;
  std::vector<RuleFailure> invalid_font_file_subtypes_pdfa2;
  // Type 0 fonts whose CIDSystemInfo disagrees with their CMap or descendant font.
  std::vector<RuleFailure> incompatible_type0_system_info;
  std::vector<RuleFailure> incompatible_type0_system_info_pdfa2;
  std::vector<RuleFailure> incompatible_type0_system_info_pdfua1;
  std::vector<RuleFailure> invalid_cid_to_gid_maps;
  std::vector<RuleFailure> invalid_cid_to_gid_maps_pdfa2;
  // Type 0 fonts whose CMap is neither Identity-H/-V nor embedded: every one (PDF/A-1), and
  // those whose name is not one of the predefined CMaps that PDF/A-2/3 allow unembedded.
  std::vector<RuleFailure> unembedded_cmaps_pdfa1;
  std::vector<RuleFailure> unembedded_cmaps;
  std::vector<RuleFailure> invalid_cmap_wmodes;
  std::vector<RuleFailure> invalid_cmap_cids;
  std::vector<RuleFailure> invalid_cmap_references;
  // Embedded CMap streams with a CID above 65535, checked for every document.
  std::vector<RuleFailure> oversized_cmap_cids;
  std::vector<RuleFailure> invalid_type1_subset_charsets;
  // PDF/A-2/3: a /CharSet need not be there, but when it is it lists every glyph of the program.
  std::vector<RuleFailure> invalid_type1_subset_charsets_pdfa2;
  std::vector<RuleFailure> invalid_type1_charsets_pdfua1;
  // CIDFont subsets whose /CIDSet leaves out a rendered CID or a CID of the embedded program;
  // PDF/UA-1 judges the program's CIDs alone.
  std::vector<RuleFailure> invalid_cid_subset_cidsets;
  std::vector<RuleFailure> invalid_cid_subset_cidsets_pdfua1;
  std::vector<RuleFailure> missing_cid_subset_cidsets;
  std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings;
  std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfa2;
  std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfua1;
  std::vector<RuleFailure> invalid_nonsymbolic_truetype_cmaps;
  std::vector<RuleFailure> invalid_symbolic_truetype_encodings;
  std::vector<RuleFailure> invalid_symbolic_truetype_cmaps;
  std::vector<RuleFailure> invalid_symbolic_truetype_cmaps_pdfa2;
  // Shown character codes that cannot be mapped to Unicode.
  std::vector<RuleFailure> invalid_unicode_mappings;
  // Copies of the `invalid_unicode_mappings` findings of Type 3 fonts exempt under PDF/A-2/3.
  std::vector<RuleFailure> unicode_mapping_type3_exemptions;
  // ToUnicode values U+0000, U+FEFF or U+FFFE.
  std::vector<RuleFailure> invalid_unicode_values;
  std::vector<RuleFailure> invalid_unicode_values_pdfua1;
  // Text mapped into a private use area without enclosing /ActualText.
  std::vector<RuleFailure> unicode_pua_without_actual_text;
  // Text that references the .notdef glyph.
  std::vector<RuleFailure> notdef_glyphs;
  std::vector<RuleFailure> notdef_glyphs_pdfua1;
  // Shown glyphs missing from an embedded TrueType or Type 1 program.
  std::vector<RuleFailure> missing_truetype_glyphs;
  std::vector<RuleFailure> missing_type1_glyphs;
  // Dictionary widths that differ from the embedded program, for every program kind.
  std::vector<RuleFailure> inconsistent_truetype_widths;
  // A copy of the content execution's findings of the same name.
  std::vector<RuleFailure> excessive_graphics_state_nesting;

  friend bool operator==(const FontEmbeddingSummary&, const FontEmbeddingSummary&) = default;
};

}  // namespace vorn
