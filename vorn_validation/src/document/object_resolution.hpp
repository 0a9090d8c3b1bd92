#pragma once

// Safe access to the loaded document's objects: reference chains are followed within a depth
// bound, a chain that leads back into itself is an error, a reference to a missing object reads
// as absent (except for the plain `resolve`), and one to an object the reader could not read
// (`ReaderDocument::unreadable`: the file writes it, qpdf cannot read it) is the parse error that
// names it. One step to another object is one call: a strict typed form that passes those errors
// on, or the tolerant form that reads every failure as nothing.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/object_id.hpp"
#include "document/error.hpp"
#include "platform/reader.hpp"

namespace vorn {

// A set of object ids used as a cycle guard. Up to 8 ids are held in place; the ninth distinct
// id moves them all into a list (in insertion order), where the set stays. Membership is a
// linear search while the list is short; long lists (only reachable with lifted limits, or in a
// walk that remembers every node of a large tree) keep an index beside them, so that a long walk
// stays linear and adds no allocation per id: a bit per object number for ids of generation 0
// whose numbers are dense enough (at most a few words of bits per id held), and an
// open-addressed table of the packed ids for the others.
class Visited {
 public:
  static constexpr std::size_t kInlineCapacity = 8;

  Visited() = default;

  // Adds `id`; true when it was not yet present.
  bool insert(PdfObjectId id);
  bool insert(std::uint32_t object_number, std::uint16_t generation) {
    return insert(PdfObjectId{object_number, generation});
  }
  bool contains(PdfObjectId id) const;
  std::size_t size() const { return spilled_ ? list_.size() : inline_count_; }
  // Whether the ids have moved into the growable list.
  bool is_spilled() const { return spilled_; }
  // The ids in insertion order.
  std::vector<PdfObjectId> ids() const;

 private:
  static constexpr std::size_t kIndexThreshold = 64;

  // The index slot holding `key` (a packed id plus one), or the empty slot where it belongs.
  std::size_t index_slot(std::uint64_t key) const;
  // Adds `key` to the index, doubling it when it would pass half full.
  void index_insert(std::uint64_t key);
  // Adds `id` to the indexes: to the bits when they hold or may grow to hold its number.
  void index(PdfObjectId id);

  std::array<PdfObjectId, kInlineCapacity> inline_{};
  std::size_t inline_count_ = 0;
  bool spilled_ = false;
  std::vector<PdfObjectId> list_;
  // Packed ids plus one (0 marks an empty slot); a power of two in size, or empty.
  std::vector<std::uint64_t> index_;
  std::size_t index_count_ = 0;
  // One bit per object number of generation-0 ids (the table holds those that did not fit).
  std::vector<std::uint64_t> bits_;
  bool indexed_ = false;
};

// The identity of a resource: an indirect object, or a direct value named by the context text
// of its use. Indirect keys order before direct keys; indirect keys by object number, then
// generation; direct keys by their bytes.
class ResourceKey {
 public:
  static ResourceKey indirect(PdfObjectId id) { return ResourceKey(id); }
  static ResourceKey direct(std::string name) { return ResourceKey(std::move(name)); }

  bool is_indirect() const { return std::holds_alternative<PdfObjectId>(value_); }
  std::optional<PdfObjectId> object_id() const {
    if (const auto* id = std::get_if<PdfObjectId>(&value_)) return *id;
    return std::nullopt;
  }
  // The name of a direct key; empty for an indirect one.
  std::string_view name() const {
    const auto* n = std::get_if<std::string>(&value_);
    return n != nullptr ? std::string_view(*n) : std::string_view();
  }

  friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
  friend std::strong_ordering operator<=>(const ResourceKey& a, const ResourceKey& b) {
    if (a.value_.index() != b.value_.index()) {
      return a.value_.index() <=> b.value_.index();
    }
    if (a.is_indirect()) {
      return *a.object_id() <=> *b.object_id();
    }
    return a.name().compare(b.name()) <=> 0;
  }

 private:
  explicit ResourceKey(PdfObjectId id) : value_(id) {}
  explicit ResourceKey(std::string name) : value_(std::move(name)) {}
  std::variant<PdfObjectId, std::string> value_;
};

}  // namespace vorn

