// Subset character sets: the /CharSet of a Type 1 subset against its embedded program and the
// glyphs it renders, and the /CIDSet of a CIDFont subset against the CIDs it renders and the CIDs
// its embedded program holds.

#include <algorithm>
#include <set>

#include "document/object_resolution.hpp"
#include "document/simple_font_encoding.hpp"
#include "fonts/composite_fonts.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_inspection.hpp"
#include "fonts/simple_font_glyphs.hpp"
#include "fonts/truetype_program.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;

// A /CharSet never lists .notdef; the .notdef rules judge a rendered .notdef.
constexpr std::string_view kNotdef = ".notdef";

// True only when /BaseFont resolves to a name that passes is_subset_font_name; an absent /BaseFont
// counts as not a subset.
PdfResult<bool> has_subset_name(const platform::ReaderDocument& document, const PdfDictionary& font,
                                const SafetyLimits& limits) {
  const auto base_font = resolved_name(document, font, "BaseFont", limits);
  if (!base_font) return std::unexpected(base_font.error());
  return *base_font && is_subset_font_name(**base_font);
}

}  // namespace

// Bits run most significant first within each byte. CID 0 is bit 0x80 of byte 0; CID 9 is 0x80 >>
// 1 = 0x40 of byte 9 / 8 = 1. A CID past the end of the string counts as absent, so a short
// /CIDSet leaves the high CIDs out.
bool cid_set_contains(std::string_view cid_set, std::uint16_t cid) {
  const std::size_t byte = cid / 8;
  if (byte >= cid_set.size()) return false;
  return (static_cast<std::uint8_t>(cid_set[byte]) & (0x80U >> (cid % 8))) != 0;
}

// Checks a Type 1 subset's /CharSet against its embedded program without looking at rendered text.
// A missing descriptor or /CharSet is reported. Otherwise the listed names are compared with the
// program's glyph names under two rules, one per findings list.
PdfResult<void> Scanner::inspect_type1_subset_font(const PdfDictionary& font,
                                                   std::optional<PdfObjectId> object_id,
                                                   std::string_view description) {
  const auto subset = has_subset_name(document, font, limits);
  if (!subset) return std::unexpected(subset.error());
  if (!*subset) return {};
  constexpr std::string_view kNoCharSet = "is a Type1 subset without a descriptor /CharSet string";
  const auto descriptor = font_descriptor_dictionary(document, font, limits);
  if (!descriptor) return std::unexpected(descriptor.error());
  if (*descriptor == nullptr) {
    findings.invalid_type1_subset_charsets.push_back(
        font_failure(object_id, description, kNoCharSet));
    return {};
  }
  const auto charset = resolved_string(document, **descriptor, "CharSet", limits);
  if (!charset) return std::unexpected(charset.error());
  if (!*charset) {
    findings.invalid_type1_subset_charsets.push_back(
        font_failure(object_id, description, kNoCharSet));
    return {};
  }
  std::set<std::string> program_names;
  const auto font_file = resolved_stream_entry(document, **descriptor, "FontFile", limits);
  if (!font_file) return std::unexpected(font_file.error());
  if (*font_file) {
    const auto valid = valid_font_program(streams, "FontFile", *(*font_file)->stream);
    if (!valid) return std::unexpected(valid.error());
    // A font program that fails validation ends this check without a finding.
    if (!*valid) return {};
    const auto program = cached_type1_program(*(*font_file)->value, *(*font_file)->stream);
    if (!program) return std::unexpected(program.error());
    program_names = (*program)->char_names();
  } else {
    const auto file3 = cff_font_file(**descriptor, "Type1C");
    if (!file3) return std::unexpected(file3.error());
    // Without a /FontFile or a Type1C /FontFile3 there is nothing to compare, so there is no
    // finding.
    if (!*file3) return {};
    const auto valid = valid_font_program(streams, "FontFile3", *(*file3)->stream);
    if (!valid) return std::unexpected(valid.error());
    if (!*valid) return {};
    const auto program = cached_cff_program(*(*file3)->value, *(*file3)->stream);
    if (!program) return std::unexpected(program.error());
    const auto& parsed = (*program)->parsed();
    if (!parsed) return {};
    // Glyphs that have no name in the parsed CFF are left out of the set.
    for (const auto& name : parsed->glyph_names) {
      if (name) program_names.insert(*name);
    }
  }
  auto listed = type1_charset_names(**charset);
  // .notdef is removed from both sides, so a /CharSet compares the same whether or not it lists
  // .notdef.
  listed.erase(".notdef");
  program_names.erase(".notdef");
  // A program with no names besides .notdef gives nothing to compare against.
  if (program_names.empty()) return {};
  constexpr std::string_view kOmits =
      "has a descriptor /CharSet that omits a glyph from its embedded Type1 program";
  // The PDF/UA-1 list takes any difference, extra names included. For example, listed {A, B, C}
  // against program {A, B} is reported there but not below, while listed {A} against {A, B} is
  // reported in both lists.
  if (listed != program_names)
    findings.invalid_type1_charsets_pdfua1.push_back(font_failure(object_id, description, kOmits));
  // PDF/A-2 and 3 ask only that a present /CharSet lists every glyph of the program.
  if (!std::ranges::includes(listed, program_names)) {
    findings.invalid_type1_subset_charsets_pdfa2.push_back(
        font_failure(object_id, description, kOmits));
  }
  return {};
}

