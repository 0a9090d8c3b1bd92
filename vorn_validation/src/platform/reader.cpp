#include "platform/reader.hpp"

#include <fmt/format.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "base/saturating.hpp"
#include "platform/reader_copy.hpp"
#include "platform/reader_filters.hpp"
#include "platform/reader_input.hpp"
#include "platform/reader_qpdf.hpp"
#include "platform/reader_references.hpp"
#include "platform/reader_table.hpp"
#include "platform/reader_values.hpp"

// The load: qpdf opens the input, and every object its cross-reference information lists is read
// into the reader's values (strict, lenient, or reduced to the file structure when the document
// needs a password); a strict load of a plainly written file reads its table without qpdf
// (platform/reader_table.hpp). Stream decoding is platform/reader_decode.cpp.
namespace vorn::platform {
namespace {

using input_text::header_position;
using input_text::version_text;
using input_text::written_reference;
using qpdf_copy::add_named_objects;
using qpdf_copy::Copier;
using qpdf_copy::filter_sized;
using qpdf_copy::StoredDataBudget;
using qpdf_setup::error_from_exception;
using qpdf_setup::error_of;
using qpdf_setup::has_warning;
using qpdf_setup::id_of;
using qpdf_setup::integer_entry;
using qpdf_setup::LoadScope;
using qpdf_setup::make_qpdf;
using qpdf_setup::QpdfOwner;
using qpdf_setup::rebuilds_xref_table;
using qpdf_setup::refuses_deep_nesting;

// The name qpdf gives the input in its warnings (those of an object stream's data name the
// stream).
constexpr const char* kInputName = "PDF";

}  // namespace

class ReaderLoader {
 public:
  ReaderLoader(std::string_view bytes, const ReaderLoadOptions& options)
      : bytes_(bytes), options_(options), header_(header_position(bytes)) {
    budget_.limit = bytes.size();
  }

  std::expected<ReaderDocument, ReaderError> run() {
    LoadScope scope(options_.max_decoded_stream_size);
    ReaderDocument document;
    document.version_ = version_text(bytes_, header_);
    std::optional<ReaderError> error;
    bool password = false;
    {
      QpdfOwner owner{make_qpdf(options_.strict)};
      error = guarded([&] { return load_full(owner, document); }, password);
    }
    if (password) {
      document = ReaderDocument();
      document.version_ = version_text(bytes_, header_);
      bool again = false;
      QpdfOwner owner{make_qpdf(options_.strict)};
      error = guarded([&] { return load_reduced(*owner.qpdf, document); }, again);
      if (again) {
        error = error_of(ReaderError::Kind::Password,
                         "the document is encrypted and cannot be opened without a password");
      }
    }
    if (scope.size_limit_hit()) {
      return std::unexpected(filters::size_limit_error(scope.cap()));
    }
    // A value nested too deep is the cause of whatever else failed after qpdf dropped it.
    if (auto nesting = nesting_error()) error = std::move(nesting);
    if (error) {
      return std::unexpected(std::move(*error));
    }
    document.members_parsed_ = members_taken_;
    document.index_objects();
    return document;
  }

 private:
  template <typename F>
  std::optional<ReaderError> guarded(F&& body, bool& password) {
    try {
      return body();
    } catch (const QPDFExc& e) {
      if (e.getErrorCode() == qpdf_e_password) {
        password = true;
        return std::nullopt;
      }
      return error_from_exception(e);
    } catch (const std::exception& e) {
      return error_of(ReaderError::Kind::Other, e.what());
    } catch (...) {
      return error_of(ReaderError::Kind::Other, "unknown failure of the PDF library");
    }
  }

  std::uint64_t header_offset() const { return header_.value_or(0); }

  // qpdf's warnings since the last call (those `look_at_warnings` held back first).
  std::vector<QPDFExc> take_warnings(QPDF& qpdf) {
    look_at_warnings(qpdf);
    return std::exchange(held_warnings_, {});
  }

  // Notes what qpdf's new warnings tell (the first of a value nested too deep, each rebuild of
  // the cross-reference table) and holds them for the next `take_warnings`, which gives them to
  // whatever it reads then, as if they had been taken only there.
  void look_at_warnings(QPDF& qpdf) {
    for (auto& warning : qpdf.getWarnings()) {
      if (!nesting_refused_ && refuses_deep_nesting(warning)) nesting_refused_ = warning.what();
      if (rebuilds_xref_table(warning)) {
        if (table_rebuilds_ == 0 && !held_warnings_.empty())
          first_rebuild_cause_ = held_warnings_.back().getObject();
        ++table_rebuilds_;
      }
      const auto work = qpdf_setup::stream_recovery_work(warning, bytes_, header_offset());
      recovery_walks_ += work.table_walks;
      recovery_bytes_ += work.bytes;
      if (warning.getFilename() == kInputName) {
        open_string_bytes_ = saturating_add(
            open_string_bytes_, qpdf_setup::open_string_bytes(warning, bytes_, header_offset()));
      }
      held_warnings_.push_back(std::move(warning));
    }
  }

  // The load's end when a value was nested deeper than `values::kMaxDepth` (qpdf) or than the
  // copy goes: the object holding it would otherwise be read as null or missing.
  std::optional<ReaderError> nesting_error() const {
    if (!nesting_refused_) return std::nullopt;
    return error_of(ReaderError::Kind::NestingTooDeep,
                    fmt::format("a value nests arrays and dictionaries deeper than {} levels: {}",
                                values::kMaxDepth, *nesting_refused_));
  }

  // Counts `value` as held by the document; the `TooManyValues` error once the values held pass
  // both ceilings of the options, the `TooManyStringBytes` error once their strings pass theirs.
  std::optional<ReaderError> hold(const PdfObject& value) {
    if (options_.max_held_values == UINT64_MAX && options_.held_string_inputs == UINT64_MAX)
      return std::nullopt;
    const HeldCost cost = held_cost(value);
    held_.values += cost.values;
    held_.bytes += cost.bytes;
    held_.string_bytes += cost.string_bytes;
    if (auto error = string_bytes_error()) return error;
    if (held_.values <= options_.max_held_values || held_.bytes <= options_.max_held_bytes) {
      return std::nullopt;
    }
    ReaderError error = error_of(ReaderError::Kind::TooManyValues,
                                 fmt::format("the document holds {} values, estimated at {} bytes",
                                             held_.values, held_.bytes));
    error.held_values = held_.values;
    return error;
  }

