#include "structure/table_analysis.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <unordered_set>

#include "base/utf8.hpp"
#include "document/object_resolution.hpp"

namespace vorn::table_analysis {

namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

constexpr std::size_t kMaxWord = std::numeric_limits<std::size_t>::max();

// The error of a grid of `rows` x `columns` that does not fit: `TableGridLimit` with the
// configured maxima when it passes one of them, otherwise the internal ceiling it passes.
PdfError table_grid_limit(std::uint64_t rows, std::uint64_t columns, const SafetyLimits& limits) {
  const std::uint64_t cells =
      rows != 0 && columns > kMaxWord / rows ? kMaxWord : rows * columns;
  if (rows > limits.max_table_grid_rows || columns > limits.max_table_grid_columns ||
      cells > limits.max_table_grid_cells) {
    return PdfError::table_grid_limit(rows, columns, limits.max_table_grid_rows,
                                      limits.max_table_grid_columns, limits.max_table_grid_cells);
  }
  constexpr std::string_view kCeiling = "internal ceiling";
  if (rows > kGridRowsCeiling)
    return PdfError::bound_exceeded("table grid rows", kGridRowsCeiling, kCeiling);
  if (columns > kGridColumnsCeiling)
    return PdfError::bound_exceeded("table grid columns", kGridColumnsCeiling, kCeiling);
  return PdfError::bound_exceeded("table grid cells", kGridCellsCeiling, kCeiling);
}

// Whether a grid of `rows` x `columns` stays within the grid maxima (a value equal to its
// maximum passes).
bool fits_grid(std::size_t rows, std::size_t columns, const SafetyLimits& limits) {
  const TableGridLimits grid = TableGridLimits::of(limits);
  if (rows > grid.rows || columns > grid.columns) return false;
  if (rows != 0 && columns > kMaxWord / rows) return false;
  return rows * columns <= grid.cells;
}

PdfResult<void> ensure_table_grid_dimensions(std::size_t rows, std::size_t columns,
                                             const SafetyLimits& limits) {
  if (!fits_grid(rows, columns, limits)) {
    return std::unexpected(table_grid_limit(rows, columns, limits));
  }
  return {};
}

// column + span, or the largest word on overflow (which the dimension check then refuses).
std::size_t checked_table_grid_columns(std::size_t column, std::size_t span) {
  return column > kMaxWord - span ? kMaxWord : column + span;
}

// Appends `item` unless the list already holds the row maximum.
template <typename Item>
PdfResult<void> push_table_grid_item(std::vector<Item>& list, Item item,
                                     const SafetyLimits& limits) {
  if (list.size() >= TableGridLimits::of(limits).rows) {
    return std::unexpected(table_grid_limit(list.size() + 1, 1, limits));
  }
  list.push_back(std::move(item));
  return {};
}

bool is_cell(std::string_view type) { return type == "TH" || type == "TD"; }
bool is_section(std::string_view type) {
  return type == "THead" || type == "TBody" || type == "TFoot";
}

// The entries of an attribute-like value: the elements of an array, or the value itself.
std::span<const PdfObject> entries_of(const PdfObject& value) {
  if (const auto* array = value.as_array()) return *array;
  return std::span(&value, 1);
}

// Calls `visit` with each of `entries` (at most `max_object_count`) resolved, missing ones
// skipped.
template <typename Visit>
PdfResult<void> for_each_entry(const ReaderDocument& document, std::span<const PdfObject> entries,
                               const SafetyLimits& limits, Visit&& visit) {
  const std::size_t count = std::min<std::uint64_t>(entries.size(), limits.max_object_count);
  for (std::size_t i = 0; i < count; ++i) {
    auto entry =
        object_resolution::resolve_optional(document, entries[i], limits.max_reference_depth);
    if (!entry) return std::unexpected(entry.error());
    if (*entry == nullptr) continue;
    if (auto visited = visit(**entry); !visited) return visited;
  }
  return {};
}

// Calls `visit` with each Table-owned attribute dictionary of a cell's /A, in order.
template <typename Visit>
PdfResult<void> table_attribute_dictionaries(const ReaderDocument& document,
                                             const PdfDictionary& cell, const SafetyLimits& limits,
                                             Visit&& visit) {
  const std::uint64_t depth = limits.max_reference_depth;
  const PdfObject* attributes = cell.find("A");
  if (attributes == nullptr) return {};
  auto resolved = object_resolution::resolve_optional(document, *attributes, depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return {};
  return for_each_entry(document, entries_of(**resolved), limits,
                        [&](const PdfObject& entry) -> PdfResult<void> {
                          const PdfDictionary* dictionary = entry.as_dictionary();
                          if (dictionary == nullptr) return {};
                          auto owner =
                              object_resolution::resolved_name(document, *dictionary, "O", depth);
                          if (!owner) return std::unexpected(owner.error());
                          if (*owner != "Table") return {};
                          return visit(*dictionary);
                        });
}

// A cell's header facts, read once per walk.
PdfResult<const TableCellHeaders*> table_cell_headers(const ReaderDocument& document,
                                                      const PdfDictionary& cell,
                                                      const SafetyLimits& limits,
                                                      TableReadCache& cache) {
  if (const auto known = cache.headers.find(&cell); known != cache.headers.end())
    return &known->second;
  const std::uint64_t depth = limits.max_reference_depth;
  TableCellHeaders metadata;
  auto id = object_resolution::resolved_as(document, cell, "ID", depth, &PdfObject::as_string);
  if (!id) return std::unexpected(id.error());
  if (*id != nullptr) metadata.id = **id;
  auto read = table_attribute_dictionaries(
      document, cell, limits, [&](const PdfDictionary& attributes) -> PdfResult<void> {
        auto headers = object_resolution::resolved_array(document, attributes, "Headers", depth);
        if (!headers) return std::unexpected(headers.error());
        if (*headers != nullptr) {
          auto listed = for_each_entry(document, **headers, limits,
                                       [&](const PdfObject& entry) -> PdfResult<void> {
                                         if (const std::string* text = entry.as_string())
                                           metadata.headers.emplace_back(*text);
                                         return {};
                                       });
          if (!listed) return listed;
        }
        if (!metadata.scope) {
          auto scope = object_resolution::resolved_name(document, attributes, "Scope", depth);
          if (!scope) return std::unexpected(scope.error());
          metadata.scope = *scope;
        }
        return {};
      });
  if (!read) return std::unexpected(read.error());
  return &cache.headers.emplace(&cell, std::move(metadata)).first->second;
}

bool table_scope_matches(const std::optional<std::string_view>& scope,
                         std::initializer_list<std::string_view> accepted) {
  return scope && std::find(accepted.begin(), accepted.end(), *scope) != accepted.end();
}

// The typed kids of `element`, read once per walk.
PdfResult<const std::vector<TableStructureKid>*> cached_typed_kids(const ReaderDocument& document,
                                                                   const PdfDictionary& element,
                                                                   const RoleMapSummary& role_map,
                                                                   const SafetyLimits& limits,
                                                                   TableReadCache& cache) {
  if (const auto known = cache.kids.find(&element); known != cache.kids.end())
    return &known->second;
  std::vector<TableStructureKid> kids;
  auto scanned = visit_structure_kids(
      document, element, role_map, limits, [&](const StructureKid& kid) -> PdfResult<bool> {
        if (kid.type) kids.push_back(TableStructureKid{&kid.dictionary, *kid.type, kid.object_id});
        return false;
      });
  if (!scanned) return std::unexpected(scanned.error());
  return &cache.kids.emplace(&element, std::move(kids)).first->second;
}

// The TH and TD kids of a row, in order (pointing into the cache).
PdfResult<std::vector<const TableStructureKid*>> row_cells(const ReaderDocument& document,
                                                           const TableStructureKid& row,
                                                           const RoleMapSummary& role_map,
                                                           const SafetyLimits& limits,
                                                           TableReadCache& cache) {
  auto kids = cached_typed_kids(document, *row.dictionary, role_map, limits, cache);
  if (!kids) return std::unexpected(kids.error());
  std::vector<const TableStructureKid*> cells;
  for (const TableStructureKid& kid : **kids) {
    if (is_cell(kid.standard_type)) cells.push_back(&kid);
  }
  return cells;
}

// The rows of a table and the column count that its first row sets: the sum of the column
// spans of its cells. None when there are no rows or no columns.
struct TableColumns {
  std::vector<TableStructureKid> rows;
  std::size_t columns = 0;
};

PdfResult<std::optional<TableColumns>> table_columns(const ReaderDocument& document,
                                                     const PdfDictionary& table,
                                                     const RoleMapSummary& role_map,
                                                     const SafetyLimits& limits,
                                                     TableReadCache& cache) {
  auto rows = table_rows(document, table, role_map, limits, cache);
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<TableColumns>();
  auto first = row_cells(document, rows->front(), role_map, limits, cache);
  if (!first) return std::unexpected(first.error());
  std::size_t columns = 0;
  for (const TableStructureKid* cell : *first) {
    auto spans = table_cell_spans(document, *cell->dictionary, limits, cache);
    if (!spans) return std::unexpected(spans.error());
    columns = checked_table_grid_columns(columns, spans->second);
    if (auto fits = ensure_table_grid_dimensions(rows->size(), columns, limits); !fits)
      return std::unexpected(fits.error());
  }
  if (columns == 0) return std::optional<TableColumns>();
  if (auto fits = ensure_table_grid_dimensions(rows->size(), columns, limits); !fits)
    return std::unexpected(fits.error());
  return std::optional<TableColumns>(TableColumns{std::move(*rows), columns});
}

// A cell of a row with its spans.
struct RowCell {
  const TableStructureKid& kid;
  std::size_t row_span;
  std::size_t column_span;
};

// Lays the cells of `table` row by row onto a grid of `height` rows and `table.columns`
// columns, each taking the first free slot of its row from a cursor that starts at column 0.
// Rows and spans are read as the cells are placed, so nothing past the first cell that does not
// fit is read. `occupied (row, column)` and `place (cell, row, column)` keep the grid;
// `conflict (cell, row, column)` is told of the first occupied slot in a cell's area, and the
// walk stops there. False when a cell reaches beyond the grid (the walk stops there too).
template <typename Occupied, typename Place, typename Conflict>
PdfResult<bool> lay_out_cells(const ReaderDocument& document, const TableColumns& table,
                              std::size_t height, const RoleMapSummary& role_map,
                              const SafetyLimits& limits, TableReadCache& cache,
                              Occupied&& occupied, Place&& place, Conflict&& conflict) {
  const std::size_t columns = table.columns;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    auto cells = row_cells(document, table.rows[r], role_map, limits, cache);
    if (!cells) return std::unexpected(cells.error());
    std::size_t cursor = 0;
    for (const TableStructureKid* kid : *cells) {
      auto spans = table_cell_spans(document, *kid->dictionary, limits, cache);
      if (!spans) return std::unexpected(spans.error());
      const RowCell cell{*kid, spans->first, spans->second};
      while (cursor < columns && occupied(r, cursor)) ++cursor;
      if (cell.column_span > kMaxWord - cursor || cell.row_span > kMaxWord - r) {
        return std::unexpected(table_grid_limit(height, columns, limits));
      }
      const std::size_t column_end = cursor + cell.column_span;
      const std::size_t row_end = r + cell.row_span;
      if (column_end > columns || row_end > height) return false;
      for (std::size_t y = r; y < row_end; ++y) {
        for (std::size_t x = cursor; x < column_end; ++x) {
          if (occupied(y, x)) {
            auto told = conflict(cell, y, x);
            if (!told) return std::unexpected(told.error());
            return true;
          }
        }
      }
      auto placed = place(cell, r, cursor);
      if (!placed) return std::unexpected(placed.error());
      cursor = column_end;
    }
  }
  return true;
}

// The free runs of one row of the span profile (columns whose end lies at or above the row),
// searched for the left-most run of a given width. Cells take a run's left end, so a run only
// ever shrinks from the left. A segment tree over the runs keeps the search logarithmic.
class FreeRuns {
 public:
  // The runs of row `row` over `column_ends`; the run that reaches the end of the list goes on
  // without bound.
  FreeRuns(const std::vector<std::size_t>& column_ends, std::size_t row) {
    std::size_t start = 0;
    for (std::size_t c = 0; c <= column_ends.size(); ++c) {
      if (c < column_ends.size() && column_ends[c] <= row) continue;
      if (c == column_ends.size()) {
        starts_.push_back(start);
        lengths_.push_back(kMaxWord);
      } else if (c > start) {
        starts_.push_back(start);
        lengths_.push_back(c - start);
      }
      start = c + 1;
    }
    leaves_ = 1;
    while (leaves_ < starts_.size()) leaves_ *= 2;
    tree_.assign(2 * leaves_, 0);
    for (std::size_t i = 0; i < lengths_.size(); ++i) tree_[leaves_ + i] = lengths_[i];
    for (std::size_t i = leaves_; i-- > 1;) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
  }

