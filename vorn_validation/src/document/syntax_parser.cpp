#include "document/syntax_parser.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/decimal.hpp"
#include "base/pdf_tokens.hpp"
#include "base/saturating.hpp"

namespace vorn {

namespace {

std::optional<RawInteger> read_integer(std::string_view token) {
  return decimal::signed_value<RawInteger>(token, decimal::Signs::PlusOrMinus);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// RawValue

RawValue::RawValue(const RawValue& other) : value_(Null{}) {
  // Copy with an explicit stack: containers are created with default children first, and
  // each child is filled in when its pair is popped.
  std::vector<std::pair<const RawValue*, RawValue*>> pending{{&other, this}};
  while (!pending.empty()) {
    auto [source, target] = pending.back();
    pending.pop_back();
    if (const auto* array = std::get_if<Array>(&source->value_)) {
      auto& copy = target->value_.emplace<Array>();
      copy.reserve(array->size());
      copy.resize(array->size());
      for (std::size_t i = 0; i < array->size(); ++i) pending.emplace_back(&(*array)[i], &copy[i]);
    } else if (const auto* dictionary = std::get_if<Dictionary>(&source->value_)) {
      auto& copy = target->value_.emplace<Dictionary>();
      copy.reserve(dictionary->size());
      for (const auto& entry : *dictionary) copy.emplace_back(entry.first, RawValue());
      for (std::size_t i = 0; i < dictionary->size(); ++i)
        pending.emplace_back(&(*dictionary)[i].second, &copy[i].second);
    } else {
      target->value_ = source->value_;
    }
  }
}

RawValue& RawValue::operator=(const RawValue& other) {
  if (this != &other) {
    RawValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

RawValue& RawValue::operator=(RawValue&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this value: take it out before tearing this value down.
    RawValue taken(std::move(other));
    release_children();
    value_ = std::move(taken.value_);
  }
  return *this;
}

RawValue::~RawValue() { release_children(); }

void RawValue::release_children() noexcept {
  const auto has_children = [](const RawValue& value) {
    if (const auto* array = std::get_if<Array>(&value.value_)) return !array->empty();
    if (const auto* dictionary = std::get_if<Dictionary>(&value.value_))
      return !dictionary->empty();
    return false;
  };
  if (!has_children(*this)) return;
  // Detach every nested container into a flat list so that no destructor recurses.
  std::vector<RawValue> pending;
  const auto detach = [&](RawValue& value) {
    if (auto* array = std::get_if<Array>(&value.value_)) {
      for (auto& child : *array)
        if (has_children(child)) pending.push_back(std::move(child));
      array->clear();
    } else if (auto* dictionary = std::get_if<Dictionary>(&value.value_)) {
      for (auto& entry : *dictionary)
        if (has_children(entry.second)) pending.push_back(std::move(entry.second));
      dictionary->clear();
    }
  };
  detach(*this);
  while (!pending.empty()) {
    RawValue value = std::move(pending.back());
    pending.pop_back();
    detach(value);
  }
}

std::optional<RawInteger> RawValue::integer() const {
  if (const auto* value = std::get_if<RawInteger>(&value_)) return *value;
  return std::nullopt;
}

const RawValue* RawValue::dictionary_value(std::string_view key) const {
  const auto* dictionary = std::get_if<Dictionary>(&value_);
  if (dictionary == nullptr) return nullptr;
  for (auto entry = dictionary->rbegin(); entry != dictionary->rend(); ++entry)
    if (entry->first == key) return &entry->second;
  return nullptr;
}

bool operator==(const RawValue& a, const RawValue& b) {
  std::vector<std::pair<const RawValue*, const RawValue*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [left, right] = pending.back();
    pending.pop_back();
    if (left->value_.index() != right->value_.index()) return false;
    if (const auto* array = std::get_if<RawValue::Array>(&left->value_)) {
      const auto& other = std::get<RawValue::Array>(right->value_);
      if (array->size() != other.size()) return false;
      for (std::size_t i = 0; i < array->size(); ++i) pending.emplace_back(&(*array)[i], &other[i]);
    } else if (const auto* dictionary = std::get_if<RawValue::Dictionary>(&left->value_)) {
      const auto& other = std::get<RawValue::Dictionary>(right->value_);
      if (dictionary->size() != other.size()) return false;
      for (std::size_t i = 0; i < dictionary->size(); ++i) {
        if ((*dictionary)[i].first != other[i].first) return false;
        pending.emplace_back(&(*dictionary)[i].second, &other[i].second);
      }
    } else if (!(left->value_ == right->value_)) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// RawParser: tokens

PdfResult<RawParser> RawParser::at(std::string_view bytes, std::uint64_t offset,
                                   const SafetyLimits& limits) {
  if (offset > bytes.size())
    return std::unexpected(PdfError::parse(PlainError{"raw object offset is outside the input"}));
  return RawParser(bytes, offset, limits.max_reference_depth,
                   std::max<std::uint64_t>(limits.max_object_count, 1024));
}

std::optional<unsigned char> RawParser::peek() const {
  if (at_end()) return std::nullopt;
  return static_cast<unsigned char>(bytes[position]);
}

void RawParser::skip_space_and_comments() {
  if (!at_end()) position = pdf_bytes::skip_space_and_comments(bytes, position);
}

bool RawParser::consume_keyword(std::string_view keyword) {
  if (!pdf_bytes::keyword_at(bytes, position, keyword)) return false;
  position += keyword.size();
  return true;
}

std::optional<std::string_view> RawParser::take_unsigned_integer_token() {
  if (at_end()) return std::nullopt;
  const auto start = position;
  position = decimal::digits_end(bytes, position);
  if (position == start) return std::nullopt;
  return bytes.substr(start, position - start);
}

std::optional<std::string_view> RawParser::take_number_token() {
  const auto start = position;
  const auto token = pdf_tokens::number_token(bytes.substr(std::min(position, bytes.size())));
  position += token.length;
  if (!token.digits) return std::nullopt;
  return bytes.substr(start, token.length);
}

RawValue RawParser::take_other() {
  const auto start = position;
  while (!pdf_bytes::is_pdf_boundary(bytes, position)) ++position;
  last_other_empty_ = position == start;
  return RawValue(RawValue::Other{});
}

std::optional<RawValue> RawParser::parse_name() {
  if (peek() != '/') return std::nullopt;
  const auto start = ++position;
  // A name ends at the first boundary whatever its escapes (their digits are no boundary).
  while (!pdf_bytes::is_pdf_boundary(bytes, position)) ++position;
  auto name = pdf_tokens::decoded_name(bytes.substr(start, position - start),
                                       pdf_tokens::NameEscapes::KeptAsWritten);
  return RawValue(RawValue::Name{std::move(*name)});
}

std::optional<RawValue> RawParser::parse_literal_string(std::optional<RawValue>* open) {
  if (peek() != '(') return std::nullopt;
  ++position;
  auto string = pdf_tokens::read_literal_string_to_end(bytes, position);
  const auto length = string.bytes.size();
  RawValue value(RawValue::String{length, false, 0, true, std::move(string.bytes)});
  if (string.closed) return value;
  if (open != nullptr) *open = std::move(value);
  return std::nullopt;
}

std::optional<RawValue> RawParser::parse_hex_string(std::optional<RawValue>* open) {
  if (peek() != '<') return std::nullopt;
  ++position;
  auto string =
      pdf_tokens::read_hex_string_to_end(bytes, position, ascii_hex::Spacing::PdfWhiteSpace);
  const auto length = string.bytes.size();
  RawValue value(
      RawValue::String{length, true, string.digits, string.only_hex, std::move(string.bytes)});
  if (string.closed) return value;
  if (open != nullptr) *open = std::move(value);
  return std::nullopt;
}

std::optional<RawValue> RawParser::parse_number_or_reference() {
  const auto token = take_number_token();
  if (!token) return std::nullopt;
  const bool real = token->find('.') != std::string_view::npos;
  const auto token_end = position;
  if (!real) {
    skip_space_and_comments();
    if (take_unsigned_integer_token()) {
      skip_space_and_comments();
      if (consume_keyword("R")) return RawValue(RawValue::Reference{});
    }
    position = token_end;
  }
  // The token holds a digit, so it always reads.
  if (real) return RawValue(*decimal::real_value(*token, decimal::OutOfRange::Rounded));
  if (const auto value = read_integer(*token)) return RawValue(*value);
  return RawValue(RawValue::Other{true});
}

// ---------------------------------------------------------------------------------------
// RawParser: values and containers, driven by an explicit stack

namespace {

struct SkimFrame {
  bool dictionary = false;
  std::uint64_t child_depth = 0;
};

struct BuildFrame : SkimFrame {
  RawValue::Array array;
  RawValue::Dictionary entries;
  std::string key;
};

constexpr std::size_t kNoFindings = static_cast<std::size_t>(-1);

// An entry of a dictionary being judged: its key, whether its value is null, and where the
// findings of its value are kept (`kNoFindings` when there are none).
struct JudgedEntry {
  std::string key;
  bool null = false;
  std::size_t findings = kNoFindings;
};

struct JudgeFrame : SkimFrame {
  RawFindings items;  // of an array
  std::uint64_t count = 0;
  std::vector<JudgedEntry> entries;
  std::string key;
  // A dictionary's key was read and its value not yet; the findings of values read where a key
  // should stand (judged as written, see `TreeWalk::judge_as_written`).
  bool key_pending = false;
  RawFindings stray;
};

// The findings of a dictionary from its entries in written order: the effective entries are the
// last of each key.
RawFindings dictionary_findings(std::vector<JudgedEntry>& entries,
                                const std::vector<RawFindings>& kept, const RawJudge& judge) {
  // A small dictionary finds the last entry of each key by comparing its entries pairwise.
  constexpr std::size_t kPairwiseEntries = 16;
  if (entries.size() <= kPairwiseEntries) {
    RawFindings findings;
    std::uint64_t non_null = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto later = std::find_if(entries.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      entries.end(),
                                      [&](const JudgedEntry& e) { return e.key == entries[i].key; });
      if (later != entries.end()) continue;
      if (!entries[i].null) ++non_null;
      if (entries[i].findings != kNoFindings) findings.add(kept[entries[i].findings]);
    }
    judge.container(RawValue::Kind::Dictionary, non_null, findings);
    return findings;
  }
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a].key < entries[b].key; });
  RawFindings findings;
  std::uint64_t non_null = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && entries[order[i + 1]].key == entries[order[i]].key) continue;
    const JudgedEntry& entry = entries[order[i]];
    if (!entry.null) ++non_null;
    if (entry.findings != kNoFindings) findings.add(kept[entry.findings]);
  }
  judge.container(RawValue::Kind::Dictionary, non_null, findings);
  return findings;
}

}  // namespace

