#pragma once

// The raw file structure of the unrepaired input: the chain of cross-reference revisions,
// the "endobj"/"endstream" keyword positions, every indirect object that starts a line and
// the data location of every stream. Parsed values are not kept: each object and trailer
// records the few facts later inspections read, and its value is parsed again on demand.
// All storage is compact so that the index stays small next to the input.

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "document/content_hash.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/syntax_parser.hpp"

namespace vorn {

// One cross-reference section.
struct Revision {
  std::uint64_t offset = 0;
  bool spacing_compliant = true;
  bool eol_compliant = true;
  // Kind of the trailer value (a table's value after "trailer", or a cross-reference
  // stream's dictionary); nothing when there is none. The value itself: `trailer`.
  std::optional<RawValue::Kind> trailer_kind;
  // Where the trailer value is read from.
  std::uint64_t trailer_start = 0;
  std::optional<std::uint64_t> previous;
  std::optional<std::uint64_t> xref_stream;
  // The object numbers the section declares in use, as runs [first, end) in the order they are
  // listed (consecutive numbers extend one run): a table's entries marked "n", a stream's
  // /Index ranges or /Size (object 0, the head of the free list, left out of a stream's).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> declared;

  // How many object numbers the section declares in use, each counted once.
  std::uint64_t object_count() const;

  // Parses the trailer value again from the same input and limits the scan used.
  std::optional<RawValue> trailer(std::string_view bytes, const SafetyLimits& limits) const;
  // A parser at the trailer value with the caps the scan used, for reading it in another way
  // than `trailer` (judging it); nothing when there is no trailer value.
  std::optional<RawParser> trailer_parser(std::string_view bytes, const SafetyLimits& limits) const;

  friend bool operator==(const Revision&, const Revision&) = default;
};

struct RawStreamLocation {
  std::uint64_t data_start = 0;
  std::optional<std::uint64_t> endstream;
  std::optional<std::uint64_t> declared_length;
  friend bool operator==(const RawStreamLocation&, const RawStreamLocation&) = default;
};

// One indirect object as the scan saw it.
struct RawObjectLocation {
  // Kind of the object's value; nothing when it could not be parsed. The value itself:
  // `RawScanIndex::object_value`.
  std::optional<RawValue::Kind> value_kind;
  bool header_valid = false;
  std::optional<RawStreamLocation> stream;
  std::optional<std::uint64_t> endobj;
  // What the implementation-limit checks found in the value as written
  // (`syntax::judge_raw_value`, a value that cannot be parsed too), when the scan judged it as it
  // read it: it does whenever it reads the value over the whole input (before its parse budget
  // is spent). Nothing otherwise: the syntax inspection then reads the value again to judge it.
  std::optional<RawFindings> findings;
  friend bool operator==(const RawObjectLocation&, const RawObjectLocation&) = default;
};

// Unsigned values (mostly offsets), stored in 32 bits while they all fit. Lists are deques:
// they grow in fixed blocks, without the slack and the copies of a doubling vector.
class RawOffsetList {
 public:
  void push_back(std::uint64_t offset);
  std::size_t size() const { return wide_ ? wide_offsets_.size() : narrow_offsets_.size(); }
  std::uint64_t operator[](std::size_t index) const {
    return wide_ ? wide_offsets_[index] : narrow_offsets_[index];
  }
  // For an ascending list: the first offset at or after `start`, or nothing.
  std::optional<std::uint64_t> first_at_or_after(std::uint64_t start) const;
  // The same for searches that mostly ascend: `hint` is the index where the last one ended (0 at
  // first), and a search that moved on by one offset is answered there without a search.
  std::optional<std::uint64_t> first_at_or_after(std::uint64_t start, std::size_t& hint) const;
  // For an ascending list: the index of the first offset at or after `start`.
  std::size_t lower_bound(std::uint64_t start) const;
  std::vector<std::uint64_t> to_vector() const;

