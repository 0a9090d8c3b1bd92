#include <fmt/format.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>
#include <new>
#include <string>

#include "platform/reader_filters.hpp"
#include "platform/reader_input.hpp"
#include "platform/reader_loader.hpp"
#include "platform/reader_qpdf.hpp"
#include "platform/reader_table.hpp"

// The run of a load (`ReaderDocument::load`): the opening by qpdf, the choice between the strict
// load (reader_strict_load.cpp) and the lenient one (reader_lenient_load.cpp), the reduced load
// of a document the empty password does not open, and how the library's failures become the
// load's error or `std::bad_alloc`. The loader's state and the files of its other parts:
// platform/reader_loader.hpp.
namespace vorn::platform {
namespace {

using input_text::version_text;
using qpdf_copy::Copier;
using qpdf_setup::error_from_exception;
using qpdf_setup::error_of;
using qpdf_setup::id_of;
using qpdf_setup::LoadScope;
using qpdf_setup::make_qpdf;
using qpdf_setup::QpdfOwner;

}  // namespace

std::expected<ReaderDocument, ReaderError> ReaderLoader::run() {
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
  if (scope.allocation_failed() || allocation_failed_) throw std::bad_alloc();
  if (scope.size_limit_hit()) {
    return std::unexpected(filters::size_limit_error(scope.cap()));
  }
  // A value nested too deep is the cause of whatever else failed after qpdf dropped it.
  if (auto nesting = nesting_error()) error = std::move(nesting);
  if (error) {
    return std::unexpected(std::move(*error));
  }
  document.members_parsed_ = members_taken_;
  document.objects_read_by_qpdf_ = qpdf_reads_;
  document.index_objects();
  return document;
}

template <typename F>
std::optional<ReaderError> ReaderLoader::guarded(F&& body, bool& password) {
  try {
    return body();
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) {
      password = true;
      return std::nullopt;
    }
    return error_from_exception(e);
  } catch (const std::bad_alloc&) {
    throw;  // memory ran out: no error of the input
  } catch (const std::exception& e) {
    return error_of(ReaderError::Kind::Other, e.what());
  } catch (...) {
    return error_of(ReaderError::Kind::Other, "unknown failure of the PDF library");
  }
}

void ReaderLoader::process(QPDF& qpdf, const char* password) {
  qpdf.processMemoryFile(kInputName, bytes_.data(), bytes_.size(), password);
}

// Opens the input with qpdf and looks at the warnings of the opening (a table rebuilt while
// qpdf opened the file is the one read afterwards).
void ReaderLoader::open(QPDF& qpdf, const char* password) {
  process(qpdf, password);
  look_at_warnings(qpdf);
}

std::optional<ReaderError> ReaderLoader::load_full(QpdfOwner& owner, ReaderDocument& document) {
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
    plain_table_.reset();
    keep_missing_references(*owner.qpdf, table);
    if (auto refused = check_table_streams(*owner.qpdf, table, copy)) return refused;
    if (qpdf_setup::load_size_limit_hit()) return std::nullopt;
    if (auto error = unwritten_error(table)) return error;
    return load_lenient(owner, std::move(table), read_at, copy, document);
  }
  // qpdf's table is the one read from here on: a plainly written one is not held beside it.
  plain_table_.reset();
  read_xref(copied, document);
  QpdfTable().swap(copied);
  keep_missing_references(*owner.qpdf, document.xref_);
  if (auto refused =
          check_object_streams(*owner.qpdf, document.xref_, compressed_stream, true, copy))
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
      if (object) document.objects_.push_back(entry.id(), std::move(*object));
    }
    document.object_count_ = document.objects_.size();
    return std::nullopt;
  }
  return load_strict_plainly(owner, copy, document);
}

void ReaderLoader::read_decryption(QPDF& qpdf, ReaderDocument& document) {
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
std::optional<ReaderError> ReaderLoader::load_reduced(QPDF& qpdf, ReaderDocument& document) {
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
      document.objects_.push_back(*id, copier.copy_top(encrypt));
    }
  }
  document.content_unavailable_ = true;
  take_warnings(qpdf);
  return std::nullopt;
}

std::expected<ReaderDocument, ReaderError> ReaderDocument::load(std::string_view bytes,
                                                                const ReaderLoadOptions& options) {
  return ReaderLoader(input_text::loaded_input(bytes), options).run();
}

}  // namespace vorn::platform