namespace vorn::object_resolution {

using platform::PdfArray;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::PdfStream;
using platform::ReaderDocument;

// Follows references from `object` to a direct object. A chain of at most `maximum_depth`
// references resolves; a longer one is `ReferenceDepth` carrying `maximum_depth`; one that leads
// back into itself (an object whose value is a reference, around to itself) is `ReferenceCycle`
// naming the object met again; a reference to a missing object is `UnexpectedObject` "missing
// indirect object", and one to an object the reader could not read is `Parse` carrying its
// `InvalidIndirectObject` error (those tests come before the depth test). The result points at
// `object` or into the document.
PdfResult<const PdfObject*> resolve(const ReaderDocument& document, const PdfObject& object,
                                    std::uint64_t maximum_depth);

// `resolve`, where a missing target gives null instead of an error; `ReferenceDepth`,
// `ReferenceCycle` and the parse error of an object the reader could not read remain errors.
PdfResult<const PdfObject*> resolve_optional(const ReaderDocument& document,
                                             const PdfObject& object, std::uint64_t maximum_depth);

// The value under `key`, resolved; present only when it has the asked kind.
PdfResult<std::optional<std::string_view>> resolved_name(const ReaderDocument& document,
                                                         const PdfDictionary& dictionary,
                                                         std::string_view key,
                                                         std::uint64_t maximum_depth);
PdfResult<std::optional<bool>> resolved_bool(const ReaderDocument& document,
                                             const PdfDictionary& dictionary, std::string_view key,
                                             std::uint64_t maximum_depth);
PdfResult<std::optional<std::int64_t>> resolved_integer(const ReaderDocument& document,
                                                        const PdfDictionary& dictionary,
                                                        std::string_view key,
                                                        std::uint64_t maximum_depth);

// The value under `key` resolves to a string of at least one byte.
PdfResult<bool> has_non_empty_string_entry(const ReaderDocument& document,
                                           const PdfDictionary& dictionary, std::string_view key,
                                           std::uint64_t maximum_depth);
// The value under `key` resolves to something other than the null object (a missing key or a
// missing target gives false).
PdfResult<bool> has_non_null_entry(const ReaderDocument& document, const PdfDictionary& dictionary,
                                   std::string_view key, std::uint64_t maximum_depth);

// `key` is present and its value, as written, is not the null object; a reference counts as
// present without being followed.
bool contains_key(const PdfDictionary& dictionary, std::string_view key);

// The value of a direct integer or real; none for every other kind.
std::optional<double> object_number(const PdfObject& object);

// A dictionary itself, or a stream's dictionary; null for every other kind.
const PdfDictionary* dictionary_based(const PdfObject& object);

// ---- One step to another object ----
//
// The strict forms follow `object` as `resolve_optional` does (`ReferenceDepth`,
// `ReferenceCycle` and an object the reader could not read are errors; a missing target gives
// nothing) and hand the target to `view`, which reads it as one kind: a typed view of `PdfObject`
// (`&PdfObject::as_dictionary`, `as_array`, `as_stream`, `as_integer`, `as_name`, ...) or
// `dictionary_based`. The result is the view's answer, or its
// empty value (null, none) for a missing target. The `resolved_*` forms take the value under
// `key` of `dictionary`; an absent key gives the empty value too.
//
//   const auto kids = object_resolution::resolved_array(document, node, "Kids", depth);
//   if (!kids) return std::unexpected(kids.error());
//   if (*kids == nullptr) ...  // absent, missing, or not an array
template <typename View>
auto resolve_as(const ReaderDocument& document, const PdfObject& object,
                std::uint64_t maximum_depth, View&& view)
    -> PdfResult<std::invoke_result_t<View&, const PdfObject&>> {
  using Value = std::invoke_result_t<View&, const PdfObject&>;
  auto target = resolve_optional(document, object, maximum_depth);
  if (!target) return std::unexpected(std::move(target.error()));
  if (*target == nullptr) return Value{};
  return std::invoke(view, **target);
}

template <typename View>
auto resolved_as(const ReaderDocument& document, const PdfDictionary& dictionary,
                 std::string_view key, std::uint64_t maximum_depth, View&& view)
    -> PdfResult<std::invoke_result_t<View&, const PdfObject&>> {
  using Value = std::invoke_result_t<View&, const PdfObject&>;
  const PdfObject* value = dictionary.find(key);
  if (value == nullptr) return Value{};
  return resolve_as(document, *value, maximum_depth, view);
}

// The value under `key`, resolved, of whatever kind it is: null when the key is absent or its
// target missing.
inline PdfResult<const PdfObject*> resolved_entry(const ReaderDocument& document,
                                                  const PdfDictionary& dictionary,
                                                  std::string_view key,
                                                  std::uint64_t maximum_depth) {
  const PdfObject* value = dictionary.find(key);
  if (value == nullptr) return nullptr;
  return resolve_optional(document, *value, maximum_depth);
}

// The shapes most walks take, by name.
inline PdfResult<const PdfDictionary*> resolve_dictionary(const ReaderDocument& document,
                                                          const PdfObject& object,
                                                          std::uint64_t maximum_depth) {
  return resolve_as(document, object, maximum_depth, &PdfObject::as_dictionary);
}
inline PdfResult<const PdfArray*> resolve_array(const ReaderDocument& document,
                                                const PdfObject& object,
                                                std::uint64_t maximum_depth) {
  return resolve_as(document, object, maximum_depth, &PdfObject::as_array);
}
inline PdfResult<const PdfStream*> resolve_stream(const ReaderDocument& document,
                                                  const PdfObject& object,
                                                  std::uint64_t maximum_depth) {
  return resolve_as(document, object, maximum_depth, &PdfObject::as_stream);
}
inline PdfResult<const PdfDictionary*> resolved_dictionary(const ReaderDocument& document,
                                                           const PdfDictionary& dictionary,
                                                           std::string_view key,
                                                           std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth, &PdfObject::as_dictionary);
}
inline PdfResult<const PdfArray*> resolved_array(const ReaderDocument& document,
                                                 const PdfDictionary& dictionary,
                                                 std::string_view key,
                                                 std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth, &PdfObject::as_array);
}
inline PdfResult<const PdfStream*> resolved_stream(const ReaderDocument& document,
                                                   const PdfDictionary& dictionary,
                                                   std::string_view key,
                                                   std::uint64_t maximum_depth) {
  return resolved_as(document, dictionary, key, maximum_depth, &PdfObject::as_stream);
}

