// The glyph presence and width passes of the font inspection for Type 1 programs, Type 3 fonts,
// Type1C programs and CIDFontType2 and CIDFontType0C descendants, with their readers.

#include "fonts/glyph_widths.hpp"

#include <cmath>
#include <map>

#include <fmt/format.h>

#include "content/content_support.hpp"
#include "document/object_resolution.hpp"
#include "document/simple_font_encoding.hpp"
#include "fonts/cff_program.hpp"
#include "fonts/composite_fonts.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_inspection.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/simple_font_glyphs.hpp"
#include "fonts/truetype_program.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;

// Cap on the elements read from one /W array group, one per possible 16-bit CID; a longer array
// keeps its first 65536 widths and marks the result truncated.
constexpr std::size_t kMaxSingles = 65536;

// The program width that the width test of a simple font compares: the width read from the
// program; a glyph that the program lacks counts as width 0; a glyph it holds whose width cannot
// be read is not tested (none).
std::optional<double> tested_program_width(bool glyph_present, std::optional<double> read) {
  // Traced: a width of 500 that was read gives 500; a glyph that is present but has no readable
  // width gives none (no test); an absent glyph gives 0, so its /Widths entry is compared against
  // 0.
  if (read) return read;
  if (glyph_present) return std::nullopt;
  return 0.0;
}

// A Type1C glyph's advance as a whole number of glyph units (truncated toward zero, 0 to 65535)
// with its FontMatrix scale.
std::optional<CffGlyphWidth> type1c_advance(const ParsedCffProgram& parsed,
                                            std::string_view program, std::uint16_t glyph) {
  auto width = parsed.glyph_width(program, glyph);
  if (!width) return std::nullopt;
  // The width is first narrowed to single precision, then truncated: 600.7 becomes 600. A NaN
  // fails `whole >= 0` and is rejected, as is anything above 65535.
  const double whole = std::trunc(static_cast<double>(static_cast<float>(width->width)));
  if (!(whole >= 0) || whole > 65535) return std::nullopt;
  width->width = whole;
  return width;
}

// The widths a simple font declares, its descriptor's /MissingWidth included.
PdfResult<DeclaredWidths> declared_widths_with_missing(Scanner& scanner, FontParts& font) {
  // Declared widths are read before the descriptor, so their errors come first.
  auto declared = declared_widths(scanner.document, *font.dictionary, scanner.limits);
  if (!declared) return std::unexpected(declared.error());
  const auto descriptor = scanner.descriptor(font);
  if (!descriptor) return std::unexpected(descriptor.error());
  // `missing_width` takes a null descriptor and gives 0 for it.
  const auto missing = missing_width(scanner.document, *descriptor, scanner.limits);
  if (!missing) return std::unexpected(missing.error());
  declared->missing_width = *missing;
  return declared;
}

}  // namespace

bool widths_differ(double program, double declared) {
  // Traced: 500 and 501 differ by exactly 1, which is not a finding; 500 and 501.5 is. A NaN
  // difference compares false, so it never differs.
  return std::fabs(program - declared) > kWidthTolerance;
}

std::string byte_width_detail(std::string_view kind, std::uint8_t byte, double program,
                              double declared) {
  return fmt::format("has rendered byte {} width {:.3f} in its embedded {} program but {:.3f} in "
                     "/Widths",
                     byte, program, kind, declared);
}

const PdfObject* DeclaredWidths::entry(std::uint8_t byte) const {
  std::int64_t index = 0;
  // The checked subtraction guards a /FirstChar far below zero. Traced: first_char 32 and byte 65
  // give index 33; byte 20 gives -12 and so null; an index at or past the array size also gives
  // null.
  if (!present() || __builtin_sub_overflow(std::int64_t{byte}, *first_char, &index) ||
      index < 0 || static_cast<std::uint64_t>(index) >= widths->size()) {
    return nullptr;
  }
  return &(*widths)[static_cast<std::size_t>(index)];
}

