#pragma once

// The layout of a tagged table: its rows, the row and column spans of its cells, a grid of the
// cells and the header information of each cell. It answers whether all rows cover the same
// number of columns, whether all columns reach down the same number of rows, whether two cells
// overlap, and whether the headers of every TD can be determined (from its /Headers or from a
// scoped TH above it or to its left). It also lists an element's typed kids for the caption rule.
//
// Types are the standard types that /S names reach through the role map (bounded by
// `max_object_count`); only a name written directly in a kid's dictionary counts as its /S.
//
// Limits (every one ends the analysis with an error, never a finding):
// - `TableSpanLimit` (actual, `max_table_span`): a /RowSpan or /ColSpan above the span limit.
// - `TableGridLimit` (rows, columns and the three grid maxima): more rows than
//   `max_table_grid_rows` (also more typed kids of one element in `direct_structure_kids`), or a
//   grid wider than `max_table_grid_columns` or larger than `max_table_grid_cells`; the span
//   profile, whose work grows with its rows times its columns, is held to the same maxima. No
//   grid is built before its dimensions have passed.
// - `BoundExceeded` (internal ceiling): the same tests against `kGridRowsCeiling`,
//   `kGridColumnsCeiling` and `kGridCellsCeiling`, which hold even when the caller lifts the
//   limits, so a grid never outgrows memory.
// The analyses of one table share a `TableReadCache`: the kids of its sections and rows and the
// spans and header facts of its cells are read once, however many rows share them, so no
// analysis reads more than the document holds. The walk lets go of the reads when the table is
// done (`let_go_of_reads`): another table that shares them reads them again, which costs no more
// than the slots its own grid is laid out on, so the walk holds the reads of one table at a time.
// - `ReferenceDepth` from any resolution.
// Missing keys, missing objects and values of the wrong kind read as absent.
//
// Everything borrowed (dictionaries, ids, /Headers entries, scopes) points into the loaded
// document, which must outlive the results, and into values that must stay where they were found
// while the results and the cache are used: the structure walk analyses a table within the one
// scope of the object table that its element's rules run in, and lets go of the reads before
// that scope ends.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"
#include "structure/role_map.hpp"

namespace vorn::table_analysis {

using document_features::RoleMapSummary;

// Internal ceilings on the grid maxima (see above); the defaults of the limits lie far below.
inline constexpr std::uint64_t kGridRowsCeiling = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kGridColumnsCeiling = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kGridCellsCeiling = std::uint64_t{1} << 22;
// The bytes of undefined header ids that the findings of one walk list; ids past it are written
// as "...".
inline constexpr std::size_t kListedHeaderIdBytes = std::size_t{1} << 24;

// The grid maxima in force: the limits held to the internal ceilings.
struct TableGridLimits {
  std::uint64_t rows;
  std::uint64_t columns;
  std::uint64_t cells;

  static TableGridLimits of(const SafetyLimits& limits);
};

// A kid of a table element: its dictionary, its standard type, and its id when /K named it by
// an indirect reference.
struct TableStructureKid {
  const platform::PdfDictionary* dictionary = nullptr;
  std::string standard_type;
  std::optional<PdfObjectId> object_id;

  friend bool operator==(const TableStructureKid&, const TableStructureKid&) = default;
};

// What a cell's own /ID and its Table attributes say of headers.
struct TableCellHeaders {
  std::optional<std::string_view> id;
  std::vector<std::string_view> headers;
  std::optional<std::string_view> scope;
};

// What the table analyses of one table have read, shared by all of them, and the listed-id
// allowance of the whole walk. Keep one per walk (or per direct call); its reads point into
// values found since they were last let go of (see above).
class TableReadCache {
 public:
  // The typed kids of each element read so far, keyed by the element's dictionary.
  std::unordered_map<const platform::PdfDictionary*, std::vector<TableStructureKid>> kids;
  // The (row span, column span) of each cell read so far.
  std::unordered_map<const platform::PdfDictionary*, std::pair<std::size_t, std::size_t>> spans;
  // The header facts of each cell read so far.
  std::unordered_map<const platform::PdfDictionary*, TableCellHeaders> headers;

