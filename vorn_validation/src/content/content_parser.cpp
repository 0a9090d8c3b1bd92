#include "content/content_parser.hpp"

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

}  // namespace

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
  const auto value = decimal::real_value(token, decimal::OutOfRange::Rounded);
  if (!value) return std::nullopt;
  return ContentValue::real(*value);
}

inline void ContentParser::place(const ContentValue& value, ContentOperation& operation) {
  auto& values = operation.values_;
  const auto at = values.size();
  values.push_back(value);
  if (frames_.empty()) {
    if (operation.nested_) operation.operands_.push_back(at);
    return;
  }
  auto& frame = frames_.back();
  ++frame.items;
  frame.before_last = frame.last;
  frame.last = at;
}

inline bool ContentParser::add_value(const ContentValue& value, ContentOperation& operation) {
  if (values_ == value_limit_) return false;
  ++values_;
  place(value, operation);
  return true;
}

bool ContentParser::close(bool dictionary, ContentOperation& operation) {
  if (frames_.empty() || frames_.back().dictionary != dictionary) return true;  // closes nothing
  const auto frame = frames_.back();
  frames_.pop_back();
  // The container counts once it is closed: one never closed is dropped with the data's end.
  if (values_ == value_limit_) return false;
  ++values_;
  auto& container = operation.values_[frame.at];
  container.payload_.extent = {operation.values_.size() - frame.at - 1, frame.items};
  return true;
}

bool ContentParser::add_decoded(Kind kind, std::uint64_t from, ContentOperation& operation) {
  ContentValue value(kind);
  value.in_buffer_ = true;
  value.payload_.pending = {from, operation.decoded_.size() - from};
  return add_value(value, operation);
}

bool ContentParser::add_string(const LexedContentToken& token, ContentOperation& operation) {
  auto& buffer = operation.decoded_;
  const auto from = buffer.size();
  std::size_t position = token.start + 1;
  if (token.kind == ContentTokenKind::LiteralString) {
    // A plain string (no backslash, CR or parenthesis between its own, nearly every string of
    // text) stands for its bytes as written: it is viewed there.
    if (token.plain) {
      const auto bytes = content_.substr(position, token.end - 1 - position);
      return add_value(ContentValue::bytes(Kind::String, bytes), operation);
    }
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
  if (!run->closed) {
    buffer.resize(from);
    return true;
  }
  return add_decoded(Kind::String, from, operation);
}

void ContentParser::view_decoded(ContentOperation& operation) {
  const char* const bytes = operation.decoded_.data();
  for (auto& value : operation.values_) {
    if (!value.in_buffer_) continue;
    const auto [offset, size] = value.payload_.pending;
    value.payload_.bytes = {bytes + offset, size};
    value.in_buffer_ = false;
  }
}

PdfResult<bool> ContentParser::next(ContentOperation& operation) {
  using TokenKind = ContentTokenKind;
  operation.values_.clear();
  operation.nested_ = false;
  operation.operands_.clear();
  operation.decoded_.clear();
  last_string_start_ = kNoString;
  values_ = 0;
  const auto over_limit = [this] {
    return std::unexpected(PdfError::bound_exceeded("values of one content operation",
                                                    value_limit_, "max_object_count"));
  };
  while (const auto token = tokens_.next()) {
    const auto kind = token->kind;
    const bool opens = kind == TokenKind::OpenArray || kind == TokenKind::OpenDictionary;
    const bool closes = kind == TokenKind::CloseArray || kind == TokenKind::CloseDictionary;
    if (skipped_depth_ > 0) {
      // Inside a container nested beyond the ceiling: only its openers and closers count.
      if (opens) ++skipped_depth_;
      if (closes) --skipped_depth_;
      continue;
    }
    if (opens) {
      if (frames_.size() >= kMaximumNesting) {
        skipped_depth_ = 1;
        continue;
      }
      const bool dictionary = kind == TokenKind::OpenDictionary;
      const auto at = operation.values_.size();
      if (frames_.empty() && !operation.nested_) {
        // The operands before the first container are the values so far.
        operation.nested_ = true;
        for (std::size_t operand = 0; operand < at; ++operand)
          operation.operands_.push_back(operand);
      }
      place(ContentValue(dictionary ? Kind::Dictionary : Kind::Array), operation);
      frames_.push_back(Frame{at, 0, kNoItem, kNoItem, dictionary});
      continue;
    }
    if (closes) {
      if (!close(kind == TokenKind::CloseDictionary, operation)) return over_limit();
      continue;
    }
    const auto bytes = content_.substr(token->start, token->end - token->start);
    bool added = true;
    switch (kind) {
      case TokenKind::Name: {
        // Never refused: escapes that read as no number are kept as written.
        const auto written = bytes.substr(1);
        const auto name =
            *pdf_tokens::decode_name(written, pdf_tokens::NameEscapes::ReadAsNumber, name_scratch_);
        if (name.data() == written.data()) {
          added = add_value(ContentValue::bytes(Kind::Name, name), operation);
          break;
        }
        const auto from = operation.decoded_.size();
        operation.decoded_.insert(operation.decoded_.end(), name.begin(), name.end());
        added = add_decoded(Kind::Name, from, operation);
        break;
      }
      case TokenKind::LiteralString:
        last_string_start_ = token->start;
        added = add_string(*token, operation);
        break;
      case TokenKind::HexString: added = add_string(*token, operation); break;
      case TokenKind::Stray: break;
      default: {
        const auto word = take_word(bytes, operation);
        if (word == Word::OverLimit) return over_limit();
        if (word == Word::Operator) {
          const bool glyph_metrics =
              bytes.size() == 2 && bytes[0] == 'd' && (bytes[1] == '0' || bytes[1] == '1');
          operation.operator_name = glyph_metrics ? "n" : bytes;
          if (!operation.decoded_.empty()) view_decoded(operation);
          return true;
        }
      }
    }
    if (!added) return over_limit();
  }
  frames_.clear();
  operation.values_.clear();
  operation.nested_ = false;
  operation.operands_.clear();
  operation.decoded_.clear();
  return false;
}

ContentParser::Word ContentParser::take_word(std::string_view word, ContentOperation& operation) {
  const auto taken = [](bool added) { return added ? Word::Taken : Word::OverLimit; };
  // A word is never empty; only one that starts with a digit, a sign or a point may be a number.
  const char first = word.front();
  if (pdf_bytes::is_digit(static_cast<unsigned char>(first)) || first == '-' || first == '+' ||
      first == '.') {
    if (const auto number = parse_content_number(word))
      return taken(add_value(*number, operation));
  } else if (word == "true" || word == "false") {
    return taken(add_value(ContentValue::boolean(word == "true"), operation));
  } else if (word == "null") {
    return taken(add_value(ContentValue::null(), operation));
  }
  if (frames_.empty()) return Word::Operator;
  auto& frame = frames_.back();
  auto& values = operation.values_;
  const auto integer_at = [&values](std::size_t at) {
    return at != kNoItem && values[at].kind() == Kind::Integer;
  };
  if (word == "R" && integer_at(frame.last) && integer_at(frame.before_last)) {
    // Both are the last values read: the second goes, the first becomes null.
    values.pop_back();
    values[frame.before_last] = ContentValue::null();
    --frame.items;
    frame.last = frame.before_last;
    frame.before_last = kNoItem;
  }
  return Word::Taken;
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
