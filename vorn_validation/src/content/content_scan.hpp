#pragma once

// The one pass over a decoded content stream before its operations run. It lexes the stream once
// and from those tokens cuts the inline images out, judges whether the stream is balanced, makes
// the findings of the byte-level limit checks and keeps the tokens that the content parser reads
// (content_parser.hpp), so nothing lexes the stream again, however often it runs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "content/content_summary.hpp"
#include "content/content_tokens.hpp"

namespace vorn::content_support {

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

struct ContentScan {
  // Every inline image: a BI outside arrays followed by its dictionary and ID, its data running
  // to the first EI between boundaries (or to the end of the data). A BI whose dictionary never
  // reaches ID stays an operator and ends the cutting.
  std::vector<InlineImage> images;
  // Whether every array, dictionary, literal string and hexadecimal string outside the images
  // is closed and no ] or >> closes something that is not open. Empty content is balanced.
  bool balanced = true;
  // The tokens outside the images, each image standing as its BI word (content that is not
  // balanced is not run, but its tokens are kept all the same).
  ContentTokens tokens;
};

// Scans `content` and appends the findings on literal string lengths, hexadecimal string
// syntax, name lengths and reals below the smallest normal single-precision value, each carrying
// `object_id` and starting with `context`: what is written is judged whether or not the stream
// is balanced, a string that never closes as read to the end of the stream.
ContentScan scan_content(std::string_view content, std::optional<PdfObjectId> object_id,
                         std::string_view context, ContentExecutionSummary& summary);

}  // namespace vorn::content_support