  // Takes up to `bytes` of the listed-id allowance; false when they do not fit (nothing taken).
  bool list_header_bytes(std::size_t bytes);
  // Lets go of the kids, spans and header facts read so far; the allowance stays as it is.
  void let_go_of_reads();

 private:
  std::size_t remaining_listed_bytes_ = kListedHeaderIdBytes;
};

// One direct kid met by `visit_structure_kids`: only dictionaries with a direct name /S are
// met; `type` is none when the name reaches no standard type.
struct StructureKid {
  const platform::PdfDictionary& dictionary;
  std::optional<PdfObjectId> object_id;
  const std::optional<std::string>& type;
};

// How long what is read for a kid is held: as long as the caller's reads (`Held`: the visit may
// keep the kid's dictionary), or only while the kid is visited (`Visit`: the visit keeps
// nothing of the kid, and an element of many kids holds one at a time).
enum class KidReads : std::uint8_t { Held, Visit };

// Calls `visit` for the direct structure kids of `element` in order until it answers true (the
// result is then true). The kids are the elements of the resolved /K array (at most
// `max_object_count`) or the resolved /K itself; missing kids and kids other than dictionaries
// with a direct name /S are skipped.
using StructureKidVisit = std::function<PdfResult<bool>(const StructureKid&)>;
PdfResult<bool> visit_structure_kids(const platform::ReaderDocument& document,
                                     const platform::PdfDictionary& element,
                                     const RoleMapSummary& role_map, const SafetyLimits& limits,
                                     const StructureKidVisit& visit,
                                     KidReads reads = KidReads::Held);

// The typed kids of `element` (kids of no type left out) with their standard types and ids, in
// order. More than `max_table_grid_rows` of them is `TableGridLimit` (rows = that maximum + 1).
PdfResult<std::vector<TableStructureKid>> direct_structure_kids(
    const platform::ReaderDocument& document, const platform::PdfDictionary& element,
    const RoleMapSummary& role_map, const SafetyLimits& limits, TableReadCache* cache = nullptr);

// The rows of a table in /K order: its TR kids, and in place of a THead, TBody or TFoot kid
// that section's TR kids (one level deep). More than `max_table_grid_rows` is `TableGridLimit`.
PdfResult<std::vector<TableStructureKid>> table_rows(const platform::ReaderDocument& document,
                                                     const platform::PdfDictionary& table,
                                                     const RoleMapSummary& role_map,
                                                     const SafetyLimits& limits,
                                                     TableReadCache& cache);

// A cell's (row span, column span): 1 and 1, replaced by each positive /RowSpan and /ColSpan of
// the Table-owned attribute dictionaries of its /A (later ones win); /C is not consulted.
PdfResult<std::pair<std::size_t, std::size_t>> table_cell_spans(
    const platform::ReaderDocument& document, const platform::PdfDictionary& cell,
    const SafetyLimits& limits, TableReadCache& cache);

// Per table row, the number of columns it covers; per grid column, the row (exclusive) down to
// which cells reach. Cells take the left-most free position of their row.
struct TableSpanProfile {
  std::vector<std::size_t> row_columns;
  std::vector<std::size_t> column_ends;

  friend bool operator==(const TableSpanProfile&, const TableSpanProfile&) = default;
};

PdfResult<TableSpanProfile> table_grid_spans(const platform::ReaderDocument& document,
                                             const platform::PdfDictionary& table,
                                             const RoleMapSummary& role_map,
                                             const SafetyLimits& limits,
                                             TableReadCache& cache);

// Whether the column ends, or the rows' column counts, of the span profile differ.
PdfResult<bool> table_has_unequal_column_row_spans(const platform::ReaderDocument& document,
                                                   const platform::PdfDictionary& table,
                                                   const RoleMapSummary& role_map,
                                                   const SafetyLimits& limits,
                                                   TableReadCache& cache);
PdfResult<bool> table_has_unequal_row_column_spans(const platform::ReaderDocument& document,
                                                   const platform::PdfDictionary& table,
                                                   const RoleMapSummary& role_map,
                                                   const SafetyLimits& limits,
                                                   TableReadCache& cache);

// The first overlap of two cells on the grid that the first row's width sets: one finding per
// distinct id of the two cells (an absent id first, then by number and generation). None when
// there is no overlap, or when a cell reaches beyond the grid before one is met.
PdfResult<std::vector<RuleFailure>> table_cell_intersection_failures(
    const platform::ReaderDocument& document, const platform::PdfDictionary& table,
    const RoleMapSummary& role_map, const SafetyLimits& limits, TableReadCache& cache);

// One TH or TD placed on the header grid: its position (top left slot, from 0), its spans and
// what its Table attributes say of headers.
struct TableGridCell {
  // Its type and id, and its /ID, /Headers and /Scope (in the walk's `TableReadCache`).
  const TableStructureKid* kid = nullptr;
  const TableCellHeaders* facts = nullptr;
  // Grids stay within the internal ceilings, which fit 32 bits.
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  std::uint32_t row_span = 1;
  std::uint32_t column_span = 1;

