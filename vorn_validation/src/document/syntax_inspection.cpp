#include "document/syntax_inspection.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/pdf_bytes.hpp"
#include "base/saturating.hpp"
#include "document/object_limits.hpp"

namespace vorn::syntax {

namespace {

// The first object of a linearized file must start within this many bytes.
constexpr std::uint64_t kLinearizationWindow = 1024;
// Caps of the parse of a linearization dictionary.
constexpr std::uint64_t kLinearizationDepth = 128;
constexpr std::uint64_t kLinearizationNodes = 32768;

// "endobj" at `endobj` must have CR or LF directly before it and directly after its six
// letters.
bool endobj_well_spaced(std::string_view bytes, std::uint64_t endobj) {
  if (endobj == 0 || endobj > bytes.size() || !pdf_bytes::is_eol(bytes[endobj - 1])) return false;
  const auto after = saturating_add(endobj, 6);
  return after < bytes.size() && pdf_bytes::is_eol(bytes[after]);
}

// An object whose header the raw scan did not index: its header layout is checked here, and
// its value is parsed afresh. Such values can overlap (objects written on one line, each
// holding an unclosed string or array that runs over the next ones), so the parses share
// `parse_budget`, as the raw scan's own parses do: once it is spent, a value counts as
// unreadable, exactly as one beyond the node limit.
void inspect_unindexed_object(const platform::ReaderDocument& document, PdfObjectId id,
                              std::uint64_t position, const RawScanIndex& raw_scan,
                              std::string_view bytes, const SafetyLimits& limits,
                              const PositionMap& positions, std::uint64_t& parse_budget,
                              SyntaxSummary& summary) {
  RawParser parser(bytes, position, limits.max_reference_depth, limits.max_object_count);
  // The header's line must start where its number does, wherever the offset pointed before it.
  parser.skip_space_and_comments();
  if (!read_indirect_object_header(parser, parser.position))
    summary.has_invalid_indirect_object_syntax = true;

  std::optional<RawFindings> findings;
  if (parse_budget > 0) {
    parser.skip_space_and_comments();
    const auto start = parser.position;
    findings = judge_raw_value(parser);
    const auto spent = parser.position > start ? parser.position - start : 0;
    parse_budget = parse_budget > spent ? parse_budget - spent : 0;
  }

  std::uint64_t search_from = parser.position;
  if (const auto* object = document.find(id)) {
    if (const auto* stream = object->as_stream(); stream != nullptr && stream->data_offset)
      search_from = saturating_add(positions.to_input(*stream->data_offset), stream->data().size());
  }
  const auto endobj = raw_scan.keyword_positions.next_endobj(search_from);
  if (!endobj || !endobj_well_spaced(bytes, *endobj))
    summary.has_invalid_indirect_object_syntax = true;
  if (findings) collect_value_findings(*findings, id, summary);
}

}  // namespace

bool first_indirect_dictionary(std::string_view bytes, std::uint64_t start) {
  const std::uint64_t n = bytes.size();
  const std::uint64_t window = std::min(n, kLinearizationWindow);
  std::uint64_t position = start;
  while (true) {
    position = pdf_bytes::skip_space_and_comments(bytes.substr(0, window), position);
    if (position >= window || !pdf_bytes::is_digit(bytes[position])) return false;
    const auto object_start = position;
    RawParser parser(bytes, position, kLinearizationDepth, kLinearizationNodes);
    const auto header = parser.read_object_header(false);
    if (!header.generation) return false;
    if (!header.keyword) {
      // The search goes on one byte further. Every start inside the same digit run reads the
      // rest of that run, the same second run and the same missing "obj", so it would fail
      // alike: the search goes on after the run, which keeps a long run from being reread
      // once per digit.
      position = header.number_end;
      continue;
    }
    parser.skip_space_and_comments();
    const auto value = parser.parse_value(0);
    if (!value || value->kind() != RawValue::Kind::Dictionary) return false;
    const auto* linearized = value->dictionary_value("Linearized");
    if (linearized == nullptr || linearized->kind() == RawValue::Kind::Null) return false;
    const auto* length = value->dictionary_value("L");
    const auto declared = length != nullptr ? length->integer() : std::nullopt;
    return declared && *declared == static_cast<RawInteger>(n) &&
           object_start < kLinearizationWindow;
  }
}

HeaderSummary inspect_header(std::string_view bytes, const RawScanIndex& raw_scan,
                             const SafetyLimits& limits) {
  HeaderSummary header;
  const std::uint64_t n = bytes.size();
  const auto found = n >= 5 ? bytes.find("%PDF-") : std::string_view::npos;
  if (found != std::string_view::npos) {
    header.offset = found;
    const auto line_end = bytes.find_first_of("\r\n", found);
    if (found == 0 && line_end == 8) {
      const bool digits =
          pdf_bytes::is_digit(bytes[5]) && bytes[6] == '.' && pdf_bytes::is_digit(bytes[7]);
      header.has_valid_header = digits;
      header.has_valid_pdfa23_header = digits && bytes[5] == '1' && bytes[7] <= '7';
    }
    if (line_end != std::string_view::npos) {
      const std::uint64_t next = line_end + pdf_bytes::eol_length(bytes, line_end);
      if (next < n && bytes[next] == '%' && n - next > 4) {
        header.has_binary_comment =
            std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(next + 1),
                        bytes.begin() + static_cast<std::ptrdiff_t>(next + 5),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      }
      header.is_linearized = first_indirect_dictionary(bytes, next);
    }
  }

  const auto eof = bytes.rfind("%%EOF");
  if (eof == std::string_view::npos) {
    header.has_post_eof_data = true;
  } else {
    const auto rest = bytes.substr(eof + 5);
    header.has_post_eof_data = !(rest.empty() || rest == "\r" || rest == "\n" || rest == "\r\n");
  }

  const Revision* last = nullptr;
  const Revision* first = nullptr;
  for (const auto& revision : raw_scan.revisions) {
    if (last == nullptr || revision.offset > last->offset) last = &revision;
    if (first == nullptr || revision.offset < first->offset) first = &revision;
  }
  const auto id_of = [&](const Revision* revision) -> std::optional<std::string> {
    if (revision == nullptr) return std::nullopt;
    const auto trailer = revision->trailer(bytes, limits);
    if (!trailer) return std::nullopt;
    return trailer_id(*trailer);
  };
  header.last_trailer_id = id_of(last);
  if (header.is_linearized) header.first_linearized_trailer_id = id_of(first);
  header.has_first_linearized_trailer_id = header.first_linearized_trailer_id.has_value();
  return header;
}

SyntaxSummary inspect(const platform::ReaderDocument& document, const RawScanIndex& raw_scan,
                      std::string_view bytes, const SafetyLimits& limits,
                      const PositionMap& positions) {
  SyntaxSummary summary;
  summary.header = inspect_header(bytes, raw_scan, limits);

  // The objects at a byte offset, read from the input as written.
  // The ids of the in-use entries, listed only when the entries do not ascend (they mostly do,
  // and are then read again in place). The stream list is sized once: a list that doubles holds
  // up to twice what it needs, and is copied again where it is kept unless it is full.
  const auto& entries = document.xref_entries();
  const bool ascending = std::ranges::is_sorted(entries, {}, &platform::XrefEntry::id);
  std::vector<PdfObjectId> visited;
  std::vector<RawStreamLocations::Entry> stream_locations;
  stream_locations.reserve(raw_scan.streams.size());
  std::uint64_t in_use = 0;
  std::uint64_t parse_budget = value_parse_budget(bytes);
  std::size_t table_hint = 0;
  for (const auto& entry : entries) {
    if (entry.kind() == platform::XrefEntry::Kind::Free) continue;
    ++in_use;
    if (entry.kind() != platform::XrefEntry::Kind::InUse) continue;
    const PdfObjectId id = entry.id();
    if (!ascending) visited.push_back(id);
    // The reader's offsets are positions in the bytes it loaded, the header position included;
    // when those were the repaired copy, they are mapped back to the input.
    const std::uint64_t position = positions.to_input(entry.offset());
    if (position >= bytes.size()) continue;
    if (const auto record = raw_scan.objects.at(position, raw_scan.streams, table_hint)) {
      if (!record->header_valid) summary.has_invalid_indirect_object_syntax = true;
      if (record->stream) stream_locations.emplace_back(id, *record->stream);
      if (!record->endobj || !endobj_well_spaced(bytes, *record->endobj))
        summary.has_invalid_indirect_object_syntax = true;
      if (record->findings) {
        collect_value_findings(*record->findings, id, summary);
      } else if (record->value_kind) {
        if (auto parser = raw_scan.object_parser(bytes, position, limits))
          collect_value_findings(judge_raw_value(*parser), id, summary);
      }
    } else {
      inspect_unindexed_object(document, id, position, raw_scan, bytes, limits, positions,
                               parse_budget, summary);
    }
  }
  summary.raw_stream_locations = RawStreamLocations(std::move(stream_locations));
  std::ranges::sort(visited);

  // Everything else the reader holds, objects inside object streams among them (the objects
  // and the in-use ids ascend, so one pass pairs them).
  auto next_visited = visited.begin();
  auto next_entry = entries.begin();
  const auto was_visited = [&](PdfObjectId id) {
    if (!ascending) {
      while (next_visited != visited.end() && *next_visited < id) ++next_visited;
      return next_visited != visited.end() && *next_visited == id;
    }
    bool listed = false;
    for (; next_entry != entries.end() && next_entry->id() <= id; ++next_entry) {
      listed = listed ||
               (next_entry->id() == id && next_entry->kind() == platform::XrefEntry::Kind::InUse);
    }
    return listed;
  };
  const platform::ObjectTable& objects = document.objects();
  for (std::size_t place = 0; place < objects.size(); ++place) {
    const PdfObjectId id = objects.id(place);  // the object itself only when it is judged
    if (!was_visited(id)) collect_reader_value_findings(objects[place].object, id, summary);
  }

  summary.object_limits.too_many_indirect_objects = in_use > object_limits::kMaxIndirectObjects;

  for (const auto& revision : raw_scan.revisions) {
    if (!revision.spacing_compliant) summary.has_invalid_xref_subsection_spacing = true;
    if (!revision.eol_compliant) summary.has_invalid_xref_eol = true;
    if (revision.trailer_kind) {
      if (auto parser = revision.trailer_parser(bytes, limits))
        collect_value_findings(judge_raw_value(*parser), PdfObjectId{}, summary);
    }
  }
  return summary;
}

}  // namespace vorn::syntax
