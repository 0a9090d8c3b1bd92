/*
 * Implements the id set used as a cycle guard and the reference walk that every resolving helper
 * rests on. `Visited` holds ids in place, then in a list, and once a 65th id arrives also in a
 * bitmap or a probed hash table, so membership stays cheap; `insert` is the only way in and drives
 * each move between those stages. `follow` walks a reference chain with a `Visited`, and
 * `resolve`, `resolve_optional` and `tolerant` differ only in how its missing targets and errors
 * reach the caller. The typed helpers pass a dictionary entry through `resolved_as` to the same
 * walk.
 */
#include "document/object_resolution.hpp"

#include <algorithm>
#include <type_traits>

namespace vorn {

namespace {

// The generation takes the low 16 bits and the +1 keeps every key nonzero, since 0 marks an empty
// slot: object 5 generation 0 packs to 327681.
std::uint64_t index_key(PdfObjectId id) {
  return ((std::uint64_t{id.object_number} << 16) | id.generation) + 1;
}

}  // namespace

// Requires a non-empty table; the mask works only because the size is a power of two. Linear
// probing always ends because `index_insert` keeps the table at most half full.
std::size_t Visited::index_slot(std::uint64_t key) const {
  const std::size_t mask = index_.size() - 1;
  // Fibonacci hashing spreads consecutive object numbers over the table.
  std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
  while (index_[slot] != 0 && index_[slot] != key) slot = (slot + 1) & mask;
  return slot;
}

void Visited::index_insert(std::uint64_t key) {
  // The first insertion grows the empty table to 256 slots; afterwards a table of 256 slots
  // holding 128 keys doubles to 512 before the 129th goes in.
  if (2 * (index_count_ + 1) > index_.size()) {
    std::vector<std::uint64_t> old(std::max<std::size_t>(4 * kIndexThreshold, 2 * index_.size()));
    // After the swap `index_` is the new zeroed table and `old` holds the previous keys, which are
    // placed again at their new slots; `index_count_` stays as it is because the keys are the
    // same.
    old.swap(index_);
    for (const std::uint64_t held : old) {
      if (held != 0) index_[index_slot(held)] = held;
    }
  }
  index_[index_slot(key)] = key;
  ++index_count_;
}

void Visited::index(PdfObjectId id) {
  // Only generation-0 ids go to the bits; other ids, and numbers too far past the bits' bound, go
  // to the table. When indexing starts the list holds 64 ids, so the bits may reach 640 words
  // (object numbers below 40960); number 1000 lands in word 15 and empty bits grow to 16 words.
  if (id.generation == 0) {
    const std::size_t word = id.object_number / 64;
    // The bits may grow to a few words per id held (and a few hundred words at first).
    const std::size_t allowed = 2 * list_.size() + 512;
    if (word >= bits_.size() && word < allowed)
      bits_.resize(std::min(allowed, std::max(word + 1, 2 * bits_.size())));
    if (word < bits_.size()) {
      bits_[word] |= std::uint64_t{1} << (id.object_number % 64);
      return;
    }
  }
  index_insert(index_key(id));
}

bool Visited::contains(PdfObjectId id) const {
  if (!spilled_) {
    return std::find(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(inline_count_),
                     id) != inline_.begin() + static_cast<std::ptrdiff_t>(inline_count_);
  }
  // Once indexed, every listed id is in the bits or the table, so the list is no longer searched.
  if (indexed_) {
    if (id.generation == 0 && id.object_number / 64 < bits_.size() &&
        (bits_[id.object_number / 64] >> (id.object_number % 64) & 1) != 0)
      return true;
    return !index_.empty() && index_[index_slot(index_key(id))] != 0;
  }
  return std::find(list_.begin(), list_.end(), id) != list_.end();
}

bool Visited::insert(PdfObjectId id) {
  if (contains(id)) {
    return false;
  }
  if (!spilled_) {
    if (inline_count_ < kInlineCapacity) {
      inline_[inline_count_++] = id;
      return true;
    }
    // The ninth distinct id moves the eight held in place into the list; `inline_count_` drops to
    // 0 and `size` then reads the list.
    list_.reserve(kInlineCapacity * 2);
    list_.assign(inline_.begin(), inline_.end());
    inline_count_ = 0;
    spilled_ = true;
  }
  if (indexed_) {
    index(id);
  } else if (list_.size() + 1 > kIndexThreshold) {
    indexed_ = true;
    for (const PdfObjectId held : list_) index(held);
    index(id);
  }
  list_.push_back(id);
  return true;
}

std::vector<PdfObjectId> Visited::ids() const {
  if (spilled_) {
    // Returns a copy, so the caller may keep it after the set changes.
    return list_;
  }
  return {inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(inline_count_)};
}

}  // namespace vorn