namespace {

// What starting one value did: it failed, completed a value (a scalar, into `value`), or
// opened a container (pushed on the stack).
enum class ValueStep : std::uint8_t { Failed, Completed, Opened };

}  // namespace

bool RawFindings::any() const {
  for (const auto count : counts)
    if (count != 0) return true;
  return false;
}

void RawFindings::add(const RawFindings& other) {
  for (std::size_t i = 0; i < kSlots; ++i) counts[i] = saturating_add(counts[i], other.counts[i]);
}

// One parse of a value and everything nested in it, driven by an explicit stack of open
// containers: builds the value, only steps over it (a skim), or judges it, in one pass whose
// steps are the same for all three.
template <RawParser::TreeMode Mode>
class RawParser::TreeWalk {
 public:
  TreeWalk(RawParser& parser, const std::vector<std::string_view>* keys, RawValueSketch* sketch,
           const RawJudge* judge, RawFindings* findings)
      : parser_(parser), keys_(keys), sketch_(sketch), judge_(judge), findings_(findings) {}

  std::optional<RawValue> run(std::uint64_t depth, Opening opening) {
    ValueStep state = first(depth, opening);
    while (true) {
      if (state == ValueStep::Failed) {
        if constexpr (Judge) judge_as_written();
        return std::nullopt;
      }
      if (state == ValueStep::Completed) {
        if (stack_.empty()) return finish();
        if (!hand_to_container()) {
          failure_ = Failure::Token;
          state = ValueStep::Failed;
          continue;
        }
      }
      state = continue_container();
    }
  }

