/*
 * Builds, edits and frees the reader's PDF values. A dictionary keeps its entries sorted by key in
 * one heap block, a `Node` header followed by the entries; `from_entries` sorts and merges keys,
 * `find` scans or searches, and `set` and `erase` build a new block of copies and install it. An
 * array likewise puts its elements right after an `ArrayNode` header, and `PdfObject::destroy`
 * frees each kind's node. `PdfNamePool` interns short names in an open-addressed table that
 * doubles when more than half full. `held_cost` walks a value tree without recursion to estimate
 * its memory, and `ReaderDocument::from_objects` keeps the last object of each id.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <string_view>
#include <utility>

#include "platform/reader.hpp"

namespace vorn::platform {

PdfDictionary::Node* PdfDictionary::new_node(std::size_t size) {
  static_assert(std::is_standard_layout_v<Node> && sizeof(Node) % alignof(Entry) == 0 &&
                    alignof(Node) >= alignof(Entry),
                "the count starts the block, and the entries follow its header without a gap");
  // Raw memory for the header and the entries, which the callers construct in place.
  void* memory = ::operator new(sizeof(Node) + size * sizeof(Entry));
  // The header is built with the count; `destroy` reads it back through `node->dictionary.size()`
  // to know how many entries to end.
  return new (memory) Node(size);
}

// Entries end first, then the header, because the count lives in the header; the raw block is
// freed with the same `::operator delete` family that `new_node` allocated it with.
void PdfDictionary::destroy(Node* node) noexcept {
  std::destroy_n(entries_of(node), node->dictionary.size());
  node->~Node();
  ::operator delete(node);
}

PdfDictionary PdfDictionary::from_entries(std::vector<Entry> entries) {
  return from_entries(std::span<Entry>(entries));
}

PdfDictionary PdfDictionary::from_entries(std::span<Entry> entries) {
  // Entries usually arrive sorted with unique keys (the reader's copy yields them so): they are
  // then taken over as they are, without a sort.
  const auto before = [](const Entry& a, const Entry& b) { return a.key < b.key; };
  // `adjacent_find` with `!before` stops at the first pair whose left key is not strictly less, so
  // keys A, B, B count as unsorted as well as B, A.
  const bool strictly_sorted =
      std::adjacent_find(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return !before(a, b);
      }) == entries.end();
  std::size_t count = entries.size();
  if (!strictly_sorted) {
    // A few entries are put in order in place (a stable sort allocates a buffer).
    if (entries.size() <= 16) {
      // This insertion sort swaps only on a strict less, so equal keys keep their input order,
      // which the merge below needs to let the last value win.
      for (std::size_t i = 1; i < entries.size(); ++i) {
        for (std::size_t j = i; j > 0 && before(entries[j], entries[j - 1]); --j)
          std::swap(entries[j], entries[j - 1]);
      }
    } else {
      std::stable_sort(entries.begin(), entries.end(), before);
    }
    // A repeated key keeps its last value: runs of one key collapse onto their first place.
    count = 0;
    // Trace for sorted keys A, B1, B2, C: A and B1 stay in place (count 2), B2's value moves onto
    // B1's slot, and C moves to index 2, leaving A, B (value of B2), C with count 3.
    for (auto& entry : entries) {
      if (count > 0 && entries[count - 1].key == entry.key) {
        entries[count - 1].value = std::move(entry.value);
      } else if (&entries[count] != &entry) {
        entries[count++] = std::move(entry);
      } else {
        ++count;
      }
    }
  }
  PdfDictionary dictionary;
  // An empty dictionary has no block at all, the same state `erase` leaves when it removes the
  // last key.
  if (count == 0) return dictionary;
  Node* node = new_node(count);
  // Only the first `count` entries are moved into the block; the rest of the caller's span holds
  // moved-from entries.
  std::uninitialized_move_n(entries.begin(), count, entries_of(node));
  dictionary.word_ = address(node);
  return dictionary;
}

// Requires sorted entries: returns the index of the first key not less than `key`, or `size()`
// when every key is less.
std::size_t PdfDictionary::place_of(std::string_view key) const {
  const auto all = entries();
  return static_cast<std::size_t>(
      std::lower_bound(all.begin(), all.end(), key,
                       [](const Entry& e, std::string_view k) { return e.key < k; }) -
      all.begin());
}

const PdfObject* PdfDictionary::find(std::string_view key) const {
  const auto all = entries();
  // Most dictionaries hold a few entries: a scan that compares lengths first costs less there
  // than the search.
  constexpr std::size_t kScanned = 8;
  if (all.size() <= kScanned) {
    for (const Entry& entry : all)
      if (std::string_view(entry.key) == key) return &entry.value;
    return nullptr;
  }
  // The found place must also hold exactly `key`, since `lower_bound` only gives the first key not
  // less than it.
  const std::size_t place = place_of(key);
  return place < all.size() && all[place].key == key ? &all[place].value : nullptr;
}

// Example: on keys [A, C], setting B gives place 1 and a new block of 3 (A, B, C); setting C gives
// place 1, `present`, a block of 2, and the old C is skipped through `after` = 2.
void PdfDictionary::set(PdfName key, PdfObject value) {
  const std::size_t place = place_of(key);
  const std::size_t count = size();
  const bool present = place < count && entries()[place].key == key;
  // The block may be shared: the new one copies the other entries (copies cannot fail), and
  // once it is there nothing throws.
  Node* node = new_node(present ? count : count + 1);
  // An empty dictionary has no block; a null `from` is then only used with zero-length copies.
  const Entry* from = count > 0 ? entries_of(this->node()) : nullptr;
  Entry* to = entries_of(node);
  std::uninitialized_copy_n(from, place, to);
  new (to + place) Entry{std::move(key), std::move(value)};
  const std::size_t after = present ? place + 1 : place;
  std::uninitialized_copy(from + after, from + count, to + place + 1);
  *this = PdfDictionary();
  word_ = address(node);
}

void PdfDictionary::erase(std::string_view key) {
  const std::size_t place = place_of(key);
  const std::size_t count = size();
  // An absent key leaves the dictionary as it is.
  if (place == count || entries()[place].key != key) return;
  if (count == 1) {
    *this = PdfDictionary();
    return;
  }
  Node* node = new_node(count - 1);
  const Entry* from = entries_of(this->node());
  Entry* to = entries_of(node);
  std::uninitialized_copy_n(from, place, to);
  // Example: erasing B from [A, B, C] copies A to index 0 and C to index 1.
  std::uninitialized_copy(from + place + 1, from + count, to + place);
  *this = PdfDictionary();
  word_ = address(node);
}

// Shared empty values, each built once on first use and handed out by reference.
template <>
const std::string& PdfObject::empty_value<std::string>() {
  static const std::string empty;
  return empty;
}
template <>
const PdfArray& PdfObject::empty_value<PdfArray>() {
  static const PdfArray empty(0);
  return empty;
}

PdfObject PdfObject::array(std::vector<PdfObject> items) { return array_moved_from(items); }

// The items are moved out of `items`, which keeps moved-from objects; an empty array has a null
// node and allocates nothing.
PdfObject PdfObject::array_moved_from(std::span<PdfObject> items) {
  static_assert(sizeof(ArrayNode) == sizeof(Node) + sizeof(PdfArray) &&
                    alignof(ArrayNode) >= alignof(PdfObject),
                "the elements follow the array's header without a gap");
  PdfObject object(Kind::Array);
  object.payload_.node = nullptr;
  if (items.empty()) return object;
  void* memory = ::operator new(sizeof(ArrayNode) + items.size() * sizeof(PdfObject));
  auto* node = new (memory) ArrayNode(items.size());
  // The array exposes its data as const; here it is still raw memory, and each element is built in
  // place.
  auto* elements = const_cast<PdfObject*>(node->array.data());
  for (std::size_t i = 0; i < items.size(); ++i) new (elements + i) PdfObject(std::move(items[i]));
  object.payload_.node = node;
  return object;
}

// Each element ends before the header, which still holds the element count the loop reads.
void PdfObject::destroy_array(ArrayNode* node) noexcept {
  auto* elements = const_cast<PdfObject*>(node->array.data());
  for (std::size_t i = 0; i < node->array.size(); ++i) elements[i].~PdfObject();
  node->~ArrayNode();
  ::operator delete(node);
}
template <>
const PdfDictionary& PdfObject::empty_value<PdfDictionary>() {
  static const PdfDictionary empty;
  return empty;
}

// An empty name keeps no node.
PdfName::PdfName(std::string bytes)
    : node_(bytes.empty() ? nullptr : new detail::Holder<std::string>(std::move(bytes))) {}

// Shares the holder of a name object and adds a reference to it; any other value gives nothing to
// share.
PdfName::PdfName(const PdfObject& name) {
  if (name.kind() == PdfObject::Kind::Name && name.holds_node()) {
    node_ = static_cast<detail::Holder<std::string>*>(name.payload_.node);
    retain();
  }
}

void PdfName::release() noexcept {
  // `fetch_sub` returns the count before the decrement, so 1 means this was the last holder;
  // `acq_rel` orders the other holders' earlier use before the delete.
  if (node_ != nullptr && node_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete node_;
  }
  node_ = nullptr;
}

// Names and strings share one holder type; kinds not listed hold no node.
void PdfObject::destroy(Kind kind, Node* node) noexcept {
  switch (kind) {
    case Kind::Name:
    case Kind::String: delete static_cast<Holder<std::string>*>(node); break;
    case Kind::Array: destroy_array(static_cast<ArrayNode*>(node)); break;
    case Kind::Dictionary:
      PdfDictionary::destroy(reinterpret_cast<PdfDictionary::Node*>(node));
      break;
    case Kind::Stream: delete static_cast<Holder<PdfStream>*>(node); break;
    default: break;
  }
}

namespace {

// The pool's first table, and the most slots one lookup examines.
constexpr std::size_t kFirstPoolSlots = 256;
constexpr std::size_t kMaxPoolProbes = 64;

}  // namespace

// Names longer than `kMaxNameLength` are never pooled. The table starts at 256 slots and only
// doubles, so its size stays a power of two and the mask works; a lookup stops at an empty slot,
// since pooled names are never removed, or after 64 probes.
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
  // The name is returned even when the pool is full or no slot is free within 64 probes. Example:
  // with 256 slots, the 129th stored name makes 258 > 256 and the table grows to 512.
  if (size_ < kMaxNames && place(value, hash) && 2 * size_ > slots_.size()) {
    grow();
  }
  return value;
}

// Returns false when all 64 slots from `hash` on are taken.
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

// `size_` is recounted by `place`; a name that finds no slot in the larger table leaves the pool,
// though every holder of it keeps it.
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

// An explicit list of waiting values replaces recursion, so deep nesting does not grow the call
// stack; the first 32 wait in the fixed array and only further ones allocate.
HeldCost held_cost(const PdfObject& value) {
  // A heap node costs its allocation's header beside what it holds.
  constexpr std::uint64_t kNode = 48;
  HeldCost cost;
  // The values still to count (in any order): most values wait in place, the rest in a list.
  std::array<const PdfObject*, 32> waiting{&value};
  std::size_t waiting_count = 1;
  std::vector<const PdfObject*> more;
  const auto push = [&](const PdfObject* item) {
    if (waiting_count < waiting.size()) {
      waiting[waiting_count++] = item;
    } else {
      more.push_back(item);
    }
  };
  const auto add_bytes = [&cost](std::size_t size) {
    // A string longer than the in-place buffer of std::string has a block of its own.
    if (size > 15) cost.bytes += kNode / 2 + size;
  };
  while (waiting_count > 0 || !more.empty()) {
    const PdfObject* next = nullptr;
    if (!more.empty()) {
      next = more.back();
      more.pop_back();
    } else {
      next = waiting[--waiting_count];
    }
    const PdfObject& current = *next;
    ++cost.values;
    cost.bytes += sizeof(PdfObject);
    switch (current.kind()) {
      case PdfObject::Kind::Name:
        // Pooled names, at most `kMaxNameLength` bytes, are shared, so only longer ones count
        // their node and bytes.
        if (current.as_name()->size() > PdfNamePool::kMaxNameLength) {
          cost.bytes += kNode;
          add_bytes(current.as_name()->size());
          cost.string_bytes += current.as_name()->size();
        }
        break;
      case PdfObject::Kind::String:
        if (!current.as_string()->empty()) cost.bytes += kNode;
        add_bytes(current.as_string()->size());
        cost.string_bytes += current.as_string()->size();
        break;
      case PdfObject::Kind::Array:
        if (!current.as_array()->empty()) cost.bytes += kNode;
        for (const PdfObject& item : *current.as_array()) push(&item);
        break;
      case PdfObject::Kind::Dictionary:
      case PdfObject::Kind::Stream: {
        const PdfStream* stream = current.as_stream();
        const PdfDictionary& dictionary =
            stream != nullptr ? stream->dictionary : *current.as_dictionary();
        if (stream != nullptr || !dictionary.empty()) cost.bytes += kNode;
        // A stream's data is held to the input's length by the load; its bookkeeping is not.
        if (stream != nullptr) cost.bytes += sizeof(PdfStream) + kNode;
        for (const auto& entry : dictionary.entries()) {
          cost.bytes += sizeof(PdfName);
          push(&entry.value);
        }
        break;
      }
      default: break;
    }
  }
  return cost;
}

// `stable_sort` keeps equal ids in input order, so ids [5, 3, 5'] sort to [3, 5, 5'] and the loop
// keeps 5' only.
ReaderDocument ReaderDocument::from_objects(std::vector<ObjectEntry> objects, PdfDictionary trailer,
                                            std::string version) {
  std::stable_sort(objects.begin(), objects.end(),
                   [](const ObjectEntry& a, const ObjectEntry& b) { return a.id < b.id; });
  ReaderDocument document;
  document.objects_.reserve(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // A repeated id keeps its last object.
    if (i + 1 < objects.size() && objects[i + 1].id == objects[i].id) continue;
    document.objects_.push_back(objects[i].id, std::move(objects[i].object));
  }
  document.object_count_ = document.objects_.size();
  document.trailer_ = std::move(trailer);
  document.version_ = std::move(version);
  document.index_objects();
  return document;
}

// The error carries the object's id besides its message "object n g could not be read".
ReaderError unreadable_object_error(PdfObjectId id) {
  ReaderError error{ReaderError::Kind::InvalidIndirectObject, ReaderError::Decompression::Failed,
                    fmt::format("object {} {} could not be read", id.object_number,
                                id.generation)};
  error.object = id;
  return error;
}

std::optional<ReaderError> ReaderDocument::unreadable(PdfObjectId id) const {
  // `unreadable_` must be sorted for `binary_search`.
  if (!std::binary_search(unreadable_.begin(), unreadable_.end(), id)) return std::nullopt;
  return unreadable_object_error(id);
}

const PdfObject* ReaderDocument::find(PdfObjectId id) const { return objects_.find(id); }

}  // namespace vorn::platform
