// The per-element rules of the structure walk, over small tagged files.

#include "structure/structure_elements.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf_builder.hpp"
#include "platform/reader.hpp"
#include "structure/structure_tree.hpp"

namespace vorn::document_features {
namespace {

using platform::ReaderDocument;
using S = StructureTreeSummary;

// The default demand for `walk`. The tests below show that the element rules run under it but not
// under PDF/A-2b.
constexpr FeatureDemand kPdfUa1 = FeatureDemand::for_profile(ValidationProfile::PdfUa1);

using Object = fixtures::FixtureObject;

// Every object in these files has generation 0.
PdfObjectId id(std::uint32_t number) { return PdfObjectId{number, 0}; }

// Most fixture elements carry no /P, so this finding turns up in several lists. The
// shared-elements test counts its occurrences.
const std::string kMissingParent =
    "a structure element dictionary does not contain the /P parent entry";

// Catalog 1, empty page tree 2, structure tree root 3 with `root_entries`, then `objects`.
ReaderDocument load(const std::string& root_entries, const std::vector<Object>& objects) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.object(3, "<< /Type /StructTreeRoot " + root_entries + " >>");
  pdf.objects(objects);
  pdf.finish_with_table("/Root 1 0 R");
  // These are the same options `load_paged` uses when it is not reading again.
  auto document = ReaderDocument::load(pdf.bytes(), {false, 1 << 20});
  EXPECT_TRUE(document.has_value()) << document.error().text();
  // A load failure is already recorded by the expectation above. An empty document is returned so
  // that the caller still gets a value.
  return document ? std::move(*document) : ReaderDocument::from_objects({}, {});
}

// Each call loads its own document and walks it from catalog 1, under PDF/UA-1 and default limits
// unless told otherwise.
PdfResult<StructureTreeSummary> walk(const std::string& root_entries,
                                     const std::vector<Object>& objects,
                                     FeatureDemand demand = kPdfUa1,
                                     const SafetyLimits& limits = {}) {
  const ReaderDocument document = load(root_entries, objects);
  // Object 1 is the catalog written by `load`, and the walk starts from its dictionary.
  return inspect_structure_tree(document, *document.find(id(1))->as_dictionary(), limits, demand);
}

// Builds one finding per object number, all with the same text. Only two fields are given, so the
// occurrence count keeps its default.
std::vector<RuleFailure> on(std::initializer_list<std::uint32_t> objects, const std::string& text) {
  std::vector<RuleFailure> findings;
  for (std::uint32_t number : objects) findings.push_back({id(number), text});
  return findings;
}

// Each case names one finding list of the summary through a member pointer and gives the exact
// list expected there. Other lists are not checked.
TEST(StructureElementRules, OneListPerCase) {
  // Reported for a TR placed directly under the structure tree root.
  const std::string kTr =
      "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure "
      "element";
  // The check reads the written /S, so /Entry, which is role-mapped to TOCI, is not reported.
  const std::string kToci = "a TOCI structure element is not contained in a TOC structure element";
  // Two H kids are reported. An H beside an H1 is not counted here; it falls under the H-with-Hn
  // rule instead.
  const std::string kMultipleH = "a structure element contains more than one H child";
  // An empty /Alt counts as missing, while a Figure whose only text is an empty /ActualText is not
  // reported.
  const std::string kFigure =
      "a Figure structure element has neither a non-empty /Alt nor an /ActualText string";
  // Every Note sharing the ID gets its own finding: three Notes give three findings.
  const std::string kNoteShared = "a Note structure element has an ID shared with another Note";
  // An /ID written as a name, not a string, counts as missing.
  const std::string kNoteMissing =
      "a Note structure element does not contain a non-empty /ID string";
  // A role from /A with /O /PrintField, or from a class named in a /C array, exempts a Form. One
  // OBJR to a widget passes. Two OBJRs to the same widget, an OBJR whose /Obj is a direct
  // dictionary, and one pointing at a Link are all reported.
  const std::string kForm =
      "a Form structure element without a /Role attribute does not have exactly one OBJR child "
      "identifying a Widget "
      "annotation";
  // Element 7, whose first kid is the integer 0, is not reported. Element 8, whose first kid is
  // /Odd (mapped to the non-standard /Unknown), is.
  const std::string kListCaption =
      "an L structure element contains a Caption child after its first child";
  // A Caption both first and last still counts as two captions.
  const std::string kTableCaptions =
      "a Table structure element contains more than one Caption child";
  // The same first-and-last table is not reported by this rule; only the Caption between rows is.
  const std::string kTableCaptionPlace =
      "a Table structure element contains a Caption child that is neither first nor last";
  // A TR with an unmapped /Odd kid and a TD is not reported, while a TR with a P kid is. Yet a
  // TBody with only an unmapped /Odd kid is reported.
  const std::string kTrChildren = "a TR structure element contains a child other than TH or TD";
  const std::string kTbodyChildren = "a TBody structure element contains a child other than TR";
  const std::string kTocChildren =
      "a TOC structure element contains a child other than TOC, TOCI, or Caption";
  const std::string kH = "an H structure element is present together with H1-H6 structure elements";
  // Across H1 H2 H3 H2 H4 only the H4 is reported, since the heading before it is H2. A first
  // heading of H2 is reported. Falling back from H3 to H1 is not.
  const auto heading = [](int level) {
    return "heading level H" + std::to_string(level) + " skips an intervening heading level";
  };
  // Shared by the form cases as the widget an OBJR can point at. Object 8 is the link that does
  // not satisfy the rule.
  const Object widget{9, "<< /Type /Annot /Subtype /Widget >>"};
  const Object link{8, "<< /Type /Annot /Subtype /Link >>"};
  struct Case {
    const char* name;
    std::string root;
    std::vector<Object> objects;
    // Selects which list of `StructureTreeSummary` the case compares.
    std::vector<RuleFailure> S::*list;
    std::vector<RuleFailure> expected;
  } cases[] = {
      {"no name /S: nothing below is visited",
       "/K 5 0 R",
       {{5, "<< /S 6 0 R /K << /S /TR >> >>"}, {6, "/P"}},
       &S::tr_elements_not_contained_in_table_section,
       {}},
      {"/P null and /P to a missing object",
       "/K [5 0 R 6 0 R]",
       {{5, "<< /S /P /P null >>"}, {6, "<< /S /P /P 99 0 R >>"}},
       &S::structure_elements_missing_parent,
       on({5}, kMissingParent)},
      {"TR under the root",
       "/K 5 0 R",
       {{5, "<< /S /TR /P 3 0 R >>"}},
       &S::tr_elements_not_contained_in_table_section,
       on({5}, kTr)},
      {"TOCI is judged by its written name",
       "/RoleMap << /Entry /TOCI >> /K [5 0 R 6 0 R]",
       {{5, "<< /S /TOCI /P 3 0 R >>"}, {6, "<< /S /Entry /P 3 0 R >>"}},
       &S::toci_elements_not_contained_in_toc,
       on({5}, kToci)},
      {"headings H1 H2 H3 H2 H4",
       "/K [5 0 R 6 0 R 7 0 R 8 0 R 10 0 R]",
       {{5, "<< /S /H1 >>"},
        {6, "<< /S /H2 >>"},
        {7, "<< /S /H3 >>"},
        {8, "<< /S /H2 >>"},
        {10, "<< /S /H4 >>"}},
       &S::heading_elements_with_invalid_nesting,
       on({10}, heading(4))},
      {"first heading H2",
       "/K 5 0 R",
       {{5, "<< /S /H2 >>"}},
       &S::heading_elements_with_invalid_nesting,
       on({5}, heading(2))},
      {"H3 then H1 after H1 H2",
       "/K [5 0 R 6 0 R 7 0 R 8 0 R]",
       {{5, "<< /S /H1 >>"}, {6, "<< /S /H2 >>"}, {7, "<< /S /H3 >>"}, {8, "<< /S /H1 >>"}},
       &S::heading_elements_with_invalid_nesting,
       {}},
      {"two H kids",
       "/K 5 0 R",
       {{5, "<< /S /Sect /K [<< /S /H >> << /S /H >>] >>"}},
       &S::structure_elements_with_multiple_h_children,
       on({5}, kMultipleH)},
      {"an H and an H1 kid",
       "/K 5 0 R",
       {{5, "<< /S /Sect /K [<< /S /H >> << /S /H1 >>] >>"}},
       &S::structure_elements_with_multiple_h_children,
       {}},
      {"H beside numbered headings",
       "/K [5 0 R 6 0 R]",
       {{5, "<< /S /H >>"}, {6, "<< /S /H1 >>"}},
       &S::heading_elements_with_h_in_presence_of_hn,
       on({5}, kH)},
      {"H alone",
       "/K 5 0 R",
       {{5, "<< /S /H >>"}},
       &S::heading_elements_with_h_in_presence_of_hn,
       {}},
      {"Figure with an empty /Alt, Figure with an empty /ActualText",
       "/K [5 0 R 6 0 R]",
       {{5, "<< /S /Figure /Alt () >>"}, {6, "<< /S /Figure /ActualText () >>"}},
       &S::figure_elements_missing_alternative_text,
       on({5}, kFigure)},
      {"three Notes share an ID",
       "/K [5 0 R 6 0 R 7 0 R]",
       {{5, "<< /S /Note /ID (alpha) >>"},
        {6, "<< /S /Note /ID (alpha) >>"},
        {7, "<< /S /Note /ID (alpha) >>"}},
       &S::note_elements_with_duplicate_id,
       on({5, 6, 7}, kNoteShared)},
      {"Note ID as a name",
       "/K 5 0 R",
       {{5, "<< /S /Note /ID /alpha >>"}},
       &S::note_elements_missing_id,
       on({5}, kNoteMissing)},
      {"Form with a PrintField role",
       "/K 5 0 R",
       {{5, "<< /S /Form /A << /O /PrintField /Role /rb >> >>"}},
       &S::form_elements_without_role_with_invalid_children,
       {}},
      {"Form with a role through its class",
       "/ClassMap << /Field << /O /PrintField /Role /cb >> >> /K 5 0 R",
       {{5, "<< /S /Form /C [/Other /Field] >>"}},
       &S::form_elements_without_role_with_invalid_children,
       {}},
      {"Form with one widget",
       "/K 5 0 R",
       {{5, "<< /S /Form /K << /Type /OBJR /Obj 9 0 R >> >>"}, widget},
       &S::form_elements_without_role_with_invalid_children,
       {}},
      {"Forms with two widgets, a direct /Obj, a link",
       "/K [5 0 R 6 0 R 7 0 R]",
       {{5, "<< /S /Form /K [<< /Type /OBJR /Obj 9 0 R >> << /Type /OBJR /Obj 9 0 R >>] >>"},
        {6, "<< /S /Form /K [<< /Type /OBJR /Obj << /Subtype /Widget >> >>] >>"},
        {7, "<< /S /Form /K << /Type /OBJR /Obj 8 0 R >> >>"},
        widget,
        link},
       &S::form_elements_without_role_with_invalid_children,
       on({5, 6, 7}, kForm)},
      {"list captions",
       "/RoleMap << /Odd /Unknown >> /K [5 0 R 6 0 R 7 0 R 8 0 R]",
       {{5, "<< /S /L /K [<< /S /Caption >> << /S /LI >>] >>"},
        {6, "<< /S /L /K [<< /S /LI >> << /S /Caption >>] >>"},
        {7, "<< /S /L /K [0 << /S /Caption >>] >>"},
        {8, "<< /S /L /K [<< /S /Odd >> << /S /Caption >>] >>"}},
       &S::list_elements_with_caption_not_first,
       on({6, 8}, kListCaption)},
      {"table with captions first and last",
       "/K 5 0 R",
       {{5, "<< /S /Table /K [<< /S /Caption >> << /S /TR >> << /S /TR >> << /S /Caption >>] >>"}},
       &S::table_elements_with_multiple_captions,
       on({5}, kTableCaptions)},
      {"caption in the middle of a table",
       "/K [5 0 R 6 0 R]",
       {{5, "<< /S /Table /K [<< /S /Caption >> << /S /TR >> << /S /TR >> << /S /Caption >>] >>"},
        {6, "<< /S /Table /K [<< /S /TR >> << /S /Caption >> << /S /TR >>] >>"}},
       &S::table_elements_with_caption_not_first_or_last,
       on({6}, kTableCaptionPlace)},
      {"TR kids",
       "/K [5 0 R 6 0 R]",
       {{5, "<< /S /TR /K [<< /S /Odd >> << /S /TD >>] >>"}, {6, "<< /S /TR /K << /S /P >> >>"}},
       &S::tr_elements_with_invalid_children,
       on({6}, kTrChildren)},
      {"TBody with an unmapped kid",
       "/K 5 0 R",
       {{5, "<< /S /TBody /K << /S /Odd >> >>"}},
       &S::tbody_elements_with_invalid_children,
       on({5}, kTbodyChildren)},
      {"a table with rows of different widths",
       "/K 5 0 R",
       {{5,
         "<< /S /Table /K [<< /S /TR /K [<< /S /TD >>] >> << /S /TR /K [<< /S /TD >> "
         "<< /S /TD >>] >>] >>"}},
       &S::table_elements_with_unequal_row_column_spans,
       on({5}, "a Table structure element has rows spanning different numbers of columns")},
      {"a table whose row span reaches past the last row, under a role-mapped name",
       "/RoleMap << /Grid /Table /Cell /TD >> /K 5 0 R",
       {{5,
         "<< /S /Grid /K << /S /TR /K [<< /S /Cell /A << /O /Table /RowSpan 2 >> >> "
         "<< /S /Cell >>] >> >>"}},
       &S::table_elements_with_unequal_column_row_spans,
       on({5}, "a Table structure element has columns spanning different numbers of rows")},
      {"overlapping table cells",
       "/K 5 0 R",
       {{5, "<< /S /Table /K [<< /S /TR /K [<< /S /TD >> 6 0 R] >> << /S /TR /K 7 0 R >>] >>"},
        {6, "<< /S /TD /A << /O /Table /RowSpan 2 >> >>"},
        {7, "<< /S /TD /A << /O /Table /ColSpan 2 >> >>"}},
       &S::table_cells_with_intersections,
       on({6, 7}, "a table cell has an intersection with another table cell")},
      {"a data cell below an unscoped header",
       "/K 5 0 R",
       {{5,
         "<< /S /Table /K [<< /S /TR /K [<< /S /TH >> << /S /TH >>] >> "
         "<< /S /TR /K [6 0 R 7 0 R] >>] >>"},
        {6, "<< /S /TD >>"},
        {7, "<< /S /TD /A << /O /Table /Headers [(x)] >> >>"}},
       &S::table_cells_with_undetermined_headers,
       on({6},
          "a TD has no /Headers attribute and its headers cannot be determined "
          "algorithmically")},
      {"a data cell naming an undefined header",
       "/K 5 0 R",
       {{5,
         "<< /S /Table /K [<< /S /TR /K [<< /S /TH >> << /S /TH >>] >> "
         "<< /S /TR /K [6 0 R 7 0 R] >>] >>"},
        {6, "<< /S /TD >>"},
        {7, "<< /S /TD /A << /O /Table /Headers [(x)] >> >>"}},
       &S::table_cells_with_undefined_headers,
       on({7},
          "a TD references undefined header(s) x and its headers cannot be determined "
          "algorithmically")},
      {"Span under a TOC, entered for the Span",
       "/K 5 0 R",
       {{5, "<< /S /TOC /K [6 0 R << /S /TOCI >>] >>"}, {6, "<< /S /Span >>"}},
       &S::toc_elements_with_invalid_children,
       on({6}, kTocChildren)},
  };
  // In the span cases, the role-mapped Grid and Cell are judged as Table and TD. Overlapping cells
  // report both the row-spanning TD 6 and the column-spanning TD 7. A TD without /Headers under
  // unscoped TH cells is undetermined, while one naming x, which no TH defines, is undefined. The
  // TOC finding is placed on the Span, object 6.
  for (const auto& c : cases) {
    // Prints the case name with any failure inside the loop.
    SCOPED_TRACE(c.name);
    const auto summary = walk(c.root, c.objects);
    // Every case expects a summary rather than a walk error.
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_EQ((*summary).*c.list, c.expected);
  }
}

// A table of 30 rows sharing one row object: its cells are met once per row, and each finding
// list keeps one finding per distinct object and text, counting every cell it stands for.
TEST(StructureElementRules, FindingsOfSharedElementsAreKeptOnceWithTheirOccurrences) {
  const std::string kUndefined =
      "a TD references undefined header(s) h and its headers cannot be determined "
      "algorithmically";
  // Each row holds a TH, the shared TD 7, and 28 inline TDs that share attribute dictionary 8. The
  // table lists row 6 thirty times.
  std::string cells = "<< /S /TH >> 7 0 R";
  for (int i = 0; i < 28; ++i) cells += " << /S /TD /A 8 0 R >>";
  std::string rows;
  for (int i = 0; i < 30; ++i) rows += " 6 0 R";
  const auto summary = walk("/K 5 0 R", {{5, "<< /S /Table /P 3 0 R /K [" + rows + "] >>"},
                                         {6, "<< /S /TR /P 5 0 R /K [" + cells + "] >>"},
                                         {7, "<< /S /TD /A 8 0 R >>"},
                                         {8, "<< /O /Table /Headers [(h)] >>"}});
  ASSERT_TRUE(summary.has_value()) << summary.error().message();
  // No cell has /P, while the row and the table do. The inline TH and 28 TDs have no object id, so
  // they merge under an empty id with 30 * 29 = 870 occurrences. TD 7 gets one finding counting
  // 30. The empty-id entry comes first because the TH is met first in each row.
  EXPECT_EQ(summary->structure_elements_missing_parent,
            (std::vector<RuleFailure>{{std::nullopt, kMissingParent, 30 * 29},
                                      {id(7), kMissingParent, 30}}));
  // Only TDs name the undefined header h. TD 7 is met first in a row, so its finding (30
  // occurrences) precedes the 30 * 28 = 840 inline TDs.
  EXPECT_EQ(summary->table_cells_with_undefined_headers,
            (std::vector<RuleFailure>{{id(7), kUndefined, 30}, {std::nullopt, kUndefined, 30 * 28}}));
}

// One TR with /Lang (en_US), walked under two profiles.
TEST(StructureElementRules, OnlyTheDemandedGroupsRun) {
  const std::vector<Object> objects{{5, "<< /S /TR /Lang (en_US) >>"}};
  const auto ua = walk("/K 5 0 R", objects);
  ASSERT_TRUE(ua.has_value());
  // Under PDF/UA-1 the language finding goes to the PDF/UA-1 list, not the general one, and the
  // TR-outside-a-table rule fires.
  EXPECT_EQ(ua->language_failures_pdfua1.size(), 1U);
  EXPECT_TRUE(ua->language_failures.empty());
  EXPECT_EQ(ua->tr_elements_not_contained_in_table_section.size(), 1U);
  // Under PDF/A-2b neither the PDF/UA-1 language list nor any element rule reports anything.
  const auto archival =
      walk("/K 5 0 R", objects, FeatureDemand::for_profile(ValidationProfile::PdfA2b));
  ASSERT_TRUE(archival.has_value());
  EXPECT_TRUE(archival->language_failures_pdfua1.empty());
  EXPECT_TRUE(archival->tr_elements_not_contained_in_table_section.empty());
  EXPECT_TRUE(archival->structure_elements_missing_parent.empty());
  // The set of structure types is still gathered under PDF/A-2b.
  EXPECT_EQ(archival->structure_types, (std::set<std::string>{"TR"}));
}

// With a grid limit of 2 rows, a table of two TRs plus the integer kid 7 stays within it, so a
// non-element kid is not counted as a row. A third TR ends the walk with an error instead of
// findings.
TEST(StructureElementRules, TableKidsBeyondTheGridLimitEndTheWalk) {
  SafetyLimits limits;
  limits.max_table_grid_rows = 2;
  const auto within =
      walk("/K 5 0 R", {{5, "<< /S /Table /K [<< /S /TR >> << /S /TR >> 7]>>"}}, kPdfUa1, limits);
  EXPECT_TRUE(within.has_value());
  const auto beyond =
      walk("/K 5 0 R", {{5, "<< /S /Table /K [<< /S /TR >> << /S /TR >> << /S /TR >>] >>"}},
           kPdfUa1, limits);
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().kind(), PdfError::Kind::TableGridLimit);
}

