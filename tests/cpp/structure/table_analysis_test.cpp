// The layout of tagged tables over small files: spans, the span profile, overlapping cells,
// header determination, and the limits that end the analysis.

#include "structure/table_analysis.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf_builder.hpp"
#include "platform/reader.hpp"

namespace vorn::table_analysis {
namespace {

using platform::PdfDictionary;
using platform::ReaderDocument;

using Object = fixtures::FixtureObject;

// Object numbers in these fixtures always use generation 0, so every expected id is built here
// from its number alone.
PdfObjectId id(std::uint32_t number) { return PdfObjectId{number, 0}; }

// Each item is followed by one space, so an empty list gives an empty string and `table({})`
// becomes a table whose /K array is empty.
std::string join(std::initializer_list<std::string> items) {
  std::string text;
  for (const std::string& item : items) text += item + " ";
  return text;
}

// Cells, rows and tables written as PDF text; `attributes` go into the cell dictionary.
std::string td(const std::string& attributes = "") { return "<< /S /TD " + attributes + " >>"; }
// Attributes are pasted in verbatim, so callers pass complete entries such as the output of
// `spans` or `scope`, or an /ID string.
std::string th(const std::string& attributes = "") { return "<< /S /TH " + attributes + " >>"; }
// Cells may be direct dictionaries from `td`/`th` or reference text such as "10 0 R", since both
// are only spliced into the /K array.
std::string tr(std::initializer_list<std::string> cells) {
  return "<< /S /TR /K [" + join(cells) + "] >>";
}
std::string table(std::initializer_list<std::string> rows) {
  return "<< /S /Table /K [" + join(rows) + "] >>";
}
// A Table attribute dictionary with spans (0: left out).
std::string spans(int rows, int columns) {
  // For example, spans(2, 0) gives "/A << /O /Table /RowSpan 2 >>" and spans(0, 0) gives an
  // attribute dictionary with no span entries at all.
  std::string text = "/A << /O /Table";
  if (rows != 0) text += " /RowSpan " + std::to_string(rows);
  if (columns != 0) text += " /ColSpan " + std::to_string(columns);
  return text + " >>";
}
// scope("Column") gives "/A << /O /Table /Scope /Column >>", the form the header tests use to mark
// column and row headers.
std::string scope(const std::string& name) { return "/A << /O /Table /Scope /" + name + " >>"; }

// A file whose object 5 is the table (or cell) under test, with `objects` beside it.
ReaderDocument load(const std::string& body, const std::vector<Object>& objects = {}) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  // A catalog over an empty page tree is enough here, because the analyses are handed object 5
  // directly rather than reaching it from a page.
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // Object 5 is fixed so that `element` can find the body without being told its number; the extra
  // objects use other numbers (6, 7, 9 to 15).
  pdf.object(5, body);
  pdf.objects(objects);
  pdf.finish_with_table("/Root 1 0 R");
  auto document = ReaderDocument::load(pdf.bytes(), {false, 1 << 24});
  // EXPECT rather than ASSERT, because an ASSERT cannot return a value from this function; the
  // failure is recorded and an empty document is returned instead.
  EXPECT_TRUE(document.has_value()) << document.error().text();
  return document ? std::move(*document) : ReaderDocument::from_objects({}, {});
}

// Dereferences without checking, so it requires object 5 to exist and to be a dictionary, which
// `load` provides for every body in this file.
const PdfDictionary& element(const ReaderDocument& document) {
  return *document.find(id(5))->as_dictionary();
}

// Passed to every analysis that takes a role map; the fixtures only use the standard names /Table,
// /TR, /TD, /TH and the section types.
const RoleMapSummary kNoRoleMap;

// Unpacks a grid-limit error into the same five-number order as the GridLimits cases: rows,
// columns, max_rows, max_columns, max_cells. On another kind it returns all zeros after the EXPECT
// has already reported the mismatch.
std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t> grid_error(
    const PdfError& error) {
  EXPECT_EQ(error.kind(), PdfError::Kind::TableGridLimit) << error.message();
  if (error.kind() != PdfError::Kind::TableGridLimit) return {};
  const auto& fields = std::get<PdfError::TableGridLimit>(error.fields());
  return {fields.rows, fields.columns, fields.max_rows, fields.max_columns, fields.max_cells};
}

// Each case puts its attributes on one TD and expects its (row span, column span). In the array
// case the third /Table dictionary's RowSpan 3 replaces the first one's 2, while the /Layout
// owner's 5, the ColSpan of -1 and the bare integer 4 leave the defaults alone.
TEST(TableAnalysis, CellSpans) {
  struct Case {
    const char* name;
    std::string attributes;
    std::pair<std::size_t, std::size_t> expected;
  } cases[] = {
      {"no attributes", "", {1, 1}},
      {"zero column span is ignored", "/A << /O /Table /RowSpan 2 /ColSpan 0 >>", {2, 1}},
      {"the span maximum passes", spans(0, 1024), {1, 1024}},
      {"later Table owners win, other owners and non-positive values are ignored",
       "/A [<< /O /Table /RowSpan 2 >> << /O /Layout /RowSpan 5 >> "
       "<< /O /Table /RowSpan 3 /ColSpan -1 >> 4]",
       {3, 1}},
      {"a real is no span", "/A << /O /Table /ColSpan 2.0 >>", {1, 1}},
      {"attributes by reference", "/A 9 0 R", {4, 1}},
      {"a missing attribute object", "/A 99 0 R", {1, 1}},
      {"a class is not consulted", "/C /Wide", {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh file and cache for each case keep spans read in one case from being served to the
    // next; object 9 is there for the reference case only.
    const ReaderDocument file = load(td(c.attributes), {{9, "<< /O /Table /RowSpan 4 >>"}});
    TableReadCache budget;
    // `{}` gives default SafetyLimits, under which a span of 1024 still passes.
    const auto result = table_cell_spans(file, element(file), {}, budget);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(*result, c.expected);
  }
}

TEST(TableAnalysis, SpanAboveTheLimitEndsTheAnalysis) {
  // 1025 is one above the 1024 that CellSpans accepts, and the expected result is an error rather
  // than a span clamped to the maximum.
  const ReaderDocument file = load(td(spans(0, 1025)));
  TableReadCache budget;
  const auto result = table_cell_spans(file, element(file), {}, budget);
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(result.error().kind(), PdfError::Kind::TableSpanLimit);
  const auto& fields = std::get<PdfError::TableSpanLimit>(result.error().fields());
  EXPECT_EQ(fields.actual, 1025U);
  EXPECT_EQ(fields.limit, 1024U);
}

TEST(TableAnalysis, RowsFollowTheKidOrderOneSectionDeep) {
  // Kid order gives the TFoot's row (7), then row 6, then the THead's direct row. The Caption and
  // the bare integer 3 are skipped, and so is the TBody nested inside the THead, because only one
  // section level is descended.
  const ReaderDocument file = load(
      "<< /S /Table /K [<< /S /TFoot /K 7 0 R >> 6 0 R << /S /Caption >> "
      "<< /S /THead /K [<< /S /TR /ID (h) >> << /S /TBody /K << /S /TR >> >>] >> 3] >>",
      {{6, tr({td()})}, {7, "<< /S /TR /ID (f) >>"}});
  TableReadCache budget;
  const auto rows = table_rows(file, element(file), kNoRoleMap, {}, budget);
  ASSERT_TRUE(rows.has_value()) << rows.error().message();
  ASSERT_EQ(rows->size(), 3U);
  EXPECT_EQ((*rows)[0].object_id, id(7));
  EXPECT_EQ((*rows)[1].object_id, id(6));
  // The THead's row is a direct dictionary, so it has no object id.
  EXPECT_EQ((*rows)[2].object_id, std::nullopt);
}

// row_columns counts the grid columns each row occupies, including slots held by row spans from
// above. column_ends gives, for each column, the row just past its lowest cell. The two flags
// report whether those lists hold unequal values. In "a row span past the last row", column 1's
// second cell starts at row 1 and spans 2, so that column ends at 3 while column 0 ends at 2.
TEST(TableAnalysis, SpanProfile) {
  struct Case {
    const char* name;
    std::string table;
    std::vector<std::size_t> row_columns;
    std::vector<std::size_t> column_ends;
    bool unequal_rows;
    bool unequal_columns;
  } cases[] = {
      {"regular 2 x 2", table({tr({th(), th()}), tr({td(), td()})}), {2, 2}, {2, 2}, false, false},
      {"a column span over a full row",
       table({tr({td(spans(0, 2))}), tr({td(), td()})}),
       {2, 2},
       {2, 2},
       false,
       false},
      {"a row span holds its column in the next row",
       table({tr({td(spans(2, 0)), td()}), tr({td()})}),
       {2, 2},
       {2, 2},
       false,
       false},
      {"a row span past the last row",
       table({tr({td(spans(2, 0)), td()}), tr({td(spans(2, 0))})}),
       {2, 2},
       {2, 3},
       false,
       true},
      {"an irregular row",
       table({tr({td(), td()}), tr({td(), td(), td()})}),
       {2, 3},
       {2, 2, 2},
       true,
       false},
      {"a narrow cell fills a gap that a wide one skipped",
       table({tr({td(), td(spans(2, 0)), td()}), tr({td(spans(0, 2)), td()})}),
       {3, 4},
       {2, 2, 2, 2},
       true,
       false},
      {"rows through sections; other kids ignored",
       "<< /S /Table /K [<< /S /Caption >> << /S /TBody /K [" + tr({td()}) + " << /S /P >>] >> " +
           tr({td()}) + "] >>",
       {1, 1},
       {2},
       false,
       false},
      {"no rows", table({}), {}, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReaderDocument file = load(c.table);
    TableReadCache budget;
    const auto profile = table_grid_spans(file, element(file), kNoRoleMap, {}, budget);
    ASSERT_TRUE(profile.has_value()) << profile.error().message();
    EXPECT_EQ(profile->row_columns, c.row_columns);
    EXPECT_EQ(profile->column_ends, c.column_ends);
    // Both predicates run on the same file and cache as the profile, so their flags must agree
    // with the lists just checked.
    EXPECT_EQ(table_has_unequal_row_column_spans(file, element(file), kNoRoleMap, {}, budget),
              c.unequal_rows);
    EXPECT_EQ(table_has_unequal_column_row_spans(file, element(file), kNoRoleMap, {}, budget),
              c.unequal_columns);
  }
}

// Cell objects are shared across cases: 10 is plain, 11 spans two rows, 12 spans two columns and
// 13 spans both. Findings carry the cell's object id, or nullopt for direct cells. The
// expectations show that any row needing columns past the first row's width yields no findings at
// all. In "a wide cell runs into a row span from above", 12 needs columns 0 and 1 of row 1, and
// column 1 is held by 11.
TEST(TableAnalysis, CellIntersections) {
  const std::string kText = "a table cell has an intersection with another table cell";
  const std::vector<Object> cells{
      {10, td()}, {11, td(spans(2, 0))}, {12, td(spans(0, 2))}, {13, td(spans(2, 2))}};
  struct Case {
    const char* name;
    std::string table;
    std::vector<RuleFailure> expected;
  } cases[] = {
      {"regular", table({tr({"10 0 R", "10 0 R"}), tr({"10 0 R", "10 0 R"})}), {}},
      {"a row span pushes the next row's cell right",
       table({tr({"11 0 R", "10 0 R"}), tr({"10 0 R"})}),
       {}},
      {"the pushed cell reaches past the grid: no findings at all",
       table({tr({"11 0 R", "10 0 R"}), tr({"12 0 R"}), tr({"11 0 R", "11 0 R"})}),
       {}},
      {"a wide cell runs into a row span from above",
       table({tr({"10 0 R", "11 0 R"}), tr({"12 0 R"})}),
       {{id(11), kText}, {id(12), kText}}},
      {"direct cells give one finding without id",
       table({tr({td(), td(spans(2, 0))}), tr({td(spans(0, 2))})}),
       {{std::nullopt, kText}}},
      {"a direct cell runs into an indirect one",
       table({tr({td(), "11 0 R"}), tr({td(spans(0, 2))})}),
       {{std::nullopt, kText}, {id(11), kText}}},
      {"one cell object met twice", table({tr({"13 0 R"}), tr({"13 0 R"})}), {}},
      {"a cell met again overlapping itself",
       table({tr({"10 0 R", "13 0 R"}), tr({"13 0 R"})}),
       {{id(13), kText}}},
      {"a row wider than the first: no findings",
       table({tr({"10 0 R", "10 0 R"}), tr({"10 0 R", "10 0 R", "10 0 R"})}),
       {}},
      {"only the first overlap is reported",
       table({tr({"10 0 R", "11 0 R", "10 0 R", "11 0 R"}), tr({"12 0 R", "12 0 R"})}),
       {{id(11), kText}, {id(12), kText}}},
      {"no cells in the first row", table({tr({}), tr({"10 0 R"})}), {}},
  };
  // Every case loads the same cell objects, so a case uses only the numbers its table references.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReaderDocument file = load(c.table, cells);
    TableReadCache budget;
    const auto findings =
        table_cell_intersection_failures(file, element(file), kNoRoleMap, {}, budget);
    ASSERT_TRUE(findings.has_value()) << findings.error().message();
    EXPECT_EQ(*findings, c.expected);
  }
}

// undetermined lists TDs without /Headers that reach no header by walking the grid. undefined
// lists TDs whose /Headers ids match no TH /ID. The expectations show that such a TD is listed
// only when the walk also fails, as the message text says; with a row header to its left, the h9
// ids of 11 go unreported.
TEST(TableAnalysis, HeaderFailures) {
  const std::string kUndetermined =
      "a TD has no /Headers attribute and its headers cannot be determined algorithmically";
  const auto undefined = [](const std::string& ids) {
    return "a TD references undefined header(s) " + ids +
           " and its headers cannot be determined algorithmically";
  };
  // h9 appears twice so that repeated unresolved ids are listed as often as they occur, as in "h9,
  // h9".
  const std::string kHeaders = "/A << /O /Table /Headers [(h1) (h9) (h9)] >>";
  const std::vector<Object> cells{
      {10, td()},
      {11, td(kHeaders)},
      {12, th("/ID (h1)")},
      {13, th(scope("Column"))},
      {14, th(scope("Row"))},
      {15, td("/A [<< /O /Table /Headers [(h1)] >> << /O /Table /Headers [(\\377) 7 ()] >>]")},
  };
  struct Case {
    const char* name;
    std::string table;
    std::vector<RuleFailure> undetermined;
    std::vector<RuleFailure> undefined;
  } cases[] = {
      {"a TD below a column header",
       table({tr({"13 0 R", "12 0 R"}), tr({"10 0 R", "10 0 R"})}),
       {{id(10), kUndetermined}},
       {}},
      {"a TD whose only header above has no scope",
       table({tr({"12 0 R", "13 0 R"}), tr({"10 0 R", "10 0 R"})}),
       {{id(10), kUndetermined}},
       {}},
      {"every TH scoped: nothing is reported",
       table({tr({"13 0 R", "14 0 R"}), tr({"10 0 R", "11 0 R"})}),
       {},
       {}},
      {"no TH at all", table({tr({"10 0 R", "11 0 R"}), tr({"11 0 R", "10 0 R"})}), {}, {}},
      {"the top left TD is never reported", table({tr({"11 0 R", "12 0 R"})}), {}, {}},
      {"undefined ids, repeated ids listed, a cell met twice kept once with both occurrences",
       table({tr({"12 0 R", "12 0 R"}), tr({"11 0 R", "11 0 R"})}),
       {},
       {{id(11), undefined("h9, h9"), 2}}},
      {"a row header to the left connects",
       table({tr({"12 0 R", "12 0 R"}), tr({"14 0 R", "11 0 R"})}),
       {},
       {}},
      {"ids decoded with replacement, empty ones kept, other kinds skipped",
       table({tr({"12 0 R", "12 0 R"}), tr({"12 0 R", "15 0 R"})}),
       {},
       {{id(15), undefined("\xEF\xBF\xBD, ")}}},
      {"walking up: TH without scope, then a column TH: connected",
       table({tr({"13 0 R"}), tr({"12 0 R"}), tr({"10 0 R"})}),
       {},
       {}},
      {"walking up: TH without scope, TD, column TH: the first run ends at the TD",
       table({tr({"13 0 R"}), tr({"10 0 R"}), tr({"12 0 R"}), tr({"10 0 R"})}),
       {{id(10), kUndetermined}},
       {}},
      {"a spanning TD is connected through any of its columns",
       table({tr({"12 0 R", "13 0 R"}), tr({td(spans(0, 2))})}),
       {},
       {}},
      {"cells that overlap: no grid, no findings",
       table({tr({"12 0 R", td(spans(2, 0))}), tr({td(spans(0, 2))})}),
       {},
       {}},
      {"a row span past the last row: no grid, no findings",
       table({tr({"12 0 R", td(spans(2, 0))})}),
       {},
       {}},
  };
  // The findings come back in two separate lists, and each list is compared whole for every case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReaderDocument file = load(c.table, cells);
    TableReadCache budget;
    const auto failures = table_header_failures(file, element(file), kNoRoleMap, {}, budget);
    ASSERT_TRUE(failures.has_value()) << failures.error().message();
    EXPECT_EQ(failures->undetermined, c.undetermined);
    EXPECT_EQ(failures->undefined, c.undefined);
  }
}

// The TH with RowSpan 2 fills slot (0, 0) and slot (1, 0), so both slots must return the same cell
// pointer. The row-1 TD is pushed to column 1, and its `column` field records that start.
TEST(TableAnalysis, HeaderGridHoldsSpanningCellsInEverySlot) {
  const ReaderDocument file =
      load(table({tr({th("/ID (a) " + spans(2, 0)), th()}), tr({td(spans(0, 1))})}));
  TableReadCache budget;
  const auto grid = table_grid(file, element(file), kNoRoleMap, {}, budget);
  ASSERT_TRUE(grid.has_value()) << grid.error().message();
  // The outer result holds errors; the inner optional is empty when no grid can be formed, as with
  // overlaps or row spans past the last row in HeaderFailures.
  ASSERT_TRUE(grid->has_value());
  const TableGrid& layout = **grid;
  ASSERT_EQ(layout.rows(), 2U);
  ASSERT_EQ(layout.columns(), 2U);
  EXPECT_EQ(layout.at(0, 0), layout.at(1, 0));
  ASSERT_NE(layout.at(1, 1), nullptr);
  EXPECT_EQ(layout.at(1, 1)->standard_type(), "TD");
  EXPECT_EQ(layout.at(1, 1)->column, 1U);
  EXPECT_EQ(layout.at(0, 0)->id(), std::optional<std::string_view>("a"));
}

// Sizes from the file past the limits end the analysis; none of them is materialised first.
TEST(TableAnalysis, GridLimits) {
  using Dimensions =
      std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;
  // 1025 references to one row object give 1025 rows, one more than the default row maximum of
  // 1024, while the file stays small.
  std::string many_rows = "<< /S /Table /K [";
  for (int i = 0; i < 1025; ++i) many_rows += "6 0 R ";
  many_rows += "] >>";
  std::string wide_row = "<< /S /TR /K [";
  for (int i = 0; i < 1025; ++i) wide_row += "<< /S /TD >> ";
  wide_row += "] >>";
  // The lower cell maximum lets a two-row table trip the cell limit. In the first Headers case, 2
  // rows times 3 + 2 columns gives 10 cells, which is more than 8.
  SafetyLimits small_grid;
  small_grid.max_table_grid_cells = 8;
  // Each entry point enforces the limits on its own, so each case names the analysis that must
  // stop.
  enum Analysis { Profile, Intersections, Headers };
  struct Case {
    const char* name;
    std::string table;
    std::vector<Object> objects;
    SafetyLimits limits;
    Analysis analysis;
    Dimensions expected;
  } cases[] = {
      {"1025 rows",
       many_rows,
       {{6, tr({td()})}},
       {},
       Intersections,
       {1025, 1, 1024, 1024, 1000000}},
      {"1025 rows in the span profile",
       many_rows,
       {{6, tr({td()})}},
       {},
       Profile,
       {1025, 1, 1024, 1024, 1000000}},
      {"1025 cells in a row of the span profile",
       "<< /S /Table /K 6 0 R >>",
       {{6, wide_row}},
       {},
       Profile,
       {1025, 1, 1024, 1024, 1000000}},
      {"a row span past the row maximum",
       table({tr({td()}), tr({td(spans(1024, 0))})}),
       {},
       {},
       Profile,
       {1025, 1, 1024, 1024, 1000000}},
      {"the same row span grows the intersection grid past it",
       table({tr({td()}), tr({td(spans(1024, 0))})}),
       {},
       {},
       Intersections,
       {1025, 1, 1024, 1024, 1000000}},
      {"the first row sets more cells than the grid holds",
       table({tr({td(spans(0, 3)), td(spans(0, 2))}), tr({td()})}),
       {},
       small_grid,
       Headers,
       {2, 5, 1024, 1024, 8}},
      {"a wide cell in a later row of the span profile",
       table({tr({td()}), tr({td(), td(spans(0, 5))})}),
       {},
       small_grid,
       Profile,
       {2, 5, 1024, 1024, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReaderDocument file = load(c.table, c.objects);
    TableReadCache budget;
    // A default PdfResult<void> holds success, and it is replaced only on error, so an analysis
    // that wrongly succeeds fails the ASSERT below.
    PdfResult<void> result;
    switch (c.analysis) {
      case Profile:
        if (auto r = table_grid_spans(file, element(file), kNoRoleMap, c.limits, budget); !r)
          result = std::unexpected(r.error());
        break;
      case Intersections:
        if (auto r =
                table_cell_intersection_failures(file, element(file), kNoRoleMap, c.limits, budget);
            !r)
          result = std::unexpected(r.error());
        break;
      case Headers:
        if (auto r = table_header_failures(file, element(file), kNoRoleMap, c.limits, budget); !r)
          result = std::unexpected(r.error());
        break;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(grid_error(result.error()), c.expected);
  }
}

// Under lifted limits the grid meets the internal ceilings, and the error names them; the span
// profile, whose work grows with rows times columns, meets them too (a first row 2^20 columns
// wide over rows that share one narrow row would otherwise take rows x 2^20 steps).
TEST(TableAnalysis, LiftedLimitsMeetTheInternalCeilings) {
  // Lifting the configurable limits leaves the fixed ceilings kGridRowsCeiling and
  // kGridCellsCeiling, which produce a BoundExceeded error instead of TableGridLimit.
  const SafetyLimits lifted = unlimited_limits();
  const std::string huge = "/A << /O /Table /RowSpan 1099511627776 >>";
  // A single TD spanning 2^20 columns, followed by twenty references to the one-cell row 6, is the
  // case the comment above describes.
  std::string wide_then_shared = "<< /S /Table /K [" + tr({td(spans(0, 1048576))});
  for (int i = 0; i < 20; ++i) wide_then_shared += " 6 0 R";
  wide_then_shared += "] >>";
  struct Case {
    const char* name;
    std::string table;
    bool profile;
    const char* quantity;
    std::uint64_t ceiling;
  } cases[] = {
      {"a huge row span in the grid", table({tr({td(huge)})}), false, "table grid rows",
       kGridRowsCeiling},
      {"a huge row span in the span profile", table({tr({td(), td(huge)})}), true,
       "table grid rows", kGridRowsCeiling},
      {"a full-width first row over shared rows", wide_then_shared, true, "table grid cells",
       kGridCellsCeiling},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Object 6 is loaded for every case but is referenced only by the shared-rows case.
    const ReaderDocument file = load(c.table, {{6, tr({td()})}});
    TableReadCache cache;
    PdfError error = PdfError::reference_depth(0);
    if (c.profile) {
      const auto r = table_grid_spans(file, element(file), kNoRoleMap, lifted, cache);
      ASSERT_FALSE(r.has_value());
      error = r.error();
    } else {
      const auto r =
          table_cell_intersection_failures(file, element(file), kNoRoleMap, lifted, cache);
      ASSERT_FALSE(r.has_value());
      error = r.error();
    }
    // The kind differs from GridLimits: ceilings report BoundExceeded with the quantity and the
    // "internal ceiling" bound rather than grid dimensions.
    ASSERT_EQ(error.kind(), PdfError::Kind::BoundExceeded) << error.message();
    const auto& fields = std::get<PdfError::BoundExceeded>(error.fields());
    EXPECT_EQ(fields.quantity, c.quantity);
    EXPECT_EQ(fields.limit, c.ceiling);
    EXPECT_EQ(fields.bound, "internal ceiling");
  }
}

// Rows, sections and cells met many times are read once per walk: a table of ten sections that
// share one section of ten rows that share one row reads three kid lists and ten cells, however
// small the object limit, and every analysis of the walk reads them from the cache.
TEST(TableAnalysis, SharedRowsAreReadOnce) {
  const std::string ten = "[6 0 R 6 0 R 6 0 R 6 0 R 6 0 R 6 0 R 6 0 R 6 0 R 6 0 R 6 0 R]";
  std::string sections = ten;
  // Rewriting every '6' to '7' turns the ten row references into ten references to section 7, so
  // the walk meets 10 x 10 = 100 rows of ten cells.
  for (char& c : sections) c = c == '6' ? '7' : c;
  const ReaderDocument file =
      load("<< /S /Table /K " + sections + " >>",
           {{7, "<< /S /TBody /K " + ten + " >>"},
            {6, tr({td(), td(), td(), td(), td(), td(), td(), td(), td(), td()})}});
  SafetyLimits limits;
  // With only ten objects allowed, the walk can succeed only if repeated references are served
  // from the cache instead of being read again.
  limits.max_object_count = 10;
  TableReadCache cache;
  const auto shared =
      table_cell_intersection_failures(file, element(file), kNoRoleMap, limits, cache);
  ASSERT_TRUE(shared.has_value()) << shared.error().message();
  EXPECT_TRUE(shared->empty());
  // All three analyses share `cache`, so the counts below must not grow after the first analysis
  // has filled it.
  ASSERT_TRUE(table_header_failures(file, element(file), kNoRoleMap, limits, cache));
  const auto profile = table_grid_spans(file, element(file), kNoRoleMap, limits, cache);
  ASSERT_TRUE(profile.has_value()) << profile.error().message();
  EXPECT_EQ(profile->row_columns, std::vector<std::size_t>(100, 10));
  // Three kid lists: the table's, section 7's and row 6's.
  EXPECT_EQ(cache.kids.size(), 3U);
  EXPECT_EQ(cache.spans.size(), 10U);
  EXPECT_EQ(cache.headers.size(), 10U);
}

TEST(TableAnalysis, ListedHeaderIdsStopAtTheAllowance) {
  TableReadCache budget;
  // Takes all of the allowance except one byte.
  EXPECT_TRUE(budget.list_header_bytes(kListedHeaderIdBytes - 1));
  // Two bytes exceed the one byte left, so the request is refused.
  EXPECT_FALSE(budget.list_header_bytes(2));
  // It still succeeds, which shows that the refused request above consumed nothing.
  EXPECT_TRUE(budget.list_header_bytes(1));
  // The allowance is now used up exactly, so even one byte is refused.
  EXPECT_FALSE(budget.list_header_bytes(1));
}

}  // namespace
}  // namespace vorn::table_analysis
