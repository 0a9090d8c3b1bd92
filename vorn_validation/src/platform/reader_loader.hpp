#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/reader.hpp"
#include "platform/reader_copy.hpp"
#include "platform/reader_input.hpp"
#include "platform/reader_qpdf.hpp"
#include "platform/reader_references.hpp"
#include "platform/reader_table.hpp"
#include "platform/reader_values.hpp"

// The load of one input (`ReaderDocument::load`): qpdf opens the input, and every object its
// cross-reference information lists is read into the reader's values (strict, lenient, or
// reduced to the file structure when the document needs a password); a strict load of a
// plainly written file reads its table without qpdf (platform/reader_table.hpp). One loader
// serves one call and holds all of its state; it is private to platform/reader*.cpp, and each
// group of members below is defined in the file its comment names. Stream decoding is
// platform/reader_decode.cpp.
namespace vorn::platform {

class ReaderLoader {
 public:
  ReaderLoader(std::string_view bytes, const ReaderLoadOptions& options)
      : bytes_(bytes), options_(options), header_(input_text::header_position(bytes)) {
    budget_.limit = bytes.size();
  }

  // The document, or the load's error (reader.cpp).
  std::expected<ReaderDocument, ReaderError> run();

 private:
  // The name qpdf gives the input in its warnings (those of an object stream's data name the
  // stream).
  static constexpr const char* kInputName = "PDF";

  // qpdf's cross-reference table, in ascending order, as qpdf hands it out: a copy of its map,
  // read at once into the document's entries (a strict load) or into a list of half its size
  // that a lenient load holds while it reads the objects (`Table`), and dropped.
  using QpdfTable = std::map<QPDFObjGen, QPDFXRefEntry>;
  using Table = std::vector<std::pair<QPDFObjGen, QPDFXRefEntry>>;

  // What the copy of objects through qpdf needs to know of the document.
  struct QpdfCopy {
    // Objects whose reading raised a warning (qpdf reads an object it cannot parse as null).
    std::set<QPDFObjGen> warned;
    // Objects that qpdf reads again while it reads later objects; they are never released.
    std::set<QPDFObjGen> needed_later;
    std::set<int> checked_streams;
    QPDFObjGen catalog;
    bool encrypted = false;
    // Whether qpdf may still read a stream whose /Length is an indirect integer: until then every
    // integer it read is kept.
    bool streams_ahead = true;
  };

  // An object as qpdf first read it, and what that read told.
  struct QpdfRead {
    PdfObject value;
    bool warned = false;
    bool too_deep = false;
    bool stream_failed = false;
    // The text of the warning that named the object (or of the first), and of a stream failure.
    std::string warning;
    std::string stream_failure;
  };

  // A read of a lenient load, without the texts of its warnings (only a strict load reports
  // them).
  struct Read {
    QPDFObjGen og;
    PdfObject value;
    bool warned = false;
    bool too_deep = false;
    bool stream_failed = false;
  };

  // The file positions of a lenient load's table (reader_lenient_load.cpp).
  class RecoveredPositions;

  // The run, the opening by qpdf, and the documents that need a password (reader.cpp).
  template <typename F>
  std::optional<ReaderError> guarded(F&& body, bool& password);
  std::uint64_t header_offset() const { return header_.value_or(0); }
  void process(QPDF& qpdf, const char* password);
  void open(QPDF& qpdf, const char* password);
  std::optional<ReaderError> load_full(qpdf_setup::QpdfOwner& owner, ReaderDocument& document);
  void read_decryption(QPDF& qpdf, ReaderDocument& document);
  std::optional<ReaderError> load_reduced(QPDF& qpdf, ReaderDocument& document);

  // qpdf's warnings and the bounds on the load's work and on what it holds (reader_bounds.cpp).
  std::vector<QPDFExc> take_warnings(QPDF& qpdf);
  void look_at_warnings(QPDF& qpdf);
  std::optional<ReaderError> nesting_error() const;
  std::optional<ReaderError> hold(const PdfObject& value);
  std::optional<ReaderError> string_bytes_error() const;
  std::optional<ReaderError> recovery_error() const;
  std::uint64_t read_ceiling() const;
  std::optional<ReaderError> read_error() const;
  std::optional<ReaderError> qpdf_work_error() const;
  // Defined for the document's entries and a lenient load's list.
  template <typename Entries>
  std::optional<ReaderError> unwritten_error(const Entries& entries);
  static ReaderError overlapping_streams();

