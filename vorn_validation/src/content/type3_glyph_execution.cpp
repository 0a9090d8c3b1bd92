/*
 * Runs the glyph procedures of a Type 3 font for the glyphs that a text string shows.
 * `execute_type3_glyphs` first asks `type3_glyphs` whether the selected font is a Type 3 font with
 * a /CharProcs dictionary, and which glyph names the shown bytes map to. It then hands the result
 * to `run_type3_glyphs`, which runs each named procedure through `execute_standalone_stream`. Each
 * font's encoding is cached in `type3_encodings_` under `font.key`. `state.active_ids` is shared
 * with form execution, so a procedure that is already running is never entered again.
 */
#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "content/content_support.hpp"
#include "document/object_resolution.hpp"

// The glyph procedures of Type 3 fonts, run for the glyphs that text shows.

namespace vorn::content_support {

using platform::PdfDictionary;
using platform::PdfObject;

PdfResult<void> ContentExecutor::execute_type3_glyphs(const SelectedFont& font,
                                                      std::string_view shown,
                                                      const ResourceContext& caller,
                                                      PageExecutionState& state,
                                                      std::uint64_t depth) {
  const auto glyphs = type3_glyphs(font, shown);
  if (!glyphs) return std::unexpected(glyphs.error());
  // An error passes straight through; an empty optional (not a Type 3 font, no usable /CharProcs,
  // or no glyph names) means there is nothing to run, and the call succeeds.
  if (!*glyphs) return {};
  return run_type3_glyphs(**glyphs, font, caller, state, depth);
}

// Returns nothing, rather than an error, when the font does not resolve to a dictionary, its
// /Subtype is not Type3, /CharProcs is missing or is not a dictionary, or the shown bytes name no
// glyph. Only resolution and encoding failures are errors.
PdfResult<std::optional<ContentExecutor::Type3Glyphs>> ContentExecutor::type3_glyphs(
    const SelectedFont& font, std::string_view shown, bool* procedures) {
  // The flag is cleared first, so every early return before /CharProcs resolves leaves it false.
  if (procedures != nullptr) *procedures = false;
  const auto limit = limits_.max_reference_depth;
  const auto resolved = object_resolution::resolve_optional(document_, font.object, limit);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr || (*resolved)->as_dictionary() == nullptr) return std::nullopt;
  const auto& dictionary = *(*resolved)->as_dictionary();
  const auto subtype = object_resolution::resolved_name(document_, dictionary, "Subtype", limit);
  if (!subtype) return std::unexpected(subtype.error());
  if (*subtype != "Type3") return std::nullopt;
  const auto* procedures_entry = dictionary.find("CharProcs");
  if (procedures_entry == nullptr) return std::nullopt;
  const auto procedures_value =
      object_resolution::resolve_optional(document_, *procedures_entry, limit);
  if (!procedures_value) return std::unexpected(procedures_value.error());
  if (*procedures_value == nullptr || (*procedures_value)->as_dictionary() == nullptr)
    return std::nullopt;
  // The flag is set before the resources and the encoding are read, so it stays true even when
  // those fail or when no glyph names are found.
  if (procedures != nullptr) *procedures = true;
  // `own` holds nullptr when the font has no /Resources or when that entry does not resolve to a
  // dictionary; `nested_resources` then falls back to the caller's resources.
  const auto own = own_resources(dictionary);
  if (!own) return std::unexpected(own.error());
  // The encoding is read once per font; text shows glyphs far more often than fonts change.
  auto found = type3_encodings_.find(font.key);
  if (found == type3_encodings_.end()) {
    auto encoding = font_embedding::simple_font_encoding(document_, dictionary, limits_);
    if (!encoding) return std::unexpected(encoding.error());
    // Only a successfully read encoding is cached; a failure is returned, and it is read again the
    // next time this font shows text.
    found = type3_encodings_.emplace(font.key, std::move(*encoding)).first;
  }
  auto names = font_embedding::type3_glyph_names(found->second, shown);
  // No glyph names means that nothing of this string maps to a procedure, so nothing runs.
  if (names.empty()) return std::nullopt;
  // The procedures pointer views the resolved document object; it is not a copy.
  return Type3Glyphs{(*procedures_value)->as_dictionary(), *own, std::move(names)};
}