 private:
  bool wide_ = false;
  std::deque<std::uint32_t> narrow_offsets_;
  std::deque<std::uint64_t> wide_offsets_;
};

struct RawKeywordPositions {
  RawOffsetList endobj;
  RawOffsetList endstream;
  // "endstream" keywords with a boundary after them but none before: where stream data run
  // straight into the keyword ("...Qendstream"). Such a keyword closes a stream only where the
  // stream's length ends its data (`syntax::closing_endstream`); `endstream` does not hold them.
  RawOffsetList attached_endstream;
  // Starts of the lines that are exactly "xref" (a line ends at every CR and at every LF), found
  // in the same reading: the offset repair walks from each of them.
  RawOffsetList xref_lines;
  std::optional<std::uint64_t> next_endobj(std::uint64_t start) const {
    return endobj.first_at_or_after(start);
  }
  std::optional<std::uint64_t> next_endobj(std::uint64_t start, std::size_t* hint) const {
    return hint != nullptr ? endobj.first_at_or_after(start, *hint)
                           : endobj.first_at_or_after(start);
  }
  std::optional<std::uint64_t> next_endstream(std::uint64_t start) const {
    return endstream.first_at_or_after(start);
  }
  // Whether an attached "endstream" stands at or after `start` and before `end` (anywhere after
  // `start` when there is no `end`).
  bool attached_endstream_before(std::uint64_t start, std::optional<std::uint64_t> end) const {
    const auto found = attached_endstream.first_at_or_after(start);
    return found && (!end || *found < *end);
  }
};

struct RawByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const RawByteRange&, const RawByteRange&) = default;
};

// The data locations of the streams, in the order they were found, stored column by column
// so that even a file made only of tiny streams keeps the index small next to the input:
// data starts in 32 bits while they fit, "endstream" offsets as one byte of distance from the
// data start while it is short, declared lengths only for the streams that have one, no stored
// ranges (each is derived from its location and the input), no order by data start while the
// data starts ascend (the scan finds them so), and no content hashes: a stream's data is read
// only when a lookup by content needs it (`RawStreamLocator`).
class RawStreamIndex {
 public:
  std::size_t size() const { return data_starts_.size(); }
  RawStreamLocation location(std::size_t index) const;
  // The raw data range of the location at `index` (`syntax::raw_stream_range`).
  std::optional<RawByteRange> range(std::size_t index, std::string_view bytes) const;

  // The location recorded with exactly this data start.
  std::optional<RawStreamLocation> location_at(std::uint64_t data_start) const;
  // Indices of the locations whose content has this hash, in insertion order (hashing every
  // location's content).
  std::vector<std::uint32_t> content_hash_indices(std::uint64_t hash, std::string_view bytes) const;
  // The raw location whose data are `content`, skipping claimed data starts: one search of a
  // fresh `RawStreamLocator`.
  std::optional<RawStreamLocation> locate(std::string_view bytes, std::string_view content,
                                          const std::set<std::uint64_t>& claimed) const;

 private:
  friend class RawStreamIndexBuilder;
  friend class RawStreamLocator;
  struct HashEntry {
    std::uint32_t hash;  // the low 32 bits of the content hash
    std::uint32_t index;
    friend auto operator<=>(const HashEntry&, const HashEntry&) = default;
  };
  // The hash of the content of the location at `index`: SipHash-1-3 over its range's bytes.
  std::optional<std::uint64_t> content_hash(std::size_t index, std::string_view bytes) const;
  std::optional<std::uint64_t> declared_length(std::size_t index) const;
  std::optional<std::uint64_t> endstream(std::size_t index) const;
  // The locations that have a range, ordered by (low 32 bits of the content hash, index).
  std::vector<HashEntry> hash_table(std::string_view bytes) const;

  RawOffsetList data_starts_;
  // "endstream" offset less the data start when below kLongEndstream; kNoEndstream for none;
  // kLongEndstream for any other, listed in `long_endstream_indices_` and `long_endstreams_`.
  static constexpr std::uint8_t kLongEndstream = 255;
  static constexpr std::uint8_t kNoEndstream = 254;
  std::deque<std::uint8_t> endstream_codes_;
  std::deque<std::uint32_t> long_endstream_indices_;
  RawOffsetList long_endstreams_;
  // Declared lengths, of the locations listed in `length_indices_` (ascending).
  std::deque<std::uint32_t> length_indices_;
  RawOffsetList lengths_;
  // Indices ordered by data start; empty while the data starts ascend with the index.
  std::deque<std::uint32_t> by_start_;
};

