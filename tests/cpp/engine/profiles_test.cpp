/*
 * Pins down the facts each validation profile carries, and how profile names are parsed. A table
 * of nine rows must match kAllValidationProfiles in order. Each row checks the profile's short
 * code, display name, PDF/A part and conformance letter, the switches that follow from being part
 * 2 or 3, and its implemented rule count. The remaining tests feed validation_profile_from_str
 * spellings it accepts and spellings it refuses (whose error must keep the raw input), then check
 * what a default ValidationOptions holds.
 */
#include "engine/profiles.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using P = ValidationProfile;

TEST(ValidationProfile, FactsOfEveryProfile) {
  struct Row {
    P profile;
    std::string_view code;
    std::string_view display;
    std::optional<std::uint8_t> part;
    std::optional<char> conformance;
    // One flag stands for three predicates: is_pdfa_2_or_3, permits_transparency and
    // permits_xref_streams must all equal it, so only parts 2 and 3 allow transparency and
    // cross-reference streams.
    bool part_2_or_3;
    // Expected implemented_check_count. The report tests reuse these totals, such as 134 for 1b
    // and 104 for ua1, as the "total" of their rule counts.
    std::uint64_t rules;
  };
  const Row rows[] = {
      {P::PdfA1b, "1b", "PDF/A-1b", 1, 'B', false, 134},
      {P::PdfA1a, "1a", "PDF/A-1a", 1, 'A', false, 140},
      {P::PdfA2b, "2b", "PDF/A-2b", 2, 'B', true, 144},
      {P::PdfA2a, "2a", "PDF/A-2a", 2, 'A', true, 154},
      {P::PdfA2u, "2u", "PDF/A-2u", 2, 'U', true, 146},
      {P::PdfA3b, "3b", "PDF/A-3b", 3, 'B', true, 146},
      {P::PdfA3a, "3a", "PDF/A-3a", 3, 'A', true, 156},
      {P::PdfA3u, "3u", "PDF/A-3u", 3, 'U', true, 148},
      {P::PdfUa1, "ua1", "PDF/UA-1", std::nullopt, std::nullopt, false, 104},
  };
  // Makes a profile added to kAllValidationProfiles without a row here fail at once, instead of
  // going untested by the loop.
  ASSERT_EQ(std::size(rows), kAllValidationProfiles.size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.code);
    EXPECT_EQ(kAllValidationProfiles[i], row.profile);
    EXPECT_EQ(static_cast<std::size_t>(row.profile), i);  // bit position in rule masks
    EXPECT_EQ(as_str(row.profile), row.code);
    EXPECT_EQ(display_name(row.profile), row.display);
    EXPECT_EQ(pdfa_part(row.profile), row.part);
    EXPECT_EQ(pdfa_conformance(row.profile), row.conformance);
    EXPECT_EQ(is_pdfa_2_or_3(row.profile), row.part_2_or_3);
    EXPECT_EQ(permits_transparency(row.profile), row.part_2_or_3);
    EXPECT_EQ(permits_xref_streams(row.profile), row.part_2_or_3);
    EXPECT_EQ(implemented_check_count(row.profile), row.rules);
    // Every code reads back as its own profile.
    EXPECT_EQ(validation_profile_from_str(row.code), row.profile);
    // The display name parses back as well, so "PDF/A-1b" gives PdfA1b just as "1b" does.
    EXPECT_EQ(validation_profile_from_str(row.display), row.profile);
  }
}

TEST(ValidationProfile, AcceptedNames) {
  // Case is ignored and '/', '_' and '-' between letters and digits are dropped, so "p-d-f-a-3-A"
  // reads as 3a. Leading and trailing whitespace is trimmed, including the Unicode no-break space,
  // ideographic space and line separator around "2u".
  const std::pair<std::string_view, P> cases[] = {
      {"PDF/A-1b", P::PdfA1b},  {"pdfa1b", P::PdfA1b},   {"  1B\t", P::PdfA1b},
      {"PDF_A-1_B", P::PdfA1b}, {"1b", P::PdfA1b},       {"\u00a0\u30002u\u2028", P::PdfA2u},
      {"PDF/UA-1", P::PdfUa1},  {"PDFUA1", P::PdfUa1},   {"ua-1", P::PdfUa1},
      {"UA1", P::PdfUa1},       {"pdf/ua-1", P::PdfUa1}, {"p-d-f-a-3-A", P::PdfA3a},
      {"pdf/a/2/a", P::PdfA2a},
  };
  for (const auto& [name, profile] : cases) {
    EXPECT_EQ(validation_profile_from_str(name), profile) << name;
  }
}

TEST(ValidationProfile, RefusedNamesKeepTheUntrimmedInput) {
  // Refused forms: an inner space ("PDF/A 1b"), a family without part or level, an unknown part or
  // level, extra characters before or after, non-ASCII letters, and bytes that are not UTF-8.
  const std::string_view cases[] = {
      "PDF/A 1b", "pdfa",          "A-1b",    "ua",       "4b",      "",
      "   ",      "pdfua",         "pdfua2",  "PDF/A-1c", "xpdfa1b", "1b.",
      "\u00e91b", "PDF/A-1\u00df", "pdfa1bb", "1",        "1\xff",   "\xff 1b",
  };
  for (const std::string_view name : cases) {
    const auto parsed = validation_profile_from_str(name);
    ASSERT_FALSE(parsed.has_value()) << name;
    // The error holds the input exactly as passed, untrimmed, so "   " comes back with its three
    // spaces.
    EXPECT_EQ(parsed.error().input, name);
  }
  // The message is the prefix followed by the raw input, which keeps its own leading space; hence
  // the two spaces after the colon.
  EXPECT_EQ(validation_profile_from_str(" pdfa ").error().message(),
            "unknown validation profile:  pdfa ");
}

TEST(ValidationOptions, DefaultsToDeclaredProfileAndDefaultLimits) {
  const ValidationOptions options;
  EXPECT_FALSE(options.profile.has_value());
  EXPECT_EQ(options.limits, SafetyLimits{});
  // Fixes the enumerators' order: Exhaustive compares below Lazy.
  EXPECT_LT(ValidationMode::Exhaustive, ValidationMode::Lazy);
}

}  // namespace
}  // namespace vorn
