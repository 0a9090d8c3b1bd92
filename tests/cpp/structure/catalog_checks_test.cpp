// The catalog and page checks of the document-features inspection, through `inspect` over small
// files: catalog flags and /Lang, page boxes and presentation steps, forbidden catalog entries.

#include "structure/catalog_checks.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/catalog.hpp"
#include "document/page_tree.hpp"
#include "pdf_builder.hpp"
#include "platform/reader.hpp"
#include "structure/document_features.hpp"

namespace vorn::document_features {
namespace {

using platform::ReaderDocument;

// `features` uses the PDF/UA-1 demand unless a test passes another.
constexpr FeatureDemand kPdfUa1 = FeatureDemand::for_profile(ValidationProfile::PdfUa1);
constexpr FeatureDemand kPdfA2b = FeatureDemand::for_profile(ValidationProfile::PdfA2b);

using Object = fixtures::FixtureObject;

// Generation is always 0 for the fixture objects.
PdfObjectId id(std::uint32_t number) { return PdfObjectId{number, 0}; }

// Catalog 1 with `catalog_entries`, page tree root 2 with `tree_entries` and the kids 3 and 4
// (two pages: `first_page` and `second_page`, each with /Parent 2 0 R added), then `objects`.
struct Layout {
  std::string catalog_entries = {};
  // The default tree box, 612 by 792, is inherited by both pages, so page boxes pass unless a case
  // overrides one.
  std::string tree_entries = "/MediaBox [0 0 612 792]";
  std::string first_page = {};
  std::string second_page = {};
  // Appended after objects 1 to 4, so their numbers must avoid those four.
  std::vector<Object> objects = {};
};

// Builds a PDF 1.7 file with catalog 1, tree 2, and pages 3 and 4, ending with an xref table and a
// trailer whose /Root is 1.
ReaderDocument load(const Layout& layout) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + layout.catalog_entries + " >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + layout.tree_entries + " >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R " + layout.first_page + " >>");
  pdf.object(4, "<< /Type /Page /Parent 2 0 R " + layout.second_page + " >>");
  pdf.objects(layout.objects);
  pdf.finish_with_table("/Root 1 0 R");
  auto document = ReaderDocument::load(pdf.bytes(), {false, 1 << 20});
  // A failed load is recorded here, and an empty document is returned so the test goes on and
  // fails on its own checks.
  EXPECT_TRUE(document.has_value()) << document.error().text();
  return document ? std::move(*document) : ReaderDocument::from_objects({}, {});
}

// Resolves the catalog, collects pages, and runs `inspect` with a validator that accepts every
// embedded file.
PdfResult<DocumentFeatureSummary> features(const Layout& layout, FeatureDemand demand = kPdfUa1,
                                           const SafetyLimits& limits = {}) {
  const ReaderDocument document = load(layout);
  auto catalog = catalog::resolve_catalog(document, limits);
  EXPECT_TRUE(catalog && *catalog);
  // Without a catalog the expectation above has already failed; an empty summary keeps the
  // caller's checks running.
  if (!catalog || !*catalog) return DocumentFeatureSummary{};
  auto pages = page_tree::collect_pages(document, *(*catalog)->dictionary, limits);
  EXPECT_TRUE(pages.has_value());
  // Returns true for every file, so embedded-file validity never adds a finding here.
  EmbeddedFileValidator validator(
      [](std::string_view, ValidationProfile, EmbeddedFileValidator::FileState&) -> PdfResult<bool> {
        return true;
      });
  // A failed page collection yields an empty page list rather than stopping the inspection.
  return inspect(document, pages.value_or(std::vector<PageEntry>{}), limits, demand, validator);
}

// A present key counts even if its value cannot be resolved (/Lang to missing object 9), while a
// null value counts as absent. /AcroForm also sets action candidates.
TEST(DocumentFeatureCatalogChecks, CatalogFlags) {
  struct Case {
    const char* name;
    std::string catalog;
    bool lang, acro_form, action_candidates, optional_content, embedded_files_name;
  } cases[] = {
      {"nothing", "", false, false, false, false, false},
      {"null values count as absent",
       "/Lang null /AcroForm null /OCProperties null /OpenAction null", false, false, false, false,
       false},
      {"Lang to a missing object", "/Lang 9 0 R", true, false, false, false, false},
      {"Lang as a name", "/Lang /en", true, false, false, false, false},
      {"OpenAction", "/OpenAction [3 0 R /Fit]", false, false, true, false, false},
      {"Outlines and AA", "/Outlines 9 0 R /AA << >>", false, false, true, false, false},
      {"AcroForm", "/AcroForm << /Fields [] >>", false, true, true, false, false},
      {"OCProperties", "/OCProperties << >>", false, false, false, true, false},
      {"EmbeddedFiles", "/Names << /EmbeddedFiles << /Names [] >> >>", false, false, false, false,
       true},
      {"EmbeddedFiles null", "/Names << /EmbeddedFiles null >>", false, false, false, false, false},
      {"Names as a stream", "/Names 9 0 R", false, false, false, false, false},
      {"JavaScript name tree", "/Names << /JavaScript 5 0 R >>", false, false, true, false, false},
      {"JavaScript null", "/Names << /JavaScript null >>", false, false, false, false, false},
  };
  // Object 9 is a stream whose dictionary has /EmbeddedFiles; "Names as a stream" shows that
  // dictionary is not taken as a name tree.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary =
        features({.catalog_entries = c.catalog,
                  .objects = {{9, "<< /EmbeddedFiles 5 0 R /Length 0 >>\nstream\n\nendstream"}}});
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->catalog_contains_lang, c.lang);
    EXPECT_EQ(summary->catalog_has_acro_form, c.acro_form);
    EXPECT_EQ(summary->catalog_has_action_candidates, c.action_candidates);
    EXPECT_EQ(summary->contains_optional_content, c.optional_content);
    EXPECT_EQ(summary->contains_embedded_files_name, c.embedded_files_name);
    // No case fills the PDF/UA-1 language list, even /Lang given as a name.
    EXPECT_TRUE(summary->structure_tree.language_failures_pdfua1.empty());
  }
}

