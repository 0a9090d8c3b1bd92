#pragma once

// Byte-level steps that every decoded content stream passes through before its operations are
// parsed: a small lexer, the cutting of inline images, the balance test, the raw limit scan,
// the rewrite of the glyph-metrics operators d0/d1 and the operand limit checks.
//
// Order for one stream: `tokenize_inline_images`; `content_syntax_is_balanced` on the
// ordinary content (an unbalanced stream is not executed); `inspect_content_syntax_limits`;
// `normalize_digit_suffixed_operators`, whose result goes to the content parser; then
// `collect_content_object_limit_findings` on each operand.
//
// None of these steps fails: malformed syntax gives `Other` or `Bare` tokens, an early end of
// the tokens or an unbalanced verdict. Every step is one linear pass, and results borrow the
// input when nothing changes. All functions are stateless.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/object_id.hpp"
#include "content/content_summary.hpp"
#include "platform/reader.hpp"

namespace vorn {

struct ContentToken {
  // A name with its #xx escapes decoded, without the slash.
  struct Name {
    std::string bytes;
    friend bool operator==(const Name&, const Name&) = default;
  };
  // Any other run of regular bytes (operators, numbers, true, false, null), as written: a view
  // of the content, which must outlive the token.
  struct Bare {
    std::string_view bytes;
    friend bool operator==(const Bare&, const Bare&) = default;
  };
  struct OpenArray {
    friend bool operator==(const OpenArray&, const OpenArray&) = default;
  };
  struct CloseArray {
    friend bool operator==(const CloseArray&, const CloseArray&) = default;
  };
  // Literal and hexadecimal strings, << and the stray delimiters ) > { }.
  struct Other {
    friend bool operator==(const Other&, const Other&) = default;
  };
  using Variant = std::variant<Name, Bare, OpenArray, CloseArray, Other>;

  Variant value;
  // The first byte of the token (the slash of a name) and one past its last byte.
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  friend bool operator==(const ContentToken&, const ContentToken&) = default;
};

// The next token at or after `cursor`; none at the end of the data, and none when a comment
// runs to the end of the data.
std::optional<ContentToken> next_content_token(std::string_view content, std::uint64_t cursor);

// Name bytes after the slash with every #xx escape that reads as a base-16 byte decoded; a #
// that does not start one is kept as written.
std::string decode_pdf_name(std::string_view raw);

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
  std::variant<std::string_view, std::string> value_;
};

struct InlineImage {
  // The name given after /CS or /ColorSpace (a later one replaces an earlier one).
  std::optional<std::string> color_space;
  // The name given after /Intent.
  std::optional<std::string> rendering_intent;
  // A filter LZW or LZWDecode was named.
  bool has_lzw = false;
  // A filter outside `is_pdfa2_inline_filter` was named.
  bool has_invalid_pdfa2_filter = false;
  // /I or /Interpolate was followed by true.
  bool has_interpolate = false;

  friend bool operator==(const InlineImage&, const InlineImage&) = default;
};

struct InlineImageTokenization {
  // The content with every image from just after the token before its BI to the end of its
  // data replaced by " BI ", so that the executor still sees one BI per image.
  ContentBytes ordinary_content;
  std::vector<InlineImage> images;
};

// Cuts every inline image (a BI outside arrays followed by its dictionary and ID) out of the
// content. A BI whose dictionary never reaches ID is left in place and ends the cutting.
InlineImageTokenization tokenize_inline_images(std::string_view content);

// Whether every array, dictionary, literal string and hexadecimal string is closed and no
// ] or >> closes something that is not open. Empty content is balanced.
bool content_syntax_is_balanced(std::string_view content);

// Appends the findings on literal string lengths, hexadecimal string syntax, name lengths and
// reals below the smallest normal single-precision value that the raw bytes show. Each finding
// carries `object_id` and starts with `context`.
void inspect_content_syntax_limits(std::string_view content, std::optional<PdfObjectId> object_id,
                                   std::string_view context, ContentExecutionSummary& summary);

// Replaces every bare token d0 or d1 by n, so that the glyph-metrics operators reach the
// executor as a no-op; everything else stays byte for byte.
ContentBytes normalize_digit_suffixed_operators(std::string_view content);

// Appends the findings on an operand: integers outside 32 bits, reals outside the range of
// PDF/A-1, strings over 32767 and 65535 bytes; arrays and dictionary values are examined
// element by element (without recursion).
void collect_content_object_limit_findings(const platform::PdfObject& operand,
                                           std::optional<PdfObjectId> object_id,
                                           std::string_view context,
                                           ContentExecutionSummary& summary);

// AHx, A85, Fl, RL, DCT, CCF and their long forms.
bool is_pdfa2_inline_filter(std::string_view name);
// Perceptual, Saturation, RelativeColorimetric, AbsoluteColorimetric.
bool is_standard_rendering_intent(std::string_view intent);

// The shortest plain decimal text that reads back to `value` ("inf", "-inf", "NaN" when not
// finite); the float overload is exact for single precision.
std::string format_shortest_decimal(double value);
std::string format_shortest_decimal(float value);

// The value of a token in decimal notation (optional sign, digits with at most one point, an
// optional exponent); none for anything else. A value beyond the range of double reads as
// zero or infinity.
std::optional<double> parse_decimal_double(std::string_view token);

}  // namespace vorn
