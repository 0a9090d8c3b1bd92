/*
 * Turns the tokens of decoded content into operations, one per call to `ContentParser::next`, by
 * sorting each word into a value or an operator and writing values into the reused `values_` room
 * of the caller's operation. Open arrays and dictionaries are tracked on `frames_`: `place` counts
 * each value as an item of the innermost frame, and `close` writes the container's extent back
 * into its slot once its last item is known. Names and strings whose escapes were decoded are
 * first recorded as offsets into `decoded_`, which may still reallocate, and `view_decoded` turns
 * them into views only once an operator ends the operation. Every value, containers counted at
 * their close, is checked against the limit in `values_`.
 */
#include "content/content_parser.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "base/ascii_hex.hpp"
#include "base/decimal.hpp"
#include "base/pdf_bytes.hpp"
#include "base/pdf_tokens.hpp"
#include "content/content_scan.hpp"
#include "content/content_syntax.hpp"

namespace vorn::content_support {
namespace {

using Kind = ContentValue::Kind;

// How a word may read, by its first byte (a word is never empty).
enum class WordStart : std::uint8_t { Operator, Digit, SignOrPoint, MaybeKeyword };
// `starts{}` zero-initializes every entry to `WordStart::Operator`, the first enumerator, so any
// byte not marked below reads as the start of an operator.
constexpr auto kWordStarts = [] {
  std::array<WordStart, 256> starts{};
  for (std::size_t byte = 0; byte < starts.size(); ++byte) {
    const auto at = static_cast<unsigned char>(byte);
    if (pdf_bytes::starts_number(at))
      starts[byte] = pdf_bytes::is_digit(at) ? WordStart::Digit : WordStart::SignOrPoint;
  }
  for (const char byte : {'t', 'f', 'n'})
    starts[static_cast<unsigned char>(byte)] = WordStart::MaybeKeyword;
  return starts;
}();

}  // namespace

// A token with bytes past its number (`number.length != token.size()`) or with no digit at all is
// no number, so the caller treats it as a word.
std::optional<ContentValue> parse_content_number(std::string_view token) {
  // Nearly every number of content is an integer that fits: it is read in one pass.
  if (const auto value = decimal::signed_value(token, decimal::Signs::PlusOrMinus))
    return ContentValue::integer(*value);
  const auto number = pdf_tokens::number_token(token);
  if (!number.digits || number.length != token.size()) return std::nullopt;
  if (!number.real) {
    // An integer the one-pass read above declined is beyond 64 bits: it reads as the nearest
    // 64-bit value.
    return ContentValue::integer(token.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                                      : std::numeric_limits<std::int64_t>::max());
  }
  // A real that `real_value` still refuses gives none, and the word then falls through to an
  // operator outside containers or is dropped inside one.
  const auto value = decimal::real_value(token, decimal::OutOfRange::Rounded);
  if (!value) return std::nullopt;
  return ContentValue::real(*value);
}

void ContentParser::grow_room(ContentOperation& operation) {
  auto& values = operation.values_;
  // The room grows 0 to 1, 1 to 2, 4 to 8 and so on, and is never shrunk by `next`, so a later
  // operation of no more values allocates nothing.
  values.resize(std::max<std::size_t>(1, 2 * values.size()), ContentValue::null());
}

[[gnu::always_inline]] inline void ContentParser::place(const ContentValue& value,
                                                        ContentOperation& operation) {
  auto& values = operation.values_;
  const auto at = operation.value_count_;
  // The count has reached the room's end, so the room must grow before the write below.
  if (at == values.size()) [[unlikely]]
    grow_room(operation);
  values[at] = value;
  operation.value_count_ = at + 1;
  // Outside containers the value is an operand; its index is only recorded once a container has
  // made operands and values differ (`nested_`). Inside one, it becomes the frame's newest item,
  // and the previous newest is kept for `R`.
  if (frames_.empty()) [[likely]] {
    if (operation.nested_) operation.operands_.push_back(at);
    return;
  }
  auto& frame = frames_.back();
  ++frame.items;
  frame.before_last = frame.last;
  frame.last = at;
}

[[gnu::always_inline]] inline bool ContentParser::add_value(const ContentValue& value,
                                                            ContentOperation& operation) {
  // `values_` reaches `value_limit_` only when the operation already holds the limit, so at most
  // `value_limit_` values are ever counted, including any later removed by `R`.
  if (values_ == value_limit_) return false;
  ++values_;
  place(value, operation);
  return true;
}

bool ContentParser::close(bool dictionary, ContentOperation& operation) {
  // A closer that matches no open container adds nothing and raises no error.
  if (frames_.empty() || frames_.back().dictionary != dictionary) return true;  // closes nothing
  const auto frame = frames_.back();
  frames_.pop_back();
  // The container counts once it is closed: one never closed is dropped with the data's end.
  if (values_ == value_limit_) return false;
  ++values_;
  auto& container = operation.values_[frame.at];
  // For `[1 [2 3]]` the values are outer array, 1, inner array, 2, 3: the outer frame has `at` 0
  // and `value_count_` is 5, giving 4 values inside and 2 items.
  container.payload_.extent = {operation.value_count_ - frame.at - 1, frame.items};
  return true;
}

void ContentParser::open(bool dictionary, ContentOperation& operation) {
  // The opener itself is not placed; `next` then drops tokens until its matching closer.
  if (frames_.size() >= kMaximumNesting) {
    skipped_depth_ = 1;
    return;
  }
  const auto at = operation.value_count_;
  // The container's own slot is placed while `frames_` is still empty, so `place` records it as an
  // operand too.
  if (frames_.empty() && !operation.nested_) {
    // The operands before the first container are the values so far.
    operation.nested_ = true;
    for (std::size_t operand = 0; operand < at; ++operand) operation.operands_.push_back(operand);
  }
  place(ContentValue(dictionary ? Kind::Dictionary : Kind::Array), operation);
  frames_.push_back(Frame{at, 0, kNoItem, kNoItem, dictionary});
}

bool ContentParser::add_decoded(Kind kind, std::uint64_t from, ContentOperation& operation) {
  ContentValue value(kind);
  value.in_buffer_ = true;
  // The size is the bytes appended to `decoded_` since `from`; an offset is kept because a later
  // append may move the buffer.
  value.payload_.pending = {from, operation.decoded_.size() - from};
  return add_value(value, operation);
}

[[gnu::always_inline]] inline bool ContentParser::add_name(const LexedContentToken& token,
                                                           ContentOperation& operation) {
  // The view starts after the slash.
  const std::string_view written(content_.data() + token.start + 1, token.end - token.start - 1);
  // Names are short: one is looked over for an escape byte by byte, without a call, and viewed
  // where it is written when it holds none.
  if (std::ranges::find(written, '#') == written.end())
    return add_value(ContentValue::bytes(Kind::Name, written), operation);
  // Never refused: escapes that read as no number are kept as written.
  const auto name =
      *pdf_tokens::decode_name(written, pdf_tokens::NameEscapes::ReadAsNumber, name_scratch_);
  // When decoding changed nothing, the result still views the content and can be used as is;
  // otherwise its bytes are copied into the operation's buffer, since `name_scratch_` is
  // overwritten by the next name.
  if (name.data() == written.data())
    return add_value(ContentValue::bytes(Kind::Name, name), operation);
  const auto from = operation.decoded_.size();
  operation.decoded_.insert(operation.decoded_.end(), name.begin(), name.end());
  return add_decoded(Kind::Name, from, operation);
}

bool ContentParser::add_escaped_string(const LexedContentToken& token,
                                       ContentOperation& operation) {
  auto& buffer = operation.decoded_;
  const auto from = buffer.size();
  // Reading starts past the opening parenthesis or angle bracket.
  std::size_t position = token.start + 1;
  if (token.kind == ContentTokenKind::LiteralString) {
    // A string the data end inside is dropped.
    if (!pdf_tokens::append_literal_string(content_, position, buffer)) return true;
    return add_decoded(Kind::String, from, operation);
  }
  const auto run = ascii_hex::read_digits(
      content_.substr(position), ascii_hex::Spacing::PdfWhiteSpace,
      [&buffer](int value) {
        buffer.push_back(static_cast<char>(value));
        return true;
      },
      [](unsigned char) { return true; });
  // An unclosed hexadecimal string gives back the bytes it appended, leaving the buffer as before
  // it.
  if (!run->closed) {
    buffer.resize(from);
    return true;
  }
  return add_decoded(Kind::String, from, operation);
}

// Called only after the last value of the operation is read, when `decoded_` no longer grows, so
// the views stay valid until the next call to `next`.
void ContentParser::view_decoded(ContentOperation& operation) {
  const char* const bytes = operation.decoded_.data();
  for (std::size_t at = 0; at < operation.value_count_; ++at) {
    auto& value = operation.values_[at];
    if (!value.in_buffer_) continue;
    const auto [offset, size] = value.payload_.pending;
    value.payload_.bytes = {bytes + offset, size};
    value.in_buffer_ = false;
  }
}

[[gnu::always_inline]] inline ContentParser::Word ContentParser::take_word(
    std::string_view word, ContentOperation& operation) {
  // Maps `add_value` failing at the limit to `OverLimit`, which `next` turns into the error.
  const auto taken = [](bool added) { return added ? Word::Taken : Word::OverLimit; };
  switch (kWordStarts[static_cast<unsigned char>(word.front())]) {
    case WordStart::Digit:
      // Nearly every number of content is a few digits without a sign or point: read here.
      if (const auto value = decimal::unsigned_value<std::uint64_t>(
              word, std::numeric_limits<std::int64_t>::max())) {
        return taken(
            add_value(ContentValue::integer(static_cast<std::int64_t>(*value)), operation));
      }
      [[fallthrough]];
    case WordStart::SignOrPoint:
      if (const auto number = parse_content_number(word))
        return taken(add_value(*number, operation));
      break;
    case WordStart::MaybeKeyword:
      if (word == "true" || word == "false")
        return taken(add_value(ContentValue::boolean(word == "true"), operation));
      if (word == "null") return taken(add_value(ContentValue::null(), operation));
      break;
    case WordStart::Operator: break;
  }
  // Only a word outside every container can end the operation, so `next` returns only when
  // `frames_` is empty and no container is being skipped.
  if (frames_.empty()) [[likely]]
    return Word::Operator;
  take_inner_word(word, operation);
  return Word::Taken;
}

void ContentParser::take_inner_word(std::string_view word, ContentOperation& operation) {
  auto& frame = frames_.back();
  auto& values = operation.values_;
  const auto integer_at = [&values](std::size_t at) {
    return at != kNoItem && values[at].kind() == Kind::Integer;
  };
  // For `[1 0 R]` the items are 1 and 0: the 0 is the last value placed and is removed, the 1
  // becomes null, and the frame holds one item. A second R finds no `before_last` and is dropped.
  if (word == "R" && integer_at(frame.last) && integer_at(frame.before_last)) {
    // Both are the last values read: the second goes, the first becomes null.
    --operation.value_count_;
    values[frame.before_last] = ContentValue::null();
    --frame.items;
    frame.last = frame.before_last;
    frame.before_last = kNoItem;
  }
}

PdfResult<bool> ContentParser::next(ContentOperation& operation) {
  using TokenKind = ContentTokenKind;
  // The room in `values_` is kept; only the counts, operand indices and decoded bytes are reset.
  operation.value_count_ = 0;
  operation.nested_ = false;
  operation.operands_.clear();
  operation.decoded_.clear();
  last_string_start_ = kNoString;
  values_ = 0;
  while (const auto token = tokens_.next()) {
    const auto kind = token->kind;
    // Any closer lowers the depth, matching or not; the tokens passed over add no value and do not
    // count toward the limit.
    if (skipped_depth_ > 0) [[unlikely]] {
      // Inside a container nested beyond the ceiling: only its openers and closers count.
      if (kind == TokenKind::OpenArray || kind == TokenKind::OpenDictionary) ++skipped_depth_;
      if (kind == TokenKind::CloseArray || kind == TokenKind::CloseDictionary) --skipped_depth_;
      continue;
    }
    bool added = true;
    switch (kind) {
      case TokenKind::Word: {
        const std::string_view word(content_.data() + token->start, token->end - token->start);
        const auto taken = take_word(word, operation);
        if (taken == Word::Operator) {
          const bool glyph_metrics =
              word.size() == 2 && word[0] == 'd' && (word[1] == '0' || word[1] == '1');
          operation.operator_name = glyph_metrics ? "n" : word;
          // The pass over the values runs only when some name or string was decoded.
          if (!operation.decoded_.empty()) view_decoded(operation);
          return true;
        }
        added = taken == Word::Taken;
        break;
      }
      case TokenKind::Name: added = add_name(*token, operation); break;
      case TokenKind::LiteralString:
        // Recorded for every literal string, plain or not, even one later dropped.
        last_string_start_ = token->start;
        // A plain string (no backslash, CR or parenthesis between its own, nearly every string
        // of text) stands for its bytes as written: it is viewed there.
        if (token->plain) {
          // The view leaves out both parentheses, hence the start past one and the length minus
          // two.
          const std::string_view bytes(content_.data() + token->start + 1,
                                       token->end - token->start - 2);
          added = add_value(ContentValue::bytes(Kind::String, bytes), operation);
          break;
        }
        added = add_escaped_string(*token, operation);
        break;
      case TokenKind::HexString: added = add_escaped_string(*token, operation); break;
      case TokenKind::OpenArray:
      case TokenKind::OpenDictionary: open(kind == TokenKind::OpenDictionary, operation); break;
      case TokenKind::CloseArray:
      case TokenKind::CloseDictionary:
        added = close(kind == TokenKind::CloseDictionary, operation);
        break;
      case TokenKind::Stray: break;
    }
    if (!added) [[unlikely]] {
      return std::unexpected(PdfError::bound_exceeded("values of one content operation",
                                                      value_limit_, "max_object_count"));
    }
  }
  // At the data's end the operands after the last operator and any container still open are
  // dropped, and `frames_` is emptied for any later call.
  frames_.clear();
  operation.value_count_ = 0;
  operation.nested_ = false;
  operation.operands_.clear();
  operation.decoded_.clear();
  return false;
}

std::vector<OwnedContentOperation> parse_content(std::string_view content) {
  ContentExecutionSummary findings;
  const auto scan = scan_content(content, std::nullopt, "", findings);
  std::vector<OwnedContentOperation> operations;
  ContentParser parser(content, scan.tokens, unlimited_limits());
  ContentOperation operation;
  while (parser.next(operation).value_or(false)) operations.push_back(copied_out(operation));
  return operations;
}

}  // namespace vorn::content_support
