// The passes over rendered text of the font inspection: the CIDs of composite-font text, the
// .notdef glyph selected by visible text and by any text-showing operation, and the glyphs and
// widths of simple embedded TrueType fonts. Each walks the recorded fonts in key order.

#include <algorithm>
#include <array>
#include <bitset>

#include <fmt/format.h>

#include "document/object_resolution.hpp"
#include "document/simple_font_encoding.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_inspection.hpp"
#include "fonts/glyph_widths.hpp"
#include "fonts/simple_font_glyphs.hpp"
#include "fonts/truetype_fonts.hpp"
#include "fonts/truetype_program.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;

// The subtype is an optional compared against literals, so an absent /Subtype equals none of them
// and returns false. Type0 and every other subtype also return false, so callers either handle
// them separately or skip them.
bool is_simple_subtype(const std::optional<std::string>& subtype) {
  return subtype == "Type1" || subtype == "MMType1" || subtype == "TrueType" || subtype == "Type3";
}

// Some byte of `bytes` (chars or byte values) is one of `codes`.
template <typename Bytes>
bool any_of_codes(const Bytes& bytes, const std::bitset<256>& codes) {
  // Casting through uint8_t maps a signed char such as -1 to 255, so bytes above 127 index the
  // 256-bit set at their byte value.
  return std::ranges::any_of(bytes,
                             [&](auto byte) { return codes[static_cast<std::uint8_t>(byte)]; });
}

// An absent CID list counts as holding no CID 0, so a font that was never decoded raises no
// .notdef finding here.
bool contains_cid_zero(const std::optional<std::vector<std::uint16_t>>& cids) {
  return cids && std::ranges::find(*cids, std::uint16_t{0}) != cids->end();
}

}  // namespace

// Decodes each Type0 font's shown bytes once and stores both the ordered CIDs and their distinct
// set on the FontUse. The .notdef and /CIDSet passes read these fields instead of decoding again,
// so this has to run before them; otherwise they find no CIDs to judge.
PdfResult<void> Scanner::cache_rendered_cids() {
  for (auto& font : fonts) {
    FontUse& use = *font.use;
    if (use.subtype != "Type0" || !use.has_shown_bytes()) continue;
    const auto decoder = composite_decoder(font);
    if (!decoder) return std::unexpected(decoder.error());
    // A null decoder skips the font and leaves its stored CIDs as they were.
    if (*decoder == nullptr) continue;
    const auto cids = (*decoder)->decode(use.joined_shown_bytes());
    // The set is cleared first, so a repeated call does not merge in CIDs from an earlier run.
    use.unique_rendered_cids.clear();
    if (cids) use.unique_rendered_cids.insert(cids->begin(), cids->end());
    // A failed decode stores an empty vector rather than leaving the list absent, so later checks
    // see no CIDs at all.
    use.rendered_cids = cids.value_or(std::vector<std::uint16_t>());
  }
  return {};
}

PdfResult<std::optional<TrueTypeCodeGlyphs>> Scanner::truetype_code_glyphs(WalkedFont& font) {
  return read_once(font.truetype_glyphs, [&]() -> PdfResult<std::optional<TrueTypeCodeGlyphs>> {
    const FontUse& use = *font.use;
    if (!use.embedded || use.subtype != "TrueType") return std::nullopt;
    const auto descriptor = this->descriptor(font.parts);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (*descriptor == nullptr) return std::nullopt;
    const auto flags = object_resolution::resolved_integer(document, **descriptor, "Flags",
                                                           limits.max_reference_depth);
    if (!flags) return std::unexpected(flags.error());
    TrueTypeCodeGlyphs glyphs;
    // The value 4 is the Symbolic flag of /Flags (bit 3 in one-based numbering). An absent /Flags
    // counts as non-symbolic.
    glyphs.symbolic = *flags && (**flags & 4) != 0;
    const auto encoding = truetype_encoding(streams, *font.parts.dictionary);
    if (!encoding) return std::unexpected(encoding.error());
    if (glyphs.symbolic) {
      // A symbolic font that names an encoding is taken off this road, so only symbolic fonts
      // without an encoding name look up glyphs by the code itself.
      if (encoding->name) return std::nullopt;
    } else {
      if (encoding->name == "WinAnsiEncoding") {
        glyphs.text_encoding = font_encodings::PredefinedEncoding::WinAnsi;
      } else if (encoding->name == "MacRomanEncoding") {
        glyphs.text_encoding = font_encodings::PredefinedEncoding::MacRoman;
      } else {
        return std::nullopt;
      }
      // This road ignores /Differences, so a font whose differences fail the Unicode check is left
      // out rather than judged by the plain encoding.
      if (encoding->has_differences && !encoding->differences_unicode_compliant)
        return std::nullopt;
    }
    auto program = embedded_truetype_program(font.parts);
    if (!program) return std::unexpected(program.error());
    // With no embedded program the result is none, as in the encoding cases above, and callers
    // then skip the glyph checks for this font.
    if (*program == nullptr) return std::nullopt;
    glyphs.program = std::move(*program);
    return glyphs;
  });
}

