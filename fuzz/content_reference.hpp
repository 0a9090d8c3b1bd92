/*
 * Each step walks the content bytes on its own, either byte by byte or through next_content_token,
 * and shares nothing with the other steps but its input. tokenize_inline_images runs first on the
 * raw content. Its ordinary_content feeds content_syntax_is_balanced,
 * inspect_content_syntax_limits and normalize_digit_suffixed_operators, and SeparateParser then
 * reads the normalized bytes. Rewriting steps return ContentBytes, which borrow the input when
 * nothing changed and own a copy otherwise. A borrowed result is valid only while the caller's
 * buffer lives.
 */
#pragma once

// The byte-level steps of a content stream as separate passes, each lexing the stream on its
// own: inline-image cutting over the whole content, the balance test and the limit scan over the
// rest, the d0/d1 rewrite and a parser over the rewritten bytes. content_fuzz.cpp holds the one
// scan (content_scan.hpp) and the parser over its tokens to exactly these results.

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/decimal.hpp"
#include "base/pdf_bytes.hpp"
#include "base/rule_failure.hpp"
#include "base/saturating.hpp"
#include "content/content_parser.hpp"
#include "content/content_scan.hpp"
#include "content/content_syntax.hpp"
#include "document/syntax_parser.hpp"
#include "document/unicode_names.hpp"

namespace vorn::reference {

using content_support::OwnedContentOperation;
using content_support::ContentParser;
using content_support::ContentToken;
using content_support::format_shortest_decimal;
using content_support::InlineImage;
using content_support::is_pdfa2_inline_filter;
using content_support::next_content_token;
using content_support::parse_content_number;

// Bytes that borrow an input or own a rewritten copy of it.
class ContentBytes {
 public:
  explicit ContentBytes(std::string_view borrowed) : value_(borrowed) {}
  explicit ContentBytes(std::string owned) : value_(std::move(owned)) {}
  std::string_view view() const {
    if (const auto* owned = std::get_if<std::string>(&value_)) return *owned;
    return std::get<std::string_view>(value_);
  }
  bool is_borrowed() const { return std::holds_alternative<std::string_view>(value_); }

 private:
  // The string_view alternative points into the caller's buffer. The string alternative is this
  // object's own rewritten copy, so a view taken from it lives no longer than this object.
  std::variant<std::string_view, std::string> value_;
};

struct InlineImageTokenization {
  // The content with every image from just after the token before its BI to the end of its
  // data replaced by " BI ", so that the executor still sees one BI per image.
  ContentBytes ordinary_content;
  // One entry per image that was cut out, in content order.
  std::vector<InlineImage> images;
};

namespace detail {

// Returns the byte as unsigned so bytes at or above 0x80 index 256-entry tables correctly. There
// is no bounds check, so callers keep position below the size.
inline unsigned char byte_at(std::string_view bytes, std::uint64_t position) {
  return static_cast<unsigned char>(bytes[position]);
}

inline bool is_line_end(unsigned char byte) { return byte == '\n' || byte == '\r'; }

// The position of the first LF or CR at or after `position`, or the size when there is none.
inline std::uint64_t comment_end(std::string_view bytes, std::uint64_t position) {
  while (position < bytes.size() && !is_line_end(byte_at(bytes, position))) ++position;
  return position;
}

// One past the ) that closes the literal string opening at `position`, or none when the data
// ends first. Parentheses nest; a backslash escapes the byte after it.
inline std::optional<std::uint64_t> literal_string_close(std::string_view bytes, std::uint64_t position) {
  // Depth starts at 1 for the opening parenthesis, which is stepped over before the loop.
  std::uint64_t depth = 1;
  ++position;
  while (position < bytes.size()) {
    const auto byte = byte_at(bytes, position);
    // The jump of two may pass the end. The loop then stops and the string counts as unclosed.
    // Example: "(a\)" never closes, because the backslash consumes the ).
    if (byte == '\\') {
      position += 2;
      continue;
    }
    ++position;
    if (byte == '(') {
      ++depth;
    } else if (byte == ')' && --depth == 0) {
      return position;
    }
  }
  return std::nullopt;
}

inline std::uint64_t literal_string_end(std::string_view bytes, std::uint64_t position) {
  // An unclosed string is treated as running to the end of the data.
  return literal_string_close(bytes, position).value_or(bytes.size());
}

// White space and delimiters by byte value, looked up once per byte of every token.
inline constexpr auto kBoundaryBytes = [] {
  std::array<bool, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte)
    table[byte] = pdf_bytes::is_pdf_delimiter_or_whitespace(static_cast<unsigned char>(byte));
  return table;
}();

// One past the first byte at or after `position` that is white space or a delimiter.
inline std::uint64_t regular_run_end(std::string_view bytes, std::uint64_t position) {
  while (position < bytes.size() && !kBoundaryBytes[byte_at(bytes, position)]) ++position;
  // Returns the position of the boundary byte itself. Example: in "abc def", starting at 0, the
  // loop stops on the space and returns 3.
  return position;
}

// Accepts both the abbreviated and the full filter name.
inline bool is_lzw_filter(std::string_view name) { return name == "LZW" || name == "LZWDecode"; }

// hex_digit_value is negative for any byte that is not a hex digit.
inline bool is_hex_ascii(unsigned char byte) { return pdf_bytes::hex_digit_value(byte) >= 0; }

inline void add_finding(std::vector<RuleFailure>& list, std::optional<PdfObjectId> object_id,
                 std::string description) {
  list.push_back(RuleFailure{object_id, std::move(description)});
}

}  // namespace detail

