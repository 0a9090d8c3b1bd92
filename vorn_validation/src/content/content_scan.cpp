#include "content/content_scan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii_hex.hpp"
#include "base/decimal.hpp"
#include "base/object_limits.hpp"
#include "base/pdf_bytes.hpp"
#include "base/rule_failure.hpp"
#include "base/saturating.hpp"
#include "content/content_syntax.hpp"
#include "document/unicode_names.hpp"

namespace vorn::content_support {
namespace {

using TokenKind = ContentTokenKind;

// The bytes of a token the lexer read from `content` (so within it: no bounds to check).
std::string_view token_bytes(std::string_view content, const LexedContentToken& token) {
  return {content.data() + token.start, token.end - token.start};
}

std::string token_name(std::string_view content, const LexedContentToken& token) {
  return decode_pdf_name(content.substr(token.start + 1, token.end - token.start - 1));
}

// Whether a word is the BI that opens an inline image (its first byte looked at first: most words
// are numbers or operators of two bytes).
bool is_bi(std::string_view content, const LexedContentToken& token) {
  return content[token.start] == 'B' && token.end - token.start == 2 &&
         content[token.start + 1] == 'I';
}

// The end of the data of an inline image whose ID token ends at `from`: just after the first
// EI that stands between boundaries, or the end of the content.
std::uint64_t find_inline_image_end(std::string_view content, std::uint64_t from) {
  for (auto i = content.find("EI", from); i != std::string_view::npos;
       i = content.find("EI", i + 1)) {
    const bool boundary_before = i == 0 || pdf_bytes::is_pdf_boundary(content, i - 1);
    if (boundary_before && pdf_bytes::is_pdf_boundary(content, i + 2)) return i + 2;
  }
  return content.size();
}

// What an inline-image dictionary says, read token by token up to its ID.
class ImageDictionary {
 public:
  // Takes the next token; true once it is the ID that ends the dictionary.
  bool take(std::string_view content, const LexedContentToken& token) {
    switch (token.kind) {
      case TokenKind::Name: take_name(token_name(content, token)); return false;
      case TokenKind::Word: return take_word(token_bytes(content, token));
      case TokenKind::OpenArray: open_array(); return false;
      case TokenKind::CloseArray:
        if (filter_array_depth_ > 0) {
          --filter_array_depth_;
        } else {
          clear();
        }
        return false;
      default: clear(); return false;
    }
  }
  InlineImage image;

 private:
  void clear() {
    expect_color_space_ = expect_intent_ = expect_filter_ = expect_interpolate_ = false;
    expect_indexed_family_ = expect_indexed_base_ = false;
  }
  void judge_filter(std::string_view name) {
    if (name == "LZW" || name == "LZWDecode") image.has_lzw = true;
    if (!is_pdfa2_inline_filter(name)) image.has_invalid_pdfa2_filter = true;
  }
  void take_name(std::string name);
  bool take_word(std::string_view word) {
    if (word == "ID") return true;
    if (expect_interpolate_) {
      if (word == "true") image.has_interpolate = true;
      expect_interpolate_ = false;
    } else {
      clear();
    }
    return false;
  }
  void open_array() {
    if (expect_color_space_) {
      clear();
      expect_indexed_family_ = true;
    } else if (expect_filter_) {
      filter_array_depth_ = 1;
      expect_filter_ = false;
    } else if (filter_array_depth_ > 0) {
      filter_array_depth_ = saturating_add(filter_array_depth_, 1);
    } else {
      clear();
    }
  }

