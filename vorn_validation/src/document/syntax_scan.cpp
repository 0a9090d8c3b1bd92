/*
 * Builds a raw index of a PDF's bytes without fully parsing its objects. inspect_revisions walks
 * the cross-reference tables and streams back from the final startxref, following /Prev and
 * /XRefStm offsets. index_raw_keyword_positions finds every "endobj", "endstream" and "xref" line
 * in one pass. index_raw_objects_and_streams then uses those positions to locate each indirect
 * object header line, its value and any stream, so scan_raw_index must run these three steps in
 * that order. Each walk has a byte budget for value skims; once the budget is spent, a value is
 * read only as far as the next header line.
 */
#include "document/syntax_scan.hpp"

#include <algorithm>
#include <tuple>
#include <iterator>
#include <limits>
#include <map>
#include <string>

#include "base/decimal.hpp"
#include "base/pdf_bytes.hpp"
#include "base/pdf_tokens.hpp"
#include "base/saturating.hpp"
#include "base/xref_entry.hpp"
#include "document/content_hash.hpp"
#include "document/object_limits.hpp"

namespace vorn {

namespace {

// Ceiling for saturating arithmetic in value_parse_budget, and the overflow guard when a stream's
// data start and length are added.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t line_end(std::string_view bytes, std::uint64_t position) {
  // Clamped to the input size; callers treat an end at or past the size as a line that has no
  // end-of-line after it.
  return std::min<std::uint64_t>(pdf_tokens::line_end(bytes, position), bytes.size());
}

// Re-reads a value that a skim located at depth 1 of a top-level dictionary.
std::optional<RawValue> entry_value(std::string_view bytes, std::optional<std::uint64_t> start,
                                    std::uint64_t depth, std::uint64_t nodes) {
  // A key the skim did not find has no start, so it has no value.
  if (!start) return std::nullopt;
  RawParser parser(bytes, *start, depth, nodes);
  return parser.parse_value(1);
}

std::uint64_t revision_nodes(const SafetyLimits& limits) {
  // Revision parsing gets at least 1024 nodes, even when max_object_count is smaller: a limit of
  // 100 still allows 1024.
  return std::max<std::uint64_t>(limits.max_object_count, 1024);
}

using NumberRuns = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// How many numbers the runs [first, end) hold together, each counted once (saturating).
std::uint64_t distinct_numbers(NumberRuns runs) {
  // Sorting by start lets one pass count each number once: for [5,10), [1,3) and [8,12) it adds 2,
  // then 5, then only the 2 numbers [10,12) not yet covered, which gives 9.
  std::sort(runs.begin(), runs.end());
  std::uint64_t count = 0;
  std::uint64_t covered = 0;  // every number below it is counted
  for (const auto& [first, end] : runs) {
    // The part of a run below `covered` was already counted, so counting starts at `from`; a run
    // lying wholly inside earlier runs adds nothing.
    const std::uint64_t from = std::max(first, covered);
    if (end > from) count = saturating_add(count, end - from);
    covered = std::max(covered, end);
  }
  return count;
}

// Adds the run [first, first + count) to `runs`, joined to the last run when it follows it.
void add_run(NumberRuns& runs, std::uint64_t first, std::uint64_t count) {
  // An empty run is never stored, so every stored run holds at least one number.
  if (count == 0) return;
  // An end that would overflow stops at the largest value, so a run near 2^64 is cut short rather
  // than wrapping.
  const std::uint64_t end = saturating_add(first, count);
  // Table entries arrive one number at a time, so joining contiguous runs keeps a subsection
  // compact: [3,5) followed by add_run(5, 2) becomes [3,7).
  if (!runs.empty() && runs.back().second == first) {
    runs.back().second = end;
  } else {
    runs.emplace_back(first, end);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------

std::optional<RawValue> Revision::trailer(std::string_view bytes,
                                          const SafetyLimits& limits) const {
  auto parser = trailer_parser(bytes, limits);
  if (!parser) return std::nullopt;
  // The trailer is parsed as a top-level value, at depth 0.
  return parser->parse_value(0);
}

std::optional<RawParser> Revision::trailer_parser(std::string_view bytes,
                                                  const SafetyLimits& limits) const {
  // A revision whose trailer was never skimmed, or was not recognised as a cross-reference stream,
  // has no trailer_kind and so yields no trailer.
  if (!trailer_kind || trailer_start > bytes.size()) return std::nullopt;
  return RawParser(bytes, trailer_start, limits.max_reference_depth, revision_nodes(limits));
}

// ---- index ----

std::uint64_t Revision::object_count() const { return distinct_numbers(declared); }

// All revisions' runs are merged before counting, so a number that several revisions declare
// counts once.
std::uint64_t RawScanIndex::declared_object_count() const {
  NumberRuns runs;
  for (const auto& revision : revisions)
    runs.insert(runs.end(), revision.declared.begin(), revision.declared.end());
  return distinct_numbers(std::move(runs));
}

PdfResult<void> RawScanIndex::enforce_object_limit(const SafetyLimits& limits) const {
  // The declared count is checked first, so it is reported only when it exceeds both the headers
  // found and the limit. With a limit of 1000, 10 headers and 5000 declared numbers,
  // too_many_declared_objects is returned; with 1200 headers and 1100 declared numbers, the
  // declared check does not apply and too_many_objects is returned.
  const std::uint64_t declared = declared_object_count();
  // The headers found are at least that many objects; a larger count is only declared.
  if (declared > object_header_count && declared > limits.max_object_count)
    return std::unexpected(PdfError::too_many_declared_objects(declared, limits.max_object_count));
  if (object_header_count > limits.max_object_count)
    return std::unexpected(
        PdfError::too_many_objects(object_header_count, limits.max_object_count));
  // Set from the first object whose value ran out of the node budget; its value count is checked
  // against the same limit.
  if (over_budget_value_count && *over_budget_value_count > limits.max_object_count)
    return std::unexpected(syntax::object_values_over_budget(limits));
  return {};
}

void RawScanIndex::keep_streams_only() {
  // Only the stream locations survive, so later lookups that depend on revisions, object locations
  // or keyword positions find nothing.
  revisions = {};
  objects = {};
  keyword_positions = {};
}

std::optional<RawValue> RawScanIndex::object_value(std::string_view bytes, std::uint64_t offset,
                                                   const SafetyLimits& limits) const {
  auto parser = object_parser(bytes, offset, limits);
  if (!parser) return std::nullopt;
  // Yields nothing when object_parser finds no indexed object at the offset.
  return parser->parse_value(0);
}

std::optional<RawParser> RawScanIndex::object_parser(std::string_view bytes, std::uint64_t offset,
                                                     const SafetyLimits& limits) const {
  // Only an offset the index recorded, and whose value was skimmed to a known kind, gets a parser;
  // any other offset yields nothing.
  const auto object = object_at(offset);
  if (!object || !object->value_kind || offset > bytes.size()) return std::nullopt;
  RawParser parser(bytes, offset, limits.max_reference_depth, limits.max_object_count);
  // The header was checked when the object was indexed, so its result is not re-checked here; the
  // read only moves the parser onto the value.
  parser.read_object_header();
  return parser;
}

namespace syntax {

PdfError object_values_over_budget(const SafetyLimits& limits) {
  return PdfError::bound_exceeded("values of one object", limits.max_object_count,
                                  "max_object_count");
}

// Takes the last "%%EOF" and the last "startxref" before it, so in an incrementally updated file
// only the final pointer is used.
std::optional<StartxrefParts> final_startxref_parts(std::string_view bytes) {
  const auto eof = bytes.rfind("%%EOF");
  if (eof == std::string_view::npos) return std::nullopt;
  const auto keyword = bytes.substr(0, eof).rfind("startxref");
  if (keyword == std::string_view::npos) return std::nullopt;
  // Skips the 9 bytes of "startxref", then any whitespace, then reads the run of digits.
  auto position = keyword + 9;
  while (position < bytes.size() &&
         pdf_bytes::is_pdf_whitespace(static_cast<unsigned char>(bytes[position])))
    ++position;
  const auto start = position;
  while (position < bytes.size() &&
         pdf_bytes::is_digit(static_cast<unsigned char>(bytes[position])))
    ++position;
  const auto value = decimal::unsigned_value(bytes.substr(start, position - start));
  // A digit run that unsigned_value cannot read, such as one too large for 64 bits, gives nothing.
  if (!value) return std::nullopt;
  return StartxrefParts{start, position, *value};
}

std::optional<std::uint64_t> final_startxref(std::string_view bytes) {
  const auto parts = final_startxref_parts(bytes);
  if (!parts) return std::nullopt;
  // Whitespace at the offset itself is skipped, so a pointer to the end-of-line just before "xref"
  // still lands on the keyword.
  auto offset = parts->offset;
  while (offset < bytes.size() &&
         pdf_bytes::is_pdf_whitespace(static_cast<unsigned char>(bytes[offset])))
    ++offset;
  return offset;
}

// keyword_at checks the keyword's own bytes; this also requires the start of input or a PDF
// boundary before it, so "xendobj" is not taken for "endobj".
bool bounded_keyword_at(std::string_view bytes, std::uint64_t position, std::string_view keyword) {
  return pdf_bytes::keyword_at(bytes, position, keyword) &&
         (position == 0 || pdf_bytes::is_pdf_boundary(bytes, position - 1));
}

std::optional<std::uint64_t> find_bounded_keyword(std::string_view bytes, std::string_view keyword,
                                                  std::uint64_t start) {
  while (start < bytes.size()) {
    const auto found = bytes.find(keyword, start);
    if (found == std::string_view::npos) return std::nullopt;
    if (bounded_keyword_at(bytes, found, keyword)) return found;
    // An unbounded match is skipped by one byte, so overlapping candidates are still tried.
    start = found + 1;
  }
  return std::nullopt;
}

bool attached_endstream_before(std::string_view bytes, std::uint64_t start,
                               std::optional<std::uint64_t> end) {
  constexpr std::string_view kKeyword = "endstream";
  // Finds an "endstream" that starts in [start, stop) and is glued to the bytes before it; the
  // first such match returns true.
  const std::uint64_t stop = std::min<std::uint64_t>(end.value_or(bytes.size()), bytes.size());
  // A keyword that starts before `stop` ends within these bytes.
  const auto window =
      bytes.substr(0, std::min<std::uint64_t>(stop + kKeyword.size(), bytes.size()));
  while (start < stop) {
    const auto found = window.find(kKeyword, start);
    if (found == std::string_view::npos || found >= stop) return false;
    // A keyword with no boundary before it counts as attached; a bounded one is passed over and
    // the search goes on.
    if (pdf_bytes::keyword_at(bytes, found, kKeyword) &&
        !bounded_keyword_at(bytes, found, kKeyword))
      return true;
    start = found + 1;
  }
  return false;
}

// Accepts a line made only of digits, a run of non-digits, then digits: "0 12" gives count 12,
// first 0 and correct spacing; "0  12" sets spacing_ok to false; trailing spaces after the count
// make the line fail.
std::optional<SubsectionHeader> parse_subsection_header(std::string_view line) {
  std::size_t position = 0;
  while (position < line.size() && pdf_bytes::is_digit(static_cast<unsigned char>(line[position])))
    ++position;
  if (position == 0) return std::nullopt;
  const auto separator_start = position;
  while (position < line.size() && !pdf_bytes::is_digit(static_cast<unsigned char>(line[position])))
    ++position;
  if (position == separator_start) return std::nullopt;
  const auto separator = line.substr(separator_start, position - separator_start);
  const auto count_start = position;
  while (position < line.size() && pdf_bytes::is_digit(static_cast<unsigned char>(line[position])))
    ++position;
  if (position != line.size()) return std::nullopt;
  const auto count = decimal::unsigned_value(line.substr(count_start));
  // The count must be readable; a first number too large to read becomes UINT64_MAX, so the header
  // still parses.
  if (!count) return std::nullopt;
  const auto first = decimal::unsigned_value(line.substr(0, separator_start));
  return SubsectionHeader{*count, separator == " ", first.value_or(UINT64_MAX)};
}

namespace {

// The number and generation of a header line written the usual way, "N G obj" with single
// spaces and nothing after it; nothing for any other line.
std::optional<std::pair<std::string_view, std::string_view>> plain_header_tokens(
    std::string_view line) {
  // Returns the index just past the run of digits that starts at `from`.
  const auto digits_from = [&](std::size_t from) {
    std::size_t end = from;
    while (end < line.size() && pdf_bytes::is_digit(static_cast<unsigned char>(line[end]))) ++end;
    return end;
  };
  const std::size_t number_end = digits_from(0);
  // "12 0 obj" yields ("12", "0"); a double space, a tab or a trailing comment fails here, and the
  // caller falls back to the tokenizer.
  if (number_end == 0 || number_end >= line.size() || line[number_end] != ' ') return std::nullopt;
  const std::size_t generation_end = digits_from(number_end + 1);
  if (generation_end == number_end + 1 || line.substr(generation_end) != " obj")
    return std::nullopt;
  return std::pair{line.substr(0, number_end),
                   line.substr(number_end + 1, generation_end - number_end - 1)};
}

// The object id written as the digit runs `number` and `generation`; nothing when either does not
// fit (32 and 16 bits).
std::optional<PdfObjectId> written_object_id(std::string_view number, std::string_view generation) {
  const auto number_value = decimal::unsigned_value(number);
  // Numbers above 32 bits and generations above 16 bits give nothing, rather than being cut down
  // by the casts below.
  if (!number_value || *number_value > 0xFFFFFFFFu) return std::nullopt;
  const auto generation_value = decimal::unsigned_value(generation);
  if (!generation_value || *generation_value > 0xFFFFu) return std::nullopt;
  return PdfObjectId{static_cast<std::uint32_t>(*number_value),
                     static_cast<std::uint16_t>(*generation_value)};
}

}  // namespace

std::optional<ObjectHeader> indirect_object_header(std::string_view bytes, std::uint64_t position) {
  // A header line must start with a digit at `position`.
  if (position >= bytes.size() || !pdf_bytes::is_digit(static_cast<unsigned char>(bytes[position])))
    return std::nullopt;
  const auto end = line_end(bytes, position);
  // A line with no end-of-line before the end of input is not taken as a header, so next_line
  // always lands inside the input or at its end.
  if (end >= bytes.size()) return std::nullopt;
  const auto text = bytes.substr(position, end - position);
  std::string_view number;
  std::string_view generation;
  if (const auto plain = plain_header_tokens(text)) {
    std::tie(number, generation) = *plain;
  } else {
    // A line without "obj" (a cross-reference entry, most often) holds no header.
    if (text.find("obj") == std::string_view::npos) return std::nullopt;
    // Tokenizer fallback for irregular spacing or comments; zero depth and node limits are enough
    // because only the header tokens are read.
    RawParser line(text, 0, 0, 0);
    const auto header = line.read_object_header(false);
    if (!header.complete()) return std::nullopt;
    line.skip_space_and_comments();
    // Anything other than whitespace or comments after "obj" on the same line rejects the header.
    if (line.peek()) return std::nullopt;
    number = *header.number;
    generation = *header.generation;
  }
  const auto id = written_object_id(number, generation);
  if (!id) return std::nullopt;
  // next_line is the first byte after the header line's end-of-line; a CRLF counts as two bytes.
  return ObjectHeader{id->object_number, id->generation, end + pdf_bytes::eol_length(bytes, end)};
}

std::optional<std::string> trailer_id(const RawValue& trailer) {
  // Concatenates the bytes of every string in the /ID array and skips elements that are not
  // strings; a missing /ID or one that is not an array gives nothing.
  const auto* id = trailer.dictionary_value("ID");
  if (id == nullptr) return std::nullopt;
  const auto* array = id->get<RawValue::Array>();
  if (array == nullptr) return std::nullopt;
  std::string out;
  for (const auto& element : *array)
    if (const auto* string = element.get<RawValue::String>()) out += string->bytes;
  return out;
}

namespace {

// The object numbers a cross-reference stream declares: its /Index ranges, or else [0, /Size);
// object 0, the head of the free list, is left out.
NumberRuns declared_numbers(const RawValue* index, const RawValue* size) {
  // /Size 10 declares [1,10), that is 9 numbers; /Index [0 5 20 3] declares [1,5) and [20,23).
  NumberRuns runs;
  const auto add = [&](std::uint64_t first, std::uint64_t count) {
    if (first == 0 && count > 0) {
      first = 1;
      --count;
    }
    add_run(runs, first, count);
  };
  // When /Index is present, /Size is ignored even if /Index is not an array; a trailing unpaired
  // element and pairs with non-integer members are skipped.
  if (index != nullptr) {
    const auto* array = index->get<RawValue::Array>();
    if (array == nullptr) return runs;
    for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
      const auto first = syntax::unsigned_integer(&(*array)[i]);
      const auto count = syntax::unsigned_integer(&(*array)[i + 1]);
      if (first && count) add(*first, *count);
    }
    return runs;
  }
  if (const auto value = syntax::unsigned_integer(size)) add(0, *value);
  return runs;
}

// Whether a table entry line marks its object in use: its third token is "n", tokens being
// separated by runs of TAB, LF, FF, CR or SPACE.
bool entry_in_use(std::string_view line) {
  // The fixed-width form is tried first; other lines are split on whitespace runs, and a line with
  // fewer than three tokens counts as free.
  if (const auto usual = xref_entry::usual_tokens(line)) return (*usual)[2] == "n";
  constexpr std::string_view separators = "\t\n\f\r ";
  std::size_t cursor = 0;
  std::string_view token;
  for (int t = 0; t < 3; ++t) {
    const auto token_start = line.find_first_not_of(separators, cursor);
    if (token_start == std::string_view::npos) return false;
    const auto token_end = std::min(line.find_first_of(separators, token_start), line.size());
    token = line.substr(token_start, token_end - token_start);
    cursor = token_end;
  }
  return token == "n";
}

// Skims one value when the parse budget is not spent yet, and charges the bytes it read.
std::optional<RawValueSketch> skim_within_budget(RawParser& parser,
                                                 const std::vector<std::string_view>& keys,
                                                 std::uint64_t& budget) {
  // A spent budget stops the skim entirely, and the caller gets no sketch.
  if (budget == 0) return std::nullopt;
  const auto start = parser.position;
  auto sketch = parser.skim_value(0, keys);
  const auto spent = parser.position > start ? parser.position - start : 0;
  // The charge saturates at zero, so the last skim may overrun what was left: with a budget of 100
  // and 250 bytes read, the sketch is still returned and the budget becomes 0.
  budget = budget > spent ? budget - spent : 0;
  return sketch;
}

// Parses one cross-reference table at `offset` ("xref" stands there). Nothing ends the walk.
// `read` holds the line ranges of the tables read so far (start -> end): a table that starts
// or runs into one of them also ends the walk, so that no line is read twice and a chain of
// interleaved tables cannot make the walk quadratic.
std::optional<Revision> parse_table_revision(std::string_view bytes, std::uint64_t offset,
                                             const SafetyLimits& limits,
                                             std::map<std::uint64_t, std::uint64_t>& read,
                                             std::uint64_t& budget) {
  // The table ending last before `offset` must end at or before it; an offset inside an
  // already-read table ends the walk.
  auto next = read.upper_bound(offset);
  if (next != read.begin() && std::prev(next)->second > offset) return std::nullopt;
  // A table may read lines only up to the start of the next table already read after it; size + 1
  // sets no limit.
  const std::uint64_t boundary = next == read.end() ? bytes.size() + 1 : next->first;
  Revision revision;
  revision.offset = offset;
  // Skips "xref" and then counts the end-of-line markers after it.
  auto position = offset + 4;
  int eols = 0;
  while (const auto length = pdf_bytes::eol_length(bytes, position)) {
    position += length;
    ++eols;
  }
  bool horizontal = false;
  while (position < bytes.size()) {
    const char byte = bytes[position];
    // Only NUL, tab, form feed and space count as padding before the first subsection line.
    if (byte != 0 && byte != '\t' && byte != '\f' && byte != ' ') break;
    horizontal = true;
    ++position;
  }
  // Compliant only with exactly one end-of-line after "xref" and no padding.
  revision.eol_compliant = eols == 1 && !horizontal;

  const auto read_line = [&](std::string_view& line) {
    const auto end = line_end(bytes, position);
    // A line with no end-of-line, or one that reaches the next read table, fails the whole table.
    if (end >= bytes.size() || end >= boundary) return false;
    line = bytes.substr(position, end - position);
    position = end + pdf_bytes::eol_length(bytes, end);
    return true;
  };
  while (true) {
    // "trailer" is matched only where a line starts, so a table entry never stops the loop.
    if (pdf_bytes::bytes_at(bytes, position, "trailer")) break;
    std::string_view line;
    if (!read_line(line)) return std::nullopt;
    if (line.empty()) continue;
    const auto header = parse_subsection_header(line);
    if (!header) return std::nullopt;
    revision.spacing_compliant = revision.spacing_compliant && header->spacing_ok;
    // Each in-use entry adds its number: a "0 3" subsection with entries f, n, n gives the single
    // run [1,3).
    for (std::uint64_t entry = 0; entry < header->count; ++entry) {
      if (!read_line(line)) return std::nullopt;
      if (entry_in_use(line)) add_run(revision.declared, saturating_add(header->first, entry), 1);
    }
  }
  // A "trailer" keyword that sits inside the next read table rejects this table.
  if (position >= boundary) return std::nullopt;
  // The range is recorded before the trailer is read, and ends where "trailer" begins.
  read.emplace(offset, position);
  // Skips the 7 bytes of "trailer".
  revision.trailer_start = position + 7;
  RawParser parser(bytes, revision.trailer_start, limits.max_reference_depth,
                   revision_nodes(limits));
  // entry_starts follows the order of `keys`: index 0 is /Prev, index 1 is /XRefStm.
  static const std::vector<std::string_view> keys{"Prev", "XRefStm"};
  // With the budget spent, the revision is kept, but with no trailer_kind and no /Prev, so the
  // walk stops following it.
  if (const auto sketch = skim_within_budget(parser, keys, budget)) {
    revision.trailer_kind = sketch->kind;
    const auto depth = limits.max_reference_depth;
    const auto nodes = revision_nodes(limits);
    if (const auto value = entry_value(bytes, sketch->entry_starts[0], depth, nodes))
      revision.previous = syntax::unsigned_integer(&*value);
    if (const auto value = entry_value(bytes, sketch->entry_starts[1], depth, nodes))
      revision.xref_stream = syntax::unsigned_integer(&*value);
  }
  return revision;
}

Revision parse_stream_revision(std::string_view bytes, std::uint64_t offset,
                               const SafetyLimits& limits, std::uint64_t& budget) {
  // Never fails: anything that is not a cross-reference stream still gives a revision with only
  // its offset, which has nothing to follow.
  Revision revision;
  revision.offset = offset;
  auto parser = RawParser::at(bytes, offset, limits);
  if (!parser) return revision;
  // The object number starts right at the offset: nothing before it is skipped.
  if (!parser->read_object_header(false).complete()) return revision;
  // The trailer of a stream revision is its dictionary, which starts right after the object
  // header.
  const auto start = parser->position;
  // entry_starts indices 0 to 3 follow this order; /XRefStm is not read from a stream dictionary.
  static const std::vector<std::string_view> keys{"Type", "Prev", "Index", "Size"};
  const auto sketch = skim_within_budget(*parser, keys, budget);
  // The stream's declared numbers come from the skim of this one dictionary, within the shared
  // budget.
  if (!sketch || sketch->kind != RawValue::Kind::Dictionary) return revision;
  const auto depth = limits.max_reference_depth;
  const auto nodes = revision_nodes(limits);
  const auto type = entry_value(bytes, sketch->entry_starts[0], depth, nodes);
  const auto* name = type ? type->get<RawValue::Name>() : nullptr;
  // Only a dictionary with /Type /XRef counts as a revision with a trailer and declared numbers.
  if (name == nullptr || name->bytes != "XRef") return revision;
  revision.trailer_kind = RawValue::Kind::Dictionary;
  revision.trailer_start = start;
  if (const auto value = entry_value(bytes, sketch->entry_starts[1], depth, nodes))
    revision.previous = syntax::unsigned_integer(&*value);
  const auto index = entry_value(bytes, sketch->entry_starts[2], depth, nodes);
  const auto size = entry_value(bytes, sketch->entry_starts[3], depth, nodes);
  revision.declared = declared_numbers(index ? &*index : nullptr, size ? &*size : nullptr);
  return revision;
}

}  // namespace

std::uint64_t xref_stream_object_count(const RawValue& dictionary) {
  // Counts a full dictionary with the same rules as a stream revision, including leaving out
  // object 0.
  return distinct_numbers(
      declared_numbers(dictionary.dictionary_value("Index"), dictionary.dictionary_value("Size")));
}

PdfResult<std::vector<Revision>> inspect_revisions(std::string_view bytes,
                                                   const SafetyLimits& limits) {
  std::vector<Revision> revisions;
  const auto start = final_startxref(bytes);
  // A file with no startxref has no revisions, and that is not an error.
  if (!start) return revisions;
  if (limits.max_xref_revisions == 0)
    return std::unexpected(PdfError::xref_revisions(limits.max_xref_revisions));
  auto current = *start;
  std::vector<std::uint64_t> pending;
  std::set<std::uint64_t> seen;
  std::map<std::uint64_t, std::uint64_t> tables;
  std::uint64_t budget = value_parse_budget(bytes);
  while (true) {
    // An offset already visited ends the whole walk, so a /Prev cycle cannot loop.
    if (!seen.insert(current).second) break;
    std::optional<Revision> revision;
    if (pdf_bytes::bytes_at(bytes, current, "xref")) {
      revision = parse_table_revision(bytes, current, limits, tables, budget);
    } else {
      revision = parse_stream_revision(bytes, current, limits, budget);
    }
    // Only a table revision can fail; when one does, the walk ends, even with offsets still
    // pending.
    if (!revision) break;
    // pending is used as a stack: /Prev is pushed before /XRefStm, so a hybrid table's
    // cross-reference stream is visited before its previous revision.
    if (revision->previous) pending.push_back(*revision->previous);
    if (revision->xref_stream) pending.push_back(*revision->xref_stream);
    revisions.push_back(std::move(*revision));
    if (pending.empty()) break;
    current = pending.back();
    pending.pop_back();
    // The check runs only when another offset waits: with a limit of 2, two revisions succeed if
    // no third offset is pending, and an error is returned if one is.
    if (revisions.size() >= limits.max_xref_revisions)
      return std::unexpected(PdfError::xref_revisions(limits.max_xref_revisions));
  }
  return revisions;
}

bool xref_line_at(std::string_view bytes, std::uint64_t position) {
  const auto line_edge = [&](std::uint64_t at) {
    return at == bytes.size() || pdf_bytes::is_eol(bytes[at]);
  };
  // True only for "xref" alone on its line: at the start of input or after an end-of-line, and
  // followed by an end-of-line or the end of input.
  return position <= bytes.size() && bytes.size() - position >= 4 &&
         bytes.compare(position, 4, "xref") == 0 &&
         (position == 0 || pdf_bytes::is_eol(bytes[position - 1])) && line_edge(position + 4);
}

RawKeywordPositions index_raw_keyword_positions(std::string_view bytes) {
  // Each keyword holds one "e" ("xref" two bytes in), so one search for that byte finds them all.
  RawKeywordPositions positions;
  // Most bytes "e" begin no keyword: two byte comparisons tell them.
  const auto at = [&](std::size_t position) {
    // Bytes past the end read as NUL, so the checks near the end of input cannot read outside the
    // view.
    return position < bytes.size() ? bytes[position] : '\0';
  };
  std::size_t position = 0;
  while (true) {
    position = bytes.find('e', position);
    if (position == std::string_view::npos) break;
    if (at(position + 1) == 'n' && at(position + 2) == 'd') {
      // "endobj" needs a boundary before it; "endstream" is recorded either way, sorted by whether
      // the byte before it is a boundary.
      if (bounded_keyword_at(bytes, position, "endobj")) {
        positions.endobj.push_back(position);
      } else if (pdf_bytes::keyword_at(bytes, position, "endstream")) {
        if (position == 0 || pdf_bytes::is_pdf_boundary(bytes, position - 1)) {
          positions.endstream.push_back(position);
        } else {
          positions.attached_endstream.push_back(position);
        }
      }
    } else if (position >= 2 && at(position + 1) == 'f' && xref_line_at(bytes, position - 2)) {
      positions.xref_lines.push_back(position - 2);
    }
    ++position;
  }
  return positions;
}

std::uint64_t value_parse_budget(std::string_view bytes) {
  const std::uint64_t size = bytes.size();
  // Four bytes per input byte plus 1 MiB, saturating: a 1000-byte input gets 4000 + 1048576 =
  // 1052576.
  return saturating_add(size > kMax / 4 ? kMax : size * 4, 1 << 20);
}

bool read_indirect_object_header(RawParser& parser, std::uint64_t line_start) {
  const auto bytes = parser.bytes;
  // The header is always read, so the parser moves past it even when the result is false.
  const auto header = parser.read_object_header();
  const bool at_line_start =
      line_start == 0 || (line_start <= bytes.size() && pdf_bytes::is_eol(bytes[line_start - 1]));
  // True only for "N G obj" with single separators, at a line start, and followed directly by an
  // end-of-line.
  return header.complete() && header.generation_start - header.number_end == 1 &&
         header.keyword_start - header.generation_end == 1 && at_line_start &&
         parser.position < bytes.size() && pdf_bytes::is_eol(bytes[parser.position]);
}

IndexedObject index_indirect_object(std::string_view bytes, std::uint64_t offset,
                                    std::uint64_t header_next_line,
                                    const RawKeywordPositions& keywords, const SafetyLimits& limits,
                                    std::uint64_t* parse_budget,
                                    std::optional<std::uint64_t> value_end,
                                    std::size_t* endobj_hint, IntegerObjects* integers) {
  IndexedObject result;
  auto& object = result.location;
  RawParser parser(bytes, offset, limits.max_reference_depth, limits.max_object_count);
  object.header_valid = read_indirect_object_header(parser, offset);

  static const std::vector<std::string_view> keys{"Length"};
  std::optional<RawValueSketch> sketch;
  const auto value_start = parser.position;
  // A value refused by the node budget is counted to its end over the bytes it was read from.
  const auto count_if_over_budget = [&](const RawParser& reader) {
    if (!sketch && reader.node_budget_spent())
      result.over_budget_values =
          syntax::count_values(reader.bytes, value_start, limits.max_reference_depth);
  };
  // A null budget means no limit. With the budget spent and no value_end, nothing is read, so
  // value_kind stays unset and no stream is found.
  if (parse_budget == nullptr || *parse_budget > 0) {
    // Read over the whole input: the value is judged for the limit checks in the same read.
    RawFindings findings;
    sketch = skim_and_judge_raw_value(parser, keys, findings);
    object.findings = findings;
    if (parse_budget != nullptr) {
      // The budget is charged with the bytes the skim read, saturating at zero.
      const auto spent = parser.position > value_start ? parser.position - value_start : 0;
      *parse_budget = *parse_budget > spent ? *parse_budget - spent : 0;
    }
    count_if_over_budget(parser);
  } else if (value_end) {
    // The value is read as if the input ended at `value_end`; a value that ends before it
    // reads exactly as over the whole input, since the byte before a header line is an end of line.
    RawParser within = parser.bounded(std::max(*value_end, parser.position));
    sketch = within.skim_value(0, keys);
    count_if_over_budget(within);
    parser.position = within.position;
  }
  const auto stopped = parser.position;
  if (sketch) object.value_kind = sketch->kind;
  if (sketch && sketch->kind == RawValue::Kind::Dictionary) {
    parser.skip_space_and_comments();
    // A dictionary becomes a stream only when "stream" follows it, then optional spaces or tabs,
    // then an end-of-line.
    if (parser.consume_keyword("stream")) {
      auto position = parser.position;
      while (position < bytes.size() && (bytes[position] == ' ' || bytes[position] == '\t'))
        ++position;
      if (const auto eol = pdf_bytes::eol_length(bytes, position)) {
        RawStreamLocation stream;
        stream.data_start = position + eol;
        const auto length = written_length(bytes, sketch->entry_starts[0],
                                           limits.max_reference_depth, limits.max_object_count);
        stream.declared_length = length.value;
        std::optional<IntegerObjects> own_integers;
        // Without a shared cache, one is made for this call alone; its object table is read
        // lazily, on the first lookup.
        if (integers == nullptr) integers = &own_integers.emplace(bytes, limits.max_object_count);
        // closing_endstream chooses the end from the written /Length, integer objects it may refer
        // to, and the indexed endstream keywords.
        stream.endstream = closing_endstream(
            bytes, stream.data_start, length, *integers,
            [&](std::uint64_t from) { return keywords.next_endstream(from); },
            [&](std::uint64_t from, std::optional<std::uint64_t> end) {
              return keywords.attached_endstream_before(from, end);
            });
        if (stream.endstream) {
          object.endobj = keywords.next_endobj(*stream.endstream + 9, endobj_hint);
          // The walk resumes after the 9 bytes of "endstream", so header-like lines inside the
          // stream data are never indexed.
          result.resume = *stream.endstream + 9;
        } else {
          // A stream with no endstream swallows the rest of the input, so no header after it is
          // indexed.
          result.resume = bytes.size();
        }
        object.stream = stream;
        return result;
      }
    }
  }
  object.endobj = keywords.next_endobj(stopped, endobj_hint);
  // Without a stream, the walk resumes at the line after the header, so headers written inside a
  // value are still visited.
  result.resume = header_next_line;
  return result;
}

namespace {

// Finds the first object header line at or after a position. Positions come in ascending
// order, so every line is examined at most once over all calls.
class HeaderProbe {
 public:
  // Calls must pass non-decreasing `from`. examined_ is the first position not yet scanned, and
  // found_ is the last result; once no header remains, both stay at the input size.
  std::uint64_t next(std::string_view bytes, std::uint64_t from) {
    // No header line starts between the previous position and `found_`.
    if (found_ && *found_ >= from) return *found_;
    auto position = std::max(from, examined_);
    while (position < bytes.size()) {
      if ((position == 0 || pdf_bytes::is_eol(bytes[position - 1])) &&
          pdf_bytes::is_digit(static_cast<unsigned char>(bytes[position])) &&
          indirect_object_header(bytes, position)) {
        found_ = position;
        examined_ = position + 1;
        return position;
      }
      // Moves to the byte after the line end; this is either the next line's start or the LF of a
      // CRLF, which the digit test then skips.
      position = line_end(bytes, position) + 1;
    }
    examined_ = bytes.size();
    found_ = bytes.size();
    return bytes.size();
  }

 private:
  std::uint64_t examined_ = 0;
  std::optional<std::uint64_t> found_;
};

}  // namespace

void index_raw_objects_and_streams(std::string_view bytes, const SafetyLimits& limits,
                                   RawScanIndex& index) {
  RawStreamIndexBuilder streams;
  std::uint64_t budget = value_parse_budget(bytes);
  HeaderProbe headers;
  std::uint64_t position = 0;
  const auto size = bytes.size();
  bool by_lines = true;
  std::size_t endobj_hint = 0;
  IntegerObjects integers(bytes, limits.max_object_count);
  while (position < size) {
    const bool line_start = position == 0 || pdf_bytes::is_eol(bytes[position - 1]);
    if (line_start && pdf_bytes::is_digit(static_cast<unsigned char>(bytes[position]))) {
      if (const auto header = indirect_object_header(bytes, position)) {
        // The check comes before the increment, so the count stops at max_object_count + 1, enough
        // for enforce_object_limit to fail; with a limit of 3, the fifth header stops the walk.
        if (index.object_header_count > limits.max_object_count) {
          by_lines = false;
          break;
        }
        ++index.object_header_count;
        // Once the budget is spent, a value is read no further than the next object header line.
        std::optional<std::uint64_t> value_end;
        // With the budget spent, the value is bounded by the next header line after this header's
        // line.
        if (budget == 0) value_end = headers.next(bytes, header->next_line);
        auto indexed = index_indirect_object(bytes, position, header->next_line,
                                             index.keyword_positions, limits, &budget, value_end,
                                             &endobj_hint, &integers);
        // Only the first object whose value ran out of nodes is recorded.
        if (indexed.over_budget_values > 0 && !index.over_budget_value_count)
          index.over_budget_value_count = indexed.over_budget_values;
        std::optional<std::uint32_t> stream_index;
        if (indexed.location.stream) stream_index = streams.push(*indexed.location.stream, bytes);
        index.objects.insert(position, indexed.location, stream_index);
        // The walk always moves at least one byte, even if resume points back.
        position = std::max(indexed.resume, position + 1);
        continue;
      }
    }
    // A "stream" keyword outside any indexed object still records a stream, with no declared
    // length, that ends at the next bounded endstream.
    if (bytes[position] == 's' && bounded_keyword_at(bytes, position, "stream") &&
        position + 6 < size) {
      auto cursor = position + 6;
      while (cursor < size && (bytes[cursor] == ' ' || bytes[cursor] == '\t')) ++cursor;
      if (const auto eol = pdf_bytes::eol_length(bytes, cursor)) {
        by_lines = false;
        RawStreamLocation stream;
        stream.data_start = cursor + eol;
        stream.endstream = index.keyword_positions.next_endstream(stream.data_start);
        streams.push(stream, bytes);
        // With no endstream, the walk goes on one byte into the data.
        position = stream.endstream ? *stream.endstream + 9 : stream.data_start + 1;
        continue;
      }
    }
    ++position;
  }
  index.streams = std::move(streams).finish();
  // True only when neither the object limit nor a stray stream interrupted the walk, and budget
  // remains.
  index.header_walk_by_lines = by_lines && budget > 0;
}

bool object_stream_may_hold_too_many_values(std::string_view data, std::uint64_t first,
                                            const SafetyLimits& limits) {
  // True only when the bytes after `first` number at least max_object_count; fewer bytes are
  // treated as unable to hold that many values.
  return first <= data.size() && data.size() - first >= limits.max_object_count;
}

std::optional<std::uint64_t> object_stream_over_budget_values(std::string_view data,
                                                              std::uint64_t first,
                                                              std::uint64_t count,
                                                              const SafetyLimits& limits) {
  if (!object_stream_may_hold_too_many_values(data, first, limits)) return std::nullopt;
  // The header: `count` pairs of an object number and an offset counted from `first`.
  std::vector<std::uint64_t> starts;
  // The header is read only within the bytes before `first`; reading stops at the first pair that
  // is not two unsigned integers.
  RawParser header(data.substr(0, first), 0, 0, 0);
  for (std::uint64_t pair = 0; pair < count; ++pair) {
    header.skip_space_and_comments();
    if (!header.take_unsigned_integer_token()) break;
    header.skip_space_and_comments();
    const auto offset_token = header.take_unsigned_integer_token();
    if (!offset_token) break;
    const auto offset = decimal::unsigned_value(*offset_token);
    // Offsets beyond the data are dropped; the remaining starts are sorted and deduplicated, so
    // each value is skimmed once.
    if (offset && *offset <= data.size() - first) starts.push_back(first + *offset);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::uint64_t budget = value_parse_budget(data);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // Once the budget is spent, a value is read as if the data ended at the next offset.
    const std::uint64_t end = budget > 0 || i + 1 == starts.size() ? data.size() : starts[i + 1];
    RawParser parser =
        RawParser(data, starts[i], limits.max_reference_depth, limits.max_object_count)
            .bounded(end);
    const bool parsed = parser.skim_value(0).has_value();
    const auto spent = parser.position > starts[i] ? parser.position - starts[i] : 0;
    budget = budget > spent ? budget - spent : 0;
    // The first value whose skim failed for lack of nodes has its values counted, and that count
    // is the result.
    if (!parsed && parser.node_budget_spent())
      return syntax::count_values(parser.bytes, starts[i], limits.max_reference_depth);
  }
  return std::nullopt;
}

PdfResult<RawScanIndex> scan_raw_index(std::string_view bytes, const SafetyLimits& limits) {
  RawScanIndex index;
  auto revisions = inspect_revisions(bytes, limits);
  // A revision error, such as too many revisions, is returned before any object is indexed.
  if (!revisions) return std::unexpected(revisions.error());
  index.revisions = std::move(*revisions);
  // The object walk below reads these keyword positions, so they are found first.
  index.keyword_positions = index_raw_keyword_positions(bytes);
  index_raw_objects_and_streams(bytes, limits, index);
  return index;
}

std::optional<RawByteRange> raw_stream_range(std::string_view bytes,
                                             const RawStreamLocation& location) {
  // A declared length is used in preference to the endstream keyword; an end that would overflow
  // gives nothing.
  if (location.declared_length) {
    if (location.data_start > kMax - *location.declared_length) return std::nullopt;
    return RawByteRange{location.data_start, location.data_start + *location.declared_length};
  }
  // Without a length, the data ends before the end-of-line that precedes endstream.
  if (location.endstream)
    return RawByteRange{location.data_start,
                        stream_data_end_before_eol(bytes, *location.endstream)};
  return std::nullopt;
}

WrittenLength written_length(std::string_view bytes, std::optional<std::uint64_t> entry_start,
                             std::uint64_t maximum_depth, std::uint64_t maximum_nodes) {
  const auto value = entry_value(bytes, entry_start, maximum_depth, maximum_nodes);
  // A key that is absent or unreadable gives neither a length nor an object id.
  if (!value) return {};
  // A direct value gives a length only when it is an unsigned integer.
  if (value->kind() != RawValue::Kind::Reference) return {syntax::unsigned_integer(&*value), {}};
  // The parser keeps no numbers of a reference: they are read again from the entry (a signed
  // number names no object).
  RawParser entry(bytes, *entry_start, 0, 0);
  entry.skip_space_and_comments();
  const auto number = entry.take_unsigned_integer_token();
  entry.skip_space_and_comments();
  const auto generation = entry.take_unsigned_integer_token();
  if (!number || !generation) return {};
  // "/Length 12 0 R" gives no length and the id (12, 0).
  return {std::nullopt, written_object_id(*number, *generation)};
}

std::optional<std::uint64_t> IntegerObjects::value(PdfObjectId id) {
  // The table is built on the first lookup, then searched by id.
  if (!read_) read();
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), id,
                       [](const Entry& entry, PdfObjectId key) { return entry.id < key; });
  if (it == entries_.end() || it->id != id) return std::nullopt;
  return it->value;
}

void IntegerObjects::read() {
  read_ = true;
  const auto size = bytes_.size();
  // Scans line by line and stops after max_objects_ entries.
  for (std::uint64_t position = 0; position < size && entries_.size() < max_objects_;
       position = line_end(bytes_, position) + 1) {
    if (!pdf_bytes::is_digit(static_cast<unsigned char>(bytes_[position]))) continue;
    const auto header = indirect_object_header(bytes_, position);
    if (!header) continue;
    RawParser parser(bytes_, header->next_line, 0, 0);
    parser.skip_space_and_comments();
    const auto token = parser.take_unsigned_integer_token();
    if (!token) continue;
    parser.skip_space_and_comments();
    // Only an object whose value is a lone unsigned integer followed by "endobj" is kept.
    if (!parser.consume_keyword("endobj")) continue;
    if (const auto value = decimal::unsigned_value(*token))
      entries_.push_back({{header->object_number, header->generation}, *value});
  }
  // Ordered by id, the later header of an object last among its own: that one is kept.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.id < b.id; });
  // Keeps the last entry of each run of equal ids: if object 5 0 is written first as 10 and later
  // as 20, 20 is kept.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i + 1 < entries_.size() && entries_[i + 1].id == entries_[i].id) continue;
    entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
}

std::optional<std::uint64_t> endstream_at_length(std::string_view bytes, std::uint64_t data_start,
                                                 std::uint64_t length) {
  // An end that would overflow gives nothing.
  if (data_start > kMax - length) return std::nullopt;
  const auto end = data_start + length;
  // "endstream" must start exactly at data_start + length: a start of 100 and a length of 50
  // checks byte 150.
  if (!pdf_bytes::keyword_at(bytes, end, "endstream")) return std::nullopt;
  return end;
}

std::uint64_t stream_data_end_before_eol(std::string_view bytes, std::uint64_t endstream) {
  // An endstream beyond the input is returned as it is.
  if (endstream > bytes.size()) return endstream;
  // Strips one end-of-line before endstream: a CRLF at bytes 198 and 199 before an endstream at
  // 200 gives 198.
  if (endstream >= 2 && bytes[endstream - 2] == '\r' && bytes[endstream - 1] == '\n')
    return endstream - 2;
  if (endstream >= 1 && pdf_bytes::is_eol(bytes[endstream - 1])) return endstream - 1;
  return endstream;
}

}  // namespace syntax

}  // namespace vorn