PdfResult<DeclaredWidths> declared_widths(const platform::ReaderDocument& document,
                                          const PdfDictionary& font, const SafetyLimits& limits) {
  DeclaredWidths declared;
  if (const auto* value = font.find("FirstChar")) {
    const auto read = resolved_integer(document, *value, limits);
    if (!read) return std::unexpected(read.error());
    // A /FirstChar that does not resolve to an integer leaves `first_char` empty, so `present()`
    // is false and the width tests are skipped.
    declared.first_char = *read;
  }
  const auto widths = resolved_array(document, font, limits);
  if (!widths) return std::unexpected(widths.error());
  // A failed resolution is returned as an error; otherwise the array pointer is taken as
  // `resolved_array` gives it.
  declared.widths = *widths;
  return declared;
}

PdfResult<double> missing_width(const platform::ReaderDocument& document,
                                const PdfDictionary* descriptor, const SafetyLimits& limits) {
  const auto* missing = descriptor != nullptr ? descriptor->find("MissingWidth") : nullptr;
  if (missing == nullptr) return 0.0;
  const auto read = resolved_float(document, *missing, limits);
  if (!read) return std::unexpected(read.error());
  // A /MissingWidth that is not a number counts as 0.
  return *read ? static_cast<double>(**read) : 0.0;
}

std::optional<double> CidWidths::width_for(std::uint16_t cid) const {
  // Groups are searched in /W order; the first group that covers the CID wins, even where later
  // groups overlap it.
  for (const auto& group : groups) {
    if (const auto* singles = std::get_if<Singles>(&group)) {
      // The subtraction is done after checking `cid >= first`, so it cannot wrap. Traced: first 10
      // with 3 widths covers CIDs 10 to 12; CID 13 gives index 3, which is out of range. A stored
      // none is returned as none, not as /DW.
      if (cid >= singles->first && std::size_t{cid} - singles->first < singles->widths.size()) {
        return singles->widths[cid - singles->first];
      }
    } else {
      const auto& range = std::get<Range>(group);
      // A range whose last CID is below its first covers nothing.
      if (cid >= range.first && cid <= range.last) return range.width;
    }
  }
  // Once /W is truncated, a CID outside every read group may lie in the part that was not read, so
  // it gets no width instead of /DW.
  return truncated ? std::nullopt : default_width;
}

