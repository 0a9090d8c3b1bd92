#pragma once

// One operation of a content stream as the parser hands it to the run: the operator and its
// operands, read without copies. Numbers, booleans and null are held in place; names and strings
// view their bytes where the stream wrote them, or, when escapes had to be decoded, in the
// operation's own buffer; arrays and dictionaries are ranges of the values that follow them.
//
// The views hold while the operation is neither cleared nor read again and the decoded stream it
// was read from lives: a value that must outlive them (a name kept for a later finding, a
// dictionary kept as an inline image's or a call recorded for a replay) is copied out then, with
// `ContentValue::to_object` or into a string of its own. Moving an operation keeps its views.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/reader.hpp"

namespace vorn::content_support {

class ContentParser;

// One value of an operation. The values of an operation stand in one block in written order, a
// container first and the values inside it after it (at every depth), so that the items of a
// container are the values that follow it.
class ContentValue {
 public:
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Real, Name, String, Array, Dictionary };

  static ContentValue null() { return ContentValue(Kind::Null); }
  static ContentValue boolean(bool value) {
    ContentValue made(Kind::Boolean);
    made.payload_.boolean = value;
    return made;
  }
  static ContentValue integer(std::int64_t value) {
    ContentValue made(Kind::Integer);
    made.payload_.integer = value;
    return made;
  }
  static ContentValue real(double value) {
    ContentValue made(Kind::Real);
    made.payload_.real = value;
    return made;
  }
  // A name (its bytes after the slash, escapes decoded) or a string (its bytes, escapes
  // decoded), viewing `bytes`.
  static ContentValue bytes(Kind kind, std::string_view bytes) {
    ContentValue made(kind);
    made.payload_.bytes = {bytes.data(), bytes.size()};
    return made;
  }

  Kind kind() const { return kind_; }
  bool is_container() const { return kind_ == Kind::Array || kind_ == Kind::Dictionary; }
  std::optional<bool> as_boolean() const {
    return kind_ == Kind::Boolean ? std::optional(payload_.boolean) : std::nullopt;
  }
  std::optional<std::int64_t> as_integer() const {
    return kind_ == Kind::Integer ? std::optional(payload_.integer) : std::nullopt;
  }
  std::optional<double> as_real() const {
    return kind_ == Kind::Real ? std::optional(payload_.real) : std::nullopt;
  }
  std::optional<std::string_view> as_name() const { return bytes_of(Kind::Name); }
  std::optional<std::string_view> as_string() const { return bytes_of(Kind::String); }
  bool is_name(std::string_view name) const { return as_name() == name; }

  // The items of an array, or the keys and values of a dictionary as written (see `to_object`
  // for what a dictionary reads them as): the values directly inside the container, in order.
  class Items {
   public:
    class Iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = ContentValue;
      using difference_type = std::ptrdiff_t;
      using pointer = const ContentValue*;
      using reference = const ContentValue&;
      Iterator() = default;
      explicit Iterator(const ContentValue* at) : at_(at) {}
      const ContentValue& operator*() const { return *at_; }
      const ContentValue* operator->() const { return at_; }
      Iterator& operator++() {
        at_ = at_->next_sibling();
        return *this;
      }
      Iterator operator++(int) {
        auto before = *this;
        ++*this;
        return before;
      }
      bool operator==(const Iterator&) const = default;

     private:
      const ContentValue* at_ = nullptr;
    };
    Iterator begin() const { return Iterator(first_); }
    Iterator end() const { return Iterator(last_); }
    std::uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