  // The `TooManyStringBytes` error once the strings held pass their ceiling of the options.
  std::optional<ReaderError> string_bytes_error() const {
    if (options_.held_string_inputs == UINT64_MAX) return std::nullopt;
    const std::uint64_t sources = saturating_add(bytes_.size(), decoded_object_streams_);
    const std::uint64_t limit = saturating_add(
        saturating_multiply(options_.held_string_inputs, sources), options_.held_string_base);
    if (held_.string_bytes <= limit) return std::nullopt;
    ReaderError error = error_of(
        ReaderError::Kind::TooManyStringBytes,
        fmt::format("the document's strings hold {} bytes, over {}", held_.string_bytes, limit));
    error.limit = limit;
    return error;
  }

  // The `RecoveryWork` error once what qpdf went through to recover stream lengths (each walk
  // counted at the size of the table the load last read) passes the ceiling of the options.
  std::optional<ReaderError> recovery_error() const {
    constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
    if (options_.max_recovery_work == kAll) return std::nullopt;
    const std::uint64_t walked = table_entries_ != 0 && recovery_walks_ > kAll / table_entries_
                                     ? kAll
                                     : recovery_walks_ * table_entries_;
    const std::uint64_t work = walked > kAll - recovery_bytes_ ? kAll : walked + recovery_bytes_;
    if (work <= options_.max_recovery_work) return std::nullopt;
    return error_of(ReaderError::Kind::RecoveryWork,
                    fmt::format("qpdf went through {} cross-reference entries and bytes to "
                                "recover the lengths of streams",
                                work));
  }

  // The ceiling of the options on the bytes the reader's own parser reads of objects, with the
  // object streams decoded so far.
  std::uint64_t read_ceiling() const {
    const std::uint64_t sources = saturating_add(bytes_.size(), decoded_object_streams_);
    return saturating_add(saturating_multiply(options_.read_inputs, sources), options_.read_base);
  }

  // The `TooManyBytesRead` error once the bytes the reader's own parser read of objects pass
  // their ceiling of the options.
  std::optional<ReaderError> read_error() const {
    if (options_.read_inputs == UINT64_MAX) return std::nullopt;
    const std::uint64_t limit = read_ceiling();
    if (bytes_read_ <= limit) return std::nullopt;
    ReaderError error = error_of(ReaderError::Kind::TooManyBytesRead,
                                 fmt::format("the reader read {} bytes of objects, over {}",
                                             bytes_read_, limit));
    error.limit = limit;
    return error;
  }

  // The error of the first bound on qpdf's work that its work so far passed, if any.
  std::optional<ReaderError> qpdf_work_error() const {
    if (auto error = read_error()) return error;
    if (auto error = recovery_error()) return error;
    if (open_string_bytes_ <= options_.max_open_string_bytes) return std::nullopt;
    return error_of(ReaderError::Kind::OpenStrings,
                    fmt::format("qpdf read {} bytes of strings left open to the end of the input",
                                open_string_bytes_));
  }

  // The `UnwrittenEntries` error when more of the in-use `entries` (the document's, or a lenient
  // load's list) than the options allow name objects written nowhere (see
  // `ReaderLoadOptions::max_unwritten_entries`). The input is searched for headers only when the
  // entries whose place holds no header of theirs are that many.
  template <typename Entries>
  std::optional<ReaderError> unwritten_error(const Entries& entries) {
    const std::uint64_t ceiling = options_.max_unwritten_entries;
    if (ceiling == UINT64_MAX) return std::nullopt;
    values::PlainObjectParser plain(bytes_, names_);
    std::vector<PdfObjectId> misplaced;
    for (const auto& entry : entries) {
      const auto id = id_in(entry);
      if (!id) continue;
      const references::ListedEntry listed = listed_entry(entry);
      if (!listed.compressed) {
        if (!plain.names_object_at(listed.position, *id)) misplaced.push_back(*id);
        continue;
      }
      const auto numbers = stream_numbers_.find(listed.object_stream);
      if (numbers != stream_numbers_.end() &&
          !std::binary_search(numbers->second.begin(), numbers->second.end(), id->object_number))
        misplaced.push_back(*id);
    }
    if (misplaced.size() <= ceiling) return std::nullopt;
    std::vector<PdfObjectId> written;
    const auto header = [&](std::uint64_t number, std::uint64_t generation) {
      written.push_back({static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation)});
    };
    input_text::for_each_identity(bytes_, [](std::uint64_t, std::uint64_t) {}, header);
    std::sort(written.begin(), written.end());
    const auto nowhere = std::count_if(misplaced.begin(), misplaced.end(), [&](PdfObjectId id) {
      return !std::binary_search(written.begin(), written.end(), id);
    });
    if (static_cast<std::uint64_t>(nowhere) <= ceiling) return std::nullopt;
    ReaderError error = error_of(
        ReaderError::Kind::UnwrittenEntries,
        fmt::format("{} cross-reference entries in use name objects written nowhere", nowhere));
    error.limit = ceiling;
    return error;
  }

  static ReaderError overlapping_streams() {
    return error_of(ReaderError::Kind::Damaged,
                    "the data of the streams overlaps: together it is longer than the input");
  }

  void process(QPDF& qpdf, const char* password) {
    qpdf.processMemoryFile(kInputName, bytes_.data(), bytes_.size(), password);
  }

  // qpdf's cross-reference table, in ascending order, as qpdf hands it out: a copy of its map,
  // read at once into the document's entries (a strict load) or into a list of half its size
  // that a lenient load holds while it reads the objects (`Table`), and dropped.
  using QpdfTable = std::map<QPDFObjGen, QPDFXRefEntry>;
  using Table = std::vector<std::pair<QPDFObjGen, QPDFXRefEntry>>;

  static Table listed(const QpdfTable& copy) {
    Table table;
    table.reserve(copy.size());
    for (const auto& entry : copy) table.push_back(entry);
    return table;
  }

  template <typename Entries>
  void read_xref(const Entries& table, ReaderDocument& document) {
    document.xref_.clear();
    document.xref_.reserve(table.size());
    for (const auto& [og, entry] : table) {
      const auto id = id_of(og);
      if (!id) continue;
      if (entry.getType() == 2) {
        document.xref_.push_back(XrefEntry::compressed(
            *id, static_cast<std::uint32_t>(std::max(entry.getObjStreamNumber(), 0)),
            static_cast<std::uint32_t>(std::max(entry.getObjStreamIndex(), 0))));
      } else {
        document.xref_.push_back(XrefEntry::in_use(
            *id, static_cast<std::uint64_t>(std::max<qpdf_offset_t>(entry.getOffset(), 0)) +
                     header_offset()));
      }
    }
  }