PdfResult<CidWidths> parse_cid_widths(const platform::ReaderDocument& document,
                                      const PdfDictionary& cid_font, const SafetyLimits& limits) {
  CidWidths result;
  if (const auto* dw = cid_font.find("DW")) {
    const auto read = resolved_float(document, *dw, limits);
    if (!read) return std::unexpected(read.error());
    // An absent /DW, or one that is not a number, leaves `default_width` empty, so CIDs outside /W
    // go untested.
    if (*read) result.default_width = static_cast<double>(**read);
  }
  const auto* w_entry = cid_font.find("W");
  if (w_entry == nullptr) return result;
  const auto w =
      object_resolution::resolve_optional(document, *w_entry, limits.max_reference_depth);
  if (!w) return std::unexpected(w.error());
  // A /W that resolves to null or to a non-array is ignored, without marking the result truncated.
  if (*w == nullptr || (*w)->as_array() == nullptr) return result;
  const auto& items = *(*w)->as_array();
  std::size_t i = 0;
  while (i < items.size()) {
    const auto first = resolved_integer(document, items[i], limits);
    if (!first) return std::unexpected(first.error());
    // A group must start with an integer CID from 0 to 65535 and be followed by at least one item.
    // Otherwise reading stops, and the groups already read are kept.
    if (!*first || **first < 0 || **first > 0xFFFF || i + 1 >= items.size()) {
      result.truncated = true;
      break;
    }
    const auto next =
        object_resolution::resolve_optional(document, items[i + 1], limits.max_reference_depth);
    if (!next) return std::unexpected(next.error());
    if (*next == nullptr) {
      result.truncated = true;
      break;
    }
    // The form "c [w1 w2 ...]": CID c + k gets element k, and an element that is not a number is
    // stored as none.
    if (const auto* array = (*next)->as_array()) {
      CidWidths::Singles singles{static_cast<std::uint16_t>(**first), {}};
      const std::size_t count = std::min(array->size(), kMaxSingles);
      singles.widths.reserve(count);
      for (std::size_t k = 0; k < count; ++k) {
        const auto width = resolved_float(document, (*array)[k], limits);
        if (!width) return std::unexpected(width.error());
        singles.widths.push_back(*width ? std::optional<double>(static_cast<double>(**width))
                                        : std::nullopt);
      }
      result.groups.emplace_back(std::move(singles));
      // Traced: an array of 70000 widths stores 65536 of them and then stops the reading of /W.
      if (array->size() > kMaxSingles) {
        result.truncated = true;
        break;
      }
      i += 2;
      continue;
    }
    // The form "c_first c_last w": the second item must resolve to an integer CID and a third item
    // must follow.
    if (const auto last = (*next)->as_integer()) {
      if (*last < 0 || *last > 0xFFFF || i + 2 >= items.size()) {
        result.truncated = true;
        break;
      }
      const auto width = resolved_float(document, items[i + 2], limits);
      if (!width) return std::unexpected(width.error());
      // A range whose width is not a number ends the reading instead of being skipped.
      if (!*width) {
        result.truncated = true;
        break;
      }
      result.groups.emplace_back(CidWidths::Range{static_cast<std::uint16_t>(**first),
                                                  static_cast<std::uint16_t>(*last),
                                                  static_cast<double>(**width)});
      i += 3;
      continue;
    }
    // A second item that is neither an array nor an integer ends the reading.
    result.truncated = true;
    break;
  }
  return result;
}

std::optional<double> type3_charproc_width(std::string_view procedure) {
  const auto metrics = content_support::type3_glyph_metrics(procedure);
  // Metrics that are absent or have a width that is not finite give none, so that procedure is
  // never width-tested.
  if (!metrics || !std::isfinite(metrics->width)) return std::nullopt;
  return metrics->width;
}

PdfResult<void> Scanner::inspect_rendered_type1_glyphs() {
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    // Only embedded Type1 and MMType1 fonts with shown bytes are checked.
    if (!use.embedded || (use.subtype != "Type1" && use.subtype != "MMType1") ||
        !use.has_shown_bytes())
      continue;
    const auto program = embedded_type1_program(font.parts);
    if (!program) return std::unexpected(program.error());
    // Null means the font has no /FontFile program.
    if (*program == nullptr) continue;
    const auto& names = (*program)->char_names();
    // A program with no glyph names is skipped, so none of its bytes produce a finding.
    if (names.empty()) continue;
    const auto& program_widths = (*program)->charstring_widths();
    const auto& program_encoding = (*program)->encoding();
    const auto encoding = cached_simple_font_encoding(streams, *font.parts.dictionary);
    if (!encoding) return std::unexpected(encoding.error());
    const auto declared = declared_widths_with_missing(*this, font.parts);
    if (!declared) return std::unexpected(declared.error());
    for (const auto byte : use.unique_shown_bytes) {
      // The name comes from the font's encoding combined with the program's own built-in encoding.
      const std::string glyph = type1_code_glyph_name(*encoding, program_encoding, byte);
      // A .notdef byte is reported and still goes through the presence and width tests.
      if (glyph == ".notdef") {
        findings.notdef_glyphs.push_back(font_failure(
            use.object_id, use.description, "references the .notdef glyph for a rendered byte"));
      }
      if (!names.contains(glyph)) {
        findings.missing_type1_glyphs.push_back(
            font_failure(use.object_id, use.description,
                         fmt::format("has no embedded Type1 glyph for rendered byte {}", byte)));
      }
      // The width test needs both /FirstChar and /Widths.
      if (!declared->present()) continue;
      const auto found = program_widths.find(glyph);
      const auto tested = tested_program_width(
          names.contains(glyph),
          found != program_widths.end() ? std::optional(found->second) : std::nullopt);
      if (!tested) continue;
      const double program_width = *tested;
      // A byte outside /Widths is compared against /MissingWidth; an entry that is not a number
      // counts as 0.
      double declared_width = declared->missing_width;
      if (const auto* entry = declared->entry(byte)) {
        const auto read = resolved_float(document, *entry, limits);
        if (!read) return std::unexpected(read.error());
        declared_width = *read ? static_cast<double>(**read) : 0.0;
      }
      if (widths_differ(program_width, declared_width)) {
        findings.inconsistent_truetype_widths.push_back(font_failure(
            use.object_id, use.description,
            byte_width_detail("Type1", byte, program_width, declared_width)));
      }
    }
  }
  return {};
}