// Reports a subset Type 1 font whose shown bytes select a glyph that the program holds but its
// /CharSet omits. The font gets one finding, added to both the general list and the PDF/A-2 list.
PdfResult<void> Scanner::inspect_rendered_type1_subset_charsets() {
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    if ((use.subtype != "Type1" && use.subtype != "MMType1") || !use.has_shown_bytes()) continue;
    const auto subset = has_subset_name(document, *font.parts.dictionary, limits);
    if (!subset) return std::unexpected(subset.error());
    if (!*subset) continue;
    const auto descriptor = this->descriptor(font.parts);
    if (!descriptor) return std::unexpected(descriptor.error());
    if (*descriptor == nullptr) continue;
    const auto charset = resolved_string(document, **descriptor, "CharSet", limits);
    if (!charset) return std::unexpected(charset.error());
    if (!*charset) continue;
    const auto listed = type1_charset_names(**charset);

    // A program that cannot be read (neither a /FontFile nor a Type1C /FontFile3 that parses)
    // counts as missing the glyphs.
    bool missing = true;
    const auto type1 = embedded_type1_program(font.parts);
    if (!type1) return std::unexpected(type1.error());
    if (*type1 != nullptr) {
      const auto& names = (*type1)->char_names();
      const auto& program_encoding = (*type1)->encoding();
      const auto encoding = cached_simple_font_encoding(streams, *font.parts.dictionary);
      if (!encoding) return std::unexpected(encoding.error());
      // An empty name set counts as missing. Otherwise a code counts only if its name is in the
      // program and absent from /CharSet, so .notdef and names the program lacks are passed over.
      missing =
          names.empty() || std::ranges::any_of(use.unique_shown_bytes, [&](std::uint8_t code) {
            const auto name = type1_code_glyph_name(*encoding, program_encoding, code);
            return name != kNotdef && names.contains(name) && !listed.contains(name);
          });
    } else {
      const auto type1c = embedded_cff_program(font.parts, "Type1C");
      if (!type1c) return std::unexpected(type1c.error());
      if (*type1c != nullptr) {
        const ParsedCffProgram& parsed = *(*type1c)->parsed();
        const auto encoding = cached_simple_font_encoding(streams, *font.parts.dictionary);
        if (!encoding) return std::unexpected(encoding.error());
        missing = std::ranges::any_of(use.unique_shown_bytes, [&](std::uint8_t code) {
          const auto glyph = type1c_code_glyph(*encoding, parsed, code);
          // No glyph, or a glyph id beyond the program's name table, is not held against the
          // /CharSet.
          if (!glyph || *glyph >= parsed.glyph_names.size()) return false;
          const auto& program_name = parsed.glyph_names[*glyph];
          return program_name && *program_name != kNotdef && !listed.contains(*program_name);
        });
      }
    }
    if (missing) {
      const auto finding =
          font_failure(use.object_id, use.description,
                       "has a rendered Type1 glyph absent from its descriptor /CharSet");
      findings.invalid_type1_subset_charsets.push_back(finding);
      findings.invalid_type1_subset_charsets_pdfa2.push_back(finding);
    }
  }
  return {};
}

// Yields the descendant CIDFont, its subtype and the /CIDSet bytes only for a CIDFontType0 or
// CIDFontType2 subset whose descriptor has a /CIDSet. Every other case gives none, and the font is
// not checked.
PdfResult<std::optional<Scanner::SubsetCidSet>> Scanner::subset_cid_set(WalkedFont& font) {
  using Result = std::optional<SubsetCidSet>;
  const auto cid_font = descendant(font);
  if (!cid_font) return std::unexpected(cid_font.error());
  if (*cid_font == nullptr) return Result();
  const PdfDictionary& dictionary = *(*cid_font)->dictionary;
  const auto subtype = resolved_name(document, dictionary, "Subtype", limits);
  if (!subtype) return std::unexpected(subtype.error());
  if (*subtype != "CIDFontType0" && *subtype != "CIDFontType2") return Result();
  // The subset tag is read from the CIDFont's own /BaseFont, not from the Type0 font's.
  const auto subset = has_subset_name(document, dictionary, limits);
  if (!subset) return std::unexpected(subset.error());
  if (!*subset) return Result();
  const auto cid_set = descriptor_file(**cid_font, "CIDSet");
  if (!cid_set) return std::unexpected(cid_set.error());
  if (!*cid_set) return Result();
  auto bytes = cached_font_stream(*(*cid_set)->value, *(*cid_set)->stream);
  if (!bytes) return std::unexpected(bytes.error());
  return Result(SubsetCidSet{*cid_font, **subtype, std::move(*bytes)});
}

