#include "platform/reader.hpp"

#include <fmt/format.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFStreamFilter.hh>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "base/pdf_bytes.hpp"
#include "base/utf8.hpp"
#include "platform/reader_filters.hpp"
#include "platform/reader_references.hpp"
#include "platform/reader_values.hpp"

namespace vorn::platform {
namespace {

constexpr std::uint64_t kNoCap = std::numeric_limits<std::uint64_t>::max();
// qpdf refuses nesting deeper than `values::kMaxDepth` levels while parsing; this guard keeps
// the copy bounded even if a library version lets deeper values through: such a value ends the
// load, as qpdf's own refusal does.
constexpr int kMaxCopyDepth = 1024;
// References followed inside /Filter and /DecodeParms before the decoder gives up.
constexpr int kMaxFilterHops = 64;
// The most values a /Filter, /DecodeParms or /Type value of a stream is taken to hold (see
// `filter_sized`).
constexpr std::size_t kFilterSizedValues = 64;

// State of the load running on this thread: the cap for the streams qpdf decodes itself and
// whether one of them hit it (the load then fails with the size-limit error).
struct LoadState {
  std::uint64_t cap = kNoCap;
  bool size_limit_hit = false;
};
thread_local LoadState* current_load = nullptr;

class LoadScope {
 public:
  explicit LoadScope(std::uint64_t cap) : previous_(current_load) {
    state_.cap = cap;
    current_load = &state_;
  }
  ~LoadScope() { current_load = previous_; }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;
  bool size_limit_hit() const { return state_.size_limit_hit; }
  std::uint64_t cap() const { return state_.cap; }

 private:
  LoadState state_;
  LoadState* previous_;
};

// A qpdf pipeline stage that collects its input and runs one of the reader's own filters over it
// when the data ends, held to the cap of the load on this thread.
class CappedDecodePipeline : public Pipeline {
 public:
  CappedDecodePipeline(filters::Filter filter, std::string name,
                       filters::DecodeParameters parameters, Pipeline* next)
      : Pipeline("vorn decode", next),
        filter_(filter),
        name_(std::move(name)),
        parameters_(std::move(parameters)) {}

  void write(unsigned char const* data, size_t len) override {
    buffer_.append(reinterpret_cast<const char*>(data), len);
  }

  void finish() override {
    LoadState* load = current_load;
    const std::uint64_t cap = load != nullptr ? load->cap : kNoCap;
    auto decoded = filters::apply_filter(filter_, name_, buffer_, parameters_, cap);
    std::string().swap(buffer_);
    Pipeline* next = getNext();
    // A failed decode hands on no data, and the stream then reads as empty. Throwing here
    // instead would unwind through qpdf's decryption stage in the middle of its own finish,
    // which leaves that stage broken (a crash in the crypto library followed).
    if (decoded) {
      next->write(reinterpret_cast<unsigned char const*>(decoded->data()), decoded->size());
    } else if (decoded.error().is_size_limit() && load != nullptr) {
      load->size_limit_hit = true;
    }
    next->finish();
  }

 private:
  filters::Filter filter_;
  std::string name_;
  filters::DecodeParameters parameters_;
  std::string buffer_;
};

std::int64_t integer_entry(QPDFObjectHandle dictionary, const char* key, std::int64_t fallback) {
  QPDFObjectHandle value = dictionary.getKey(key);
  return value.isInteger() ? value.getIntValue() : fallback;
}

// qpdf's own stream filter for every filter the reader decodes, so that the streams qpdf decodes
// while loading (object streams, cross-reference streams) obey the cap of the load whatever
// their filter chain.
class CappedStreamFilter : public QPDFStreamFilter {
 public:
  CappedStreamFilter(filters::Filter filter, std::string name)
      : filter_(filter), name_(std::move(name)) {}

  bool setDecodeParms(QPDFObjectHandle parms) override {
    if (parms.isNull()) {
      return true;
    }
    if (!parms.isDictionary()) {
      return false;
    }
    parameters_.predictor = integer_entry(parms, "/Predictor", 1);
    parameters_.colors = integer_entry(parms, "/Colors", 1);
    parameters_.bits_per_component = integer_entry(parms, "/BitsPerComponent", 8);
    parameters_.columns = integer_entry(parms, "/Columns", 1);
    parameters_.early_change = integer_entry(parms, "/EarlyChange", 1);
    return true;
  }

  Pipeline* getDecodePipeline(Pipeline* next) override {
    pipeline_ = std::make_unique<CappedDecodePipeline>(filter_, name_, parameters_, next);
    return pipeline_.get();
  }

 private:
  filters::Filter filter_;
  std::string name_;
  filters::DecodeParameters parameters_;
  std::unique_ptr<CappedDecodePipeline> pipeline_;
};

// qpdf's filter registry is process-wide: it is filled once, before any load can run.
void register_filters_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::pair<filters::Filter, const char*> registered[] = {
        {filters::Filter::Flate, "FlateDecode"},
        {filters::Filter::Lzw, "LZWDecode"},
        {filters::Filter::Brotli, "BrotliDecode"},
        {filters::Filter::RunLength, "RunLengthDecode"},
        {filters::Filter::AsciiHex, "ASCIIHexDecode"},
        {filters::Filter::Ascii85, "ASCII85Decode"},
    };
    for (const auto& [filter, name] : registered) {
      const filters::Filter f = filter;
      const std::string n = name;
      QPDF::registerStreamFilter("/" + n, [f, n]() -> std::shared_ptr<QPDFStreamFilter> {
        return std::make_shared<CappedStreamFilter>(f, n);
      });
    }
  });
}