PdfResult<void> Scanner::inspect_rendered_type3_glyphs() {
  // The width of each glyph procedure, by its place in the document: one procedure may serve
  // many bytes and fonts, and is read once.
  std::map<const platform::PdfStream*, std::optional<double>> widths;
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    // There is no embedded check here: the glyph procedures of a Type 3 font are part of the
    // document itself.
    if (use.subtype != "Type3" || !use.has_shown_bytes()) continue;
    const auto procedures = object_resolution::resolved_dictionary(
        document, *font.parts.dictionary, "CharProcs", limits.max_reference_depth);
    if (!procedures) return std::unexpected(procedures.error());
    // A font without a /CharProcs dictionary is skipped entirely.
    if (*procedures == nullptr) continue;
    const auto encoding = cached_simple_font_encoding(streams, *font.parts.dictionary);
    if (!encoding) return std::unexpected(encoding.error());
    const auto declared = declared_widths_with_missing(*this, font.parts);
    if (!declared) return std::unexpected(declared.error());
    for (const auto byte : use.unique_shown_bytes) {
      const auto name = encoding->glyph_name(byte);
      // A byte whose encoding gives no glyph name is not checked.
      if (!name) continue;
      if (*name == ".notdef") {
        findings.notdef_glyphs.push_back(font_failure(
            use.object_id, use.description, "references the .notdef glyph for a rendered byte"));
        // A .notdef byte is reported and given no further test.
        continue;
      }
      // The procedure of the glyph, when /CharProcs has one, and the width it declares.
      bool present = false;
      std::optional<double> procedure_width;
      if (const auto* procedure = (*procedures)->find(*name); procedure != nullptr) {
        const auto resolved =
            object_resolution::resolve_optional(document, *procedure, limits.max_reference_depth);
        if (!resolved) return std::unexpected(resolved.error());
        // Any entry that resolves to something non-null counts as present; one that is not a
        // stream leaves the width as none, so it is not width-tested.
        present = *resolved != nullptr;
        if (const auto* stream = present ? (*resolved)->as_stream() : nullptr) {
          auto known = widths.find(stream);
          if (known == widths.end()) {
            const auto bytes = streams.content_bytes(*stream, procedure->as_reference());
            if (!bytes) return std::unexpected(bytes.error());
            // A width that could not be read is cached too, as none.
            known = widths.emplace(stream, type3_charproc_width(**bytes)).first;
          }
          procedure_width = known->second;
        }
      }
      if (!present) {
        findings.missing_type1_glyphs.push_back(
            font_failure(use.object_id, use.description,
                         fmt::format("has no Type3 /CharProcs entry for rendered byte {}", byte)));
      }
      // An absent glyph is tested at width 0. Unlike the Type1 pass, a byte outside /Widths is
      // skipped here rather than compared with /MissingWidth.
      const auto tested = tested_program_width(present, procedure_width);
      const auto* entry = declared->entry(byte);
      if (!tested || entry == nullptr) continue;
      const double program_width = *tested;
      const auto read = resolved_float(document, *entry, limits);
      if (!read) return std::unexpected(read.error());
      // A /Widths entry that is not a number is not tested.
      if (!*read) continue;
      const double declared_width = static_cast<double>(**read);
      if (widths_differ(program_width, declared_width)) {
        findings.inconsistent_truetype_widths.push_back(font_failure(
            use.object_id, use.description,
            fmt::format(
                "has rendered Type3 byte {} width {:.3f} in its /CharProc but {:.3f} in /Widths",
                byte, program_width, declared_width)));
      }
    }
  }
  return {};
}

