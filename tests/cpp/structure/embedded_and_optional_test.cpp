/*
 * Tests the embedded-file, file-specification and optional-content checks of the document-feature
 * inspection. The helpers write a one-page PDF (catalog 1, page tree 2, page 3) with the given
 * catalog entries, page entries and further objects, then load it. They run inspect with a demand,
 * limits, a page list and a nested-run callback that judges embedded PDFs, by default answering
 * true. Each case compares the summary's finding lists, RuleFailures holding an optional object id
 * and a description, in the order the walks produced them. A few tests call associated_file_ids,
 * is_mime_type and configuration_name directly.
 */
#include "structure/embedded_and_optional.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/validation.hpp"
#include "engine/validation_fixture.hpp"
#include "pdf_builder.hpp"
#include "platform/reader.hpp"
#include "platform/test_pdf.hpp"
#include "structure/document_features.hpp"

namespace vorn::document_features {
namespace {

using platform::ReaderDocument;

// Demands for single profiles; combined with |, as kPdfA1b | kPdfUa1, one inspection runs the
// checks of both.
constexpr FeatureDemand kPdfA1b = FeatureDemand::for_profile(ValidationProfile::PdfA1b);
constexpr FeatureDemand kPdfA2b = FeatureDemand::for_profile(ValidationProfile::PdfA2b);
constexpr FeatureDemand kPdfA3b = FeatureDemand::for_profile(ValidationProfile::PdfA3b);
constexpr FeatureDemand kPdfUa1 = FeatureDemand::for_profile(ValidationProfile::PdfUa1);

using Object = fixtures::FixtureObject;
using FileState = EmbeddedFileValidator::FileState;

// A file whose catalog (1) has `catalog_entries` beside /Type and /Pages; the page tree (2)
// holds page 3 with `page_entries`; then `objects`.
std::string file(const std::string& catalog_entries, const std::vector<Object>& objects = {},
                 const std::string& page_entries = "") {
  // Page 3 is fixed here so kPages can name it; page_entries let a case put /AF or /Annots on it.
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] " + page_entries + " >>");
  pdf.objects(objects);
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

ReaderDocument load(const std::string& bytes) {
  auto document = ReaderDocument::load(bytes, {false, 1 << 24});
  EXPECT_TRUE(document.has_value()) << document.error().text();
  // On a load failure the test records it and gets an empty document, so the caller still has a
  // document to inspect.
  return document ? std::move(*document) : ReaderDocument::from_objects({}, {});
}

ReaderDocument load(const std::string& catalog_entries, const std::vector<Object>& objects,
                    const std::string& page_entries = "") {
  return load(file(catalog_entries, objects, page_entries));
}

// The page list given to inspect by default: the one page file() writes, named by reference.
const std::vector<PageEntry> kPages{PageEntry::indirect(PdfObjectId{3, 0})};

// The whole inspection, with embedded files judged by `verdict` (the nested runs it was asked
// are counted in `runs`).
PdfResult<DocumentFeatureSummary> features(const ReaderDocument& document, FeatureDemand demand,
                                           const SafetyLimits& limits = {},
                                           EmbeddedFileValidator::NestedRun verdict = nullptr,
                                           const std::vector<PageEntry>& pages = kPages) {
  // A null verdict becomes one that accepts every file, so a nested run adds no not-PDF/A finding
  // unless a case passes its own callback.
  if (!verdict)
    verdict = [](std::string_view, ValidationProfile, FileState&) -> PdfResult<bool> { return true; };
  EmbeddedFileValidator validator(std::move(verdict));
  return inspect(document, pages, limits, demand, validator);
}

PdfObjectId id(std::uint32_t number) { return PdfObjectId{number, 0}; }

// Findings on direct values carry no object id; their description begins with the place they were
// found instead.
RuleFailure finding(std::optional<PdfObjectId> object, std::string description) {
  return RuleFailure{object, std::move(description)};
}

// Descriptions shared by many cases. Findings on direct values put their place before them, as
// "EmbeddedFiles name tree entry (a) " + kMissingOrEmpty.
const std::string kMissingOrEmpty =
    "embedded-file specification is missing or has an empty /F or /UF";
const std::string kInNameTree =
    "file specification in the EmbeddedFiles name tree contains an EF entry";
const std::string kNotPdfaF = "embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document";

TEST(EmbeddedFilesNameTree, ValuesAndKids) {
  const std::string spec_with_ef = "<< /Type /Filespec /EF << /F 9 0 R >> /F () /UF (a) >>";
  // An Object with three fields is a stream: the second field holds its dictionary entries and the
  // third its data.
  const Object stream{9, "", "data"};
  // Per case, contains_name says whether the catalog's /Names has an /EmbeddedFiles entry.
  // with_embedded_files lists filespecs in that tree that have /EF, which PDF/A-1 checks.
  // missing_or_empty lists /F or /UF failures, which PDF/UA-1 checks.
  struct Case {
    const char* name;
    std::string catalog;
    std::vector<Object> objects;
    FeatureDemand demand;
    bool contains_name;
    std::vector<RuleFailure> with_embedded_files;
    std::vector<RuleFailure> missing_or_empty;
  } cases[] = {
      {"no names", "", {}, kPdfUa1, false, {}, {}},
      {"direct value with an empty /F",
       "/Names << /EmbeddedFiles << /Names [(a) " + spec_with_ef + "] >> >>",
       {stream},
       kPdfUa1,
       true,
       {},
       {finding(std::nullopt, "EmbeddedFiles name tree entry (a) " + kMissingOrEmpty)}},
      {"the same as an object is left to the object loop",
       "/Names << /EmbeddedFiles << /Names [(a) 7 0 R] >> >>",
       {{7, spec_with_ef}, stream},
       kPdfUa1,
       true,
       {},
       {finding(id(7), kMissingOrEmpty)}},
      {"EF in a value under PDF/A-1",
       "/Names 5 0 R",
       {{5, "<< /EmbeddedFiles 6 0 R >>"},
        {6, "<< /Names [(a) 7 0 R (b) << /EF null >> (c)] >>"},
        {7, spec_with_ef},
        stream},
       kPdfA1b,
       true,
       {finding(id(7), kInNameTree)},
       {}},
      {"a leaf under two parents is examined once",
       "/Names << /EmbeddedFiles << /Kids [5 0 R 6 0 R] >> >>",
       {{5, "<< /Kids [8 0 R] >>"},
        {6, "<< /Kids [8 0 R] >>"},
        {8, "<< /Names [(a) << /EF << >> >>] >>"}},
       kPdfA1b | kPdfUa1,
       true,
       {finding(std::nullopt, kInNameTree)},
       {finding(std::nullopt, "EmbeddedFiles name tree entry (a) " + kMissingOrEmpty)}},
      {"EmbeddedFiles null is walked but not counted",
       "/Names << /EmbeddedFiles null >>",
       {},
       kPdfA1b,
       false,
       {},
       {}},
      {"a name stream is no name dictionary",
       "/Names 5 0 R",
       {{5, "/EmbeddedFiles << /Names [(a) << /EF << >> >>] >>", ""}},
       kPdfA1b,
       false,
       {},
       {}},
      {"not asked for",
       "/Names << /EmbeddedFiles << /Names [(a) 7 0 R] >> >>",
       {{7, spec_with_ef}},
       kPdfA2b,
       true,
       {},
       {}},
  };
  // In "EF in a value under PDF/A-1" only 7 yields a finding: the value for (b) has /EF null,
  // which does not count, and the trailing key (c) has no value. A referenced filespec is reported
  // under its id with the plain description, while a direct one names its tree entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load(c.catalog, c.objects);
    const auto summary = features(document, c.demand);
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_EQ(summary->contains_embedded_files_name, c.contains_name);
    EXPECT_EQ(summary->file_specs_with_embedded_files, c.with_embedded_files);
    EXPECT_EQ(summary->file_specs_missing_or_empty_f_or_uf, c.missing_or_empty);
  }
}

// A name tree whose root (5) is `levels` nodes deep, each node's /Kids naming the next; the
// last holds one /Names pair.
std::vector<Object> chain_of_kids(int levels) {
  // Object numbers run from 5 up to 4 + levels. With levels 3, objects 5 and 6 each name the next
  // in /Kids and 7 holds the single pair, whose value has /EF.
  std::vector<Object> objects;
  for (int level = 0; level < levels; ++level) {
    const int number = 5 + level;
    objects.push_back({number, level + 1 == levels
                                   ? "<< /Names [(a) << /EF << >> >>] >>"
                                   : "<< /Kids [" + std::to_string(number + 1) + " 0 R] >>"});
  }
  return objects;
}

// Trees beyond a limit end the inspection; a node met again among its own descendants is being
// walked already, and the walk goes on.
TEST(EmbeddedFilesNameTree, HostileTrees) {
  // The depth cases use max_reference_depth 16. The catalog names root 5, and a chain of 17 nodes
  // still passes while 18 fails with reference_depth(16).
  SafetyLimits limits;
  limits.max_reference_depth = 16;
  // The visit limits count nodes and values together. Three kids under the root make four nodes,
  // over 3. Two kids with three values each make three nodes and six values, nine in all, over 8.
  SafetyLimits few_visits;
  few_visits.max_object_count = 3;
  SafetyLimits eight_visits;
  eight_visits.max_object_count = 8;
  struct Case {
    const char* name;
    std::vector<Object> objects;
    SafetyLimits limits;
    std::optional<PdfError> error;
  } cases[] = {
      {"kids back to an ancestor",
       {{5, "<< /Kids [6 0 R] >>"},
        {6, "<< /Kids [7 0 R] >>"},
        {7, "<< /Kids [5 0 R] /Names [(a) << /EF << >> >>] >>"}},
       {},
       std::nullopt},
      {"a node that is its own kid",
       {{5, "<< /Kids [5 0 R] /Names [(a) << /EF << >> >>] >>"}},
       {},
       std::nullopt},
      {"as deep as the limit allows", chain_of_kids(17), limits, std::nullopt},
      {"one level deeper", chain_of_kids(18), limits, PdfError::reference_depth(16)},
      {"a deep tree within the default limit", chain_of_kids(200), {}, std::nullopt},
      {"more node visits than objects allowed",
       {{5, "<< /Kids [6 0 R 7 0 R 8 0 R] >>"},
        {6, "<< /Names [] >>"},
        {7, "<< /Names [] >>"},
        {8, "<< /Names [] >>"}},
       few_visits,
       PdfError::bound_exceeded("name-tree nodes and values", 3, "max_object_count")},
      {"more values than objects allowed",
       {{5, "<< /Kids [6 0 R 7 0 R] >>"},
        {6, "<< /Names [(a) 1 (b) 2 (c) 3] >>"},
        {7, "<< /Names [(a) 1 (b) 2 (c) 3] >>"}},
       eight_visits,
       PdfError::bound_exceeded("name-tree nodes and values", 8, "max_object_count")},
      {"a node and a Names array that many nodes share are examined once",
       {{5, "<< /Kids [6 0 R 7 0 R 6 0 R 7 0 R] >>"},
        {6, "<< /Names 9 0 R >>"},
        {7, "<< /Names 9 0 R >>"},
        {9, "[(a) << /EF << >> >> (b) 2 (c) 3]"}},
       {},
       std::nullopt},
  };
  // Every case reads the tree from /EmbeddedFiles 5 0 R under PDF/A-1b; an error case must end the
  // whole inspection with exactly that error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load("/Names << /EmbeddedFiles 5 0 R >>", c.objects);
    const auto summary = features(document, kPdfA1b, c.limits);
    if (c.error) {
      ASSERT_FALSE(summary.has_value());
      EXPECT_EQ(summary.error(), *c.error);
    } else {
      ASSERT_TRUE(summary.has_value()) << summary.error().message();
      // Each passing tree holds one value with /EF. Exactly one finding shows that a cycle is not
      // followed again, and that a node or Names array shared by several parents, like 9 under 6
      // and 7, is examined once.
      EXPECT_EQ(summary->file_specs_with_embedded_files.size(), 1U);
    }
  }
}