   private:
    friend class ContentValue;
    Items(const ContentValue* first, const ContentValue* last, std::uint64_t count)
        : first_(first), last_(last), count_(count) {}
    const ContentValue* first_;
    const ContentValue* last_;
    std::uint64_t count_;
  };
  // The items of a container; none for any other value.
  Items items() const {
    if (!is_container()) return Items(this + 1, this + 1, 0);
    return Items(this + 1, this + 1 + payload_.extent.values, payload_.extent.items);
  }
  // The value after this one and every value inside it.
  const ContentValue* next_sibling() const {
    return this + 1 + (is_container() ? payload_.extent.values : 0);
  }

  // The value of `key` in a dictionary, read as `to_object` reads it (a key without a value
  // reads as null); none when the key is absent or this is no dictionary.
  const ContentValue* find(std::string_view key) const;

  // The value as a value of its own, for what outlives the operation. A dictionary reads its
  // items as key and value in turn: an item in a key position that is not a name is dropped, a
  // last key without a value gets null, and a key given twice keeps its last value. Containers
  // nest no deeper than the parser keeps them; the copy is made without recursion.
  platform::PdfObject to_object() const;

 private:
  friend class ContentParser;
  explicit ContentValue(Kind kind) : kind_(kind) {}

  std::optional<std::string_view> bytes_of(Kind kind) const {
    if (kind_ != kind) return std::nullopt;
    return std::string_view(payload_.bytes.data, payload_.bytes.size);
  }

  struct Bytes {
    const char* data;
    std::uint64_t size;
  };
  // Values inside a container at every depth, and those directly inside it.
  struct Extent {
    std::uint64_t values;
    std::uint64_t items;
  };
  // While the parser reads an operation, a name or string whose escapes it decoded says where its
  // bytes stand in the operation's buffer, which may still move (`in_buffer_`, `Pending`).
  struct Pending {
    std::uint64_t offset;
    std::uint64_t size;
  };
  Kind kind_ = Kind::Null;
  bool in_buffer_ = false;
  union Payload {
    bool boolean;
    std::int64_t integer;
    double real;
    Bytes bytes;
    Extent extent;
    Pending pending;
  } payload_{};
};

// One operation: the operator and its operands in written order.
class ContentOperation {
 public:
  ContentOperation() = default;
  // The operation moved from holds no value.
  ContentOperation(ContentOperation&& other) noexcept
      : operator_name(other.operator_name),
        values_(std::move(other.values_)),
        value_count_(std::exchange(other.value_count_, 0)),
        nested_(std::exchange(other.nested_, false)),
        operands_(std::move(other.operands_)),
        decoded_(std::move(other.decoded_)) {}
  ContentOperation& operator=(ContentOperation&& other) noexcept {
    operator_name = other.operator_name;
    values_ = std::move(other.values_);
    value_count_ = std::exchange(other.value_count_, 0);
    nested_ = std::exchange(other.nested_, false);
    operands_ = std::move(other.operands_);
    decoded_ = std::move(other.decoded_);
    return *this;
  }
  // A copy would view the buffer of the operation it was copied from.
  ContentOperation(const ContentOperation&) = delete;
  ContentOperation& operator=(const ContentOperation&) = delete;

  // The operator as written (d0 and d1 read as n).
  std::string_view operator_name;

  std::size_t size() const { return nested_ ? operands_.size() : value_count_; }
  bool empty() const { return value_count_ == 0; }
  const ContentValue& operator[](std::size_t index) const {
    return values_[nested_ ? operands_[index] : index];
  }
  const ContentValue& back() const { return (*this)[size() - 1]; }

  // The operands in order (they follow one another among the values).
  using Iterator = ContentValue::Items::Iterator;
  Iterator begin() const { return Iterator(values_.data()); }
  Iterator end() const { return Iterator(values_.data() + value_count_); }

 private:
  friend class ContentParser;
  // Every value, operands and what they hold, in written order: the first `value_count_` of
  // `values_`, whose elements past them are room that the parser fills without a check of
  // capacity per value (the room only grows, as a vector's capacity does). Whether an array or
  // dictionary stands among them, and then where each operand stands among them (else the
  // operands are the values); and the decoded bytes of names and strings that escapes kept from
  // being viewed.
  std::vector<ContentValue> values_;
  std::size_t value_count_ = 0;
  bool nested_ = false;
  std::vector<std::size_t> operands_;
  std::vector<char> decoded_;
};

// An operation copied out of its stream, for callers that keep operations as values.
struct OwnedContentOperation {
  std::string operator_name;
  std::vector<platform::PdfObject> operands;
};
OwnedContentOperation copied_out(const ContentOperation& operation);

}  // namespace vorn::content_support
