/*
 * Sets up qpdf for the reader's loads. Once per process it registers its own stream filters for
 * six filters, whose pipelines decode with the reader's filters under the cap of the load that a
 * `LoadScope` installs in a thread-local state; the pipelines record a hit cap or a failed
 * allocation there for the load to read afterwards. `make_qpdf` gives each load its own qpdf with
 * silent logging, and the other functions turn qpdf's exceptions, object ids and names into the
 * reader's, and read qpdf's warning texts for signs of nesting, failed allocation, a rebuilt
 * cross-reference table, stream recovery and strings left open.
 */
#include "platform/reader_qpdf.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFStreamFilter.hh>

#include <expected>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/decimal.hpp"
#include "platform/reader_filters.hpp"
#include "platform/reader_values.hpp"

namespace vorn::platform::qpdf_setup {
namespace {

// Null outside any `LoadScope`; pipelines then decode with `kNoCap`.
thread_local LoadState* current_load = nullptr;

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

  // All input is gathered before decoding; after a failed allocation further data is dropped.
  void write(unsigned char const* data, size_t len) override {
    if (allocation_failed_) return;
    try {
      buffer_.append(reinterpret_cast<const char*>(data), len);
    } catch (const std::bad_alloc&) {
      note_allocation_failure();
    }
  }

  // The cap is read when the data ends, from the load running on this thread at that moment.
  void finish() override {
    LoadState* load = current_load;
    const std::uint64_t cap = load != nullptr ? load->cap : kNoCap;
    std::optional<std::expected<std::string, ReaderError>> decoded;
    if (!allocation_failed_) {
      try {
        decoded = filters::apply_filter(filter_, name_, buffer_, parameters_, cap);
      } catch (const std::bad_alloc&) {
        note_allocation_failure();
      }
    }
    // The encoded bytes are released before the decoded ones go downstream, so both are not held
    // while the next stage runs.
    std::string().swap(buffer_);
    Pipeline* next = getNext();
    // A failed decode hands on no data, and the stream then reads as empty; so does a failed
    // allocation, which the load then ends with. Throwing here instead would unwind through
    // qpdf's decryption stage in the middle of its own finish, which leaves that stage broken (a
    // crash in the crypto library followed).
    if (decoded && *decoded) {
      next->write(reinterpret_cast<unsigned char const*>((*decoded)->data()), (*decoded)->size());
    } else if (decoded && decoded->error().is_size_limit() && load != nullptr) {
      load->size_limit_hit = true;
    }
    // The next stage is finished in every case, with or without data.
    next->finish();
  }

 private:
  filters::Filter filter_;
  std::string name_;
  filters::DecodeParameters parameters_;
  // Frees what was gathered and tells the current load, if any, so the load can end with
  // `std::bad_alloc`.
  void note_allocation_failure() {
    allocation_failed_ = true;
    std::string().swap(buffer_);
    if (current_load != nullptr) current_load->allocation_failed = true;
  }

  std::string buffer_;
  bool allocation_failed_ = false;
};

// qpdf's own stream filter for every filter the reader decodes, so that the streams qpdf decodes
// while loading (object streams, cross-reference streams) obey the cap of the load whatever
// their filter chain.
class CappedStreamFilter : public QPDFStreamFilter {
 public:
  CappedStreamFilter(filters::Filter filter, std::string name)
      : filter_(filter), name_(std::move(name)) {}

  // Absent parameters keep the defaults; a value that is not a dictionary is refused. Missing or
  // non-integer entries fall back to the defaults passed here.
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