// The process-wide state of qpdf (its filter registry, its default logger) is set up while the
// program starts, before any thread can begin a load; `register_filters_once` also guards the
// registration if a load should come first.
[[maybe_unused]] const bool process_state_ready = [] {
  register_filters_once();
  QPDFLogger::defaultLogger();
  return true;
}();

// The qpdf of one load. Each load has its own, and loads on several threads create and destroy
// theirs side by side: qpdf's destructor disconnects and frees only the objects of its own
// instance (the replacement value it gives them is a shared immutable object, taken through a
// thread-safe static and atomic reference counts).
struct QpdfOwner {
  std::shared_ptr<QPDF> qpdf;
  void release() { qpdf.reset(); }
};

std::shared_ptr<QPDF> make_qpdf(bool strict) {
  auto qpdf = QPDF::create();
  auto logger = QPDFLogger::create();
  logger->setInfo(logger->discard());
  logger->setWarn(logger->discard());
  logger->setError(logger->discard());
  qpdf->setLogger(logger);
  qpdf->setSuppressWarnings(true);
  qpdf->setAttemptRecovery(!strict);
  return qpdf;
}

ReaderError error_of(ReaderError::Kind kind, std::string message) {
  return ReaderError{kind, ReaderError::Decompression::Failed, std::move(message)};
}

ReaderError error_from_exception(const QPDFExc& e) {
  const auto kind = e.getErrorCode() == qpdf_e_password      ? ReaderError::Kind::Password
                    : e.getErrorCode() == qpdf_e_damaged_pdf ? ReaderError::Kind::Damaged
                                                             : ReaderError::Kind::Other;
  return error_of(kind, e.what());
}

std::optional<PdfObjectId> id_of(QPDFObjGen og) {
  if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 65535) {
    return std::nullopt;
  }
  return PdfObjectId{static_cast<std::uint32_t>(og.getObj()),
                     static_cast<std::uint16_t>(og.getGen())};
}

std::string name_bytes(QPDFObjectHandle& h) {
  std::string name = h.getName();
  if (!name.empty() && name.front() == '/') {
    name.erase(0, 1);
  }
  return name;
}

// Copies qpdf's objects into the reader's values. Indirect objects inside a value stay
// references; `header_offset` turns qpdf's positions (counted from the header) into input
// positions; names come from the load's pool, so that each distinct name is held once.
//
// The stored data of all streams together cannot be longer than the input unless streams
// overlap (a crafted /Length can make every stream run to one shared "endstream"); such data
// would need memory and time quadratic in the input, so the copy stops at the input's length.
struct StoredDataBudget {
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  bool exceeded = false;
};

class Copier {
 public:
  // `viewable`: the input, when a stream's data that stands unchanged in it at the stream's
  // data position is to be viewed there rather than copied (see `PdfStream`); empty otherwise.
  Copier(std::uint64_t header_offset, StoredDataBudget& budget, PdfNamePool& names,
         std::string_view viewable = {})
      : header_offset_(header_offset), budget_(budget), names_(names), viewable_(viewable) {}

  // Copies a top-level object (an indirect object or the trailer). A stream whose data cannot be
  // read sets `stream_failed`.
  PdfObject copy_top(QPDFObjectHandle h) { return copy(h, 0); }

  PdfDictionary copy_dictionary(QPDFObjectHandle h, int depth) {
    std::vector<PdfDictionary::Entry> entries;
    auto map = h.getDictAsMap();
    entries.reserve(map.size());
    for (auto& [key, value] : map) {
      const std::size_t skip = !key.empty() && key.front() == '/' ? 1 : 0;
      entries.push_back({names_.key(std::string_view(key).substr(skip)), copy(value, depth + 1)});
    }
    return PdfDictionary::from_entries(std::move(entries));
  }

  bool stream_failed = false;
  // A value nested deeper than the copy goes was cut off.
  bool too_deep = false;
  std::string stream_failure;

