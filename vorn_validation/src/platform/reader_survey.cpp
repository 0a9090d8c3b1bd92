#include "platform/reader_survey.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/reader.hpp"

namespace vorn::platform {

namespace {

using NameMask = std::uint32_t;
static_assert(kWatchedNames.size() <= 32, "a mask holds a bit per watched name");

// The watched names of each length, as places in `kWatchedNames`: a key or name is compared
// with those of its own length only (most are of none).
struct NamesOfLength {
  std::array<std::uint8_t, kWatchedNames.size()> places{};
  std::size_t count = 0;
};
constexpr auto kNamesByLength = [] {
  std::array<NamesOfLength, 64> table{};
  for (std::size_t place = 0; place < kWatchedNames.size(); ++place) {
    const std::size_t length = kWatchedNames[place].name.size();
    if (length == 0 || length >= table.size()) throw "a watched name has 1 to 63 bytes";
    NamesOfLength& names = table[length];
    names.places[names.count++] = static_cast<std::uint8_t>(place);
  }
  return table;
}();

// The names watched in each role, a bit each.
constexpr NameMask names_in_role(NameRole role) {
  NameMask names = 0;
  for (std::size_t place = 0; place < kWatchedNames.size(); ++place) {
    if (kWatchedNames[place].role == role) names |= NameMask{1} << place;
  }
  return names;
}
constexpr NameMask kWatchedKeys = names_in_role(NameRole::Key);
constexpr NameMask kWatchedValues = names_in_role(NameRole::Value);

// The bit of the watched name `bytes`; 0 for a name that is not watched. Names of one length
// mostly differ in their first byte (/Type and /Font), which is compared first.
NameMask watched_bit(std::string_view bytes) {
  if (bytes.size() >= kNamesByLength.size()) return 0;
  const NamesOfLength& names = kNamesByLength[bytes.size()];
  for (std::size_t k = 0; k < names.count; ++k) {
    const std::string_view name = kWatchedNames[names.places[k]].name;
    if (name.front() == bytes.front() && name == bytes) return NameMask{1} << names.places[k];
  }
  return 0;
}

const PdfDictionary* survey_dictionary(const PdfObject& value) {
  if (const PdfStream* stream = value.as_stream()) return &stream->dictionary;
  return value.as_dictionary();
}

// The watched names that `value` mentions. `pending` is the walk's stack: each container waits
// on it once, so the walk is linear in the values and its depth costs no call stack.
NameMask mentioned_names(const PdfObject& value, std::vector<const PdfObject*>& pending) {
  NameMask mentioned = 0;
  const auto visit = [&](const PdfObject& item) {
    if (const std::string* name = item.as_name()) {
      mentioned |= watched_bit(*name) & kWatchedValues;
    } else if (item.as_array() != nullptr || survey_dictionary(item) != nullptr) {
      pending.push_back(&item);
    }
  };
  pending.clear();
  visit(value);
  while (!pending.empty()) {
    const PdfObject& current = *pending.back();
    pending.pop_back();
    if (const PdfArray* array = current.as_array()) {
      for (const PdfObject& item : *array) visit(item);
    } else if (const PdfDictionary* dictionary = survey_dictionary(current)) {
      for (const auto& entry : dictionary->entries()) {
        mentioned |= watched_bit(entry.key.str()) & kWatchedKeys;
        visit(entry.value);
      }
    }
  }
  return mentioned;
}

}  // namespace

void SurveyIds::push_back(PdfObjectId id) {
  if (!empty() && !((*this)[size() - 1] < id)) ascending_ = false;
  if (compact_ && id.generation != 0) {
    compact_ = false;
    ids_.reserve(numbers_.size() + 1);
    for (const std::uint32_t number : numbers_) ids_.push_back({number, 0});
    numbers_ = {};
  }
  if (compact_) {
    numbers_.push_back(id.object_number);
  } else {
    ids_.push_back(id);
  }
}

bool SurveyIds::contains(PdfObjectId id) const {
  if (compact_) return id.generation == 0 && std::ranges::binary_search(numbers_, id.object_number);
  return std::ranges::binary_search(ids_, id);
}

void SurveyIds::finish() {
  const auto ascend = [](auto& list) {
    std::ranges::sort(list);
    list.erase(std::ranges::unique(list).begin(), list.end());
  };
  if (!ascending_) {
    ascend(numbers_);
    ascend(ids_);
    ascending_ = true;
  }
  numbers_.shrink_to_fit();
  ids_.shrink_to_fit();
}

void ObjectSurvey::add(PdfObjectId id, const PdfObject& value) {
  if (value.as_stream() != nullptr) streams_.push_back(id);
  if (const PdfDictionary* dictionary = survey_dictionary(value)) {
    const PdfObject* type = dictionary->find("Type");
    if (type != nullptr && type->is_reference()) indirect_type_.push_back(id);
  }
  for (NameMask names = mentioned_names(value, pending_); names != 0; names &= names - 1) {
    naming_[static_cast<std::size_t>(std::countr_zero(names))].push_back(id);
  }
}

void ObjectSurvey::finish() {
  for (SurveyIds& ids : naming_) ids.finish();
  indirect_type_.finish();
  streams_.finish();
  pending_ = {};
  finished_ = true;
}

std::optional<PdfObjectId> MergedIds::next() {
  std::optional<PdfObjectId> least;
  for (std::size_t k = 0; k < count_; ++k) {
    const Cursor& cursor = cursors_[k];
    if (cursor.place == cursor.list->size()) continue;
    const PdfObjectId id = (*cursor.list)[cursor.place];
    if (!least || id < *least) least = id;
  }
  if (!least) return std::nullopt;
  for (std::size_t k = 0; k < count_; ++k) {
    Cursor& cursor = cursors_[k];
    if (cursor.place < cursor.list->size() && (*cursor.list)[cursor.place] == *least) ++cursor.place;
  }
  return least;
}

void ReaderDocument::index_objects() {
  objects_.index();
  // A load whose table lets go of objects surveys each as it reads it (reading them all again
  // here would hold them all again).
  if (survey_.finished()) return;
  survey_ = ObjectSurvey();
  for (const auto [id, object] : objects_) survey_.add(id, object);
  survey_.finish();
}

}  // namespace vorn::platform