  PdfDictionary read_trailer(QPDF& qpdf, ReaderDocument& document) {
    Copier copier(header_offset(), budget_, names_);
    QPDFObjectHandle trailer = qpdf.getTrailer();
    PdfDictionary dictionary;
    if (trailer.isDictionary()) {
      dictionary = copier.copy_dictionary(trailer, 0);
    }
    document.has_xref_stream_ = names_xref_stream(dictionary);
    return dictionary;
  }

  static bool names_xref_stream(const PdfDictionary& trailer) {
    const PdfObject* type = trailer.find("Type");
    return type != nullptr && type->as_name() != nullptr && *type->as_name() == "XRef";
  }

  // A strict load of a plainly written file (see platform/reader_table.hpp) whose trailer and
  // objects the reader's own parser all reads, and whose catalog and page tree root are
  // dictionaries, as qpdf requires on opening: the document is read without qpdf, as qpdf would
  // read it. False, with nothing kept of the attempt but the count of bytes it read
  // (`bytes_read_`), when anything else holds or that count passes its ceiling: the load is then
  // qpdf's (and ends at once in the second case).
  bool load_plain_table(ReaderDocument& document) {
    if (!options_.strict || !options_.parse_plain_objects || header_offset() != 0) return false;
    auto& table = plain_table_;
    if (!table) return false;
    values::PlainObjectParser plain(bytes_, names_, options_.view_input);
    plain.count_reads(bytes_read_);
    const auto trailer = plain.parse_trailer(table->trailer_start);
    if (!trailer || !plain_trailer(*trailer->as_dictionary(), *table)) return false;
    document.xref_ = std::move(table->entries);
    document.objects_.reserve(document.xref_.size());
    for (const XrefEntry& entry : document.xref_) {
      auto object = plain.parse(entry.offset(), entry.id());
      if (!object || take_plain(*object) || read_error()) return forget_plain_load(document);
      document.objects_.push_back({entry.id(), std::move(*object)});
    }
    if (!opens_page_tree(document, *trailer->as_dictionary())) return forget_plain_load(document);
    document.trailer_ = *trailer->as_dictionary();
    document.has_xref_stream_ = names_xref_stream(document.trailer_);
    document.object_count_ = document.objects_.size();
    document.table_read_plainly_ = true;
    return true;
  }

  bool forget_plain_load(ReaderDocument& document) {
    document.objects_ = {};
    plain_table_->entries = std::exchange(document.xref_, {});
    budget_.used = 0;
    held_ = {};
    return false;
  }

  // Whether qpdf takes `trailer` as it stands for the table: it names no earlier section, no
  // cross-reference stream and no encryption; its /Size is a direct integer one past the
  // highest object (so that no qpdf version doubts the table); /Root is a reference; every
  // reference it holds, directly or in a direct array, names a listed object (a qpdf version
  // may read others as null), and it holds no other nested value.
  static bool plain_trailer(const PdfDictionary& trailer, const plain_table::PlainTable& table) {
    for (const char* key : {"Prev", "XRefStm", "Encrypt"})
      if (trailer.find(key) != nullptr) return false;
    const PdfObject* size = trailer.find("Size");
    if (size == nullptr || size->as_integer() != std::int64_t{table.highest_object} + 1)
      return false;
    const PdfObject* root = trailer.find("Root");
    if (root == nullptr || !root->as_reference()) return false;
    const auto listed = [&](const PdfObject& value) {
      const auto id = value.as_reference();
      if (!id) return value.as_array() == nullptr && value.as_dictionary() == nullptr &&
                      value.as_stream() == nullptr;
      const auto it = std::lower_bound(
          table.entries.begin(), table.entries.end(), *id,
          [](const XrefEntry& entry, PdfObjectId key) { return entry.id() < key; });
      return it != table.entries.end() && it->id() == *id;
    };
    for (const auto& entry : trailer.entries()) {
      if (const PdfArray* array = entry.value.as_array()) {
        if (!std::all_of(array->begin(), array->end(), listed)) return false;
      } else if (!listed(entry.value)) {
        return false;
      }
    }
    return true;
  }

  // Whether the trailer's /Root is a reference to a dictionary whose /Pages is one, directly or
  // by reference.
  static bool opens_page_tree(const ReaderDocument& document, const PdfDictionary& trailer) {
    const PdfObject* reference = trailer.find("Root");
    if (reference == nullptr || !reference->as_reference()) return false;
    const PdfObject* root = document.find(*reference->as_reference());
    const PdfDictionary* catalog = root != nullptr ? root->as_dictionary() : nullptr;
    const PdfObject* pages = catalog != nullptr ? catalog->find("Pages") : nullptr;
    if (pages != nullptr && pages->as_reference()) pages = document.find(*pages->as_reference());
    return pages != nullptr && pages->as_dictionary() != nullptr;
  }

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