// A language tag judged by three grammars. "en-1" fails only for PDF/A-1, an empty string fails
// only for PDF/UA-1, and "1en" fails all three. A reference to the empty string object 5 behaves
// like "()".
TEST(DocumentFeatureCatalogChecks, CatalogLanguageByGrammar) {
  const std::string message = "document catalog /Lang is not an RFC 1766 language identifier";
  const std::vector<RuleFailure> one{{id(1), message}};
  const std::vector<RuleFailure> none;
  struct Case {
    const char* lang;
    std::vector<RuleFailure> pdfa1, pdfa23, pdfua1;
  } cases[] = {
      {"(en-US)", none, none, none}, {"(en-1)", one, none, none}, {"()", none, none, one},
      {"(1en)", one, one, one},      {"5 0 R", none, none, one},  // an empty string by reference
  };
  // All cases run under PDF/A-2b, yet the PDF/UA-1 list is still filled for the catalog.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    // The demand does not switch the catalog's check off.
    const auto summary = features(
        {.catalog_entries = std::string("/Lang ") + c.lang, .objects = {{5, "()"}}}, kPdfA2b);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->structure_tree.language_failures, c.pdfa1);
    EXPECT_EQ(summary->structure_tree.language_failures_pdfa23, c.pdfa23);
    EXPECT_EQ(summary->structure_tree.language_failures_pdfua1, c.pdfua1);
  }
}

// The element is direct within /K, so its findings carry no object id; /E is reached through
// reference 6.
TEST(DocumentFeatureCatalogChecks, StructureLanguageFindingsAreHandedOnWhatTheCatalogSays) {
  const auto summary =
      features({.catalog_entries =
                    "/Lang (en) /StructTreeRoot << /K << /S /Figure /Alt (Picture) /E 6 0 R >> >>",
                .objects = {{6, "(x)"}}});
  // The catalog /Lang is reported alongside the element findings and does not clear them.
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(summary->catalog_contains_lang);
  const auto direct = [](const char* key) {
    return std::vector<RuleFailure>{
        {std::nullopt, std::string("a structure element /") + key +
                           " string has no local, inherited, or catalog /Lang"}};
  };
  EXPECT_EQ(summary->structure_tree.alt_text_language_failures, direct("Alt"));
  EXPECT_EQ(summary->structure_tree.expansion_text_language_failures, direct("E"));
  // No /ActualText is present, so that list stays empty.
  EXPECT_TRUE(summary->structure_tree.actual_text_language_failures.empty());
}

