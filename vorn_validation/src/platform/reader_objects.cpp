#include <algorithm>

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

std::optional<bool> PdfObject::as_bool() const {
  if (const auto* v = std::get_if<bool>(&value_)) return *v;
  return std::nullopt;
}
std::optional<std::int64_t> PdfObject::as_integer() const {
  if (const auto* v = std::get_if<std::int64_t>(&value_)) return *v;
  return std::nullopt;
}
std::optional<double> PdfObject::as_real() const {
  if (const auto* v = std::get_if<RealValue>(&value_)) return v->value;
  return std::nullopt;
}
const std::string* PdfObject::as_name() const {
  const auto* v = std::get_if<NameValue>(&value_);
  return v != nullptr ? &v->bytes : nullptr;
}
const std::string* PdfObject::as_string() const {
  const auto* v = std::get_if<StringValue>(&value_);
  return v != nullptr ? &v->bytes : nullptr;
}
const PdfArray* PdfObject::as_array() const { return std::get_if<PdfArray>(&value_); }
const PdfDictionary* PdfObject::as_dictionary() const {
  return std::get_if<PdfDictionary>(&value_);
}
const PdfStream* PdfObject::as_stream() const {
  const auto* v = std::get_if<std::shared_ptr<const PdfStream>>(&value_);
  return v != nullptr ? v->get() : nullptr;
}
std::optional<PdfObjectId> PdfObject::as_reference() const {
  if (const auto* v = std::get_if<PdfObjectId>(&value_)) return *v;
  return std::nullopt;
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
