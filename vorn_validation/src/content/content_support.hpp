#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "content/decoded_content_cache.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"

// What content execution shares with the other inspectors. The page's inherited resource
// dictionary, `page_tree::inherited_page_resources`, lives beside the page tree.
namespace vorn::content_support {

// The decoded bytes of a content stream: decoded through its filters within
// `max_decoded_stream_size`; a filter failure other than the size cap uses the stored bytes
// instead (when those fit the cap). Errors: `ContentDecodeLimit` carrying
// `max_decoded_stream_size` (a length equal to it passes).
PdfResult<std::shared_ptr<const std::string>> decode_content_stream(
    const platform::ReaderDocument& document, const platform::PdfStream& stream,
    std::uint64_t max_decoded_stream_size);

// The decoded bytes of a content stream, through `cache`. A stream with an id whose bytes
// `cache` keeps is answered from it without touching `total`. Otherwise the stream is decoded
// (`decode_content_stream`); unless `cache` counted it before (its bytes were let go), the
// length is then added to `total`, which must stay within `max_total_decoded_content_size`. A
// stream with an id is kept in `cache`. Errors: those of `decode_content_stream`,
// `TotalContentDecodeLimit` carrying `max_total_decoded_content_size` (the total is then left
// unchanged).
PdfResult<std::shared_ptr<const std::string>> decode_content_stream_cached(
    const platform::ReaderDocument& document, const platform::PdfStream& stream,
    std::optional<PdfObjectId> object_id, DecodedContentCache& cache,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size,
    std::uint64_t& total);

// Decodes, and drops, every stream that one /Contents value names: a stream, or an array of
// them (arrays may nest), each through `decode_content_stream_cached` with `cache` and `total`;
// `cache` keeps no bytes of them, only that they were counted, and a stream it counted before
// is not decoded again.
// `depth` is the nesting level of `contents` (0 for a page's own /Contents value); a value
// deeper than `max_reference_depth` is `ReferenceDepth` carrying it (the nesting ceiling of
// content execution holds too). A missing target and any value other than a stream or an array
// are passed over, and so is an array inside itself. The walk keeps its own stack, and an array
// object met again is not walked twice (its streams are cached), so a shared or cyclic structure
// costs time in its size only.
PdfResult<void> check_content_streams(const platform::ReaderDocument& document,
                                      const platform::PdfObject& contents,
                                      DecodedContentCache& cache, const SafetyLimits& limits,
                                      std::uint64_t& total, std::uint64_t depth);

// The glyph metrics that a Type 3 glyph procedure sets with its first operator: d0 after
// exactly two numbers (wx wy) or d1 after exactly six (wx wy llx lly urx ury), the tokens read
// with `next_content_token` from the start (so delimiters end them, and comments are skipped),
// the numbers as the content parser reads them. None for any other start: another operator, a
// name, a string or an array first, another count of numbers, or the end.
struct Type3GlyphMetrics {
  // Set with d1: the procedure paints in the colour of the text.
  bool uncolored = false;
  // wx; not finite when it is written beyond the range of double.
  double width = 0;
};
std::optional<Type3GlyphMetrics> type3_glyph_metrics(std::string_view content);

// Whether a Type 3 glyph procedure is uncoloured: it starts with the d1 metrics.
bool is_uncolored_type3_glyph(std::string_view content);

// The decode-only check of every page's content streams, with one fresh cache and one running
// total for the whole document, so that a document whose content could not be decoded within
// the limits is refused with the limit error. No page list (content unavailable): nothing to
// check. Errors: those of `check_content_streams`, and `UnexpectedObject` "page is not a
// dictionary" for a page entry that does not resolve to a dictionary. `decoded_total`, when
// given, receives the bytes decoded.
PdfResult<void> check_content_limits(const platform::ReaderDocument& document,
                                     const std::optional<std::vector<PageEntry>>& pages,
                                     const SafetyLimits& limits,
                                     std::uint64_t* decoded_total = nullptr);

}  // namespace vorn::content_support
