#pragma once

// The PDF reader: the one place that talks to qpdf.
//
// A load opens the input with qpdf (which finds the cross-reference information, repairs it in
// a lenient load and decrypts), then reads every object that information lists into the plain
// value types below. In a document that is not encrypted, the objects written at a file
// position and those of object streams whose filters the reader decodes itself (qpdf decodes
// them with the reader's decoders) are read by the reader's own parser
// (platform/reader_values.hpp), which gives exactly what qpdf gives for them; qpdf reads the
// rest (encrypted documents, what that parser declines), and each of its objects is copied and
// released at once. The qpdf
// objects are gone when `ReaderDocument::load` returns. Nothing is dropped in silence: a value
// nested deeper than `values::kMaxDepth` levels ends the load with the error
// `ReaderError::Kind::NestingTooDeep`, and an object qpdf cannot read where its entry points,
// which a lenient load drops, is named (`ReaderDocument::unreadable`).
// Everything after the load (lookups, stream decoding) works on these values only, so a loaded
// document is an ordinary immutable value that one thread owns.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "platform/place_iterator.hpp"
#include "platform/reader_error.hpp"
#include "platform/reader_survey.hpp"

namespace vorn::platform {

class PdfObject;

namespace detail {

// The shared part of every heap node of a value: the number of values that hold it.
struct Node {
  std::atomic<std::uint64_t> holders{1};
};

// A heap node: the shared count and the immutable value it holds.
template <typename T>
struct Holder : Node {
  explicit Holder(T held) : value(std::move(held)) {}
  const T value;
};

}  // namespace detail

// A dictionary key: the name bytes without the leading slash, #xx escapes decoded. It is one
// pointer to an immutable shared node of bytes (the node of a name value; a load hands equal
// keys the same node from its name pool), so a key costs 8 bytes where a string would cost 32.
// The empty name holds no node. Reads as a `const std::string&` and compares with strings.
class PdfName {
 public:
  PdfName() noexcept = default;
  PdfName(std::string bytes);  // NOLINT: implicit, keys are written as strings
  PdfName(std::string_view bytes) : PdfName(std::string(bytes)) {}  // NOLINT
  PdfName(const char* bytes) : PdfName(std::string(bytes)) {}       // NOLINT
  // The bytes of a name value, sharing its node; the empty name for a value of any other kind.
  explicit PdfName(const PdfObject& name);
  PdfName(const PdfName& other) noexcept : node_(other.node_) { retain(); }
  PdfName(PdfName&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  PdfName& operator=(const PdfName& other) noexcept {
    other.retain();
    release();
    node_ = other.node_;
    return *this;
  }
  PdfName& operator=(PdfName&& other) noexcept {
    if (this != &other) {
      release();
      node_ = std::exchange(other.node_, nullptr);
    }
    return *this;
  }
  ~PdfName() { release(); }

  const std::string& str() const;
  operator const std::string&() const { return str(); }  // NOLINT
  operator std::string_view() const { return str(); }    // NOLINT
  std::size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }

  friend bool operator==(const PdfName& a, std::string_view b) { return a.str() == b; }
  friend std::strong_ordering operator<=>(const PdfName& a, std::string_view b) {
    return std::string_view(a.str()) <=> b;
  }
  friend bool operator==(const PdfName& a, const char* b) { return a.str() == b; }
  friend std::strong_ordering operator<=>(const PdfName& a, const char* b) {
    return std::string_view(a.str()) <=> std::string_view(b);
  }
  friend bool operator==(const PdfName& a, const std::string& b) { return a.str() == b; }
  friend std::strong_ordering operator<=>(const PdfName& a, const std::string& b) {
    return std::string_view(a.str()) <=> std::string_view(b);
  }
  friend bool operator==(const PdfName& a, const PdfName& b) {
    return a.node_ == b.node_ || a.str() == b.str();
  }
  friend std::strong_ordering operator<=>(const PdfName& a, const PdfName& b) {
    return std::string_view(a.str()) <=> std::string_view(b.str());
  }

 private:
  void retain() const {
    if (node_ != nullptr) node_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept;

  detail::Holder<std::string>* node_ = nullptr;
};

// An array's elements in written order: a read-only run of values. A non-empty array is one
// heap block, the shared count and the length followed by the elements themselves, so an array
// costs one allocation and no separate buffer. It is reached only through `PdfObject::as_array`
// and made only by `PdfObject::array`; to change an array, copy its elements into a vector.
class PdfArray {
 public:
  using value_type = PdfObject;
  using const_iterator = const PdfObject*;
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  PdfArray(const PdfArray&) = delete;
  PdfArray& operator=(const PdfArray&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const PdfObject* data() const;
  const_iterator begin() const { return data(); }
  const_iterator end() const;
  const_reverse_iterator rbegin() const;
  const_reverse_iterator rend() const;
  const PdfObject& operator[](std::size_t index) const;
  const PdfObject& front() const { return *data(); }
  const PdfObject& back() const;

 private:
  friend class PdfObject;
  explicit PdfArray(std::size_t size) : size_(size) {}

  std::size_t size_ = 0;
};

// A dictionary: keys are the name bytes without the leading slash, with #xx escapes decoded.
// Entries are kept sorted by key bytes (the reader does not keep the written order); every key
// occurs once. An entry whose value is the null object is kept: `find` tells it from a missing
// key.
//
// A non-empty dictionary is one immutable heap block that copies share: the shared count, the
// number of entries, then the entries themselves. So a dictionary costs one allocation, a copy
// costs none, and a `PdfDictionary` is one word: a pointer to the block it holds, or, in the
// block itself, the number of entries (marked by its lowest bit), which then serves as the
// dictionary that `PdfObject::as_dictionary` points to. `set` and `erase` build a new block and
// leave the old one to its other holders, so sharing is never visible.
class PdfDictionary {
 public:
  struct Entry;