TEST(EmbeddedFilesNameTree, HugeNamesArrayWithinLimits) {
  // Even pairs hold a direct filespec with /EF and no /F; odd pairs name 7, which has /F and no
  // /EF; the closing key has no value. So 25000 values have /EF and the same 25000 lack /F and
  // /UF, all within the default limits.
  constexpr int kPairs = 50000;
  std::string names = "<< /Names [";
  for (int i = 0; i < kPairs; ++i)
    names += "(k) " + std::string(i % 2 == 0 ? "<< /EF << >> >> " : "7 0 R ");
  names += "(dangling key)] >>";
  const auto document =
      load("/Names << /EmbeddedFiles 5 0 R >>", {{5, names}, {7, "<< /F (a) >>"}});
  const auto summary = features(document, kPdfA1b | kPdfUa1);
  ASSERT_TRUE(summary.has_value()) << summary.error().message();
  EXPECT_EQ(summary->file_specs_with_embedded_files.size(), kPairs / 2);
  // The direct filespecs' findings are tallied: one kept, every one counted.
  EXPECT_EQ(summary->file_specs_missing_or_empty_f_or_uf.size(), 1U);
  EXPECT_EQ(occurrence_count(summary->file_specs_missing_or_empty_f_or_uf), kPairs / 2);
}