using namespace detail;

// An EI counts only when the byte before it (or the start of the content) and the position after
// it both pass is_pdf_boundary. Matches inside image data are passed over. The result is one past
// EI. With no qualifying EI, the image runs to the end of the content and takes everything after
// it.
inline std::uint64_t find_inline_image_end(std::string_view content, std::uint64_t from) {
  for (auto i = content.find("EI", from); i != std::string_view::npos;
       i = content.find("EI", i + 1)) {
    const bool boundary_before = i == 0 || pdf_bytes::is_pdf_boundary(content, i - 1);
    if (boundary_before && pdf_bytes::is_pdf_boundary(content, i + 2)) return i + 2;
  }
  return content.size();
}

// Reads one inline-image dictionary from `cursor` (just after BI). Returns the image and the
// end of its ID token, or none when the tokens end before ID.
inline std::optional<std::pair<InlineImage, std::uint64_t>> read_inline_image_dictionary(
    std::string_view content, std::uint64_t cursor) {
  // These flags say what the previous key expects of the next token. Each branch that fulfils or
  // abandons an expectation resets its flag, and clear() resets all of them.
  InlineImage image;
  bool expect_color_space = false;
  bool expect_intent = false;
  bool expect_filter = false;
  bool expect_interpolate = false;
  // An indexed colour space array [/I base hival lookup]: its family, then its base, expected.
  bool expect_indexed_family = false;
  bool expect_indexed_base = false;
  std::uint64_t filter_array_depth = 0;
  const auto clear = [&] {
    expect_color_space = expect_intent = expect_filter = expect_interpolate = false;
    expect_indexed_family = expect_indexed_base = false;
  };
  const auto judge_filter = [&](const std::string& name) {
    if (is_lzw_filter(name)) image.has_lzw = true;
    if (!is_pdfa2_inline_filter(name)) image.has_invalid_pdfa2_filter = true;
  };
  // Each token either fulfils a pending expectation or, as a name in key position, sets the next
  // one. A token that fits neither case clears every expectation.
  while (auto token = next_content_token(content, cursor)) {
    cursor = token->end;
    if (auto* name = std::get_if<ContentToken::Name>(&token->value)) {
      if (expect_indexed_family) {
        expect_indexed_family = false;
        // After /CS [, the first name decides the kind of space. Only /I or /Indexed make the next
        // name the recorded base. Example: /CS [/I /DeviceRGB 255 <..>] records DeviceRGB, while
        // [/ICCBased ...] records nothing.
        expect_indexed_base = name->bytes == "I" || name->bytes == "Indexed";
      } else if (expect_indexed_base) {
        // The base of an indexed space is what the image's colours end up in.
        image.color_space = std::move(name->bytes);
        expect_indexed_base = false;
      } else if (expect_color_space) {
        image.color_space = std::move(name->bytes);
        expect_color_space = false;
      } else if (expect_intent) {
        image.rendering_intent = std::move(name->bytes);
        expect_intent = false;
      } else if (expect_filter) {
        judge_filter(name->bytes);
        expect_filter = false;
      } else if (filter_array_depth > 0) {
        // Inside a filter array, every name at any nesting depth is judged as a filter.
        judge_filter(name->bytes);
      } else {
        clear();
        filter_array_depth = 0;
        const auto& key = name->bytes;
        if (key == "CS" || key == "ColorSpace") {
          expect_color_space = true;
        } else if (key == "Intent") {
          expect_intent = true;
        } else if (key == "F" || key == "Filter") {
          expect_filter = true;
        } else if (key == "I" || key == "Interpolate") {
          expect_interpolate = true;
        }
      }
    } else if (const auto* bare = std::get_if<ContentToken::Bare>(&token->value)) {
      // ID ends the dictionary even while an expectation is pending or a filter array is open. The
      // returned cursor is just past ID, where the image data starts.
      if (bare->bytes == "ID") return std::pair{std::move(image), cursor};
      if (expect_interpolate) {
        // Only a bare true sets the flag. false or any other word just ends the expectation.
        if (bare->bytes == "true") image.has_interpolate = true;
        expect_interpolate = false;
      } else {
        clear();
      }
    } else if (std::holds_alternative<ContentToken::OpenArray>(token->value)) {
      if (expect_color_space) {
        clear();
        expect_indexed_family = true;
      } else if (expect_filter) {
        // A filter array opens at depth 1. Nested arrays add to the depth with saturation, so the
        // count cannot wrap.
        filter_array_depth = 1;
        expect_filter = false;
      } else if (filter_array_depth > 0) {
        filter_array_depth = saturating_add(filter_array_depth, 1);
      } else {
        clear();
      }
    } else if (std::holds_alternative<ContentToken::CloseArray>(token->value)) {
      // A ] outside a filter array ends whatever was expected.
      if (filter_array_depth > 0) {
        --filter_array_depth;
      } else {
        clear();
      }
    } else {
      clear();
    }
  }
  // The tokens ran out before any ID.
  return std::nullopt;
}