  PdfDictionary() noexcept = default;
  PdfDictionary(const PdfDictionary& other) noexcept : word_(address(other.node())) { retain(); }
  PdfDictionary(PdfDictionary&& other) noexcept : word_(address(other.node())) {
    if (other.in_block()) {
      retain();
    } else {
      other.word_ = 0;
    }
  }
  PdfDictionary& operator=(const PdfDictionary& other) noexcept {
    *this = PdfDictionary(other);
    return *this;
  }
  PdfDictionary& operator=(PdfDictionary&& other) noexcept {
    if (this != &other) {
      PdfDictionary taken(std::move(other));
      release();
      word_ = std::exchange(taken.word_, 0);
    }
    return *this;
  }
  ~PdfDictionary() { release(); }

  // Builds a dictionary from entries in any order; a repeated key keeps its last value.
  static PdfDictionary from_entries(std::vector<Entry> entries);
  // The same, moving the entries out of `entries` (which it reorders).
  static PdfDictionary from_entries(std::span<Entry> entries);

  // The value stored under `key` as written (a reference stays a reference), or null when the
  // key is absent.
  const PdfObject* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Entries in ascending key order.
  std::span<const Entry> entries() const;

  // Stores `value` under `key`, replacing the value of a present key.
  void set(PdfName key, PdfObject value);
  // Removes `key` if present.
  void erase(std::string_view key);

 private:
  friend class PdfObject;
  struct Node;
  // The word of a block's own dictionary: its number of entries, marked.
  struct InBlock {
    std::size_t size;
  };
  explicit PdfDictionary(InBlock in_block) noexcept : word_(in_block.size << 1 | 1) {}

  static std::uintptr_t address(const Node* node) { return reinterpret_cast<std::uintptr_t>(node); }
  bool in_block() const { return (word_ & 1) != 0; }
  // The block this dictionary holds or sits in; null for an empty dictionary.
  Node* node() const;
  // A block of room for `size` entries (none constructed yet), and the release of a block
  // whose entries are all constructed.
  static Node* new_node(std::size_t size);
  static void destroy(Node* node) noexcept;
  // The entries that follow a block's header.
  static Entry* entries_of(const Node* node);
  void retain() const noexcept;
  void release() noexcept;
  // Where `key` is or would be among the sorted entries.
  std::size_t place_of(std::string_view key) const;

  std::uintptr_t word_ = 0;
};

// A stream: its dictionary, its data as stored in the file (decrypted when the document was
// decrypted, but not decoded through its filters) and the file position of the data's first
// byte when the reader knows it. The data is either held (`stored_data`, which copies share) or,
// when the load was asked to view its input, viewed where it stands in that input
// (`viewed_data`, with `stored_data` null): such a stream is valid only while the input is.
struct PdfStream {
  PdfDictionary dictionary;
  std::shared_ptr<const std::string> stored_data;
  std::string_view viewed_data;
  std::optional<std::uint64_t> data_offset;

  std::string_view data() const {
    return stored_data ? std::string_view(*stored_data) : viewed_data;
  }
};

// A PDF value as the reader parsed it. References are kept as references; following them is the
// caller's business (see document/object_resolution.hpp).
//
// A value is 16 bytes: its kind and an 8-byte payload. Null, booleans, integers, reals and
// references are held in place, and so is an empty name, string, array or dictionary (it
// holds no node: all empty values of a kind read as one shared empty value, so the address
// of an empty value says nothing about where it came from); other names, strings, arrays,
// dictionaries and streams live in an immutable heap node that copies share through an atomic
// reference count, so a copy costs no allocation and sharing is never visible (nothing can change
// a node once it is built). A moved-from value is null. Destroying the last value of a node
// destroys the values inside it, one level of recursion per level of nesting: values come from
// parsers that stop at 1024 levels (the copy of qpdf's values; the reader's own parser stops at
// 400, the content parser at 500), so that recursion stays within a few hundred kilobytes of stack.
class PdfObject {
 public:
  enum class Kind : std::uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    Name,
    String,
    Array,
    Dictionary,
    Stream,
    Reference,
  };

  PdfObject() noexcept = default;
  PdfObject(const PdfObject& other) noexcept : kind_(other.kind_), payload_(other.payload_) {
    if (holds_node()) retain();
  }
  PdfObject(PdfObject&& other) noexcept : kind_(other.kind_), payload_(other.payload_) {
    other.kind_ = Kind::Null;
    other.payload_ = Payload{};
  }
  // Both assignments take the new value before they release the old one: the new value may
  // live inside the node that the old one holds (`v = (*v.as_array())[0]`).
  PdfObject& operator=(const PdfObject& other) noexcept {
    if (other.holds_node()) other.retain();
    const Kind kind = other.kind_;
    const Payload payload = other.payload_;
    release();
    kind_ = kind;
    payload_ = payload;
    return *this;
  }
  PdfObject& operator=(PdfObject&& other) noexcept {
    if (this != &other) {
      const Kind kind = other.kind_;
      const Payload payload = other.payload_;
      other.kind_ = Kind::Null;
      other.payload_ = Payload{};
      release();
      kind_ = kind;
      payload_ = payload;
    }
    return *this;
  }
  ~PdfObject() { release(); }