// The accepted values each have one slash between a nonempty type and subtype. The rejected ones
// add a parameter, a second slash, a space or non-ASCII bytes, or leave a side empty or the slash
// out.
TEST(EmbeddedFiles, MimeTypes) {
  struct Case {
    std::string_view value;
    bool accepted;
  } cases[] = {
      {"application/pdf", true},
      {"text/plain", true},
      {"application/vnd.ms-excel", true},
      {"image/svg+xml", true},
      {"a/b", true},
      {"text/plain;charset=utf-8", false},
      {"application/", false},
      {"/pdf", false},
      {"a/b/c", false},
      {"text", false},
      {"", false},
      {"text/ plain", false},
      {"t\xC3\xA9xt/plain", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_mime_type(c.value), c.accepted) << c.value;
}

TEST(AssociatedFiles, IdsComeFromCatalogPagesAnnotationsAndObjects) {
  const auto document = load("/AF 9 0 R",
                             {{9, "[5 0 R << /Type /Filespec >>]"},
                              {10, "<< /Subtype /Link /AF [11 0 R] >>"},
                              {12, "<< /Type /Annot /AF 13 0 R >>"},
                              {14, "/AF [15 0 R [16 0 R]]", "data"}},
                             "/AF [17 0 R] /Annots [10 0 R << /AF [18 0 R] >> 4 0 R]");
  // The set holds 9, the array the catalog's /AF names by reference, and 5 within it. The direct
  // filespec adds no id and the dangling 4 0 R adds nothing. Annotation 10 on the page, the direct
  // annotation, and objects 12 and 14 each add what their /AF names.
  const auto ids =
      associated_file_ids(document, *document.find(id(1))->as_dictionary(), kPages, SafetyLimits{});
  ASSERT_TRUE(ids.has_value());
  // 13 is named directly; the nested array in 14's /AF is not searched.
  EXPECT_EQ(*ids, (std::set<PdfObjectId>{id(5), id(9), id(11), id(13), id(15), id(17), id(18)}));
}

TEST(FileSpecifications, EntriesAndAssociations) {
  // #2F is the PDF name escape for a slash, so this /Subtype reads as a MIME type with one slash.
  const std::string pdf_subtype = "/Type /EmbeddedFile /Subtype /application#2Fpdf";
  // Per case, the five finding lists follow the order of the summary fields compared below; an
  // empty list means the check passed or did not run for the demand.
  struct Case {
    const char* name;
    std::string catalog;
    std::vector<Object> objects;
    FeatureDemand demand;
    std::vector<RuleFailure> missing_f_or_uf;
    std::vector<RuleFailure> missing_or_empty;
    std::vector<RuleFailure> missing_relationship;
    std::vector<RuleFailure> not_associated;
    std::vector<RuleFailure> invalid_mime;
  } cases[] = {
      {"a complete associated file",
       "/AF [7 0 R]",
       {{7,
         "<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /AFRelationship /Source /EF << /F 8 0 R /UF 8 "
         "0 R >> >>"},
        {8, pdf_subtype, "x"}},
       kPdfA3b,
       {},
       {},
       {},
       {},
       {}},
      {"nothing but /EF",
       "",
       {{7, "<< /EF << /F 8 0 R >> >>"}, {8, "/Subtype (application/pdf)", "x"}},
       kPdfA3b,
       {finding(id(7), "embedded-file specification is missing /F or /UF")},
       {},
       {finding(id(7), "associated-file specification is missing /AFRelationship")},
       {finding(id(7), "embedded-file specification is not referenced by an /AF association")},
       {finding(id(7), "embedded-file stream /F has no valid MIME /Subtype")}},
      {"empty names, a relationship by reference, both streams without a MIME type",
       "/AF 9 0 R",
       {{7,
         "<< /F () /UF null /AFRelationship 10 0 R /EF << /F 8 0 R /UF 11 0 R /DOS 12 0 R >> >>"},
        {8, "/Subtype /text#2Fplain#3Bcharset#3Dutf-8", "x"},
        {9, "[7 0 R]"},
        {10, "/Data"},
        {11, "<< /Subtype /text#2Fplain >>"}},
       kPdfA3b | kPdfUa1,
       {finding(id(7), "embedded-file specification is missing /F or /UF")},
       {finding(id(7), kMissingOrEmpty)},
       {},
       {},
       {finding(id(7), "embedded-file stream /F has no valid MIME /Subtype"),
        finding(id(7), "embedded-file stream /UF has no valid MIME /Subtype")}},
      {"/EF null makes no filespec", "", {{7, "<< /EF null >>"}}, kPdfA3b, {}, {}, {}, {}, {}},
      {"a stream object with /EF counts, a missing /EF stream is skipped",
       "",
       {{7, "/UF (b) /AFRelationship /Data /EF << /F 20 0 R >>", "x"}},
       kPdfA3b,
       {finding(id(7), "embedded-file specification is missing /F or /UF")},
       {},
       {},
       {finding(id(7), "embedded-file specification is not referenced by an /AF association")},
       {}},
      {"PDF/A-2 checks no association or MIME type",
       "",
       {{7, "<< /F (a) /UF (a) /EF << >> >>"}},
       kPdfA2b,
       {},
       {},
       {},
       {},
       {}},
      {"PDF/A-1 runs no loop", "", {{7, "<< /EF << >> >>"}}, kPdfA1b, {}, {}, {}, {}, {}},
  };
  // In "nothing but /EF" under PDF/A-3b, 7 fails four checks: no /F or /UF, no /AFRelationship, no
  // /AF naming it, and a /Subtype given as a string. In the third case /F () with /UF null counts
  // as missing, a relationship reached by reference passes, and /AF 9 0 R associates 7. Both
  // streams fail MIME there: 8 carries a parameter and 11 is a plain dictionary.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load(c.catalog, c.objects);
    const auto summary = features(document, c.demand);
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_EQ(summary->file_specs_missing_f_or_uf, c.missing_f_or_uf);
    EXPECT_EQ(summary->file_specs_missing_or_empty_f_or_uf, c.missing_or_empty);
    EXPECT_EQ(summary->file_specs_missing_af_relationship, c.missing_relationship);
    EXPECT_EQ(summary->file_specs_not_associated, c.not_associated);
    EXPECT_EQ(summary->embedded_files_with_invalid_mime, c.invalid_mime);
    EXPECT_TRUE(summary->embedded_files_not_pdfa.empty());
  }
}