 private:
  static constexpr bool Build = Mode == TreeMode::Build;
  static constexpr bool Judge = Mode == TreeMode::Judge;
  // Why the reading failed: past a cap (depth or nodes) or at the end of the data, at a token it
  // cannot read (stepped over when judging what is written), at a token that is no name where a
  // dictionary key should stand, or at a string the data end inside (`open_`).
  enum class Failure : std::uint8_t { Stop, Token, Key, OpenString };
  // Scalars are read whole to be built or judged; a skim only steps over them.
  static constexpr bool ReadScalars = Build || Judge;
  using Frame =
      std::conditional_t<Build, BuildFrame, std::conditional_t<Judge, JudgeFrame, SkimFrame>>;

  // The first value: any value, or the array that `opening` names at the position.
  ValueStep first(std::uint64_t depth, Opening opening) {
    RawParser& p = parser_;
    if (opening == Opening::AnyValue) return start(depth);
    if (opening == Opening::Array && p.peek() == '[') {
      ++p.position;
      open(false, depth);
      return ValueStep::Opened;
    }
    return ValueStep::Failed;
  }

  // The result once the outermost value is complete.
  std::optional<RawValue> finish() {
    if constexpr (Build) return std::move(value_);
    if constexpr (Judge) *findings_ = judged_;
    return RawValue{};
  }