  static PdfObject null() { return PdfObject(); }
  static PdfObject boolean(bool value) {
    PdfObject object(Kind::Boolean);
    object.payload_.boolean = value;
    return object;
  }
  static PdfObject integer(std::int64_t value) {
    PdfObject object(Kind::Integer);
    object.payload_.integer = value;
    return object;
  }
  static PdfObject real(double value) {
    PdfObject object(Kind::Real);
    object.payload_.real = value;
    return object;
  }
  static PdfObject name(std::string bytes);
  static PdfObject string(std::string bytes);
  static PdfObject array(std::vector<PdfObject> items);
  // An array of the values in `items`, moved out of them (they are left null): a parser builds
  // an array from its stack of finished values without a vector in between.
  static PdfObject array_moved_from(std::span<PdfObject> items);
  static PdfObject dictionary(PdfDictionary dictionary);
  static PdfObject stream(PdfStream stream);
  static PdfObject reference(PdfObjectId id) {
    PdfObject object(Kind::Reference);
    object.payload_.reference = id;
    return object;
  }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  // Whether the value lives in a heap node (see above), and whether another value holds that
  // node too (a copy of it, or of its dictionary).
  bool has_node() const { return holds_node(); }
  bool shared() const {
    return holds_node() && payload_.node->holders.load(std::memory_order_acquire) > 1;
  }
  bool is_reference() const { return kind_ == Kind::Reference; }

  // Typed views: the value when the object has that kind, nothing otherwise. None of them
  // follows a reference. The pointers stay valid while this value or a copy of it lives.
  std::optional<bool> as_bool() const {
    if (kind_ == Kind::Boolean) return payload_.boolean;
    return std::nullopt;
  }
  std::optional<std::int64_t> as_integer() const {
    if (kind_ == Kind::Integer) return payload_.integer;
    return std::nullopt;
  }
  std::optional<double> as_real() const {
    if (kind_ == Kind::Real) return payload_.real;
    return std::nullopt;
  }
  const std::string* as_name() const;
  const std::string* as_string() const;
  const PdfArray* as_array() const;
  const PdfDictionary* as_dictionary() const;
  const PdfStream* as_stream() const;
  std::optional<PdfObjectId> as_reference() const {
    if (kind_ == Kind::Reference) return payload_.reference;
    return std::nullopt;
  }

 private:
  friend class PdfName;
  using Node = detail::Node;
  // An array's node: the count, the array's header, then its elements (see `PdfArray`).
  struct ArrayNode : Node {
    explicit ArrayNode(std::size_t size) : array(size) {}
    PdfArray array;
  };
  static void destroy_array(ArrayNode* node) noexcept;
  template <typename T>
  using Holder = detail::Holder<T>;

  union Payload {
    constexpr Payload() noexcept : integer(0) {}
    std::int64_t integer;
    bool boolean;
    double real;
    PdfObjectId reference;
    Node* node;
  };

  explicit PdfObject(Kind kind) : kind_(kind) {}
  template <typename T>
  static PdfObject with_node(Kind kind, T value);
  template <typename T>
  const T* node_value(Kind kind) const;
  // The one empty value of each kind that an empty value without a node reads as.
  template <typename T>
  static const T& empty_value();

  // The kinds from Name to Stream are the ones kept in a node, except an empty name, string,
  // array or dictionary, which holds none (its node pointer is null).
  bool holds_node() const {
    return kind_ >= Kind::Name && kind_ <= Kind::Stream && payload_.node != nullptr;
  }
  void retain() const { payload_.node->holders.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (holds_node() && payload_.node->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      destroy(kind_, payload_.node);
    }
  }
  static void destroy(Kind kind, Node* node) noexcept;