// Findings from the name tree's direct values come first, then the object loop's finding for 7, so
// list order follows walk order.
TEST(FileSpecifications, NameTreeFindingsComeBeforeTheLoop) {
  const auto document =
      load("/Names << /EmbeddedFiles << /Names [(a) << /EF << >> >> (b) 7 0 R] >> >>",
           {{7, "<< /EF << >> /F (a) >>"}});
  const auto summary = features(document, kPdfUa1);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->file_specs_missing_or_empty_f_or_uf,
            (std::vector<RuleFailure>{
                finding(std::nullopt, "EmbeddedFiles name tree entry (a) " + kMissingOrEmpty),
                finding(id(7), kMissingOrEmpty)}));
}

// The filespec findings of a summary, list by list, each "list: description", then " [n g]" for
// its object and " (n times)" for a finding met more than once.
std::vector<std::string> filespec_findings(const DocumentFeatureSummary& summary) {
  using List = std::vector<RuleFailure> DocumentFeatureSummary::*;
  // Member pointers keep the lists in a fixed order, so one expected vector of strings checks all
  // six lists and their order at once.
  const std::pair<const char*, List> lists[] = {
      {"missing_f_or_uf", &DocumentFeatureSummary::file_specs_missing_f_or_uf},
      {"missing_or_empty", &DocumentFeatureSummary::file_specs_missing_or_empty_f_or_uf},
      {"missing_relationship", &DocumentFeatureSummary::file_specs_missing_af_relationship},
      {"not_associated", &DocumentFeatureSummary::file_specs_not_associated},
      {"invalid_mime", &DocumentFeatureSummary::embedded_files_with_invalid_mime},
      {"not_pdfa", &DocumentFeatureSummary::embedded_files_not_pdfa},
  };
  std::vector<std::string> result;
  for (const auto& [name, list] : lists) {
    for (const RuleFailure& finding : summary.*list) {
      std::string text = std::string(name) + ": " + finding.description;
      // An object id prints as " [7 0]"; direct findings print without one.
      if (finding.object_id) {
        text += " [" + std::to_string(finding.object_id->object_number) + " " +
                std::to_string(finding.object_id->generation) + "]";
      }
      // Only tallied findings print a count, so a finding met once and one met twice differ in the
      // expected strings.
      if (finding.occurrences > 1) text += " (" + std::to_string(finding.occurrences) + " times)";
      result.push_back(std::move(text));
    }
  }
  return result;
}