// Builds a 256-bit mask of the codes that select .notdef. The rule is chosen by subtype and
// program: the TrueType cmap road, a Type 1 program's glyph names, a Type1C program's glyph ids,
// or, failing those, the dictionary's encoding alone.
PdfResult<NotdefCodes> Scanner::notdef_codes(WalkedFont& font) {
  return read_once(font.notdef, [&]() -> PdfResult<NotdefCodes> {
    const FontUse& use = *font.use;
    const auto encoding = cached_simple_font_encoding(streams, *font.parts.dictionary);
    if (!encoding) return std::unexpected(encoding.error());
    NotdefCodes notdef;
    // The lambda sets all 256 entries from the given predicate and returns a copy of the filled
    // result.
    const auto mark = [&](auto selects_notdef) {
      for (std::size_t code = 0; code < notdef.codes.size(); ++code)
        notdef.codes[code] = selects_notdef(static_cast<std::uint8_t>(code));
      return notdef;
    };
    const auto named_notdef = [&](std::uint8_t code) {
      return encoding->glyph_name(code) == ".notdef";
    };
    if (use.subtype == "TrueType") {
      const auto glyphs = truetype_code_glyphs(font);
      if (!glyphs) return std::unexpected(glyphs.error());
      // A TrueType font off the cmap road falls through to the plain name check below, since its
      // subtype is not Type1.
      if (*glyphs) {
        return mark(
            [&](std::uint8_t code) { return named_notdef(code) || !(*glyphs)->glyph(code); });
      }
    }
    if (use.subtype != "Type1" && use.subtype != "MMType1") return mark(named_notdef);
    // A Type 1 font: by name through its program, as the glyph passes choose its glyphs.
    const auto type1 = embedded_type1_program(font.parts);
    if (!type1) return std::unexpected(type1.error());
    if (*type1 != nullptr) {
      // An empty char_names means the program gave no glyph names. The Type 1 rule is then skipped
      // and the dictionary rule at the end decides instead.
      if (!(*type1)->char_names().empty()) {
        const auto& built_in = (*type1)->encoding();
        return mark([&](std::uint8_t code) {
          return type1_code_glyph_name(*encoding, built_in, code) == ".notdef";
        });
      }
    } else {
      const auto type1c = embedded_cff_program(font.parts, "Type1C");
      if (!type1c) return std::unexpected(type1c.error());
      if (*type1c != nullptr) {
        const ParsedCffProgram& parsed = *(*type1c)->parsed();
        // The flag is set only for an embedded font, so for a non-embedded one the rendered
        // .notdef pass still reports a single finding.
        notdef.reported_per_code = use.embedded;
        return mark([&](std::uint8_t code) {
          // Glyph 0 is .notdef in a CFF program. A code with no glyph at all (none) compares
          // unequal to 0 and is left unmarked.
          return type1c_code_glyph(*encoding, parsed, code) == std::uint16_t{0};
        });
      }
    }
    // No program to read: what the font dictionary decides.
    return mark(
        [&](std::uint8_t code) { return dictionary_glyph_name(*encoding, code) == ".notdef"; });
  });
}