// The lookup of a raw stream by its content over one walk. Within one walk the claimed data
// starts only grow, and whether a raw stream can hold given data does not change, so a
// candidate passed over once for some data is passed over for the same data ever after: each
// distinct content keeps the position where its last search stopped and the next search with
// that content goes on from there. Many streams with equal data thus never rescan the
// candidates that earlier streams claimed. The raw streams' contents are hashed once, at the
// first search. The index and the bytes must outlive the locator, and so must every content
// passed to `locate`.
class RawStreamLocator {
 public:
  RawStreamLocator(const RawStreamIndex& index, std::string_view bytes)
      : index_(index), bytes_(bytes) {}

  // The first raw location, in file order, whose data start with `content` and hold no more
  // than the raw stream's range, whose data start is not in `claimed`, and whose content hash
  // is that of `content`.
  std::optional<RawStreamLocation> locate(std::string_view content,
                                          const std::set<std::uint64_t>& claimed);

 private:
  struct Cursor {
    std::string_view content;
    // The raw streams whose content hash equals this content's, in file order.
    std::vector<std::uint32_t> candidates;
    // Position in `candidates` where the next search with this content starts.
    std::size_t next = 0;
  };
  // The raw streams whose content hash is `hash`, in file order.
  std::vector<std::uint32_t> candidates(std::uint64_t hash);

  const RawStreamIndex& index_;
  std::string_view bytes_;
  std::optional<std::vector<RawStreamIndex::HashEntry>> hashes_;
  std::unordered_map<std::uint64_t, std::vector<Cursor>> cursors_;
};

class RawStreamIndexBuilder {
 public:
  // Records a location unless its data start is known already; the index of the new
  // location, or nothing when it was not recorded.
  std::optional<std::uint32_t> push(const RawStreamLocation& location, std::string_view bytes);
  RawStreamIndex finish() &&;

 private:
  RawStreamIndex index_;
  // Once a data start arrives out of order: every data start with its index.
  std::optional<std::map<std::uint64_t, std::uint32_t>> unordered_starts_;
};

// The indirect objects, keyed by the offset of the line holding the header. A stream
// location that the stream index recorded is kept there and referred to by its index.
class RawObjectTable {
 public:
  // Records (or replaces) the object at `offset`; `stream_index` names the index of the
  // object's stream location in the stream index, when it was recorded there.
  void insert(std::uint64_t offset, const RawObjectLocation& object,
              std::optional<std::uint32_t> stream_index);
  std::optional<RawObjectLocation> at(std::uint64_t offset, const RawStreamIndex& streams) const;
  // The same for lookups that mostly ascend: `hint` is where the last one ended (0 at first),
  // and a lookup of the object after it finds it there without a search.
  std::optional<RawObjectLocation> at(std::uint64_t offset, const RawStreamIndex& streams,
                                      std::size_t& hint) const;
  std::size_t size() const { return entries_.size(); }
  // What a walk over the object headers needs of the `index`th object in offset order: where
  // its header line starts, whether its value was read, and whether it is a stream.
  struct HeaderFacts {
    std::uint64_t offset = 0;
    bool value_read = false;
    bool stream = false;
  };
  HeaderFacts header_facts(std::size_t index) const {
    const Entry& entry = entries_[index];
    return {entry.offset(), entry.kind != kNoValue, entry.stream != kNoStream};
  }
  // The offsets in ascending order.
  std::vector<std::uint64_t> offsets() const;

 private:
  static constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
  static constexpr std::uint32_t kOwnStream = 0x80000000u;  // refers into `own_streams_`
  // "endobj" further from its object than this, or before it, is kept in `far_endobjs_`.
  static constexpr std::uint32_t kFarEndobj = 0xFFFFFFFFu;
  // 16 bytes an object: the offset in 48 bits (an input held in memory is far smaller), and the
  // "endobj" offset as its distance from it.
  struct Entry {
    std::uint32_t offset_low;
    std::uint16_t offset_high;
    std::uint8_t kind;   // kNoValue, otherwise RawValue::Kind + 1
    std::uint8_t flags;  // kHeaderValid | kHasEndobj | kJudged
    std::uint32_t endobj_distance;
    std::uint32_t stream;
    std::uint64_t offset() const { return (std::uint64_t{offset_high} << 32) | offset_low; }
  };
  static_assert(sizeof(Entry) == 16);
  static constexpr std::uint8_t kNoValue = 0;
  static constexpr std::uint8_t kHeaderValid = 1;
  static constexpr std::uint8_t kHasEndobj = 2;
  static constexpr std::uint8_t kJudged = 4;  // the findings are known (see `findings_`)