TEST(FileSpecifications, DirectFilespecsAreJudgedWhereTheyStand) {
  // A text attachment: stream 8 has no MIME type, stream 9 is text/plain.
  const Object bare{8, "/Type /EmbeddedFile", "hello"};
  const Object text{9, "/Type /EmbeddedFile /Subtype /text#2Fplain", "hello"};
  // Neither filespec has /AFRelationship. unrelated names the stream without a MIME type, and no
  // /AF names either filespec unless a case puts it there.
  const std::string attached = "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 9 0 R >> >>";
  const std::string unrelated = "<< /F (a.txt) /UF (a.txt) /EF << /F 8 0 R >> >>";
  const std::string not_pdfa = " " + kNotPdfaF;
  const std::string no_relationship = " associated-file specification is missing /AFRelationship";
  const std::string no_mime = " embedded-file stream /F has no valid MIME /Subtype";
  // page is added to page 3's dictionary, and page_listed says how many times page 3 appears in
  // the page list handed to inspect; expected holds filespec_findings strings.
  struct Case {
    const char* name;
    std::string catalog;
    std::string page;
    std::vector<Object> objects;
    FeatureDemand demand;
    std::vector<std::string> expected;
    std::size_t page_listed = 1;
  } cases[] = {
      {"a text attachment in the name tree fails PDF/A-2b",
       "/Names << /EmbeddedFiles << /Names [(a.txt) " + attached + "] >> >>",
       "",
       {text},
       kPdfA2b,
       {"not_pdfa: EmbeddedFiles name tree entry (a.txt)" + not_pdfa}},
      {"under PDF/A-3b it needs /AFRelationship, an /AF association and a MIME type",
       "/Names << /EmbeddedFiles << /Names [(a.txt) " + unrelated + "] >> >>",
       "",
       {bare},
       kPdfA3b,
       {"missing_relationship: EmbeddedFiles name tree entry (a.txt)" + no_relationship,
        "not_associated: EmbeddedFiles name tree entry (a.txt) embedded-file specification is "
        "not referenced by an /AF association",
        "invalid_mime: EmbeddedFiles name tree entry (a.txt)" + no_mime}},
      {"in the catalog's /AF it is associated, and judged once though the catalog is an object",
       "/AF [" + unrelated + "]",
       "",
       {bare},
       kPdfA3b,
       {"missing_relationship: catalog /AF[0]" + no_relationship,
        "invalid_mime: catalog /AF[0]" + no_mime}},
      {"in the /AF of a page, an annotation and an object",
       "",
       "/AF [<< /EF << /F 9 0 R >> >>] /Annots [<< /Subtype /Text /AF [<< /EF << >> >>] >>]",
       {text, {20, "<< /Type /StructElem /S /Figure /AF [" + attached + "] >>"}},
       kPdfA2b,
       {"missing_f_or_uf: page 1 /AF[0] embedded-file specification is missing /F or /UF",
        "missing_f_or_uf: annotation 0 on page 1 /AF[0] embedded-file specification is missing "
        "/F or /UF",
        "not_pdfa: page 1 /AF[0]" + not_pdfa, "not_pdfa: object 20 0 /AF[0]" + not_pdfa}},
      {"the /FS of a FileAttachment annotation, not of another",
       "",
       "/Annots [<< /Subtype /Text /FS " + attached + " >> << /Subtype /FileAttachment /FS " +
           attached + " >>]",
       {text},
       kPdfA3b,
       {"missing_relationship: annotation 1 on page 1 /FS" + no_relationship,
        "not_associated: annotation 1 on page 1 /FS embedded-file specification is not "
        "referenced by an /AF association"}},
      {"an /AF array that two owners name is read once",
       "",
       "/AF 30 0 R /Annots [<< /Subtype /Text /AF 30 0 R >>]",
       {text, {30, "[" + attached + "]"}},
       kPdfA2b,
       {"not_pdfa: page 1 /AF[0]" + not_pdfa}},
      {"an object reached from every place is judged once, by its id",
       "/AF [7 0 R] /Names << /EmbeddedFiles << /Names [(a) 7 0 R (b) 7 0 R] >> >>",
       "/Annots [<< /Subtype /FileAttachment /FS 7 0 R >>]",
       {{7, unrelated}, bare},
       kPdfA3b,
       {"missing_relationship: associated-file specification is missing /AFRelationship [7 0]",
        "invalid_mime: embedded-file stream /F has no valid MIME /Subtype [7 0]"}},
      {"PDF/UA-1 asks for non-empty names",
       "",
       "/AF [<< /EF << >> /F () >>]",
       {},
       kPdfUa1,
       {"missing_or_empty: page 1 /AF[0] embedded-file specification is missing or has an empty "
        "/F or /UF"}},
      {"PDF/A-1 judges none of them",
       "/AF [" + unrelated + "]",
       "/Annots [<< /Subtype /FileAttachment /FS " + unrelated + " >>]",
       {bare},
       kPdfA1b,
       {}},
      {"a page listed twice is judged once, where it was first met",
       "",
       "/AF [" + unrelated + "] /Annots [<< /Subtype /FileAttachment /FS " + unrelated +
           " >> 21 0 R]",
       {bare, {21, "<< /Subtype /Text /AF [" + unrelated + "] >>"}},
       kPdfA3b,
       // Three places (the list tallies a text met again); the object loop meets the page and
       // the annotation 21 again.
       {"missing_relationship: page 1 /AF[0]" + no_relationship,
        "missing_relationship: annotation 0 on page 1 /FS" + no_relationship + " (2 times)",
        "not_associated: annotation 0 on page 1 /FS embedded-file specification is not "
        "referenced by an /AF association",
        "invalid_mime: page 1 /AF[0]" + no_mime,
        "invalid_mime: annotation 0 on page 1 /FS" + no_mime + " (2 times)"},
       2},
  };
  // In "an object reached from every place", 7 is met through the catalog /AF, two tree entries, a
  // FileAttachment /FS and the object loop. It still yields one finding per check under its id,
  // and none for association since the catalog's /AF names it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = file(c.catalog, c.objects, c.page);
    // page_listed copies of the same page entry; with 2, the second pass over page 3 must add no
    // new places.
    const std::vector<PageEntry> pages(c.page_listed, PageEntry::indirect(id(3)));
    // Loaded as a whole, and with the table letting go of each page's objects when the page is
    // done: a place met again (the page listed again, the page and the annotation among the
    // objects) must be known again though it was let go in between.
    for (const bool reading_again : {false, true}) {
      SCOPED_TRACE(reading_again ? "read again" : "held");
      const auto document = reading_again ? test_pdf::load_reading_again(bytes) : load(bytes);
      const auto summary = features(document, c.demand, {}, nullptr, pages);
      ASSERT_TRUE(summary.has_value()) << summary.error().message();
      // The lists come in the order above, each in the order the walks met its findings.
      EXPECT_EQ(filespec_findings(*summary), c.expected);
      // reads_again above zero shows the table really let objects go and read them again, so the
      // case went through that path.
      if (reading_again) {
        EXPECT_GT(document.objects().reads_again(), 0U);
      }
    }
  }
}

