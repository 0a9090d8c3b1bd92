#pragma once

// Plain indirect objects read straight from the input.
//
// qpdf keeps a few hundred bytes of bookkeeping for every value it parses and every object it
// has read, so a file of millions of small values would make a load many times the size of its
// input. The reader parses the objects that need nothing of qpdf itself with this parser: the
// objects written at a file position in a document that is not encrypted (where the
// cross-reference table puts them, strict and lenient loads alike), streams among them when
// their /Length is a direct integer (or one the load reads from the object it names: see
// `read_indirect_lengths` and `recover_lengths`). Everything else (objects inside object streams,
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
// A lenient load's parser also reads a stream whose data do not end where its /Length says (or
// that has no integer /Length) as qpdf then does (`recover_lengths`).
// A reference is kept as written, one to an object the file lacks too, as the reader keeps it
// whatever the qpdf version (reader_references.hpp): with qpdf 12 that keeping is bounded (a file
// of more than a million objects, or of a million missing ones, gets nulls there), this parser
// is not.
//
// Work and memory are linear in the object's text: one pass, an explicit stack of open
// containers, and every finished array or dictionary allocated once at its exact size. What
// may reach far past an object's text is read once for all objects: the search for the end of
// recovered stream data (`EndKeywords`) and the literal strings that run open to the end of
// the input (`pdf_tokens::OpenStrings`).

#include <qpdf/DLL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "base/pdf_tokens.hpp"
#include "platform/reader.hpp"

namespace vorn::platform::values {

// The deepest nesting of arrays and dictionaries any load keeps: qpdf reads an object holding a
// value nested deeper as null (with a warning), and the reader then ends the load with
// `ReaderError::Kind::NestingTooDeep` instead of losing the object.
inline constexpr std::size_t kMaxDepth = 500;
// The deepest nesting the parser reads itself; the deeper values are left to qpdf, so that its
// reading (or refusal, beyond `kMaxDepth`) stands.
inline constexpr std::size_t kMaxPlainDepth = 400;

// True when this qpdf reads a stream whose length it recovered as empty once the
// cross-reference table puts another object between the stream's header and the end it found
// (qpdf 12; qpdf 11 keeps the data it found).
inline constexpr bool kQpdfEmptiesRecoveredStreamsOverObjects = QPDF_MAJOR_VERSION >= 12;

class Cursor;

// Where qpdf's search for the end of a stream's data stops: the first "endstream" or "endobj"
// at or after a position, found as qpdf finds it (any occurrence of the bytes, whatever stands
// before them, that a byte ending a qpdf word follows: white space, NUL, vertical tab or a
// delimiter). Each byte of the input is searched at most once over all searches: a search
// remembers the stretch it crossed and the keyword that ended it, and a later search from
// inside a stretch is answered at once.
class EndKeywords {
 public:
  explicit EndKeywords(std::string_view input) : input_(input) {}

  struct Found {
    std::size_t position = 0;
    bool endobj = false;  // "endobj", else "endstream"
    // The keyword ends the input: qpdf's reading of a word there is not relied on.
    bool at_end = false;
  };
  // The first keyword at or after `from`; nothing when the input holds none there.
  std::optional<Found> next(std::size_t from);
  // The keyword that starts at `position` in `input`, if one does.
  static std::optional<Found> keyword_at(std::string_view input, std::size_t position);

 private:
  std::size_t scan(std::size_t from, std::size_t limit) const;

  std::string_view input_;
  // Searched stretches: start -> the first keyword at or after it (npos: none up to the end).
  std::map<std::size_t, std::size_t> searched_;
};

// What qpdf reads for a stream's /Length that names another object.
struct IndirectLength {
  enum class Kind : std::uint8_t {
    Integer,     // `value`
    NotInteger,  // null or any other value
    // qpdf's reading of the object could do more than give its value (see
    // `PlainObjectParser::length_at`): the stream is left to qpdf.
    Unknown,
  };
  Kind kind = Kind::Unknown;
  std::int64_t value = 0;
};

// What a lenient load tells the parser about a stream whose length qpdf recovers.
struct LengthRecovery {
  // Whether qpdf reads the recovered data of object `id` (header at `header`, data found to end
  // at `end`) as empty; nothing means never (see `kQpdfEmptiesRecoveredStreamsOverObjects`).
  std::function<bool(PdfObjectId id, std::uint64_t header, std::uint64_t end)> reads_empty;
  // What qpdf reads for the /Length of the stream of object `stream` that names `target`;
  // nothing means unknown.
  std::function<IndirectLength(PdfObjectId target, PdfObjectId stream)> length_of;
};

class PlainObjectParser {
 public:
  // `input`: the whole loaded input, which must outlive the parser. Names and dictionary keys
  // are read through `names`, which must outlive the parser too. With `view_streams`, a
  // stream's data is viewed in `input` rather than copied (see `PdfStream`), and the input must
  // outlive the values too.
  PlainObjectParser(std::string_view input, PdfNamePool& names, bool view_streams = false)
      : input_(input), names_(names), view_streams_(view_streams), open_strings_(input) {}