PdfResult<void> ContentExecutor::run_type3_glyphs(const Type3Glyphs& glyphs,
                                                  const SelectedFont& font,
                                                  const ResourceContext& caller,
                                                  PageExecutionState& state, std::uint64_t depth) {
  // `depth` is passed unchanged to each glyph stream; `check_nesting` rejects the whole run before
  // any glyph is looked up.
  if (auto nesting = check_nesting(depth); !nesting) return nesting;
  // The glyphs of a font without resources rely on those of the content that shows the text.
  const auto resources = nested_resources(glyphs.resources, caller.resources,
                                          caller.page_resources, false,
                                          caller.uncolored_type3_glyph);
  for (const auto& name : glyphs.names) {
    const auto* entry = glyphs.procedures->find(name);
    // A glyph name with no entry in /CharProcs is skipped silently.
    if (entry == nullptr) continue;
    // Only an indirect procedure has an id, so a direct procedure is not guarded against re-entry.
    const auto id = entry->as_reference();
    // A glyph procedure that is already running (its text shows itself) is not run again.
    if (id && !enter_active(state, *id)) continue;
    auto run = execute_standalone_stream(
        *entry, resources, state, fmt::format("{}/CharProc /{}", font.description, name), depth);
    // The id is released whether or not the glyph succeeded, so a failure leaves no glyph marked
    // as active.
    if (id) state.active_ids.erase(*id);
    // The first failing glyph stops the remaining glyphs of the string.
    if (!run) return run;
  }
  return {};
}

PdfResult<void> ContentExecutor::execute_standalone_stream(const PdfObject& object,
                                                           const ResourceContext& resources,
                                                           PageExecutionState& state,
                                                           std::string_view context,
                                                           std::uint64_t depth) {
  const auto limit = limits_.max_reference_depth;
  const auto resolved = object_resolution::resolve_optional(document_, object, limit);
  if (!resolved) return std::unexpected(resolved.error());
  // An object that is missing or is not a stream runs nothing and is not an error.
  if (*resolved == nullptr || (*resolved)->as_stream() == nullptr) return {};
  const auto& stream = *(*resolved)->as_stream();
  const auto id = object.as_reference();
  ResourceContext own = resources;
  // Only an explicit /Resources replaces the inherited resource dictionary; the page resources and
  // flags are kept. If that entry does not resolve to a dictionary, `own.resources` becomes
  // nullptr.
  if (stream.dictionary.find("Resources") != nullptr) {
    const auto resources_of_stream = own_resources(stream.dictionary);
    if (!resources_of_stream) return std::unexpected(resources_of_stream.error());
    own.resources = *resources_of_stream;
  }
  // Decoding goes through `cache_`, keyed by the stream's id where it has one. Each stream is
  // capped by `max_decoded_stream_size`, and `decoded_bytes_` accumulates toward
  // `max_total_decoded_content_size` across all streams.
  const auto decoded =
      decode_content_stream_cached(document_, stream, id, cache_, limits_.max_decoded_stream_size,
                                   limits_.max_total_decoded_content_size, decoded_bytes_);
  if (!decoded) return std::unexpected(decoded.error());
  // The uncolored flag is sticky: once an outer glyph sets it, every stream nested below keeps it,
  // whatever its own content says.
  own.uncolored_type3_glyph =
      resources.uncolored_type3_glyph || is_uncolored_type3_glyph(**decoded);
  // The stream itself runs inside `run_nested`, which is given the id and the adjusted resources.
  return run_nested(id, own, state, context, depth, [&](PageExecutionState& inner) {
    return execute_stream(stream, id, own, inner, context, depth);
  });
}

}  // namespace vorn::content_support