  // Goes through the object streams that the compressed entries of `entries` name and that
  // `copy` has not checked yet: when `run_check` is set, each is decoded before qpdf parses any
  // object in it, handed to the caller's check and, where `plain_members` allows, its objects
  // are read by the reader's own parser (`take_member`); it and the objects its dictionary names
  // go into `needed_later`, since qpdf reads them again when it parses the objects inside. An
  // object stream whose own reading raised a warning goes into `warned`. The result is the
  // `Refused` error when the check refused a stream.
  template <typename Entries, typename StreamOf>
  std::optional<ReaderError> check_object_streams(QPDF& qpdf, const Entries& entries,
                                                  StreamOf stream_of, bool run_check,
                                                  QpdfCopy& copy) {
    for (const auto& entry : entries) {
      const std::optional<int> number = stream_of(entry);
      if (!number || !copy.checked_streams.insert(*number).second) continue;
      const QPDFObjGen stream_og(*number, 0);
      copy.needed_later.insert(stream_og);
      QPDFObjectHandle stream = qpdf.getObject(stream_og);
      const bool stream_warned = !take_warnings(qpdf).empty();
      if (auto error = qpdf_work_error()) return error;
      if (stream_warned) copy.warned.insert(stream_og);
      if (!stream.isStream()) continue;
      QPDFObjectHandle dictionary = stream.getDict();
      for (auto& [key, value] : dictionary.getDictAsMap())
        add_named_objects(value, copy.needed_later);
      // A lenient load leaves the objects of a stream it read with a warning to qpdf.
      const bool plain = run_check && plain_members(qpdf, dictionary) &&
                         (options_.strict || !stream_warned);
      // The strings held count against the decoded data, so a ceiling on them decodes it too;
      // so does one on the bytes read, which counts what qpdf would read of the members.
      const bool reads_counted = options_.read_inputs != UINT64_MAX;
      // A ceiling on entries naming objects written nowhere asks what each stream holds.
      const bool listed = options_.max_unwritten_entries != UINT64_MAX;
      const bool counted = options_.held_string_inputs != UINT64_MAX || reads_counted || listed;
      if (!run_check || (!options_.check_object_stream && !plain && !counted)) continue;
      std::shared_ptr<Buffer> data;
      try {
        data = stream.getStreamData(qpdf_dl_generalized);
      } catch (const std::exception&) {
        take_warnings(qpdf);
        continue;  // reading the objects inside reports the failure
      }
      take_warnings(qpdf);
      if (qpdf_setup::load_size_limit_hit()) return std::nullopt;
      const auto count = [&](const char* key) {
        return static_cast<std::uint64_t>(
            std::max<std::int64_t>(integer_entry(dictionary, key, 0), 0));
      };
      const std::string_view text(reinterpret_cast<const char*>(data->getBuffer()),
                                  data->getSize());
      decoded_object_streams_ = saturating_add(decoded_object_streams_, text.size());
      if (options_.check_object_stream &&
          !options_.check_object_stream(text, count("/First"), count("/N"))) {
        return error_of(ReaderError::Kind::Refused,
                        fmt::format("object stream {} 0 was refused", *number));
      }
      if (listed) {
        if (auto numbers = values::object_stream_numbers(text, count("/N")))
          stream_numbers_.emplace(*number, std::move(*numbers));
      }
      if (plain || reads_counted)
        read_members(*number, text, integer_entry(dictionary, "/First", -1),
                     integer_entry(dictionary, "/N", -1), plain);
      if (auto error = read_error()) return error;
    }
    return std::nullopt;
  }

  // Whether the objects of an object stream may be read by the reader's own parser from its
  // data as decoded here: in a load of a document that is not encrypted, from a stream whose
  // dictionary says /Type /ObjStm, has direct integers /N and /First and filters that the
  // reader decodes itself (`decodes_itself`). qpdf decodes those filters with the reader's
  // decoders (registered with it), from the same dictionary, so the check decoded exactly what
  // qpdf parses; a stream whose decoding fails is left to qpdf.
  bool plain_members(QPDF& qpdf, QPDFObjectHandle dictionary) const {
    if (!options_.parse_plain_objects || qpdf.isEncrypted()) return false;
    if (held_members_ > options_.max_held_bytes / 2) return false;
    const auto direct_integer = [&](const char* key) {
      QPDFObjectHandle value = dictionary.getKey(key);
      return !value.isIndirect() && value.isInteger();
    };
    QPDFObjectHandle type = dictionary.getKey("/Type");
    if (type.isIndirect() || !type.isNameAndEquals("/ObjStm")) return false;
    if (!direct_integer("/N") || !direct_integer("/First")) return false;
    return decodes_itself(dictionary.getKey("/Filter"), dictionary.getKey("/DecodeParms"));
  }

  // Whether `filter` is absent, or a direct name or direct array of names of filters that the
  // reader registers with qpdf (Flate, LZW, ASCIIHex, ASCII85, RunLength, Brotli, each with its
  // standard abbreviation), with `parameters` absent or direct (a dictionary, an array of
  // dictionaries and nulls, or null): nothing that qpdf would resolve while it sets them up.
  static bool decodes_itself(QPDFObjectHandle filter, QPDFObjectHandle parameters) {
    const auto own = [](QPDFObjectHandle name) {
      if (name.isIndirect() || !name.isName()) return false;
      const auto kind = filters::filter_from_name(std::string_view(name.getName()).substr(1));
      return kind != filters::Filter::Crypt && kind != filters::Filter::Image &&
             kind != filters::Filter::Unknown;
    };
    const auto direct_parameters = [](QPDFObjectHandle value) {
      return !value.isIndirect() && (value.isNull() || value.isDictionary());
    };
    if (filter.isIndirect() || parameters.isIndirect()) return false;
    if (parameters.isArray()) {
      for (int i = 0; i < parameters.getArrayNItems(); ++i) {
        if (!direct_parameters(parameters.getArrayItem(i))) return false;
      }
    } else if (!direct_parameters(parameters)) {
      return false;
    }
    if (parameters.isDictionary()) {
      for (const auto& key : parameters.getKeys()) {
        if (parameters.getKey(key).isIndirect()) return false;
      }
    }
    if (filter.isNull()) return true;
    if (!filter.isArray()) return own(filter);
    for (int i = 0; i < filter.getArrayNItems(); ++i) {
      if (!own(filter.getArrayItem(i))) return false;
    }
    return true;
  }

  // Reads the objects of object stream `number` from its decoded `data` (`first`, `count`: its
  // /First and /N) with the reader's own parser, for `take_member` when `keep` is set; nothing is
  // kept when the parser declines any of them. When the load counts the bytes read, the reading
  // of every member is counted first, as qpdf reads them all at once: a stream whose members
  // stand inside one another's strings ends the load before qpdf reads them.
  void read_members(int number, std::string_view data, std::int64_t first, std::int64_t count,
                    bool keep) {
    if (first < 0 || count < 0) return;
    values::MemberReads reads;
    if (options_.read_inputs != UINT64_MAX) reads = {&bytes_read_, read_ceiling()};
    auto members = values::parse_object_stream(data, static_cast<std::uint64_t>(first),
                                               static_cast<std::uint64_t>(count),
                                               static_cast<std::uint32_t>(number), names_, reads);
    if (!members || !keep) return;
    for (const auto& member : *members) held_members_ += held_cost(member.value).bytes;
    const std::size_t left = members->size();
    members_.emplace(number, StreamMembers{std::move(*members), left});
  }

