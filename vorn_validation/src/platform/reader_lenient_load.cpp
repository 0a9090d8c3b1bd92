#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/reader_loader.hpp"
#include "platform/reader_qpdf.hpp"
#include "platform/reader_values.hpp"

// The lenient load: every object the table lists read in rounds while qpdf rebuilds its table,
// by the reader's own parser where it reads the object as qpdf would (streams whose length qpdf
// recovers among them) and through qpdf otherwise, each object keeping the value of its first
// read.
namespace vorn::platform {
namespace {

using qpdf_setup::id_of;
using qpdf_setup::QpdfOwner;

}  // namespace

// The positions that a table gives its objects at file positions, by position and id, made
// at the first question: whether qpdf 12, having found the data of the stream of object `id`
// (header at `header`) to end at `end`, reads them as empty. It does when the object that its
// table puts last before `end` (the first in id order among equals; positions at 0 or before
// do not count) is another one: one placed after the header, or one placed at the header that
// comes before `id`.
class ReaderLoader::RecoveredPositions {
 public:
  bool other_object_between(const Table& table, std::uint64_t header_offset, PdfObjectId id,
                            std::uint64_t header, std::uint64_t end) {
    if (!made_) {
      for (const auto& [og, entry] : table) {
        const auto listed = id_of(og);
        if (entry.getType() != 1 || entry.getOffset() <= 0 || !listed) continue;
        positions_.push_back(
            {static_cast<std::uint64_t>(entry.getOffset()) + header_offset, *listed});
      }
      std::sort(positions_.begin(), positions_.end());
      made_ = true;
    }
    const auto at_header =
        std::lower_bound(positions_.begin(), positions_.end(), Position{header, PdfObjectId{}});
    if (at_header != positions_.end() && at_header->offset == header && at_header->id < id)
      return true;
    const auto after =
        std::upper_bound(positions_.begin(), positions_.end(), header,
                         [](std::uint64_t offset, const Position& p) { return offset < p.offset; });
    return after != positions_.end() && after->offset < end;
  }