 private:
  PdfObject copy(QPDFObjectHandle h, int depth) {
    if (depth > 0 && h.isIndirect()) {
      if (auto id = id_of(h.getObjGen())) {
        return PdfObject::reference(*id);
      }
      return PdfObject::null();
    }
    if (depth > kMaxCopyDepth) {
      too_deep = true;
      return PdfObject::null();
    }
    switch (h.getTypeCode()) {
      case ot_boolean: return PdfObject::boolean(h.getBoolValue());
      case ot_integer: return PdfObject::integer(h.getIntValue());
      case ot_real: return PdfObject::real(h.getNumericValue());
      case ot_name: return names_.name(name_bytes(h));
      case ot_string: return PdfObject::string(h.getStringValue());
      case ot_array: {
        std::vector<PdfObject> items;
        const int n = h.getArrayNItems();
        items.reserve(static_cast<std::size_t>(std::max(n, 0)));
        for (int i = 0; i < n; ++i) {
          items.push_back(copy(h.getArrayItem(i), depth + 1));
        }
        return PdfObject::array(std::move(items));
      }
      case ot_dictionary: return PdfObject::dictionary(copy_dictionary(h, depth));
      case ot_stream: {
        PdfStream stream;
        stream.dictionary = copy_dictionary(h.getDict(), depth);
        try {
          auto buffer = h.getRawStreamData();
          budget_.used += buffer->getSize();
          if (budget_.used > budget_.limit) {
            budget_.exceeded = true;
            return PdfObject::null();
          }
          const std::string_view data(reinterpret_cast<const char*>(buffer->getBuffer()),
                                      buffer->getSize());
          if (const auto viewed = view_of(data, h.getParsedOffset())) {
            stream.viewed_data = *viewed;
          } else {
            stream.stored_data = std::make_shared<const std::string>(data);
          }
        } catch (const std::exception& e) {
          stream_failed = true;
          stream_failure = e.what();
          stream.stored_data = std::make_shared<const std::string>();
        }
        const qpdf_offset_t offset = h.getParsedOffset();
        if (offset >= 0) {
          stream.data_offset = static_cast<std::uint64_t>(offset) + header_offset_;
        }
        return PdfObject::stream(std::move(stream));
      }
      default: return PdfObject::null();
    }
  }

  // The same bytes as `data` where they stand in the viewable input at the data position
  // `offset` (counted from the header), or nothing.
  std::optional<std::string_view> view_of(std::string_view data, qpdf_offset_t offset) const {
    if (viewable_.empty() || offset < 0) return std::nullopt;
    const auto start = static_cast<std::uint64_t>(offset) + header_offset_;
    if (start > viewable_.size() || viewable_.size() - start < data.size()) return std::nullopt;
    const std::string_view place = viewable_.substr(start, data.size());
    if (place != data) return std::nullopt;
    return place;
  }

  std::uint64_t header_offset_;
  StoredDataBudget& budget_;
  PdfNamePool& names_;
  std::string_view viewable_;
};

// Whether a copied value could be what qpdf reads again, while it decrypts the data of a later
// stream, through a reference in that stream's /Filter, /DecodeParms or /Type: a name, or an
// array or dictionary of at most `kFilterSizedValues` values in all. Such values of an
// encrypted document stay in qpdf; larger ones are no filter description and are released.
bool filter_sized(const PdfObject& object) {
  if (object.as_name() != nullptr) return true;
  if (object.as_array() == nullptr && object.as_dictionary() == nullptr) return false;
  std::vector<const PdfObject*> pending{&object};
  std::size_t values = 1;
  while (!pending.empty()) {
    const PdfObject* current = pending.back();
    pending.pop_back();
    if (const PdfArray* array = current->as_array()) {
      values += array->size();
      if (values > kFilterSizedValues) return false;
      for (const PdfObject& item : *array) pending.push_back(&item);
    } else if (const PdfDictionary* dictionary = current->as_dictionary()) {
      values += dictionary->size();
      if (values > kFilterSizedValues) return false;
      for (const auto& entry : dictionary->entries()) pending.push_back(&entry.value);
    }
  }
  return true;
}

// Adds the indirect objects that `value` names directly or as an element of a direct array.
void add_named_objects(QPDFObjectHandle value, std::set<QPDFObjGen>& objects) {
  if (value.isIndirect()) {
    objects.insert(value.getObjGen());
  } else if (value.isArray()) {
    for (QPDFObjectHandle& item : value.getArrayAsVector()) {
      if (item.isIndirect()) objects.insert(item.getObjGen());
    }
  }
}

// Where qpdf finds the header: the first "%PDF-" in the first 1024 bytes.
std::optional<std::size_t> header_position(std::string_view bytes) {
  const std::size_t pos = bytes.substr(0, 1024).find("%PDF-");
  if (pos == std::string_view::npos) {
    return std::nullopt;
  }
  return pos;
}