namespace vorn::object_resolution {
namespace {

constexpr std::string_view kMissingObject = "missing indirect object";
constexpr std::string_view kChain = "reference chain";

// The shared walk: `missing_is_error` decides what a missing target gives.
PdfResult<const PdfObject*> follow(const ReaderDocument& document, const PdfObject& object,
                                   std::uint64_t maximum_depth, bool missing_is_error) {
  // A direct value, or a reference to an object that is no reference (nearly every walk), is
  // answered without the walk's bookkeeping; it gives what the walk gives.
  const auto first = object.as_reference();
  if (!first) return &object;
  // Only one hop to a present non-reference target is answered here, and only when the depth
  // allows a hop; a missing target or a zero depth falls through to the walk, so the errors are
  // the walk's.
  if (const PdfObject* target = document.find(*first);
      target != nullptr && !target->is_reference() && maximum_depth > 0) {
    return target;
  }
  Visited visited;
  const PdfObject* current = &object;
  std::uint64_t hops = 0;
  // `maximum_depth` counts references followed: with depth 1, a reference to object 1 whose value
  // references object 2, whose value is an integer, fails at object 2 because one hop is already
  // taken; depth 2 returns the integer.
  while (const auto id = current->as_reference()) {
    // A chain that leads back into itself has no value to give.
    if (!visited.insert(*id)) return std::unexpected(PdfError::reference_cycle(kChain, *id));
    const PdfObject* target = document.find(*id);
    if (target == nullptr) {
      // An object the file writes but the reader could not read is no missing object: the walk
      // that steps onto it cannot go on without it, and must not go on as if it were absent.
      if (auto unreadable = document.unreadable(*id))
        return std::unexpected(PdfError::parse(std::move(*unreadable)));
      if (missing_is_error) {
        return std::unexpected(PdfError::unexpected_object(kMissingObject));
      }
      // Null reaches callers only through `resolve_optional` and `tolerant`.
      return nullptr;
    }
    if (hops == maximum_depth) {
      return std::unexpected(PdfError::reference_depth(maximum_depth));
    }
    ++hops;
    current = target;
  }
  return current;
}

}  // namespace

PdfResult<const PdfObject*> resolve(const ReaderDocument& document, const PdfObject& object,
                                    std::uint64_t maximum_depth) {
  return follow(document, object, maximum_depth, true);
}

PdfResult<const PdfObject*> resolve_optional(const ReaderDocument& document,
                                             const PdfObject& object, std::uint64_t maximum_depth) {
  return follow(document, object, maximum_depth, false);
}

PdfResult<std::optional<std::string_view>> resolved_name(const ReaderDocument& document,
                                                         const PdfDictionary& dictionary,
                                                         std::string_view key,
                                                         std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth,
                     [](const PdfObject& value) -> std::optional<std::string_view> {
                       // The view points at the name stored in the document's object, so it lives
                       // only as long as that object.
                       if (const std::string* name = value.as_name()) {
                         return std::string_view(*name);
                       }
                       return std::nullopt;
                     });
}

PdfResult<std::optional<bool>> resolved_bool(const ReaderDocument& document,
                                             const PdfDictionary& dictionary, std::string_view key,
                                             std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth, &PdfObject::as_bool);
}

PdfResult<std::optional<std::int64_t>> resolved_integer(const ReaderDocument& document,
                                                        const PdfDictionary& dictionary,
                                                        std::string_view key,
                                                        std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth, &PdfObject::as_integer);
}

PdfResult<bool> has_non_empty_string_entry(const ReaderDocument& document,
                                           const PdfDictionary& dictionary, std::string_view key,
                                           std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth, [](const PdfObject& value) {
    // An absent key or a missing target gives false, the `Value{}` of `bool`.
    return value.as_string() != nullptr && !value.as_string()->empty();
  });
}

PdfResult<bool> has_non_null_entry(const ReaderDocument& document, const PdfDictionary& dictionary,
                                   std::string_view key, std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth,
                     [](const PdfObject& value) { return !value.is_null(); });
}

const PdfObject* tolerant(const ReaderDocument& document, const PdfObject& object,
                          std::uint64_t maximum_depth) {
  // Every error is dropped here, including a cycle, a chain past the depth and an unreadable
  // object, not only a missing target.
  const auto target = follow(document, object, maximum_depth, false);
  return target ? *target : nullptr;
}

bool contains_key(const PdfDictionary& dictionary, std::string_view key) {
  const PdfObject* value = dictionary.find(key);
  return value != nullptr && !value->is_null();
}

std::optional<double> object_number(const PdfObject& object) {
  if (const auto integer = object.as_integer()) {
    // Integers are converted so callers handle both number kinds as one type.
    return static_cast<double>(*integer);
  }
  return object.as_real();
}

const PdfDictionary* dictionary_based(const PdfObject& object) {
  if (const auto* dictionary = object.as_dictionary()) {
    return dictionary;
  }
  if (const auto* stream = object.as_stream()) {
    // Points into the stream object, so it lives only as long as the stream.
    return &stream->dictionary;
  }
  return nullptr;
}

}  // namespace vorn::object_resolution