  // The table's entries as the load keeps them, and the trailer (reader_listed_entries.cpp).
  static Table listed(const QpdfTable& copy);
  // Defined for qpdf's map and a lenient load's list.
  template <typename Entries>
  void read_xref(const Entries& table, ReaderDocument& document);
  PdfDictionary read_trailer(QPDF& qpdf, ReaderDocument& document);
  static bool names_xref_stream(const PdfDictionary& trailer);
  // Defined for the document's entries and a lenient load's list.
  template <typename Entries>
  void keep_missing_references(QPDF& qpdf, const Entries& entries);
  static std::optional<PdfObjectId> id_in(const XrefEntry& entry);
  static std::optional<PdfObjectId> id_in(const Table::value_type& entry);
  references::ListedEntry listed_entry(const XrefEntry& entry) const;
  references::ListedEntry listed_entry(const Table::value_type& entry) const;
  std::optional<references::ListedEntry> listed_entry(const XrefTable& entries,
                                                      QPDFObjGen og) const;
  std::optional<references::ListedEntry> listed_entry(const Table& entries, QPDFObjGen og) const;

  // The object streams: their check, and their objects read by the reader's own parser
  // (reader_object_streams.cpp). `check_object_streams` goes through the object streams that
  // the compressed entries of `entries` name (`stream_of` gives an entry's stream, if any) and
  // that `copy` has not checked yet, each once (`check_object_stream`, which says what is done
  // with each); the result is the `Refused` error when the check refused a stream, or the error
  // of a bound the decoding passed.
  template <typename Entries, typename StreamOf>
  std::optional<ReaderError> check_object_streams(QPDF& qpdf, const Entries& entries,
                                                  StreamOf stream_of, bool run_check,
                                                  QpdfCopy& copy) {
    for (const auto& entry : entries) {
      const std::optional<int> number = stream_of(entry);
      if (!number || !copy.checked_streams.insert(*number).second) continue;
      auto checked = check_object_stream(qpdf, *number, run_check, copy);
      if (!checked) return std::move(checked.error());
      if (!*checked) return std::nullopt;
    }
    return std::nullopt;
  }
  std::expected<bool, ReaderError> check_object_stream(QPDF& qpdf, int number, bool run_check,
                                                       QpdfCopy& copy);
  bool plain_members(QPDF& qpdf, QPDFObjectHandle dictionary) const;
  static bool decodes_itself(QPDFObjectHandle filter, QPDFObjectHandle parameters);
  void read_members(int number, std::string_view data, std::int64_t first, std::int64_t count,
                    bool keep);
  std::optional<PdfObject> take_member(const XrefEntry& entry);
  const PdfObject* peek_member(int stream, std::uint32_t number) const;
  static std::optional<int> compressed_stream(const XrefEntry& entry);
  std::optional<ReaderError> check_table_streams(QPDF& qpdf, const Table& table, QpdfCopy& copy);

  // The reading of one object, by the reader's own parser or through qpdf, and what the
  // document gets of it (reader_object_reads.cpp).
  static void note_kept_objects(QPDF& qpdf, QpdfCopy& copy);
  std::optional<ReaderError> read_through_qpdf(QPDF& qpdf, QPDFObjGen og, const QpdfCopy& copy,
                                               QpdfRead& read);
  std::string_view viewable(const QpdfCopy& copy) const;
  std::optional<ReaderError> take_plain(const PdfObject& object);
  std::expected<bool, ReaderError> read_plain(values::PlainObjectParser& plain, QPDFObjGen og,
                                              const QPDFXRefEntry& entry, QpdfRead& read);
  std::expected<bool, ReaderError> read_member(QPDFObjGen og, const QPDFXRefEntry& entry,
                                               QpdfRead& read);
  std::optional<ReaderError> finish_read(QpdfRead& read, const XrefEntry& entry,
                                         std::optional<PdfObject>& object);
  std::optional<ReaderError> try_through_qpdf(QPDF& qpdf, const XrefEntry& entry,
                                              const QpdfCopy& copy);
  std::optional<ReaderError> copy_through_qpdf(QPDF& qpdf, const XrefEntry& entry,
                                               const QpdfCopy& copy,
                                               std::optional<PdfObject>& object);