// A written reference as the whole value of the indirect object at `offset`:
// "n g obj m h R endobj". qpdf reads such an object as the integer m (with a warning), so the
// reference is read from the input itself, within a short window: objects whose text overlaps
// are not rescanned without end.
std::optional<PdfObjectId> written_reference(std::string_view input, std::uint64_t offset) {
  constexpr std::size_t kWindow = 1024;
  if (offset >= input.size()) return std::nullopt;
  const std::size_t end = std::min<std::size_t>(input.size(), offset + kWindow);
  const std::string_view bytes = input.substr(0, end);
  std::size_t pos = offset;
  const auto white = [&](bool comments) {
    while (pos < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[pos]);
      if (pdf_bytes::is_pdf_whitespace(c)) {
        ++pos;
      } else if (comments && c == '%') {
        while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
      } else {
        break;
      }
    }
  };
  const auto number = [&](std::uint64_t maximum) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    const std::size_t start = pos;
    while (pos < bytes.size() && pdf_bytes::is_digit(bytes[pos]) && pos - start < 12) {
      value = value * 10 + static_cast<std::uint64_t>(bytes[pos] - '0');
      ++pos;
    }
    if (pos == start || value > maximum) return std::nullopt;
    return value;
  };
  const auto keyword = [&](std::string_view word) {
    if (bytes.substr(pos, word.size()) != word) return false;
    pos += word.size();
    return pos >= bytes.size() ||
           !pdf_bytes::is_pdf_regular(static_cast<unsigned char>(bytes[pos]));
  };
  if (!number(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  white(false);
  if (!number(65535)) return std::nullopt;
  white(false);
  if (!keyword("obj")) return std::nullopt;
  white(true);
  const auto target = number(std::numeric_limits<std::uint32_t>::max());
  white(true);
  const auto generation = number(65535);
  white(true);
  if (!target || *target == 0 || !generation || !keyword("R")) return std::nullopt;
  white(true);
  if (!keyword("endobj")) return std::nullopt;
  return PdfObjectId{static_cast<std::uint32_t>(*target), static_cast<std::uint16_t>(*generation)};
}

std::string version_text(std::string_view bytes, std::optional<std::size_t> header) {
  if (!header) {
    return {};
  }
  std::size_t end = *header + 5;
  while (end < bytes.size() && end < *header + 5 + 32 &&
         pdf_bytes::is_pdf_regular(static_cast<unsigned char>(bytes[end]))) {
    ++end;
  }
  return utf8::lossy_utf8(bytes.substr(*header + 5, end - *header - 5));
}

// Whether qpdf dropped a value nested deeper than it reads (it then reads the object holding it
// as null); its warning is the only sign of it.
bool refuses_deep_nesting(const QPDFExc& warning) {
  return warning.getMessageDetail().find("excessively deeply nested") != std::string::npos;
}

// Whether reading an object raised warnings; `message` is the text of the one naming the object,
// else of the first. qpdf names the object in the warning for damaged syntax, but not when its
// parser fails otherwise (an integer beyond 64 bits): that warning only says "object n/g: error
// reading object" in its text.
bool has_warning(const std::vector<QPDFExc>& warnings, std::string& message) {
  for (const auto& w : warnings) {
    if (!w.getObject().empty()) {
      message = w.what();
      return true;
    }
  }
  if (!warnings.empty()) {
    message = warnings.front().what();
    return true;
  }
  return false;
}

}  // namespace

class ReaderLoader {
 public:
  ReaderLoader(std::string_view bytes, const ReaderLoadOptions& options)
      : bytes_(bytes), options_(options), header_(header_position(bytes)) {
    budget_.limit = bytes.size();
  }