  Kind kind_ = Kind::Null;
  Payload payload_;
};

struct PdfDictionary::Entry {
  PdfName key;
  PdfObject value;
};

// A dictionary's block: the count, the block's own dictionary (its number of entries), then the
// entries. Both members are of standard layout, so the block is too: the count sits at its
// start, where a value's node pointer points.
struct PdfDictionary::Node {
  explicit Node(std::size_t size) : dictionary(InBlock{size}) {}
  detail::Node count;
  PdfDictionary dictionary;
};

inline PdfDictionary::Node* PdfDictionary::node() const {
  // A block's own dictionary sits at a fixed place in it.
  const std::uintptr_t block =
      in_block() ? reinterpret_cast<std::uintptr_t>(this) - offsetof(Node, dictionary) : word_;
  return reinterpret_cast<Node*>(block);
}
inline PdfDictionary::Entry* PdfDictionary::entries_of(const Node* node) {
  return reinterpret_cast<Entry*>(
      const_cast<std::byte*>(reinterpret_cast<const std::byte*>(node) + sizeof(Node)));
}
inline std::size_t PdfDictionary::size() const {
  if (in_block()) return word_ >> 1;
  return word_ != 0 ? reinterpret_cast<const Node*>(word_)->dictionary.size() : 0;
}
inline std::span<const PdfDictionary::Entry> PdfDictionary::entries() const {
  const Node* block = node();
  if (block == nullptr) return {};
  return {entries_of(block), block->dictionary.word_ >> 1};
}
inline void PdfDictionary::retain() const noexcept {
  if (word_ != 0) node()->count.holders.fetch_add(1, std::memory_order_relaxed);
}
inline void PdfDictionary::release() noexcept {
  // A block's own dictionary holds nothing.
  if (word_ == 0 || in_block()) return;
  Node* block = node();
  word_ = 0;
  if (block->count.holders.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(block);
}

template <>
const std::string& PdfObject::empty_value<std::string>();
template <>
const PdfArray& PdfObject::empty_value<PdfArray>();
template <>
const PdfDictionary& PdfObject::empty_value<PdfDictionary>();

// Inline: every dictionary lookup compares keys through it.
inline const std::string& PdfName::str() const {
  return node_ != nullptr ? node_->value : PdfObject::empty_value<std::string>();
}

template <typename T>
PdfObject PdfObject::with_node(Kind kind, T value) {
  PdfObject object(kind);
  object.payload_.node = value.empty() ? nullptr : new Holder<T>(std::move(value));
  return object;
}

template <typename T>
const T* PdfObject::node_value(Kind kind) const {
  if (kind_ != kind) return nullptr;
  if (payload_.node == nullptr) return &empty_value<T>();
  return &static_cast<const Holder<T>*>(payload_.node)->value;
}

inline PdfObject PdfObject::name(std::string bytes) {
  return with_node(Kind::Name, std::move(bytes));
}
inline PdfObject PdfObject::string(std::string bytes) {
  return with_node(Kind::String, std::move(bytes));
}
inline PdfObject PdfObject::dictionary(PdfDictionary dictionary) {
  PdfObject object(Kind::Dictionary);
  PdfDictionary::Node* block = dictionary.node();
  object.payload_.node = block != nullptr ? &block->count : nullptr;
  dictionary.word_ = 0;
  return object;
}
inline PdfObject PdfObject::stream(PdfStream stream) {
  PdfObject object(Kind::Stream);
  object.payload_.node = new Holder<PdfStream>(std::move(stream));
  return object;
}

inline const std::string* PdfObject::as_name() const { return node_value<std::string>(Kind::Name); }
inline const std::string* PdfObject::as_string() const {
  return node_value<std::string>(Kind::String);
}
inline const PdfArray* PdfObject::as_array() const {
  if (kind_ != Kind::Array) return nullptr;
  if (payload_.node == nullptr) return &empty_value<PdfArray>();
  return &static_cast<const ArrayNode*>(payload_.node)->array;
}

// The elements follow the array's header in its node.
inline const PdfObject* PdfArray::data() const {
  return reinterpret_cast<const PdfObject*>(reinterpret_cast<const std::byte*>(this) +
                                            sizeof(PdfArray));
}
inline PdfArray::const_iterator PdfArray::end() const { return data() + size_; }
inline const PdfObject& PdfArray::operator[](std::size_t index) const { return data()[index]; }
inline const PdfObject& PdfArray::back() const { return data()[size_ - 1]; }
inline PdfArray::const_reverse_iterator PdfArray::rbegin() const {
  return const_reverse_iterator(end());
}
inline PdfArray::const_reverse_iterator PdfArray::rend() const {
  return const_reverse_iterator(begin());
}
inline const PdfDictionary* PdfObject::as_dictionary() const {
  if (kind_ != Kind::Dictionary) return nullptr;
  if (payload_.node == nullptr) return &empty_value<PdfDictionary>();
  return &reinterpret_cast<const PdfDictionary::Node*>(payload_.node)->dictionary;
}
inline const PdfStream* PdfObject::as_stream() const {
  // A stream always holds its node.
  return kind_ == Kind::Stream ? &static_cast<const Holder<PdfStream>*>(payload_.node)->value
                               : nullptr;
}

static_assert(sizeof(PdfObject) == 16, "a value is its kind and an 8-byte payload");

// Name values shared within one parse: `name` hands out the same node for equal bytes, so a
// file that repeats a few names millions of times holds each of them once. A name longer than
// `kMaxNameLength` bytes is not pooled (long names are rare and seldom repeated), nor is any
// name once the pool holds `kMaxNames` of them, nor one whose probe sequence is crowded: every
// lookup looks at no more than a fixed number of slots, whatever names a file chooses to
// collide. Such a name is still a name value, only a node of its own. The pool's nodes live on
// in the values handed out after the pool is gone. One pool serves one thread.
class PdfNamePool {
 public:
  static constexpr std::size_t kMaxNameLength = 64;
  static constexpr std::size_t kMaxNames = 1000000;

  PdfObject name(std::string_view bytes);
  // The same bytes as a dictionary key, sharing the name's node.
  PdfName key(std::string_view bytes) { return PdfName(name(bytes)); }
  // The number of names pooled.
  std::size_t size() const { return size_; }

 private:
  // Puts `value` into a free slot of its probe sequence; false when there is none.
  bool place(PdfObject value, std::size_t hash);
  void grow();

  // Open addressing with linear probing; a null slot is free. The table is at most half full.
  std::vector<PdfObject> slots_;
  std::size_t size_ = 0;
};

// Whether two values are the same value: same kinds all the way down, equal scalars (reals
// compared bit for bit), equal keys, and streams with equal dictionaries, data and data offsets.
// Walks both with one explicit stack, so nesting never deepens the call stack.
bool same_value(const PdfObject& a, const PdfObject& b);

// Options of one load. There is never a password: the reader tries the empty user password
// only (what qpdf does on its own).
struct ReaderLoadOptions {
  // Strict: no recovery, and every object that the cross-reference information lists must be
  // readable where its entry says. Lenient: the reader repairs what it can.
  bool strict = true;
  // Cap on the decoded size of one stream that the load itself decodes (object streams,
  // cross-reference streams).
  std::uint64_t max_decoded_stream_size = 33554432;
  // When set, called once with the decoded data of every object stream that the
  // cross-reference information names, before the reader parses any object stored in it
  // (`first` and `count`: the stream's /First and /N, 0 when they are not integers). Returning
  // false ends the load with the `Refused` error. An object stream that cannot be decoded is
  // not passed: reading its objects reports the failure.
  std::function<bool(std::string_view data, std::uint64_t first, std::uint64_t count)>
      check_object_stream = nullptr;
  // Loads of documents that are not encrypted read the objects written at a file position and
  // those of plainly compressed object streams with the reader's own parser, which gives exactly what qpdf gives for them in a fraction of its
  // memory, and leave to qpdf whatever that parser declines (see platform/reader_values.hpp).
  // False leaves every object to qpdf.
  bool parse_plain_objects = true;
  // The data of streams stored as written in the input (a document that is not encrypted) is
  // viewed in the loaded bytes instead of copied: the bytes must then outlive the document and
  // every value taken from it. False copies every stream's data, so that the bytes are read only
  // during the load.
  bool view_input = false;
  // With `view_input`, a strict load of a plainly written file keeps where it read each object,
  // so that its table can let go of them and read them again (`ObjectTable::let_go`).
  bool read_again = false;
  // A ceiling on what the loaded values may cost. Input can be small for its values (a file of
  // "[0]" arrays, or object streams that decompress to far more than their size): once the load
  // holds more than `max_held_values` values in total and their estimated heap bytes (the
  // 16 bytes of each value, its node and what the node holds; shared names once) pass
  // `max_held_bytes`, the load ends with the `TooManyValues` error. The defaults never end one.
  std::uint64_t max_held_values = UINT64_MAX;
  std::uint64_t max_held_bytes = UINT64_MAX;
  // A ceiling on what qpdf may go through to recover the lengths of streams whose data do not
  // end where their /Length says, in a lenient load (the reader's own parser recovers most of
  // them itself). Each of qpdf's recoveries searches the input from the stream's data for the
  // next "endstream" or "endobj" and, when it found one, walks qpdf's whole cross-reference
  // table: the load counts the bytes searched and the entries walked (the table's size as the
  // load last read it), and once they pass this many it ends with the `RecoveryWork` error.
  // The default never ends one.
  std::uint64_t max_recovery_work = UINT64_MAX;
  // A ceiling on the bytes qpdf reads of strings left open to the end of the input. qpdf reads
  // each object the reader's own parser declines, and a literal string that never closes runs
  // to the end of the input: a file of many objects written inside one such string (each
  // opening a string of its own) would cost qpdf the square of their number. Once the bytes
  // that qpdf read so, from each such string's start to the end, pass this many, the load ends
  // with the `OpenStrings` error. The default never ends one.
  std::uint64_t max_open_string_bytes = UINT64_MAX;
  // A ceiling on the bytes of the strings, and of the names too long to be pooled, that the
  // loaded values hold. Each is read from a range of the input or of a decoded object stream,
  // and in a sane file those ranges do not overlap: together they hold at most the input and
  // the decoded object streams. Objects written inside one another's strings, or many entries
  // at the position of one object, hold nearly the same bytes again and again, at a cost that
  // grows with the square of the input. Once the bytes held pass `held_string_inputs` times
  // the input and the data of the object streams decoded so far, plus `held_string_base`
  // (saturating), the load ends with the `TooManyStringBytes` error. The default never ends one.
  std::uint64_t held_string_inputs = UINT64_MAX;
  std::uint64_t held_string_base = 0;
  // A ceiling on the bytes that the reader's own parser reads of objects: for each object it
  // reads at a file position, the bytes from there to where it stopped, whether it took the
  // object or declined it (`PlainObjectParser::count_reads`). The objects of a sane file do not
  // overlap, so that is at most the input; objects written inside one another's strings are
  // each read to the end of those strings, at a cost that grows with the square of the input
  // (for qpdf too, which reads again each object the parser declines: the parser reads all of
  // them before qpdf in a strict load, and each before qpdf in a lenient one). Once the bytes
  // pass `read_inputs` times the input plus `read_base` (saturating), the load ends with the
  // `TooManyBytesRead` error. The default never ends one.
  std::uint64_t read_inputs = UINT64_MAX;
  std::uint64_t read_base = 0;
  // A ceiling on the in-use entries of the cross-reference information that name objects written
  // nowhere: no header of the object stands where its entry puts it nor anywhere else in the
  // input ("n g obj"), and an object stream that the load decoded does not list it. qpdf reads
  // each such entry as null, at a cost of its own that no bound on the input counts (a table of
  // a million entries at offset 0 fits in 11 KB), while a damaged table whose objects stand
  // elsewhere costs it one rebuild. Once the table qpdf reads (a plainly written one read before
  // qpdf opens the input, any other once it has) holds more such entries than this, the load
  // ends with the `UnwrittenEntries` error, before any of them is read. The default never ends
  // one.
  std::uint64_t max_unwritten_entries = UINT64_MAX;
  // A lenient load (`strict` false) made in place of the strict load of the same input, which
  // would open qpdf only to fail, or open it twice: the load goes on only once it has shown
  // that the strict load would end with `InvalidIndirectObject`, and then gives what a lenient
  // load gives, or that the strict load would give its very document. It shows the first when
  // qpdf opened the input without a warning (qpdf warns of everything it recovers, so the
  // strict opening meets nothing to refuse and reads the same table), the document is not
  // encrypted and stores no object in an object stream, the objects before the first one the
  // reader's own parser declines are read without recovering a stream's length (the strict
  // load reads them alike), and qpdf, reading that object, rebuilds its table for a fault of the
  // object itself (the strict load's qpdf reads it as null then, and the strict load fails). It
  // shows the second when, on the same opening, the parser reads every object so and the
  // trailer's /Root is a dictionary whose /Pages is one (as a strict opening requires). Up to
  // there the load does just what the strict load does, so a ceiling it meets there the strict
  // load meets too. Where neither holds, the load ends with the `StrictNotRuledOut` error as
  // soon as that is known.
  bool stand_in_for_strict = false;
};

// What a value costs the memory of whoever holds it: the values it is made of (itself
// included), an estimate of their heap bytes, and the bytes of its strings and of its names
// longer than `PdfNamePool::kMaxNameLength`. Pooled names count only their 16-byte slot: their
// node is shared.
struct HeldCost {
  std::uint64_t values = 0;
  std::uint64_t bytes = 0;
  std::uint64_t string_bytes = 0;
};
HeldCost held_cost(const PdfObject& value);

// One entry of the cross-reference information, in 16 bytes: the object's number and generation,
// its kind and where it stands (a position in the loaded input, or an object stream and the
// object's index in it).
class XrefEntry {
 public:
  enum class Kind : std::uint8_t {
    // A free entry. qpdf does not report free entries, so the reader lists none of this kind
    // today; the kind exists so that callers handle it.
    Free,
    // In use, stored at `offset()` (a position in the loaded input).
    InUse,
    // In use, stored as object number `index()` of the object stream `object_stream()`.
    Compressed,
  };

  XrefEntry() = default;
  static XrefEntry in_use(PdfObjectId id, std::uint64_t offset) {
    return XrefEntry(id, Kind::InUse, offset);
  }
  static XrefEntry compressed(PdfObjectId id, std::uint32_t object_stream, std::uint32_t index) {
    return XrefEntry(id, Kind::Compressed, std::uint64_t{object_stream} << 32 | index);
  }

  PdfObjectId id() const { return {number_, generation_}; }
  Kind kind() const { return kind_; }
  // The position of an `InUse` entry; 0 for the other kinds.
  std::uint64_t offset() const { return kind_ == Kind::InUse ? place_ : 0; }
  // The object stream and the index in it of a `Compressed` entry; 0 for the other kinds.
  std::uint32_t object_stream() const {
    return kind_ == Kind::Compressed ? static_cast<std::uint32_t>(place_ >> 32) : 0;
  }
  std::uint32_t index() const {
    return kind_ == Kind::Compressed ? static_cast<std::uint32_t>(place_) : 0;
  }

  friend bool operator==(const XrefEntry&, const XrefEntry&) = default;

 private:
  XrefEntry(PdfObjectId id, Kind kind, std::uint64_t place)
      : number_(id.object_number), generation_(id.generation), kind_(kind), place_(place) {}

  std::uint32_t number_ = 0;
  std::uint16_t generation_ = 0;
  Kind kind_ = Kind::InUse;
  std::uint64_t place_ = 0;
};
static_assert(sizeof(XrefEntry) == 16, "a cross-reference entry is a few bytes of its own");

// The cross-reference entries of a load, in the order the load lists them. While the entries
// are all in use, numbered one after another from the first with generation 0 and at positions
// below 4 GiB (as producers write them), the table keeps only their positions, 4 bytes an
// entry; from the first entry that breaks the run on, it keeps every entry whole.
class XrefTable {
 public:
  using Iterator = detail::PlaceIterator<XrefTable, XrefEntry>;

  XrefTable() = default;
  explicit XrefTable(const std::vector<XrefEntry>& entries);

  std::size_t size() const { return compact_ ? positions_.size() : entries_.size(); }
  bool empty() const { return size() == 0; }
  XrefEntry operator[](std::size_t place) const {
    if (!compact_) return entries_[place];
    return XrefEntry::in_use({first_ + static_cast<std::uint32_t>(place), 0}, positions_[place]);
  }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }
  // The place of the entry of `id` in a table listed in ascending id order; nothing when the
  // table has none.
  std::optional<std::size_t> place_of(PdfObjectId id) const;
  friend bool operator==(const XrefTable& a, const XrefTable& b);

  // Room for `count` entries in all (a table that grows by steps doubles its room), and the
  // entry after the last.
  void reserve(std::size_t count);
  void push_back(const XrefEntry& entry);

 private:
  // Whether the table keeps positions only.
  bool compact_ = true;
  // The number of the first entry, and the position of each, in the compact form.
  std::uint32_t first_ = 0;
  std::vector<std::uint32_t> positions_;
  // The entries of the whole form.
  std::vector<XrefEntry> entries_;
};

// What the reader learnt while decrypting a document with the empty user password.
struct DecryptionState {
  // The object id of the encryption dictionary, when the trailer referred to it indirectly.
  std::optional<PdfObjectId> encryption_dictionary;
  // The /P permission bits and the /R revision of the encryption dictionary.
  std::int64_t permissions = 0;
  int revision = 0;
};

// Result of a partial decode: the data after the filters the reader knows, and the first
// filter it stopped at (an image codec), if any, with the filters after it.
struct PartialDecode {
  std::string data;
  std::vector<std::string> remaining_filters;
};

// The first bytes of a stream's decoded data, and how many bytes its filters produced to get
// them.
struct DecodedPrefix {
  std::string data;
  std::uint64_t decoded = 0;
};

// An object of a document and its id.
struct ObjectEntry {
  PdfObjectId id;
  PdfObject object;
};

// The objects of a loaded document, ascending by id. When the objects are numbered one after
// another from the first, all of generation 0 (as producers write them), the table keeps only
// their values, 16 bytes an object, each id following from its place; otherwise it keeps each
// id beside its value, and, once `index` made it, where each number starts when the numbers
// are dense.
//
// Letting go. A table whose objects were read plainly from an input that outlives it
// (`read_again_from`) may let go of them and read each again, at the position it was read from,
// by the same parser, when it is next asked for (`find`, `operator[]`): the value read again is
// the value read first. What is read again is held until the innermost open `Scope` ends, or for
// good when none is open. Only a value that nothing else holds is let go: a copy of it (or of its
// dictionary) held anywhere keeps it where it is, at the same address. So a pointer into a value
// stays valid while the scope in which it was found is open, and an address kept longer is kept
// right by keeping a copy of the value at it.
class ObjectTable {
 public:
  // One object: its id, and its value where the table holds it.
  struct View {
    PdfObjectId id;
    const PdfObject& object;
  };
  using Iterator = detail::PlaceIterator<ObjectTable, View>;