  // The value of the object in an object stream that `entry` names, when the reader's own
  // parser read that stream; it is handed out once, and the stream's list goes with its last.
  std::optional<PdfObject> take_member(const XrefEntry& entry) {
    const PdfObjectId id = entry.id();
    if (entry.kind() != XrefEntry::Kind::Compressed || id.generation != 0) return std::nullopt;
    const auto stream = members_.find(static_cast<int>(entry.object_stream()));
    if (stream == members_.end()) return std::nullopt;
    auto& list = stream->second.list;
    const auto it = std::lower_bound(
        list.begin(), list.end(), id.object_number,
        [](const values::StreamMember& m, std::uint32_t key) { return m.number < key; });
    if (it == list.end() || it->number != id.object_number || it->value.is_null())
      return std::nullopt;
    ++members_taken_;
    PdfObject value = std::exchange(it->value, PdfObject::null());
    if (--stream->second.left == 0) members_.erase(stream);
    return value;
  }

  // The value of object `number` of object stream `stream` when the reader's own parser read
  // that stream and has not handed it out yet.
  const PdfObject* peek_member(int stream, std::uint32_t number) const {
    const auto read = members_.find(stream);
    if (read == members_.end()) return nullptr;
    const auto& list = read->second.list;
    const auto it = std::lower_bound(
        list.begin(), list.end(), number,
        [](const values::StreamMember& m, std::uint32_t key) { return m.number < key; });
    return it != list.end() && it->number == number && !it->value.is_null() ? &it->value
                                                                            : nullptr;
  }

  // The object stream of a compressed entry.
  static std::optional<int> compressed_stream(const XrefEntry& entry) {
    if (entry.kind() != XrefEntry::Kind::Compressed) return std::nullopt;
    return static_cast<int>(entry.object_stream());
  }

  std::optional<ReaderError> check_table_streams(QPDF& qpdf, const Table& table, QpdfCopy& copy) {
    return check_object_streams(
        qpdf, table,
        [](const Table::value_type& e) -> std::optional<int> {
          if (e.second.getType() != 2) return std::nullopt;
          return e.second.getObjStreamNumber();
        },
        true, copy);
  }

  // Opens the input with qpdf and looks at the warnings of the opening (a table rebuilt while
  // qpdf opened the file is the one read afterwards).
  void open(QPDF& qpdf, const char* password) {
    process(qpdf, password);
    look_at_warnings(qpdf);
  }

  // Keeps the references to missing objects (see reader_references.hpp) right after the file is
  // opened, reading qpdf's table from the entries the load keeps of it (`entries`, ascending:
  // the document's own entries or a lenient load's list).
  template <typename Entries>
  void keep_missing_references(QPDF& qpdf, const Entries& entries) {
    if constexpr (references::kQpdfDropsMissingReferences) {
      references::ListedTable table;
      table.find = [&](QPDFObjGen og) { return listed_entry(entries, og); };
      for (const auto& entry : entries) {
        if (const auto listed = listed_entry(entry); listed.compressed)
          table.object_streams.push_back(listed.object_stream);
      }
      std::sort(table.object_streams.begin(), table.object_streams.end());
      table.object_streams.erase(
          std::unique(table.object_streams.begin(), table.object_streams.end()),
          table.object_streams.end());
      references::keep_missing_references(qpdf, bytes_, table);
    }
  }

  // The id of an entry of the document's or of a lenient load's list, when the reader keeps it.
  static std::optional<PdfObjectId> id_in(const XrefEntry& entry) { return entry.id(); }
  static std::optional<PdfObjectId> id_in(const Table::value_type& entry) {
    return id_of(entry.first);
  }

  references::ListedEntry listed_entry(const XrefEntry& entry) const {
    if (entry.kind() == XrefEntry::Kind::Compressed)
      return {true, 0, static_cast<int>(entry.object_stream())};
    return {false, entry.offset(), 0};
  }
  references::ListedEntry listed_entry(const Table::value_type& entry) const {
    if (entry.second.getType() == 2) return {true, 0, entry.second.getObjStreamNumber()};
    return {false, static_cast<std::uint64_t>(entry.second.getOffset()) + header_offset(), 0};
  }
  std::optional<references::ListedEntry> listed_entry(const std::vector<XrefEntry>& entries,
                                                      QPDFObjGen og) const {
    const auto id = id_of(og);
    if (!id) return std::nullopt;
    const auto it = std::lower_bound(
        entries.begin(), entries.end(), *id,
        [](const XrefEntry& entry, PdfObjectId key) { return entry.id() < key; });
    if (it == entries.end() || it->id() != *id) return std::nullopt;
    return listed_entry(*it);
  }
  std::optional<references::ListedEntry> listed_entry(const Table& entries, QPDFObjGen og) const {
    const auto it = std::lower_bound(
        entries.begin(), entries.end(), og,
        [](const Table::value_type& entry, QPDFObjGen key) { return entry.first < key; });
    if (it == entries.end() || it->first != og) return std::nullopt;
    return listed_entry(*it);
  }

  // What the copy through qpdf keeps of the catalog and the encryption dictionary. Once copied,
  // an object's value in qpdf is only needed again if qpdf itself reads it while reading a later
  // object, and each copied value is released at once, so that qpdf's values and the copy are
  // not both held in full. Kept are: the object streams and the values their dictionaries name
  // (the objects inside are parsed from them), integers while qpdf may still read a stream (its
  // length may be an indirect integer; see `QpdfCopy::streams_ahead`), the encryption
  // dictionary and the values it names (the encryption state is read from it at the end) and,
  // in an encrypted document, the values small enough to be a later stream's filter
  // description, which decrypting its data reads. The catalog is never
  // released: newer qpdf versions look up the catalog's /Metadata entry whenever they read a
  // stream's data, and fail if the catalog is gone by then.
  static void note_kept_objects(QPDF& qpdf, QpdfCopy& copy) {
    copy.encrypted = qpdf.isEncrypted();
    if (QPDFObjectHandle trailer = qpdf.getTrailer(); trailer.isDictionary()) {
      copy.catalog = trailer.getKey("/Root").getObjGen();
      if (copy.encrypted) {
        QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
        add_named_objects(encrypt, copy.needed_later);
        if (encrypt.isDictionary()) {
          for (auto& [key, value] : encrypt.getDictAsMap())
            add_named_objects(value, copy.needed_later);
        }
      }
    }
  }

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

