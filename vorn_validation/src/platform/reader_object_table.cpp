#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/reader.hpp"
#include "platform/reader_values.hpp"

namespace vorn::platform {

// What a table that lets go of its objects keeps: the values it holds, in slots that keep their
// address while held and are used again once let go, and where to read each object again.
// 8 bytes a place, and 16 a value held.
struct ObjectTable::Rereading {
  static constexpr std::uint32_t kNoSlot = UINT32_MAX;
  std::string_view input;
  // The position of each place's object, or `kNotReadAgain`.
  std::vector<std::uint32_t> positions;
  // The slot of each place's value, or `kNoSlot` for a value let go of.
  std::vector<std::uint32_t> slot_of;
  std::deque<PdfObject> slots;
  std::vector<std::uint32_t> free_slots;
  // Names of the values read again (the load's pool is gone with the load).
  PdfNamePool names;
  // The places read again within each open scope, innermost last.
  std::vector<std::vector<std::size_t>> scopes;
  std::uint64_t reads = 0;
  std::uint64_t bytes = 0;
  // Whether a value is being read again: a /Length it names is then read only if held.
  bool reading = false;
  // The parsers, kept from one reading to the next with their working room: the second reads
  // the /Length a stream names while the first reads the stream. What they go through is
  // counted in `counted`.
  std::array<std::optional<values::PlainObjectParser>, 2> parsers;
  std::uint64_t counted = 0;