TEST(StructureElementRules, TableSpansBeyondTheLimitEndTheWalk) {
  // Builds a one-cell table whose TD spans `span` columns.
  const auto table = [](int span) {
    return "<< /S /Table /K << /S /TR /K << /S /TD /A << /O /Table /ColSpan " +
           std::to_string(span) + " >> >> >> >>";
  };
  // Under the default limits a column span of 1024 is accepted, and 1025 ends the walk with
  // `TableSpanLimit`.
  EXPECT_TRUE(walk("/K 5 0 R", {{5, table(1024)}}).has_value());
  const auto beyond = walk("/K 5 0 R", {{5, table(1025)}});
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().kind(), PdfError::Kind::TableSpanLimit);
  // Only the element rules read spans.
  EXPECT_TRUE(
      walk("/K 5 0 R", {{5, table(1025)}}, FeatureDemand::for_profile(ValidationProfile::PdfA2b))
          .has_value());
}

// Only the exact names H1 to H6 give a level. H, H0, H7, H10, lowercase h1 and the empty name give
// nothing.
TEST(StructureElementRules, HeadingLevel) {
  EXPECT_EQ(heading_level("H1"), 1);
  EXPECT_EQ(heading_level("H6"), 6);
  for (const char* other : {"H", "H0", "H7", "H10", "h1", ""})
    EXPECT_EQ(heading_level(other), std::nullopt) << other;
}

}  // namespace
}  // namespace vorn::document_features