  // Reads the object `og` through qpdf and copies it, then releases qpdf's value unless qpdf may
  // read it again (see `note_kept_objects`). Errors: overlapping stream data; a stream over the
  // cap gives an error that `run` replaces by the size-limit error.
  std::optional<ReaderError> read_through_qpdf(QPDF& qpdf, QPDFObjGen og, const QpdfCopy& copy,
                                               QpdfRead& read) {
    Copier copier(header_offset(), budget_, names_, viewable(copy));
    read.value = copier.copy_top(qpdf.getObject(og));
    if (qpdf_setup::load_size_limit_hit()) return error_of(ReaderError::Kind::Other, "size limit");
    if (budget_.exceeded) return overlapping_streams();
    if (auto error = hold(read.value)) return error;
    read.warned = has_warning(take_warnings(qpdf), read.warning) || copy.warned.contains(og);
    if (auto error = qpdf_work_error()) return error;
    if (copier.too_deep && !nesting_refused_)
      nesting_refused_ = fmt::format("object {} {}", og.getObj(), og.getGen());
    if (auto error = nesting_error()) return error;
    read.too_deep = copier.too_deep;
    read.stream_failed = copier.stream_failed;
    read.stream_failure = std::move(copier.stream_failure);
    if ((!copy.streams_ahead || !read.value.as_integer()) && og != copy.catalog &&
        !copy.needed_later.contains(og) && !(copy.encrypted && filter_sized(read.value))) {
      qpdf.replaceObject(og, QPDFObjectHandle::newNull());
    }
    return std::nullopt;
  }

  // The input where the copy may view stream data in it: a load asked to view its input, of a
  // document that is not encrypted (decrypted data stands nowhere in the input).
  std::string_view viewable(const QpdfCopy& copy) const {
    return options_.view_input && !copy.encrypted ? bytes_ : std::string_view();
  }

  // Counts an object the reader's own parser read against the stored-data budget and the held
  // values (the copy through qpdf counts its objects itself).
  std::optional<ReaderError> take_plain(const PdfObject& object) {
    if (const PdfStream* stream = object.as_stream()) {
      budget_.used += stream->data().size();
      if (budget_.used > budget_.limit) return overlapping_streams();
    }
    return hold(object);
  }

  // Reads the object `og` that the cross-reference table puts at `entry` with the reader's own
  // parser into `read`: whether the parser took it.
  std::expected<bool, ReaderError> read_plain(values::PlainObjectParser& plain, QPDFObjGen og,
                                              const QPDFXRefEntry& entry, QpdfRead& read) {
    const auto id = id_of(og);
    if (!id || entry.getOffset() < 0) return false;
    auto object = plain.parse(static_cast<std::uint64_t>(entry.getOffset()) + header_offset(), *id);
    if (!object) return false;
    if (auto error = take_plain(*object)) return std::unexpected(std::move(*error));
    read.value = std::move(*object);
    return true;
  }

  // Reads the object `og` that the cross-reference table puts in an object stream at `entry`
  // from what the reader's own parser read of that stream (`take_member`) into `read`: whether
  // it was there.
  std::expected<bool, ReaderError> read_member(QPDFObjGen og, const QPDFXRefEntry& entry,
                                               QpdfRead& read) {
    const auto id = id_of(og);
    if (!id || entry.getObjStreamNumber() < 0) return false;
    auto object = take_member(
        XrefEntry::compressed(*id, static_cast<std::uint32_t>(entry.getObjStreamNumber()), 0));
    if (!object) return false;
    if (auto error = take_plain(*object)) return std::unexpected(std::move(*error));
    read.value = std::move(*object);
    return true;
  }

  // What a read gives the document for `entry`: the value in `object`, or nothing when the
  // object is unreadable in a lenient load (the object is then missing). In a strict load an
  // unreadable object or stream is the `InvalidIndirectObject` error.
  std::optional<ReaderError> finish_read(QpdfRead& read, const XrefEntry& entry,
                                         std::optional<PdfObject>& object) {
    // qpdf reads an object it cannot parse where its entry points as null, with a warning.
    // Warnings of a readable object (junk before "endobj", a lone CR after "stream") do not
    // make it unreadable.
    const bool unreadable = (read.warned && read.value.is_null()) || read.too_deep;
    if (options_.strict && (unreadable || read.stream_failed)) {
      ReaderError error = unreadable_object_error(entry.id());
      if (!unreadable) {
        error.message = fmt::format("object {} {}: {}", entry.id().object_number,
                                    entry.id().generation, read.stream_failure);
      } else if (!read.warning.empty()) {
        error.message = std::move(read.warning);
      }
      return error;
    }
    // Unreadable even with recovery: the object is missing (`ReaderDocument::unreadable`).
    if (unreadable) return std::nullopt;
    if (read.warned && read.value.as_integer() && entry.kind() == XrefEntry::Kind::InUse) {
      if (const auto reference = written_reference(bytes_, entry.offset())) {
        read.value = PdfObject::reference(*reference);
      }
    }
    object = std::move(read.value);
    return std::nullopt;
  }

  // The error of reading `entry` through qpdf, if any; a read that succeeds leaves nothing
  // behind (it is not counted as held: the object is read again).
  std::optional<ReaderError> try_through_qpdf(QPDF& qpdf, const XrefEntry& entry,
                                              const QpdfCopy& copy) {
    const HeldCost held = held_;
    const std::uint64_t stored = budget_.used;
    std::optional<PdfObject> object;
    if (auto error = copy_through_qpdf(qpdf, entry, copy, object)) return error;
    held_ = held;
    budget_.used = stored;
    return std::nullopt;
  }

  // Reads the object of `entry` through qpdf and gives it to the document (`finish_read`).
  std::optional<ReaderError> copy_through_qpdf(QPDF& qpdf, const XrefEntry& entry,
                                               const QpdfCopy& copy,
                                               std::optional<PdfObject>& object) {
    const QPDFObjGen og(static_cast<int>(entry.id().object_number), entry.id().generation);
    QpdfRead read;
    if (auto error = read_through_qpdf(qpdf, og, copy, read)) return error;
    return finish_read(read, entry, object);
  }