PdfResult<void> Scanner::inspect_rendered_cidfont_glyphs() {
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    // Only Type 0 fonts with shown bytes and rendered CIDs are checked.
    if (use.subtype != "Type0" || !use.has_shown_bytes() || !use.rendered_cids) continue;
    const auto cid_font = descendant(font);
    if (!cid_font) return std::unexpected(cid_font.error());
    if (*cid_font == nullptr) continue;
    const auto subtype = resolved_name(document, *(*cid_font)->dictionary, "Subtype", limits);
    if (!subtype) return std::unexpected(subtype.error());
    // CFF descendants are checked by their own pass, and the loop then moves on to the next font.
    if (*subtype == "CIDFontType0") {
      if (auto checked = inspect_rendered_cff_cidfont_glyphs(use, **cid_font); !checked)
        return checked;
      continue;
    }
    if (*subtype != "CIDFontType2") continue;
    const auto* map_entry = (*cid_font)->dictionary->find("CIDToGIDMap");
    // Without a /CIDToGIDMap entry the CIDs cannot be mapped to glyphs here, so the font is
    // skipped.
    if (map_entry == nullptr) continue;
    const auto program = embedded_truetype_program(**cid_font);
    if (!program) return std::unexpected(program.error());
    if (*program == nullptr) continue;
    // The view is set for any program that was kept, because the accessor keeps null for one whose
    // view did not open.
    const RawTrueType& view = *(*program)->view;
    const auto map = resolve_cid_to_gid_map(streams, *map_entry);
    if (!map) return std::unexpected(map.error());
    const auto declared = parse_cid_widths(document, *(*cid_font)->dictionary, limits);
    if (!declared) return std::unexpected(declared.error());
    for (const auto cid : use.unique_rendered_cids) {
      // CID 0 is .notdef: the .notdef pass reported it, and it takes no other check.
      if (cid == 0) continue;
      // A CID that the map does not cover is not checked.
      const auto glyph = map->glyph_for(cid);
      if (!glyph) continue;
      // Another CID that reaches glyph 0 shows .notdef, which only this map tells.
      if (*glyph == 0) {
        findings.notdef_glyphs.push_back(font_failure(
            use.object_id, use.description, "references the .notdef glyph for a rendered CID"));
      }
      // A missing glyph is reported and gets no width test.
      if (!view.glyph_is_present(*glyph)) {
        findings.missing_truetype_glyphs.push_back(font_failure(
            use.object_id, use.description,
            fmt::format("has no embedded CIDFontType2 glyph for rendered CID {}", cid)));
        continue;
      }
      const auto program_width = view.glyph_width(*glyph);
      const auto declared_width = declared->width_for(cid);
      // The test runs only when the program width and the declared width are both known.
      if (!program_width || !declared_width) continue;
      if (widths_differ(*program_width, *declared_width)) {
        findings.inconsistent_truetype_widths.push_back(
            font_failure(use.object_id, use.description,
                         fmt::format("has rendered CID {} width {:.3f} in its embedded "
                                     "CIDFontType2 program but {:.3f} in /DW",
                                     cid, *program_width, *declared_width)));
      }
    }
  }
  return {};
}