inline InlineImageTokenization tokenize_inline_images(std::string_view content) {
  std::optional<std::string> output;
  std::vector<InlineImage> images;
  std::uint64_t copied_up_to = 0;
  // A BI inside an array is an operand, not an operator, so it is not cut out.
  std::uint64_t array_depth = 0;
  std::uint64_t cursor = 0;
  while (auto token = next_content_token(content, cursor)) {
    // This is where the search for the token began, the end of the previous token. The cut
    // therefore also removes the white space before BI.
    const auto token_cursor = cursor;
    cursor = token->end;
    if (std::holds_alternative<ContentToken::OpenArray>(token->value)) {
      array_depth = saturating_add(array_depth, 1);
      continue;
    }
    if (std::holds_alternative<ContentToken::CloseArray>(token->value)) {
      if (array_depth > 0) --array_depth;
      continue;
    }
    const auto* bare = std::get_if<ContentToken::Bare>(&token->value);
    if (bare == nullptr || bare->bytes != "BI" || array_depth != 0) continue;
    auto dictionary = read_inline_image_dictionary(content, cursor);
    // A BI with no ID after it stops the search. The rest of the content, that BI included, is
    // copied unchanged below.
    if (!dictionary) break;
    // The copy is made only at the first image, so content without images stays borrowed.
    if (!output) {
      output.emplace();
      output->reserve(content.size());
    }
    output->append(content.substr(copied_up_to, token_cursor - copied_up_to));
    output->append(" BI ");
    images.push_back(std::move(dictionary->first));
    // Scanning resumes after EI, so image data bytes are never tokenized. Example: "q BI /W 1 ID
    // xyz EI Q" becomes "q BI  Q", with the space before BI dropped and the " Q" after EI kept.
    cursor = find_inline_image_end(content, dictionary->second);
    copied_up_to = cursor;
    // Any array depth counted before the image is dropped once the image is cut.
    array_depth = 0;
  }
  if (!output) return InlineImageTokenization{ContentBytes(content), std::move(images)};
  output->append(content.substr(copied_up_to));
  return InlineImageTokenization{ContentBytes(std::move(*output)), std::move(images)};
}

