#pragma once

// Byte repairs that help the PDF reader accept an imperfect file: the header position and
// version byte, cross-reference offsets, end-of-line and spacing faults in cross-reference
// tables, and stray bytes in hexadecimal strings. They work on a private copy of the input and
// never on the input itself; the file-structure findings are always taken from the input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "document/position_map.hpp"
#include "document/syntax_scan.hpp"

namespace vorn::syntax {

// The bytes the repairs work on. The input is only copied when a step first changes a byte, so
// an input that needs no repair costs no memory. The copy lives in one malloc'ed block that
// grows with realloc: for large blocks that remaps pages instead of copying them, so growing the
// copy never holds two copies at once.
class RepairBuffer {
 public:
  // `input_scan`, when given, is the raw scan of `input`: while the bytes are still the input,
  // the steps find "endstream" keywords through its keyword positions and object headers
  // through its objects, instead of reading the bytes again.
  explicit RepairBuffer(std::string_view input, const RawScanIndex* input_scan = nullptr)
      : input_(input), input_scan_(input_scan) {}
  RepairBuffer(const RepairBuffer&) = delete;
  RepairBuffer& operator=(const RepairBuffer&) = delete;
  RepairBuffer(RepairBuffer&& other) noexcept;
  RepairBuffer& operator=(RepairBuffer&& other) noexcept;
  ~RepairBuffer();

  // The current bytes: the input until the first change, the copy afterwards.
  std::string_view view() const {
    return copy_ != nullptr ? std::string_view(copy_, size_) : input_;
  }
  std::size_t size() const { return view().size(); }
  // Whether some byte differs from the input (set by every effective write).
  bool changed() const { return changed_; }
  // The raw scan of the current bytes while they are the input, when it was given.
  const RawScanIndex* scan() const { return changed_ ? nullptr : input_scan_; }
  // Its keyword positions.
  const RawKeywordPositions* keywords() const {
    return scan() != nullptr ? &scan()->keyword_positions : nullptr;
  }
  // Where each byte of the current bytes stood in the input: every edit that changes the length
  // is recorded here.
  const PositionMap& positions() const { return positions_; }

  // Sets one byte; a write of the byte already there changes nothing.
  void set(std::size_t position, char byte);
  // Replaces `length` bytes at `position` by `text` (the buffer may shrink or grow).
  void replace(std::size_t position, std::size_t length, std::string_view text);
  // Removes the first `count` bytes.
  void erase_front(std::size_t count);
  // Inserts `byte` at `count` places, all at or after `from`. `next` yields the places in
  // ascending order: it is called with the bytes as they were before the insertion (valid from
  // `from` on) and the previous place (`from` at first), and returns the next place. The tail
  // is shifted once and then streamed forward, so no list of places is ever kept.
  template <typename Next>
  void insert_at(std::size_t from, std::size_t count, char byte, Next&& next) {
    if (count == 0) return;
    materialize(count);
    const std::size_t old_size = size_;
    std::memmove(copy_ + from + count, copy_ + from, old_size - from);
    // The old bytes now sit `count` bytes further on; every write lands before what is still
    // to be read.
    const std::string_view source(copy_ + count, old_size);
    std::size_t read = from;
    std::size_t write = from;
    std::vector<std::uint64_t> places;
    places.reserve(count);
    for (std::size_t inserted = 0; inserted < count; ++inserted) {
      const std::size_t place = next(source, read);
      places.push_back(place);
      std::memmove(copy_ + write, copy_ + count + read, place - read);
      write += place - read;
      copy_[write++] = byte;
      read = place;
    }
    std::memmove(copy_ + write, copy_ + count + read, old_size - read);
    size_ = old_size + count;
    changed_ = true;
    positions_.record_insertions(places);
  }

 private:
  // Makes the copy (with `extra` bytes of room) when there is none yet.
  void materialize(std::size_t extra = 0);
  void reserve(std::size_t capacity);

  std::string_view input_;
  const RawScanIndex* input_scan_ = nullptr;
  char* copy_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool changed_ = false;
  PositionMap positions_;
};

// True when the first "%PDF-" of the input lies after byte 0; false for an input shorter than
// five bytes or one without "%PDF-".
bool header_is_offset(std::string_view bytes);

// The repaired copy of `bytes`, present only when some repair changed a byte. The steps below
// run in their order, each on the bytes the earlier ones left. `scan`, when given, is the raw
// scan of `bytes` (see `RepairBuffer`).
std::optional<RepairBuffer> repair_for_reader(std::string_view bytes,
                                              const RawScanIndex* scan = nullptr);

// 1. Drops bytes before the first "%PDF-", makes a letter major version digit a 1 and ends the
//    header line right after the version when only blanks follow it. Returns how many bytes
//    were dropped.
std::size_t repair_header_syntax(RepairBuffer& buffer);
// 2. After `removed` leading bytes were dropped: lowers the 10-digit offsets of table entries
//    and the final startxref value by that amount.
void repair_offsets_for_header(RepairBuffer& buffer, std::size_t removed);
// 3. Points a startxref value that lands on white space before "xref" at "xref" itself, when
//    the corrected number has as many digits as the old one.
void repair_startxref_whitespace(RepairBuffer& buffer);
// 4. Gives the entries of the final table that end in a bare CR or LF their missing SPACE, then
//    points startxref at that table again.
void repair_xref_entry_eols(RepairBuffer& buffer);
// 5. Normalises blank lines, leading white space and number separators in the subsection
//    headers of the final table and of the tables its trailers reach through /Prev, keeping
//    every line's length and every number's value.
void repair_xref_syntax(RepairBuffer& buffer);
// 6. Rewrites in-use table entries whose offset differs from where the object's header line
//    actually stands.
void repair_xref_offsets(RepairBuffer& buffer);
// 7. Replaces every byte of a hexadecimal string that is neither white space nor a
//    hexadecimal digit by '0' (literal strings, comments and stream data are left alone).
void repair_hex_strings(RepairBuffer& buffer);

}  // namespace vorn::syntax
