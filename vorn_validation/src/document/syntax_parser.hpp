#pragma once

// A tolerant, bounded reader of PDF values straight from the input bytes. It never raises:
// a malformed, truncated, too deeply nested or over-budget value simply yields nothing.
// Parsing, copying and destroying values use explicit stacks, so no input can exhaust the
// call stack whatever the limits.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/pdf_bytes.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"

namespace vorn {

// Signed 128-bit integers (a compiler extension).
__extension__ typedef __int128 RawInteger;

class RawValue {
 public:
  struct Null {
    friend bool operator==(const Null&, const Null&) = default;
  };
  // "true" and "false" alike: the truth value is not kept.
  struct Boolean {
    friend bool operator==(const Boolean&, const Boolean&) = default;
  };
  // Decoded bytes without the leading slash.
  struct Name {
    std::string bytes;
    friend bool operator==(const Name&, const Name&) = default;
  };
  struct String {
    std::uint64_t decoded_length = 0;
    bool is_hex = false;
    // Hexadecimal strings: bytes other than white space between < and >; 0 for literal strings.
    std::uint64_t hex_count = 0;
    // Every one of those bytes is a hexadecimal digit; always true for literal strings.
    bool contains_only_hex = true;
    std::string bytes;
    friend bool operator==(const String&, const String&) = default;
  };
  using Array = std::vector<RawValue>;
  // File order; a key given twice is listed twice.
  using Dictionary = std::vector<std::pair<std::string, RawValue>>;
  // Object number, generation and R; the numbers are not kept.
  struct Reference {
    friend bool operator==(const Reference&, const Reference&) = default;
  };
  // Any token that is none of the above (the token itself is not kept).
  struct Other {
    // The token is an integer written in digits whose value does not fit `RawInteger`.
    bool integer_too_large = false;
    friend bool operator==(const Other&, const Other&) = default;
  };

  // Variant order matters: `Kind` mirrors it.
  using Variant = std::variant<Null, Boolean, RawInteger, double, Name, String, Array, Dictionary,
                               Reference, Other>;
  enum class Kind : std::uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    Name,
    String,
    Array,
    Dictionary,
    Reference,
    Other
  };

  RawValue() = default;
  RawValue(Variant value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  RawValue(const RawValue& other);
  RawValue(RawValue&& other) noexcept = default;
  RawValue& operator=(const RawValue& other);
  RawValue& operator=(RawValue&& other) noexcept;
  ~RawValue();

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const Variant& variant() const { return value_; }
  Variant& variant() { return value_; }

  // The payload of an Integer; nothing for every other kind.
  std::optional<RawInteger> integer() const;
  // The value of the last entry whose key equals `key` byte for byte; nothing when there is
  // none or this value is not a Dictionary.
  const RawValue* dictionary_value(std::string_view key) const;

  template <typename T>
  const T* get() const {
    return std::get_if<T>(&value_);
  }

  // Deep structural equality (iterative).
  friend bool operator==(const RawValue& a, const RawValue& b);

 private:
  // Tears down nested containers without recursion.
  void release_children() noexcept;

  Variant value_ = Null{};
};

namespace syntax {

// The value of an integer object from 0 to the largest unsigned 64-bit value; nothing for a
// null pointer, another kind or another value.
std::optional<std::uint64_t> unsigned_integer(const RawValue* value);

}  // namespace syntax

namespace syntax {

// The number of values the value at `position` holds (itself and everything nested in it), counted
// as `RawParser::parse_value` counts nodes but without a node budget; the count stops where the
// value ends or where it turns out malformed or nested deeper than `maximum_depth`. Reads the
// value's bytes once and builds nothing.
std::uint64_t count_values(std::string_view bytes, std::uint64_t position,
                           std::uint64_t maximum_depth);

}  // namespace syntax

// The tokens of an indirect object header ("n g obj") as `RawParser::read_object_header` met
// them, with the positions where each ended or began.
struct RawObjectHeader {
  std::optional<std::string_view> number;
  std::optional<std::string_view> generation;
  bool keyword = false;
  std::uint64_t number_end = 0;
  std::uint64_t generation_start = 0;
  std::uint64_t generation_end = 0;
  std::uint64_t keyword_start = 0;
  bool complete() const { return number && generation && keyword; }
};

// Facts gathered by a parse that does not build the value (`RawParser::skim_value`).
struct RawValueSketch {
  RawValue::Kind kind = RawValue::Kind::Null;
  // For a top-level dictionary: where the value of the last entry with each requested key
  // starts (the position a parser at depth 1 reads it from); nothing when the key is absent.
  std::vector<std::optional<std::uint64_t>> entry_starts;
};

// Counts of what a judge found in one value and everything nested in it, by slot; what a slot
// means is the judge's (see `RawParser::judge_value`).
struct RawFindings {
  static constexpr std::size_t kSlots = 12;
  std::array<std::uint64_t, kSlots> counts{};