  bool expect_color_space_ = false;
  bool expect_intent_ = false;
  bool expect_filter_ = false;
  bool expect_interpolate_ = false;
  // An indexed colour space array [/I base hival lookup]: its family, then its base, expected.
  bool expect_indexed_family_ = false;
  bool expect_indexed_base_ = false;
  std::uint64_t filter_array_depth_ = 0;
};

void ImageDictionary::take_name(std::string name) {
  if (expect_indexed_family_) {
    expect_indexed_family_ = false;
    expect_indexed_base_ = name == "I" || name == "Indexed";
  } else if (expect_indexed_base_) {
    // The base of an indexed space is what the image's colours end up in.
    image.color_space = std::move(name);
    expect_indexed_base_ = false;
  } else if (expect_color_space_) {
    image.color_space = std::move(name);
    expect_color_space_ = false;
  } else if (expect_intent_) {
    image.rendering_intent = std::move(name);
    expect_intent_ = false;
  } else if (expect_filter_) {
    judge_filter(name);
    expect_filter_ = false;
  } else if (filter_array_depth_ > 0) {
    judge_filter(name);
  } else {
    clear();
    expect_color_space_ = name == "CS" || name == "ColorSpace";
    expect_intent_ = name == "Intent";
    expect_filter_ = name == "F" || name == "Filter";
    expect_interpolate_ = name == "I" || name == "Interpolate";
  }
}

// The findings of the byte-level limit checks, added to the summary once the scan is done.
struct LimitFindings {
  std::vector<RuleFailure> overlong_strings;
  std::vector<RuleFailure> overlong_strings_pdfa_2;
  std::vector<RuleFailure> overlong_names;
  std::vector<RuleFailure> underflow_reals;
  bool has_odd_hex_string = false;
  bool has_non_hex_character = false;
};

class Scanner {
 public:
  Scanner(std::string_view content, std::optional<PdfObjectId> object_id, std::string_view context)
      : content_(content), object_id_(object_id), context_(context) {}

  ContentScan run(ContentExecutionSummary& summary);

 private:
  bool cut_image(const LexedContentToken& bi, std::uint64_t& cursor);
  // Judges a token of kind `kind` and adds it to the list.
  template <TokenKind kind>
  void take(const LexedContentToken& token);
  void judge_literal_string(const LexedContentToken& token);
  void judge_hex_string(const LexedContentToken& token);
  void judge_name(const LexedContentToken& token);
  void judge_word(const LexedContentToken& token);
  void add_findings(ContentExecutionSummary& summary);
  void add(std::vector<RuleFailure>& list, std::string description) {
    list.push_back(RuleFailure{object_id_, std::move(description)});
  }