// Walks bytes rather than tokens. Brackets inside strings and hex strings are stepped over.
// Example: "[ (a]) ]" is balanced, while "]" or an unclosed "(" is not.
inline bool content_syntax_is_balanced(std::string_view content) {
  std::uint64_t array_depth = 0;
  std::uint64_t dictionary_depth = 0;
  std::uint64_t position = 0;
  while (position < content.size()) {
    const auto byte = byte_at(content, position);
    switch (byte) {
      case '%':
        // The line-end byte itself is stepped over by the ++position at the bottom.
        position = comment_end(content, position);
        if (position >= content.size()) return array_depth == 0 && dictionary_depth == 0;
        break;
      case '(': {
        const auto end = literal_string_close(content, position);
        if (!end) return false;
        position = *end;
        continue;
      }
      case '<':
        // << opens a dictionary. A single < starts a hex string that is skipped through the next
        // >, and with no > the content is unbalanced.
        if (position + 1 < content.size() && content[position + 1] == '<') {
          dictionary_depth = saturating_add(dictionary_depth, 1);
          position += 2;
          continue;
        } else {
          const auto close = content.find('>', position + 1);
          if (close == std::string_view::npos) return false;
          position = close + 1;
          continue;
        }
      case '>':
        // Only >> closes a dictionary. A lone > is ignored.
        if (position + 1 < content.size() && content[position + 1] == '>') {
          if (dictionary_depth == 0) return false;
          --dictionary_depth;
          position += 2;
          continue;
        }
        break;
      case '[': array_depth = saturating_add(array_depth, 1); break;
      case ']':
        if (array_depth == 0) return false;
        --array_depth;
        break;
      default: break;
    }
    ++position;
  }
  return array_depth == 0 && dictionary_depth == 0;
}

// Runs two independent passes. A byte walk sizes literal strings and checks hex strings. A token
// pass then checks name lengths and tiny reals. Every finding is added to the summary passed in.
inline void inspect_content_syntax_limits(std::string_view content, std::optional<PdfObjectId> object_id,
                                   std::string_view context, ContentExecutionSummary& summary) {
  std::uint64_t position = 0;
  while (position < content.size()) {
    const auto byte = byte_at(content, position);
    if (byte == '%') {
      position = comment_end(content, position);
      if (position >= content.size()) break;
      continue;
    }
    if (byte == '(') {
      std::uint64_t depth = 1;
      std::uint64_t length = 0;
      ++position;
      while (position < content.size()) {
        const auto inner = byte_at(content, position);
        if (inner == '\\') {
          // An escape counts as two bytes, or one at the very end, so the length is of the raw
          // bytes between the outer parentheses. Example: "(a(b)c)" has length 5, since the inner
          // parentheses count and the closing one does not.
          const auto step = std::min<std::uint64_t>(2, content.size() - position);
          length = saturating_add(length, step);
          position += step;
          continue;
        }
        ++position;
        if (inner == '(') {
          ++depth;
        } else if (inner == ')' && --depth == 0) {
          break;
        }
        length = saturating_add(length, 1);
      }
      // A string that never closes is judged as read to the end of the data.
      if (length > 65535) {
        add_finding(summary.overlong_strings, object_id,
                    fmt::format("{} contains a literal string longer than 65535 bytes", context));
      }
      if (length > 32767) {
        add_finding(summary.overlong_strings_pdfa_2, object_id,
                    fmt::format("{} contains a literal string longer than 32767 bytes", context));
      }
      continue;
    }
    if (byte == '<') {
      // << is stepped over as two bytes so it is not read as a hex string.
      if (position + 1 < content.size() && content[position + 1] == '<') {
        position += 2;
        continue;
      }
      std::uint64_t count = 0;
      ++position;
      // The hex string runs to the next > or to the end of the data. Only the five white-space
      // bytes listed are skipped, and every other byte counts toward parity. Example: "<ABC>"
      // counts 3, so it is odd.
      while (position < content.size() && content[position] != '>') {
        const auto inner = byte_at(content, position++);
        if (inner == '\t' || inner == '\n' || inner == '\f' || inner == '\r' || inner == ' ')
          continue;
        ++count;
        if (!is_hex_ascii(inner)) summary.has_non_hex_character = true;
      }
      if (count % 2 != 0) summary.has_odd_hex_string = true;
      if (position < content.size()) ++position;
      continue;
    }
    ++position;
  }

  // Tokens are read again from the start, independent of the byte walk. Strings arrive as Other
  // tokens and are ignored here.
  std::uint64_t cursor = 0;
  while (auto token = next_content_token(content, cursor)) {
    cursor = token->end;
    if (const auto* name = std::get_if<ContentToken::Name>(&token->value)) {
      if (name->bytes.size() > 127) {
        add_finding(summary.overlong_names, object_id,
                    fmt::format("{} contains a name of {} bytes, exceeding the 127-byte limit",
                                context, name->bytes.size()));
      }
    } else if (const auto* bare = std::get_if<ContentToken::Bare>(&token->value)) {
      // Without an exponent, a nonzero decimal below 1.175e-38 has at least 38 digits after
      // its point: shorter words need no reading.
      if (bare->bytes.size() < 39 && bare->bytes.find_first_of("eE") == std::string_view::npos)
        continue;
      // Words that are not valid UTF-8 are skipped before any numeric reading.
      if (!unicode_names::is_valid_utf8(bare->bytes)) continue;
      const auto value = decimal::scientific_value(bare->bytes);
      // Zero and non-finite values are excluded. Example: "1e-40" contains an e, so it is read,
      // and it is reported as nonzero and below 1.175e-38.
      if (value && *value != 0 && std::isfinite(*value) && std::fabs(*value) < 1.175e-38) {
        add_finding(summary.underflow_reals_pdfa_2, object_id,
                    fmt::format("{} contains nonzero real value {} below the PDF/A-2/3 minimum",
                                context, format_shortest_decimal(*value)));
      }
    }
  }
}