// ---- Tolerant resolution ----
//
// For values whose failure only drops the value: `object` followed within `maximum_depth`,
// where every error (a chain too long or leading back into itself, an object the reader could
// not read) and a missing target read as nothing (null).
const PdfObject* tolerant(const ReaderDocument& document, const PdfObject& object,
                          std::uint64_t maximum_depth);

// `tolerant`, read through `view` as `resolve_as` does; nothing gives the view's empty value.
template <typename View>
auto tolerant_as(const ReaderDocument& document, const PdfObject& object,
                 std::uint64_t maximum_depth, View&& view)
    -> std::invoke_result_t<View&, const PdfObject&> {
  using Value = std::invoke_result_t<View&, const PdfObject&>;
  const PdfObject* target = tolerant(document, object, maximum_depth);
  return target != nullptr ? std::invoke(view, *target) : Value{};
}

// Climbs from `start` through /Parent: at the first node that has `key` (a value other than a
// direct null), returns what `ask` makes of that value (`ask` takes `const PdfObject&` and
// returns `PdfResult<std::optional<T>>`). A /Parent that is absent, missing, or neither a
// dictionary nor a stream gives none, and so does a /Parent reference met again: the nodes from
// there on were examined already (a node that is its own parent, a chain that loops). At most
// `maximum_depth` + 1 nodes are examined; needing more is `ReferenceDepth` carrying
// `maximum_depth`.
//
// `ask` may also take, after the value, where the node that has it stands (`InheritedFrom`):
// that is what names a value written directly in a node when addresses do not (objects that
// are let go and read again).
struct InheritedFrom {
  // The last /Parent on the way written as a reference (none: the node is `start`, or reached
  // from it through direct /Parent values only).
  std::optional<PdfObjectId> parent_reference;
  // The /Parent steps from there (or from `start`) to the node.
  std::uint64_t direct_steps = 0;
};

template <typename Ask, bool = std::is_invocable_v<Ask&, const PdfObject&, const InheritedFrom&>>
struct InheritedAnswer {
  using type = std::invoke_result_t<Ask&, const PdfObject&, const InheritedFrom&>;
};
template <typename Ask>
struct InheritedAnswer<Ask, false> {
  using type = std::invoke_result_t<Ask&, const PdfObject&>;
};

template <typename Ask>
auto walk_inherited(const ReaderDocument& document, const PdfDictionary& start,
                    std::string_view key, std::uint64_t maximum_depth, Ask&& ask) ->
    typename InheritedAnswer<Ask>::type {
  constexpr bool kWithPlace = std::is_invocable_v<Ask&, const PdfObject&, const InheritedFrom&>;
  using Result = typename InheritedAnswer<Ask>::type;
  Visited visited;
  const PdfDictionary* node = &start;
  std::uint64_t parent_steps = 0;
  InheritedFrom from;
  for (;;) {
    if (contains_key(*node, key)) {
      if constexpr (kWithPlace) {
        return ask(*node->find(key), from);
      } else {
        return ask(*node->find(key));
      }
    }
    const PdfObject* parent = node->find("Parent");
    if (parent == nullptr) {
      return Result(std::nullopt);
    }
    if (const auto id = parent->as_reference(); id && !visited.insert(*id)) {
      return Result(std::nullopt);
    }
    if (const auto id = parent->as_reference()) {
      from = InheritedFrom{id, 0};
    } else {
      ++from.direct_steps;
    }
    auto resolved = resolve_optional(document, *parent, maximum_depth);
    if (!resolved) {
      return Result(std::unexpect, resolved.error());
    }
    const PdfDictionary* next = *resolved != nullptr ? dictionary_based(**resolved) : nullptr;
    if (next == nullptr) {
      return Result(std::nullopt);
    }
    if (parent_steps == maximum_depth) {
      return Result(std::unexpect, PdfError::reference_depth(maximum_depth));
    }
    ++parent_steps;
    node = next;
  }
}

}  // namespace vorn::object_resolution
