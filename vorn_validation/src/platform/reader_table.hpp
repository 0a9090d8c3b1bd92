#pragma once

// The cross-reference table of a plainly written file, read from the input itself.
//
// Opening a file with qpdf parses its cross-reference table into a map with a node per object,
// and the reader then copies that map: for a file of a million small objects this costs more
// than reading the objects. A file written plainly, in one section, is read here instead, in the
// one shape where qpdf's reading is plain to see: the header "%PDF-" at the first byte; the last
// "startxref" within the last 1054 bytes (where qpdf looks), followed by an end of line, the
// decimal position of the table and an end of line; at that position "xref"; subsections in
// ascending, non-overlapping order, each "first count" (one SPACE between) followed by `count`
// entries of exactly 20 bytes ("oooooooooo ggggg n" or "... f", then CR LF, SPACE LF or SPACE
// CR); object 0 free; no in-use entry of generation 65535; no object numbered beyond a quarter
// of the input's size (qpdf versions ignore entries that could not fit in the file); then
// "trailer". Between these parts stand runs of 1 to 8 bytes of SPACE, TAB, CR and LF (none
// needed between the entries and what follows them). Anything else is left to qpdf (nothing is
// returned), and so are the files whose trailer or objects do not meet the reader's further
// conditions (see `ReaderLoader::load_plain_table`).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/reader.hpp"

namespace vorn::platform::plain_table {

struct PlainTable {
  // The in-use entries in ascending object number, as qpdf lists them (free entries are not).
  XrefTable entries;
  // The highest object number any entry names, free ones included.
  std::uint32_t highest_object = 0;
  // Where the trailer's value starts: just after "trailer".
  std::uint64_t trailer_start = 0;
};

std::optional<PlainTable> read_plain_table(std::string_view bytes);

}  // namespace vorn::platform::plain_table