  // The value of the indirect object `id` whose header "n g obj" starts exactly at `offset`,
  // or nothing when the parser declines (see above) or the header is not `id`'s.
  std::optional<PdfObject> parse(std::uint64_t offset, PdfObjectId id);
  // Whether the header "n g obj" at `offset` names `id`, as `parse` requires first.
  bool names_object_at(std::uint64_t offset, PdfObjectId id) const;

  // From now on `parse` reads streams as qpdf reads them when it attempts recovery (lenient
  // loads): when the data do not end where a non-negative integer /Length says (qpdf reads a
  // negative one as 0) followed by "endstream", or the /Length is absent or not an integer,
  // qpdf searches from the data's start for the first "endstream" or "endobj" (`EndKeywords`)
  // and takes everything before it as the data (none when it reads them as empty:
  // `LengthRecovery::reads_empty`); "endobj" must then follow. An indirect /Length is read as
  // `LengthRecovery::length_of` tells. Still declined: a length that would carry qpdf's
  // position past its integer range, no keyword after the data (qpdf reads null then).
  void recover_lengths(LengthRecovery recovery) {
    recovery_ = std::move(recovery);
    end_keywords_.emplace(input_);
  }
  // From now on, short of `recover_lengths`, `parse` reads a stream whose /Length names another
  // object as `length_of` tells (nothing means unknown, and so does any answer but an integer):
  // its data must still end where that integer says. A strict load asks once it has read the
  // objects the lengths name.
  void read_indirect_lengths(
      std::function<IndirectLength(PdfObjectId target, PdfObjectId stream)> length_of) {
    indirect_lengths_ = std::move(length_of);
  }
  // From now on adds to `total` the bytes each `parse` and `length_at` goes through: from the
  // object's position to where the parser stopped reading it, whether it took the object or
  // declined it (stream data included; a string left open to the end counts up to its opening,
  // being read once for all: `pdf_tokens::OpenStrings`). Objects that do not overlap add up to
  // at most the input; objects written inside one another's strings each read the rest of the
  // strings again.
  void count_reads(std::uint64_t& total) { read_total_ = &total; }
  // From now on every literal string is read to where it stops, however often: a string left
  // open to the end is read to the end by each reading that meets it, as qpdf reads it. For the
  // members of an object stream, which qpdf reads all at once, so that what `count_reads`
  // counts of them is what qpdf goes through.
  void read_open_strings_again() { remember_open_strings_ = false; }

  // How many streams `parse` has read that a parser without `recover_lengths` declines (an
  // indirect or negative /Length, or data that do not end where /Length says), counted when
  // the object holding one is read or not.
  std::uint64_t recovered_streams() const { return recovered_streams_; }

  // What qpdf reads for a stream's /Length naming object `id` whose header "n g obj" starts at
  // `offset` (in a lenient load, where it may recover the length): the value when this parser
  // reads the object there (an integer or not); for a stream, not an integer, but unknown when
  // its own /Length is indirect (qpdf would read that object as well, and with it possibly a
  // chain of them); unknown when the header is not `id`'s (qpdf would rebuild its table) or the
  // parser declines the text.
  IndirectLength length_at(std::uint64_t offset, PdfObjectId id);

  // The value of an object inside an object stream, when the input is that stream's decoded
  // data: the value written at `offset`, without header or "endobj" (qpdf reads nothing after
  // it either). qpdf reads a number there as its first token alone, whatever follows, so an
  // integer is read as written; but an integer that this parser reads on into "g R" (a
  // reference) is declined, for qpdf reads only its first number. Besides declining as above,
  // it declines a value that is null: a null object is unreadable whenever qpdf warned about
  // anything else in the stream. Counted as `parse` counts, from `offset`.
  std::optional<PdfObject> parse_stream_member(std::uint64_t offset);

  // The trailer dictionary written at `offset` (just after "trailer"), followed by "startxref"
  // as qpdf reads it; nothing when the parser declines it or anything else follows.
  std::optional<PdfObject> parse_trailer(std::uint64_t offset);