 private:
  struct Position {
    std::uint64_t offset = 0;
    PdfObjectId id;
    auto operator<=>(const Position&) const = default;
  };
  std::vector<Position> positions_;
  bool made_ = false;
};

// What qpdf gives a stream of a lenient load whose /Length names `target` (the stream is
// object `stream`), when the table has not been rebuilt and qpdf has read only what `reads`
// holds (in ascending order): the value of an object read already (qpdf keeps the integers it
// read, and reads any other value it released as null), else the object's reading where
// `table` puts it (by the reader's own parser, or from an object stream it read), remembered
// in `lengths`. Null for an object the table lacks. Unknown when qpdf's reading could do more
// than give a value: the stream itself (qpdf then reads the stream as null), a stream whose
// own /Length is indirect (qpdf reads that too), a header elsewhere (a rebuilt table), text
// the parser declines, an object stream it did not read.
values::IndirectLength ReaderLoader::indirect_length(
    values::PlainObjectParser& plain, const Table& table, const std::vector<Read>& reads,
    std::map<PdfObjectId, values::IndirectLength>& lengths, PdfObjectId target,
    PdfObjectId stream) {
  using Length = values::IndirectLength;
  const auto of = [](const PdfObject& value) {
    const auto integer = value.as_integer();
    return integer ? Length{Length::Kind::Integer, *integer} : Length{Length::Kind::NotInteger};
  };
  if (target == stream) return Length{};
  const QPDFObjGen og(static_cast<int>(target.object_number), target.generation);
  const auto read = std::lower_bound(reads.begin(), reads.end(), og,
                                     [](const Read& r, QPDFObjGen key) { return r.og < key; });
  if (read != reads.end() && read->og == og) return of(read->value);
  if (const auto known = lengths.find(target); known != lengths.end()) return known->second;
  const auto listed = std::lower_bound(
      table.begin(), table.end(), og,
      [](const Table::value_type& entry, QPDFObjGen key) { return entry.first < key; });
  Length length;
  if (listed == table.end() || listed->first != og) {
    length.kind = Length::Kind::NotInteger;
  } else if (listed->second.getType() == 1 && listed->second.getOffset() >= 0) {
    length = plain.length_at(
        static_cast<std::uint64_t>(listed->second.getOffset()) + header_offset(), target);
  } else if (listed->second.getType() == 2 && target.generation == 0) {
    if (const PdfObject* member =
            peek_member(listed->second.getObjStreamNumber(), target.object_number))
      length = of(*member);
  }
  lengths.emplace(target, length);
  return length;
}

// A lenient load. Reading an object may make qpdf rebuild the cross-reference table, so every
// object the table lists is read, and the table read again, until it no longer changes (at most
// three rounds); an object keeps the value of its first read, as qpdf keeps it. Once qpdf has
// rebuilt its table (`table_rebuilds_` passed `read_at`, the count when `table` was read), it
// reads every object by the rebuilt one, and an object only the old table lists is no object
// of the document: the round ends there and the next reads the rebuilt table. Each object is
// copied when it is first read and released in qpdf at once, so that qpdf never holds all the
// values of the document beside their copies.
std::optional<ReaderError> ReaderLoader::load_lenient(QpdfOwner& owner, Table table,
                                                      std::uint64_t read_at, QpdfCopy& copy,
                                                      ReaderDocument& document) {
  QPDF& qpdf = *owner.qpdf;
  note_kept_objects(qpdf, copy);
  std::vector<Read> reads;
  const auto read_before = [&reads](std::size_t end, QPDFObjGen og) -> Read* {
    const auto last = reads.begin() + static_cast<std::ptrdiff_t>(end);
    const auto it = std::lower_bound(reads.begin(), last, og,
                                     [](const Read& r, QPDFObjGen key) { return r.og < key; });
    return it != last && it->og == og ? &*it : nullptr;
  };
  // An object that the reader's own parser reads where the table puts it (at an offset, or in
  // an object stream whose objects it all read) is read so by qpdf too, without a warning and
  // without a rebuild of the table: the parser takes it, and qpdf never holds its values.
  values::PlainObjectParser plain(bytes_, names_, options_.view_input);
  plain.count_reads(bytes_read_);
  // The parser reads streams whose length qpdf recovers too: each of qpdf's recoveries walks
  // its whole table, so that a file of many such streams would cost qpdf the square of their
  // number.
  RecoveredPositions positions;
  std::map<PdfObjectId, values::IndirectLength> lengths;
  int round = 0;
  values::LengthRecovery recovery;
  if constexpr (values::kQpdfEmptiesRecoveredStreamsOverObjects) {
    recovery.reads_empty = [&](PdfObjectId id, std::uint64_t header, std::uint64_t end) {
      return positions.other_object_between(table, header_offset(), id, header, end);
    };
  }
  recovery.length_of = [&](PdfObjectId target, PdfObjectId stream) {
    if (round != 0 || table_rebuilds_ != 0) return values::IndirectLength{};
    return indirect_length(plain, table, reads, lengths, target, stream);
  };
  plain.recover_lengths(std::move(recovery));
  const bool parse_plain = options_.parse_plain_objects && !copy.encrypted;
  // Standing in for a strict load: not yet shown to fail (see `strict_fails_at`); still so
  // at the end, every object was read as the strict load reads it.
  bool standing_in = options_.stand_in_for_strict;
  for (; round < 3; ++round) {
    const std::size_t earlier = reads.size();
    positions = {};
    for (const auto& [og, entry] : table) {
      if (table_rebuilds_ != read_at) break;
      if (read_before(earlier, og) != nullptr) continue;
      QpdfRead read;
      std::expected<bool, ReaderError> parsed = false;
      if (parse_plain && entry.getType() == 1) parsed = read_plain(plain, og, entry, read);
      if (parse_plain && entry.getType() == 2) parsed = read_member(og, entry, read);
      if (!parsed) return std::move(parsed.error());
      if (auto error = read_error()) return error;
      if (standing_in && *parsed && plain.recovered_streams() != 0) return strict_not_ruled_out();
      if (!*parsed) {
        if (standing_in) {
          look_at_warnings(qpdf);
          if (!held_warnings_.empty() || table_rebuilds_ != 0) return strict_not_ruled_out();
        }
        if (auto error = read_through_qpdf(qpdf, og, copy, read)) return error;
        if (standing_in && !strict_fails_at(og)) return strict_not_ruled_out();
        standing_in = false;
      }
      reads.push_back({og, std::move(read.value), read.warned, read.too_deep, read.stream_failed});
    }
    std::inplace_merge(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(earlier),
                       reads.end(), [](const Read& a, const Read& b) { return a.og < b.og; });
    const bool rebuilt = table_rebuilds_ != read_at;
    read_at = table_rebuilds_;
    Table again = listed(qpdf.getXRefTable());
    if (!rebuilt && again.size() == table.size()) break;
    table = std::move(again);
    table_entries_ = table.size();
    if (auto refused = check_table_streams(qpdf, table, copy)) return refused;
    if (qpdf_setup::load_size_limit_hit()) return std::nullopt;
  }
  take_warnings(qpdf);
  note_kept_objects(qpdf, copy);
  read_xref(table, document);
  Table().swap(table);
  document.trailer_ = read_trailer(qpdf, document);
  read_decryption(qpdf, document);
  document.objects_.reserve(document.xref_.size());
  for (const XrefEntry& entry : document.xref_) {
    const QPDFObjGen og(static_cast<int>(entry.id().object_number), entry.id().generation);
    QpdfRead read;
    if (Read* earlier = read_before(reads.size(), og)) {
      read.value = std::move(earlier->value);
      read.warned = earlier->warned;
      read.too_deep = earlier->too_deep;
      read.stream_failed = earlier->stream_failed;
    } else if (auto error = read_through_qpdf(qpdf, og, copy, read)) {
      // Listed only by the table of the last round: read now, as the copy always did.
      return error;
    }
    std::optional<PdfObject> object;
    if (auto error = finish_read(read, entry, object)) return error;
    if (object) {
      document.objects_.push_back(entry.id(), std::move(*object));
    } else {
      document.unreadable_.push_back(entry.id());
    }
  }
  document.object_count_ = document.objects_.size();
  // Every object was read as the strict load reads it, without qpdf: the strict load gives this
  // document, once qpdf's strict opening takes its catalog and page tree root.
  if (standing_in && !opens_page_tree(document, document.trailer_)) return strict_not_ruled_out();
  return std::nullopt;
}

}  // namespace vorn::platform
