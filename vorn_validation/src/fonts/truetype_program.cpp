#include "fonts/truetype_program.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/big_endian.hpp"
#include "base/utf8.hpp"
#include "document/font_encodings.hpp"
#include "document/object_resolution.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_inspection.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/unicode_maps.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// Big-endian readers that answer none past the end of `bytes`.
std::optional<std::uint16_t> u16(std::string_view bytes, std::uint64_t at) {
  const auto value = big_endian::checked_at(bytes, at, 2);
  return value ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*value)) : std::nullopt;
}
std::optional<std::uint32_t> u32(std::string_view bytes, std::uint64_t at) {
  const auto value = big_endian::checked_at(bytes, at, 4);
  return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

std::optional<std::uint16_t> glyph(std::uint32_t id) {
  if (id == 0 || id > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(id);
}

std::optional<std::uint16_t> format2(std::string_view cmap, std::uint32_t s,
                                     std::uint32_t code_point) {
  if (code_point > 0xFFFF) return std::nullopt;
  std::uint32_t key = 0;
  if (code_point >= 0x100) {
    const auto entry = u16(cmap, std::uint64_t{s} + 6 + 2 * (code_point >> 8));
    if (!entry) return std::nullopt;
    key = *entry & 0xFFF8U;
  }
  const std::uint64_t subheader = std::uint64_t{s} + 518 + key;
  const auto first_code = u16(cmap, subheader);
  const auto entry_count = u16(cmap, subheader + 2);
  const auto id_delta = u16(cmap, subheader + 4);
  const auto id_range_offset = u16(cmap, subheader + 6);
  if (!first_code || !entry_count || !id_delta || !id_range_offset) return std::nullopt;
  if (std::uint32_t{*first_code} + *entry_count > 0xFFFF) return std::nullopt;
  const std::uint32_t c = code_point & 0xFF;
  if (c < *first_code || c >= std::uint32_t{*first_code} + *entry_count) return std::nullopt;
  const auto entry = u16(cmap, subheader + 6 + *id_range_offset + 2 * (c - *first_code));
  if (!entry || *entry == 0) return std::nullopt;
  return glyph((*entry + *id_delta) & 0xFFFFU);
}

std::optional<std::uint16_t> format4(std::string_view cmap, std::uint64_t s,
                                     std::uint32_t code_point) {
  if (code_point > 0xFFFF) return std::nullopt;
  const auto seg_count_x2 = u16(cmap, s + 6);
  if (!seg_count_x2) return std::nullopt;
  const std::uint32_t segments = *seg_count_x2 / 2;
  const std::uint64_t ends = s + 14;
  const std::uint64_t starts = ends + 2 * std::uint64_t{segments} + 2;
  const std::uint64_t deltas = starts + 2 * std::uint64_t{segments};
  const std::uint64_t range_offsets = deltas + 2 * std::uint64_t{segments};
  for (std::uint32_t i = 0; i < segments; ++i) {
    const auto end = u16(cmap, ends + 2 * i);
    if (!end) return std::nullopt;
    if (*end < code_point) continue;
    const auto start = u16(cmap, starts + 2 * i);
    const auto delta = u16(cmap, deltas + 2 * i);
    const auto range_offset = u16(cmap, range_offsets + 2 * i);
    if (!start || !delta || !range_offset || *start > code_point) return std::nullopt;
    if (*range_offset == 0) return glyph((code_point + *delta) & 0xFFFFU);
    const auto entry = u16(cmap, range_offsets + 2 * i + *range_offset + 2 * (code_point - *start));
    if (!entry || *entry == 0) return std::nullopt;
    return glyph((*entry + *delta) & 0xFFFFU);
  }
  return std::nullopt;
}

std::optional<std::uint16_t> groups(std::string_view cmap, std::uint64_t s,
                                    std::uint32_t code_point, bool constant) {
  const auto count = u32(cmap, s + 12);
  if (!count) return std::nullopt;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t group = s + 16 + 12 * i;
    const auto start = u32(cmap, group);
    const auto end = u32(cmap, group + 4);
    const auto first = u32(cmap, group + 8);
    if (!start || !end || !first) return std::nullopt;
    if (code_point < *start || code_point > *end) continue;
    if (constant) return glyph(*first);
    const std::uint64_t id = std::uint64_t{*first} + (code_point - *start);
    return id > 0xFFFF ? std::nullopt : glyph(static_cast<std::uint32_t>(id));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> sfnt_table(std::string_view program, std::string_view tag) {
  const auto tables = u16(program, 4);
  if (!tables || 12 + 16 * std::uint64_t{*tables} > program.size()) return std::nullopt;
  for (std::uint32_t i = 0; i < *tables; ++i) {
    const std::uint64_t record = 12 + 16 * std::uint64_t{i};
    if (program.substr(record, 4) != tag) continue;
    const auto offset = u32(program, record + 8);
    const auto length = u32(program, record + 12);
    if (!offset || !length || std::uint64_t{*offset} + *length > program.size())
      return std::nullopt;
    return program.substr(*offset, *length);
  }
  return std::nullopt;
}

std::optional<std::uint16_t> cmap_glyph_index(std::string_view cmap, std::uint32_t offset,
                                              std::uint32_t code_point) {
  if (offset == 0 || offset >= cmap.size()) return std::nullopt;
  const auto format = u16(cmap, offset);
  if (!format) return std::nullopt;
  const std::uint64_t s = offset;
  switch (*format) {
    case 0: {
      if (code_point > 0xFF || s + 6 + code_point >= cmap.size()) return std::nullopt;
      return glyph(static_cast<std::uint8_t>(cmap[s + 6 + code_point]));
    }
    case 2: return format2(cmap, offset, code_point);
    case 4: return format4(cmap, s, code_point);
    case 6: {
      const auto first = u16(cmap, s + 6);
      const auto count = u16(cmap, s + 8);
      if (!first || !count || code_point < *first || code_point >= std::uint32_t{*first} + *count)
        return std::nullopt;
      const auto entry = u16(cmap, s + 10 + 2 * std::uint64_t{code_point - *first});
      return entry ? glyph(*entry) : std::nullopt;
    }
    case 10: {
      const auto first = u32(cmap, s + 12);
      const auto count = u32(cmap, s + 16);
      if (!first || !count || code_point < *first || code_point - *first >= *count)
        return std::nullopt;
      const auto entry = u16(cmap, s + 20 + 2 * std::uint64_t{code_point - *first});
      return entry ? glyph(*entry) : std::nullopt;
    }
    case 12: return groups(cmap, s, code_point, false);
    case 13: return groups(cmap, s, code_point, true);
    default: return std::nullopt;
  }
}

bool has_sfnt_tag(std::string_view program) {
  if (program.size() < 12) return false;
  const auto tag = program.substr(0, 4);
  return tag == std::string_view("\x00\x01\x00\x00", 4) || tag == "true" || tag == "OTTO";
}

bool is_sfnt_program(std::string_view program) {
  return has_sfnt_tag(program) && sfnt_table(program, "head") && sfnt_table(program, "hhea") &&
         sfnt_table(program, "maxp");
}

std::optional<RawTrueType> RawTrueType::parse(std::string_view program) {
  if (!has_sfnt_tag(program)) return std::nullopt;
  RawTrueType font;
  if (const auto cmap = sfnt_table(program, "cmap"); cmap && cmap->size() >= 4) {
    const auto records = u16(*cmap, 2);
    if (records && 4 + 8 * std::uint64_t{*records} <= cmap->size()) font.cmap = cmap;
  }
  font.hmtx = sfnt_table(program, "hmtx");
  if (const auto hhea = sfnt_table(program, "hhea"); hhea && hhea->size() >= 36) {
    if (const auto value = u16(*hhea, 34); value && *value != 0) font.number_of_h_metrics = value;
  }
  const auto head = sfnt_table(program, "head");
  if (head && head->size() >= 20) {
    if (const auto value = u16(*head, 18); value && *value != 0) font.units_per_em = value;
  }
  if (const auto maxp = sfnt_table(program, "maxp"); maxp && maxp->size() >= 6) {
    font.glyph_count = *u16(*maxp, 4);
  } else if (const auto loca = sfnt_table(program, "loca"); head && head->size() >= 52 && loca) {
    const auto format = *u16(*head, 50);
    const std::size_t entry = format == 0 ? 2 : format == 1 ? 4 : 0;
    if (entry != 0 && loca->size() % entry == 0 && loca->size() >= entry)
      font.glyph_count = loca->size() / entry - 1;
  }
  if (!font.glyph_count && font.number_of_h_metrics && font.hmtx) {
    const std::uint64_t n = *font.number_of_h_metrics;
    const std::uint64_t length = font.hmtx->size();
    if (length % 2 == 0 && length >= 4 * n)
      font.glyph_count = static_cast<std::uint32_t>(n + (length - 4 * n) / 2);
  }
  return font;
}

std::size_t RawTrueType::encoding_record_count() const { return cmap ? *u16(*cmap, 2) : 0; }

RawTrueType::EncodingRecord RawTrueType::encoding_record(std::size_t index) const {
  const std::uint64_t at = 4 + 8 * std::uint64_t{index};
  return {*u16(*cmap, at), *u16(*cmap, at + 2), *u32(*cmap, at + 4)};
}

std::optional<std::uint16_t> RawTrueType::glyph_index(std::uint32_t character) const {
  for (std::size_t i = 0; i < encoding_record_count(); ++i) {
    const auto record = encoding_record(i);
    if (record.platform > 3 || record.platform == 2 ||
        (record.platform == 3 && record.encoding == 0))
      continue;
    if (const auto found = cmap_glyph_index(*cmap, record.offset, character)) return found;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> RawTrueType::glyph_index_for_symbolic_byte(std::uint8_t byte) const {
  for (std::size_t i = 0; i < encoding_record_count(); ++i) {
    const auto record = encoding_record(i);
    if (record.platform == 3 && record.encoding == 0) {
      if (const auto found = cmap_glyph_index(*cmap, record.offset, 0xF000U + byte)) return found;
    }
    if (const auto found = cmap_glyph_index(*cmap, record.offset, byte)) return found;
  }
  return std::nullopt;
}

bool RawTrueType::glyph_is_present(std::uint16_t glyph_id) const {
  return glyph_count && glyph_id < *glyph_count;
}

std::optional<std::uint16_t> RawTrueType::glyph_hor_advance(std::uint16_t glyph_id) const {
  if (!glyph_is_present(glyph_id) || !number_of_h_metrics || !hmtx) return std::nullopt;
  const std::uint32_t index = std::min<std::uint32_t>(glyph_id, *number_of_h_metrics - 1U);
  return u16(*hmtx, 4 * std::uint64_t{index});
}

PdfResult<bool> differences_are_unicode_compliant(const ReaderDocument& document,
                                                  const PdfDictionary& font,
                                                  const PdfDictionary& encoding,
                                                  const SafetyLimits& limits) {
  const auto depth = limits.max_reference_depth;
  const auto* entry = encoding.find("Differences");
  if (entry == nullptr) return true;
  const auto differences = object_resolution::resolve_optional(document, *entry, depth);
  if (!differences) return std::unexpected(differences.error());
  if (*differences == nullptr || (*differences)->is_null()) return true;
  const auto* items = (*differences)->as_array();
  if (items == nullptr || items->empty()) return false;
  bool any_name = false;
  for (const auto& item : *items) {
    const auto code = resolved_integer(document, item, limits);
    if (!code) return std::unexpected(code.error());
    if (*code) continue;
    const auto resolved = object_resolution::resolve_optional(document, item, depth);
    if (!resolved) return std::unexpected(resolved.error());
    const std::string* name = *resolved != nullptr ? (*resolved)->as_name() : nullptr;
    if (name == nullptr) return false;
    any_name = true;
    bool known = *name == ".notdef" || (utf8::is_well_formed(*name) && is_symbol_glyph_name(*name));
    using font_encodings::PredefinedEncoding;
    for (const auto table : {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman,
                             PredefinedEncoding::MacExpert, PredefinedEncoding::WinAnsi}) {
      for (int code_value = 0; code_value < 256 && !known; ++code_value) {
        known = font_encodings::glyph_name(table, static_cast<std::uint8_t>(code_value)) == *name;
      }
    }
    if (!known) return false;
  }
  if (!any_name) return false;

  const auto descriptor = font_descriptor_dictionary(document, font, limits);
  if (!descriptor) return std::unexpected(descriptor.error());
  if (*descriptor == nullptr) return true;
  const auto file = resolved_stream_entry(document, **descriptor, "FontFile2", limits);
  if (!file) return std::unexpected(file.error());
  if (!*file) return true;
  const auto bytes = decode_font_stream(document, *(*file)->stream, limits);
  if (!bytes) return std::unexpected(bytes.error());
  const auto program = RawTrueType::parse(*bytes);
  if (!program) return false;
  for (std::size_t i = 0; i < program->encoding_record_count(); ++i) {
    const auto record = program->encoding_record(i);
    if (record.platform == 3 && record.encoding == 1) return true;
  }
  return false;
}

PdfResult<TrueTypeEncoding> truetype_encoding(const ReaderDocument& document,
                                              const PdfDictionary& font,
                                              const SafetyLimits& limits) {
  TrueTypeEncoding result;
  const auto* entry = font.find("Encoding");
  if (entry == nullptr) return result;
  const auto encoding =
      object_resolution::resolve_optional(document, *entry, limits.max_reference_depth);
  if (!encoding) return std::unexpected(encoding.error());
  if (*encoding == nullptr) return result;
  if (const std::string* name = (*encoding)->as_name()) {
    result.name = *name;
    return result;
  }
  const PdfDictionary* dictionary = (*encoding)->as_dictionary();
  if (dictionary == nullptr) return result;
  auto base = resolved_name(document, *dictionary, "BaseEncoding", limits);
  if (!base) return std::unexpected(base.error());
  result.name = std::move(*base);
  if (const auto* differences = dictionary->find("Differences")) {
    const auto resolved =
        object_resolution::resolve_optional(document, *differences, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    result.has_differences = *resolved != nullptr && !(*resolved)->is_null();
  }
  const auto compliant = differences_are_unicode_compliant(document, font, *dictionary, limits);
  if (!compliant) return std::unexpected(compliant.error());
  result.differences_unicode_compliant = *compliant;
  return result;
}

PdfResult<std::optional<CmapSummary>> truetype_cmap_summary(const ReaderDocument& document,
                                                            const PdfDictionary* descriptor,
                                                            const SafetyLimits& limits) {
  if (descriptor == nullptr) return std::optional<CmapSummary>();
  const auto file = resolved_stream_entry(document, *descriptor, "FontFile2", limits);
  if (!file) return std::unexpected(file.error());
  if (!*file) return std::optional<CmapSummary>();
  const auto bytes = decode_font_stream(document, *(*file)->stream, limits);
  if (!bytes) return std::unexpected(bytes.error());
  const auto program = RawTrueType::parse(*bytes);
  if (!program || !program->cmap) return std::optional<CmapSummary>();
  CmapSummary summary;
  summary.records = program->encoding_record_count();
  for (std::size_t i = 0; i < summary.records; ++i) {
    const auto record = program->encoding_record(i);
    summary.has_symbol = summary.has_symbol || (record.platform == 3 && record.encoding == 0);
    summary.has_unicode = summary.has_unicode || (record.platform == 3 && record.encoding == 1);
  }
  return std::optional<CmapSummary>(summary);
}

}  // namespace vorn::font_embedding

namespace vorn::font_embedding {

PdfResult<void> Scanner::inspect_truetype_font(const platform::PdfDictionary& font,
                                               std::optional<PdfObjectId> object_id,
                                               std::string_view description) {
  const auto add = [&](std::vector<RuleFailure>& list, std::string_view detail) {
    list.push_back(font_failure(object_id, description, detail));
  };
  const auto descriptor = font_descriptor_dictionary(document, font, limits);
  if (!descriptor) return std::unexpected(descriptor.error());
  bool symbolic = false;
  if (*descriptor != nullptr) {
    const auto flags = object_resolution::resolved_integer(document, **descriptor, "Flags",
                                                           limits.max_reference_depth);
    if (!flags) return std::unexpected(flags.error());
    symbolic = *flags && (**flags & 4) != 0;
  }
  const auto encoding = truetype_encoding(document, font, limits);
  if (!encoding) return std::unexpected(encoding.error());

  if (symbolic) {
    if (encoding->name)
      add(findings.invalid_symbolic_truetype_encodings, "is symbolic but specifies an /Encoding");
    const auto summary = truetype_cmap_summary(document, *descriptor, limits);
    if (!summary) return std::unexpected(summary.error());
    if (*summary && (*summary)->records != 1) {
      const auto detail =
          fmt::format("is symbolic but its embedded TrueType program contains {} cmap subtables",
                      (*summary)->records);
      add(findings.invalid_symbolic_truetype_cmaps, detail);
      if (!(*summary)->has_symbol) add(findings.invalid_symbolic_truetype_cmaps_pdfa2, detail);
    }
    return {};
  }

  const auto embedded = font_is_embedded(document, font, limits);
  if (!embedded) return std::unexpected(embedded.error());
  const auto summary = truetype_cmap_summary(document, *descriptor, limits);
  if (!summary) return std::unexpected(summary.error());
  if (*embedded && *summary) {
    const auto& cmaps = **summary;
    constexpr std::string_view kTemplate =
        "is non-symbolic but its embedded TrueType program has {} cmap subtables{}";
    if (!cmaps.has_symbol && cmaps.records == 0) {
      add(findings.invalid_nonsymbolic_truetype_cmaps,
          fmt::format(fmt::runtime(kTemplate), cmaps.records, " and no Microsoft Symbol cmap"));
    } else if (cmaps.has_symbol && cmaps.records == 1) {
      add(findings.invalid_nonsymbolic_truetype_cmaps,
          fmt::format(fmt::runtime(kTemplate), cmaps.records,
                      " including a Microsoft Symbol cmap"));
    }
  }
  constexpr std::string_view kPdfA =
      "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";
  constexpr std::string_view kPdfUa =
      "is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding mapping "
      "to the Adobe Glyph "
      "List and Microsoft Unicode cmap";
  if (encoding->name != "MacRomanEncoding" && encoding->name != "WinAnsiEncoding") {
    add(findings.invalid_nonsymbolic_truetype_encodings, kPdfA);
    add(findings.invalid_nonsymbolic_truetype_encodings_pdfa2, kPdfA);
    add(findings.invalid_nonsymbolic_truetype_encodings_pdfua1, kPdfUa);
    return {};
  }
  if (encoding->has_differences) {
    add(findings.invalid_nonsymbolic_truetype_encodings, kPdfA);
    if (!encoding->differences_unicode_compliant) {
      add(findings.invalid_nonsymbolic_truetype_encodings_pdfa2, kPdfA);
      add(findings.invalid_nonsymbolic_truetype_encodings_pdfua1, kPdfUa);
      return {};
    }
  }
  if (*embedded && (!*summary || !(*summary)->has_unicode)) {
    add(findings.invalid_nonsymbolic_truetype_encodings_pdfua1, kPdfUa);
  }
  return {};
}

}  // namespace vorn::font_embedding
