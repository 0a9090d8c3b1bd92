/*
 * Implements the readers of a Type 0 font's descendant, CIDSystemInfo, UseCMap and CIDToGIDMap,
 * the checks of one composite font (`Scanner::inspect_composite_font`), and the document-wide scan
 * of embedded CMap streams. Each reader resolves entries through object_resolution under
 * `max_reference_depth` and returns a PdfResult; callers return any error at once, so no later
 * step runs after a failed resolution. Embedded CMap programs are read through FontStreams, and
 * their largest CID is stored per stream, so the per-font check and the document scan share one
 * reading of the program. Findings go into `findings` lists, split by profile (general, PDF/A-1,
 * PDF/A-2, PDF/UA-1), and `record_type0_system_info` separates Registry/Ordering mismatches from
 * Supplement mismatches.
 */
#include "fonts/composite_fonts.hpp"

#include <fmt/format.h>

#include "document/object_resolution.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_inspection.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/predefined_cmaps.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// The largest CID a 16-bit value holds; `cmap_maximal_cid` applies no such bound, so larger values
// reach the comparisons below.
constexpr std::uint32_t kMaxCid = 65535;

// The largest CID of an embedded CMap stream, read once for the font checks and the scan.
PdfResult<std::optional<std::uint32_t>> stream_maximal_cid(FontStreams& streams,
                                                           const platform::PdfStream& stream,
                                                           std::string_view program) {
  // The value is stored under this stream and ParsedKind::CmapMaximalCid, not under `program`, so
  // callers must pass the decoded bytes of that same stream.
  const auto largest = streams.parsed<std::optional<std::uint32_t>>(
      &stream, ParsedKind::CmapMaximalCid,
      [&]() -> PdfResult<std::shared_ptr<const std::optional<std::uint32_t>>> {
        return std::make_shared<const std::optional<std::uint32_t>>(cmap_maximal_cid(program));
      });
  if (!largest) return std::unexpected(largest.error());
  // Copies the optional out of the shared value; none means the program has no cidchar, cidrange,
  // notdefchar or notdefrange entry.
  return **largest;
}

bool is_identity_cmap_name(std::string_view name) {
  return name == "Identity-H" || name == "Identity-V";
}

}  // namespace

// Identity returns the CID itself; a table reads two big-endian bytes, e.g. CID 3 reads bytes 6
// and 7, and 0x01 0x2C gives glyph 300.
std::optional<std::uint16_t> CidToGidMap::glyph_for(std::uint16_t cid) const {
  if (is_identity()) return cid;
  const auto* table = std::get_if<Table>(&value_);
  // Computed in size_t so CID 65535 gives offset 131070 without wrapping; the table then needs at
  // least 131072 bytes.
  const std::size_t offset = std::size_t{cid} * 2;
  // Unavailable leaves `table` null; a null shared pointer or a table too short for this entry
  // also gives none rather than a partial read.
  if (table == nullptr || *table == nullptr || (*table)->size() < offset + 2) return std::nullopt;
  const std::string& bytes = **table;
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[offset]) << 8) |
                                    static_cast<std::uint8_t>(bytes[offset + 1]));
}

PdfResult<const PdfDictionary*> first_descendant_dictionary(const ReaderDocument& document,
                                                            const PdfDictionary& font,
                                                            const SafetyLimits& limits) {
  // An error while resolving is returned, but a missing, non-array or empty /DescendantFonts is no
  // error: it yields nullptr, which callers read as no CIDFont.
  const auto descendants = object_resolution::resolved_entry(document, font, "DescendantFonts",
                                                             limits.max_reference_depth);
  if (!descendants) return std::unexpected(descendants.error());
  if (*descendants == nullptr || (*descendants)->as_array() == nullptr ||
      (*descendants)->as_array()->empty()) {
    return nullptr;
  }
  // Only the first element is resolved; any further descendants are never looked at.
  const auto first = object_resolution::resolve_optional(
      document, (*descendants)->as_array()->front(), limits.max_reference_depth);
  if (!first) return std::unexpected(first.error());
  // A first element that is null or not a dictionary also yields nullptr.
  return *first != nullptr ? (*first)->as_dictionary() : nullptr;
}