  std::deque<Entry> entries_;
  std::deque<RawStreamLocation> own_streams_;
  // The findings of the judged objects that have any, by offset (most objects have none).
  std::map<std::uint64_t, RawFindings> findings_;
  // The "endobj" offsets at `kFarEndobj`, by object offset.
  std::map<std::uint64_t, std::uint64_t> far_endobjs_;
};

struct RawScanIndex {
  std::vector<Revision> revisions;
  RawObjectTable objects;
  RawStreamIndex streams;
  std::uint64_t object_header_count = 0;
  RawKeywordPositions keyword_positions;
  // The values held by the first indirect object whose value holds more than
  // `max_object_count` of them (the node budget of its parse); nothing when every value fits.
  std::optional<std::uint64_t> over_budget_value_count;
  // Whether the walk over object headers went from line to line to the end of the input, each
  // value read over the whole input (the parse budget was never spent), without stopping at the
  // object-count limit and without a "stream" keyword outside the walk over headers. Then
  // `objects` holds exactly the header lines that a walk going on after each header line (past
  // the data of a stream) finds, from the same reading of each value.
  bool header_walk_by_lines = false;

  std::optional<RawObjectLocation> object_at(std::uint64_t offset) const {
    return objects.at(offset, streams);
  }
  // The objects the cross-reference sections declare, all revisions together: each object number
  // counts once, however many revisions list it (saturating).
  std::uint64_t declared_object_count() const;
  // Fails with TooManyObjects when the raw object estimate exceeds `max_object_count` (carrying
  // the estimate: the count the revisions declare when it is above the object headers found,
  // told as declared by the cross-reference, else the headers), or else when an indirect
  // object's value holds more than `max_object_count` values (carrying the values it holds):
  // such a value is refused before the reader parses it.
  PdfResult<void> enforce_object_limit(const SafetyLimits& limits) const;
  // Parses the value of the indexed object whose header line starts at `offset` again, as
  // the scan did (same caps, same bytes): nothing when the scan found no value there or no
  // object starts at `offset`.
  std::optional<RawValue> object_value(std::string_view bytes, std::uint64_t offset,
                                       const SafetyLimits& limits) const;
  // A parser at the value of that object, with the same caps, for reading it in another way
  // than `object_value` (judging it); nothing where `object_value` gives nothing for want of an
  // object or a value.
  std::optional<RawParser> object_parser(std::string_view bytes, std::uint64_t offset,
                                         const SafetyLimits& limits) const;
  // Lets go of everything but `streams` (the revisions, the objects and the keyword positions,
  // which take 16 bytes and more an object), for a run whose later steps read only the streams.
  void keep_streams_only();
};

