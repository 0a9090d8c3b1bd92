#include <fmt/format.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string_view>

#include "base/saturating.hpp"
#include "platform/reader_copy.hpp"
#include "platform/reader_filters.hpp"
#include "platform/reader_loader.hpp"
#include "platform/reader_qpdf.hpp"
#include "platform/reader_values.hpp"

// The object streams of a load: each decoded once before qpdf parses an object in it, handed to
// the caller's check (`ReaderLoadOptions::check_object_stream`) and, where the reader decodes its
// filters itself, its objects read by the reader's own parser and handed out one by one as the
// load reaches their entries.
namespace vorn::platform {
namespace {

using qpdf_copy::add_named_objects;
using qpdf_setup::error_of;
using qpdf_setup::integer_entry;

}  // namespace

// Checks object stream `number` for `check_object_streams`: when `run_check` is set, it is
// decoded before qpdf parses any object in it, handed to the caller's check and, where
// `plain_members` allows, its objects are read by the reader's own parser (`take_member`); it
// and the objects its dictionary names go into `needed_later`, since qpdf reads them again
// when it parses the objects inside. An object stream whose own reading raised a warning goes
// into `warned`. True to go on to the next stream, false when the decoding hit the load's size
// limit (the walk ends there, and the load with it).
std::expected<bool, ReaderError> ReaderLoader::check_object_stream(QPDF& qpdf, int number,
                                                                   bool run_check, QpdfCopy& copy) {
  const QPDFObjGen stream_og(number, 0);
  copy.needed_later.insert(stream_og);
  QPDFObjectHandle stream = qpdf.getObject(stream_og);
  const bool stream_warned = !take_warnings(qpdf).empty();
  if (auto error = qpdf_work_error()) return std::unexpected(std::move(*error));
  if (stream_warned) copy.warned.insert(stream_og);
  if (!stream.isStream()) return true;
  QPDFObjectHandle dictionary = stream.getDict();
  for (auto& [key, value] : dictionary.getDictAsMap()) add_named_objects(value, copy.needed_later);
  // A lenient load leaves the objects of a stream it read with a warning to qpdf.
  const bool plain =
      run_check && plain_members(qpdf, dictionary) && (options_.strict || !stream_warned);
  // The strings held count against the decoded data, so a ceiling on them decodes it too;
  // so does one on the bytes read, which counts what qpdf would read of the members.
  const bool reads_counted = options_.read_inputs != UINT64_MAX;
  // A ceiling on entries naming objects written nowhere asks what each stream holds.
  const bool listed = options_.max_unwritten_entries != UINT64_MAX;
  const bool counted = options_.held_string_inputs != UINT64_MAX || reads_counted || listed;
  if (!run_check || (!options_.check_object_stream && !plain && !counted)) return true;
  std::shared_ptr<Buffer> data;
  try {
    data = stream.getStreamData(qpdf_dl_generalized);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    take_warnings(qpdf);
    return true;  // reading the objects inside reports the failure
  }
  take_warnings(qpdf);
  if (qpdf_setup::load_size_limit_hit()) return false;
  const auto count = [&](const char* key) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(integer_entry(dictionary, key, 0), 0));
  };
  const std::string_view text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  decoded_object_streams_ = saturating_add(decoded_object_streams_, text.size());
  if (options_.check_object_stream &&
      !options_.check_object_stream(text, count("/First"), count("/N"))) {
    return std::unexpected(error_of(ReaderError::Kind::Refused,
                                    fmt::format("object stream {} 0 was refused", number)));
  }
  if (listed) {
    if (auto numbers = values::object_stream_numbers(text, count("/N")))
      stream_numbers_.emplace(number, std::move(*numbers));
  }
  if (plain || reads_counted)
    read_members(number, text, integer_entry(dictionary, "/First", -1),
                 integer_entry(dictionary, "/N", -1), plain);
  if (auto error = read_error()) return std::unexpected(std::move(*error));
  return true;
}

// Whether the objects of an object stream may be read by the reader's own parser from its
// data as decoded here: in a load of a document that is not encrypted, from a stream whose
// dictionary says /Type /ObjStm, has direct integers /N and /First and filters that the
// reader decodes itself (`decodes_itself`). qpdf decodes those filters with the reader's
// decoders (registered with it), from the same dictionary, so the check decoded exactly what
// qpdf parses; a stream whose decoding fails is left to qpdf.
bool ReaderLoader::plain_members(QPDF& qpdf, QPDFObjectHandle dictionary) const {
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
bool ReaderLoader::decodes_itself(QPDFObjectHandle filter, QPDFObjectHandle parameters) {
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
void ReaderLoader::read_members(int number, std::string_view data, std::int64_t first,
                                std::int64_t count, bool keep) {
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
std::optional<PdfObject> ReaderLoader::take_member(const XrefEntry& entry) {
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
const PdfObject* ReaderLoader::peek_member(int stream, std::uint32_t number) const {
  const auto read = members_.find(stream);
  if (read == members_.end()) return nullptr;
  const auto& list = read->second.list;
  const auto it = std::lower_bound(
      list.begin(), list.end(), number,
      [](const values::StreamMember& m, std::uint32_t key) { return m.number < key; });
  return it != list.end() && it->number == number && !it->value.is_null() ? &it->value : nullptr;
}

// The object stream of a compressed entry.
std::optional<int> ReaderLoader::compressed_stream(const XrefEntry& entry) {
  if (entry.kind() != XrefEntry::Kind::Compressed) return std::nullopt;
  return static_cast<int>(entry.object_stream());
}

std::optional<ReaderError> ReaderLoader::check_table_streams(QPDF& qpdf, const Table& table,
                                                             QpdfCopy& copy) {
  return check_object_streams(
      qpdf, table,
      [](const Table::value_type& e) -> std::optional<int> {
        if (e.second.getType() != 2) return std::nullopt;
        return e.second.getObjStreamNumber();
      },
      true, copy);
}

}  // namespace vorn::platform
