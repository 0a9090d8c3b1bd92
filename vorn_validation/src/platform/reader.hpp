#pragma once

// The PDF reader: the one place that talks to qpdf.
//
// A load parses the input with qpdf, resolves every object the cross-reference information
// lists and copies the result into the plain value types below; the qpdf objects are gone when
// `ReaderDocument::load` returns. Everything after the load (lookups, stream decoding) works on
// these values only, so a loaded document is an ordinary immutable value that one thread owns.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/object_id.hpp"
#include "platform/reader_error.hpp"

namespace vorn::platform {

class PdfObject;

// An array's elements in written order.
using PdfArray = std::vector<PdfObject>;

// A dictionary: keys are the name bytes without the leading slash, with #xx escapes decoded.
// Entries are kept sorted by key bytes (the reader does not keep the written order); every key
// occurs once. An entry whose value is the null object is kept: `find` tells it from a missing
// key.
class PdfDictionary {
 public:
  struct Entry;

  PdfDictionary();
  PdfDictionary(const PdfDictionary&);
  PdfDictionary(PdfDictionary&&) noexcept;
  PdfDictionary& operator=(const PdfDictionary&);
  PdfDictionary& operator=(PdfDictionary&&) noexcept;
  ~PdfDictionary();

  // Builds a dictionary from entries in any order; a repeated key keeps its last value.
  static PdfDictionary from_entries(std::vector<Entry> entries);

  // The value stored under `key` as written (a reference stays a reference), or null when the
  // key is absent.
  const PdfObject* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Entries in ascending key order.
  const std::vector<Entry>& entries() const { return entries_; }

  // Stores `value` under `key`, replacing the value of a present key.
  void set(std::string key, PdfObject value);
  // Removes `key` if present.
  void erase(std::string_view key);

 private:
  std::vector<Entry> entries_;
};

// A stream: its dictionary, its data as stored in the file (decrypted when the document was
// decrypted, but not decoded through its filters) and the file position of the data's first
// byte when the reader knows it. Copies share the data.
struct PdfStream {
  PdfDictionary dictionary;
  std::shared_ptr<const std::string> stored_data;
  std::optional<std::uint64_t> data_offset;

  std::string_view data() const {
    return stored_data ? std::string_view(*stored_data) : std::string_view();
  }
};

// A PDF value as the reader parsed it. References are kept as references; following them is the
// caller's business (see document/object_resolution.hpp).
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
  struct RealValue {
    double value = 0;
  };
  struct NameValue {
    std::string bytes;
  };
  struct StringValue {
    std::string bytes;
  };

  PdfObject() = default;
  static PdfObject null() { return PdfObject(); }
  static PdfObject boolean(bool value) { return PdfObject(Value(value)); }
  static PdfObject integer(std::int64_t value) { return PdfObject(Value(value)); }
  static PdfObject real(double value) { return PdfObject(Value(RealValue{value})); }
  static PdfObject name(std::string bytes) { return PdfObject(Value(NameValue{std::move(bytes)})); }
  static PdfObject string(std::string bytes) {
    return PdfObject(Value(StringValue{std::move(bytes)}));
  }
  static PdfObject array(PdfArray items) { return PdfObject(Value(std::move(items))); }
  static PdfObject dictionary(PdfDictionary dictionary) {
    return PdfObject(Value(std::move(dictionary)));
  }
  static PdfObject stream(PdfStream stream) {
    return PdfObject(Value(std::make_shared<const PdfStream>(std::move(stream))));
  }
  static PdfObject reference(PdfObjectId id) { return PdfObject(Value(id)); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_reference() const { return kind() == Kind::Reference; }

  // Typed views: the value when the object has that kind, nothing otherwise. None of them
  // follows a reference.
  std::optional<bool> as_bool() const;
  std::optional<std::int64_t> as_integer() const;
  std::optional<double> as_real() const;
  const std::string* as_name() const;
  const std::string* as_string() const;
  const PdfArray* as_array() const;
  const PdfDictionary* as_dictionary() const;
  const PdfStream* as_stream() const;
  std::optional<PdfObjectId> as_reference() const;

 private:
  // A stream is held through a pointer (copies share it, as they share its data): every
  // other kind fits in a string's size, so one value takes 40 bytes, not 64, in arrays and
  // dictionaries of many small values.
  using Value =
      std::variant<std::monostate, bool, std::int64_t, RealValue, NameValue, StringValue, PdfArray,
                   PdfDictionary, std::shared_ptr<const PdfStream>, PdfObjectId>;
  explicit PdfObject(Value value) : value_(std::move(value)) {}

  Value value_;
};

struct PdfDictionary::Entry {
  std::string key;
  PdfObject value;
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
  // Strict loads of documents that are not encrypted read the objects written at a file
  // position that are not streams with the reader's own parser, which gives exactly what qpdf
  // gives for them in a fraction of its memory, and leave to qpdf whatever that parser declines
  // (see platform/reader_values.hpp). False leaves every object to qpdf.
  bool parse_plain_objects = true;
};

// One entry of the cross-reference information.
struct XrefEntry {
  enum class Kind : std::uint8_t {
    // A free entry. qpdf does not report free entries, so the reader lists none of this kind
    // today; the kind exists so that callers handle it.
    Free,
    // In use, stored at `offset` (a position in the loaded input).
    InUse,
    // In use, stored as object number `index` of the object stream `object_stream`.
    Compressed,
  };
  PdfObjectId id;
  Kind kind = Kind::InUse;
  std::uint64_t offset = 0;
  std::uint32_t object_stream = 0;
  std::uint32_t index = 0;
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

class ReaderDocument {
 public:
  struct ObjectEntry {
    PdfObjectId id;
    PdfObject object;
  };

  // Loads a document from bytes. The bytes are only read during the call. Errors:
  // `Damaged` (no usable file structure), `InvalidIndirectObject` (strict only: an object
  // unreadable where its cross-reference entry points), `Decompression`/`SizeLimit` (an object
  // or cross-reference stream outgrew the cap), `Other` for anything else qpdf raised.
  // A document that the empty password cannot decrypt is not an error: see
  // `encrypted_content_unavailable`.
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
  const std::vector<ObjectEntry>& objects() const { return objects_; }
  // The number of objects in the document: the size of `objects()`, except for a document
  // that could not be decrypted, where it is the number of in-use cross-reference entries.
  std::size_t object_count() const { return object_count_; }
  // The object stored under `id`, or null when there is none. A stored null object is returned
  // as such.
  const PdfObject* find(PdfObjectId id) const;

  const std::vector<XrefEntry>& xref_entries() const { return xref_; }
  // Whether the newest cross-reference section is a cross-reference stream.
  bool has_xref_stream() const { return has_xref_stream_; }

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
  // Like `decode_stream`, but stops before the first image filter (DCTDecode, JPXDecode,
  // JBIG2Decode, CCITTFaxDecode) and returns what came out so far with the remaining filters.
  std::expected<PartialDecode, ReaderError> decode_stream_partially(
      const PdfStream& stream, std::uint64_t max_decoded_size) const;

 private:
  friend class ReaderLoader;
  ReaderDocument() = default;

  std::string version_;
  PdfDictionary trailer_;
  std::vector<ObjectEntry> objects_;
  std::size_t object_count_ = 0;
  std::vector<XrefEntry> xref_;
  bool has_xref_stream_ = false;
  std::optional<DecryptionState> decryption_;
  bool content_unavailable_ = false;
};

}  // namespace vorn::platform