PdfResult<void> Scanner::inspect_rendered_cff_type1_glyphs() {
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    if (!use.embedded || (use.subtype != "Type1" && use.subtype != "MMType1") ||
        !use.has_shown_bytes())
      continue;
    // The same fonts as the Type1 pass, read through a Type1C /FontFile3; a font is checked by
    // whichever of the two passes finds its program.
    const auto program = embedded_cff_program(font.parts, "Type1C");
    if (!program) return std::unexpected(program.error());
    if (*program == nullptr) continue;
    const ParsedCffProgram& parsed = *(*program)->parsed();
    const auto encoding = cached_simple_font_encoding(streams, *font.parts.dictionary);
    if (!encoding) return std::unexpected(encoding.error());
    const auto declared = declared_widths_with_missing(*this, font.parts);
    if (!declared) return std::unexpected(declared.error());
    for (const auto byte : use.unique_shown_bytes) {
      // No glyph for the byte: it is reported as missing, and no width is tested.
      const auto glyph = type1c_code_glyph(*encoding, parsed, byte);
      if (!glyph) {
        findings.missing_type1_glyphs.push_back(
            font_failure(use.object_id, use.description,
                         fmt::format("has no embedded Type1C glyph for rendered byte {}", byte)));
        continue;
      }
      // Glyph 0 is reported as .notdef, but it is still width-tested.
      if (*glyph == 0) {
        findings.notdef_glyphs.push_back(font_failure(
            use.object_id, use.description, "references the .notdef glyph for a rendered byte"));
      }
      const auto advance = type1c_advance(parsed, (*program)->bytes(), *glyph);
      const auto* entry = declared->entry(byte);
      // A byte outside /Widths is skipped; /MissingWidth is not used here.
      if (!advance || entry == nullptr) continue;
      const auto read = resolved_float(document, *entry, limits);
      if (!read) return std::unexpected(read.error());
      if (!*read) continue;
      // Glyph units times the FontMatrix scale give text space, and times 1000 give /Widths units.
      // Traced: advance 500 at scale 0.001 gives 500.
      const double program_width = advance->scale * advance->width * 1000.0;
      const double declared_width = static_cast<double>(**read);
      if (widths_differ(program_width, declared_width)) {
        findings.inconsistent_truetype_widths.push_back(font_failure(
            use.object_id, use.description,
            byte_width_detail("Type1C", byte, program_width, declared_width)));
      }
    }
  }
  return {};
}

PdfResult<void> Scanner::inspect_rendered_cff_cidfont_glyphs(const FontUse& use,
                                                             FontParts& cid_font) {
  // Asking for CIDFontType0C empties any program cached for this CIDFont under another subtype.
  const auto program = embedded_cff_program(cid_font, "CIDFontType0C");
  if (!program) return std::unexpected(program.error());
  if (*program == nullptr) return {};
  const ParsedCffProgram& parsed = *(*program)->parsed();
  const auto declared = parse_cid_widths(document, *cid_font.dictionary, limits);
  if (!declared) return std::unexpected(declared.error());
  for (const auto cid : use.unique_rendered_cids) {
    // CID 0 is .notdef: the .notdef pass reported it, and it takes no other check.
    if (cid == 0) continue;
    // The parsed program maps the CID to a glyph; a CID with no glyph is reported as missing.
    const auto glyph = parsed.glyph_for_cid(cid);
    if (!glyph) {
      findings.missing_truetype_glyphs.push_back(font_failure(
          use.object_id, use.description,
          fmt::format("has no embedded CIDFontType0C glyph for rendered CID {}", cid)));
      continue;
    }
    const auto width = parsed.glyph_width((*program)->bytes(), *glyph);
    const auto declared_width = declared->width_for(cid);
    if (!width || !declared_width) continue;
    // Unlike the Type1C pass, the advance is not truncated to whole glyph units before it is
    // scaled.
    const double program_width = width->width * width->scale * 1000.0;
    if (widths_differ(program_width, *declared_width)) {
      findings.inconsistent_truetype_widths.push_back(
          font_failure(use.object_id, use.description,
                       fmt::format("has rendered CID {} width {:.3f} in its embedded CIDFontType0C "
                                   "program but {:.3f} in /W or /DW",
                                   cid, program_width, *declared_width)));
    }
  }
  return {};
}

}  // namespace vorn::font_embedding