// Replaces each bare d0 or d1 word with a single n and leaves the operands before it in place.
// Example: "0 0 d0" becomes "0 0 n". When neither word occurs, the input is returned borrowed.
inline ContentBytes normalize_digit_suffixed_operators(std::string_view content) {
  std::optional<std::string> output;
  std::uint64_t copied_up_to = 0;
  std::uint64_t cursor = 0;
  while (auto token = next_content_token(content, cursor)) {
    cursor = token->end;
    const auto* bare = std::get_if<ContentToken::Bare>(&token->value);
    if (bare == nullptr || (bare->bytes != "d0" && bare->bytes != "d1")) continue;
    if (!output) {
      output.emplace();
      output->reserve(content.size());
    }
    output->append(content.substr(copied_up_to, token->start - copied_up_to));
    output->push_back('n');
    copied_up_to = token->end;
  }
  if (!output) return ContentBytes(content);
  output->append(content.substr(copied_up_to));
  return ContentBytes(std::move(*output));
}

// The operations of `content` read token by token with `next_content_token`.
class SeparateParser {
 public:
  explicit SeparateParser(std::string_view content) : content_(content) {}
  bool next(OwnedContentOperation& operation);

 private:
  struct Frame {
    bool dictionary = false;
    std::vector<platform::PdfObject> items;
  };
  // Outside every container, a value is an operand. Inside one, it becomes an item of the
  // innermost open container.
  void add_value(platform::PdfObject value, std::vector<platform::PdfObject>& operands) {
    if (frames_.empty()) {
      operands.push_back(std::move(value));
    } else {
      frames_.back().items.push_back(std::move(value));
    }
  }
  void close(bool dictionary, std::vector<platform::PdfObject>& operands);
  std::string_view content_;
  std::uint64_t cursor_ = 0;
  std::vector<Frame> frames_;
  // Counts the containers being skipped because they opened beyond kMaximumNesting. While it is
  // above zero, every value is dropped.
  std::uint64_t skipped_depth_ = 0;
};

inline std::optional<platform::PdfObject> parse_string_at(std::string_view content, std::uint64_t start) {
  // Both limits are set to their maximum, so string length is never the reason a parse stops here.
  // start must be at ( or <.
  RawParser parser(content, start, std::numeric_limits<std::uint64_t>::max(),
                   std::numeric_limits<std::uint64_t>::max());
  const auto value =
      content[start] == '(' ? parser.parse_literal_string() : parser.parse_hex_string();
  if (!value) return std::nullopt;
  const auto* text = value->get<RawValue::String>();
  // A parse that fails or does not yield a string produces nothing, and the caller drops the
  // token.
  if (text == nullptr) return std::nullopt;
  return platform::PdfObject::string(text->bytes);
}