namespace syntax {

class IntegerObjects;

struct StartxrefParts {
  std::uint64_t digits_start = 0;
  std::uint64_t digits_end = 0;
  std::uint64_t offset = 0;
  friend bool operator==(const StartxrefParts&, const StartxrefParts&) = default;
};

struct ObjectHeader {
  std::uint32_t object_number = 0;
  std::uint16_t generation = 0;
  std::uint64_t next_line = 0;  // position after the header line's end of line
  friend bool operator==(const ObjectHeader&, const ObjectHeader&) = default;
};

struct SubsectionHeader {
  std::uint64_t count = 0;
  bool spacing_ok = false;
  std::uint64_t first = 0;  // the first object number (saturated at the largest value)
  friend bool operator==(const SubsectionHeader&, const SubsectionHeader&) = default;
};

struct IndexedObject {
  RawObjectLocation location;
  std::uint64_t resume = 0;  // where the walk continues
  // When the value was refused because it holds more values than the node budget allows: the
  // values it holds (`syntax::count_values`); 0 otherwise.
  std::uint64_t over_budget_values = 0;
};

// The error of one object whose value holds more values than `max_object_count` (an indirect
// object, or an object inside an object stream): the budget of one value's parse, not a count of
// the file's objects.
PdfError object_values_over_budget(const SafetyLimits& limits);

// The decoded data of an object stream (`first` and `count`: its /First and /N): the values
// held by the first object inside whose value holds more than `max_object_count` values,
// counted as the raw scan counts those of an indirect object; nothing when every value fits.
// Each of the `count` offsets of the stream's header is read, in ascending order and once each,
// as the reader reads them; the reading is bounded as that of the raw scan: once the data's
// parse budget is spent, a value is read only up to the next offset.
std::optional<std::uint64_t> object_stream_over_budget_values(std::string_view data,
                                                              std::uint64_t first,
                                                              std::uint64_t count,
                                                              const SafetyLimits& limits);

// Whether the objects of an object stream whose decoded data are `data` (objects from `first` on)
// can hold a value over `max_object_count` at all. Each value counted takes a byte of its own (its
// first byte; a dictionary entry's value the "/" of its key), so no value read from fewer bytes
// than the limit holds more values than the limit: `object_stream_over_budget_values` then reads
// nothing.
bool object_stream_may_hold_too_many_values(std::string_view data, std::uint64_t first,
                                            const SafetyLimits& limits);

PdfResult<RawScanIndex> scan_raw_index(std::string_view bytes, const SafetyLimits& limits);
// The revision walk: fails with `ReferenceDepth` carrying `max_xref_revisions` (told as the
// revisions' bound) when more revisions are pending than it allows.
PdfResult<std::vector<Revision>> inspect_revisions(std::string_view bytes,
                                                   const SafetyLimits& limits);
// Whether a line that is exactly "xref" starts at `position` (lines end at every CR and LF).
bool xref_line_at(std::string_view bytes, std::uint64_t position);
// Every bounded "endobj" and "endstream" and every "xref" line of `bytes`, in one reading.
RawKeywordPositions index_raw_keyword_positions(std::string_view bytes);
void index_raw_objects_and_streams(std::string_view bytes, const SafetyLimits& limits,
                                   RawScanIndex& index);
// Parsing work the scan may spend on values, in bytes read. Values of well-formed objects
// never overlap, so their parsing reads each byte about once; values that run across the
// headers of later objects (an unclosed string or array) would otherwise be read again for
// every such header. Once the budget is spent, each value is read only up to the next object
// header line, so the reads no longer overlap: a value that ends before that line reads as
// usual, and one that runs into it counts as unreadable, as if it had exceeded the node limit.
std::uint64_t value_parse_budget(std::string_view bytes);

// Reads an indirect object header from the parser's position (white space and comments
// before it are skipped) and leaves the parser just after "obj", or where the read stopped.
// True when the header is laid out as one: an object number, one space, a generation
// number, one space, "obj" and an end of line, with `line_start` (where the header is taken
// to begin) at the start of the input or just after an end of line.
bool read_indirect_object_header(RawParser& parser, std::uint64_t line_start);

// `parse_budget`, when given, is charged with the bytes the value parse reads; once it is
// spent the value is read as if the input ended at `value_end` (the start of the next object
// header line), or not at all without it. `endobj_hint`, when given, is the hint of the
// "endobj" searches of a walk that indexes objects in ascending order. A stream's data end at
// `closing_endstream`; `integers`, when given, are the integer objects of `bytes` that a walk
// over many objects shares (otherwise the object reads its own when it needs them).
IndexedObject index_indirect_object(std::string_view bytes, std::uint64_t offset,
                                    std::uint64_t header_next_line,
                                    const RawKeywordPositions& keywords, const SafetyLimits& limits,
                                    std::uint64_t* parse_budget = nullptr,
                                    std::optional<std::uint64_t> value_end = std::nullopt,
                                    std::size_t* endobj_hint = nullptr,
                                    IntegerObjects* integers = nullptr);

std::optional<StartxrefParts> final_startxref_parts(std::string_view bytes);
std::optional<std::uint64_t> final_startxref(std::string_view bytes);
bool bounded_keyword_at(std::string_view bytes, std::uint64_t position, std::string_view keyword);
std::optional<std::uint64_t> find_bounded_keyword(std::string_view bytes, std::string_view keyword,
                                                  std::uint64_t start);
// `RawKeywordPositions::attached_endstream_before` found by reading the bytes. The reading stops
// at the first attached "endstream", so it goes no further than that keyword or `end`.
bool attached_endstream_before(std::string_view bytes, std::uint64_t start,
                               std::optional<std::uint64_t> end);
std::optional<ObjectHeader> indirect_object_header(std::string_view bytes, std::uint64_t position);
std::optional<SubsectionHeader> parse_subsection_header(std::string_view line);
std::optional<std::string> trailer_id(const RawValue& trailer);
std::uint64_t xref_stream_object_count(const RawValue& dictionary);
std::optional<RawByteRange> raw_stream_range(std::string_view bytes,
                                             const RawStreamLocation& location);
std::uint64_t stream_data_end_before_eol(std::string_view bytes, std::uint64_t endstream);

// The /Length entry of a stream dictionary as written: a direct integer from 0 to the largest
// unsigned 64-bit value, or the object number and generation of a reference ("6 0 R").
struct WrittenLength {
  std::optional<std::uint64_t> value;
  std::optional<PdfObjectId> reference;
};
// The /Length entry whose value starts at `entry_start` (`RawValueSketch::entry_starts`), read
// with the given parser caps; nothing of either kind when there is no entry.
WrittenLength written_length(std::string_view bytes, std::optional<std::uint64_t> entry_start,
                             std::uint64_t maximum_depth, std::uint64_t maximum_nodes);

// The values of the indirect objects of some bytes that hold one unsigned integer alone (a header
// line "6 0 obj", then "183" and "endobj": the way writers store a stream's length after its
// data), read after every header line the bytes hold (`indirect_object_header`); of two headers of
// one object the later wins. The bytes are read at the first lookup (bytes never asked about are
// never read); at most `max_objects` values are kept, those of the first objects.
class IntegerObjects {
 public:
  IntegerObjects(std::string_view bytes, std::uint64_t max_objects)
      : bytes_(bytes), max_objects_(max_objects) {}
  std::optional<std::uint64_t> value(PdfObjectId id);