PdfResult<std::optional<CidSystemInfo>> cid_system_info(const ReaderDocument& document,
                                                        const PdfDictionary& dictionary,
                                                        const SafetyLimits& limits) {
  const auto info = object_resolution::resolved_entry(document, dictionary, "CIDSystemInfo",
                                                      limits.max_reference_depth);
  if (!info) return std::unexpected(info.error());
  const PdfDictionary* entries = *info != nullptr ? (*info)->as_dictionary() : nullptr;
  // A missing or non-dictionary /CIDSystemInfo gives the same empty result as a missing Registry
  // or Ordering, and `record_type0_system_info` treats it as incompatible.
  if (entries == nullptr) return std::optional<CidSystemInfo>();
  auto registry = resolved_string(document, *entries, "Registry", limits);
  if (!registry) return std::unexpected(registry.error());
  auto ordering = resolved_string(document, *entries, "Ordering", limits);
  if (!ordering) return std::unexpected(ordering.error());
  // Both strings are resolved before this test, so an error in /Ordering is reported even when
  // /Registry is absent.
  if (!*registry || !*ordering) return std::optional<CidSystemInfo>();
  std::optional<std::int64_t> supplement;
  // An absent /Supplement, or one that `resolved_integer` gives no integer for, leaves
  // `supplement` empty, which fails the Supplement comparison later.
  if (const auto* value = entries->find("Supplement")) {
    const auto read = resolved_integer(document, *value, limits);
    if (!read) return std::unexpected(read.error());
    supplement = *read;
  }
  return std::optional<CidSystemInfo>(
      CidSystemInfo{std::move(**registry), std::move(**ordering), supplement});
}

PdfResult<std::optional<std::string>> resolved_cmap_reference_name(const ReaderDocument& document,
                                                                   const PdfDictionary& cmap,
                                                                   const SafetyLimits& limits) {
  const auto base =
      object_resolution::resolved_entry(document, cmap, "UseCMap", limits.max_reference_depth);
  if (!base) return std::unexpected(base.error());
  if (*base == nullptr) return std::optional<std::string>();
  // A name is taken as is; a dictionary or a stream's dictionary gives its /CMapName; any other
  // type gives none.
  if (const std::string* name = (*base)->as_name()) return std::optional<std::string>(*name);
  if (const PdfDictionary* dictionary = object_resolution::dictionary_based(**base)) {
    return resolved_name(document, *dictionary, "CMapName", limits);
  }
  return std::optional<std::string>();
}