  std::expected<ReaderDocument, ReaderError> run() {
    register_filters_once();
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

  // qpdf's warnings since the last call; notes the first that tells of a value nested too deep.
  std::vector<QPDFExc> take_warnings(QPDF& qpdf) {
    auto warnings = qpdf.getWarnings();
    for (const auto& warning : warnings) {
      if (!nesting_refused_ && refuses_deep_nesting(warning)) nesting_refused_ = warning.what();
    }
    return warnings;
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
  // both ceilings of the options.
  std::optional<ReaderError> hold(const PdfObject& value) {
    if (options_.max_held_values == UINT64_MAX) return std::nullopt;
    const HeldCost cost = held_cost(value);
    held_.values += cost.values;
    held_.bytes += cost.bytes;
    if (held_.values <= options_.max_held_values || held_.bytes <= options_.max_held_bytes) {
      return std::nullopt;
    }
    ReaderError error = error_of(ReaderError::Kind::TooManyValues,
                                 fmt::format("the document holds {} values, estimated at {} bytes",
                                             held_.values, held_.bytes));
    error.held_values = held_.values;
    return error;
  }

  static ReaderError overlapping_streams() {
    return error_of(ReaderError::Kind::Damaged,
                    "the data of the streams overlaps: together it is longer than the input");
  }

  void process(QPDF& qpdf, const char* password) {
    qpdf.processMemoryFile("PDF", bytes_.data(), bytes_.size(), password);
  }

  // qpdf's cross-reference table in one compact vector, in the table's order: qpdf hands out a
  // map node per object, which costs several times the memory while the copy runs.
  struct TableEntry {
    QPDFObjGen og;
    QPDFXRefEntry entry;
  };
  using Table = std::vector<TableEntry>;

  static Table xref_table(QPDF& qpdf) {
    Table table;
    auto map = qpdf.getXRefTable();
    table.reserve(map.size());
    for (auto it = map.begin(); it != map.end();) {
      table.push_back({it->first, it->second});
      it = map.erase(it);
    }
    return table;
  }

  void read_xref(const Table& table, ReaderDocument& document) {
    document.xref_.clear();
    document.xref_.reserve(table.size());
    for (const auto& [og, entry] : table) {
      const auto id = id_of(og);
      if (!id) {
        continue;
      }
      XrefEntry e;
      e.id = *id;
      if (entry.getType() == 2) {
        e.kind = XrefEntry::Kind::Compressed;
        e.object_stream = static_cast<std::uint32_t>(std::max(entry.getObjStreamNumber(), 0));
        e.index = static_cast<std::uint32_t>(std::max(entry.getObjStreamIndex(), 0));
      } else {
        e.kind = XrefEntry::Kind::InUse;
        e.offset = static_cast<std::uint64_t>(std::max<qpdf_offset_t>(entry.getOffset(), 0)) +
                   header_offset();
      }
      document.xref_.push_back(e);
    }
  }

  PdfDictionary read_trailer(QPDF& qpdf, ReaderDocument& document) {
    Copier copier(header_offset(), budget_, names_);
    QPDFObjectHandle trailer = qpdf.getTrailer();
    PdfDictionary dictionary;
    if (trailer.isDictionary()) {
      dictionary = copier.copy_dictionary(trailer, 0);
    }
    const PdfObject* type = dictionary.find("Type");
    document.has_xref_stream_ =
        type != nullptr && type->as_name() != nullptr && *type->as_name() == "XRef";
    return dictionary;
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
      if (!take_warnings(qpdf).empty()) copy.warned.insert(stream_og);
      if (!stream.isStream()) continue;
      QPDFObjectHandle dictionary = stream.getDict();
      for (auto& [key, value] : dictionary.getDictAsMap())
        add_named_objects(value, copy.needed_later);
      const bool plain = run_check && plain_members(qpdf, dictionary);
      if (!run_check || (!options_.check_object_stream && !plain)) continue;
      std::shared_ptr<Buffer> data;
      try {
        data = stream.getStreamData(qpdf_dl_generalized);
      } catch (const std::exception&) {
        take_warnings(qpdf);
        continue;  // reading the objects inside reports the failure
      }
      take_warnings(qpdf);
      if (current_load->size_limit_hit) return std::nullopt;
      const auto count = [&](const char* key) {
        return static_cast<std::uint64_t>(
            std::max<std::int64_t>(integer_entry(dictionary, key, 0), 0));
      };
      const std::string_view text(reinterpret_cast<const char*>(data->getBuffer()),
                                  data->getSize());
      if (options_.check_object_stream &&
          !options_.check_object_stream(text, count("/First"), count("/N"))) {
        return error_of(ReaderError::Kind::Refused,
                        fmt::format("object stream {} 0 was refused", *number));
      }
      if (plain) read_members(*number, text, dictionary);
    }
    return std::nullopt;
  }

  // Whether the objects of an object stream may be read by the reader's own parser from its
  // data as decoded here: in a strict load of a document that is not encrypted, from a stream
  // whose dictionary says /Type /ObjStm, has direct integers /N and /First and no filter but
  // /FlateDecode without parameters (so the check decoded exactly what qpdf parses).
  bool plain_members(QPDF& qpdf, QPDFObjectHandle dictionary) const {
    if (!options_.strict || !options_.parse_plain_objects || qpdf.isEncrypted()) return false;
    if (held_members_ > options_.max_held_bytes / 2) return false;
    const auto direct_integer = [&](const char* key) {
      QPDFObjectHandle value = dictionary.getKey(key);
      return !value.isIndirect() && value.isInteger();
    };
    QPDFObjectHandle type = dictionary.getKey("/Type");
    if (type.isIndirect() || !type.isNameAndEquals("/ObjStm")) return false;
    if (!direct_integer("/N") || !direct_integer("/First") || dictionary.hasKey("/DecodeParms"))
      return false;
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
    return !dictionary.hasKey("/Filter") ||
           (!filter.isIndirect() && filter.isNameAndEquals("/FlateDecode"));
  }

  // Reads the objects of object stream `number` from its decoded `data` with the reader's own
  // parser, for `take_member`; nothing is kept when the parser declines any of them.
  void read_members(int number, std::string_view data, QPDFObjectHandle dictionary) {
    const long long first = dictionary.getKey("/First").getIntValue();
    const long long count = dictionary.getKey("/N").getIntValue();
    if (first < 0 || count < 0) return;
    auto members = values::parse_object_stream(data, static_cast<std::uint64_t>(first),
                                               static_cast<std::uint64_t>(count),
                                               static_cast<std::uint32_t>(number), names_);
    if (!members) return;
    for (const auto& member : *members) held_members_ += held_cost(member.value).bytes;
    members_.emplace(number, std::move(*members));
  }

  // The value of the object in an object stream that `entry` names, when the reader's own
  // parser read that stream; it is handed out once.
  std::optional<PdfObject> take_member(const XrefEntry& entry) {
    if (entry.kind != XrefEntry::Kind::Compressed || entry.id.generation != 0) return std::nullopt;
    const auto stream = members_.find(static_cast<int>(entry.object_stream));
    if (stream == members_.end()) return std::nullopt;
    auto& list = stream->second;
    const auto it = std::lower_bound(
        list.begin(), list.end(), entry.id.object_number,
        [](const values::StreamMember& m, std::uint32_t key) { return m.number < key; });
    if (it == list.end() || it->number != entry.id.object_number || it->value.is_null())
      return std::nullopt;
    return std::exchange(it->value, PdfObject::null());
  }

  std::optional<ReaderError> check_table_streams(QPDF& qpdf, const Table& table, QpdfCopy& copy) {
    return check_object_streams(
        qpdf, table,
        [](const TableEntry& e) -> std::optional<int> {
          if (e.entry.getType() != 2) return std::nullopt;
          return e.entry.getObjStreamNumber();
        },
        true, copy);
  }

  // Opens the input with qpdf and keeps the references to missing objects (see
  // reader_references.hpp).
  void open(QPDF& qpdf, const char* password) {
    process(qpdf, password);
    if constexpr (references::kQpdfDropsMissingReferences) {
      references::keep_missing_references(qpdf, bytes_, header_offset(), qpdf.getXRefTable());
    }
  }

  // What the copy through qpdf keeps of the catalog and the encryption dictionary. Once copied,
  // an object's value in qpdf is only needed again if qpdf itself reads it while reading a later
  // object, and each copied value is released at once, so that qpdf's values and the copy are
  // not both held in full. Kept are: the object streams and the values their dictionaries name
  // (the objects inside are parsed from them), integers (a stream's length may be an indirect
  // integer), the encryption dictionary and the values it names (the encryption state is read
  // from it at the end) and, in an encrypted document, the values small enough to be a later
  // stream's filter description, which decrypting its data reads. The catalog is never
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
    if (current_load->size_limit_hit) return error_of(ReaderError::Kind::Other, "size limit");
    if (budget_.exceeded) return overlapping_streams();
    if (auto error = hold(read.value)) return error;
    read.warned = has_warning(take_warnings(qpdf), read.warning) || copy.warned.contains(og);
    if (copier.too_deep && !nesting_refused_)
      nesting_refused_ = fmt::format("object {} {}", og.getObj(), og.getGen());
    if (auto error = nesting_error()) return error;
    read.too_deep = copier.too_deep;
    read.stream_failed = copier.stream_failed;
    read.stream_failure = std::move(copier.stream_failure);
    if (!read.value.as_integer() && og != copy.catalog && !copy.needed_later.contains(og) &&
        !(copy.encrypted && filter_sized(read.value))) {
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
      std::string message = read.warning;
      if (!unreadable) {
        message = fmt::format("object {} {}: {}", entry.id.object_number, entry.id.generation,
                              read.stream_failure);
      } else if (message.empty()) {
        message = fmt::format("object {} {} could not be read", entry.id.object_number,
                              entry.id.generation);
      }
      return error_of(ReaderError::Kind::InvalidIndirectObject, message);
    }
    if (unreadable) return std::nullopt;  // unreadable even with recovery: the object is missing
    if (read.warned && read.value.as_integer() && entry.kind == XrefEntry::Kind::InUse) {
      if (const auto reference = written_reference(bytes_, entry.offset)) {
        read.value = PdfObject::reference(*reference);
      }
    }
    object = std::move(read.value);
    return std::nullopt;
  }