  void open(bool dictionary, std::uint64_t child_depth) {
    if (stack_.empty() && sketch_ != nullptr)
      sketch_->kind = dictionary ? RawValue::Kind::Dictionary : RawValue::Kind::Array;
    Frame& frame = stack_.emplace_back();
    frame.dictionary = dictionary;
    frame.child_depth = child_depth;
    // The entries of a judged dictionary are gathered in one block for most dictionaries.
    if constexpr (Judge) {
      if (dictionary) frame.entries.reserve(8);
    }
  }

  // Starts one value at depth `d`: counts it, then reads a scalar or opens a container.
  ValueStep start(std::uint64_t d) {
    RawParser& p = parser_;
    failure_ = Failure::Stop;
    if (d > p.maximum_depth) return ValueStep::Failed;
    if (p.nodes >= p.maximum_nodes) {
      p.node_budget_spent_ = true;
      return ValueStep::Failed;
    }
    ++p.nodes;
    p.skip_space_and_comments();
    if (p.at_end()) return ValueStep::Failed;
    p.last_other_empty_ = false;
    // Only a judgement keeps a string the data end inside, to weigh it as written.
    std::optional<RawValue>* const open_string = Judge ? &open_ : nullptr;
    const auto byte = static_cast<unsigned char>(p.bytes[p.position]);
    switch (byte) {
      case '/':
        if constexpr (!ReadScalars) return skim_name();
        return completed(p.parse_name());
      case '(': return completed(p.parse_literal_string(open_string));
      case '<':
        if (p.position + 1 < p.bytes.size() && p.bytes[p.position + 1] == '<') {
          p.position += 2;
          open(true, d + 1);
          return ValueStep::Opened;
        }
        return completed(p.parse_hex_string(open_string));
      case '[':
        ++p.position;
        open(false, d + 1);
        return ValueStep::Opened;
      case 't': return completed(keyword_or_other("true", RawValue::Boolean{}));
      case 'f': return completed(keyword_or_other("false", RawValue::Boolean{}));
      case 'n': return completed(keyword_or_other("null", RawValue::Null{}));
      default:
        if (pdf_bytes::starts_number(byte))
          return completed(p.parse_number_or_reference());
        return completed(p.take_other());
    }
  }

  template <typename Scalar>
  RawValue keyword_or_other(std::string_view keyword, Scalar scalar) {
    return parser_.consume_keyword(keyword) ? RawValue(scalar) : parser_.take_other();
  }

  // A skim steps over a name: it always succeeds and ends at the next boundary, whatever its
  // # escapes.
  ValueStep skim_name() {
    RawParser& p = parser_;
    ++p.position;
    while (!pdf_bytes::is_pdf_boundary(p.bytes, p.position)) ++p.position;
    if (stack_.empty() && sketch_ != nullptr) sketch_->kind = RawValue::Kind::Name;
    kind_ = RawValue::Kind::Name;
    return ValueStep::Completed;
  }