  // The strict load (reader_strict_load.cpp).
  bool load_plain_table(ReaderDocument& document);
  bool forget_plain_load(ReaderDocument& document);
  static bool plain_trailer(const PdfDictionary& trailer, const plain_table::PlainTable& table);
  static bool opens_page_tree(const ReaderDocument& document, const PdfDictionary& trailer);
  std::optional<ReaderError> load_strict_plainly(qpdf_setup::QpdfOwner& owner, QpdfCopy& copy,
                                                 ReaderDocument& document);
  // The objects the strict load's parser declined: their places among the document's entries
  // (ascending), whether each is a stream declined only for a /Length naming another object, and
  // the value read of each such stream once that length was known (`read_known_lengths`).
  struct LeftToQpdf {
    std::vector<std::size_t> places;
    std::vector<bool> length_named;
    std::vector<std::optional<PdfObject>> known;
  };
  void read_known_lengths(LeftToQpdf& left, const ReaderDocument& document);
  std::optional<ReaderError> copy_left(qpdf_setup::QpdfOwner& owner, QpdfCopy* open_copy,
                                       LeftToQpdf& left, ReaderDocument& document);
  std::optional<ReaderError> copy_left_to_qpdf(QPDF* qpdf, QpdfCopy* copy, LeftToQpdf& left,
                                               ReaderDocument& document);

  // The lenient load (reader_lenient_load.cpp).
  values::IndirectLength indirect_length(values::PlainObjectParser& plain, const Table& table,
                                         const std::vector<Read>& reads,
                                         std::map<PdfObjectId, values::IndirectLength>& lengths,
                                         PdfObjectId target, PdfObjectId stream);
  std::optional<ReaderError> load_lenient(qpdf_setup::QpdfOwner& owner, Table table,
                                          std::uint64_t read_at, QpdfCopy& copy,
                                          ReaderDocument& document);

  // The lenient load standing in for the strict load (reader_stand_in.cpp).
  bool strict_opens_alike(QPDF& qpdf, const Table& table) const;
  bool strict_fails_at(QPDFObjGen og) const;
  static ReaderError strict_not_ruled_out();

  std::string_view bytes_;
  const ReaderLoadOptions& options_;
  std::optional<std::size_t> header_;
  // The first qpdf warning of a value nested too deep (see `nesting_error`).
  std::optional<std::string> nesting_refused_;
  // Whether a qpdf warning told of an allocation that failed (the load ends with
  // `std::bad_alloc`).
  bool allocation_failed_ = false;
  // How often qpdf said it rebuilt its cross-reference table (see `load_lenient`), and what the
  // warning just before the first rebuild names (`QPDFExc::getObject`: "object n g").
  std::uint64_t table_rebuilds_ = 0;
  std::string first_rebuild_cause_;
  // The bytes the reader's own parser read of objects so far (see
  // `ReaderLoadOptions::read_inputs`).
  std::uint64_t bytes_read_ = 0;
  // What qpdf went through to recover stream lengths (see `recovery_error`), and the size of
  // its table as the load last read it.
  std::uint64_t recovery_walks_ = 0;
  std::uint64_t recovery_bytes_ = 0;
  std::uint64_t table_entries_ = 0;
  // The bytes of strings that qpdf read to the end of the input (see `qpdf_work_error`).
  std::uint64_t open_string_bytes_ = 0;
  // qpdf's warnings looked at but not yet taken (see `look_at_warnings`).
  std::vector<QPDFExc> held_warnings_;
  qpdf_copy::StoredDataBudget budget_;
  HeldCost held_;
  // The bytes of the object streams decoded (each once), where held strings may come from.
  std::uint64_t decoded_object_streams_ = 0;
  // Names shared by every value of this load, whichever parser reads it.
  PdfNamePool names_;
  // The objects of the object streams the reader's own parser read, by stream number, and
  // their estimated heap bytes (held within half the ceiling of the values held).
  struct StreamMembers {
    std::vector<values::StreamMember> list;
    std::size_t left = 0;  // not handed out yet
  };
  std::map<int, StreamMembers> members_;
  // The cross-reference table of a plainly written input (platform/reader_table.hpp), if it is
  // one; a strict load that reads it itself moves its entries into the document, and a load
  // through qpdf lets it go once qpdf's table is read.
  std::optional<plain_table::PlainTable> plain_table_;
  // The object numbers each decoded object stream lists, by stream number, when the load counts
  // the entries that name objects written nowhere.
  std::map<int, std::vector<std::uint32_t>> stream_numbers_;
  std::uint64_t held_members_ = 0;
  std::uint64_t members_taken_ = 0;
  // How often `read_through_qpdf` read an object.
  std::uint64_t qpdf_reads_ = 0;
};

}  // namespace vorn::platform