  bool held(std::size_t place) const { return slot_of[place] != kNoSlot; }
  PdfObject& slot(std::size_t place) { return slots[slot_of[place]]; }
  // Gives `place` a slot of its own, holding `value`.
  PdfObject& hold(std::size_t place, PdfObject value) {
    if (free_slots.empty()) {
      slots.push_back(std::move(value));
      slot_of[place] = static_cast<std::uint32_t>(slots.size() - 1);
    } else {
      slot_of[place] = free_slots.back();
      free_slots.pop_back();
      slot(place) = std::move(value);
    }
    return slot(place);
  }
  void free(std::size_t place) {
    slot(place) = PdfObject();
    free_slots.push_back(slot_of[place]);
    slot_of[place] = kNoSlot;
  }
};

ObjectTable::ObjectTable() = default;
ObjectTable::ObjectTable(ObjectTable&&) noexcept = default;
ObjectTable& ObjectTable::operator=(ObjectTable&&) noexcept = default;
ObjectTable::~ObjectTable() = default;

void ObjectTable::reserve(std::size_t count) {
  if (rereading_) {
    rereading_->positions.reserve(count);
    rereading_->slot_of.reserve(count);
  } else {
    values_.reserve(count);
  }
}

void ObjectTable::push_back(PdfObjectId id, PdfObject value, std::uint32_t position) {
  if (dense_) {
    if (size_ == 0) first_ = id.object_number;
    const std::uint64_t next = std::uint64_t{first_} + size_;
    if (id.generation != 0 || id.object_number != next) {
      // The first object out of the run: every id is kept from here on.
      dense_ = false;
      ids_.reserve(std::max(values_.capacity(), size_ + 1));
      for (std::size_t place = 0; place < size_; ++place)
        ids_.push_back({first_ + static_cast<std::uint32_t>(place), 0});
    }
  }
  if (!dense_) ids_.push_back(id);
  ++size_;
  if (!rereading_) {
    values_.push_back(std::move(value));
    return;
  }
  rereading_->positions.push_back(position);
  rereading_->slot_of.push_back(Rereading::kNoSlot);
  rereading_->hold(size_ - 1, std::move(value));
}

PdfObject& ObjectTable::value_at(std::size_t place) {
  if (!rereading_) return values_[place];
  if (!rereading_->held(place)) return rereading_->hold(place, PdfObject());
  return rereading_->slot(place);
}

void ObjectTable::index() {
  first_of_number_.clear();
  if (dense_ || ids_.empty() || ids_.size() >= kNoPosition) return;
  // Dense numbering (the usual case) gets a position per number, at most a few bytes per object;
  // sparse numbering is searched.
  const std::uint64_t highest = ids_.back().object_number;
  if (highest > 2 * std::uint64_t{ids_.size()} + 64) return;
  first_of_number_.assign(highest + 1, kNoPosition);
  for (std::size_t i = ids_.size(); i-- > 0;)
    first_of_number_[ids_[i].object_number] = static_cast<std::uint32_t>(i);
}

std::optional<std::size_t> ObjectTable::place_of(PdfObjectId id) const {
  if (dense_) {
    if (id.generation != 0 || id.object_number < first_) return std::nullopt;
    const std::uint64_t place = id.object_number - first_;
    if (place >= size_) return std::nullopt;
    return static_cast<std::size_t>(place);
  }
  auto first = ids_.begin();
  auto last = ids_.end();
  if (!first_of_number_.empty()) {
    if (id.object_number >= first_of_number_.size()) return std::nullopt;
    const std::uint32_t position = first_of_number_[id.object_number];
    if (position == kNoPosition) return std::nullopt;
    first += position;
    if (*first == id) return position;
    // Other generations of the number follow, at most one per generation.
    last = first + static_cast<std::ptrdiff_t>(
                       std::min<std::size_t>(ids_.size() - position, std::size_t{1} << 16));
  }
  const auto it = std::lower_bound(first, last, id);
  if (it == last || *it != id) return std::nullopt;
  return static_cast<std::size_t>(it - ids_.begin());
}

const PdfObject* ObjectTable::find(PdfObjectId id) const {
  const auto place = place_of(id);
  return place ? &value(*place) : nullptr;
}

ObjectTable::operator std::vector<ObjectEntry>() const {
  std::vector<ObjectEntry> entries;
  entries.reserve(size());
  for (const auto [id, object] : *this) entries.push_back({id, object});
  return entries;
}

void ObjectTable::read_again_from(std::string_view input) {
  if (rereading_ || input.size() >= kNotReadAgain) return;
  rereading_ = std::make_unique<Rereading>();
  rereading_->input = input;
  // What the table holds already was not read where a position says: it stays.
  rereading_->positions.assign(size_, kNotReadAgain);
  rereading_->slot_of.assign(size_, Rereading::kNoSlot);
  for (std::size_t place = 0; place < size_; ++place)
    rereading_->hold(place, std::move(values_[place]));
  std::vector<PdfObject>().swap(values_);  // its room too
}

// Re-reading is bounded by the input: once the object text read again (stream data is viewed,
// not read) passes this many times its size (a file whose every object is met once per page, or
// one large object met from every page), nothing more is let go, and what is read again stays
// as the load held it.
namespace {
constexpr std::uint64_t kRereadsPerInputByte = 16;
}

bool ObjectTable::release(std::size_t place) const {
  auto& rereading = *rereading_;
  if (rereading.positions[place] == kNotReadAgain || !rereading.held(place)) return false;
  // A value held in place (an integer, a reference, ...) frees nothing when let go of: a
  // stream's /Length, read again with the stream each time, stays.
  const PdfObject& value = rereading.slot(place);
  if (!value.has_node() || value.shared()) return false;
  if (rereading.bytes > kRereadsPerInputByte * rereading.input.size()) return false;
  rereading.free(place);
  return true;
}

void ObjectTable::let_go() const {
  if (!rereading_) return;
  for (std::size_t place = 0; place < size_; ++place) release(place);
}

void ObjectTable::let_go(std::size_t place) const {
  if (rereading_ && place < size_) release(place);
}

const PdfObject& ObjectTable::value(std::size_t place) const {
  if (!rereading_) return values_[place];
  auto& rereading = *rereading_;
  if (rereading.held(place)) return rereading.slot(place);
  const bool nested = std::exchange(rereading.reading, true);
  auto& parser = rereading.parsers[nested ? 1 : 0];
  if (!parser) {
    parser.emplace(rereading.input, rereading.names, true);
    parser->count_reads(rereading.counted);
  }
  values::PlainObjectParser& plain = *parser;
  const std::uint64_t counted_before = rereading.counted;
  plain.read_indirect_lengths([this, nested](PdfObjectId target, PdfObjectId stream) {
    // As the load read it: the integer the named object holds. A length is an integer object,
    // which names nothing itself; one that is not held while another value is read is unknown.
    const auto target_place = place_of(target);
    if (target == stream || !target_place || (nested && !rereading_->held(*target_place)))
      return values::IndirectLength{};
    const auto integer = value(*target_place).as_integer();
    if (!integer) return values::IndirectLength{};
    return values::IndirectLength{values::IndirectLength::Kind::Integer, *integer};
  });
  auto read = plain.parse(rereading.positions[place], id_at(place));
  const std::uint64_t bytes = rereading.counted - counted_before;
  rereading.reading = nested;
  ++rereading.reads;
  if (!read) {
    // The load read this very text with this parser; should it ever decline it now, the object
    // reads as null from here on and is never let go again.
    rereading.positions[place] = kNotReadAgain;
    return rereading.hold(place, PdfObject());
  }
  // The text read again: a stream's data is viewed where it stands, not read.
  const PdfStream* stream = read->as_stream();
  rereading.bytes += bytes - std::min<std::uint64_t>(bytes, stream ? stream->data().size() : 0);
  const PdfObject& held = rereading.hold(place, std::move(*read));
  if (!rereading.scopes.empty()) rereading.scopes.back().push_back(place);
  return held;
}

std::uint64_t ObjectTable::reads_again() const { return rereading_ ? rereading_->reads : 0; }
std::uint64_t ObjectTable::bytes_read_again() const { return rereading_ ? rereading_->bytes : 0; }

ObjectTable::Scope::Scope(const ObjectTable& table) {
  if (!table.rereading_) return;
  table_ = &table;
  table.rereading_->scopes.emplace_back();
}

ObjectTable::Scope::~Scope() {
  if (table_ == nullptr) return;
  auto& scopes = table_->rereading_->scopes;
  std::vector<std::size_t> places = std::move(scopes.back());
  scopes.pop_back();
  for (const std::size_t place : places) {
    if (!table_->rereading_->held(place)) continue;  // let go of already (`let_go`)
    // A value held elsewhere stays; the scope around this one may let go of it.
    if (!table_->release(place) && !scopes.empty()) scopes.back().push_back(place);
  }
}

}  // namespace vorn::platform