  std::optional<ReaderError> load_full(QpdfOwner& owner, ReaderDocument& document) {
    plain_table_ = plain_table::read_plain_table(bytes_);
    if (load_plain_table(document)) return std::nullopt;
    // A plainly written table is the table qpdf reads: its entries are looked at before qpdf
    // opens the input.
    if (plain_table_) {
      if (auto error = unwritten_error(plain_table_->entries)) return error;
    }
    open(*owner.qpdf, nullptr);
    QpdfCopy copy;
    const std::uint64_t read_at = table_rebuilds_;
    QpdfTable copied = owner.qpdf->getXRefTable();
    table_entries_ = copied.size();
    if (auto error = qpdf_work_error()) return error;
    if (!options_.strict) {
      Table table = listed(copied);
      QpdfTable().swap(copied);
      if (options_.stand_in_for_strict && !strict_opens_alike(*owner.qpdf, table))
        return strict_not_ruled_out();
      keep_missing_references(*owner.qpdf, table);
      if (auto refused = check_table_streams(*owner.qpdf, table, copy)) return refused;
      if (qpdf_setup::load_size_limit_hit()) return std::nullopt;
      if (auto error = unwritten_error(table)) return error;
      return load_lenient(owner, std::move(table), read_at, copy, document);
    }
    read_xref(copied, document);
    QpdfTable().swap(copied);
    keep_missing_references(*owner.qpdf, document.xref_);
    if (auto refused = check_object_streams(*owner.qpdf, document.xref_, compressed_stream, true,
                                            copy))
      return refused;
    if (qpdf_setup::load_size_limit_hit()) return std::nullopt;
    if (auto error = unwritten_error(document.xref_)) return error;
    take_warnings(*owner.qpdf);
    note_kept_objects(*owner.qpdf, copy);
    document.trailer_ = read_trailer(*owner.qpdf, document);
    read_decryption(*owner.qpdf, document);
    document.objects_.reserve(document.xref_.size());

    if (!options_.parse_plain_objects || copy.encrypted) {
      for (const XrefEntry& entry : document.xref_) {
        std::optional<PdfObject> object;
        if (auto error = copy_through_qpdf(*owner.qpdf, entry, copy, object)) return error;
        if (object) document.objects_.push_back({entry.id(), std::move(*object)});
      }
      document.object_count_ = document.objects_.size();
      return std::nullopt;
    }
    return load_strict_plainly(owner, copy, document);
  }