  // The filter owns the pipeline it returns; a later call destroys the previous one.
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

}  // namespace

// Saving the previous state lets nested scopes restore the outer load when they end; a scope must
// end on the thread that made it, since the state is thread-local.
LoadScope::LoadScope(std::uint64_t cap) : previous_(current_load) {
  state_.cap = cap;
  current_load = &state_;
}
LoadScope::~LoadScope() { current_load = previous_; }

bool load_size_limit_hit() { return current_load != nullptr && current_load->size_limit_hit; }

std::int64_t integer_entry(QPDFObjectHandle dictionary, const char* key, std::int64_t fallback) {
  QPDFObjectHandle value = dictionary.getKey(key);
  return value.isInteger() ? value.getIntValue() : fallback;
}

void set_up_qpdf_once() {
  static std::once_flag once;
  // Each factory captures the filter and its name by value and is registered under the name with a
  // leading slash.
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
    // Creates qpdf's default logger once, within the same one-time setup as the filter registry.
    QPDFLogger::defaultLogger();
  });
}

std::shared_ptr<QPDF> make_qpdf(bool strict) {
  set_up_qpdf_once();
  auto qpdf = QPDF::create();
  auto logger = QPDFLogger::create();
  logger->setInfo(logger->discard());
  logger->setWarn(logger->discard());
  logger->setError(logger->discard());
  qpdf->setLogger(logger);
  qpdf->setSuppressWarnings(true);
  // A strict load turns qpdf's recovery off.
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
  // Example: generation 65536 or object number 0 gives nothing, since an id needs a positive
  // number and a 16-bit generation.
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

// These checks match substrings of qpdf's message detail, so they depend on its exact wording.
bool refuses_deep_nesting(const QPDFExc& warning) {
  return warning.getMessageDetail().find("excessively deeply nested") != std::string::npos;
}

bool reports_allocation_failure(const QPDFExc& warning) {
  return warning.getMessageDetail().find("std::bad_alloc") != std::string::npos;
}

bool rebuilds_xref_table(const QPDFExc& warning) {
  return warning.getMessageDetail().find("Attempting to reconstruct cross-reference table") !=
         std::string::npos;
}

RecoveryWork stream_recovery_work(const QPDFExc& warning, std::string_view input,
                                  std::uint64_t header_offset) {
  const std::string& detail = warning.getMessageDetail();
  RecoveryWork work;
  constexpr std::string_view kRecovered = "recovered stream length: ";
  if (detail == "attempting to recover stream length") {
    work.table_walks = 1;
  } else if (detail.starts_with(kRecovered)) {
    // Example: "recovered stream length: 1200" gives 1200 bytes; a number that does not parse
    // counts the whole input.
    work.bytes = decimal::unsigned_value(std::string_view(detail).substr(kRecovered.size()))
                     .value_or(input.size());
  } else if (detail.starts_with("unable to recover stream data")) {
    // qpdf's position, clamped at 0 and shifted by `header_offset`, is clamped to the input's end;
    // with 1000 bytes of input, position 300 and offset 10 count 690 bytes unless an end keyword
    // sits at 310.
    const std::uint64_t position =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<qpdf_offset_t>(
                                    warning.getFilePosition(), 0)) +
                                    header_offset,
                                input.size());
    if (!values::EndKeywords::keyword_at(input, static_cast<std::size_t>(position)))
      work.bytes = input.size() - position;
  }
  return work;
}

std::uint64_t open_string_bytes(const QPDFExc& warning, std::string_view input,
                                std::uint64_t header_offset) {
  if (warning.getMessageDetail() != "EOF while reading token") return 0;
  const auto position = static_cast<std::uint64_t>(std::max<qpdf_offset_t>(
                            warning.getFilePosition(), 0)) +
                        header_offset;
  // Example: in 500 bytes of input, an open "(" at position 480 gives 20; a position past the end
  // or at any other byte gives 0.
  if (position >= input.size() || (input[position] != '(' && input[position] != '<')) return 0;
  return input.size() - position;
}

bool has_warning(const std::vector<QPDFExc>& warnings, std::string& message) {
  // A warning naming an object is preferred over an earlier one that names none.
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

}  // namespace vorn::platform::qpdf_setup