inline void SeparateParser::close(bool dictionary, std::vector<platform::PdfObject>& operands) {
  // A closer must match the kind of the innermost frame. A mismatched closer leaves that frame
  // open.
  if (frames_.empty() || frames_.back().dictionary != dictionary) return;  // closes nothing open
  auto items = std::move(frames_.back().items);
  frames_.pop_back();
  if (!dictionary) {
    add_value(platform::PdfObject::array(std::move(items)), operands);
    return;
  }
  std::vector<platform::PdfDictionary::Entry> entries;
  // Each name is paired with the item after it, whatever that item is. A non-name item in key
  // position is skipped, and a trailing key gets null. Example: [/A 1 2 /B] gives A:1 and B:null;
  // [/A /B /C] gives A:/B and C:null.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].as_name() == nullptr) continue;
    auto value = i + 1 < items.size() ? std::move(items[i + 1]) : platform::PdfObject::null();
    entries.push_back({platform::PdfName(items[i]), std::move(value)});
    ++i;
  }
  add_value(platform::PdfObject::dictionary(platform::PdfDictionary::from_entries(std::move(entries))),
            operands);
}

inline bool SeparateParser::next(OwnedContentOperation& operation) {
  auto& operands = operation.operands;
  operands.clear();
  while (auto token = next_content_token(content_, cursor_)) {
    cursor_ = token->end;
    const auto first = static_cast<unsigned char>(content_[token->start]);
    const bool opens_dictionary =
        first == '<' && token->start + 1 < content_.size() && content_[token->start + 1] == '<';
    const bool opens = first == '[' || opens_dictionary;
    const bool closes_dictionary =
        first == '>' && token->start + 1 < content_.size() && content_[token->start + 1] == '>';
    // Moves past both bytes of >> regardless of where the token ended, so the second > is not read
    // again as a stray closer.
    if (closes_dictionary) cursor_ = token->start + 2;
    const bool closes = first == ']' || closes_dictionary;
    if (skipped_depth_ > 0) {
      // Inside a container nested beyond the ceiling: only its openers and closers count.
      if (opens) ++skipped_depth_;
      // Any closer lowers the count, whatever its kind.
      if (closes) --skipped_depth_;
      continue;
    }
    if (opens) {
      // At kMaximumNesting open frames, a new container is skipped whole and adds nothing to the
      // operands.
      if (frames_.size() >= ContentParser::kMaximumNesting) {
        skipped_depth_ = 1;
      } else {
        frames_.push_back(Frame{opens_dictionary, {}});
      }
      continue;
    }
    if (closes) {
      close(first == '>', operands);
      continue;
    }
    if (auto* name = std::get_if<ContentToken::Name>(&token->value)) {
      add_value(platform::PdfObject::name(std::move(name->bytes)), operands);
      continue;
    }
    if (std::holds_alternative<ContentToken::Other>(token->value)) {
      if (first == '(' || first == '<') {
        if (auto text = parse_string_at(content_, token->start))
          add_value(std::move(*text), operands);
      }
      continue;  // a stray ), >, { or }
    }
    const auto word = std::get<ContentToken::Bare>(token->value).bytes;
    if (word == "true" || word == "false") {
      add_value(platform::PdfObject::boolean(word == "true"), operands);
    } else if (word == "null") {
      add_value(platform::PdfObject::null(), operands);
    } else if (const auto number = parse_content_number(word)) {
      add_value(number->to_object(), operands);
    } else if (!frames_.empty()) {
      auto& items = frames_.back().items;
      if (word == "R" && items.size() >= 2 && items[items.size() - 1].as_integer() &&
          items[items.size() - 2].as_integer()) {
        items.pop_back();
        items.back() = platform::PdfObject::null();
      }
    } else {
      // The operands are everything collected since the previous operator.
      operation.operator_name.assign(word);
      return true;
    }
  }
  // At the end of the tokens, open frames and trailing operands with no operator are discarded,
  // and no operation is returned.
  frames_.clear();
  operands.clear();
  return false;
}

}  // namespace vorn::reference