  std::string_view standard_type() const { return kid->standard_type; }
  std::optional<PdfObjectId> object_id() const { return kid->object_id; }
  // The cell's own /ID string (possibly empty).
  const std::optional<std::string_view>& id() const { return facts->id; }
  // The /Headers strings of its Table attribute dictionaries, in order.
  const std::vector<std::string_view>& headers() const { return facts->headers; }
  // The /Scope name of its first Table attribute dictionary that has one.
  const std::optional<std::string_view>& scope() const { return facts->scope; }
};

// The header grid: `rows` x `columns` slots, each empty or holding a placed cell; a cell that
// spans several slots is held by each of them. Also keeps, per slot, whether a connected header
// lies above it or to its left (see `table_has_connected_header`).
class TableGrid {
 public:
  TableGrid(std::size_t rows, std::size_t columns);

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }
  // The placed cells in placement order: rows top to bottom, then left to right.
  const std::vector<TableGridCell>& cells() const { return cells_; }
  // The cell at a slot, or null for an empty one.
  const TableGridCell* at(std::size_t row, std::size_t column) const;
  bool is_free(std::size_t row, std::size_t column) const { return slot(row, column) == 0; }

  // Places `cell` on its area, which must be free and within the grid.
  void place(TableGridCell cell);
  // Computes the connected-header facts once every cell is placed.
  void finish();

  // Whether walking up from the slot (row, column), the first run of TH cells met holds one
  // scoped Column or Both (`above`), or walking left, one scoped Row or Both.
  bool header_above(std::size_t row, std::size_t column) const;
  bool header_left(std::size_t row, std::size_t column) const;

 private:
  std::uint32_t slot(std::size_t row, std::size_t column) const {
    return slots_[row * columns_ + column];
  }

  std::size_t rows_;
  std::size_t columns_;
  std::vector<TableGridCell> cells_;
  // Per slot: 0 when empty, else 1 + the cell's index.
  std::vector<std::uint32_t> slots_;
  std::vector<bool> header_above_;
  std::vector<bool> header_left_;
};

// The header grid of a table, or none when a cell reaches beyond it (the first row's width, the
// table's row count) or overlaps another cell. No rows: an empty grid.
PdfResult<std::optional<TableGrid>> table_grid(const platform::ReaderDocument& document,
                                               const platform::PdfDictionary& table,
                                               const RoleMapSummary& role_map,
                                               const SafetyLimits& limits,
                                               TableReadCache& cache);

// Whether a TH whose scope is Column or Both stands in the first run of TH cells above `cell`
// (in any of its columns), or one scoped Row or Both in the first run to its left (in any of its
// rows). A TH without /Scope never connects.
bool table_has_connected_header(const TableGrid& grid, const TableGridCell& cell);

// The header findings of a table: first the TDs whose headers cannot be determined, then those
// whose /Headers name ids no TH defines, each list keeping equal findings once (a cell met in
// many rows, a row shared by many sections) with their occurrences. Empty when every TH has a
// /Scope, when there is no grid, and never for the TD in the top left slot.
struct TableHeaderFailures {
  std::vector<RuleFailure> undetermined;
  std::vector<RuleFailure> undefined;
};
PdfResult<TableHeaderFailures> table_header_failures(const platform::ReaderDocument& document,
                                                     const platform::PdfDictionary& table,
                                                     const RoleMapSummary& role_map,
                                                     const SafetyLimits& limits,
                                                     TableReadCache& cache);

}  // namespace vorn::table_analysis