// Element 5 has "x-", the direct P element has "en-1", and element 6 has an empty tag and an /S
// name with byte FF; catalog "1" is invalid under every grammar.
TEST(DocumentFeatureCatalogChecks, ElementLanguageFindingsComeBeforeTheCatalogs) {
  const std::string catalog =
      "/Lang (1) /StructTreeRoot << /K [ 5 0 R << /S /P /Lang (en-1) >> 6 0 R ] >>";
  const std::vector<Object> objects{{5, "<< /S /Sect /Lang (x-) >>"},
                                    {6, "<< /S /Chapter#FF /Lang () >>"}};
  const auto finding = [](std::optional<PdfObjectId> object, const char* context) {
    return RuleFailure{object,
                       std::string(context) + " /Lang is not an RFC 1766 language identifier"};
  };
  const RuleFailure catalog_finding = finding(id(1), "document catalog");
  const auto pdfa = features({.catalog_entries = catalog, .objects = objects},
                             FeatureDemand::for_profile(ValidationProfile::PdfA2a));
  // Findings follow /K order (5, the direct P, then 6), with the catalog's finding last.
  ASSERT_TRUE(pdfa.has_value());
  EXPECT_EQ(
      pdfa->structure_tree.language_failures,
      (std::vector<RuleFailure>{finding(id(5), "structure element"),
                                finding(std::nullopt, "structure element"), catalog_finding}));
  // For PDF/A-2/3, "en-1" passes and the empty tag is not judged, leaving element 5 and the
  // catalog.
  EXPECT_EQ(pdfa->structure_tree.language_failures_pdfa23,
            (std::vector<RuleFailure>{finding(id(5), "structure element"), catalog_finding}));
  // Element tags by the PDF/UA grammar only under its own demand; the catalog's always.
  EXPECT_EQ(pdfa->structure_tree.language_failures_pdfua1,
            (std::vector<RuleFailure>{catalog_finding}));
  // The UTF-8 check of /S names fills only under the PDF/A demand here; under PDF/UA-1 below it
  // stays empty.
  EXPECT_EQ(pdfa->structure_tree.invalid_unicode_structure_types,
            (std::vector<RuleFailure>{{id(6), "a structure element /S name is not valid UTF-8"}}));

  const auto ua = features({.catalog_entries = catalog, .objects = objects}, kPdfUa1);
  ASSERT_TRUE(ua.has_value());
  // Under PDF/UA-1, the general list keeps only the catalog's finding.
  EXPECT_EQ(ua->structure_tree.language_failures, (std::vector<RuleFailure>{catalog_finding}));
  // By the PDF/UA grammar, "en-1" passes while "x-" and the empty tag fail.
  EXPECT_EQ(ua->structure_tree.language_failures_pdfua1,
            (std::vector<RuleFailure>{finding(id(5), "structure element"),
                                      finding(id(6), "structure element"), catalog_finding}));
  EXPECT_TRUE(ua->structure_tree.invalid_unicode_structure_types.empty());
}

// Each side must lie between 3 and 14400: 2.9 fails, 14400 passes, 14401 fails, and reversed
// corners are measured by their difference. A reference to object 9 ([0 0 1 1]) is too small; a
// reference to missing object 8 is not judged.
TEST(DocumentFeatureCatalogChecks, PageBoundaries) {
  // Page n is object n + 2, since the pages are objects 3 and 4.
  const auto invalid = [](int page, const char* key) {
    return RuleFailure{id(page + 2),
                       "page " + std::to_string(page) + " has an invalid /" + key + " size"};
  };
  struct Case {
    const char* name;
    std::string first_page;
    std::vector<RuleFailure> expected;
  } cases[] = {
      {"inherited valid box", "", {}},
      {"three by three", "/MediaBox [0 0 3 3]", {}},
      {"narrower than three", "/MediaBox [0 0 2.9 600]", {invalid(1, "MediaBox")}},
      {"three numbers", "/MediaBox [0 0 612]", {invalid(1, "MediaBox")}},
      {"not an array", "/MediaBox 5", {invalid(1, "MediaBox")}},
      {"a string among the numbers is not judged", "/MediaBox [0 0 (a) 792]", {}},
      {"largest size", "/MediaBox [0 0 14400 14400]", {}},
      {"wider than 14400", "/MediaBox [0 0 14401 10]", {invalid(1, "MediaBox")}},
      {"reversed corners", "/MediaBox [612 792 0 0]", {}},
      {"beyond the float range",
       "/MediaBox [0 0 1000000000000000000000000000000000000000000.0 100]",
       {invalid(1, "MediaBox")}},
      {"box by reference", "/MediaBox 9 0 R", {invalid(1, "MediaBox")}},
      {"box to a missing object", "/MediaBox 8 0 R", {}},
      {"every box key, in order",
       "/ArtBox [0 0 1 1] /CropBox [0 0 1 1] /TrimBox 5 /BleedBox [0 0 10 10]",
       {invalid(1, "CropBox"), invalid(1, "TrimBox"), invalid(1, "ArtBox")}},
      {"presentation steps", "/PresSteps << >> /Dur 3", {}},
      // Written as null, a page's own media or crop box is no rectangle: the tree's box does not
      // stand in for it. The other boxes are optional and null ones are absent.
      {"null media box over an inherited one", "/MediaBox null", {invalid(1, "MediaBox")}},
      {"null crop box", "/CropBox null", {invalid(1, "CropBox")}},
      {"null trim, bleed and art boxes", "/TrimBox null /BleedBox null /ArtBox null", {}},
  };
  // Reports come in the fixed order Media, Crop, Trim, Bleed, Art, not the order the keys are
  // written; BleedBox [0 0 10 10] passes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary =
        features({.first_page = c.first_page, .objects = {{9, "[0 0 1 1]"}}}, kPdfA2b);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->invalid_page_boundaries, c.expected);
  }
}