  // While a scope is open, the objects read again are let go when it ends (see above).
  class Scope {
   public:
    explicit Scope(const ObjectTable& table);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const ObjectTable* table_ = nullptr;  // null for a table that reads nothing again
  };

  ObjectTable();
  ObjectTable(ObjectTable&&) noexcept;
  ObjectTable& operator=(ObjectTable&&) noexcept;
  ~ObjectTable();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  View operator[](std::size_t place) const { return {id_at(place), value(place)}; }
  // The id of the object at `place`, without reading it.
  PdfObjectId id(std::size_t place) const { return id_at(place); }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size_}; }
  // The objects as entries of their own (values shared), for code that builds a document.
  operator std::vector<ObjectEntry>() const;  // NOLINT: reads as the list it was
  // The value of the object `id`, or null when the table holds none.
  const PdfObject* find(PdfObjectId id) const;

  // Building, for the load: objects come in ascending id order; `index` follows the last.
  void reserve(std::size_t count);
  void push_back(PdfObjectId id, PdfObject value, std::uint32_t position = kNotReadAgain);
  PdfObject& value_at(std::size_t place);
  void index();
  void clear() { *this = ObjectTable(); }

  // Letting go (see above). After `read_again_from`, which takes the input the objects are read
  // from (it must outlive the table; nothing is read again from one of 4 GiB or more), an object
  // pushed with the position of its header ("n g obj") can be let go of; one pushed without
  // (read through qpdf, or from an object stream) is held for good. A stream's /Length naming
  // another object is read from that object as the load read it.
  static constexpr std::uint32_t kNotReadAgain = UINT32_MAX;
  void read_again_from(std::string_view input);
  // Lets go of every object that can be read again and that nothing else holds; of the one at
  // `place` only.
  void let_go() const;
  void let_go(std::size_t place) const;
  // How many objects were read again, and how many bytes of their text (stream data aside).
  std::uint64_t reads_again() const;
  std::uint64_t bytes_read_again() const;

