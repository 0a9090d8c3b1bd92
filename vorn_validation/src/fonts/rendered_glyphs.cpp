// The passes over rendered text of the font inspection: the CIDs of composite-font text, the
// .notdef glyph selected by visible text and by any text-showing operation, and the glyphs and
// widths of simple embedded TrueType fonts. Each walks the recorded fonts in key order.

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>

#include <fmt/format.h>

#include "document/object_resolution.hpp"
#include "document/simple_font_encoding.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_inspection.hpp"
#include "fonts/simple_font_glyphs.hpp"
#include "fonts/truetype_program.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;

bool is_simple_subtype(const std::optional<std::string>& subtype) {
  return subtype == "Type1" || subtype == "MMType1" || subtype == "TrueType" || subtype == "Type3";
}

// Some byte of `bytes` (chars or byte values) is one of `codes`.
template <typename Bytes>
bool any_of_codes(const Bytes& bytes, const std::bitset<256>& codes) {
  return std::ranges::any_of(bytes,
                             [&](auto byte) { return codes[static_cast<std::uint8_t>(byte)]; });
}

bool contains_cid_zero(const std::optional<std::vector<std::uint16_t>>& cids) {
  return cids && std::ranges::find(*cids, std::uint16_t{0}) != cids->end();
}

}  // namespace

