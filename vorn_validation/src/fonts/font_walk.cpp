/*
 * Resolves, on first request, what the font passes read through a font: its descriptor, the Type
 * 1, TrueType and CFF programs its descriptor embeds, and for a Type 0 font its CMap decoder and
 * first descendant CIDFont. Each accessor stores its result in a slot of `FontParts` or
 * `WalkedFont` through `read_once`. A failed read stores nothing, so a later request reads again.
 * A read that finds nothing stores null, so it is not repeated. The CFF slot holds one program per
 * font and is emptied when a different /FontFile3 subtype is asked for.
 */
#include "fonts/font_walk.hpp"

#include <utility>

#include "fonts/composite_fonts.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_inspection.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using Type1Read = PdfResult<std::shared_ptr<const CachedType1Program>>;
using TrueTypeRead = PdfResult<std::shared_ptr<const TrueTypeProgram>>;
using CffRead = PdfResult<std::shared_ptr<const CachedCffProgram>>;

}  // namespace

// Only a pointer to `use` is kept, so the `FontUse` must outlive this walked font.
WalkedFont::WalkedFont(FontUse& use) : use(&use), parts(*use.dictionary) {}

PdfResult<const PdfDictionary*> Scanner::descriptor(FontParts& font) {
  return read_once(font.descriptor,
                   [&] { return font_descriptor_dictionary(document, *font.dictionary, limits); });
}

PdfResult<std::optional<StreamEntry>> Scanner::descriptor_file(FontParts& font,
                                                               std::string_view key) {
  const auto found = descriptor(font);
  if (!found) return std::unexpected(found.error());
  // A font without a descriptor dictionary gives no file rather than an error, so callers treat it
  // as not embedded.
  if (*found == nullptr) return std::optional<StreamEntry>();
  return resolved_stream_entry(document, **found, key, limits);
}

PdfResult<std::optional<StreamEntry>> Scanner::cff_font_file(const PdfDictionary& descriptor,
                                                             std::string_view file_subtype) {
  const auto file = resolved_stream_entry(document, descriptor, "FontFile3", limits);
  // An error and an absent /FontFile3 both pass through unchanged.
  if (!file || !*file) return file;
  const auto subtype = resolved_name(document, (*file)->stream->dictionary, "Subtype", limits);
  if (!subtype) return std::unexpected(subtype.error());
  // A stream of another subtype counts as absent: a Type1C stream asked for as CIDFontType0C gives
  // none.
  return *subtype == file_subtype ? *file : std::optional<StreamEntry>();
}

Type1Read Scanner::embedded_type1_program(FontParts& font) {
  return read_once(font.type1_program, [&]() -> Type1Read {
    const auto file = descriptor_file(font, "FontFile");
    if (!file) return std::unexpected(file.error());
    // Null is stored, so later passes do not look for /FontFile again.
    if (!*file) return nullptr;
    return cached_type1_program(*(*file)->value, *(*file)->stream);
  });
}

TrueTypeRead Scanner::embedded_truetype_program(FontParts& font) {
  return read_once(font.truetype_program, [&]() -> TrueTypeRead {
    const auto file = descriptor_file(font, "FontFile2");
    if (!file) return std::unexpected(file.error());
    if (!*file) return nullptr;
    auto program = truetype_program(streams, *(*file)->stream);
    if (!program) return std::unexpected(program.error());
    // A program whose view did not open is kept as null, so passes skip the font instead of
    // failing.
    return (*program)->view ? std::move(*program) : nullptr;
  });
}

CffRead Scanner::embedded_cff_program(FontParts& font, std::string_view file_subtype) {
  // A font is asked for one kind; another kind is read afresh.
  if (font.cff_subtype != file_subtype) font.cff_program.reset();
  // The subtype is recorded before reading, so the next request for the same subtype reuses the
  // slot, or retries it if this read failed.
  font.cff_subtype = file_subtype;
  return read_once(font.cff_program, [&]() -> CffRead {
    const auto found = descriptor(font);
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) return nullptr;
    const auto file = cff_font_file(**found, file_subtype);
    if (!file) return std::unexpected(file.error());
    if (!*file) return nullptr;
    auto program = cached_cff_program(*(*file)->value, *(*file)->stream);
    if (!program) return std::unexpected(program.error());
    // A CFF program that did not parse is kept as null, like an absent file.
    return (*program)->parsed() ? std::move(*program) : nullptr;
  });
}

PdfResult<FontParts*> Scanner::descendant(WalkedFont& font) {
  if (!font.descendant) {
    const auto cid_font = first_descendant_dictionary(document, *font.parts.dictionary, limits);
    if (!cid_font) return std::unexpected(cid_font.error());
    // The outer optional is set before the inner one, so a font with no descendant dictionary is
    // remembered as none and not looked up again; on error nothing is set.
    font.descendant.emplace();
    if (*cid_font != nullptr) font.descendant->emplace(**cid_font);
  }
  // The pointer leads into `font.descendant` and stays valid while the `WalkedFont` lives unmoved.
  return *font.descendant ? &**font.descendant : nullptr;
}

PdfResult<std::shared_ptr<const CmapDecoder>> Scanner::composite_decoder(WalkedFont& font) {
  return read_once(font.decoder, [&]() -> PdfResult<std::shared_ptr<const CmapDecoder>> {
    const auto* encoding = font.parts.dictionary->find("Encoding");
    // A font without /Encoding keeps a null decoder.
    if (encoding == nullptr) return nullptr;
    return resolve_cmap_decoder(streams, *encoding);
  });
}

}  // namespace vorn::font_embedding
