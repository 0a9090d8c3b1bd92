#include <fmt/format.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <utility>

#include "platform/reader_copy.hpp"
#include "platform/reader_input.hpp"
#include "platform/reader_loader.hpp"
#include "platform/reader_qpdf.hpp"
#include "platform/reader_values.hpp"

// The reading of one object a table lists: by the reader's own parser (at its file position or
// from an object stream it read), counted against the load's bounds, or through qpdf, whose
// value is copied and then released unless qpdf reads it again; and what the document gets of
// the read (its value, nothing in a lenient load, or a strict load's error).
namespace vorn::platform {
namespace {

using input_text::written_reference;
using qpdf_copy::add_named_objects;
using qpdf_copy::Copier;
using qpdf_copy::filter_sized;
using qpdf_setup::error_of;
using qpdf_setup::has_warning;
using qpdf_setup::id_of;

}  // namespace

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
void ReaderLoader::note_kept_objects(QPDF& qpdf, QpdfCopy& copy) {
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

// Reads the object `og` through qpdf and copies it, then releases qpdf's value unless qpdf may
// read it again (see `note_kept_objects`). Errors: overlapping stream data; a stream over the
// cap gives an error that `run` replaces by the size-limit error.
std::optional<ReaderError> ReaderLoader::read_through_qpdf(QPDF& qpdf, QPDFObjGen og,
                                                           const QpdfCopy& copy, QpdfRead& read) {
  Copier copier(header_offset(), budget_, names_, viewable(copy));
  ++qpdf_reads_;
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
std::string_view ReaderLoader::viewable(const QpdfCopy& copy) const {
  return options_.view_input && !copy.encrypted ? bytes_ : std::string_view();
}

// Counts an object the reader's own parser read against the stored-data budget and the held
// values (the copy through qpdf counts its objects itself).
std::optional<ReaderError> ReaderLoader::take_plain(const PdfObject& object) {
  if (const PdfStream* stream = object.as_stream()) {
    budget_.used += stream->data().size();
    if (budget_.used > budget_.limit) return overlapping_streams();
  }
  return hold(object);
}

// Reads the object `og` that the cross-reference table puts at `entry` with the reader's own
// parser into `read`: whether the parser took it.
std::expected<bool, ReaderError> ReaderLoader::read_plain(values::PlainObjectParser& plain,
                                                          QPDFObjGen og, const QPDFXRefEntry& entry,
                                                          QpdfRead& read) {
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
std::expected<bool, ReaderError> ReaderLoader::read_member(QPDFObjGen og,
                                                           const QPDFXRefEntry& entry,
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
std::optional<ReaderError> ReaderLoader::finish_read(QpdfRead& read, const XrefEntry& entry,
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
std::optional<ReaderError> ReaderLoader::try_through_qpdf(QPDF& qpdf, const XrefEntry& entry,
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
std::optional<ReaderError> ReaderLoader::copy_through_qpdf(QPDF& qpdf, const XrefEntry& entry,
                                                           const QpdfCopy& copy,
                                                           std::optional<PdfObject>& object) {
  const QPDFObjGen og(static_cast<int>(entry.id().object_number), entry.id().generation);
  QpdfRead read;
  if (auto error = read_through_qpdf(qpdf, og, copy, read)) return error;
  return finish_read(read, entry, object);
}

}  // namespace vorn::platform