  // Reads the object of `entry` through qpdf and gives it to the document (`finish_read`).
  std::optional<ReaderError> copy_through_qpdf(QPDF& qpdf, const XrefEntry& entry,
                                               const QpdfCopy& copy,
                                               std::optional<PdfObject>& object) {
    const QPDFObjGen og(static_cast<int>(entry.id.object_number), entry.id.generation);
    QpdfRead read;
    if (auto error = read_through_qpdf(qpdf, og, copy, read)) return error;
    return finish_read(read, entry, object);
  }

  std::optional<ReaderError> load_full(QpdfOwner& owner, ReaderDocument& document) {
    open(*owner.qpdf, nullptr);
    QpdfCopy copy;
    Table table = xref_table(*owner.qpdf);
    if (auto refused = check_table_streams(*owner.qpdf, table, copy)) return refused;
    if (current_load->size_limit_hit) return std::nullopt;
    if (!options_.strict) return load_lenient(owner, std::move(table), copy, document);
    take_warnings(*owner.qpdf);
    note_kept_objects(*owner.qpdf, copy);
    read_xref(table, document);
    Table().swap(table);
    document.trailer_ = read_trailer(*owner.qpdf, document);
    read_decryption(*owner.qpdf, document);
    document.objects_.reserve(document.xref_.size());

    if (!options_.parse_plain_objects || copy.encrypted) {
      for (const XrefEntry& entry : document.xref_) {
        std::optional<PdfObject> object;
        if (auto error = copy_through_qpdf(*owner.qpdf, entry, copy, object)) return error;
        if (object) document.objects_.push_back({entry.id, std::move(*object)});
      }
      document.object_count_ = document.objects_.size();
      return std::nullopt;
    }

    // The reader's own parser reads the objects written at a file position, and qpdf is closed
    // meanwhile: its bookkeeping of every object in the table is not held beside the values.
    // The objects the parser declines and those inside object streams hold their place in the
    // ascending order, and are copied through a fresh qpdf afterwards.
    owner.release();
    values::PlainObjectParser plain(bytes_, names_, options_.view_input);
    std::vector<std::size_t> left_to_qpdf;
    for (std::size_t i = 0; i < document.xref_.size(); ++i) {
      const XrefEntry& entry = document.xref_[i];
      auto object = entry.kind == XrefEntry::Kind::InUse ? plain.parse(entry.offset, entry.id)
                                                         : take_member(entry);
      if (object) {
        if (auto error = take_plain(*object)) return error;
        document.objects_.push_back({entry.id, std::move(*object)});
        continue;
      }
      left_to_qpdf.push_back(i);
      document.objects_.push_back({entry.id, PdfObject::null()});
    }
    if (!left_to_qpdf.empty()) {
      owner.qpdf = make_qpdf(options_.strict);
      open(*owner.qpdf, nullptr);
      QpdfCopy again;
      // The object streams were checked already: here they are only noted as kept.
      const auto stream_of = [&](std::size_t i) -> std::optional<int> {
        const XrefEntry& entry = document.xref_[i];
        if (entry.kind != XrefEntry::Kind::Compressed) return std::nullopt;
        return static_cast<int>(entry.object_stream);
      };
      check_object_streams(*owner.qpdf, left_to_qpdf, stream_of, false, again);
      if (current_load->size_limit_hit) return std::nullopt;
      take_warnings(*owner.qpdf);
      note_kept_objects(*owner.qpdf, again);
      // `objects_` and `xref_` list the same ids in the same order. The load is strict: an
      // object qpdf cannot read ends it, so every place is filled.
      for (const std::size_t i : left_to_qpdf) {
        std::optional<PdfObject> object;
        if (auto error = copy_through_qpdf(*owner.qpdf, document.xref_[i], again, object))
          return error;
        if (object) document.objects_[i].object = std::move(*object);
      }
    }
    document.object_count_ = document.objects_.size();
    return std::nullopt;
  }