// A filespec (7) whose /EF names the stream 8 for /F and /UF.
std::vector<Object> embedding(const std::string& stream_entries, const std::string& data) {
  return {{7, "<< /F (a) /UF (a) /EF << /F 8 0 R /UF 8 0 R >> >>"}, {8, stream_entries, data}};
}

TEST(EmbeddedPdfFiles, JudgedByTheNestedValidation) {
  const std::string not_pdfa_uf =
      "embedded-file stream /UF is not a valid PDF/A-1 or PDF/A-2 document";
  // nested_verdict is what the callback answers and nested_runs how often it must be called.
  // not_pdfa lists findings for the /F and /UF keys separately even when both name one stream.
  struct Case {
    const char* name;
    std::vector<Object> objects;
    bool nested_verdict;
    std::size_t nested_runs;
    std::vector<RuleFailure> not_pdfa;
  } cases[] = {
      {"passes", embedding("", "%PDF-1.4 pass"), true, 1, {}},
      {"fails both profiles once for both keys",
       embedding("", "%PDF-1.4 fail"),
       false,
       2,
       {finding(id(7), kNotPdfaF), finding(id(7), not_pdfa_uf)}},
      {"a JPEG is no PDF",
       embedding("", "\xFF\xD8\xFF\xE0"),
       true,
       0,
       {finding(id(7), kNotPdfaF), finding(id(7), not_pdfa_uf)}},
      {"two file specifications naming one stream",
       {{6, "<< /F (b) /UF (b) /EF << /F 8 0 R >> >>"},
        {7, "<< /F (a) /UF (a) /EF << /UF 8 0 R >> >>"},
        {8, "", "%PDF-1.4 fail"}},
       false,
       2,
       {finding(id(6), kNotPdfaF), finding(id(7), not_pdfa_uf)}},
      {"undecodable data is no PDF",
       embedding("/Filter /FlateDecode", "%PDF-1.4"),
       true,
       0,
       {finding(id(7), kNotPdfaF), finding(id(7), not_pdfa_uf)}},
      {"hexadecimal data is decoded first",
       embedding("/Filter /ASCIIHexDecode", "255044462D312E34>"),
       true,
       1,
       {}},
      {"not a stream",
       {{7, "<< /F (a) /UF (a) /EF << /F 8 0 R >> >>"}, {8, "(%PDF-1.4)"}},
       true,
       0,
       {finding(id(7), kNotPdfaF)}},
  };
  // A passing run ends a stream's validation after one run; a failing one leads to a second.
  // Stream 8's verdict is kept, so two filespecs naming it still cause two runs in all. Data not
  // starting as a PDF, data that does not decode, and a non-stream get findings with no run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load("", c.objects);
    std::size_t runs = 0;
    const auto summary = features(
        document, kPdfA2b, {}, [&](std::string_view bytes, ValidationProfile, FileState&) -> PdfResult<bool> {
          ++runs;
          // Every byte string handed to the nested run begins with %PDF-; the hexadecimal case is
          // decoded before it gets here.
          EXPECT_TRUE(bytes.starts_with("%PDF-"));
          return c.nested_verdict;
        });
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_EQ(summary->embedded_files_not_pdfa, c.not_pdfa);
    EXPECT_EQ(runs, c.nested_runs);
  }
}