 private:
  struct Rereading;
  // The value at `place`, read again if the table let go of it.
  const PdfObject& value(std::size_t place) const;
  PdfObjectId id_at(std::size_t place) const {
    if (dense_) return {first_ + static_cast<std::uint32_t>(place), 0};
    return ids_[place];
  }
  std::optional<std::size_t> place_of(PdfObjectId id) const;
  bool release(std::size_t place) const;

  // The first number of a dense table.
  std::uint32_t first_ = 0;
  bool dense_ = true;
  std::size_t size_ = 0;
  // The values, one per place; empty in a table that lets go, which keeps them in `rereading_`.
  std::vector<PdfObject> values_;
  // The id of each value when the table is not dense.
  std::vector<PdfObjectId> ids_;
  // Where each object number's first object stands (`kNoPosition` for a number without one),
  // when the table is not dense but its numbers are; empty otherwise.
  static constexpr std::uint32_t kNoPosition = UINT32_MAX;
  std::vector<std::uint32_t> first_of_number_;
  // What letting go needs; null when the table reads nothing again. Changed by const reads:
  // a table belongs to one validation, which one thread runs.
  std::unique_ptr<Rereading> rereading_;
};

class ReaderDocument {
 public:
  using ObjectEntry = platform::ObjectEntry;