PdfResult<const PdfDictionary*> Scanner::resolve_font(const FontUse& use) const {
  const auto resolved =
      object_resolution::resolve_optional(document, use.object, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  return *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
}

PdfResult<std::optional<std::vector<std::uint16_t>>> Scanner::cached_cids_for_rendered_bytes(
    const PdfObject& encoding, std::string_view bytes) {
  const auto decoder = resolve_cmap_decoder(streams, encoding);
  if (!decoder) return std::unexpected(decoder.error());
  return (*decoder)->decode(bytes);
}

PdfResult<void> Scanner::cache_rendered_cids() {
  for (auto& [key, use] : uses) {
    if (use.subtype != "Type0" || !use.has_shown_bytes()) continue;
    const auto font = resolve_font(use);
    if (!font) return std::unexpected(font.error());
    if (*font == nullptr) continue;
    const auto* encoding = (*font)->find("Encoding");
    if (encoding == nullptr) continue;
    auto cids = cached_cids_for_rendered_bytes(*encoding, use.joined_shown_bytes());
    if (!cids) return std::unexpected(cids.error());
    use.unique_rendered_cids.clear();
    if (*cids) use.unique_rendered_cids.insert(cids->value().begin(), cids->value().end());
    use.rendered_cids = cids->value_or(std::vector<std::uint16_t>());
  }
  return {};
}

PdfResult<std::optional<TrueTypeCodeGlyphs>> Scanner::truetype_code_glyphs(
    const FontUse& use, const PdfDictionary& font) {
  if (!use.embedded || use.subtype != "TrueType") return std::nullopt;
  const auto descriptor = font_descriptor_dictionary(document, font, limits);
  if (!descriptor) return std::unexpected(descriptor.error());
  if (*descriptor == nullptr) return std::nullopt;
  const auto flags = object_resolution::resolved_integer(document, **descriptor, "Flags",
                                                         limits.max_reference_depth);
  if (!flags) return std::unexpected(flags.error());
  TrueTypeCodeGlyphs glyphs;
  glyphs.symbolic = *flags && (**flags & 4) != 0;
  const auto encoding = truetype_encoding(streams, font);
  if (!encoding) return std::unexpected(encoding.error());
  if (glyphs.symbolic) {
    if (encoding->name) return std::nullopt;
  } else {
    if (encoding->name == "WinAnsiEncoding") {
      glyphs.text_encoding = font_encodings::PredefinedEncoding::WinAnsi;
    } else if (encoding->name == "MacRomanEncoding") {
      glyphs.text_encoding = font_encodings::PredefinedEncoding::MacRoman;
    } else {
      return std::nullopt;
    }
    if (encoding->has_differences && !encoding->differences_unicode_compliant) return std::nullopt;
  }
  const auto file = resolved_stream_entry(document, **descriptor, "FontFile2", limits);
  if (!file) return std::unexpected(file.error());
  if (!*file) return std::nullopt;
  auto program = truetype_program(streams, *(*file)->stream);
  if (!program) return std::unexpected(program.error());
  if (!(*program)->view) return std::nullopt;
  glyphs.program = std::move(*program);
  return glyphs;
}

PdfResult<Scanner::NotdefCodes> Scanner::notdef_codes(const FontUse& use,
                                                      const PdfDictionary& font) {
  const auto encoding = cached_simple_font_encoding(streams, font);
  if (!encoding) return std::unexpected(encoding.error());
  NotdefCodes notdef;
  const auto mark = [&](auto selects_notdef) {
    for (std::size_t code = 0; code < notdef.codes.size(); ++code)
      notdef.codes[code] = selects_notdef(static_cast<std::uint8_t>(code));
    return notdef;
  };
  const auto named_notdef = [&](std::uint8_t code) {
    return encoding->glyph_name(code) == ".notdef";
  };
  if (use.subtype == "TrueType") {
    const auto glyphs = truetype_code_glyphs(use, font);
    if (!glyphs) return std::unexpected(glyphs.error());
    if (*glyphs) {
      return mark(
          [&](std::uint8_t code) { return named_notdef(code) || !(*glyphs)->glyph(code); });
    }
  }
  if (use.subtype != "Type1" && use.subtype != "MMType1") return mark(named_notdef);
  // A Type 1 font: by name through its program, as the glyph passes choose its glyphs.
  const auto descriptor = font_descriptor_dictionary(document, font, limits);
  if (!descriptor) return std::unexpected(descriptor.error());
  if (*descriptor != nullptr) {
    const auto file = resolved_stream_entry(document, **descriptor, "FontFile", limits);
    if (!file) return std::unexpected(file.error());
    if (*file) {
      const auto program = cached_type1_program(*(*file)->value, *(*file)->stream);
      if (!program) return std::unexpected(program.error());
      if (!(*program)->char_names().empty()) {
        const auto& built_in = (*program)->encoding();
        return mark([&](std::uint8_t code) {
          return type1_code_glyph_name(*encoding, built_in, code) == ".notdef";
        });
      }
    } else {
      const auto file3 = resolved_stream_entry(document, **descriptor, "FontFile3", limits);
      if (!file3) return std::unexpected(file3.error());
      const auto subtype =
          *file3 ? resolved_name(document, (*file3)->stream->dictionary, "Subtype", limits)
                 : PdfResult<std::optional<std::string>>(std::nullopt);
      if (!subtype) return std::unexpected(subtype.error());
      if (*subtype == "Type1C") {
        const auto program = cached_cff_program(*(*file3)->value, *(*file3)->stream);
        if (!program) return std::unexpected(program.error());
        if (const auto& parsed = (*program)->parsed()) {
          notdef.reported_per_code = use.embedded;
          return mark([&](std::uint8_t code) {
            return type1c_code_glyph(*encoding, *parsed, code) == std::uint16_t{0};
          });
        }
      }
    }
  }
  // No program to read: what the font dictionary decides.
  return mark(
      [&](std::uint8_t code) { return dictionary_glyph_name(*encoding, code) == ".notdef"; });
}

PdfResult<void> Scanner::inspect_rendered_notdef_glyphs() {
  for (const auto& [key, use] : uses) {
    if (!use.has_shown_bytes()) continue;
    const auto font = resolve_font(use);
    if (!font) return std::unexpected(font.error());
    if (*font == nullptr) continue;
    if (use.subtype == "Type0") {
      // The CIDs were decoded by `cache_rendered_cids`.
      if (contains_cid_zero(use.rendered_cids)) {
        findings.notdef_glyphs.push_back(font_failure(
            use.object_id, use.description, "references the .notdef glyph for a rendered CID"));
      }
    } else if (is_simple_subtype(use.subtype)) {
      // A Type1C program's glyph pass reports each code itself: one finding per occurrence.
      const auto notdef = notdef_codes(use, **font);
      if (!notdef) return std::unexpected(notdef.error());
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
  for (const auto& [key, use] : uses) {
    if (use.text_runs.empty()) continue;
    const auto font = resolve_font(use);
    if (!font) return std::unexpected(font.error());
    if (*font == nullptr) continue;
    bool found = false;
    if (use.subtype == "Type0") {
      const auto* encoding = (*font)->find("Encoding");
      if (encoding == nullptr) continue;
      const auto decoder = resolve_cmap_decoder(streams, *encoding);
      if (!decoder) return std::unexpected(decoder.error());
      found = std::ranges::any_of(use.text_runs, [&](const FontTextRun* run) {
        return contains_cid_zero((*decoder)->decode(run->shown_bytes));
      });
    } else if (is_simple_subtype(use.subtype)) {
      const auto notdef = notdef_codes(use, **font);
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

PdfResult<void> Scanner::inspect_rendered_truetype_glyphs() {
  for (const auto& [key, use] : uses) {
    if (!use.embedded || use.subtype != "TrueType" || !use.has_shown_bytes()) continue;
    const auto font = resolve_font(use);
    if (!font) return std::unexpected(font.error());
    if (*font == nullptr) continue;
    const auto glyphs = truetype_code_glyphs(use, **font);
    if (!glyphs) return std::unexpected(glyphs.error());
    if (!*glyphs) continue;
    const RawTrueType& program = (*glyphs)->view();

    std::optional<std::int64_t> first_char;
    if (const auto* value = (*font)->find("FirstChar")) {
      const auto read = resolved_integer(document, *value, limits);
      if (!read) return std::unexpected(read.error());
      first_char = *read;
    }
    const auto widths = resolved_array(document, **font, limits);
    if (!widths) return std::unexpected(widths.error());

    for (const auto byte : use.unique_shown_bytes) {
      const auto glyph = (*glyphs)->glyph(byte);
      const auto missing = fmt::format("has no embedded TrueType glyph for rendered byte {}", byte);
      if (!glyph) {
        findings.notdef_glyphs.push_back(font_failure(
            use.object_id, use.description, "references the .notdef glyph for a rendered byte"));
        findings.missing_truetype_glyphs.push_back(
            font_failure(use.object_id, use.description, missing));
        continue;
      }
      if (!program.glyph_is_present(*glyph)) {
        findings.missing_truetype_glyphs.push_back(
            font_failure(use.object_id, use.description, missing));
        continue;
      }
      if (!first_char || *widths == nullptr || !program.units_per_em) continue;
      const auto advance = program.glyph_hor_advance(*glyph);
      std::int64_t index = 0;
      if (!advance || __builtin_sub_overflow(std::int64_t{byte}, *first_char, &index) ||
          index < 0 || static_cast<std::uint64_t>(index) >= (*widths)->size()) {
        continue;
      }
      const auto declared =
          resolved_float(document, (**widths)[static_cast<std::size_t>(index)], limits);
      if (!declared) return std::unexpected(declared.error());
      if (!*declared) continue;
      const double program_width =
          static_cast<double>(*advance) * 1000.0 / static_cast<double>(*program.units_per_em);
      const double declared_width = double{**declared};
      if (std::fabs(program_width - declared_width) > 1.0) {
        findings.inconsistent_truetype_widths.push_back(
            font_failure(use.object_id, use.description,
                         fmt::format("has rendered byte {} width {:.3f} in its embedded TrueType "
                                     "program but {:.3f} in /Widths",
                                     byte, program_width, declared_width)));
      }
    }
  }
  return {};
}

}  // namespace vorn::font_embedding