  // A scalar was read (or failed): it is the value just completed.
  ValueStep completed(std::optional<RawValue> scalar) {
    if (!scalar) {
      failure_ = open_ ? Failure::OpenString : Failure::Token;
      return ValueStep::Failed;
    }
    if (stack_.empty() && sketch_ != nullptr) sketch_->kind = scalar->kind();
    kind_ = scalar->kind();
    if constexpr (Build) value_ = std::move(*scalar);
    if constexpr (Judge) {
      judged_ = RawFindings{};
      judge_->scalar(*scalar, judged_);
    }
    return ValueStep::Completed;
  }

  // Hands the value just completed to the innermost open container; false where an array may
  // not hold it (a stray delimiter that gave an empty token).
  bool hand_to_container() {
    Frame& top = stack_.back();
    if (top.dictionary) {
      if constexpr (Build) top.entries.emplace_back(std::move(top.key), std::move(*value_));
      if constexpr (Judge) {
        if (!top.key_pending) {
          top.stray.add(judged_);
          return true;
        }
        top.key_pending = false;
        std::size_t slot = kNoFindings;
        if (judged_.any()) {
          slot = kept_.size();
          kept_.push_back(judged_);
        }
        top.entries.push_back({std::move(top.key), kind_ == RawValue::Kind::Null, slot});
      }
    } else {
      if (kind_ == RawValue::Kind::Other && parser_.last_other_empty_) return false;
      if constexpr (Build) top.array.push_back(std::move(*value_));
      if constexpr (Judge) {
        top.items.add(judged_);
        ++top.count;
      }
    }
    value_.reset();
    return true;
  }

  // Continues the innermost container: closes it, or reads its next key and starts its next
  // value.
  ValueStep continue_container() {
    RawParser& p = parser_;
    Frame& top = stack_.back();
    p.skip_space_and_comments();
    if (top.dictionary) {
      if (pdf_bytes::bytes_at(p.bytes, p.position, ">>")) {
        p.position += 2;
        return close();
      }
      if (!read_key(top)) return ValueStep::Failed;
      return start(top.child_depth);
    }
    if (p.at_end()) {
      failure_ = Failure::Stop;
      return ValueStep::Failed;
    }
    if (p.bytes[p.position] == ']') {
      ++p.position;
      return close();
    }
    return start(top.child_depth);
  }

  // Reads the key of the next entry of the dictionary `top`; a skim only steps over it, noting
  // where the values of the requested keys of the outermost dictionary start.
  bool read_key(Frame& top) {
    RawParser& p = parser_;
    if constexpr (ReadScalars) {
      auto key = p.parse_name();
      if (!key) {
        failure_ = p.at_end() ? Failure::Stop : Failure::Key;
        return false;
      }
      top.key = std::move(std::get<RawValue::Name>(key->variant()).bytes);
      if constexpr (Judge) top.key_pending = true;
      if (stack_.size() == 1 && keys_ != nullptr && sketch_ != nullptr) note_key(top.key);
    } else {
      if (p.peek() != '/') return false;
      const auto start_of_key = p.position;
      ++p.position;
      while (!pdf_bytes::is_pdf_boundary(p.bytes, p.position)) ++p.position;
      if (stack_.size() == 1 && keys_ != nullptr && sketch_ != nullptr && !keys_->empty())
        note_raw_key(start_of_key);
    }
    return true;
  }

  // Notes where the value after the key at `start_of_key` starts, under each requested key it
  // equals (its # escapes decoded).
  void note_raw_key(std::uint64_t start_of_key) {
    RawParser& p = parser_;
    auto raw = p.bytes.substr(start_of_key + 1, p.position - start_of_key - 1);
    if (raw.find('#') == std::string_view::npos) return note_key(raw);
    RawParser name_parser(p.bytes, start_of_key, 0, 0);
    note_key(std::get<RawValue::Name>(name_parser.parse_name()->variant()).bytes);
  }

  // Notes that the value of the outermost dictionary's entry `key` starts at the position.
  void note_key(std::string_view key) {
    for (std::size_t i = 0; i < keys_->size(); ++i)
      if ((*keys_)[i] == key) sketch_->entry_starts[i] = parser_.position;
  }

