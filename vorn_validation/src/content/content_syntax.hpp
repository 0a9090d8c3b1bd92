#pragma once

// Content syntax beside the one pass over a stream (content_scan.hpp): tokens with their values
// for readers of a few tokens, name decoding, the limit checks of operands, the filter and
// intent sets and the number texts of findings. All functions are stateless; the readings of
// tokens that every lexer shares are in base/pdf_tokens.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/object_id.hpp"
#include "content/content_summary.hpp"
#include "platform/reader.hpp"

namespace vorn::content_support {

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

// The next token at or after `cursor` (content_tokens.hpp), a >> read as two stray >; none at
// the end of the data, and none when a comment runs to the end of the data.
std::optional<ContentToken> next_content_token(std::string_view content, std::uint64_t cursor);

// Name bytes after the slash with every escape decoded as content reads it: two bytes after a #
// that an unsigned base-16 number reads (two digits, or "+" and one) stand for that byte, and any
// other # for itself (pdf_tokens::NameEscapes::ReadAsNumber).
std::string decode_pdf_name(std::string_view raw);

// Appends the findings on an operand: integers outside 32 bits, reals outside the range of
// PDF/A-1, strings over 32767 and 65535 bytes; arrays and dictionary values are examined
// element by element (without recursion). Each finding starts with `context`, or with
// "{context}/{leaf}" when `leaf` is given (made only once a finding needs it).
void collect_content_object_limit_findings(const platform::PdfObject& operand,
                                           std::optional<PdfObjectId> object_id,
                                           std::string_view context,
                                           ContentExecutionSummary& summary);
void collect_content_object_limit_findings(const platform::PdfObject& operand,
                                           std::optional<PdfObjectId> object_id,
                                           std::string_view context, std::string_view leaf,
                                           ContentExecutionSummary& summary);

// AHx, A85, Fl, RL, DCT, CCF and their long forms.
bool is_pdfa2_inline_filter(std::string_view name);
// Perceptual, Saturation, RelativeColorimetric, AbsoluteColorimetric.
bool is_standard_rendering_intent(std::string_view intent);

// The shortest plain decimal text that reads back to `value` ("inf", "-inf", "NaN" when not
// finite); the float overload is exact for single precision.
std::string format_shortest_decimal(double value);
std::string format_shortest_decimal(float value);

}  // namespace vorn::content_support
