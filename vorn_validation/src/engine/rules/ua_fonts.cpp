#include "engine/rules/ua_fonts.hpp"

#include "engine/rules/ua_rows.hpp"

namespace vorn::validation {
namespace {

using Fonts = FontEmbeddingSummary;

// The font rules before the glyph presence rule, which joins two lists.
const RuleRow<Fonts> kFontRows[] = {
    ua_located("PDFUA1-TYPE0-CID-SYSTEM-INFO-001", &Fonts::incompatible_type0_system_info_pdfua1),
    ua_located("PDFUA1-FONT-EMBEDDING-001", &Fonts::failures),
    ua_located("PDFUA1-FONT-TYPE1-CHARSET-001", &Fonts::invalid_type1_charsets_pdfua1),
    ua_located("PDFUA1-CID-SUBSET-CIDSET-001", &Fonts::invalid_cid_subset_cidsets_pdfua1),
};

// Glyphs missing from TrueType and from Type 1 programs make one list in finding order.
const RuleRow<Fonts> kGlyphPresenceRow = {
    .id = "PDFUA1-FONT-GLYPH-PRESENCE-001",
    .kind = RuleKind::Written,
    .profiles = kPdfua1,
    .written = [](std::string_view id, const Fonts& fonts, ValidationProfile,
                  ValidationFailures& failures) {
      aggregate_failures_with_location(
          sorted_findings(fonts.missing_truetype_glyphs, fonts.missing_type1_glyphs), id,
          failures, std::nullopt);
    }};

// The rules after it. The Unicode mapping rule reads the whole list: no font is exempt here.
// The symbolic cmap and CIDToGIDMap rules share the lists kept for PDF/A-2/3.
const RuleRow<Fonts> kGlyphAndMappingRows[] = {
    ua_located("PDFUA1-FONT-GLYPH-WIDTH-001", &Fonts::inconsistent_truetype_widths),
    ua_located("PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001", &Fonts::invalid_nonsymbolic_truetype_cmaps),
    ua_located("PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001",
               &Fonts::invalid_nonsymbolic_truetype_encodings_pdfua1),
    ua_located("PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001",
               &Fonts::invalid_symbolic_truetype_encodings),
    ua_located("PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", &Fonts::invalid_symbolic_truetype_cmaps_pdfa2),
    ua_located("PDFUA1-FONT-UNICODE-MAPPING-001", &Fonts::invalid_unicode_mappings),
    ua_located("PDFUA1-FONT-UNICODE-VALUE-001", &Fonts::invalid_unicode_values_pdfua1),
    ua_located("PDFUA1-NOTDEF-GLYPH-001", &Fonts::notdef_glyphs_pdfua1),
    ua_located("PDFUA1-CIDTOGIDMAP-001", &Fonts::invalid_cid_to_gid_maps_pdfa2),
    ua_located("PDFUA1-CMAP-EMBEDDING-001", &Fonts::unembedded_cmaps),
    ua_located("PDFUA1-CMAP-WMODE-001", &Fonts::invalid_cmap_wmodes),
    ua_located("PDFUA1-CMAP-REFERENCE-001", &Fonts::invalid_cmap_references),
};

}  // namespace

void validate_ua_fonts(const RuleContext& context, ValidationFailures& failures) {
  const Fonts& fonts = context.inspections.font_embedding;
  evaluate_rows<Fonts>(kFontRows, fonts, context.profile, failures);
  evaluate_row(kGlyphPresenceRow, fonts, context.profile, failures);
  evaluate_rows<Fonts>(kGlyphAndMappingRows, fonts, context.profile, failures);
}

void list_ua_font_rules(RuleCatalogue& catalogue) {
  list_rows(kFontRows, catalogue);
  list_row(kGlyphPresenceRow, catalogue);
  list_rows(kGlyphAndMappingRows, catalogue);
}

}  // namespace vorn::validation