  // Loads a document from bytes. The bytes are only read during the call, unless the options
  // ask to view them (`ReaderLoadOptions::view_input`). Errors:
  // `Damaged` (no usable file structure), `InvalidIndirectObject` (strict only: an object
  // unreadable where its cross-reference entry points), `Decompression`/`SizeLimit` (an object
  // or cross-reference stream outgrew the cap), `Other` for anything else qpdf raised.
  // A document that the empty password cannot decrypt is not an error: see
  // `encrypted_content_unavailable`. An allocation that fails, in qpdf or in the reader's own
  // filters while qpdf runs them, is no error of the input: it leaves as `std::bad_alloc`.
  static std::expected<ReaderDocument, ReaderError> load(std::string_view bytes,
                                                         const ReaderLoadOptions& options);

  // A document made directly of values, for code that builds documents in memory (tests among
  // them): objects in any order (a repeated id keeps the last one), no cross-reference entries.
  static ReaderDocument from_objects(std::vector<ObjectEntry> objects, PdfDictionary trailer,
                                     std::string version = "1.7");

  // The version text of the file header: the bytes after the first "%PDF-" within the first
  // 1024 bytes, up to the first white-space or delimiter byte (at most 32 bytes), invalid UTF-8
  // replaced. Empty when the header is missing.
  const std::string& version() const { return version_; }