PdfResult<bool> valid_cid_to_gid_map(const ReaderDocument& document, const PdfObject& value,
                                     const SafetyLimits& limits) {
  const auto resolved =
      object_resolution::resolve_optional(document, value, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  // A missing or null value is invalid; only the name Identity or any stream passes, so a name
  // such as /Foo fails.
  if (*resolved == nullptr) return false;
  const std::string* name = (*resolved)->as_name();
  return (name != nullptr && *name == "Identity") || (*resolved)->as_stream() != nullptr;
}

PdfResult<CidToGidMap> resolve_cid_to_gid_map(FontStreams& streams, const PdfObject& value) {
  const auto resolved = object_resolution::resolve_optional(streams.document, value,
                                                            streams.limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  // Unlike `valid_cid_to_gid_map`, a missing value or a wrong type yields Unavailable here; only
  // stream decoding can fail.
  if (*resolved == nullptr) return CidToGidMap::unavailable();
  if (const std::string* name = (*resolved)->as_name(); name != nullptr && *name == "Identity") {
    return CidToGidMap::identity();
  }
  const auto* stream = (*resolved)->as_stream();
  if (stream == nullptr) return CidToGidMap::unavailable();
  auto bytes = streams.bytes(*stream);
  if (!bytes) return std::unexpected(bytes.error());
  return CidToGidMap::table(std::move(*bytes));
}

PdfResult<std::vector<RuleFailure>> inspect_all_embedded_cmap_cids(FontStreams& streams) {
  std::vector<RuleFailure> findings;
  // The survey lists objects that carry /CMapName; each is checked again to be a stream that has
  // the key, and anything else is skipped.
  for (const PdfObjectId id : streams.document.survey().naming("CMapName")) {
    const PdfObject* object = streams.document.find(id);
    const auto* stream = object != nullptr ? object->as_stream() : nullptr;
    if (stream == nullptr || stream->dictionary.find("CMapName") == nullptr) continue;
    // A stream read by the font checks already is not decoded again.
    const auto program = streams.passing_bytes(*stream);
    if (!program) return std::unexpected(program.error());
    const auto largest = stream_maximal_cid(streams, *stream, **program);
    if (!largest) return std::unexpected(largest.error());
    // A program with no CID entry gives none and no finding.
    if (*largest && **largest > kMaxCid) {
      findings.push_back(font_failure(
          id,
          fmt::format("embedded CMap stream {} {}", id.object_number, id.generation),
          "contains a CID greater than 65,535"));
    }
  }
  return findings;
}

PdfResult<void> Scanner::inspect_composite_font(const PdfDictionary& font,
                                                std::optional<PdfObjectId> object_id,
                                                std::string_view description,
                                                std::int64_t rendering_mode) {
  // Every finding of this font carries the same object id and description.
  const auto add = [&](std::vector<RuleFailure>& list, std::string_view detail) {
    list.push_back(font_failure(object_id, description, detail));
  };
  const auto descendant = first_descendant_dictionary(document, font, limits);
  if (!descendant) return std::unexpected(descendant.error());
  const PdfDictionary* cid_font = *descendant;

  if (cid_font != nullptr) {
    const auto base_font = resolved_name(document, *cid_font, "BaseFont", limits);
    if (!base_font) return std::unexpected(base_font.error());
    // The CIDSet test runs only for a /BaseFont name that `is_subset_font_name` accepts; an absent
    // name skips it.
    if (*base_font && is_subset_font_name(**base_font)) {
      const auto descriptor = font_descriptor_dictionary(document, *cid_font, limits);
      if (!descriptor) return std::unexpected(descriptor.error());
      bool has_cid_set = false;
      if (*descriptor != nullptr) {
        const auto cid_set = object_resolution::resolved_entry(document, **descriptor, "CIDSet",
                                                               limits.max_reference_depth);
        if (!cid_set) return std::unexpected(cid_set.error());
        // A /CIDSet that resolves to anything but a stream counts as missing, as does a missing
        // descriptor.
        has_cid_set = *cid_set != nullptr && (*cid_set)->as_stream() != nullptr;
      }
      if (!has_cid_set)
        add(findings.missing_cid_subset_cidsets,
            "has a CIDFont subset without a descriptor /CIDSet stream");
    }
    const auto subtype = resolved_name(document, *cid_font, "Subtype", limits);
    if (!subtype) return std::unexpected(subtype.error());
    // Compares the optional to the literal, so an absent /Subtype is simply not CIDFontType2.
    if (*subtype == "CIDFontType2") {
      const auto embedded = font_is_embedded(streams, *cid_font);
      if (!embedded) return std::unexpected(embedded.error());
      if (*embedded) {
        bool valid = false;
        if (const auto* map = cid_font->find("CIDToGIDMap")) {
          const auto checked = valid_cid_to_gid_map(document, *map, limits);
          if (!checked) return std::unexpected(checked.error());
          valid = *checked;
        }
        // The PDF/A-2 list always gets the finding; the general list only when the text rendering
        // mode is not 3 (invisible).
        if (!valid) {
          constexpr std::string_view kDetail =
              "has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap";
          add(findings.invalid_cid_to_gid_maps_pdfa2, kDetail);
          if (rendering_mode != 3) add(findings.invalid_cid_to_gid_maps, kDetail);
        }
      }
    }
  }

  const auto* encoding_entry = font.find("Encoding");
  // Without /Encoding none of the CMap checks below apply.
  if (encoding_entry == nullptr) return {};
  const auto encoding =
      object_resolution::resolve_optional(document, *encoding_entry, limits.max_reference_depth);
  if (!encoding) return std::unexpected(encoding.error());
  const std::string* encoding_name = *encoding != nullptr ? (*encoding)->as_name() : nullptr;
  if (encoding_name != nullptr && is_identity_cmap_name(*encoding_name)) return {};
  const auto* cmap_stream = *encoding != nullptr ? (*encoding)->as_stream() : nullptr;
  // The encoding is a name or some other non-stream: PDF/A-1 always reports it, the general list
  // unless it is a name in the PDF/A-2/3 predefined set.
  if (cmap_stream == nullptr) {
    constexpr std::string_view kDetail = "uses a non-Identity CMap that is not embedded";
    add(findings.unembedded_cmaps_pdfa1, kDetail);
    if (encoding_name == nullptr || !is_pdfa_2_3_predefined_cmap(*encoding_name))
      add(findings.unembedded_cmaps, kDetail);
    if (cid_font != nullptr && encoding_name != nullptr) {
      // For a predefined CMap whose text is available, the font's CIDSystemInfo is compared with
      // the Registry, Ordering and Supplement written in that text.
      if (const auto text = predefined_cmaps::get(*encoding_name)) {
        const auto font_info = cid_system_info(document, *cid_font, limits);
        if (!font_info) return std::unexpected(font_info.error());
        record_type0_system_info(object_id, description, *font_info, cmap_bytes_system_info(*text));
      }
    }
    return {};
  }

  const PdfDictionary& cmap = cmap_stream->dictionary;
  const auto cmap_name = resolved_name(document, cmap, "CMapName", limits);
  if (!cmap_name) return std::unexpected(cmap_name.error());
  // An embedded stream named Identity-H or Identity-V is treated like the Identity encodings and
  // not checked further.
  if (*cmap_name && is_identity_cmap_name(**cmap_name)) return {};
  // The system info comparison needs a descendant; without one the remaining stream checks still
  // run.
  if (cid_font != nullptr) {
    const auto font_info = cid_system_info(document, *cid_font, limits);
    if (!font_info) return std::unexpected(font_info.error());
    const auto cmap_info = cid_system_info(document, cmap, limits);
    if (!cmap_info) return std::unexpected(cmap_info.error());
    record_type0_system_info(object_id, description, *font_info, *cmap_info);
  }
  std::int64_t dictionary_wmode = 0;
  if (const auto* value = cmap.find("WMode")) {
    const auto read = resolved_integer(document, *value, limits);
    if (!read) return std::unexpected(read.error());
    // A /WMode that is not an integer counts as 0, the same as an absent one.
    dictionary_wmode = read->value_or(0);
  }
  const auto decoded = streams.bytes(*cmap_stream);
  if (!decoded) return std::unexpected(decoded.error());
  const std::string_view program = **decoded;

  const auto reference = resolved_cmap_reference_name(document, cmap, limits);
  if (!reference) return std::unexpected(reference.error());
  const auto usecmap = cmap_usecmap_name(program);
  // A dictionary /UseCMap and a program usecmap outside the predefined set together give a single
  // finding.
  if ((*reference && !is_pdfa_2_3_predefined_cmap(**reference)) ||
      (usecmap && !is_pdfa_2_3_predefined_cmap(*usecmap))) {
    add(findings.invalid_cmap_references,
        "references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set");
  }
  const auto largest = stream_maximal_cid(streams, *cmap_stream, program);
  if (!largest) return std::unexpected(largest.error());
  if (*largest && **largest > kMaxCid) {
    add(findings.invalid_cmap_cids, "uses an embedded CMap with a CID greater than 65,535");
  }
  // A program without /WMode counts as 0; e.g. program /WMode 1 with no dictionary /WMode reports
  // "has embedded CMap WMode 1 but dictionary /WMode 0".
  const std::int64_t program_wmode = cmap_content_wmode(program).value_or(0);
  if (program_wmode != dictionary_wmode) {
    add(findings.invalid_cmap_wmodes,
        fmt::format("has embedded CMap WMode {} but dictionary /WMode {}", program_wmode,
                    dictionary_wmode));
  }
  return {};
}

void Scanner::record_type0_system_info(std::optional<PdfObjectId> object_id,
                                       std::string_view description,
                                       const std::optional<CidSystemInfo>& font_info,
                                       const std::optional<CidSystemInfo>& cmap_info) {
  constexpr std::string_view kSupplementDetail =
      "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont and "
      "CMap";
  // Missing info on either side counts as a Registry/Ordering mismatch and fills all three lists;
  // returning here keeps a Supplement finding from being added twice.
  if (!font_info || !cmap_info || font_info->registry != cmap_info->registry ||
      font_info->ordering != cmap_info->ordering) {
    findings.incompatible_type0_system_info.push_back(font_failure(
        object_id, description,
        "has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap"));
    findings.incompatible_type0_system_info_pdfa2.push_back(
        font_failure(object_id, description, kSupplementDetail));
    findings.incompatible_type0_system_info_pdfua1.push_back(
        font_failure(object_id, description, kSupplementDetail));
    return;
  }
  // The CMap's Supplement must be at least the font's: font 2 with CMap 1 fails, font 1 with CMap
  // 2 passes; a missing Supplement on either side fails.
  if (!(font_info->supplement && cmap_info->supplement &&
        *cmap_info->supplement >= *font_info->supplement)) {
    findings.incompatible_type0_system_info_pdfa2.push_back(
        font_failure(object_id, description, kSupplementDetail));
    findings.incompatible_type0_system_info_pdfua1.push_back(
        font_failure(object_id, description, kSupplementDetail));
  }
}

}  // namespace vorn::font_embedding
