#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/reader.hpp"

namespace vorn::platform {

PdfDictionary::PdfDictionary() = default;
PdfDictionary::PdfDictionary(const PdfDictionary&) = default;
PdfDictionary::PdfDictionary(PdfDictionary&&) noexcept = default;
PdfDictionary& PdfDictionary::operator=(const PdfDictionary&) = default;
PdfDictionary& PdfDictionary::operator=(PdfDictionary&&) noexcept = default;
PdfDictionary::~PdfDictionary() = default;

PdfDictionary PdfDictionary::from_entries(std::vector<Entry> entries) {
  // Entries usually arrive sorted with unique keys (the reader's copy yields them so): they are
  // then taken over as they are, without a sort or a second vector.
  const bool strictly_sorted =
      std::adjacent_find(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return !(a.key < b.key);
      }) == entries.end();
  if (strictly_sorted) {
    PdfDictionary dictionary;
    dictionary.entries_ = std::move(entries);
    return dictionary;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  PdfDictionary dictionary;
  dictionary.entries_.reserve(entries.size());
  for (auto& entry : entries) {
    if (!dictionary.entries_.empty() && dictionary.entries_.back().key == entry.key) {
      dictionary.entries_.back().value = std::move(entry.value);
    } else {
      dictionary.entries_.push_back(std::move(entry));
    }
  }
  return dictionary;
}

const PdfObject* PdfDictionary::find(std::string_view key) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) {
    return nullptr;
  }
  return &it->value;
}

std::size_t PdfDictionary::size() const { return entries_.size(); }

void PdfDictionary::set(std::string key, PdfObject value) {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it != entries_.end() && it->key == key) {
    it->value = std::move(value);
  } else {
    entries_.insert(it, Entry{std::move(key), std::move(value)});
  }
}

void PdfDictionary::erase(std::string_view key) {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, std::string_view k) { return e.key < k; });
  if (it != entries_.end() && it->key == key) {
    entries_.erase(it);
  }
}

void PdfObject::destroy(Kind kind, Node* node) noexcept {
  switch (kind) {
    case Kind::Name:
    case Kind::String: delete static_cast<Holder<std::string>*>(node); break;
    case Kind::Array: delete static_cast<Holder<PdfArray>*>(node); break;
    case Kind::Dictionary: delete static_cast<Holder<PdfDictionary>*>(node); break;
    case Kind::Stream: delete static_cast<Holder<PdfStream>*>(node); break;
    default: break;
  }
}

namespace {

// The pool's first table, and the most slots one lookup examines.
constexpr std::size_t kFirstPoolSlots = 256;
constexpr std::size_t kMaxPoolProbes = 64;

}  // namespace

PdfObject PdfNamePool::name(std::string_view bytes) {
  if (bytes.size() > kMaxNameLength) {
    return PdfObject::name(std::string(bytes));
  }
  if (slots_.empty()) {
    slots_.resize(kFirstPoolSlots);
  }
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t probe = 0; probe < kMaxPoolProbes; ++probe) {
    const PdfObject& slot = slots_[(hash + probe) & mask];
    if (slot.is_null()) {
      break;
    }
    if (*slot.as_name() == bytes) {
      return slot;
    }
  }
  PdfObject value = PdfObject::name(std::string(bytes));
  if (size_ < kMaxNames && place(value, hash) && 2 * size_ > slots_.size()) {
    grow();
  }
  return value;
}

bool PdfNamePool::place(PdfObject value, std::size_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t probe = 0; probe < kMaxPoolProbes; ++probe) {
    PdfObject& slot = slots_[(hash + probe) & mask];
    if (slot.is_null()) {
      slot = std::move(value);
      ++size_;
      return true;
    }
  }
  return false;
}

void PdfNamePool::grow() {
  std::vector<PdfObject> old = std::exchange(slots_, std::vector<PdfObject>(slots_.size() * 2));
  size_ = 0;
  for (PdfObject& value : old) {
    if (!value.is_null()) {
      const std::size_t hash = std::hash<std::string_view>{}(*value.as_name());
      place(std::move(value), hash);
    }
  }
}

ReaderDocument ReaderDocument::from_objects(std::vector<ObjectEntry> objects, PdfDictionary trailer,
                                            std::string version) {
  std::stable_sort(objects.begin(), objects.end(),
                   [](const ObjectEntry& a, const ObjectEntry& b) { return a.id < b.id; });
  ReaderDocument document;
  for (auto& entry : objects) {
    if (!document.objects_.empty() && document.objects_.back().id == entry.id) {
      document.objects_.back().object = std::move(entry.object);
    } else {
      document.objects_.push_back(std::move(entry));
    }
  }
  document.object_count_ = document.objects_.size();
  document.trailer_ = std::move(trailer);
  document.version_ = std::move(version);
  return document;
}

const PdfObject* ReaderDocument::find(PdfObjectId id) const {
  const auto it =
      std::lower_bound(objects_.begin(), objects_.end(), id,
                       [](const ObjectEntry& e, const PdfObjectId& key) { return e.id < key; });
  if (it == objects_.end() || it->id != id) {
    return nullptr;
  }
  return &it->object;
}

}  // namespace vorn::platform