  bool any() const;
  void add(const RawFindings& other);
  friend bool operator==(const RawFindings&, const RawFindings&) = default;
};

// How `RawParser::judge_value` judges a value: what each scalar contributes, and what a finished
// container adds to the findings of its items, which are already summed into `findings`. `size`
// is an array's length, or for a dictionary the number of its effective entries (the last value
// of each key) whose value is not null. Only the effective entries of a dictionary count: the
// findings of a value given under a key that is given again later are dropped.
struct RawJudge {
  void (*scalar)(const RawValue& value, RawFindings& findings) = nullptr;
  void (*container)(RawValue::Kind kind, std::uint64_t size, RawFindings& findings) = nullptr;
};

class RawParser {
 public:
  RawParser(std::string_view bytes, std::uint64_t position, std::uint64_t maximum_depth,
            std::uint64_t maximum_nodes)
      : bytes(bytes),
        position(position),
        maximum_depth(maximum_depth),
        maximum_nodes(maximum_nodes) {}

  // The parser for revision trailers: fails when `offset` lies beyond the input; caps are
  // `max_reference_depth` and the larger of `max_object_count` and 1024.
  static PdfResult<RawParser> at(std::string_view bytes, std::uint64_t offset,
                                 const SafetyLimits& limits);

  std::optional<RawValue> parse_value(std::uint64_t depth);
  // Exactly what `parse_value` accepts, counts and consumes, without building the value.
  // For a top-level dictionary it records where the last entry of each of `keys` begins.
  std::optional<RawValueSketch> skim_value(std::uint64_t depth,
                                           const std::vector<std::string_view>& keys = {});
  // What is written, judged by `judge` while it is read: exactly what `parse_value` accepts,
  // counts and consumes; where `parse_value` gives nothing, what it read is judged all the same
  // and the reading goes on as written (a string the data end inside weighs what it read, a
  // token that cannot be read is stepped over) up to where the value's text ends (see
  // syntax_parser.cpp), which is where the position is left. Only scalars and the keys of the
  // open dictionaries are held, never the value, so the memory is that of the nesting and of the
  // dictionaries' keys, not of the value.
  RawFindings judge_value(std::uint64_t depth, const RawJudge& judge);
  // `skim_value` and `judge_value` in one read: the sketch (nothing where `parse_value` gives
  // nothing), with the judge's findings in `findings` either way.
  std::optional<RawValueSketch> skim_and_judge_value(std::uint64_t depth,
                                                     const std::vector<std::string_view>& keys,
                                                     const RawJudge& judge, RawFindings& findings);

  std::optional<RawValue> parse_name();
  // Nothing for a string that the data end inside; `open`, when given, then receives it as read
  // to the end (the judgement of what is written weighs it so).
  std::optional<RawValue> parse_literal_string(std::optional<RawValue>* open = nullptr);
  std::optional<RawValue> parse_hex_string(std::optional<RawValue>* open = nullptr);
  std::optional<RawValue> parse_number_or_reference();
  std::optional<RawValue> parse_array(std::uint64_t depth);

  bool consume_keyword(std::string_view keyword);
  // Reads an indirect object header from the position: an unsigned integer, another and the
  // keyword "obj", with white space and comments skipped between them (and before the first
  // when `skip_leading`). A missing token does not stop the read: the next one is tried from
  // where it stood, so the position ends after "obj" whenever the keyword follows.
  RawObjectHeader read_object_header(bool skip_leading = true);
  void skip_space_and_comments();
  std::optional<std::string_view> take_unsigned_integer_token();
  // An optional sign, then digits with at most one period; nothing without a digit.
  std::optional<std::string_view> take_number_token();
  std::optional<unsigned char> peek() const;
  // A parser that reads the same input as if it ended at `end`, from this parser's position,
  // with its caps and its count of nodes; this parser does not move.
  RawParser bounded(std::uint64_t end) const;
  // Whether a value was refused because `nodes` had reached `maximum_nodes`.
  bool node_budget_spent() const { return node_budget_spent_; }

  std::string_view bytes;
  std::uint64_t position = 0;
  std::uint64_t maximum_depth = 0;
  std::uint64_t maximum_nodes = 0;
  std::uint64_t nodes = 0;

  // What `parse_tree` reads first: any value, or an array whose opening bracket stands at the
  // position.
  enum class Opening : std::uint8_t { AnyValue, Array };
  // What `parse_tree` makes of the value: builds it, only reads it, or judges it.
  enum class TreeMode : std::uint8_t { Build, Skim, Judge };

 private:
  // The walk of one value in `Mode` (syntax_parser.cpp).
  template <TreeMode Mode>
  class TreeWalk;
  template <TreeMode Mode>
  std::optional<RawValue> parse_tree(std::uint64_t depth, Opening opening,
                                     const std::vector<std::string_view>* keys,
                                     RawValueSketch* sketch, const RawJudge* judge = nullptr,
                                     RawFindings* findings = nullptr);
  // `skim_value` in `Mode`: with a judge, `judge_value` too.
  template <TreeMode Mode>
  std::optional<RawValueSketch> sketch_value(std::uint64_t depth,
                                             const std::vector<std::string_view>& keys,
                                             const RawJudge* judge, RawFindings* findings);
  RawValue take_other();
  // Whether the last `take_other` read no byte at all (a stray delimiter).
  bool last_other_empty_ = false;
  bool node_budget_spent_ = false;
  bool at_end() const { return position >= bytes.size(); }
};

}  // namespace vorn