 private:
  struct Entry {
    PdfObjectId id;
    std::uint64_t value;
  };
  void read();
  std::string_view bytes_;
  std::uint64_t max_objects_;
  bool read_ = false;
  std::vector<Entry> entries_;  // ordered by id once read
};

// The position of an "endstream" keyword standing right where `length` bytes of data from
// `data_start` end, followed by a boundary (none is needed before it: the length ends the data);
// nothing when the keyword is not there or the end lies beyond the bytes.
std::optional<std::uint64_t> endstream_at_length(std::string_view bytes, std::uint64_t data_start,
                                                 std::uint64_t length);

// The "endstream" keyword that closes the data of a stream object, starting at `data_start`, whose
// dictionary gives `length`. `next_endstream(start)` is the first bounded "endstream" at or after
// `start`; `attached_before(start, end)` tells whether an attached one (no boundary before it)
// stands at or after `start` and before `end` (an optional end: anywhere without one).
// - A direct length: the "endstream" standing right where the length ends the data, attached or
//   not; else the first bounded one at or after that end; else the first after the data start.
// - Otherwise the first bounded one after the data start. But when the length is a reference and
//   an attached "endstream" comes before that one (or there is none), the data may have run
//   straight into their keyword: when the referenced object holds an integer (`integers`) and an
//   "endstream" stands right where that many bytes end the data, before the bounded one, it
//   closes the stream.
// Elsewhere data may hold the letters, so only a bounded keyword counts.
template <typename NextEndstream, typename AttachedBefore>
std::optional<std::uint64_t> closing_endstream(std::string_view bytes, std::uint64_t data_start,
                                               const WrittenLength& length,
                                               IntegerObjects& integers,
                                               NextEndstream&& next_endstream,
                                               AttachedBefore&& attached_before) {
  if (length.value) {
    if (const auto at_end = endstream_at_length(bytes, data_start, *length.value)) return at_end;
    if (data_start <= std::numeric_limits<std::uint64_t>::max() - *length.value) {
      if (const auto found = next_endstream(data_start + *length.value)) return found;
    }
    return next_endstream(data_start);
  }
  const std::optional<std::uint64_t> first = next_endstream(data_start);
  if (length.reference && attached_before(data_start, first)) {
    if (const auto resolved = integers.value(*length.reference)) {
      const auto at_end = endstream_at_length(bytes, data_start, *resolved);
      if (at_end && (!first || *at_end < *first)) return at_end;
    }
  }
  return first;
}

}  // namespace syntax

}  // namespace vorn
