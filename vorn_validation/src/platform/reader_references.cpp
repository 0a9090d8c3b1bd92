#include "platform/reader_references.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/pdf_bytes.hpp"
#include "platform/reader_input.hpp"

namespace vorn::platform::references {
namespace {

// An object identity packed as number << 16 | generation.
using Packed = std::uint64_t;

constexpr std::uint64_t kMaxObjectNumber = 0x7fffffff;

Packed pack(std::uint64_t number, std::uint64_t generation) { return number << 16 | generation; }

// Stands for a token that is no unsigned integer.
constexpr std::uint64_t kNone = input_text::kNotANumber;
using input_text::token_number;

// A list of identities kept sorted and without repeats from time to time, so that it holds at
// most a bounded number of entries; `overflowed` tells that an entry had to be dropped.
class IdentityList {
 public:
  void add(Packed id) {
    if (overflowed_) return;
    ids_.push_back(id);
    if (ids_.size() >= 2 * kMaxMissing) {
      compact();
      if (ids_.size() > kMaxMissing) overflowed_ = true;
    }
  }
  void compact() {
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
  }
  bool contains(Packed id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }
  bool overflowed() const { return overflowed_; }
  const std::vector<Packed>& ids() const { return ids_; }

 private:
  std::vector<Packed> ids_;
  bool overflowed_ = false;
};

// Collects "n g R" (references) and "n g obj" (object headers) from raw PDF text: a stray match
// only installs one more null.
void scan(std::string_view data, IdentityList& references, IdentityList& headers) {
  input_text::for_each_identity(
      data, [&](std::uint64_t number, std::uint64_t generation) {
        references.add(pack(number, generation));
      },
      [&](std::uint64_t number, std::uint64_t generation) {
        headers.add(pack(number, generation));
      });
}

// The object numbers an object stream's header lists (its first /N number pairs).
void scan_object_stream_header(std::string_view data, std::int64_t count, IdentityList& headers) {
  std::int64_t index = 0;
  std::size_t i = 0;
  while (i < data.size() && index < 2 * count) {
    while (i < data.size() && pdf_bytes::is_pdf_whitespace(static_cast<unsigned char>(data[i])))
      ++i;
    const std::size_t start = i;
    while (i < data.size() && pdf_bytes::is_digit(data[i])) ++i;
    const std::uint64_t value = token_number(data.substr(start, i - start));
    if (value == kNone) return;
    if (index % 2 == 0 && value >= 1 && value <= kMaxObjectNumber) headers.add(pack(value, 0));
    ++index;
  }
}

// The text of the object value that `data` holds at `position` after its "n g obj" header, up
// to its "endobj"; empty when the header is not there.
std::string_view value_after_header(std::string_view data, std::size_t position) {
  std::size_t i = position;
  auto skip_white_space = [&] {
    while (i < data.size() && pdf_bytes::is_pdf_whitespace(static_cast<unsigned char>(data[i])))
      ++i;
  };
  for (int number = 0; number < 2; ++number) {
    skip_white_space();
    const std::size_t start = i;
    while (i < data.size() && pdf_bytes::is_digit(data[i])) ++i;
    if (i == start) return {};
  }
  skip_white_space();
  if (data.substr(i, 3) != "obj") return {};
  i += 3;
  const std::size_t end = data.find("endobj", i);
  return end == std::string_view::npos ? std::string_view() : data.substr(i, end - i);
}

// Puts the references of `fresh` (a new parse of an object's text) back where `cached` (the
// object as qpdf holds it) has a direct null instead, at any depth.
void restore_references(QPDFObjectHandle cached, QPDFObjectHandle fresh) {
  std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> pending{{cached, fresh}};
  while (!pending.empty()) {
    auto [have, parsed] = pending.back();
    pending.pop_back();
    auto merge = [&](QPDFObjectHandle old_value, QPDFObjectHandle new_value, auto&& put) {
      if (new_value.isIndirect()) {
        if (!old_value.isIndirect() && old_value.isNull()) put(new_value);
      } else if (!old_value.isIndirect() &&
                 ((new_value.isDictionary() && old_value.isDictionary()) ||
                  (new_value.isArray() && old_value.isArray()))) {
        pending.emplace_back(old_value, new_value);
      }
    };
    if (have.isDictionary() && parsed.isDictionary()) {
      const auto old_entries = have.getDictAsMap();
      for (const auto& [key, value] : parsed.getDictAsMap()) {
        const auto old = old_entries.find(key);
        if (old == old_entries.end()) continue;
        merge(old->second, value, [&](QPDFObjectHandle v) { have.replaceKey(key, v); });
      }
    } else if (have.isArray() && parsed.isArray()) {
      const int n = std::min(have.getArrayNItems(), parsed.getArrayNItems());
      for (int k = 0; k < n; ++k) {
        merge(have.getArrayItem(k), parsed.getArrayItem(k),
              [&](QPDFObjectHandle v) { have.setArrayItem(k, v); });
      }
    }
  }
}

// Parses `text` as an object of `qpdf` (a parse outside the file keeps references to missing
// objects) and restores them in the cached object `og`.
void reparse(QPDF& qpdf, QPDFObjGen og, std::string_view text) {
  if (text.empty()) return;
  try {
    QPDFObjectHandle fresh =
        QPDFObjectHandle::parse(&qpdf, std::string(text), "object " + og.unparse(' '));
    restore_references(qpdf.getObject(og), fresh);
  } catch (const std::exception&) {
    // Text the parser refuses keeps the object as qpdf read it.
  }
}

// Restores the references of every object that the object stream `stream` (decoded: `data`)
// holds and `table` places there.
void reparse_object_stream(QPDF& qpdf, QPDFObjectHandle stream, const Buffer& data,
                           const ListedTable& table) {
  QPDFObjectHandle n = stream.getDict().getKey("/N");
  QPDFObjectHandle first = stream.getDict().getKey("/First");
  if (!n.isInteger() || !first.isInteger() || first.getIntValue() < 0) return;
  const std::string_view text(reinterpret_cast<const char*>(data.getBuffer()), data.getSize());
  const auto start = static_cast<std::uint64_t>(first.getIntValue());
  if (start > text.size()) return;
  // (offset, object number) pairs of the header, in ascending offset order.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> members;
  std::size_t i = 0;
  for (std::int64_t k = 0; k < n.getIntValue() && i < start; ++k) {
    std::uint64_t pair[2] = {kNone, kNone};
    for (std::uint64_t& value : pair) {
      while (i < start && pdf_bytes::is_pdf_whitespace(static_cast<unsigned char>(text[i]))) ++i;
      const std::size_t begin = i;
      while (i < start && pdf_bytes::is_digit(text[i])) ++i;
      value = token_number(text.substr(begin, i - begin));
    }
    if (pair[0] == kNone || pair[1] == kNone) break;
    members.emplace_back(pair[1], pair[0]);
  }
  std::sort(members.begin(), members.end());
  for (std::size_t k = 0; k < members.size(); ++k) {
    const auto [offset, number] = members[k];
    if (number < 1 || number > kMaxObjectNumber || offset > text.size() - start) continue;
    const QPDFObjGen og(static_cast<int>(number), 0);
    const auto entry = table.find(og);
    if (!entry || !entry->compressed || entry->object_stream != stream.getObjectID()) continue;
    const std::uint64_t end =
        k + 1 < members.size() ? std::min<std::uint64_t>(members[k + 1].first, text.size() - start)
                               : text.size() - start;
    if (end < offset) continue;
    reparse(qpdf, og, text.substr(start + offset, end - offset));
  }
}

}  // namespace

void keep_missing_references(QPDF& qpdf, std::string_view bytes, const ListedTable& table) {
  // Opening the file made qpdf read the catalog and the root of its page tree, each with the
  // whole object stream it lives in, before any null could be installed.
  std::vector<QPDFObjGen> opened;
  try {
    QPDFObjectHandle root = qpdf.getTrailer().getKey("/Root");
    if (root.isIndirect()) opened.push_back(root.getObjGen());
    if (root.isDictionary()) {
      QPDFObjectHandle pages = root.getDictAsMap()["/Pages"];
      if (pages.isIndirect()) opened.push_back(pages.getObjGen());
    }
  } catch (const std::exception&) {
    opened.clear();
  }
  std::vector<int> opened_streams;
  for (const QPDFObjGen og : opened) {
    const auto entry = table.find(og);
    if (entry && entry->compressed) opened_streams.push_back(entry->object_stream);
  }

  IdentityList references;
  IdentityList headers;
  scan(bytes, references, headers);

  // The decoded data of the object streams that opening the file read.
  std::vector<std::pair<QPDFObjectHandle, std::shared_ptr<Buffer>>> opened_data;
  for (const int number : table.object_streams) {
    try {
      QPDFObjectHandle stream = qpdf.getObject(number, 0);
      if (!stream.isStream()) continue;
      QPDFObjectHandle n = stream.getDict().getKey("/N");
      std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
      const std::string_view text(reinterpret_cast<const char*>(data->getBuffer()),
                                  data->getSize());
      if (n.isInteger()) scan_object_stream_header(text, n.getIntValue(), headers);
      scan(text, references, headers);
      if (std::find(opened_streams.begin(), opened_streams.end(), number) != opened_streams.end()) {
        opened_data.emplace_back(stream, data);
      }
    } catch (const std::exception&) {
      // The read of the objects inside reports the failure.
    }
  }

  // Without every header a rebuilt table could meet an installed null: install none.
  if (headers.overflowed()) return;
  references.compact();
  headers.compact();
  std::size_t installed = 0;
  for (const Packed id : references.ids()) {
    const QPDFObjGen og(static_cast<int>(id >> 16), static_cast<int>(id & 0xffff));
    if (headers.contains(id) || table.find(og)) continue;
    if (installed++ == kMaxMissing) break;
    qpdf.replaceObject(og, QPDFObjectHandle::newNull());
  }

  for (const QPDFObjGen og : opened) {
    const auto entry = table.find(og);
    if (!entry || entry->compressed || entry->position >= bytes.size()) continue;
    reparse(qpdf, og, value_after_header(bytes, entry->position));
  }
  for (auto& [stream, data] : opened_data) {
    reparse_object_stream(qpdf, stream, *data, table);
  }
  qpdf.getWarnings();
}

}  // namespace vorn::platform::references