PdfResult<void> Scanner::inspect_cid_subset_sets() {
  for (auto& font : fonts) {
    const FontUse& use = *font.use;
    if (use.subtype != "Type0") continue;
    const auto set = subset_cid_set(font);
    if (!set) return std::unexpected(set.error());
    if (!*set) continue;
    // The lambda is true for a CID whose bit is clear or lies past the end of the /CIDSet bytes.
    const auto unset = [&](std::uint16_t cid) { return !cid_set_contains(*(*set)->bytes, cid); };
    // The CIDs that visible text renders (.notdef aside), and every CID the program holds,
    // rendered or not: a glyph kept only as a part of a composite glyph too.
    const bool rendered_unset = use.visible && use.has_shown_bytes() && use.rendered_cids &&
                                std::ranges::any_of(*use.rendered_cids, [&](std::uint16_t cid) {
                                  return cid != 0 && unset(cid);
                                });
    const auto program = cid_font_program_cids(*(*set)->cid_font, (*set)->subtype);
    if (!program) return std::unexpected(program.error());
    // A program whose CIDs cannot be determined (none) gives no program finding.
    const bool program_unset = *program && std::ranges::any_of(**program, unset);
    // PDF/A asks both of one /CIDSet: a font breaking both is one finding, the rendered one.
    if (rendered_unset) {
      findings.invalid_cid_subset_cidsets.push_back(font_failure(
          use.object_id, use.description, "has a rendered CID absent from its descriptor /CIDSet"));
    }
    if (program_unset) {
      const auto finding =
          font_failure(use.object_id, use.description,
                       "does not identify every CID present in its embedded font program");
      // A font that breaks both rules gets only the rendered entry in the general list, but the
      // program finding still goes to the PDF/UA-1 list.
      if (!rendered_unset) findings.invalid_cid_subset_cidsets.push_back(finding);
      findings.invalid_cid_subset_cidsets_pdfua1.push_back(finding);
    }
  }
  return {};
}

// Collects the CIDs the embedded program holds. For CIDFontType0 these are the CFF program's CIDs.
// For CIDFontType2 they are the CIDs whose glyph through /CIDToGIDMap is nonzero, present and has
// outlines. None means the set could not be determined, and the program check is skipped.
PdfResult<std::optional<std::set<std::uint16_t>>> Scanner::cid_font_program_cids(
    FontParts& cid_font, std::string_view subtype) {
  using Result = std::optional<std::set<std::uint16_t>>;
  std::set<std::uint16_t> cids;
  if (subtype == "CIDFontType0") {
    const auto program = embedded_cff_program(cid_font, "CIDFontType0C");
    if (!program) return std::unexpected(program.error());
    if (*program == nullptr) return Result();
    const auto program_cids = (*program)->parsed()->cids();
    return Result(std::set<std::uint16_t>(program_cids.begin(), program_cids.end()));
  }
  if (subtype != "CIDFontType2") return Result();
  const auto loaded = embedded_truetype_program(cid_font);
  if (!loaded) return std::unexpected(loaded.error());
  if (*loaded == nullptr) return Result();
  const RawTrueType& program = *(*loaded)->view;
  const auto* map_entry = cid_font.dictionary->find("CIDToGIDMap");
  // Without a /CIDToGIDMap entry no set is built, so there is no program finding.
  if (map_entry == nullptr) return Result();
  const auto map = resolve_cid_to_gid_map(streams, *map_entry);
  if (!map) return std::unexpected(map.error());
  if (map->is_unavailable() || !program.has_glyph_locations()) return Result();
  // An absent glyph count gives an empty set, so no CID can be reported as unset.
  if (!program.glyph_count) return Result(std::move(cids));
  const auto held = [&](std::uint16_t glyph) {
    return glyph != 0 && program.glyph_is_present(glyph) && program.glyph_has_outlines(glyph);
  };
  if (map->is_identity()) {
    // With an identity map the CID equals the glyph id, so only CIDs below the glyph count can
    // hold glyphs: 300 glyphs means CIDs 1 to 299 are checked. The cap at 65536 keeps the uint16
    // casts exact.
    const std::uint32_t end = std::min<std::uint32_t>(*program.glyph_count, 65536);
    for (std::uint32_t cid = 1; cid < end; ++cid) {
      if (held(static_cast<std::uint16_t>(cid))) cids.insert(static_cast<std::uint16_t>(cid));
    }
    return Result(std::move(cids));
  }
  // The 32-bit counter lets the loop stop after 0xFFFF without wrapping, and CID 0 is skipped as
  // .notdef.
  for (std::uint32_t cid = 1; cid <= 0xFFFF; ++cid) {
    const auto glyph = map->glyph_for(static_cast<std::uint16_t>(cid));
    if (!glyph) break;  // the table ends here: later entries lie beyond it too
    if (held(*glyph)) cids.insert(static_cast<std::uint16_t>(cid));
  }
  return Result(std::move(cids));
}

}  // namespace vorn::font_embedding