 private:
  // One value from the cursor's position (white space and comments before it skipped); the
  // cursor is left after it.
  std::optional<PdfObject> read_value(Cursor& cursor);
  // The data of the stream of object `id` (header at `header`) whose dictionary is
  // `dictionary`, after its "stream" keyword; the cursor is left after "endstream" (or at the
  // "endobj" that ended recovered data).
  std::optional<PdfObject> read_stream_data(Cursor& cursor, const PdfDictionary& dictionary,
                                            std::uint64_t header, PdfObjectId id);
  // The end of the data that qpdf recovers for a stream whose data start at `start`, with
  // the cursor moved as qpdf moves; nothing when the parser declines (see `recover_lengths`).
  std::optional<std::size_t> recovered_end(Cursor& cursor, std::size_t start);
  // `parse` and `length_at` after the object's header; `read_after_value` is `read_object`
  // after the object's value `top`.
  std::optional<PdfObject> read_object(Cursor& cursor, std::uint64_t offset, PdfObjectId id);
  std::optional<PdfObject> read_after_value(Cursor& cursor, PdfObject top, std::uint64_t offset,
                                            PdfObjectId id);
  IndirectLength read_length(Cursor& cursor);
  // After `read_object` declined an object inside open containers, reads on over what qpdf
  // reads there (it takes a keyword it does not know as a string, with a warning): to the end
  // of the outermost container, or to the first token that is another fault (a stray ")" or
  // closer, a string or name the parser declines), or to the sixth unknown keyword (qpdf gives
  // up on an object after more faults). It reads no further than qpdf, so that the bytes counted
  // for an object qpdf reads again are bytes both read.
  void skim_declined(Cursor& cursor);
  // After `read_object` declined an object at the token that follows its value (no "endobj"
  // there, nor "stream" after a dictionary), reads that token as qpdf reads it there, looking
  // for either keyword: a literal or hexadecimal string whole (a string left open to the end up
  // to its opening: `OpenStrings`), a name, or a word.
  void skim_token(Cursor& cursor);
  // Adds how far `cursor` went from `offset` to the total of `count_reads`, if any.
  void count_read(std::uint64_t offset, const Cursor& cursor);
  // What literal strings are read with: the strings left open that earlier readings found,
  // unless `read_open_strings_again`.
  pdf_tokens::OpenStrings* open_strings() {
    return remember_open_strings_ ? &open_strings_ : nullptr;
  }

  std::string_view input_;
  PdfNamePool& names_;
  bool view_streams_;
  // The literal strings of the input that run open to its end: an object read from inside one
  // (a file of objects each written inside the string of the one before) is declined without
  // reading it to the end again.
  pdf_tokens::OpenStrings open_strings_;
  bool remember_open_strings_ = true;  // see `read_open_strings_again`
  std::optional<LengthRecovery> recovery_;
  // See `read_indirect_lengths`.
  std::function<IndirectLength(PdfObjectId target, PdfObjectId stream)> indirect_lengths_;
  std::optional<EndKeywords> end_keywords_;
  std::uint64_t recovered_streams_ = 0;
  std::uint64_t* read_total_ = nullptr;
  // The containers open when `read_value` last declined a value, outermost first: whether each
  // is a dictionary.
  std::vector<bool> declined_open_;
  // Whether `read_object` last declined an object at the token after its value.
  bool declined_after_value_ = false;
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

// What the reading of an object stream's members adds to a load's count of bytes read (see
// `parse_object_stream`): `total` is that count, and the reading stops once it passes `ceiling`.
struct MemberReads {
  std::uint64_t* total = nullptr;
  std::uint64_t ceiling = UINT64_MAX;
};

// The objects of an object stream as qpdf reads them, from the stream's decoded `data` (`first`
// and `count`: its /First and /N; `stream_number`: its own object number), in ascending number;
// nothing when the parser declines any of them or the header is not plain: `count` pairs of
// unsigned decimal numbers of at most nine digits, separated by SPACE, TAB, CR, LF or FF, no object
// number twice, none 0 or the stream's own, every member's position inside the data. Names are read
// through `names`.
//
// With `reads.total`, every member the header places is read and counted as qpdf reads them all
// at once, also where the parser declines one or the header is not plain in the ways above (an
// object number twice is read once): each from its place to where the
// parser stopped (`PlainObjectParser::count_reads`, `read_open_strings_again`), until the total
// passes the ceiling (then nothing more is read, and nothing is returned).
std::optional<std::vector<StreamMember>> parse_object_stream(std::string_view data,
                                                             std::uint64_t first,
                                                             std::uint64_t count,
                                                             std::uint32_t stream_number,
                                                             PdfNamePool& names,
                                                             MemberReads reads = {});

// The object numbers the header of an object stream lists (its first `count` pairs, read as
// `parse_object_stream` reads them), in ascending order; nothing when a pair does not read.
std::optional<std::vector<std::uint32_t>> object_stream_numbers(std::string_view data,
                                                                std::uint64_t count);

}  // namespace vorn::platform::values