  // The strict load of a document that is not encrypted. The reader's own parser reads the
  // objects written at a file position and those of the object streams it read
  // (`check_object_streams`); the objects it declines hold their place in the ascending order and
  // are copied through qpdf afterwards. qpdf is closed meanwhile, so that its bookkeeping of every
  // object in the table is not held beside the values, and opened again if anything is left to
  // it, except in two cases: when objects of object streams that the parser did not read are
  // left to it anyway, it stays open; and when an entry gives a position where no header names
  // its object (qpdf fails the load there, as a rule), it stays open until the first object at
  // a position that the parser declines. That object is the one a fresh qpdf would read first,
  // and when this qpdf cannot read it either, the load ends without a second opening.
  std::optional<ReaderError> load_strict_plainly(QpdfOwner& owner, QpdfCopy& copy,
                                                 ReaderDocument& document) {
    const auto& entries = document.xref_;
    const bool keep_open = std::any_of(entries.begin(), entries.end(), [&](const XrefEntry& e) {
      return e.kind() == XrefEntry::Kind::Compressed &&
             (e.id().generation != 0 || !members_.contains(static_cast<int>(e.object_stream())));
    });
    values::PlainObjectParser plain(bytes_, names_, options_.view_input);
    plain.count_reads(bytes_read_);
    bool tried = keep_open || std::all_of(entries.begin(), entries.end(), [&](const auto& e) {
                   return e.kind() != XrefEntry::Kind::InUse ||
                          plain.names_object_at(e.offset(), e.id());
                 });
    if (!keep_open && tried) owner.release();
    std::vector<std::size_t> left_to_qpdf;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const XrefEntry& entry = entries[i];
      auto object = entry.kind() == XrefEntry::Kind::InUse ? plain.parse(entry.offset(), entry.id())
                                                         : take_member(entry);
      if (auto error = read_error()) return error;
      if (object) {
        if (auto error = take_plain(*object)) return error;
        document.objects_.push_back({entry.id(), std::move(*object)});
        continue;
      }
      if (!tried && entry.kind() == XrefEntry::Kind::InUse) {
        tried = true;
        if (auto error = try_through_qpdf(*owner.qpdf, entry, copy)) return error;
        owner.release();
      }
      left_to_qpdf.push_back(i);
      document.objects_.push_back({entry.id(), PdfObject::null()});
    }
    if (!keep_open) owner.release();
    document.object_count_ = document.objects_.size();
    if (left_to_qpdf.empty()) return std::nullopt;
    QpdfCopy again;
    if (!keep_open) {
      owner.qpdf = make_qpdf(options_.strict);
      open(*owner.qpdf, nullptr);
      keep_missing_references(*owner.qpdf, entries);
      // The object streams were checked already: here they are only noted as kept.
      const auto stream_of = [&](std::size_t i) { return compressed_stream(entries[i]); };
      check_object_streams(*owner.qpdf, left_to_qpdf, stream_of, false, again);
      if (qpdf_setup::load_size_limit_hit()) return std::nullopt;
      take_warnings(*owner.qpdf);
      note_kept_objects(*owner.qpdf, again);
    }
    return copy_left_to_qpdf(*owner.qpdf, keep_open ? copy : again, left_to_qpdf, document);
  }

  // Copies the objects at the places `left` of the document's entries through qpdf. `objects_`
  // and `xref_` list the same ids in the same order. The load is strict: an object qpdf cannot
  // read ends it, so every place is filled. The objects at a file position come first: a stream
  // among them may have an integer inside an object stream for its /Length, which qpdf reads
  // then. After them qpdf reads no stream but the object streams, whose values stay, so the
  // integers of the objects inside need not stay in qpdf.
  std::optional<ReaderError> copy_left_to_qpdf(QPDF& qpdf, QpdfCopy& copy,
                                               const std::vector<std::size_t>& left,
                                               ReaderDocument& document) {
    for (const bool inside_streams : {false, true}) {
      copy.streams_ahead = !inside_streams;
      for (const std::size_t i : left) {
        const XrefEntry& entry = document.xref_[i];
        if ((entry.kind() == XrefEntry::Kind::Compressed) != inside_streams) continue;
        std::optional<PdfObject> object;
        if (auto error = copy_through_qpdf(qpdf, entry, copy, object)) return error;
        if (object) document.objects_[i].object = std::move(*object);
      }
    }
    return std::nullopt;
  }

  // The positions that a table gives its objects at file positions, by position and id, made
  // at the first question: whether qpdf 12, having found the data of the stream of object `id`
  // (header at `header`) to end at `end`, reads them as empty. It does when the object that its
  // table puts last before `end` (the first in id order among equals; positions at 0 or before
  // do not count) is another one: one placed after the header, or one placed at the header that
  // comes before `id`.
  class RecoveredPositions {
   public:
    bool other_object_between(const Table& table, std::uint64_t header_offset, PdfObjectId id,
                              std::uint64_t header, std::uint64_t end) {
      if (!made_) {
        for (const auto& [og, entry] : table) {
          const auto listed = id_of(og);
          if (entry.getType() != 1 || entry.getOffset() <= 0 || !listed) continue;
          positions_.push_back({static_cast<std::uint64_t>(entry.getOffset()) + header_offset,
                                *listed});
        }
        std::sort(positions_.begin(), positions_.end());
        made_ = true;
      }
      const auto at_header = std::lower_bound(positions_.begin(), positions_.end(),
                                              Position{header, PdfObjectId{}});
      if (at_header != positions_.end() && at_header->offset == header && at_header->id < id)
        return true;
      const auto after = std::upper_bound(
          positions_.begin(), positions_.end(), header,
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

  // A read of a lenient load, without the texts of its warnings (only a strict load reports
  // them).
  struct Read {
    QPDFObjGen og;
    PdfObject value;
    bool warned = false;
    bool too_deep = false;
    bool stream_failed = false;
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
  values::IndirectLength indirect_length(values::PlainObjectParser& plain, const Table& table,
                                         const std::vector<Read>& reads,
                                         std::map<PdfObjectId, values::IndirectLength>& lengths,
                                         PdfObjectId target, PdfObjectId stream) {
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
      length = plain.length_at(static_cast<std::uint64_t>(listed->second.getOffset()) +
                                   header_offset(),
                               target);
    } else if (listed->second.getType() == 2 && target.generation == 0) {
      if (const PdfObject* member = peek_member(listed->second.getObjStreamNumber(),
                                                target.object_number))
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
  std::optional<ReaderError> load_lenient(QpdfOwner& owner, Table table, std::uint64_t read_at,
                                          QpdfCopy& copy, ReaderDocument& document) {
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
        reads.push_back({og, std::move(read.value), read.warned, read.too_deep,
                         read.stream_failed});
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
        document.objects_.push_back({entry.id(), std::move(*object)});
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

  // Whether a strict load opens the input as this lenient load did and reads the same table
  // (see `ReaderLoadOptions::stand_in_for_strict`): qpdf warned of nothing while opening, the
  // document is not encrypted, every object stands at a file position under a number and
  // generation the reader keeps, and where the strict load reads a plainly written table itself
  // (`load_plain_table`), it reads this one.
  bool strict_opens_alike(QPDF& qpdf, const Table& table) const {
    if (!held_warnings_.empty() || table_rebuilds_ != 0 || qpdf.isEncrypted()) return false;
    if (!options_.parse_plain_objects) return false;
    // The strict load leaves out what the reader cannot number (`id_of`); qpdf reads it here.
    if (std::any_of(table.begin(), table.end(), [](const auto& entry) {
          return entry.second.getType() != 1 || !id_of(entry.first);
        }))
      return false;
    if (header_offset() != 0) return true;
    const auto& plain = plain_table_;
    return !plain || std::equal(plain->entries.begin(), plain->entries.end(), table.begin(),
                                table.end(), [](const XrefEntry& mine, const auto& theirs) {
                                  return id_of(theirs.first) == mine.id() &&
                                         theirs.second.getOffset() >= 0 &&
                                         static_cast<std::uint64_t>(theirs.second.getOffset()) ==
                                             mine.offset();
                                });
  }

  // Whether qpdf's reading of object `og`, the first that the load leaves to it, rebuilt the
  // table for a fault of the object itself (the warning before the rebuild names it): reading it
  // without recovery, qpdf takes it as null with that warning, which fails a strict load.
  bool strict_fails_at(QPDFObjGen og) const {
    return table_rebuilds_ == 1 &&
           first_rebuild_cause_ == fmt::format("object {} {}", og.getObj(), og.getGen());
  }

  static ReaderError strict_not_ruled_out() {
    return error_of(ReaderError::Kind::StrictNotRuledOut,
                    "the lenient load could not stand in for the strict load");
  }

  void read_decryption(QPDF& qpdf, ReaderDocument& document) {
    int revision = 0;
    int permissions = 0;
    if (qpdf.isEncrypted(revision, permissions)) {
      DecryptionState state;
      state.revision = revision;
      state.permissions = permissions;
      QPDFObjectHandle encrypt = qpdf.getTrailer().getKey("/Encrypt");
      if (encrypt.isIndirect()) {
        state.encryption_dictionary = id_of(encrypt.getObjGen());
      }
      document.decryption_ = state;
      document.trailer_.erase("Encrypt");
    }
  }

  // A document the empty password does not open: qpdf is given a dummy key, which it takes
  // without a check, so that the file structure and the encryption dictionary can be read.
  std::optional<ReaderError> load_reduced(QPDF& qpdf, ReaderDocument& document) {
    qpdf.setPasswordIsHexKey(true);
    const std::string dummy_key(64, '0');
    process(qpdf, dummy_key.c_str());
    const QpdfTable table = qpdf.getXRefTable();
    read_xref(table, document);
    document.object_count_ = table.size();
    document.trailer_ = read_trailer(qpdf, document);
    QPDFObjectHandle encrypt = qpdf.getTrailer().getKey("/Encrypt");
    if (encrypt.isIndirect()) {
      if (const auto id = id_of(encrypt.getObjGen())) {
        Copier copier(header_offset(), budget_, names_);
        document.objects_.push_back({*id, copier.copy_top(encrypt)});
      }
    }
    document.content_unavailable_ = true;
    take_warnings(qpdf);
    return std::nullopt;
  }

  std::string_view bytes_;
  const ReaderLoadOptions& options_;
  std::optional<std::size_t> header_;
  // The first qpdf warning of a value nested too deep (see `nesting_error`).
  std::optional<std::string> nesting_refused_;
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
  StoredDataBudget budget_;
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
  // one; a strict load that reads it itself moves its entries into the document.
  std::optional<plain_table::PlainTable> plain_table_;
  // The object numbers each decoded object stream lists, by stream number, when the load counts
  // the entries that name objects written nowhere.
  std::map<int, std::vector<std::uint32_t>> stream_numbers_;
  std::uint64_t held_members_ = 0;
  std::uint64_t members_taken_ = 0;
};

std::expected<ReaderDocument, ReaderError> ReaderDocument::load(std::string_view bytes,
                                                                const ReaderLoadOptions& options) {
  return ReaderLoader(input_text::loaded_input(bytes), options).run();
}

}  // namespace vorn::platform