// The tree's 1-by-1 box is inherited by both pages, and each finding names its own page object.
TEST(DocumentFeatureCatalogChecks, InheritedBoxAndPresentationStepsNameEachPage) {
  const auto summary = features({.tree_entries = "/MediaBox [0 0 1 1]",
                                 .first_page = "/PresSteps 9 0 R",
                                 .second_page = "/PresSteps null"});
  // /PresSteps to missing object 9 still counts, while a null value does not.
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->invalid_page_boundaries,
            (std::vector<RuleFailure>{{id(3), "page 1 has an invalid /MediaBox size"},
                                      {id(4), "page 2 has an invalid /MediaBox size"}}));
  EXPECT_EQ(summary->pages_with_pres_steps,
            (std::vector<RuleFailure>{{id(3), "page 1 contains /PresSteps"}}));
}

// `page_boundary_size` climbs /Parent when a page lacks the key.
TEST(DocumentFeatureCatalogChecks, ParentCycleInABoxLookupIsAnError) {
  using platform::PdfDictionary;
  using platform::PdfObject;
  // Page 3 climbs 5 -> 6 -> 5 without finding a /CropBox.
  const auto node = [](std::uint32_t parent) {
    return PdfObject::dictionary(
        PdfDictionary::from_entries({{"Parent", PdfObject::reference(id(parent))}}));
  };
  // The trailer is an empty dictionary: only the three objects matter here.
  const auto document = ReaderDocument::from_objects(
      {{id(3), node(5)}, {id(5), node(6)}, {id(6), node(5)}}, PdfDictionary{});
  const auto size =
      page_boundary_size(document, *document.find(id(3))->as_dictionary(), "CropBox", {});
  // A cycle fails with ReferenceDepth under the default limits.
  ASSERT_FALSE(size.has_value());
  EXPECT_EQ(size.error().kind(), PdfError::Kind::ReferenceDepth);
  SafetyLimits short_chain;
  // Depth 1 stops the climb 3 -> 5 -> 6 -> 7 before it ends.
  short_chain.max_reference_depth = 1;
  const auto chain = ReaderDocument::from_objects(
      {{id(3), node(5)}, {id(5), node(6)}, {id(6), node(7)}}, PdfDictionary{});
  const auto too_long =
      page_boundary_size(chain, *chain.find(id(3))->as_dictionary(), "CropBox", short_chain);
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().kind(), PdfError::Kind::ReferenceDepth);
  // Under default limits the same chain reaches missing object 7 and gives Absent, not an error.
  const auto absent = page_boundary_size(chain, *chain.find(id(3))->as_dictionary(), "CropBox", {});
  ASSERT_TRUE(absent.has_value());
  EXPECT_EQ(*absent, BoundarySize::Absent);
}

