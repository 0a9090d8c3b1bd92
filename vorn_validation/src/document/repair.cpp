#include "document/repair.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/decimal.hpp"
#include "base/pdf_bytes.hpp"
#include "base/pdf_tokens.hpp"
#include "base/xref_entry.hpp"
#include "document/syntax_parser.hpp"
#include "document/syntax_scan.hpp"

namespace vorn::syntax {

// ---------------------------------------------------------------------------------------------
// RepairBuffer

RepairBuffer::RepairBuffer(RepairBuffer&& other) noexcept
    : input_(other.input_),
      input_scan_(other.input_scan_),
      copy_(std::exchange(other.copy_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      changed_(std::exchange(other.changed_, false)),
      positions_(std::exchange(other.positions_, PositionMap{})) {}

RepairBuffer& RepairBuffer::operator=(RepairBuffer&& other) noexcept {
  if (this != &other) {
    std::free(copy_);
    input_ = other.input_;
    input_scan_ = other.input_scan_;
    copy_ = std::exchange(other.copy_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    changed_ = std::exchange(other.changed_, false);
    positions_ = std::exchange(other.positions_, PositionMap{});
  }
  return *this;
}

RepairBuffer::~RepairBuffer() { std::free(copy_); }

void RepairBuffer::reserve(std::size_t capacity) {
  // A copy always has a block, even an empty one, so that `view` shows it.
  if (capacity <= capacity_ && copy_ != nullptr) return;
  void* grown = std::realloc(copy_, std::max<std::size_t>(capacity, 1));
  if (grown == nullptr) throw std::bad_alloc();
  copy_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void RepairBuffer::materialize(std::size_t extra) {
  if (copy_ != nullptr) {
    reserve(size_ + extra);
    return;
  }
  reserve(input_.size() + extra);
  if (!input_.empty()) std::memcpy(copy_, input_.data(), input_.size());
  size_ = input_.size();
}

void RepairBuffer::set(std::size_t position, char byte) {
  if (view()[position] == byte) return;
  materialize();
  copy_[position] = byte;
  changed_ = true;
}

void RepairBuffer::replace(std::size_t position, std::size_t length, std::string_view text) {
  if (view().substr(position, length) == text) return;
  const std::size_t grow = text.size() > length ? text.size() - length : 0;
  materialize(grow);
  const std::size_t tail = size_ - position - length;
  std::memmove(copy_ + position + text.size(), copy_ + position + length, tail);
  if (!text.empty()) std::memcpy(copy_ + position, text.data(), text.size());
  size_ = size_ - length + text.size();
  changed_ = true;
  positions_.record_replace(position, length, text.size());
}

void RepairBuffer::erase_front(std::size_t count) {
  if (count == 0) return;
  if (copy_ == nullptr) {
    const auto rest = input_.substr(count);
    reserve(rest.size());
    if (!rest.empty()) std::memcpy(copy_, rest.data(), rest.size());
    size_ = rest.size();
  } else {
    std::memmove(copy_, copy_ + count, size_ - count);
    size_ -= count;
  }
  changed_ = true;
  positions_.record_replace(0, count, 0);
}

namespace {

constexpr std::uint64_t kMaxU64 = ~std::uint64_t{0};
// Caps of the raw parser when a repair reads a value.
constexpr std::uint64_t kRepairParseDepth = 128;
constexpr std::uint64_t kRepairParseNodes = 32768;

// White space that separates tokens in the repairs: TAB, LF, FF, CR and SPACE (not NUL).
bool is_separator(char byte) {
  return pdf_bytes::is_pdf_whitespace_except_nul(static_cast<unsigned char>(byte));
}

// The position of the next CR or LF at or after `from`, or npos.
std::size_t next_eol(std::string_view bytes, std::size_t from) {
  const auto position = pdf_tokens::line_end(bytes, from);
  return position < bytes.size() ? position : std::string_view::npos;
}

// The number written with exactly ten digits and leading zeros; nothing above 9999999999.
std::optional<std::string> ten_digits(std::uint64_t value) {
  if (value > 9999999999ULL) return std::nullopt;
  std::string text(10, '0');
  for (std::size_t i = 10; i-- > 0 && value != 0; value /= 10)
    text[i] = static_cast<char>('0' + value % 10);
  return text;
}

// Splits a line (which holds no CR or LF) into tokens, keeping at most `limit` of them; returns
// how many tokens the line has in all (counting stops at `limit` + 1).
std::size_t line_tokens(std::string_view line, std::string_view* tokens, std::size_t limit) {
  std::size_t count = 0;
  std::size_t position = 0;
  while (position < line.size()) {
    while (position < line.size() && is_separator(line[position])) ++position;
    if (position >= line.size()) break;
    const std::size_t start = position;
    while (position < line.size() && !is_separator(line[position])) ++position;
    if (count < limit) tokens[count] = line.substr(start, position - start);
    if (++count > limit) break;
  }
  return count;
}

// Walks every line of `bytes`, where a line ends at every CR and at every LF. `visit` gets the
// line's start and its text.
template <typename Visit>
void for_each_simple_line(std::string_view bytes, Visit&& visit) {
  std::size_t position = 0;
  for (;;) {
    const std::size_t end = next_eol(bytes, position);
    const std::size_t line_end = end == std::string_view::npos ? bytes.size() : end;
    visit(position, bytes.substr(position, line_end - position));
    if (end == std::string_view::npos) return;
    position = end + 1;
  }
}

// A cap on the bytes that the value parses of one repair step may read in all. Each parse is
// linear, but nested object headers or trailers inside one long unterminated string could make
// every parse read the rest of the file; once the reading passes several times the input size,
// the step stops as it does for anything else it cannot handle.
class ParseBudget {
 public:
  explicit ParseBudget(std::size_t input_size) : remaining_(input_size * 4 + (1u << 20)) {}
  bool exhausted() const { return remaining_ == 0; }
  // A parse stops where it failed, so its position tells what it read either way.
  void spend(std::uint64_t bytes) { remaining_ = bytes >= remaining_ ? 0 : remaining_ - bytes; }

 private:
  std::uint64_t remaining_;
};

// The first bounded "endstream" at or after a position of the bytes a step started from: from
// the input's keyword positions while those bytes are the input, otherwise by a search.
class EndstreamSearch {
 public:
  explicit EndstreamSearch(const RepairBuffer& buffer)
      : bytes_(buffer.view()), keywords_(buffer.keywords()) {}

  std::optional<std::uint64_t> find(std::uint64_t start) const {
    if (keywords_ != nullptr) return keywords_->next_endstream(start);
    return find_bounded_keyword(bytes_, "endstream", start);
  }
  // Whether an attached "endstream" (no boundary before it) stands at or after `start` and before
  // `end` (`RawKeywordPositions::attached_endstream_before`).
  bool attached_before(std::uint64_t start, std::optional<std::uint64_t> end) const {
    if (keywords_ != nullptr) return keywords_->attached_endstream_before(start, end);
    return attached_endstream_before(bytes_, start, end);
  }

 private:
  std::string_view bytes_;
  const RawKeywordPositions* keywords_;
};

// Finds bounded "endstream" keywords for a walk whose searches mostly move forward: a search
// that failed from some position fails from every later one, and a search that succeeded is
// answered again for starts up to its result, so the walk reads each byte a bounded number of
// times.
class EndstreamFinder {
 public:
  explicit EndstreamFinder(const EndstreamSearch& search) : search_(search) {}
  const EndstreamSearch& search() const { return search_; }

  std::optional<std::uint64_t> find(std::uint64_t start) {
    if (none_from_ && start >= *none_from_) return std::nullopt;
    if (last_ && start >= last_->first && start <= last_->second) return last_->second;
    const auto found = search_.find(start);
    if (!found) {
      none_from_ = none_from_ ? std::min(*none_from_, start) : start;
      return std::nullopt;
    }
    last_ = std::pair{start, *found};
    return found;
  }

 private:
  const EndstreamSearch& search_;
  std::optional<std::uint64_t> none_from_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> last_;
};

// Where the walk over object headers resumes after the object whose header line ends at
// `after_header`: past the stream data when the object is a stream (its "endstream" found as the
// raw scan finds it, `closing_endstream`, with the integer objects of `bytes`), otherwise right
// after the header line. Nothing when a stream has no "endstream" at all.
std::optional<std::uint64_t> stream_end_after_object(std::string_view bytes,
                                                     std::uint64_t after_header,
                                                     EndstreamFinder& endstreams,
                                                     IntegerObjects& integers,
                                                     ParseBudget& budget) {
  RawParser parser(bytes, after_header, kRepairParseDepth, kRepairParseNodes);
  parser.skip_space_and_comments();
  // Only a dictionary can start a stream; anything else is not parsed at all.
  if (parser.position + 1 >= bytes.size() || bytes[parser.position] != '<' ||
      bytes[parser.position + 1] != '<') {
    return after_header;
  }
  if (budget.exhausted()) return std::nullopt;
  static const std::vector<std::string_view> kLengthKey{"Length"};
  const auto start = parser.position;
  const auto sketch = parser.skim_value(0, kLengthKey);
  budget.spend(parser.position - start);
  if (!sketch || sketch->kind != RawValue::Kind::Dictionary) return after_header;
  parser.skip_space_and_comments();
  if (!parser.consume_keyword("stream")) return after_header;
  auto position = parser.position;
  while (position < bytes.size() && (bytes[position] == ' ' || bytes[position] == '\t')) ++position;
  if (position >= bytes.size() || !pdf_bytes::is_eol(bytes[position])) return after_header;
  const std::uint64_t data_start = position + pdf_bytes::eol_length(bytes, position);
  const auto length =
      written_length(bytes, sketch->entry_starts[0], kRepairParseDepth, kRepairParseNodes);
  const auto found = closing_endstream(
      bytes, data_start, length, integers,
      [&](std::uint64_t from) { return endstreams.find(from); },
      [&](std::uint64_t from, std::optional<std::uint64_t> end) {
        return endstreams.search().attached_before(from, end);
      });
  if (!found) return std::nullopt;
  return *found + 9;
}

// The next line of a table, walking from `position` up to a line that is exactly "trailer" or
// one without an end of line, that is an entry (a third token "n" or "f") closed by a one-byte
// end of line with no SPACE before it. Returns the position of that end of line.
std::optional<std::size_t> next_entry_missing_space(std::string_view bytes, std::size_t position) {
  for (;;) {
    const auto end = next_eol(bytes, position);
    if (end == std::string_view::npos) return std::nullopt;
    const auto line = bytes.substr(position, end - position);
    if (line == "trailer") return std::nullopt;
    const auto eol = pdf_bytes::eol_length(bytes, end);
    std::string_view tokens[3];
    if (eol == 1 && line_tokens(line, tokens, 3) >= 3 && (tokens[2] == "n" || tokens[2] == "f") &&
        line.back() != ' ') {
      return end;
    }
    position = end + eol;
  }
}

// (object number, generation) packed into one key.
std::uint64_t object_key(std::uint32_t number, std::uint16_t generation) {
  return (std::uint64_t{number} << 16) | generation;
}

// Object header positions, the later header of the same object winning. Kept as a list that is
// compacted whenever it doubles, so memory follows the number of distinct objects.
class HeaderOffsets {
 public:
  void record(std::uint64_t key, std::uint64_t offset) {
    entries_.emplace_back(key, offset);
    if (entries_.size() >= compact_at_) {
      compact();
      compact_at_ = std::max<std::size_t>(entries_.size() * 2, kMinimumCompaction);
    }
  }
  void finish() { compact(); }
  bool empty() const { return entries_.empty(); }
  std::optional<std::uint64_t> find(std::uint64_t key) const {
    const auto it =
        std::lower_bound(entries_.begin(), entries_.end(), std::pair{key, std::uint64_t{0}},
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    if (it == entries_.end() || it->first != key) return std::nullopt;
    return it->second;
  }

 private:
  static constexpr std::size_t kMinimumCompaction = 1u << 16;
  // Sorts by key, keeping for each key the entry recorded last.
  void compact() {
    const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Objects mostly come in ascending order: then there is nothing to sort or drop.
    if (std::adjacent_find(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
          return a.first >= b.first;
        }) == entries_.end()) {
      return;
    }
    std::stable_sort(entries_.begin(), entries_.end(), by_key);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i + 1 < entries_.size() && entries_[i + 1].first == entries_[i].first) continue;
      entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
  }

  std::vector<std::pair<std::uint64_t, std::uint64_t>> entries_;
  std::size_t compact_at_ = kMinimumCompaction;
};

// Where every object header line stands, walking line starts from the beginning and passing
// over stream data (the later header of the same object wins).
// The header offsets from the raw scan of the bytes, when its walk over headers is the walk
// below (`RawScanIndex::header_walk_by_lines`): the scan's objects are the header lines, and an
// object whose value the scan read and found no stream is one the walk steps over by its header
// line alone. A stream, or a value the scan could not read, is read as the walk reads it (with
// its caps); should that reading go on elsewhere than the scan did, the walks part and nothing
// is returned.
std::optional<HeaderOffsets> header_offsets_from_scan(std::string_view bytes,
                                                      const EndstreamSearch& search,
                                                      const RawScanIndex& scan) {
  HeaderOffsets offsets;
  ParseBudget budget(bytes.size());
  EndstreamFinder endstreams(search);
  IntegerObjects integers(bytes, kMaxU64);
  const RawObjectTable& objects = scan.objects;
  for (std::size_t index = 0; index < objects.size(); ++index) {
    const auto facts = objects.header_facts(index);
    const auto header = indirect_object_header(bytes, facts.offset);
    if (!header) return std::nullopt;
    offsets.record(object_key(header->object_number, header->generation), facts.offset);
    if (facts.value_read && !facts.stream) continue;
    std::uint64_t scan_resume = header->next_line;
    if (facts.stream) {
      const auto location = scan.object_at(facts.offset);
      if (!location || !location->stream) return std::nullopt;
      scan_resume = location->stream->endstream ? *location->stream->endstream + 9 : bytes.size();
    }
    const auto resume =
        stream_end_after_object(bytes, header->next_line, endstreams, integers, budget);
    if (!resume) {
      if (index + 1 != objects.size()) return std::nullopt;
      break;
    }
    if (*resume != scan_resume) return std::nullopt;
  }
  offsets.finish();
  return offsets;
}

HeaderOffsets collect_header_offsets(std::string_view bytes, const EndstreamSearch& search,
                                     const RawScanIndex* scan) {
  if (scan != nullptr && scan->header_walk_by_lines) {
    if (auto offsets = header_offsets_from_scan(bytes, search, *scan)) return std::move(*offsets);
  }
  HeaderOffsets offsets;
  ParseBudget budget(bytes.size());
  EndstreamFinder endstreams(search);
  IntegerObjects integers(bytes, kMaxU64);
  std::uint64_t position = 0;
  while (position < bytes.size()) {
    if (const auto header = indirect_object_header(bytes, position)) {
      offsets.record(object_key(header->object_number, header->generation), position);
      const auto resume =
          stream_end_after_object(bytes, header->next_line, endstreams, integers, budget);
      if (!resume) break;
      position = *resume;
      continue;
    }
    const auto end = next_eol(bytes, position);
    if (end == std::string_view::npos) break;
    position = end + pdf_bytes::eol_length(bytes, end);
  }
  offsets.finish();
  return offsets;
}

// Walks the lines of `bytes` as `for_each_simple_line` does, but only from each line that is
// exactly "xref" on, for as long as `visit` (given the line's start and text) returns true:
// after a false, the walk goes on at the next "xref" line, found by a search instead of line by
// line. A walk that acts only inside cross-reference tables thus never reads the rest line by
// line. `xref_lines`, when given, lists those lines of `bytes` (the raw scan's, while the bytes
// are the input), and the search becomes a lookup.
template <typename Visit>
void for_each_table_line(std::string_view bytes, const RawOffsetList* xref_lines, Visit&& visit) {
  const auto next_xref_line = [&](std::size_t search) -> std::size_t {
    if (xref_lines != nullptr) {
      const auto found = xref_lines->first_at_or_after(search);
      return found ? static_cast<std::size_t>(*found) : std::string_view::npos;
    }
    std::size_t position = bytes.find("xref", search);
    while (position != std::string_view::npos && !xref_line_at(bytes, position))
      position = bytes.find("xref", position + 1);
    return position;
  };
  std::size_t search = 0;
  for (;;) {
    std::size_t position = next_xref_line(search);
    if (position == std::string_view::npos) return;
    for (;;) {
      const std::size_t end = next_eol(bytes, position);
      const std::size_t line_end = end == std::string_view::npos ? bytes.size() : end;
      const bool go_on = visit(position, bytes.substr(position, line_end - position));
      if (end == std::string_view::npos) return;
      position = end + 1;
      if (!go_on) break;
    }
    search = position;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Steps

bool header_is_offset(std::string_view bytes) {
  if (bytes.size() < 5) return false;
  const auto found = bytes.find("%PDF-");
  return found != std::string_view::npos && found > 0;
}

std::size_t repair_header_syntax(RepairBuffer& buffer) {
  const auto found = buffer.view().find("%PDF-");
  if (found == std::string_view::npos) return 0;
  buffer.erase_front(found);
  const auto bytes = buffer.view();
  if (bytes.size() < 5) return found;
  const auto eol = next_eol(bytes, 5);
  if (eol == std::string_view::npos) return found;
  if (bytes.size() >= 8 && bytes[6] == '.' && pdf_bytes::is_digit(bytes[7]) &&
      !pdf_bytes::is_digit(bytes[5]))
    buffer.set(5, '1');
  if (eol >= 9) {
    const auto rest = buffer.view().substr(8, eol - 8);
    if (std::all_of(rest.begin(), rest.end(),
                    [](char byte) { return byte == ' ' || byte == '\t'; })) {
      buffer.set(8, '\n');
    }
  }
  return found;
}

void repair_offsets_for_header(RepairBuffer& buffer, std::size_t removed) {
  if (removed == 0) return;
  // Entries are rewritten in place while the walk reads the bytes as they were: a write never
  // moves bytes, and the walk only reads ahead of what it wrote.
  bool table = false;
  for_each_simple_line(buffer.view(), [&](std::size_t start, std::string_view line) {
    if (line == "xref") {
      table = true;
      return;
    }
    if (line == "trailer") {
      table = false;
      return;
    }
    if (!table || line.size() < 18 || line[10] != ' ' || line[16] != ' ' ||
        (line[17] != 'n' && line[17] != 'f'))
      return;
    const auto offset = decimal::unsigned_value(line.substr(0, 10));
    if (!offset || *offset < removed) return;
    const auto digits = *ten_digits(*offset - removed);
    for (std::size_t i = 0; i < 10; ++i) buffer.set(start + i, digits[i]);
  });
  const auto bytes = buffer.view();
  const auto keyword = bytes.rfind("startxref");
  if (keyword == std::string_view::npos) return;
  std::size_t digits_start = keyword + 9;
  while (digits_start < bytes.size() && !pdf_bytes::is_digit(bytes[digits_start])) ++digits_start;
  if (digits_start >= bytes.size()) return;
  std::size_t digits_end = digits_start;
  while (digits_end < bytes.size() && pdf_bytes::is_digit(bytes[digits_end])) ++digits_end;
  const auto value =
      decimal::unsigned_value(bytes.substr(digits_start, digits_end - digits_start));
  if (!value || *value < removed) return;
  buffer.replace(digits_start, digits_end - digits_start, std::to_string(*value - removed));
}

void repair_startxref_whitespace(RepairBuffer& buffer) {
  const auto bytes = buffer.view();
  const auto parts = final_startxref_parts(bytes);
  if (!parts || parts->offset >= bytes.size()) return;
  auto position = parts->offset;
  while (position < bytes.size() &&
         pdf_bytes::is_pdf_whitespace(static_cast<unsigned char>(bytes[position])))
    ++position;
  if (position == parts->offset || !pdf_bytes::bytes_at(bytes, position, "xref")) return;
  const auto digits = std::to_string(position);
  if (digits.size() != parts->digits_end - parts->digits_start) return;
  buffer.replace(parts->digits_start, digits.size(), digits);
}

void repair_xref_entry_eols(RepairBuffer& buffer) {
  const auto bytes = buffer.view();
  const auto xref = final_startxref(bytes);
  if (!xref || !pdf_bytes::bytes_at(bytes, *xref, "xref")) return;
  std::size_t count = 0;
  std::size_t walk = *xref + 4;
  while (const auto place = next_entry_missing_space(bytes, walk)) {
    ++count;
    walk = *place + 1;
  }
  if (count == 0) return;
  std::size_t position = *xref + 4;
  buffer.insert_at(position, count, ' ', [&position](std::string_view source, std::size_t) {
    const auto place = *next_entry_missing_space(source, position);
    position = place + 1;
    return place;
  });
  if (const auto parts = final_startxref_parts(buffer.view())) {
    buffer.replace(parts->digits_start, parts->digits_end - parts->digits_start,
                   std::to_string(*xref));
  }
}

void repair_xref_syntax(RepairBuffer& buffer) {
  const auto start = final_startxref(buffer.view());
  if (!start) return;
  ParseBudget budget(buffer.size());
  std::unordered_set<std::uint64_t> seen;
  std::uint64_t offset = *start;
  while (seen.insert(offset).second && pdf_bytes::bytes_at(buffer.view(), offset, "xref")) {
    if (offset + 5 < buffer.size() && buffer.view()[offset + 4] == '\n' &&
        buffer.view()[offset + 5] == '\n') {
      buffer.set(offset + 4, ' ');
    }
    const auto first_lf = buffer.view().find('\n', offset + 4);
    if (first_lf == std::string_view::npos) return;
    std::size_t position = first_lf + 1;
    std::optional<std::uint64_t> next_table;
    for (;;) {
      std::string_view bytes = buffer.view();
      std::size_t run_end = position;
      while (run_end < bytes.size() && is_separator(bytes[run_end])) ++run_end;
      if (run_end > position && run_end < bytes.size() && pdf_bytes::is_digit(bytes[run_end])) {
        for (std::size_t i = position; i < run_end; ++i) buffer.set(i, '0');
        bytes = buffer.view();
      }
      const auto end = next_eol(bytes, position);
      if (end == std::string_view::npos) return;
      const auto eol = pdf_bytes::eol_length(bytes, end);
      if (end == position) {
        position = end + eol;
        continue;
      }
      const auto line = bytes.substr(position, end - position);
      if (line.starts_with("trailer")) {
        if (budget.exhausted()) return;
        RawParser parser(bytes, position + 7, kRepairParseDepth, kRepairParseNodes);
        parser.skip_space_and_comments();
        const auto parse_start = parser.position;
        const auto trailer = parser.parse_value(0);
        budget.spend(parser.position - parse_start);
        const auto previous =
            trailer ? unsigned_integer(trailer->dictionary_value("Prev")) : std::nullopt;
        if (!previous || *previous >= bytes.size()) return;
        next_table = *previous;
        break;
      }
      const auto non_digit =
          std::find_if(line.begin(), line.end(),
                       [](char byte) { return !pdf_bytes::is_digit(byte); });
      if (non_digit == line.end()) return;
      const std::size_t run_start = position + static_cast<std::size_t>(non_digit - line.begin());
      std::size_t separator_end = run_start;
      while (separator_end < end && !pdf_bytes::is_digit(bytes[separator_end])) ++separator_end;
      if (separator_end >= end) return;
      if (!(separator_end - run_start == 1 && bytes[run_start] == ' ')) {
        buffer.set(run_start, ' ');
        for (std::size_t i = run_start + 1; i < separator_end; ++i) buffer.set(i, '0');
      }
      const auto header = parse_subsection_header(buffer.view().substr(position, end - position));
      if (!header) return;
      position = end + eol;
      for (std::uint64_t entry = 0; entry < header->count; ++entry) {
        const auto entry_end = next_eol(buffer.view(), position);
        if (entry_end == std::string_view::npos) return;
        position = entry_end + pdf_bytes::eol_length(buffer.view(), entry_end);
      }
    }
    offset = *next_table;
  }
}

void repair_xref_offsets(RepairBuffer& buffer) {
  // The bytes as the step found them: the header offsets are collected from them, before the
  // step's first write.
  const auto bytes = buffer.view();
  const EndstreamSearch endstreams(buffer);
  const auto* keywords = buffer.keywords();
  std::optional<HeaderOffsets> offsets;
  bool table = false;
  std::optional<std::uint32_t> current;
  const auto* xref_lines = keywords != nullptr ? &keywords->xref_lines : nullptr;
  for_each_table_line(bytes, xref_lines, [&](std::size_t start, std::string_view line) {
    if (line == "xref" || line == "trailer") {
      table = line == "xref";
      current.reset();
      return table;
    }
    std::string_view tokens[3];
    const auto usual = xref_entry::usual_tokens(line);
    const auto count = usual ? 3 : line_tokens(line, tokens, 3);
    if (usual) std::copy(usual->begin(), usual->end(), tokens);
    if (count == 2) {
      const auto first = decimal::unsigned_value(tokens[0]);
      const auto second = decimal::unsigned_value(tokens[1]);
      if (first && second && *first <= 0xFFFFFFFFu && *second <= 0xFFFFFFFFu) {
        current = static_cast<std::uint32_t>(*first);
      }
      return true;
    }
    if (count < 3 || (tokens[2] != "n" && tokens[2] != "f") || !current) return true;
    if (tokens[2] == "n" && line.size() > 9) {
      if (!offsets) offsets = collect_header_offsets(bytes, endstreams, buffer.scan());
      const auto generation = decimal::unsigned_value(tokens[1]);
      const auto key = object_key(*current, generation && *generation <= 0xFFFFu
                                                ? static_cast<std::uint16_t>(*generation)
                                                : 0);
      if (const auto found = offsets->find(key)) {
        // A usual entry's ten digits are the offset's only ten-digit spelling.
        const bool written = usual && decimal::unsigned_value(tokens[0]) == *found;
        if (const auto digits = written ? std::nullopt : ten_digits(*found);
            digits && line.substr(0, 10) != *digits) {
          for (std::size_t i = 0; i < 10; ++i) buffer.set(start + i, (*digits)[i]);
        }
      }
    }
    if (*current == 0xFFFFFFFFu) {
      current.reset();
    } else {
      ++*current;
    }
    return true;
  });
}

namespace {

// Answers, for positions asked in ascending order, whether a position lies in the data of a
// stream: between a bounded "stream" keyword and the next bounded "endstream" (to the end of the
// bytes when none follows). It does not follow the syntax around the keywords, so a walk that
// lost its way in damaged bytes (an unbalanced parenthesis in binary data with no "stream"
// keyword before it) still never writes into the data of the streams after them. Each search
// starts where the last one ended, so all answers together read the bytes a bounded number of
// times.
class StreamDataGuard {
 public:
  StreamDataGuard(std::string_view bytes, const EndstreamSearch& endstreams)
      : bytes_(bytes), endstreams_(endstreams) {}

  bool contains(std::uint64_t position) {
    while (position >= end_ && end_ < bytes_.size()) next_interval();
    return position >= start_ && position < end_;
  }

 private:
  void next_interval() {
    const auto keyword = find_bounded_keyword(bytes_, "stream", end_);
    if (!keyword) {
      start_ = end_ = bytes_.size();
      return;
    }
    start_ = *keyword + 6;
    const auto endstream = endstreams_.find(start_);
    end_ = endstream ? *endstream : bytes_.size();
  }

  std::string_view bytes_;
  const EndstreamSearch& endstreams_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
};

}  // namespace

namespace {

// Whether every '<' of the bytes stands in a pair "<<" (each run of them is of even length): then
// no hexadecimal string opens anywhere, whatever strings, comments and streams the bytes hold
// (a run of '<' never straddles the end of one, which is a ')', an end of line or "endstream").
bool only_paired_angle_brackets(std::string_view bytes) {
  for (std::size_t position = bytes.find('<'); position != std::string_view::npos;
       position = bytes.find('<', position)) {
    std::size_t end = position;
    while (end < bytes.size() && bytes[end] == '<') ++end;
    if ((end - position) % 2 != 0) return false;
    position = end;
  }
  return true;
}

}  // namespace

void repair_hex_strings(RepairBuffer& buffer) {
  // The walk reads the bytes as the step found them; its writes land only behind it, inside
  // hexadecimal strings and never inside stream data, so they never change where a later
  // "endstream" stands.
  const auto bytes = buffer.view();
  if (only_paired_angle_brackets(bytes)) return;
  const EndstreamSearch endstreams(buffer);
  StreamDataGuard stream_data(bytes, endstreams);
  const std::size_t size = bytes.size();
  std::uint64_t nesting = 0;
  std::size_t position = 0;
  while (position < size) {
    if (nesting > 0) {
      // Inside a literal string only parentheses and escapes count.
      position = pdf_tokens::first_of(bytes, position, "()\\");
      if (position >= size) break;
    }
    const char byte = bytes[position];
    if (nesting > 0) {
      if (byte == '(') {
        ++nesting;
      } else if (byte == ')') {
        --nesting;
      } else if (byte == '\\') {
        ++position;
      }
      ++position;
      continue;
    }
    switch (byte) {
      case '(':
        ++nesting;
        ++position;
        break;
      case '%': {
        const auto end = next_eol(bytes, position);
        if (end == std::string_view::npos) goto done;
        position = end;
        break;
      }
      case '<': {
        if (position + 1 < size && bytes[position + 1] == '<') {
          position += 2;
          break;
        }
        ++position;
        while (position < size && bytes[position] != '>') {
          const char digit = bytes[position];
          if (!pdf_bytes::is_pdf_whitespace(static_cast<unsigned char>(digit)) &&
              !pdf_bytes::is_hex_digit(digit) && !stream_data.contains(position))
            buffer.set(position, '0');
          ++position;
        }
        if (position >= size) goto done;
        ++position;
        break;
      }
      case 's': {
        if (bounded_keyword_at(bytes, position, "stream")) {
          const auto end = endstreams.find(position + 6);
          if (!end) goto done;
          position = *end + 9;
        } else {
          ++position;
        }
        break;
      }
      // Outside strings only the bytes above count.
      default: position = pdf_tokens::first_of(bytes, position + 1, "(%<s");
    }
  }
done:
  return;
}

std::optional<RepairBuffer> repair_for_reader(std::string_view bytes, const RawScanIndex* scan) {
  RepairBuffer buffer(bytes, scan);
  const auto removed = repair_header_syntax(buffer);
  repair_offsets_for_header(buffer, removed);
  repair_startxref_whitespace(buffer);
  repair_xref_entry_eols(buffer);
  repair_xref_syntax(buffer);
  repair_xref_offsets(buffer);
  repair_hex_strings(buffer);
  if (!buffer.changed()) return std::nullopt;
  return buffer;
}

}  // namespace vorn::syntax
