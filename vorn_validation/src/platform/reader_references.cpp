#include "platform/reader_references.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace vorn::platform::references {
namespace {

// An object identity packed as number << 16 | generation.
using Packed = std::uint64_t;

constexpr std::uint64_t kMaxObjectNumber = 0x7fffffff;
constexpr std::uint64_t kMaxGeneration = 65535;

Packed pack(std::uint64_t number, std::uint64_t generation) { return number << 16 | generation; }

bool is_white_space(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_delimiter(unsigned char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

// Stands for a token that is no unsigned integer.
constexpr std::uint64_t kNone = ~std::uint64_t{0};

std::uint64_t unsigned_integer(std::string_view token) {
  if (token.empty() || token.size() > 10) return kNone;
  std::uint64_t value = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return kNone;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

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

// Collects "n g R" (references) and "n g obj" (object headers) from raw PDF text. Strings,
// comments and stream data are read as text too: a stray match only installs one more null.
void scan(std::string_view data, IdentityList& references, IdentityList& headers) {
  std::uint64_t first = kNone;
  std::uint64_t second = kNone;
  std::size_t i = 0;
  while (i < data.size()) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (is_white_space(c)) {
      ++i;
      continue;
    }
    if (is_delimiter(c)) {
      first = second = kNone;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < data.size() && !is_white_space(static_cast<unsigned char>(data[i])) &&
           !is_delimiter(static_cast<unsigned char>(data[i]))) {
      ++i;
    }
    const std::string_view token = data.substr(start, i - start);
    if (token == "R" || token == "obj") {
      if (first >= 1 && first <= kMaxObjectNumber && second < kMaxGeneration) {
        (token == "R" ? references : headers).add(pack(first, second));
      }
      first = second = kNone;
      continue;
    }
    first = second;
    second = unsigned_integer(token);
  }
}

// The object numbers an object stream's header lists (its first /N number pairs).
void scan_object_stream_header(std::string_view data, std::int64_t count, IdentityList& headers) {
  std::int64_t index = 0;
  std::size_t i = 0;
  while (i < data.size() && index < 2 * count) {
    while (i < data.size() && is_white_space(static_cast<unsigned char>(data[i]))) ++i;
    const std::size_t start = i;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9') ++i;
    const std::uint64_t value = unsigned_integer(data.substr(start, i - start));
    if (value == kNone) return;
    if (index % 2 == 0 && value >= 1 && value <= kMaxObjectNumber) headers.add(pack(value, 0));
    ++index;
  }
}

}  // namespace

void keep_missing_references(QPDF& qpdf, std::string_view bytes,
                             const std::map<QPDFObjGen, QPDFXRefEntry>& table) {
  IdentityList references;
  IdentityList headers;
  scan(bytes, references, headers);

  std::vector<int> streams;
  for (const auto& [og, entry] : table) {
    if (entry.getType() == 2) streams.push_back(entry.getObjStreamNumber());
  }
  std::sort(streams.begin(), streams.end());
  streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
  for (const int number : streams) {
    try {
      QPDFObjectHandle stream = qpdf.getObject(number, 0);
      if (!stream.isStream()) continue;
      QPDFObjectHandle n = stream.getDict().getKey("/N");
      std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
      const std::string_view text(reinterpret_cast<const char*>(data->getBuffer()),
                                  data->getSize());
      if (n.isInteger()) scan_object_stream_header(text, n.getIntValue(), headers);
      scan(text, references, headers);
    } catch (const std::exception&) {
      // The read of the objects inside reports the failure.
    }
  }
  qpdf.getWarnings();

  // Without every header a rebuilt table could meet an installed null: install none.
  if (headers.overflowed()) return;
  references.compact();
  headers.compact();
  std::size_t installed = 0;
  for (const Packed id : references.ids()) {
    const QPDFObjGen og(static_cast<int>(id >> 16), static_cast<int>(id & 0xffff));
    if (table.count(og) != 0 || headers.contains(id)) continue;
    if (installed++ == kMaxMissing) break;
    qpdf.replaceObject(og, QPDFObjectHandle::newNull());
  }
}

}  // namespace vorn::platform::references