// Each case checks the one list its member pointer selects.
TEST(DocumentFeatureCatalogChecks, ForbiddenCatalogEntries) {
  const std::string kRequirements = "document catalog contains /Requirements";
  const std::string kAlternate = "document name dictionary contains /AlternatePresentations";
  const std::string kRendering = "document catalog contains a non-false /NeedsRendering value";
  const std::string kPerms = "permissions dictionary contains a key other than /UR3 or /DocMDP";
  const std::string kXfa = "the catalog AcroForm contains /XFA";
  struct Case {
    const char* name;
    std::string catalog;
    // Points at the summary list this case checks, so one loop covers five lists.
    std::vector<RuleFailure> DocumentFeatureSummary::*list;
    std::vector<RuleFailure> expected;
  } cases[] = {
      {"Requirements",
       "/Requirements [ ]",
       &DocumentFeatureSummary::catalog_with_requirements,
       {{id(1), kRequirements}}},
      {"Requirements null",
       "/Requirements null",
       &DocumentFeatureSummary::catalog_with_requirements,
       {}},
      {"AlternatePresentations",
       "/Names << /AlternatePresentations 9 0 R >>",
       &DocumentFeatureSummary::catalog_with_alternate_presentations,
       {{id(1), kAlternate}}},
      {"NeedsRendering false",
       "/NeedsRendering false",
       &DocumentFeatureSummary::catalog_with_needs_rendering,
       {}},
      {"NeedsRendering null",
       "/NeedsRendering null",
       &DocumentFeatureSummary::catalog_with_needs_rendering,
       {}},
      {"NeedsRendering true",
       "/NeedsRendering true",
       &DocumentFeatureSummary::catalog_with_needs_rendering,
       {{id(1), kRendering}}},
      {"NeedsRendering 1",
       "/NeedsRendering 1",
       &DocumentFeatureSummary::catalog_with_needs_rendering,
       {{id(1), kRendering}}},
      {"NeedsRendering by reference to false",
       "/NeedsRendering 8 0 R",
       &DocumentFeatureSummary::catalog_with_needs_rendering,
       {{id(1), kRendering}}},
      {"Perms with DocMDP and UR3",
       "/Perms << /DocMDP 9 0 R /UR3 9 0 R >>",
       &DocumentFeatureSummary::permissions_with_invalid_keys,
       {}},
      {"Perms with two other keys",
       "/Perms << /UR 9 0 R /Foo 1 >>",
       &DocumentFeatureSummary::permissions_with_invalid_keys,
       {{id(1), kPerms}}},
      {"Perms by reference",
       "/Perms 7 0 R",
       &DocumentFeatureSummary::permissions_with_invalid_keys,
       {{id(7), kPerms}}},
      {"XFA",
       "/AcroForm << /Fields [] /XFA 9 0 R >>",
       &DocumentFeatureSummary::acro_forms_with_xfa,
       {{id(1), kXfa}}},
      {"XFA null", "/AcroForm << /XFA null >>", &DocumentFeatureSummary::acro_forms_with_xfa, {}},
  };
  // Object 7 is a permissions dictionary with an extra /P key, object 8 is false, and object 9 is
  // an empty array.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary =
        features({.catalog_entries = c.catalog,
                  .objects = {{7, "<< /UR3 9 0 R /P 1 >>"}, {8, "false"}, {9, "[]"}}});
    ASSERT_TRUE(summary.has_value());
    // "NeedsRendering by reference to false" is reported although object 8 holds false. Two
    // unknown /Perms keys give one finding, and /Perms by reference names object 7.
    EXPECT_EQ((*summary).*c.list, c.expected);
  }
}

// Object 7's /Reference holds a /DigestMethod dictionary, a reference to 8 with /DigestValue, and
// a DocMDP transform with no digest key, giving two findings that both name the signature object
// 7.
TEST(DocumentFeatureCatalogChecks, DigestKeysOfSignatureReferencesUnderDocMdp) {
  const std::vector<Object> objects{
      {7,
       "<< /Type /Sig /Reference [ << /DigestMethod /MD5 >> 8 0 R << /TransformMethod /DocMDP >> ] "
       ">>"},
      {8, "<< /DigestValue (x) >>"},
      // Streams are passed over.
      {9, "<< /Reference [ << /DigestLocation [0 1] >> ] /Length 0 >>\nstream\n\nendstream"},
  };
  const std::string kDigest =
      "signature reference contains a forbidden digest key in the presence of DocMDP";
  struct Case {
    const char* name;
    std::string perms;
    std::vector<RuleFailure> expected;
  } cases[] = {
      {"DocMDP null", "/Perms << /DocMDP null >>", {{id(7), kDigest}, {id(7), kDigest}}},
      {"no DocMDP", "/Perms << /UR3 7 0 R >>", {}},
      {"no Perms", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A /DocMDP key in /Perms turns the check on even when its value is null; without it nothing
    // is reported.
    const auto summary = features({.catalog_entries = c.perms, .objects = objects});
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->signature_refs_with_digest_keys, c.expected);
  }
}

}  // namespace
}  // namespace vorn::document_features