  // A lenient load. Reading an object may make qpdf rebuild the cross-reference table, so every
  // object the table lists is read, and the table read again, until it no longer changes (at most
  // three rounds); an object keeps the value of its first read, as qpdf keeps it. Each object is
  // copied when it is first read and released in qpdf at once, so that qpdf never holds all the
  // values of the document beside their copies.
  std::optional<ReaderError> load_lenient(QpdfOwner& owner, Table table, QpdfCopy& copy,
                                          ReaderDocument& document) {
    QPDF& qpdf = *owner.qpdf;
    note_kept_objects(qpdf, copy);
    // Every read so far, in ascending object order.
    std::vector<std::pair<QPDFObjGen, QpdfRead>> reads;
    const auto read_before = [&reads](std::size_t end, QPDFObjGen og) -> QpdfRead* {
      const auto last = reads.begin() + static_cast<std::ptrdiff_t>(end);
      const auto it = std::lower_bound(reads.begin(), last, og,
                                       [](const auto& r, QPDFObjGen key) { return r.first < key; });
      return it != last && it->first == og ? &it->second : nullptr;
    };
    // An object that the reader's own parser reads where the table puts it is read so by qpdf
    // too, without a warning and without a rebuild of the table: the parser takes it, and qpdf
    // never holds its values.
    values::PlainObjectParser plain(bytes_, names_, options_.view_input);
    const bool parse_plain = options_.parse_plain_objects && !copy.encrypted;
    for (int round = 0; round < 3; ++round) {
      const std::size_t earlier = reads.size();
      for (const auto& [og, entry] : table) {
        if (read_before(earlier, og) != nullptr) continue;
        QpdfRead read;
        std::expected<bool, ReaderError> parsed = false;
        if (parse_plain && entry.getType() == 1) parsed = read_plain(plain, og, entry, read);
        if (!parsed) return std::move(parsed.error());
        if (!*parsed) {
          if (auto error = read_through_qpdf(qpdf, og, copy, read)) return error;
        }
        reads.emplace_back(og, std::move(read));
      }
      std::inplace_merge(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(earlier),
                         reads.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
      Table again = xref_table(qpdf);
      if (again.size() == table.size()) break;
      table = std::move(again);
      if (auto refused = check_table_streams(qpdf, table, copy)) return refused;
      if (current_load->size_limit_hit) return std::nullopt;
    }
    take_warnings(qpdf);
    note_kept_objects(qpdf, copy);
    read_xref(table, document);
    Table().swap(table);
    document.trailer_ = read_trailer(qpdf, document);
    read_decryption(qpdf, document);
    document.objects_.reserve(document.xref_.size());
    for (const XrefEntry& entry : document.xref_) {
      const QPDFObjGen og(static_cast<int>(entry.id.object_number), entry.id.generation);
      QpdfRead fresh;
      QpdfRead* read = read_before(reads.size(), og);
      if (read == nullptr) {
        // Listed only by the table of the last round: read now, as the copy always did.
        if (auto error = read_through_qpdf(qpdf, og, copy, fresh)) return error;
        read = &fresh;
      }
      std::optional<PdfObject> object;
      if (auto error = finish_read(*read, entry, object)) return error;
      if (object) document.objects_.push_back({entry.id, std::move(*object)});
    }
    document.object_count_ = document.objects_.size();
    return std::nullopt;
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
    Table table = xref_table(qpdf);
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
  StoredDataBudget budget_;
  HeldCost held_;
  // Names shared by every value of this load, whichever parser reads it.
  PdfNamePool names_;
  // The objects of the object streams the reader's own parser read, by stream number, and
  // their estimated heap bytes (held within half the ceiling of the values held).
  std::map<int, std::vector<values::StreamMember>> members_;
  std::uint64_t held_members_ = 0;
};

std::expected<ReaderDocument, ReaderError> ReaderDocument::load(std::string_view bytes,
                                                                const ReaderLoadOptions& options) {
  return ReaderLoader(bytes, options).run();
}

// ---------------------------------------------------------------------------------------------
// Stream decoding over the loaded values.

namespace {

const PdfObject* follow(const ReaderDocument& document, const PdfObject* object) {
  for (int hop = 0; object != nullptr && object->is_reference(); ++hop) {
    if (hop == kMaxFilterHops) {
      return nullptr;
    }
    object = document.find(*object->as_reference());
  }
  return object;
}

struct ChainStep {
  std::string name;
  filters::Filter filter;
  filters::DecodeParameters parameters;
};

filters::DecodeParameters parameters_of(const ReaderDocument& document, const PdfObject* object) {
  filters::DecodeParameters p;
  const PdfObject* resolved = follow(document, object);
  const PdfDictionary* dictionary = resolved != nullptr ? resolved->as_dictionary() : nullptr;
  if (dictionary == nullptr) {
    return p;
  }
  auto integer = [&](std::string_view key, std::int64_t fallback) {
    const PdfObject* value = follow(document, dictionary->find(key));
    return value != nullptr && value->as_integer() ? *value->as_integer() : fallback;
  };
  p.predictor = integer("Predictor", 1);
  p.colors = integer("Colors", 1);
  p.bits_per_component = integer("BitsPerComponent", 8);
  p.columns = integer("Columns", 1);
  p.early_change = integer("EarlyChange", 1);
  const PdfObject* name = follow(document, dictionary->find("Name"));
  if (name != nullptr && name->as_name() != nullptr) {
    p.crypt_name = *name->as_name();
  }
  return p;
}

std::expected<std::vector<ChainStep>, ReaderError> filter_chain(const ReaderDocument& document,
                                                                const PdfDictionary& dictionary) {
  std::vector<ChainStep> chain;
  const PdfObject* filter = follow(document, dictionary.find("Filter"));
  if (filter == nullptr || filter->is_null()) {
    return chain;
  }
  std::vector<const PdfObject*> names;
  if (filter->as_name() != nullptr) {
    names.push_back(filter);
  } else if (const PdfArray* array = filter->as_array()) {
    for (const PdfObject& item : *array) {
      names.push_back(follow(document, &item));
    }
  } else {
    return std::unexpected(filters::decode_failure("invalid /Filter value"));
  }
  const PdfObject* parms = follow(document, dictionary.find("DecodeParms"));
  const PdfArray* parms_array = parms != nullptr ? parms->as_array() : nullptr;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == nullptr || names[i]->as_name() == nullptr) {
      return std::unexpected(filters::decode_failure("invalid /Filter value"));
    }
    const PdfObject* p =
        parms_array != nullptr ? (i < parms_array->size() ? &(*parms_array)[i] : nullptr) : parms;
    const std::string& name = *names[i]->as_name();
    chain.push_back({name, filters::filter_from_name(name), parameters_of(document, p)});
  }
  return chain;
}

// Runs the filter chain of `stream`. With `prefix`, the last filter gives only that many bytes
// (stopping early where it can) and stored data without filters is cut to it. `decoded` counts
// the bytes that the filters produced.
std::expected<PartialDecode, ReaderError> run_chain(const ReaderDocument& document,
                                                    const PdfStream& stream, std::uint64_t cap,
                                                    bool stop_at_image,
                                                    std::optional<std::uint64_t> prefix = {},
                                                    std::uint64_t* decoded = nullptr) {
  auto chain = filter_chain(document, stream.dictionary);
  if (!chain) {
    return std::unexpected(chain.error());
  }
  PartialDecode result;
  // The first filter reads the stored data in place; each later one reads its predecessor's
  // output, so at most two stages' data are held at once, each within the cap.
  std::string current;
  std::string_view input = stream.data();
  bool copied = false;
  for (std::size_t i = 0; i < chain->size(); ++i) {
    const ChainStep& step = (*chain)[i];
    if (stop_at_image && step.filter == filters::Filter::Image) {
      for (std::size_t k = i; k < chain->size(); ++k) {
        result.remaining_filters.push_back((*chain)[k].name);
      }
      break;
    }
    filters::DecodeParameters parameters = step.parameters;
    if (step.filter == filters::Filter::Crypt && document.decryption()) {
      // The reader decrypted the stored data while loading, crypt filters included.
      parameters.crypt_name = "Identity";
    }
    auto next = prefix && i + 1 == chain->size()
                    ? filters::apply_filter_prefix(step.filter, step.name, input, parameters,
                                                   *prefix, cap)
                    : filters::apply_filter(step.filter, step.name, input, parameters, cap);
    if (!next) {
      return std::unexpected(next.error());
    }
    if (decoded != nullptr) *decoded += next->size();
    current = std::move(*next);
    input = current;
    copied = true;
  }
  if (!copied) {
    if (prefix) input = input.substr(0, *prefix);
    if (input.size() > cap) {
      return std::unexpected(filters::size_limit_error(cap));
    }
    current.assign(input);
  }
  result.data = std::move(current);
  return result;
}

}  // namespace

std::expected<std::string, ReaderError> ReaderDocument::decode_stream(
    const PdfStream& stream, std::uint64_t max_decoded_size) const {
  auto decoded = run_chain(*this, stream, max_decoded_size, false);
  if (!decoded) {
    return std::unexpected(decoded.error());
  }
  return std::move(decoded->data);
}

std::expected<DecodedPrefix, ReaderError> ReaderDocument::decode_stream_prefix(
    const PdfStream& stream, std::uint64_t prefix, std::uint64_t max_decoded_size) const {
  DecodedPrefix result;
  auto decoded = run_chain(*this, stream, max_decoded_size, false, prefix, &result.decoded);
  if (!decoded) {
    return std::unexpected(decoded.error());
  }
  result.data = std::move(decoded->data);
  return result;
}

std::expected<PartialDecode, ReaderError> ReaderDocument::decode_stream_partially(
    const PdfStream& stream, std::uint64_t max_decoded_size) const {
  return run_chain(*this, stream, max_decoded_size, true);
}

}  // namespace vorn::platform
