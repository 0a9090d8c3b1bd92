/*
 * Checks how the document-feature inspection reads the catalog. Each test writes a small PDF with
 * the fixture builder, loads it as a ReaderDocument, runs inspect through the features helper and
 * compares fields of the DocumentFeatureSummary. The cases cover /MarkInfo and /ViewerPreferences
 * given directly, through references, dangling or of the wrong type. They also cover a root object
 * whose /Type is not Catalog, which leaves nothing but the root id, and a reference chain longer
 * than max_reference_depth, which ends the inspection with an error. The last test uses a demand
 * that asks nothing of the structure tree, which leaves its record empty.
 */
#include "structure/document_features.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf_builder.hpp"
#include "platform/reader.hpp"

namespace vorn::document_features {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// Demands built at compile time from a profile. PDF/A-1b serves for the catalog facts and, in the
// last test, as a profile that needs no structure-tree walk.
constexpr FeatureDemand kPdfUa1 = FeatureDemand::for_profile(ValidationProfile::PdfUa1);
constexpr FeatureDemand kPdfA1b = FeatureDemand::for_profile(ValidationProfile::PdfA1b);

using Object = fixtures::FixtureObject;

// A file whose catalog (1) has `catalog_entries` beside /Type and /Pages, with `objects` after
// the empty page tree (2).
ReaderDocument load(const std::string& catalog_entries, const std::vector<Object>& objects = {},
                    const std::string& catalog_type = "Catalog") {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /" + catalog_type + " /Pages 2 0 R " + catalog_entries + " >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.objects(objects);
  pdf.finish_with_table("/Root 1 0 R");
  auto document = ReaderDocument::load(pdf.bytes(), {false, 1 << 20});
  // A load failure is reported here, and an empty document is returned so the calling test still
  // has something to inspect and fails on its own expectations.
  EXPECT_TRUE(document.has_value()) << document.error().text();
  return document ? std::move(*document) : ReaderDocument::from_objects({}, {});
}

PdfResult<DocumentFeatureSummary> features(const ReaderDocument& document, FeatureDemand demand,
                                           const SafetyLimits& limits = {}) {
  // The nested run answers true for every embedded file, so nothing these tests check depends on
  // validating embedded data.
  EmbeddedFileValidator validator(
      [](std::string_view, ValidationProfile, EmbeddedFileValidator::FileState&) -> PdfResult<bool> {
        return true;
      });
  // The page list is empty: these tests look only at catalog entries.
  return inspect(document, {}, limits, demand, validator);
}

PdfObjectId id(std::uint32_t number) { return PdfObjectId{number, 0}; }

TEST(DocumentFeatureCatalog, MarkInfoAndViewerPreferences) {
  // Expected summary fields per case. An object id is set only where the catalog names the entry
  // by reference, even when the target is missing. The is-dictionary flag stays false for missing
  // targets, streams and arrays. A value of the wrong type, as /Marked 1, leaves its optional
  // empty while the other entries of the same dictionary are still read.
  struct Case {
    const char* name;
    std::string catalog;
    std::vector<Object> objects;
    std::optional<PdfObjectId> mark_info_id;
    bool mark_info_is_dictionary;
    std::optional<bool> marked;
    std::optional<bool> suspects;
    std::optional<PdfObjectId> preferences_id;
    bool preferences_is_dictionary;
    std::optional<bool> display_doc_title;
  } cases[] = {
      {"nothing", "", {}, {}, false, {}, {}, {}, false, {}},
      {"direct MarkInfo", "/MarkInfo << /Marked true >>", {}, {}, true, true, {}, {}, false, {}},
      {"Marked not a boolean",
       "/MarkInfo << /Marked 1 /Suspects false >>",
       {},
       {},
       true,
       {},
       false,
       {},
       false,
       {}},
      {"indirect values",
       "/MarkInfo 5 0 R /ViewerPreferences 6 0 R",
       {{5, "<< /Marked 7 0 R /Suspects true >>"},
        {6, "<< /DisplayDocTitle 7 0 R >>"},
        {7, "false"}},
       id(5),
       true,
       false,
       true,
       id(6),
       true,
       false},
      {"missing targets",
       "/MarkInfo 9 0 R /ViewerPreferences 8 0 R",
       {},
       id(9),
       false,
       {},
       {},
       id(8),
       false,
       {}},
      {"streams and arrays are no dictionaries",
       "/MarkInfo 5 0 R /ViewerPreferences [ << /DisplayDocTitle true >> ]",
       {{5, "<< /Marked true /Length 0 >>\nstream\n\nendstream"}},
       id(5),
       false,
       {},
       {},
       {},
       false,
       {}},
      {"direct DisplayDocTitle",
       "/ViewerPreferences << /DisplayDocTitle true >>",
       {},
       {},
       false,
       {},
       {},
       {},
       true,
       true},
  };
  // Every case runs under PDF/A-1b and must succeed; catalog_id is object 1 in each case because
  // load writes the catalog there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = load(c.catalog, c.objects);
    const auto summary = features(document, kPdfA1b);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->catalog_id, id(1));
    EXPECT_EQ(summary->mark_info_object_id, c.mark_info_id);
    EXPECT_EQ(summary->mark_info_is_dictionary, c.mark_info_is_dictionary);
    EXPECT_EQ(summary->marked, c.marked);
    EXPECT_EQ(summary->suspects, c.suspects);
    EXPECT_EQ(summary->viewer_preferences_object_id, c.preferences_id);
    EXPECT_EQ(summary->viewer_preferences_is_dictionary, c.preferences_is_dictionary);
    EXPECT_EQ(summary->display_doc_title, c.display_doc_title);
  }
}

// The root has /Type /Pages, so its /MarkInfo and /StructTreeRoot are not read. Even under
// PDF/UA-1 the whole summary equals a default one apart from catalog_id.
TEST(DocumentFeatureCatalog, NoCatalogGivesOnlyTheRootId) {
  const auto document = load("/MarkInfo << /Marked true >> /StructTreeRoot << >>", {}, "Pages");
  const auto summary = features(document, kPdfUa1);
  ASSERT_TRUE(summary.has_value());
  DocumentFeatureSummary expected;
  expected.catalog_id = id(1);
  EXPECT_EQ(*summary, expected);
}

// /Marked points to 5, which points to 6, which points to 7. That is three references to reach
// true, one more than the limit of 2, so inspect returns a ReferenceDepth error instead of a
// summary.
TEST(DocumentFeatureCatalog, ReferenceChainTooDeepEndsTheInspection) {
  const auto document =
      load("/MarkInfo << /Marked 5 0 R >>", {{5, "6 0 R"}, {6, "7 0 R"}, {7, "true"}});
  SafetyLimits limits;
  limits.max_reference_depth = 2;
  const auto summary = features(document, kPdfA1b, limits);
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error().kind(), PdfError::Kind::ReferenceDepth);
}

TEST(DocumentFeatureCatalog, NoStructureWalkWithoutItsDemand) {
  // PDF/A-1b asks for no fact of the structure tree: its record stays empty.
  const auto document = load("/StructTreeRoot 3 0 R", {{3, "<< /Type /StructTreeRoot >>"}});
  const auto summary = features(document, kPdfA1b);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->structure_tree, StructureTreeSummary{});
}

}  // namespace
}  // namespace vorn::document_features