TEST(EmbeddedPdfFiles, DirectFilespecsAreValidatedToo) {
  // The same direct filespec stands in both the catalog's /AF and the name tree; having no id,
  // each place gets its own finding, named by where it stands.
  const std::string direct = "<< /F (a) /UF (a) /EF << /F 8 0 R >> >>";
  const auto document = load("/AF [" + direct + "] /Names << /EmbeddedFiles << /Names [(a) " +
                                 direct + "] >> >>",
                             {{8, "", "%PDF-1.4 fail"}});
  std::size_t runs = 0;
  const auto summary =
      features(document, kPdfA2b, {}, [&](std::string_view, ValidationProfile, FileState&) -> PdfResult<bool> {
        ++runs;
        return false;
      });
  ASSERT_TRUE(summary.has_value()) << summary.error().message();
  // The stream is validated once, as PDF/A-1b and as PDF/A-2b, for both places.
  EXPECT_EQ(runs, 2U);
  const std::string not_pdfa = " " + kNotPdfaF;
  EXPECT_EQ(summary->embedded_files_not_pdfa,
            (std::vector<RuleFailure>{
                finding(std::nullopt, "EmbeddedFiles name tree entry (a)" + not_pdfa),
                finding(std::nullopt, "catalog /AF[0]" + not_pdfa)}));
}

TEST(EmbeddedPdfFiles, LimitsEndTheOuterValidation) {
  // Stream 8 holds more than eight bytes, so decoding it exceeds max_decoded_stream_size and the
  // whole inspection ends with content_decode_limit(8) instead of a finding.
  SafetyLimits small_streams;
  small_streams.max_decoded_stream_size = 8;
  const auto large = load("", embedding("", "%PDF-1.4 more than eight bytes"));
  const auto too_large = features(large, kPdfA2b, small_streams);
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error(), PdfError::content_decode_limit(8));

  // The real nested validation: an embedded file with more objects than allowed ends the outer
  // validation with the nested run's error; a broken one only fails.
  SafetyLimits few_objects;
  few_objects.max_object_count = 12;
  // Only errors that carry a PdfError end the outer inspection; any other failure of the nested
  // validation counts as a file that is not compliant.
  const auto nested = [&](std::string_view bytes, ValidationProfile profile,
                          FileState&) -> PdfResult<bool> {
    const auto answer = validation::validate_bytes_lazy(bytes, profile, few_objects);
    if (!answer) {
      if (const PdfError* error = answer.error().pdf_error()) return std::unexpected(*error);
      return false;
    }
    return answer->is_compliant;
  };
  // Twenty objects, over the nested limit of 12. The outer file holds only objects 1, 2, 3, 7 and
  // 8, under that limit, so the TooManyObjects error comes from the nested run.
  fixtures::PdfBuilder crowded_file;
  crowded_file.header("1.4");
  crowded_file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  crowded_file.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (int number = 3; number <= 20; ++number) crowded_file.object(number, "null");
  crowded_file.finish_with_table("/Root 1 0 R");
  const std::string many_objects = crowded_file.bytes();
  const auto crowded = load("", embedding("", many_objects));
  const auto crowded_summary = features(crowded, kPdfA2b, few_objects, nested);
  ASSERT_FALSE(crowded_summary.has_value());
  EXPECT_EQ(crowded_summary.error().kind(), PdfError::Kind::TooManyObjects);

  // A header alone makes the nested validation fail without a PdfError, so inspection succeeds
  // with one finding each for /F and /UF.
  const auto broken = load("", embedding("", "%PDF-1.4 nothing else"));
  const auto broken_summary = features(broken, kPdfA2b, few_objects, nested);
  ASSERT_TRUE(broken_summary.has_value()) << broken_summary.error().message();
  EXPECT_EQ(broken_summary->embedded_files_not_pdfa.size(), 2U);

  // A file built by identified_pdf with the identification shown passes the real nested
  // validation, leaving no finding.
  const auto valid =
      load("", embedding("", testing::identified_pdf({testing::pdfa_identification("1", "B")})));
  const auto valid_summary = features(valid, kPdfA2b, {}, nested);
  ASSERT_TRUE(valid_summary.has_value()) << valid_summary.error().message();
  EXPECT_TRUE(valid_summary->embedded_files_not_pdfa.empty());
}

