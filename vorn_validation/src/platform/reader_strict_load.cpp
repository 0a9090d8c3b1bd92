#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/reader_loader.hpp"
#include "platform/reader_qpdf.hpp"
#include "platform/reader_table.hpp"
#include "platform/reader_values.hpp"

// The strict load of a document that is not encrypted: a plainly written file read without qpdf,
// and otherwise the objects the reader's own parser reads, with qpdf closed meanwhile and opened
// again only for the objects that parser declines.
namespace vorn::platform {
namespace {

using qpdf_setup::make_qpdf;
using qpdf_setup::QpdfOwner;

// Makes `plain` decline each stream whose /Length names another object, setting `named` when
// it does: such a stream is read once the objects at file positions are (`read_known_lengths`).
void decline_named_lengths(values::PlainObjectParser& plain, bool& named) {
  plain.read_indirect_lengths([&named](PdfObjectId, PdfObjectId) {
    named = true;
    return values::IndirectLength{};
  });
}

}  // namespace

// A strict load of a plainly written file (see platform/reader_table.hpp) whose trailer and
// objects the reader's own parser all reads (a stream whose /Length names an object once that
// object was read, as `read_known_lengths` reads it), and whose catalog and page tree root are
// dictionaries, as qpdf requires on opening: the document is read without qpdf, as qpdf would
// read it. False, with nothing kept of the attempt but the count of bytes it read
// (`bytes_read_`), when anything else holds or that count passes its ceiling: the load is then
// qpdf's (and ends at once in the second case).
bool ReaderLoader::load_plain_table(ReaderDocument& document) {
  if (!options_.strict || !options_.parse_plain_objects || header_offset() != 0) return false;
  auto& table = plain_table_;
  if (!table) return false;
  values::PlainObjectParser plain(bytes_, names_, options_.view_input);
  plain.count_reads(bytes_read_);
  const auto trailer = plain.parse_trailer(table->trailer_start);
  if (!trailer || !plain_trailer(*trailer->as_dictionary(), *table)) return false;
  bool length_named = false;  // whether the parser met a stream whose /Length names an object
  decline_named_lengths(plain, length_named);
  document.xref_ = std::move(table->entries);
  // Every object is read plainly where its entry says, and so can be read there again: the
  // table lets go of each once read, when the options allow.
  const bool let_go = options_.view_input && options_.read_again;
  if (let_go) document.objects_.read_again_from(bytes_);
  document.objects_.reserve(document.xref_.size());
  const auto position = [&](const XrefEntry& entry) {
    return let_go && entry.offset() < ObjectTable::kNotReadAgain
               ? static_cast<std::uint32_t>(entry.offset())
               : ObjectTable::kNotReadAgain;
  };
  LeftToQpdf left;
  for (std::size_t i = 0; i < document.xref_.size(); ++i) {
    const XrefEntry& entry = document.xref_[i];
    length_named = false;
    auto object = plain.parse(entry.offset(), entry.id());
    if (read_error()) return forget_plain_load(document);
    if (!object && length_named) {
      // Read again below, once the object its /Length names was read.
      left.places.push_back(i);
      left.length_named.push_back(true);
      document.objects_.push_back(entry.id(), PdfObject::null(), position(entry));
      continue;
    }
    if (!object || take_plain(*object)) return forget_plain_load(document);
    document.survey_.add(entry.id(), *object);
    document.objects_.push_back(entry.id(), std::move(*object), position(entry));
    document.objects_.let_go(i);
  }
  read_known_lengths(left, document);
  for (std::size_t k = 0; k < left.places.size(); ++k) {
    if (!left.known[k] || take_plain(*left.known[k])) return forget_plain_load(document);
    document.survey_.add(document.objects_.id(left.places[k]), *left.known[k]);
    document.objects_.value_at(left.places[k]) = std::move(*left.known[k]);
    document.objects_.let_go(left.places[k]);
  }
  if (!opens_page_tree(document, *trailer->as_dictionary())) return forget_plain_load(document);
  document.trailer_ = *trailer->as_dictionary();
  document.has_xref_stream_ = names_xref_stream(document.trailer_);
  document.object_count_ = document.objects_.size();
  document.table_read_plainly_ = true;
  document.survey_.finish();  // each object surveyed as it was read, before the table let go of it
  document.objects_.let_go();  // what the checks above read again
  return true;
}

bool ReaderLoader::forget_plain_load(ReaderDocument& document) {
  document.objects_.clear();
  document.survey_ = ObjectSurvey();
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
bool ReaderLoader::plain_trailer(const PdfDictionary& trailer,
                                 const plain_table::PlainTable& table) {
  for (const char* key : {"Prev", "XRefStm", "Encrypt"})
    if (trailer.find(key) != nullptr) return false;
  const PdfObject* size = trailer.find("Size");
  if (size == nullptr || size->as_integer() != std::int64_t{table.highest_object} + 1) return false;
  const PdfObject* root = trailer.find("Root");
  if (root == nullptr || !root->as_reference()) return false;
  const auto listed = [&](const PdfObject& value) {
    const auto id = value.as_reference();
    if (!id)
      return value.as_array() == nullptr && value.as_dictionary() == nullptr &&
             value.as_stream() == nullptr;
    return table.entries.place_of(*id).has_value();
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
bool ReaderLoader::opens_page_tree(const ReaderDocument& document, const PdfDictionary& trailer) {
  const PdfObject* reference = trailer.find("Root");
  if (reference == nullptr || !reference->as_reference()) return false;
  const PdfObject* root = document.find(*reference->as_reference());
  const PdfDictionary* catalog = root != nullptr ? root->as_dictionary() : nullptr;
  const PdfObject* pages = catalog != nullptr ? catalog->find("Pages") : nullptr;
  if (pages != nullptr && pages->as_reference()) pages = document.find(*pages->as_reference());
  return pages != nullptr && pages->as_dictionary() != nullptr;
}

// The strict load of a document that is not encrypted. The reader's own parser reads the
// objects written at a file position and those of the object streams it read
// (`check_object_streams`); the objects it declines hold their place in the ascending order and
// are copied through qpdf afterwards, but for the streams it reads once it knows the /Length
// they name (`read_known_lengths`). qpdf is closed meanwhile, so that its bookkeeping of every
// object in the table is not held beside the values, and opened again if anything is left to
// it, except in two cases: when objects of object streams that the parser did not read are
// left to it anyway, it stays open; and when an entry gives a position where no header names
// its object (qpdf fails the load there, as a rule), it stays open until the first object at
// a position that the parser declines. That object is the one a fresh qpdf would read first,
// and when this qpdf cannot read it either, the load ends without a second opening.
std::optional<ReaderError> ReaderLoader::load_strict_plainly(QpdfOwner& owner, QpdfCopy& copy,
                                                             ReaderDocument& document) {
  const auto& entries = document.xref_;
  const bool keep_open = std::any_of(entries.begin(), entries.end(), [&](const XrefEntry& e) {
    return e.kind() == XrefEntry::Kind::Compressed &&
           (e.id().generation != 0 || !members_.contains(static_cast<int>(e.object_stream())));
  });
  values::PlainObjectParser plain(bytes_, names_, options_.view_input);
  plain.count_reads(bytes_read_);
  bool length_named = false;  // whether the parser met a stream whose /Length names an object
  decline_named_lengths(plain, length_named);
  bool tried =
      keep_open || std::all_of(entries.begin(), entries.end(), [&](const auto& e) {
        return e.kind() != XrefEntry::Kind::InUse || plain.names_object_at(e.offset(), e.id());
      });
  if (!keep_open && tried) owner.release();
  LeftToQpdf left;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const XrefEntry& entry = entries[i];
    length_named = false;
    auto object = entry.kind() == XrefEntry::Kind::InUse ? plain.parse(entry.offset(), entry.id())
                                                         : take_member(entry);
    if (auto error = read_error()) return error;
    if (object) {
      if (auto error = take_plain(*object)) return error;
      document.objects_.push_back(entry.id(), std::move(*object));
      continue;
    }
    if (!tried && entry.kind() == XrefEntry::Kind::InUse) {
      tried = true;
      if (auto error = try_through_qpdf(*owner.qpdf, entry, copy)) return error;
      owner.release();
    }
    left.places.push_back(i);
    left.length_named.push_back(length_named);
    document.objects_.push_back(entry.id(), PdfObject::null());
  }
  if (!keep_open) owner.release();
  document.object_count_ = document.objects_.size();
  read_known_lengths(left, document);
  return copy_left(owner, keep_open ? &copy : nullptr, left, document);
}

// Reads again the streams that the parser declined only for a /Length naming another object,
// now that it has read every object it reads: a /Length naming an object at a file position
// that it read as an integer is that integer, as qpdf reads it; any other leaves the stream to
// qpdf. The readings go no further than one pass over the input all together (each stream's
// text was read up to its data before; streams whose data overlap could otherwise read the
// same bytes again and again): the streams after that point are left to qpdf.
void ReaderLoader::read_known_lengths(LeftToQpdf& left, const ReaderDocument& document) {
  left.known.resize(left.places.size());
  if (std::none_of(left.length_named.begin(), left.length_named.end(), std::identity())) return;
  const auto& entries = document.xref_;
  values::PlainObjectParser plain(bytes_, names_, options_.view_input);
  std::uint64_t read = 0;
  plain.count_reads(read);
  plain.read_indirect_lengths([&](PdfObjectId target, PdfObjectId stream) {
    const auto place = entries.place_of(target);
    if (target == stream || !place || entries[*place].kind() != XrefEntry::Kind::InUse)
      return values::IndirectLength{};
    // An object left to qpdf holds null until then.
    const auto integer = document.objects_[*place].object.as_integer();
    if (!integer) return values::IndirectLength{};
    return values::IndirectLength{values::IndirectLength::Kind::Integer, *integer};
  });
  for (std::size_t k = 0; k < left.places.size() && read <= bytes_.size(); ++k) {
    if (!left.length_named[k]) continue;
    const XrefEntry& entry = entries[left.places[k]];
    left.known[k] = plain.parse(entry.offset(), entry.id());
  }
}

// Fills the places `left` of the document's entries: with the values `read_known_lengths`
// read, and otherwise through qpdf: the one still open (`open_copy`, what its copy knows) or,
// when it is closed, a second opening made only if anything is left to it.
std::optional<ReaderError> ReaderLoader::copy_left(QpdfOwner& owner, QpdfCopy* open_copy,
                                                   LeftToQpdf& left, ReaderDocument& document) {
  std::vector<std::size_t> to_qpdf;
  for (std::size_t k = 0; k < left.places.size(); ++k)
    if (!left.known[k]) to_qpdf.push_back(left.places[k]);
  if (open_copy != nullptr || to_qpdf.empty())
    return copy_left_to_qpdf(owner.qpdf.get(), open_copy, left, document);
  const auto& entries = document.xref_;
  QpdfCopy again;
  owner.qpdf = make_qpdf(options_.strict);
  open(*owner.qpdf, nullptr);
  keep_missing_references(*owner.qpdf, entries);
  // The object streams were checked already: here they are only noted as kept.
  const auto stream_of = [&](std::size_t i) { return compressed_stream(entries[i]); };
  check_object_streams(*owner.qpdf, to_qpdf, stream_of, false, again);
  if (qpdf_setup::load_size_limit_hit()) return std::nullopt;
  take_warnings(*owner.qpdf);
  note_kept_objects(*owner.qpdf, again);
  return copy_left_to_qpdf(owner.qpdf.get(), &again, left, document);
}

// Fills the places `left` of the document's entries, in their order: with the values
// `read_known_lengths` read (counted as the parser's readings are), and the others copied
// through `qpdf` (with what `copy` knows; both are null when nothing is left to qpdf).
// `objects_` and `xref_` list the same ids in the same order. The load is strict: an object
// qpdf cannot read ends it, so every place is filled. The objects at a file position come
// first: a stream among them may have an integer inside an object stream for its /Length,
// which qpdf reads then. After them qpdf reads no stream but the object streams, whose values
// stay, so the integers of the objects inside need not stay in qpdf.
std::optional<ReaderError> ReaderLoader::copy_left_to_qpdf(QPDF* qpdf, QpdfCopy* copy,
                                                           LeftToQpdf& left,
                                                           ReaderDocument& document) {
  for (const bool inside_streams : {false, true}) {
    if (copy != nullptr) copy->streams_ahead = !inside_streams;
    for (std::size_t k = 0; k < left.places.size(); ++k) {
      const std::size_t i = left.places[k];
      const XrefEntry& entry = document.xref_[i];
      if ((entry.kind() == XrefEntry::Kind::Compressed) != inside_streams) continue;
      std::optional<PdfObject> object = std::move(left.known[k]);
      if (object) {
        if (auto error = take_plain(*object)) return error;
      } else if (auto error = copy_through_qpdf(*qpdf, entry, *copy, object)) {
        return error;
      }
      if (object) document.objects_.value_at(i) = std::move(*object);
    }
  }
  return std::nullopt;
}

}  // namespace vorn::platform