  // The left-most run at least `width` long (the unbounded last run always is): its index.
  std::size_t find(std::size_t width) const {
    std::size_t node = 1;
    while (node < leaves_) node = tree_[2 * node] >= width ? 2 * node : 2 * node + 1;
    return node - leaves_;
  }
  std::size_t start(std::size_t run) const { return starts_[run]; }

  // Takes `width` columns from the left of a run.
  void take(std::size_t run, std::size_t width) {
    starts_[run] += width;
    if (lengths_[run] != kMaxWord) lengths_[run] -= width;
    std::size_t node = leaves_ + run;
    tree_[node] = lengths_[run];
    for (node /= 2; node >= 1; node /= 2) {
      tree_[node] = std::max(tree_[2 * node], tree_[2 * node + 1]);
    }
  }

 private:
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> lengths_;
  std::size_t leaves_ = 1;
  std::vector<std::size_t> tree_;
};

// The typed kids of `element` with their ids, in order, read through `cache` when there is one;
// `bounded`: more than the row maximum of them is `TableGridLimit`.
PdfResult<std::vector<TableStructureKid>> typed_kids(const ReaderDocument& document,
                                                     const PdfDictionary& element,
                                                     const RoleMapSummary& role_map,
                                                     const SafetyLimits& limits,
                                                     TableReadCache* cache, bool bounded) {
  if (cache != nullptr) {
    auto kids = cached_typed_kids(document, element, role_map, limits, *cache);
    if (!kids) return std::unexpected(kids.error());
    if (bounded && (*kids)->size() > TableGridLimits::of(limits).rows) {
      return std::unexpected(table_grid_limit(TableGridLimits::of(limits).rows + 1, 1, limits));
    }
    return **kids;
  }
  std::vector<TableStructureKid> kids;
  auto scanned = visit_structure_kids(
      document, element, role_map, limits, [&](const StructureKid& kid) -> PdfResult<bool> {
        if (!kid.type) return false;
        TableStructureKid typed{&kid.dictionary, *kid.type, kid.object_id};
        if (!bounded) {
          kids.push_back(std::move(typed));
        } else if (auto pushed = push_table_grid_item(kids, std::move(typed), limits); !pushed) {
          return std::unexpected(pushed.error());
        }
        return false;
      });
  if (!scanned) return std::unexpected(scanned.error());
  return kids;
}

// The rows of a table in /K order, each through the row maximum; the kids of the table and of
// its sections are listed by `typed_kids` (`bounded` as given).
PdfResult<std::vector<TableStructureKid>> rows_of(const ReaderDocument& document,
                                                  const PdfDictionary& table,
                                                  const RoleMapSummary& role_map,
                                                  const SafetyLimits& limits,
                                                  TableReadCache& cache, bool bounded) {
  std::vector<TableStructureKid> rows;
  auto kids = typed_kids(document, table, role_map, limits, &cache, bounded);
  if (!kids) return std::unexpected(kids.error());
  for (TableStructureKid& kid : *kids) {
    if (kid.standard_type == "TR") {
      if (auto pushed = push_table_grid_item(rows, std::move(kid), limits); !pushed)
        return std::unexpected(pushed.error());
    } else if (is_section(kid.standard_type)) {
      auto section = typed_kids(document, *kid.dictionary, role_map, limits, &cache, bounded);
      if (!section) return std::unexpected(section.error());
      for (TableStructureKid& row : *section) {
        if (row.standard_type != "TR") continue;
        if (auto pushed = push_table_grid_item(rows, std::move(row), limits); !pushed)
          return std::unexpected(pushed.error());
      }
    }
  }
  return rows;
}

template <typename Value>
bool all_equal(const std::vector<Value>& values) {
  return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

// The header ids of `missing`, decoded, joined with ", "; ids past the walk's allowance are
// written as "...".
std::string listed_header_ids(const std::vector<std::string_view>& missing,
                              TableReadCache& cache) {
  std::string text;
  for (std::string_view id : missing) {
    if (!text.empty()) text += ", ";
    if (!cache.list_header_bytes(id.size())) {
      text += "...";
      break;
    }
    text += utf8::lossy_utf8(id);
  }
  return text;
}

}  // namespace

bool TableReadCache::list_header_bytes(std::size_t bytes) {
  if (bytes > remaining_listed_bytes_) return false;
  remaining_listed_bytes_ -= bytes;
  return true;
}

void TableReadCache::let_go_of_reads() {
  kids = {};
  spans = {};
  headers = {};
}

TableGridLimits TableGridLimits::of(const SafetyLimits& limits) {
  return TableGridLimits{std::min(limits.max_table_grid_rows, kGridRowsCeiling),
                         std::min(limits.max_table_grid_columns, kGridColumnsCeiling),
                         std::min(limits.max_table_grid_cells, kGridCellsCeiling)};
}

PdfResult<bool> visit_structure_kids(const ReaderDocument& document, const PdfDictionary& element,
                                     const RoleMapSummary& role_map, const SafetyLimits& limits,
                                     const StructureKidVisit& visit, KidReads reads) {
  const std::uint64_t depth = limits.max_reference_depth;
  const PdfObject* kids_value = element.find("K");
  if (kids_value == nullptr) return false;
  auto kids = object_resolution::resolve_optional(document, *kids_value, depth);
  if (!kids) return std::unexpected(kids.error());
  if (*kids == nullptr) return false;
  const auto* array = (*kids)->as_array();
  const std::size_t count = array == nullptr ? 1 : array->size();
  for (std::size_t i = 0; i < count; ++i) {
    if (array != nullptr && i >= limits.max_object_count) break;
    std::optional<platform::ObjectTable::Scope> kid_reads;
    if (reads == KidReads::Visit) kid_reads.emplace(document.objects());
    // The entry as written names the kid's id; a lone /K names it by /K itself.
    const PdfObject& entry = array == nullptr ? *kids_value : (*array)[i];
    auto kid = object_resolution::resolve_optional(document, entry, depth);
    if (!kid) return std::unexpected(kid.error());
    const PdfDictionary* dictionary = *kid != nullptr ? (*kid)->as_dictionary() : nullptr;
    if (dictionary == nullptr) continue;
    const PdfObject* name_value = dictionary->find("S");
    const std::string* name = name_value != nullptr ? name_value->as_name() : nullptr;
    if (name == nullptr) continue;
    const std::optional<std::string> type =
        document_features::mapped_standard_type(*name, role_map, limits.max_object_count);
    auto verdict = visit(StructureKid{*dictionary, entry.as_reference(), type});
    if (!verdict) return std::unexpected(verdict.error());
    if (*verdict) return true;
  }
  return false;
}

PdfResult<std::vector<TableStructureKid>> direct_structure_kids(const ReaderDocument& document,
                                                                const PdfDictionary& element,
                                                                const RoleMapSummary& role_map,
                                                                const SafetyLimits& limits,
                                                                TableReadCache* cache) {
  return typed_kids(document, element, role_map, limits, cache, true);
}

PdfResult<std::vector<TableStructureKid>> table_rows(const ReaderDocument& document,
                                                     const PdfDictionary& table,
                                                     const RoleMapSummary& role_map,
                                                     const SafetyLimits& limits,
                                                     TableReadCache& cache) {
  return rows_of(document, table, role_map, limits, cache, false);
}

PdfResult<std::pair<std::size_t, std::size_t>> table_cell_spans(const ReaderDocument& document,
                                                                const PdfDictionary& cell,
                                                                const SafetyLimits& limits,
                                                                TableReadCache& cache) {
  if (const auto known = cache.spans.find(&cell); known != cache.spans.end()) return known->second;
  const std::uint64_t depth = limits.max_reference_depth;
  std::pair<std::size_t, std::size_t> spans{1, 1};
  auto read = table_attribute_dictionaries(
      document, cell, limits, [&](const PdfDictionary& attributes) -> PdfResult<void> {
        for (auto [key, span] :
             {std::pair{"RowSpan", &spans.first}, std::pair{"ColSpan", &spans.second}}) {
          auto value = object_resolution::resolved_integer(document, attributes, key, depth);
          if (!value) return std::unexpected(value.error());
          if (!*value || **value <= 0) continue;
          const auto count = static_cast<std::uint64_t>(**value);
          if (count > limits.max_table_span) {
            return std::unexpected(PdfError::table_span_limit(count, limits.max_table_span));
          }
          *span = static_cast<std::size_t>(count);
        }
        return {};
      });
  if (!read) return std::unexpected(read.error());
  cache.spans.emplace(&cell, spans);
  return spans;
}

PdfResult<TableSpanProfile> table_grid_spans(const ReaderDocument& document,
                                             const PdfDictionary& table,
                                             const RoleMapSummary& role_map,
                                             const SafetyLimits& limits,
                                             TableReadCache& cache) {
  auto rows = rows_of(document, table, role_map, limits, cache, true);
  if (!rows) return std::unexpected(rows.error());
  if (auto fits = ensure_table_grid_dimensions(rows->size(), 1, limits); !fits)
    return std::unexpected(fits.error());

  TableSpanProfile profile;
  std::vector<std::size_t>& ends = profile.column_ends;
  for (std::size_t r = 0; r < rows->size(); ++r) {
    // Columns held from above count towards the row's width.
    std::size_t width = 0;
    for (std::size_t c = ends.size(); c-- > 0;) {
      if (ends[c] > r) {
        width = c + 1;
        break;
      }
    }
    // The profile's work on a row grows with the columns it has reached: the rows so far and
    // those columns must make a grid within the maxima.
    if (!fits_grid(r + 1, ends.size(), limits))
      return std::unexpected(table_grid_limit(r + 1, ends.size(), limits));
    auto kids = direct_structure_kids(document, *(*rows)[r].dictionary, role_map, limits, &cache);
    if (!kids) return std::unexpected(kids.error());
    FreeRuns runs(ends, r);
    for (const TableStructureKid& cell : *kids) {
      if (!is_cell(cell.standard_type)) continue;
      auto spans = table_cell_spans(document, *cell.dictionary, limits, cache);
      if (!spans) return std::unexpected(spans.error());
      const auto [row_span, column_span] = *spans;
      if (row_span > kMaxWord - r) return std::unexpected(table_grid_limit(r, 0, limits));
      const std::size_t row_end = r + row_span;
      // Every candidate column from 0 up to the free one is checked in turn; the check only
      // gets harder to the right, so the first failing candidate is found by bisection.
      const auto candidate_fits = [&](std::size_t c) {
        const std::size_t column_end = checked_table_grid_columns(c, column_span);
        return fits_grid(r, column_end, limits) && fits_grid(row_end, column_end, limits);
      };
      const std::size_t run = runs.find(column_span);
      const std::size_t position = runs.start(run);
      if (!candidate_fits(position)) {
        std::size_t low = 0;
        std::size_t high = position;  // the first failing candidate lies in [low, high]
        while (low < high) {
          const std::size_t middle = low + (high - low) / 2;
          if (candidate_fits(middle)) {
            low = middle + 1;
          } else {
            high = middle;
          }
        }
        const std::size_t column_end = checked_table_grid_columns(low, column_span);
        if (auto fits = ensure_table_grid_dimensions(r, column_end, limits); !fits)
          return std::unexpected(fits.error());
        return std::unexpected(table_grid_limit(row_end, column_end, limits));
      }
      const std::size_t column_end = position + column_span;
      if (ends.size() < column_end) ends.resize(column_end, 0);
      for (std::size_t c = position; c < column_end; ++c) ends[c] = std::max(ends[c], row_end);
      runs.take(run, column_span);
      width = std::max(width, column_end);
    }
    profile.row_columns.push_back(width);
  }
  return profile;
}

PdfResult<bool> table_has_unequal_column_row_spans(const ReaderDocument& document,
                                                   const PdfDictionary& table,
                                                   const RoleMapSummary& role_map,
                                                   const SafetyLimits& limits,
                                                   TableReadCache& cache) {
  auto profile = table_grid_spans(document, table, role_map, limits, cache);
  if (!profile) return std::unexpected(profile.error());
  return !all_equal(profile->column_ends);
}

PdfResult<bool> table_has_unequal_row_column_spans(const ReaderDocument& document,
                                                   const PdfDictionary& table,
                                                   const RoleMapSummary& role_map,
                                                   const SafetyLimits& limits,
                                                   TableReadCache& cache) {
  auto profile = table_grid_spans(document, table, role_map, limits, cache);
  if (!profile) return std::unexpected(profile.error());
  return !all_equal(profile->row_columns);
}

PdfResult<std::vector<RuleFailure>> table_cell_intersection_failures(const ReaderDocument& document,
                                                                     const PdfDictionary& table,
                                                                     const RoleMapSummary& role_map,
                                                                     const SafetyLimits& limits,
                                                                     TableReadCache& cache) {
  auto read = table_columns(document, table, role_map, limits, cache);
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::vector<RuleFailure>();
  const TableColumns& layout = **read;
  const std::size_t columns = layout.columns;

  // Every cell is read with its spans; row spans may carry cells below the last row, and the
  // grid grows to hold them. Rows are read again through the cache when the cells are laid out.
  std::size_t height = layout.rows.size();
  for (std::size_t r = 0; r < layout.rows.size(); ++r) {
    auto row = row_cells(document, layout.rows[r], role_map, limits, cache);
    if (!row) return std::unexpected(row.error());
    for (const TableStructureKid* cell : *row) {
      auto cell_spans = table_cell_spans(document, *cell->dictionary, limits, cache);
      if (!cell_spans) return std::unexpected(cell_spans.error());
      if (cell_spans->first > kMaxWord - r)
        return std::unexpected(table_grid_limit(height, columns, limits));
      const std::size_t row_end = r + cell_spans->first;
      if (auto fits = ensure_table_grid_dimensions(row_end, columns, limits); !fits)
        return std::unexpected(fits.error());
      height = std::max(height, row_end);
    }
  }
  if (auto fits = ensure_table_grid_dimensions(height, columns, limits); !fits)
    return std::unexpected(fits.error());

  // Per slot: 0 when empty, else 1 + the index of the cell's id in `placed`.
  std::vector<std::optional<PdfObjectId>> placed;
  std::vector<std::uint32_t> slots(height * columns, 0);
  std::vector<RuleFailure> findings;
  auto laid = lay_out_cells(
      document, layout, height, role_map, limits, cache,
      [&](std::size_t y, std::size_t x) { return slots[y * columns + x] != 0; },
      [&](const RowCell& cell, std::size_t r, std::size_t c) -> PdfResult<void> {
        placed.push_back(cell.kid.object_id);
        const auto index = static_cast<std::uint32_t>(placed.size());
        for (std::size_t y = r; y < r + cell.row_span; ++y)
          std::fill_n(slots.begin() + static_cast<std::ptrdiff_t>(y * columns + c),
                      cell.column_span, index);
        return {};
      },
      [&](const RowCell& cell, std::size_t y, std::size_t x) -> PdfResult<void> {
        std::optional<PdfObjectId> ids[] = {cell.kid.object_id, placed[slots[y * columns + x] - 1]};
        std::sort(std::begin(ids), std::end(ids));
        for (std::size_t i = 0; i < 2; ++i) {
          if (i == 1 && ids[1] == ids[0]) break;
          findings.push_back(
              RuleFailure{ids[i], "a table cell has an intersection with another table cell"});
        }
        return {};
      });
  if (!laid) return std::unexpected(laid.error());
  return findings;
}

TableGrid::TableGrid(std::size_t rows, std::size_t columns)
    : rows_(rows), columns_(columns), slots_(rows * columns, 0) {}

const TableGridCell* TableGrid::at(std::size_t row, std::size_t column) const {
  const std::uint32_t index = slot(row, column);
  return index == 0 ? nullptr : &cells_[index - 1];
}

void TableGrid::place(TableGridCell cell) {
  cells_.push_back(std::move(cell));
  const TableGridCell& placed = cells_.back();
  const auto index = static_cast<std::uint32_t>(cells_.size());
  for (std::size_t y = placed.row; y < placed.row + placed.row_span; ++y) {
    std::fill_n(slots_.begin() + static_cast<std::ptrdiff_t>(y * columns_ + placed.column),
                placed.column_span, index);
  }
}

void TableGrid::finish() {
  // Walking away from a slot, cells other than TH are passed over until the first TH; from
  // there the run of TH cells is examined and ends at the next cell that is not a TH. Each
  // flag is built from its neighbour's: `before` is the answer of a walk that starts at the
  // neighbouring slot looking for the first TH, `in_run` of one already inside a TH run.
  const auto sweep = [&](std::vector<bool>& flags, bool vertical,
                         std::initializer_list<std::string_view> accepted) {
    flags.assign(rows_ * columns_, false);
    const std::size_t lines = vertical ? columns_ : rows_;
    const std::size_t length = vertical ? rows_ : columns_;
    for (std::size_t line = 0; line < lines; ++line) {
      bool before = false;
      bool in_run = false;
      for (std::size_t step = 0; step < length; ++step) {
        const std::size_t row = vertical ? step : line;
        const std::size_t column = vertical ? line : step;
        flags[row * columns_ + column] = before;
        const TableGridCell* cell = at(row, column);
        if (cell == nullptr) continue;
        if (cell->standard_type() == "TH") {
          before = in_run = table_scope_matches(cell->scope(), accepted) || in_run;
        } else {
          in_run = false;
        }
      }
    }
  };
  sweep(header_above_, true, {"Column", "Both"});
  sweep(header_left_, false, {"Row", "Both"});
}

bool TableGrid::header_above(std::size_t row, std::size_t column) const {
  return header_above_[row * columns_ + column];
}

bool TableGrid::header_left(std::size_t row, std::size_t column) const {
  return header_left_[row * columns_ + column];
}

PdfResult<std::optional<TableGrid>> table_grid(const ReaderDocument& document,
                                               const PdfDictionary& table,
                                               const RoleMapSummary& role_map,
                                               const SafetyLimits& limits,
                                               TableReadCache& cache) {
  auto read = table_columns(document, table, role_map, limits, cache);
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::optional<TableGrid>(TableGrid(0, 0));
  const TableColumns& layout = **read;
  // Rows and spans are read as the cells are placed: nothing past the first cell that does not
  // fit is read.
  TableGrid grid(layout.rows.size(), layout.columns);
  bool overlap = false;
  auto laid = lay_out_cells(
      document, layout, grid.rows(), role_map, limits, cache,
      [&](std::size_t y, std::size_t x) { return !grid.is_free(y, x); },
      [&](const RowCell& cell, std::size_t r, std::size_t c) -> PdfResult<void> {
        auto metadata = table_cell_headers(document, *cell.kid.dictionary, limits, cache);
        if (!metadata) return std::unexpected(metadata.error());
        grid.place(TableGridCell{&cell.kid, *metadata, static_cast<std::uint32_t>(r),
                                 static_cast<std::uint32_t>(c),
                                 static_cast<std::uint32_t>(cell.row_span),
                                 static_cast<std::uint32_t>(cell.column_span)});
        return {};
      },
      [&](const RowCell&, std::size_t, std::size_t) -> PdfResult<void> {
        overlap = true;
        return {};
      });
  if (!laid) return std::unexpected(laid.error());
  if (!*laid || overlap) return std::optional<TableGrid>();
  grid.finish();
  return std::optional<TableGrid>(std::move(grid));
}

bool table_has_connected_header(const TableGrid& grid, const TableGridCell& cell) {
  if (cell.row > 0) {
    for (std::size_t c = cell.column; c < cell.column + cell.column_span; ++c) {
      if (grid.header_above(cell.row, c)) return true;
    }
  }
  if (cell.column > 0) {
    for (std::size_t r = cell.row; r < cell.row + cell.row_span; ++r) {
      if (grid.header_left(r, cell.column)) return true;
    }
  }
  return false;
}

PdfResult<TableHeaderFailures> table_header_failures(const ReaderDocument& document,
                                                     const PdfDictionary& table,
                                                     const RoleMapSummary& role_map,
                                                     const SafetyLimits& limits,
                                                     TableReadCache& cache) {
  auto grid = table_grid(document, table, role_map, limits, cache);
  if (!grid) return std::unexpected(grid.error());
  TableHeaderFailures failures;
  if (!*grid || (*grid)->rows() == 0) return failures;

  // Ids are read by content once per string object: an id that many cells share (one string
  // object named by reference) is hashed once, not once per cell.
  using Identity = std::pair<const char*, std::size_t>;
  const auto identity = [](std::string_view text) { return Identity{text.data(), text.size()}; };
  std::unordered_set<std::string_view> defined;
  std::set<Identity> added;
  bool every_header_scoped = true;
  for (const TableGridCell& cell : (*grid)->cells()) {
    if (cell.standard_type() != "TH") continue;
    if (const auto& id = cell.id(); id && !id->empty() && added.insert(identity(*id)).second)
      defined.insert(*id);
    every_header_scoped = every_header_scoped && cell.scope().has_value();
  }
  if (every_header_scoped) return failures;
  std::map<Identity, bool> answers;
  DistinctFindings kept;
  const auto is_defined = [&](std::string_view header) {
    const auto [answer, asked] = answers.try_emplace(identity(header), false);
    if (asked) answer->second = defined.contains(header);
    return answer->second;
  };

  for (const TableGridCell& cell : (*grid)->cells()) {
    if (cell.standard_type() != "TD" || (cell.row == 0 && cell.column == 0)) continue;
    if (cell.headers().empty()) {
      if (!table_has_connected_header(**grid, cell)) {
        kept.add(failures.undetermined,
                 RuleFailure{cell.object_id(),
                             "a TD has no /Headers attribute and its headers cannot be determined "
                             "algorithmically"});
      }
      continue;
    }
    std::vector<std::string_view> missing;
    for (std::string_view header : cell.headers()) {
      if (!is_defined(header)) missing.push_back(header);
    }
    if (missing.empty() || table_has_connected_header(**grid, cell)) continue;
    kept.add(failures.undefined,
             RuleFailure{cell.object_id(),
                         "a TD references undefined header(s) " +
                             listed_header_ids(missing, cache) +
                             " and its headers cannot be determined algorithmically"});
  }
  return failures;
}

}  // namespace vorn::table_analysis