  // Closes the innermost container: it is the value just completed.
  ValueStep close() {
    Frame& top = stack_.back();
    kind_ = top.dictionary ? RawValue::Kind::Dictionary : RawValue::Kind::Array;
    parser_.last_other_empty_ = false;
    if constexpr (Build) {
      if (top.dictionary) {
        value_ = RawValue(std::move(top.entries));
      } else {
        value_ = RawValue(std::move(top.array));
      }
    }
    if constexpr (Judge) {
      if (top.dictionary) {
        judged_ = dictionary_findings(top.entries, kept_, *judge_);
        judged_.add(top.stray);
        // The entries' findings were the last ones kept: they are summed now.
        std::size_t first_kept = kept_.size();
        for (const auto& entry : top.entries)
          if (entry.findings != kNoFindings) first_kept = std::min(first_kept, entry.findings);
        kept_.resize(first_kept);
      } else {
        judged_ = top.items;
        judge_->container(RawValue::Kind::Array, top.count, judged_);
      }
    }
    stack_.pop_back();
    return ValueStep::Completed;
  }

  // The reading failed at the parser's position: there is no value. What is written is judged
  // all the same (an object the reader cannot read is judged as the raw walk judges a readable
  // one): a string the data end inside is weighed as read to the end; a token that cannot be
  // read (a sign or point without digits, a stray delimiter) is stepped over, and a value that
  // stands where a dictionary key should is judged without being an entry. The reading goes on
  // within the containers open until they close, the data end, a cap is met, or a keyword that
  // ends an object's text ("endobj", "stream", a header's "obj", the cross-reference keywords)
  // stands where a key or a value would; the containers still open then are judged as they
  // stand. Every step moves on by a byte at least.
  void judge_as_written() {
    ValueStep state = ValueStep::Failed;
    while (true) {
      if (state == ValueStep::Failed) {
        if (failure_ == Failure::OpenString) {
          failure_ = Failure::Stop;
          state = completed(std::exchange(open_, std::nullopt));
          continue;
        }
        if ((failure_ != Failure::Token && failure_ != Failure::Key) || stack_.empty()) break;
        state = past_token();
        continue;
      }
      if (state == ValueStep::Completed) {
        if (stack_.empty()) {
          *findings_ = judged_;
          return;
        }
        if (!hand_to_container()) {
          failure_ = Failure::Token;
          state = ValueStep::Failed;
          continue;
        }
      }
      state = next_as_written();
    }
    judged_ = RawFindings{};
    while (!stack_.empty()) {
      close();
      if (!stack_.empty()) hand_to_container();
    }
    *findings_ = judged_;
  }

  // Reads on past the token the reading failed at: a stray delimiter is stepped over by its byte,
  // a value where a dictionary key should stand is read as a value of no entry, and the rest of
  // any other token is stepped over to the next boundary.
  ValueStep past_token() {
    RawParser& p = parser_;
    if (p.at_end()) {
      failure_ = Failure::Stop;
      return ValueStep::Failed;
    }
    // A reading that failed where the last one did has not moved: it steps over a byte.
    const bool again = last_failure_ == p.position;
    last_failure_ = p.position;
    const char byte = p.bytes[p.position];
    if (again || byte == ')' || byte == '>' || byte == ']' || byte == '{' || byte == '}') {
      ++p.position;
    } else if (failure_ == Failure::Key) {
      // The key whose value failed before it, if any, is given up.
      Frame& top = stack_.back();
      if constexpr (Judge) top.key_pending = false;
      return start(top.child_depth);
    } else {
      while (!pdf_bytes::is_pdf_boundary(p.bytes, p.position)) ++p.position;
    }
    return next_as_written();
  }

  // The next step of the reading as written: a stop at a keyword that ends an object's text, or
  // the innermost container continued.
  ValueStep next_as_written() {
    RawParser& p = parser_;
    p.skip_space_and_comments();
    static constexpr std::string_view kObjectEnds[] = {"endobj", "stream",  "endstream", "obj",
                                                       "xref",   "trailer", "startxref"};
    for (const auto keyword : kObjectEnds) {
      if (pdf_bytes::keyword_at(p.bytes, p.position, keyword)) {
        failure_ = Failure::Stop;
        return ValueStep::Failed;
      }
    }
    return continue_container();
  }

