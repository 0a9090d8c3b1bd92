/*
 * Turns qpdf object handles into the reader's values: `copy` recurses through arrays, dictionaries
 * and streams, keeps nested indirect objects as references, views stream data in the input where
 * it stands unchanged, and charges raw stream bytes to the shared `StoredDataBudget`.
 * `filter_sized` and `add_named_objects` help decide what the load keeps in qpdf after a copy.
 */
#include "platform/reader_copy.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/reader_qpdf.hpp"

namespace vorn::platform::qpdf_copy {

using qpdf_setup::id_of;
using qpdf_setup::name_bytes;

PdfDictionary Copier::copy_dictionary(QPDFObjectHandle h, int depth) {
  std::vector<PdfDictionary::Entry> entries;
  auto map = h.getDictAsMap();
  entries.reserve(map.size());
  for (auto& [key, value] : map) {
    // qpdf's keys carry their leading slash; only that one character is dropped, so "/Type"
    // becomes "Type" and an empty key stays empty.
    const std::size_t skip = !key.empty() && key.front() == '/' ? 1 : 0;
    entries.push_back({names_.key(std::string_view(key).substr(skip)), copy(value, depth + 1)});
  }
  return PdfDictionary::from_entries(std::move(entries));
}

PdfObject Copier::copy(QPDFObjectHandle h, int depth) {
  // Only the top-level object (depth 0) is copied whole; an indirect object met deeper becomes a
  // reference, or null when its object and generation give no id, so the copy never walks into
  // another indirect object.
  if (depth > 0 && h.isIndirect()) {
    if (auto id = id_of(h.getObjGen())) {
      return PdfObject::reference(*id);
    }
    return PdfObject::null();
  }
  // Checked after the reference case, so a reference past the limit still copies; only a direct
  // value past it sets `too_deep` and becomes null.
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
        // Raw bytes are charged even for data later viewed in place; once the total passes the
        // limit, the whole stream, dictionary included, becomes null.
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
      } catch (const std::bad_alloc&) {
        // Any other failure keeps the stream with empty stored data and records the latest
        // failure's message.
        throw;  // memory ran out: the stream is not unreadable
      } catch (const std::exception& e) {
        stream_failed = true;
        stream_failure = e.what();
        stream.stored_data = std::make_shared<const std::string>();
      }
      const qpdf_offset_t offset = h.getParsedOffset();
      // qpdf counts from the header: a parsed offset of 100 with the header at 5 gives 105.
      if (offset >= 0) {
        stream.data_offset = static_cast<std::uint64_t>(offset) + header_offset_;
      }
      return PdfObject::stream(std::move(stream));
    }
    default: return PdfObject::null();
  }
}

std::optional<std::string_view> Copier::view_of(std::string_view data, qpdf_offset_t offset) const {
  if (viewable_.empty() || offset < 0) return std::nullopt;
  const auto start = static_cast<std::uint64_t>(offset) + header_offset_;
  // Subtraction avoids overflow: with a 200-byte input and start 105, up to 95 bytes can be
  // viewed, 96 cannot.
  if (start > viewable_.size() || viewable_.size() - start < data.size()) return std::nullopt;
  const std::string_view place = viewable_.substr(start, data.size());
  if (place != data) return std::nullopt;
  return place;
}

bool filter_sized(const PdfObject& object) {
  if (object.as_name() != nullptr) return true;
  // Names fit; any other scalar, references included, does not.
  if (object.as_array() == nullptr && object.as_dictionary() == nullptr) return false;
  std::vector<const PdfObject*> pending{&object};
  // The top value counts one and each element or entry adds one at any depth; an array of three
  // two-entry dictionaries counts 1 + 3 + 2 + 2 + 2 = 10. The walk uses its own stack and stops
  // once the count passes the limit.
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

void add_named_objects(QPDFObjectHandle value, std::set<QPDFObjGen>& objects) {
  if (value.isIndirect()) {
    // Elements of nested arrays and references inside dictionaries are not added.
    objects.insert(value.getObjGen());
  } else if (value.isArray()) {
    for (QPDFObjectHandle& item : value.getArrayAsVector()) {
      if (item.isIndirect()) objects.insert(item.getObjGen());
    }
  }
}

}  // namespace vorn::platform::qpdf_copy
