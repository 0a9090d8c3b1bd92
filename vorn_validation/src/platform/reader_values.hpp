#pragma once

// Plain indirect objects read straight from the input.
//
// qpdf keeps a few hundred bytes of bookkeeping for every value it parses and every object it
// has read, so a file of millions of small values would make a load many times the size of its
// input. The reader parses the objects that need nothing of qpdf itself with this parser: the
// objects written at a file position in a document that is not encrypted (where the
// cross-reference table puts them, strict and lenient loads alike), streams among them when
// their /Length is a direct integer. Everything else (objects inside object streams,
// decryption, lengths held elsewhere, damaged syntax) is qpdf's.
//
// The parser is exact or declines: it accepts only text whose reading by qpdf it reproduces value
// for value, and gives nothing for everything else: an unknown keyword or bare "R", a name with a
// bad or NUL "#" escape or a control byte, an integer beyond 64 bits, a number glued to the next
// token, a reference qpdf would turn into null or clamp, a dictionary key that is not a name or a
// key without a value, an unbalanced string, a byte outside the hexadecimal digits in a
// hexadecimal string, NUL or vertical tab outside strings, anything but "endobj" after the value
// (or after a stream's "endstream"), a stream whose data does not end where a direct /Length says
// or whose "stream" keyword is not followed by LF or CR LF, nesting deeper than `kMaxPlainDepth`.
// The caller hands exactly those objects to qpdf, whose reading reports what is wrong with them.
// A reference is kept as written, one to an object the file lacks too, as the reader keeps it
// whatever the qpdf version (reader_references.hpp): with qpdf 12 that keeping is bounded (a file
// of more than a million objects, or of a million missing ones, gets nulls there), this parser
// is not.
//
// Work and memory are linear in the object's text: one pass, an explicit stack of open
// containers, and every finished array or dictionary allocated once at its exact size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "platform/reader.hpp"

namespace vorn::platform::values {

// The deepest nesting of arrays and dictionaries any load keeps: qpdf reads an object holding a
// value nested deeper as null (with a warning), and the reader then ends the load with
// `ReaderError::Kind::NestingTooDeep` instead of losing the object.
inline constexpr std::size_t kMaxDepth = 500;
// The deepest nesting the parser reads itself; the deeper values are left to qpdf, so that its
// reading (or refusal, beyond `kMaxDepth`) stands.
inline constexpr std::size_t kMaxPlainDepth = 400;

class Cursor;

class PlainObjectParser {
 public:
  // `input`: the whole loaded input, which must outlive the parser. Names and dictionary keys
  // are read through `names`, which must outlive the parser too. With `view_streams`, a
  // stream's data is viewed in `input` rather than copied (see `PdfStream`), and the input must
  // outlive the values too.
  PlainObjectParser(std::string_view input, PdfNamePool& names, bool view_streams = false)
      : input_(input), names_(names), view_streams_(view_streams) {}

  // The value of the indirect object `id` whose header "n g obj" starts exactly at `offset`,
  // or nothing when the parser declines (see above) or the header is not `id`'s.
  std::optional<PdfObject> parse(std::uint64_t offset, PdfObjectId id);
  // Whether the header "n g obj" at `offset` names `id`, as `parse` requires first.
  bool names_object_at(std::uint64_t offset, PdfObjectId id) const;

  // The value of an object inside an object stream, when the input is that stream's decoded
  // data: the value written at `offset`, without header or "endobj" (qpdf reads nothing after
  // it either). qpdf reads a number there as its first token alone, whatever follows, so an
  // integer is read as written; but an integer that this parser reads on into "g R" (a
  // reference) is declined, for qpdf reads only its first number. Besides declining as above,
  // it declines a value that is null: a null object is unreadable whenever qpdf warned about
  // anything else in the stream.
  std::optional<PdfObject> parse_stream_member(std::uint64_t offset);

  // The trailer dictionary written at `offset` (just after "trailer"), followed by "startxref"
  // as qpdf reads it; nothing when the parser declines it or anything else follows.
  std::optional<PdfObject> parse_trailer(std::uint64_t offset);

 private:
  // One value from the cursor's position (white space and comments before it skipped); the
  // cursor is left after it.
  std::optional<PdfObject> read_value(Cursor& cursor);

  std::string_view input_;
  PdfNamePool& names_;
  bool view_streams_;
  // Finished values of the open containers, in written order; dictionary keys are kept here as
  // names before their values. Reused from object to object, as are the two lists below.
  std::vector<PdfObject> values_;
  // The open containers: whether each is a dictionary, and where its first item stands in
  // `values_`.
  struct OpenContainer {
    bool dictionary = false;
    std::size_t first = 0;
  };
  std::vector<OpenContainer> open_;
  // The entries of the dictionary being closed.
  std::vector<PdfDictionary::Entry> entries_;
};

// One object of an object stream.
struct StreamMember {
  std::uint32_t number = 0;
  PdfObject value;
};

// The objects of an object stream as qpdf reads them, from the stream's decoded `data` (`first`
// and `count`: its /First and /N; `stream_number`: its own object number), in ascending number;
// nothing when the parser declines any of them or the header is not plain: `count` pairs of
// unsigned decimal numbers of at most nine digits, separated by SPACE, TAB, CR, LF or FF, no object
// number twice, none 0 or the stream's own, every member's position inside the data. Names are read
// through `names`.
std::optional<std::vector<StreamMember>> parse_object_stream(std::string_view data,
                                                             std::uint64_t first,
                                                             std::uint64_t count,
                                                             std::uint32_t stream_number,
                                                             PdfNamePool& names);

}  // namespace vorn::platform::values
