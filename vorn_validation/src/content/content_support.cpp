/*
 * Decodes content streams under the per-stream and whole-document byte limits, and reads the
 * metrics operator that opens a Type 3 glyph procedure. `decode_content_stream` yields one
 * stream's bytes. `decode_content_stream_cached` puts a `DecodedContentCache` and a running total
 * in front of it, so a stream with an object id weighs on the total once. `check_content_streams`
 * walks one /Contents value, nested arrays included, on its own stack, and decodes each stream
 * only to count it. `check_content_limits` runs that walk over every page with one cache and one
 * total.
 */
#include "content/content_support.hpp"

#include "content/content_executor.hpp"
#include "content/nesting_limit.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>

#include "content/content_parser.hpp"
#include "content/content_syntax.hpp"
#include "document/object_resolution.hpp"

namespace vorn::content_support {

PdfResult<std::shared_ptr<const std::string>> decode_content_stream(
    const platform::ReaderDocument& document, const platform::PdfStream& stream,
    std::uint64_t max_decoded_stream_size) {
  auto decoded = document.decode_stream(stream, max_decoded_stream_size);
  std::string bytes;
  if (decoded) {
    bytes = std::move(*decoded);
  } else if (decoded.error().is_size_limit()) {
    // A decode stopped by the size cap is refused outright. Only other filter failures fall back
    // to the stored bytes below.
    return std::unexpected(PdfError::content_decode_limit(max_decoded_stream_size));
  } else {
    // A filter that cannot be applied leaves the stored bytes, which are read as they stand.
    if (stream.data().size() > max_decoded_stream_size) {
      return std::unexpected(PdfError::content_decode_limit(max_decoded_stream_size));
    }
    bytes.assign(stream.data());
  }
  // This check also covers the decoded case, and a length equal to the cap passes: with a cap of
  // 1000, 1000 bytes pass and 1001 fail.
  if (bytes.size() > max_decoded_stream_size) {
    return std::unexpected(PdfError::content_decode_limit(max_decoded_stream_size));
  }
  return std::make_shared<const std::string>(std::move(bytes));
}

PdfResult<std::shared_ptr<const std::string>> decode_content_stream_cached(
    const platform::ReaderDocument& document, const platform::PdfStream& stream,
    std::optional<PdfObjectId> object_id, DecodedContentCache& cache,
    std::uint64_t max_decoded_stream_size, std::uint64_t max_total_decoded_content_size,
    std::uint64_t& total) {
  if (object_id) {
    if (auto kept = cache.find(*object_id)) return kept;
  }
  auto decoded = decode_content_stream(document, stream, max_decoded_stream_size);
  if (!decoded) return decoded;
  // A stream the cache counted before but let go is decoded again without being added a second
  // time. A stream without an id is added each time it is decoded.
  if (!object_id || !cache.counted(*object_id)) {
    const std::uint64_t length = (*decoded)->size();
    // The total is compared by subtraction so that total plus length cannot wrap. With a cap of
    // 100, a total of 60 and a length of 50, 60 > 50 refuses the stream and leaves the total at
    // 60.
    if (length > max_total_decoded_content_size ||
        total > max_total_decoded_content_size - length) {
      return std::unexpected(PdfError::total_content_decode_limit(max_total_decoded_content_size));
    }
    total += length;
  }
  if (object_id) cache.keep(*object_id, *decoded);
  return decoded;
}

PdfResult<void> check_content_streams(const platform::ReaderDocument& document,
                                      const platform::PdfObject& contents,
                                      DecodedContentCache& cache, const SafetyLimits& limits,
                                      std::uint64_t& total, std::uint64_t depth) {
  const std::uint64_t max_depth = limits.max_reference_depth;
  // Levels count against the depth limit and against the nesting ceiling of content execution.
  constexpr std::uint64_t kCeiling = ContentExecutor::kContentNestingCeiling;
  // A level beyond either limit fails, so the tighter of the two decides.
  const std::uint64_t deepest_allowed = std::min(max_depth, kCeiling);
  const auto too_deep = [&](std::uint64_t level) {
    return std::unexpected(nesting_error(limits, level, kCeiling, "levels of nested content"));
  };

  // One step of the walk: a value to check at its nesting depth, or the end of an indirect
  // array's elements.
  struct Step {
    const platform::PdfObject* value = nullptr;
    std::uint64_t depth = 0;
  };
  // An indirect array whose elements are being walked, with the deepest level reached below it.
  struct OpenArray {
    PdfObjectId id;
    std::uint64_t depth = 0;
    std::uint64_t deepest = 0;
  };
  std::vector<Step> steps{{&contents, depth}};
  std::vector<OpenArray> open;
  std::set<PdfObjectId> on_path;
  // Arrays walked to their end, with how many levels their elements reached below them: met
  // again, such an array is only checked against the depth limit, since its streams were counted.
  std::map<PdfObjectId, std::uint64_t> walked;
  const auto reach = [&](std::uint64_t level) {
    if (!open.empty()) open.back().deepest = std::max(open.back().deepest, level);
  };

  while (!steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    // This is the end marker of an indirect array, reached only after all its elements. The array
    // leaves the path, records how many levels its elements reached below it, and passes its
    // deepest level up to the array that encloses it.
    if (step.value == nullptr) {
      const OpenArray done = open.back();
      open.pop_back();
      on_path.erase(done.id);
      walked.insert_or_assign(done.id, done.deepest - done.depth);
      reach(done.deepest);
      continue;
    }
    // The check comes before resolution, so every level counts, whatever it holds.
    if (step.depth > deepest_allowed) return too_deep(step.depth);
    reach(step.depth);
    const std::optional<PdfObjectId> id = step.value->as_reference();
    const auto resolved = object_resolution::resolve_optional(document, *step.value, max_depth);
    if (!resolved) return std::unexpected(resolved.error());
    // A missing target resolves to null and is passed over.
    if (*resolved == nullptr) continue;
    if (const auto* array = (*resolved)->as_array()) {
      if (id) {
        // An array inside itself is being walked already: met again, it adds nothing.
        if (on_path.contains(*id)) continue;
        if (const auto seen = walked.find(*id); seen != walked.end()) {
          // `step.depth` already passed the check above, so the subtraction cannot wrap. For
          // example, with `deepest_allowed` 3, an array whose elements reached one level below it,
          // met again at depth 3, fails at level 4.
          if (seen->second > deepest_allowed - step.depth) {
            return too_deep(step.depth + seen->second);
          }
          reach(step.depth + seen->second);
          continue;
        }
        // Only indirect arrays are tracked. A direct array's elements report their levels to the
        // enclosing indirect array, so the direct array's depth still counts.
        open.push_back({*id, step.depth, step.depth});
        on_path.insert(*id);
        // The marker sits beneath the elements, so it pops only after everything under the array
        // has been walked.
        steps.push_back({nullptr, 0});
      }
      // Elements are pushed in reverse so they are walked in array order.
      for (auto element = array->rbegin(); element != array->rend(); ++element) {
        steps.push_back({&*element, step.depth + 1});
      }
    } else if (const auto* stream = (*resolved)->as_stream()) {
      // A stream counted earlier, on this page or another, is not decoded again.
      if (id && cache.counted(*id)) continue;
      const auto decoded =
          decode_content_stream_cached(document, *stream, id, cache, limits.max_decoded_stream_size,
                                       limits.max_total_decoded_content_size, total);
      if (!decoded) return std::unexpected(decoded.error());
      // The bytes are dropped but the stream stays counted, so the walk does not hold decoded
      // content.
      if (id) cache.let_go(*id);
    }
  }
  return {};
}

PdfResult<void> check_content_limits(const platform::ReaderDocument& document,
                                     const std::optional<std::vector<PageEntry>>& pages,
                                     const SafetyLimits& limits, std::uint64_t* decoded_total) {
  if (!pages) return {};
  DecodedContentCache cache;
  std::uint64_t own_total = 0;
  // A caller's total accumulates across calls; without one, the total counts this call only.
  std::uint64_t& total = decoded_total != nullptr ? *decoded_total : own_total;
  for (const PageEntry& entry : *pages) {
    const platform::PdfDictionary* page = entry.resolve(document);
    if (page == nullptr)
      return std::unexpected(PdfError::unexpected_object("page is not a dictionary"));
    const platform::PdfObject* contents = page->find("Contents");
    if (contents == nullptr) continue;
    // Each page starts at depth 0. Because the cache is shared, a stream used by several pages is
    // counted once.
    if (auto checked = check_content_streams(document, *contents, cache, limits, total, 0);
        !checked) {
      return checked;
    }
  }
  return {};
}

std::optional<Type3GlyphMetrics> type3_glyph_metrics(std::string_view content) {
  constexpr std::size_t kMostNumbers = 6;
  std::array<double, kMostNumbers> numbers{};
  std::size_t count = 0;
  std::uint64_t cursor = 0;
  while (const auto token = next_content_token(content, cursor)) {
    cursor = token->end;
    const auto* bare = std::get_if<ContentToken::Bare>(&token->value);
    // A name, string, array or delimiter before the operator means the procedure does not open
    // with metrics.
    if (bare == nullptr) return std::nullopt;
    if (const auto number = parse_content_number(bare->bytes)) {
      // A seventh number fails, whatever operator follows.
      if (count == kMostNumbers) return std::nullopt;
      numbers[count++] = number->as_integer() ? static_cast<double>(*number->as_integer())
                                              : number->as_real().value_or(0.0);
      continue;
    }
    // For example, "500 0 0 0 750 750 d1" gives uncoloured metrics with width 500, "0 0 d0" gives
    // width 0, and "1 2 3 d0" gives none.
    if ((bare->bytes == "d0" && count == 2) || (bare->bytes == "d1" && count == 6))
      return Type3GlyphMetrics{bare->bytes == "d1", numbers[0]};
    return std::nullopt;
  }
  return std::nullopt;
}

bool is_uncolored_type3_glyph(std::string_view content) {
  const auto metrics = type3_glyph_metrics(content);
  return metrics && metrics->uncolored;
}

}  // namespace vorn::content_support