// Adds at most one finding per font: either any CID 0 among a Type0 font's cached rendered CIDs,
// or any shown byte of a simple font that falls in its .notdef mask.
PdfResult<void> Scanner::inspect_rendered_notdef_glyphs() {
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    if (!use.has_shown_bytes()) continue;
    if (use.subtype == "Type0") {
      // The CIDs were decoded by `cache_rendered_cids`.
      if (contains_cid_zero(use.rendered_cids)) {
        findings.notdef_glyphs.push_back(font_failure(
            use.object_id, use.description, "references the .notdef glyph for a rendered CID"));
      }
    } else if (is_simple_subtype(use.subtype)) {
      // A Type1C program's glyph pass reports each code itself: one finding per occurrence.
      const auto notdef = notdef_codes(font);
      if (!notdef) return std::unexpected(notdef.error());
      // The distinct shown bytes suffice here, because one match already produces the font's
      // single finding.
      if (!notdef->reported_per_code && any_of_codes(use.unique_shown_bytes, notdef->codes)) {
        findings.notdef_glyphs.push_back(font_failure(
            use.object_id, use.description, "references the .notdef glyph for a rendered byte"));
      }
    }
  }
  return {};
}

PdfResult<void> Scanner::inspect_pdfua1_notdef_glyphs() {
  constexpr std::string_view kDetail =
      "references the .notdef glyph from a PDF/UA-1 text showing operator";
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    // Unlike the rendered pass, this decodes the bytes of each text run on its own instead of
    // reading the cached CIDs of the joined bytes.
    if (use.text_runs.empty()) continue;
    bool found = false;
    if (use.subtype == "Type0") {
      const auto decoder = composite_decoder(font);
      if (!decoder) return std::unexpected(decoder.error());
      if (*decoder == nullptr) continue;
      // Decoding each run separately means a multi-byte code can never be formed across the
      // boundary between two runs.
      found = std::ranges::any_of(use.text_runs, [&](const FontTextRun* run) {
        return contains_cid_zero((*decoder)->decode(run->shown_bytes));
      });
    } else if (is_simple_subtype(use.subtype)) {
      const auto notdef = notdef_codes(font);
      if (!notdef) return std::unexpected(notdef.error());
      found = std::ranges::any_of(use.text_runs, [&](const FontTextRun* run) {
        return any_of_codes(run->shown_bytes, notdef->codes);
      });
    }
    if (found)
      findings.notdef_glyphs_pdfua1.push_back(
          font_failure(use.object_id, use.description, kDetail));
  }
  return {};
}

// For each distinct byte shown with a cmap-road TrueType font, there are three outcomes. No glyph
// gives both a .notdef finding and a missing-glyph finding. A glyph absent from the program gives
// a missing-glyph finding. Otherwise the program's width is compared with the width the dictionary
// declares for the byte.
PdfResult<void> Scanner::inspect_rendered_truetype_glyphs() {
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    if (!use.embedded || use.subtype != "TrueType" || !use.has_shown_bytes()) continue;
    const auto glyphs = truetype_code_glyphs(font);
    if (!glyphs) return std::unexpected(glyphs.error());
    if (!*glyphs) continue;
    const RawTrueType& program = (*glyphs)->view();
    const auto declared = declared_widths(document, *font.parts.dictionary, limits);
    if (!declared) return std::unexpected(declared.error());
    for (const auto byte : use.unique_shown_bytes) {
      const auto glyph = (*glyphs)->glyph(byte);
      const auto missing = [&] {
        return font_failure(
            use.object_id, use.description,
            fmt::format("has no embedded TrueType glyph for rendered byte {}", byte));
      };
      // No glyph means the byte shows .notdef, so it is reported under both rules, once per
      // distinct byte.
      if (!glyph) {
        findings.notdef_glyphs.push_back(font_failure(
            use.object_id, use.description, "references the .notdef glyph for a rendered byte"));
        findings.missing_truetype_glyphs.push_back(missing());
        continue;
      }
      if (!program.glyph_is_present(*glyph)) {
        findings.missing_truetype_glyphs.push_back(missing());
        continue;
      }
      const auto program_width = program.glyph_width(*glyph);
      const auto* entry = declared->entry(byte);
      // Widths are compared only when both exist: a byte with no declared entry, or a glyph with
      // no width in the program, is passed over.
      if (!program_width || entry == nullptr) continue;
      const auto read = resolved_float(document, *entry, limits);
      if (!read) return std::unexpected(read.error());
      // A declared entry that does not resolve to a number is skipped rather than reported.
      if (!*read) continue;
      const double declared_width = double{**read};
      if (widths_differ(*program_width, declared_width)) {
        findings.inconsistent_truetype_widths.push_back(font_failure(
            use.object_id, use.description,
            byte_width_detail("TrueType", byte, *program_width, declared_width)));
      }
    }
  }
  return {};
}

}  // namespace vorn::font_embedding
