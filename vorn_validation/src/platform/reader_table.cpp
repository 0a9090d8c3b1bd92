#include "platform/reader_table.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "base/decimal.hpp"
#include "base/pdf_bytes.hpp"
#include "base/xref_entry.hpp"
#include "platform/reader_input.hpp"

namespace vorn::platform::plain_table {
namespace {

constexpr std::size_t kEntrySize = 20;
using input_text::kStartxrefWindow;

// SPACE, TAB, CR or LF: the white space the table may hold between its parts (a subset of what
// qpdf steps over).
bool is_space(char byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

// Steps over a run of at least `least` white-space bytes; false when the run is shorter, or longer
// than qpdf's reading of a subsection line surely covers.
bool skip_space(std::string_view bytes, std::size_t& position, std::size_t least) {
  constexpr std::size_t kMostSpace = 8;
  const std::size_t start = position;
  while (position < bytes.size() && is_space(bytes[position])) ++position;
  return position - start >= least && position - start <= kMostSpace;
}

// A run of 1 to `most` decimal digits at `position`, which moves past it.
std::optional<std::uint64_t> digits(std::string_view bytes, std::size_t& position,
                                    std::size_t most) {
  const std::size_t start = position;
  while (position < bytes.size() && pdf_bytes::is_digit(bytes[position])) ++position;
  if (position - start > most) return std::nullopt;
  return decimal::unsigned_value(bytes.substr(start, position - start));
}

// The position of the table that the last "startxref" names, where qpdf finds it.
std::optional<std::size_t> table_position(std::string_view bytes) {
  const auto keyword = bytes.rfind("startxref");
  if (keyword == std::string_view::npos) return std::nullopt;
  if (bytes.size() > kStartxrefWindow && keyword < bytes.size() - kStartxrefWindow)
    return std::nullopt;
  std::size_t position = keyword + 9;
  const auto eol = pdf_bytes::eol_length(bytes, position);
  if (eol == 0) return std::nullopt;
  position += eol;
  const auto offset = digits(bytes, position, 15);
  if (!offset || *offset == 0 || *offset >= bytes.size() ||
      pdf_bytes::eol_length(bytes, position) == 0)
    return std::nullopt;
  return static_cast<std::size_t>(*offset);
}

// Reads the `count` entries of the subsection starting at object `first`, written at
// `position`, into `table`; false when one is not a plain entry.
bool read_entries(std::string_view bytes, std::size_t position, std::uint64_t first,
                  std::uint64_t count, PlainTable& table) {
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto entry = bytes.substr(position + i * kEntrySize, kEntrySize);
    const auto tokens = xref_entry::usual_tokens(entry.substr(0, 18));
    const auto end = entry.substr(18);
    if (!tokens || (end != "\r\n" && end != " \n" && end != " \r")) return false;
    const auto offset = decimal::unsigned_value((*tokens)[0]);
    const auto generation = decimal::unsigned_value((*tokens)[1]);
    if (!offset || !generation) return false;
    const char kind = (*tokens)[2].front();
    const std::uint64_t number = first + i;
    // Object 0 is free. A free entry takes nothing out of a table of one section: it only
    // hides the object from earlier sections.
    if (number == 0 && kind != 'f') return false;
    table.highest_object = static_cast<std::uint32_t>(number);
    if (kind == 'f') continue;
    if (*generation >= 65535) return false;
    table.entries.push_back(XrefEntry::in_use(
        {static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(*generation)}, *offset));
  }
  return true;
}

}  // namespace

std::optional<PlainTable> read_plain_table(std::string_view bytes) {
  if (!bytes.starts_with("%PDF-")) return std::nullopt;
  const auto start = table_position(bytes);
  if (!start || bytes.substr(*start, 4) != "xref") return std::nullopt;
  std::size_t position = *start + 4;
  if (!skip_space(bytes, position, 1)) return std::nullopt;
  PlainTable table;
  const std::uint64_t most_objects = bytes.size() / 4;
  std::uint64_t next_free = 0;  // the lowest number the next subsection may start at
  while (true) {
    // qpdf steps over white space before "trailer" and before a subsection's line.
    if (!skip_space(bytes, position, 0)) return std::nullopt;
    if (bytes.substr(position).starts_with("trailer")) break;
    const auto first = digits(bytes, position, 10);
    if (!first || *first < next_free || position >= bytes.size() || bytes[position] != ' ')
      return std::nullopt;
    ++position;
    const auto count = digits(bytes, position, 10);
    if (!count || *count == 0 || *first + *count - 1 > std::min<std::uint64_t>(INT_MAX, most_objects))
      return std::nullopt;
    if (!skip_space(bytes, position, 1)) return std::nullopt;
    if (*count > (bytes.size() - position) / kEntrySize) return std::nullopt;
    // Room for the subsection's entries, whose bytes are in the input: a table of one
    // subsection is listed in exactly its size.
    table.entries.reserve(table.entries.size() + static_cast<std::size_t>(*count));
    if (!read_entries(bytes, position, *first, *count, table)) return std::nullopt;
    position += static_cast<std::size_t>(*count) * kEntrySize;
    next_free = *first + *count;
  }
  if (next_free == 0) return std::nullopt;
  position += 7;
  if (position >= bytes.size()) return std::nullopt;
  const char after = bytes[position];
  if (after != '<' && !is_space(after)) return std::nullopt;
  table.trailer_start = position;
  return table;
}

}  // namespace vorn::platform::plain_table