  RawParser& parser_;
  const std::vector<std::string_view>* keys_;
  RawValueSketch* sketch_;
  const RawJudge* judge_;
  RawFindings* findings_;
  std::vector<Frame> stack_;
  std::optional<RawValue> value_;  // the value just completed
  RawValue::Kind kind_ = RawValue::Kind::Null;
  Failure failure_ = Failure::Stop;
  // Where the reading as written last failed at a token.
  std::optional<std::uint64_t> last_failure_;
  // A string the data end inside, as read to the end (judging only).
  std::optional<RawValue> open_;
  // Judging: the findings of the value just completed, and those of dictionary entries whose
  // dictionary is still open.
  RawFindings judged_;
  std::vector<RawFindings> kept_;
};

template <RawParser::TreeMode Mode>
std::optional<RawValue> RawParser::parse_tree(std::uint64_t depth, Opening opening,
                                              const std::vector<std::string_view>* keys,
                                              RawValueSketch* sketch, const RawJudge* judge,
                                              RawFindings* findings) {
  return TreeWalk<Mode>(*this, keys, sketch, judge, findings).run(depth, opening);
}

std::optional<RawValue> RawParser::parse_value(std::uint64_t depth) {
  return parse_tree<TreeMode::Build>(depth, Opening::AnyValue, nullptr, nullptr);
}

std::optional<RawValue> RawParser::parse_array(std::uint64_t depth) {
  return parse_tree<TreeMode::Build>(depth, Opening::Array, nullptr, nullptr);
}

template <RawParser::TreeMode Mode>
std::optional<RawValueSketch> RawParser::sketch_value(std::uint64_t depth,
                                                      const std::vector<std::string_view>& keys,
                                                      const RawJudge* judge,
                                                      RawFindings* findings) {
  RawValueSketch sketch;
  sketch.entry_starts.assign(keys.size(), std::nullopt);
  if (!parse_tree<Mode>(depth, Opening::AnyValue, &keys, &sketch, judge, findings))
    return std::nullopt;
  // Entry starts are those of a dictionary only.
  if (sketch.kind != RawValue::Kind::Dictionary)
    sketch.entry_starts.assign(keys.size(), std::nullopt);
  return sketch;
}

std::optional<RawValueSketch> RawParser::skim_value(std::uint64_t depth,
                                                    const std::vector<std::string_view>& keys) {
  return sketch_value<TreeMode::Skim>(depth, keys, nullptr, nullptr);
}

std::optional<RawValueSketch> RawParser::skim_and_judge_value(
    std::uint64_t depth, const std::vector<std::string_view>& keys, const RawJudge& judge,
    RawFindings& findings) {
  return sketch_value<TreeMode::Judge>(depth, keys, &judge, &findings);
}

RawFindings RawParser::judge_value(std::uint64_t depth, const RawJudge& judge) {
  RawFindings findings;
  parse_tree<TreeMode::Judge>(depth, Opening::AnyValue, nullptr, nullptr, &judge, &findings);
  return findings;
}

RawObjectHeader RawParser::read_object_header(bool skip_leading) {
  RawObjectHeader header;
  if (skip_leading) skip_space_and_comments();
  header.number = take_unsigned_integer_token();
  header.number_end = position;
  skip_space_and_comments();
  header.generation_start = position;
  header.generation = take_unsigned_integer_token();
  header.generation_end = position;
  skip_space_and_comments();
  header.keyword_start = position;
  header.keyword = consume_keyword("obj");
  return header;
}

RawParser RawParser::bounded(std::uint64_t end) const {
  RawParser within(bytes.substr(0, std::min<std::uint64_t>(end, bytes.size())), position,
                   maximum_depth, maximum_nodes);
  within.nodes = nodes;
  return within;
}

std::uint64_t syntax::count_values(std::string_view bytes, std::uint64_t position,
                                   std::uint64_t maximum_depth) {
  RawParser parser(bytes, position, maximum_depth, std::numeric_limits<std::uint64_t>::max());
  parser.skim_value(0);
  return parser.nodes;
}

std::optional<std::uint64_t> syntax::unsigned_integer(const RawValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto integer = value->integer();
  if (!integer || *integer < 0 ||
      *integer > static_cast<RawInteger>(std::numeric_limits<std::uint64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*integer);
}

}  // namespace vorn