  std::string_view content_;
  std::optional<PdfObjectId> object_id_;
  std::string_view context_;
  ContentScan scan_;
  LimitFindings findings_;
  std::uint64_t array_depth_ = 0;
  std::uint64_t dictionary_depth_ = 0;
};

ContentScan Scanner::run(ContentExecutionSummary& summary) {
  // A list is never larger than its content; pages reserved and never written cost nothing.
  scan_.tokens.reserve(content_.size());
  bool cutting = true;
  std::uint64_t cursor = 0;
  // Each kind of token goes straight to its own step: the lexer's switch is the only one.
  const auto take_next = [&]<TokenKind kind>(std::integral_constant<TokenKind, kind>,
                                             const LexedContentToken& token) {
    cursor = token.end;
    if constexpr (kind == TokenKind::Word) {
      if (is_bi(content_, token) && cutting && array_depth_ == 0 && !cut_image(token, cursor))
        cutting = false;
    }
    take<kind>(token);
    return true;
  };
  while (lex_content_token_into(content_, cursor, take_next)) {
  }
  if (array_depth_ != 0 || dictionary_depth_ != 0) scan_.balanced = false;
  // What is written is judged whether or not the stream can run.
  add_findings(summary);
  return std::move(scan_);
}

// Reads the image whose BI is `bi` and moves `cursor` past its data; false, with `cursor`
// unchanged, when its dictionary never reaches ID.
bool Scanner::cut_image(const LexedContentToken& bi, std::uint64_t& cursor) {
  ImageDictionary dictionary;
  auto position = bi.end;
  while (const auto token = lex_content_token(content_, position)) {
    position = token->end;
    if (dictionary.take(content_, *token)) {
      scan_.images.push_back(std::move(dictionary.image));
      cursor = find_inline_image_end(content_, position);
      return true;
    }
  }
  return false;
}

template <TokenKind kind>
void Scanner::take(const LexedContentToken& token) {
  if constexpr (kind == TokenKind::OpenArray) {
    array_depth_ = saturating_add(array_depth_, 1);
  } else if constexpr (kind == TokenKind::CloseArray) {
    if (array_depth_ == 0) scan_.balanced = false;
    if (array_depth_ > 0) --array_depth_;
  } else if constexpr (kind == TokenKind::OpenDictionary) {
    dictionary_depth_ = saturating_add(dictionary_depth_, 1);
  } else if constexpr (kind == TokenKind::CloseDictionary) {
    if (dictionary_depth_ == 0) scan_.balanced = false;
    if (dictionary_depth_ > 0) --dictionary_depth_;
  } else if constexpr (kind == TokenKind::LiteralString) {
    judge_literal_string(token);
  } else if constexpr (kind == TokenKind::HexString) {
    judge_hex_string(token);
  } else if constexpr (kind == TokenKind::Name) {
    judge_name(token);
  } else if constexpr (kind == TokenKind::Word) {
    judge_word(token);
  }
  scan_.tokens.add(token);
}

void Scanner::judge_literal_string(const LexedContentToken& token) {
  if (!token.closed) scan_.balanced = false;
  // The bytes between the parentheses, an escape counting as the two bytes it is written with;
  // a string that never closes runs to the end of the stream.
  const auto verdict =
      object_limits::judge_string_length(token.end - token.start - (token.closed ? 2 : 1));
  if (verdict.overlong) {
    add(findings_.overlong_strings,
        fmt::format("{} contains a literal string longer than 65535 bytes", context_));
  }
  if (verdict.overlong_pdfa_2) {
    add(findings_.overlong_strings_pdfa_2,
        fmt::format("{} contains a literal string longer than 32767 bytes", context_));
  }
}

void Scanner::judge_hex_string(const LexedContentToken& token) {
  if (!token.closed) scan_.balanced = false;
  // Counted, not decoded; NUL is a byte that is no digit here. A string that never closes runs
  // to the end of the stream.
  bool only_hex = true;
  const std::string_view digits(content_.data() + token.start + 1, token.end - token.start - 1);
  const auto run = ascii_hex::count_digits(digits, ascii_hex::Spacing::WithoutNul, only_hex);
  if (!only_hex) findings_.has_non_hex_character = true;
  if (run.count % 2 != 0) findings_.has_odd_hex_string = true;
}

void Scanner::judge_name(const LexedContentToken& token) {
  // Escapes only shorten a name: one written within the limit after its slash fits.
  if (!object_limits::name_too_long(token.end - token.start - 1)) return;
  const auto size = token_name(content_, token).size();
  if (object_limits::name_too_long(size)) {
    add(findings_.overlong_names,
        fmt::format("{} contains a name of {} bytes, exceeding the 127-byte limit", context_,
                    size));
  }
}

void Scanner::judge_word(const LexedContentToken& token) {
  const auto word = token_bytes(content_, token);
  // Only a word that starts as a number is read as one: operators pass at their first byte.
  if (!pdf_bytes::starts_number(static_cast<unsigned char>(word.front()))) return;
  // Without an exponent, a nonzero decimal below object_limits::kMinRealPdfa2 (1.175e-38) has at
  // least 38 digits after its point: shorter words need no reading. (An e or E is looked for byte
  // by byte: a search for either of two bytes searches the pair once for every byte of the word.)
  const auto exponent_letter = [](char c) { return (c | 0x20) == 'e'; };
  if (word.size() < 39 && std::none_of(word.begin(), word.end(), exponent_letter)) return;
  if (!unicode_names::is_valid_utf8(word)) return;
  const auto value = decimal::scientific_value(word);
  if (value && object_limits::judge_real(*value).underflow_pdfa_2) {
    add(findings_.underflow_reals,
        fmt::format("{} contains nonzero real value {} below the PDF/A-2/3 minimum", context_,
                    format_shortest_decimal(*value)));
  }
}

void Scanner::add_findings(ContentExecutionSummary& summary) {
  const auto append = [](std::vector<RuleFailure>& from, std::vector<RuleFailure>& to) {
    for (auto& finding : from) to.push_back(std::move(finding));
  };
  append(findings_.overlong_strings, summary.overlong_strings);
  append(findings_.overlong_strings_pdfa_2, summary.overlong_strings_pdfa_2);
  append(findings_.overlong_names, summary.overlong_names);
  append(findings_.underflow_reals, summary.underflow_reals_pdfa_2);
  summary.has_odd_hex_string = summary.has_odd_hex_string || findings_.has_odd_hex_string;
  summary.has_non_hex_character = summary.has_non_hex_character || findings_.has_non_hex_character;
}

}  // namespace

ContentScan scan_content(std::string_view content, std::optional<PdfObjectId> object_id,
                         std::string_view context, ContentExecutionSummary& summary) {
  return Scanner(content, object_id, context).run(summary);
}

}  // namespace vorn::content_support