  // The newest trailer (for a cross-reference stream, its stream dictionary). /Encrypt is
  // removed from it when the document was decrypted.
  const PdfDictionary& trailer() const { return trailer_; }

  // Every object, in ascending id order.
  const ObjectTable& objects() const { return objects_; }
  // Which objects mention each watched name, have an indirect /Type or are streams, surveyed
  // once the objects are in place (platform/reader_survey.hpp).
  const ObjectSurvey& survey() const { return survey_; }
  // The number of objects in the document: the size of `objects()`, except for a document
  // that could not be decrypted, where it is the number of in-use cross-reference entries.
  std::size_t object_count() const { return object_count_; }
  // The object stored under `id`, or null when there is none. A stored null object is returned
  // as such.
  const PdfObject* find(PdfObjectId id) const;
  // The `InvalidIndirectObject` error naming `id` when the cross-reference information lists it
  // in use and the load holds no object for it: a lenient load drops an object that qpdf cannot
  // read where its entry points (qpdf reads it as null, with a warning) rather than hold a null
  // the file never wrote. Nothing for any other id.
  std::optional<ReaderError> unreadable(PdfObjectId id) const;

  const XrefTable& xref_entries() const { return xref_; }
  // Whether the newest cross-reference section is a cross-reference stream.
  bool has_xref_stream() const { return has_xref_stream_; }
  // How many objects of object streams the reader's own parser read (the rest went through
  // qpdf).
  std::uint64_t members_parsed() const { return members_parsed_; }
  // How many times the load read an object through qpdf (the other objects the reader's own
  // parser read).
  std::uint64_t objects_read_by_qpdf() const { return objects_read_by_qpdf_; }
  // Whether the load read a plainly written file's cross-reference table and trailer itself
  // rather than through qpdf (platform/reader_table.hpp).
  bool table_read_plainly() const { return table_read_plainly_; }

  // Present when the reader decrypted the document while loading.
  const std::optional<DecryptionState>& decryption() const { return decryption_; }
  // True when the document is encrypted and the empty password did not open it. Such a
  // document holds only its trailer (with /Encrypt), its encryption dictionary and the
  // cross-reference entries.
  bool encrypted_content_unavailable() const { return content_unavailable_; }

  // Decodes a stream's stored data through its /Filter chain (FlateDecode, LZWDecode,
  // ASCIIHexDecode, ASCII85Decode, RunLengthDecode, BrotliDecode, Crypt /Identity, with the
  // PNG and TIFF predictors). Every filter's output is held to `max_decoded_size` bytes;
  // exceeding it is the `SizeLimit` decompression error. Any other failure, an unknown or
  // image filter included, is the `Failed` decompression error. References in /Filter and
  // /DecodeParms are followed through this document.
  std::expected<std::string, ReaderError> decode_stream(const PdfStream& stream,
                                                        std::uint64_t max_decoded_size) const;
  // Whether two streams decode alike: the same stored data through filter chains that read as
  // equal (the same filter names with the same parameters). Every decode gives such streams the
  // same answer. False when either chain is unreadable.
  bool decodes_alike(const PdfStream& a, const PdfStream& b) const;
  // The first `prefix` bytes of `decode_stream` (all of them when there are fewer). The last
  // filter stops once it produced them where it can (FlateDecode without a predictor); earlier
  // filters, and the last one otherwise, decode their whole output within `max_decoded_size`.
  // Errors as `decode_stream`, for the part that was decoded.
  std::expected<DecodedPrefix, ReaderError> decode_stream_prefix(
      const PdfStream& stream, std::uint64_t prefix, std::uint64_t max_decoded_size) const;
  // Like `decode_stream`, but stops before the first image filter (DCTDecode, JPXDecode,
  // JBIG2Decode, CCITTFaxDecode) and returns what came out so far with the remaining filters.
  std::expected<PartialDecode, ReaderError> decode_stream_partially(
      const PdfStream& stream, std::uint64_t max_decoded_size) const;

 private:
  friend class ReaderLoader;
  ReaderDocument() = default;

  std::string version_;
  PdfDictionary trailer_;
  ObjectTable objects_;
  std::size_t object_count_ = 0;
  XrefTable xref_;
  bool has_xref_stream_ = false;
  std::uint64_t members_parsed_ = 0;
  std::uint64_t objects_read_by_qpdf_ = 0;
  bool table_read_plainly_ = false;
  // Indexes `objects_` once the objects are in place, for `find`, and surveys them.
  void index_objects();
  ObjectSurvey survey_;
  std::optional<DecryptionState> decryption_;
  bool content_unavailable_ = false;
  // The ids of `unreadable`, ascending.
  std::vector<PdfObjectId> unreadable_;
};

}  // namespace vorn::platform