TEST(OptionalContent, Configurations) {
  // Groups 5 and 6 are named by reference and the third is direct. In these cases only referenced
  // groups are expected in an /Order, so an order naming 5 and 6 is complete.
  const std::string groups = "/OCGs [5 0 R 6 0 R << /Type /OCG >>]";
  const std::string omits = "optional-content configuration 0 /Order omits an OCG";
  struct Case {
    const char* name;
    std::string properties;
    std::vector<Object> objects;
    FeatureDemand demand;
    // expected gives four lists in the order compared below: missing names, duplicate names,
    // invalid orders and /AS entries. Configuration 0 is /D and /Configs entries count from 1. So
    // in "duplicate names" the two later Layers are 1 and 3, 7 with /AS is 2, and 8, a string,
    // gets no finding.
    OptionalContentFindings expected;
  } cases[] = {
      {"named default", "<< /D << /Name (Layers) >> >>", {}, kPdfA2b, {}},
      {"default without a name",
       "<< /D << >> /Configs [<< /Name () >> << /Name 7 0 R >>] >>",
       {{7, "(Print)"}},
       kPdfA2b,
       {{finding(std::nullopt, "optional-content configuration 0 has no nonempty /Name"),
         finding(std::nullopt, "optional-content configuration 1 has no nonempty /Name")},
        {},
        {},
        {}}},
      {"a name given as a name object is no name",
       "<< /D << /Name /Layers >> >>",
       {},
       kPdfUa1,
       {{finding(std::nullopt, "optional-content configuration 0 has no nonempty /Name")},
        {},
        {},
        {}}},
      {"duplicate names",
       "<< /D << /Name (Layers) >> /Configs [<< /Name (Layers) >> 7 0 R << /Name (Layers) >> 8 0 "
       "R] >>",
       {{7, "<< /Name (Other) /AS [] >>"}, {8, "(not a configuration)"}},
       kPdfA2b,
       {{},
        {finding(std::nullopt, "optional-content configuration 1 duplicates /Name Layers"),
         finding(std::nullopt, "optional-content configuration 3 duplicates /Name Layers")},
        {},
        {finding(std::nullopt, "optional-content configuration 2 contains /AS")}}},
      {"duplicates and orders are not judged for PDF/UA-1",
       "<< " + groups + " /D << /Name (L) /Order [5 0 R] /AS null >> /Configs [<< /Name (L) >>] >>",
       {},
       kPdfUa1,
       {}},
      {"an order naming every group, nested",
       "<< " + groups + " /D << /Name (L) /Order [5 0 R [(Group) 6 0 R]] >> >>",
       {},
       kPdfA2b,
       {}},
      {"an order that omits a group",
       "<< " + groups + " /D << /Name (L) /Order [5 0 R] >> >>",
       {},
       kPdfA2b,
       {{}, {}, {finding(std::nullopt, omits)}, {}}},
      {"an order by reference",
       "<< " + groups + " /D << /Name (L) /Order 7 0 R >> >>",
       {{7, "[6 0 R]"}},
       kPdfA2b,
       {{}, {}, {finding(std::nullopt, omits)}, {}}},
      {"one configuration named twice",
       "<< " + groups + " /D 7 0 R /Configs [7 0 R] >>",
       {{7, "<< /Name (L) /Order [5 0 R] >>"}},
       kPdfA2b,
       {{},
        {finding(std::nullopt, "optional-content configuration 1 duplicates /Name L")},
        {finding(std::nullopt, omits),
         finding(std::nullopt, "optional-content configuration 1 /Order omits an OCG")},
        {}}},
      {"no array order, or no referenced groups",
       "<< /OCGs [<< >>] /D << /Name (L) /Order [] >> /Configs [<< /Name (M) /Order 5 >>] >>",
       {},
       kPdfA2b,
       {}},
      {"not a dictionary", "[<< /D << >> >>]", {}, kPdfA2b, {}},
  };
  // Every case, even an /OCProperties array, sets contains_optional_content. PDF/UA-1 checks only
  // the names, and a name given as a name object counts as missing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load("/OCProperties " + c.properties, c.objects);
    const auto summary = features(document, c.demand);
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_TRUE(summary->contains_optional_content);
    EXPECT_EQ(summary->optional_content_missing_names, c.expected.missing_names);
    EXPECT_EQ(summary->optional_content_duplicate_names, c.expected.duplicate_names);
    EXPECT_EQ(summary->optional_content_invalid_orders, c.expected.invalid_orders);
    EXPECT_EQ(summary->optional_content_as_entries, c.expected.as_entries);
  }
}

TEST(OptionalContent, PdfA1OnlyNotesThePresence) {
  const auto document = load("/OCProperties << /D << >> >>", {});
  const auto summary = features(document, kPdfA1b);
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(summary->contains_optional_content);
  EXPECT_TRUE(summary->optional_content_missing_names.empty());
  // /OCProperties null counts as absent, unlike an array that is no dictionary, which still counts
  // as present.
  const auto absent = features(load("/OCProperties null", {}), kPdfA2b);
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->contains_optional_content);
}

TEST(OptionalContent, ReferenceChainsTooLongEndTheInspection) {
  SafetyLimits limits;
  limits.max_reference_depth = 2;
  // /Name reaches the string through 5, 6 and 7, three references against a limit of 2, so the
  // inspection ends with reference_depth(2).
  const auto document =
      load("/OCProperties << /D << /Name 5 0 R >> >>", {{5, "6 0 R"}, {6, "7 0 R"}, {7, "(L)"}});
  const auto summary = features(document, kPdfA2b, limits);
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error(), PdfError::reference_depth(2));
}

TEST(OptionalContent, ConfigurationNamesAreReadAsUtf8) {
  // The name's bytes are read as UTF-8 without handling a byte-order mark. FE and FF are each
  // invalid and become U+FFFD, three bytes each, while 00 and 4C stay, giving eight bytes. In
  // object 6 the byte FF after L likewise becomes U+FFFD.
  const auto document = load("", {{5, "<< /Name <FEFF004C> >>"}, {6, "<< /Name (L\xFF) >>"}});
  const auto utf16 =
      configuration_name(document, *document.find(id(5))->as_dictionary(), SafetyLimits{});
  ASSERT_TRUE(utf16.has_value());
  EXPECT_EQ(*utf16, std::string("\xEF\xBF\xBD\xEF\xBF\xBD\x00L", 8));
  const auto invalid =
      configuration_name(document, *document.find(id(6))->as_dictionary(), SafetyLimits{});
  ASSERT_TRUE(invalid.has_value());
  EXPECT_EQ(*invalid, "L\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vorn::document_features
