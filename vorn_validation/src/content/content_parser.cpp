#include "content/content_parser.hpp"

#include <limits>
#include <utility>
#include <variant>

#include "base/decimal.hpp"
#include "base/pdf_tokens.hpp"
#include "content/content_scan.hpp"
#include "content/content_syntax.hpp"

namespace vorn::content_support {
namespace {

using platform::PdfObject;

// A string token from `start` to `end`: literal or hexadecimal (white space NUL included
// skipped, any other byte that is no digit read as 0). None when the data end inside it.
std::optional<PdfObject> parse_string_at(std::string_view content, std::uint64_t start,
                                         std::uint64_t end) {
  std::size_t position = start + 1;
  if (content[start] == '(') {
    // A string whose first parenthesis, backslash or CR is the ")" that ends the token stands
    // for its bytes as written (nearly every string of text): they are taken at once.
    if (pdf_tokens::literal_plain_run_end(content, position) + 1 == end)
      return PdfObject::string(std::string(content.substr(position, end - 1 - position)));
    auto bytes = pdf_tokens::read_literal_string(content, position);
    if (!bytes) return std::nullopt;
    return PdfObject::string(std::move(*bytes));
  }
  auto string = pdf_tokens::read_hex_string(content, position, ascii_hex::Spacing::PdfWhiteSpace);
  if (!string) return std::nullopt;
  return PdfObject::string(std::move(string->bytes));
}

}  // namespace

std::optional<PdfObject> parse_content_number(std::string_view token) {
  const auto number = pdf_tokens::number_token(token);
  if (!number.digits || number.length != token.size()) return std::nullopt;
  if (!number.real) {
    // An integer beyond 64 bits reads as the nearest 64-bit value.
    const auto value = decimal::signed_value(token, decimal::Signs::PlusOrMinus);
    if (value) return PdfObject::integer(*value);
    return PdfObject::integer(token.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                                   : std::numeric_limits<std::int64_t>::max());
  }
  const auto value = decimal::real_value(token, decimal::OutOfRange::Rounded);
  if (!value) return std::nullopt;
  return PdfObject::real(*value);
}

inline bool ContentParser::add_value(PdfObject value, std::vector<PdfObject>& operands) {
  if (values_ == value_limit_) return false;
  ++values_;
  (frames_.empty() ? operands : frames_.back().items).push_back(std::move(value));
  return true;
}

bool ContentParser::close(bool dictionary, std::vector<PdfObject>& operands) {
  if (frames_.empty() || frames_.back().dictionary != dictionary) return true;  // closes nothing
  auto items = std::move(frames_.back().items);
  frames_.pop_back();
  if (!dictionary) return add_value(PdfObject::array(std::move(items)), operands);
  std::vector<platform::PdfDictionary::Entry> entries;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].as_name() == nullptr) continue;
    auto value = i + 1 < items.size() ? std::move(items[i + 1]) : PdfObject::null();
    entries.push_back({platform::PdfName(items[i]), std::move(value)});
    ++i;
  }
  return add_value(
      PdfObject::dictionary(platform::PdfDictionary::from_entries(std::move(entries))), operands);
}

PdfResult<bool> ContentParser::next(ContentOperation& operation) {
  using Kind = ContentTokenKind;
  auto& operands = operation.operands;
  operands.clear();
  last_string_start_ = kNoString;
  values_ = 0;
  const auto over_limit = [this] {
    return std::unexpected(PdfError::bound_exceeded("values of one content operation",
                                                    value_limit_, "max_object_count"));
  };
  while (const auto token = tokens_.next()) {
    const auto kind = token->kind;
    const bool opens = kind == Kind::OpenArray || kind == Kind::OpenDictionary;
    const bool closes = kind == Kind::CloseArray || kind == Kind::CloseDictionary;
    if (skipped_depth_ > 0) {
      // Inside a container nested beyond the ceiling: only its openers and closers count.
      if (opens) ++skipped_depth_;
      if (closes) --skipped_depth_;
      continue;
    }
    if (opens) {
      if (frames_.size() >= kMaximumNesting) {
        skipped_depth_ = 1;
      } else {
        frames_.push_back(Frame{kind == Kind::OpenDictionary, {}});
      }
      continue;
    }
    if (closes) {
      if (!close(kind == Kind::CloseDictionary, operands)) return over_limit();
      continue;
    }
    const auto bytes = content_.substr(token->start, token->end - token->start);
    if (kind == Kind::Name) {
      if (!add_value(name_value(bytes.substr(1)), operands)) return over_limit();
      continue;
    }
    if (kind == Kind::LiteralString || kind == Kind::HexString) {
      if (kind == Kind::LiteralString) last_string_start_ = token->start;
      auto text = parse_string_at(content_, token->start, token->end);
      if (text && !add_value(std::move(*text), operands)) return over_limit();
      continue;
    }
    if (kind == Kind::Stray) continue;
    const auto word = take_word(bytes, operands);
    if (word == Word::OverLimit) return over_limit();
    if (word == Word::Operator) {
      operation.operator_name.assign(bytes == "d0" || bytes == "d1" ? "n" : bytes);
      return true;
    }
  }
  frames_.clear();
  operands.clear();
  return false;
}

PdfObject ContentParser::name_value(std::string_view written) {
  const std::size_t last = written.empty() ? 0 : static_cast<unsigned char>(written.back());
  const auto slot = (written.size() * 31 + last) % known_names_.size();
  auto& known = known_names_[slot];
  if (known.written != written || known.name.as_name() == nullptr)
    known = KnownName{std::string(written), PdfObject::name(decode_pdf_name(written))};
  return known.name;
}

ContentParser::Word ContentParser::take_word(std::string_view word,
                                             std::vector<PdfObject>& operands) {
  const auto taken = [](bool added) { return added ? Word::Taken : Word::OverLimit; };
  if (word == "true" || word == "false")
    return taken(add_value(PdfObject::boolean(word == "true"), operands));
  if (word == "null") return taken(add_value(PdfObject::null(), operands));
  if (auto number = parse_content_number(word)) return taken(add_value(std::move(*number), operands));
  if (frames_.empty()) return Word::Operator;
  auto& items = frames_.back().items;
  if (word == "R" && items.size() >= 2 && items[items.size() - 1].as_integer() &&
      items[items.size() - 2].as_integer()) {
    items.pop_back();
    items.back() = PdfObject::null();
  }
  return Word::Taken;
}

std::vector<ContentOperation> parse_content(std::string_view content) {
  ContentExecutionSummary findings;
  const auto scan = scan_content(content, std::nullopt, "", findings);
  std::vector<ContentOperation> operations;
  ContentParser parser(content, scan.tokens, unlimited_limits());
  ContentOperation operation;
  while (parser.next(operation).value_or(false)) operations.push_back(std::move(operation));
  return operations;
}

}  // namespace vorn::content_support
