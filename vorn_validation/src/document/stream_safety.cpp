#include "document/stream_safety.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/pdf_bytes.hpp"
#include "document/object_resolution.hpp"
#include "document/stream_safety_signature.hpp"

namespace vorn::stream_safety {

namespace {

using platform::PdfArray;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;
using pdf_bytes::bytes_at;

// "stream" followed directly by CR LF or by a single LF, ending right before `data_start`.
bool stream_keyword_well_terminated(std::string_view bytes, std::uint64_t data_start) {
  if (data_start > bytes.size() || data_start == 0 || bytes[data_start - 1] != '\n') return false;
  if (data_start >= 2 && bytes[data_start - 2] == '\r')
    return data_start >= 8 && bytes_at(bytes, data_start - 8, "stream");
  return data_start >= 7 && bytes_at(bytes, data_start - 7, "stream");
}

// Whether the declared length of data starting at `data_start` is right, given the EOL marker
// that stands before "endstream" at `endstream`. It is when exactly one marker (CR LF, LF or CR)
// lies between the data it counts and "endstream": compressed data may itself end in CR, and
// data ... 0D, the marker 0A, then "endstream" has a right length. It is also when the data end
// before the marker (taken as CR LF where both stand) lies the length after the start, counted
// as 0 where the marker reaches back before it (an empty stream whose keyword's LF is the
// marker).
bool declared_length_is_right(std::string_view bytes, std::uint64_t data_start,
                              std::uint64_t length, std::uint64_t endstream) {
  if (data_start <= endstream && length <= endstream - data_start) {
    const auto gap = bytes.substr(std::min<std::uint64_t>(data_start + length, bytes.size()),
                                  endstream - data_start - length);
    if (gap == "\r\n" || gap == "\n" || gap == "\r") return true;
  }
  const bool crlf =
      endstream >= 2 && bytes[endstream - 2] == '\r' && bytes[endstream - 1] == '\n';
  const std::uint64_t data_end = endstream - (crlf ? 2 : 1);
  return length == (data_end > data_start ? data_end - data_start : 0);
}

std::optional<std::uint64_t> non_negative(std::optional<std::int64_t> value) {
  if (!value || *value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*value);
}

// A signature dictionary: /ByteRange coverage and the shape of the signed data in /Contents.
PdfResult<void> inspect_signature(const ReaderDocument& document, PdfObjectId id,
                                  const PdfDictionary& signature, std::string_view bytes,
                                  std::uint64_t max_depth, StreamSafetySummary& summary) {
  const auto covers =
      signature_byte_range_covers_document(document, signature, bytes.size(), max_depth);
  if (!covers) return std::unexpected(covers.error());
  if (!*covers) summary.invalid_signature_byte_ranges.push_back(id);

  const auto contents = object_resolution::resolved_as(document, signature, "Contents", max_depth,
                                                       &PdfObject::as_string);
  if (!contents) return std::unexpected(contents.error());
  const std::string* data = *contents;
  if (data == nullptr) return {};
  if (const auto shape = parse_pkcs7_signed_data(*data)) {
    if (!shape->has_certificates) summary.invalid_signature_certificates.push_back(id);
    if (shape->signer_count != 1) summary.invalid_signature_signer_counts.push_back(id);
  }
  return {};
}

PdfResult<void> inspect_stream(const ReaderDocument& document, PdfObjectId id,
                               const platform::PdfStream& stream, std::string_view bytes,
                               const SyntaxSummary& syntax, const RawScanIndex& raw_scan,
                               const PositionMap& positions, RawStreamLocator& locator,
                               std::set<std::uint64_t>& claimed, std::uint64_t max_depth,
                               StreamSafetySummary& summary) {
  const PdfDictionary& dictionary = stream.dictionary;
  if (const PdfObject* type = dictionary.find("Type")) {
    if (const auto* name = type->as_name(); name != nullptr && *name == "XRef")
      summary.xref_streams.push_back(id);
  }

  // The raw location: by id from the syntax inspection, by the data start the reader knows,
  // and last by content among the raw streams not yet claimed.
  // The reader's data start, as a position in the input.
  const bool has_data_offset = stream.data_offset.has_value();
  const std::uint64_t data_offset = has_data_offset ? positions.to_input(*stream.data_offset) : 0;
  std::optional<RawStreamLocation> location;
  if (const auto* known = syntax.raw_stream_locations.find(id)) {
    location = *known;
  } else if (has_data_offset) {
    location = raw_scan.streams.location_at(data_offset);
  }
  if (!location) location = locator.locate(stream.data(), claimed);
  if (location) {
    claimed.insert(location->data_start);
  } else if (has_data_offset) {
    claimed.insert(data_offset);
  }

  const auto declared_length = [&]() -> PdfResult<std::optional<std::uint64_t>> {
    const auto length =
        object_resolution::resolved_integer(document, dictionary, "Length", max_depth);
    if (!length) return std::unexpected(length.error());
    return non_negative(*length);
  };
  if (location) {
    std::optional<std::uint64_t> declared = location->declared_length;
    if (!declared) {
      const auto length = declared_length();
      if (!length) return std::unexpected(length.error());
      declared = *length;
    }
    inspect_raw_stream_measurements(id, location->data_start, declared, bytes, location->endstream,
                                    summary);
  } else if (has_data_offset) {
    const auto length = declared_length();
    if (!length) return std::unexpected(length.error());
    inspect_raw_stream_measurements(id, data_offset, *length, bytes, std::nullopt, summary);
  }

  StreamFailure external{id, {}};
  for (const char* key : {"F", "FFilter", "FDecodeParms"})
    if (dictionary.contains(key)) external.keys.emplace_back(key);
  if (!external.keys.empty()) summary.external_stream_entries.push_back(std::move(external));

  const PdfObject* filter = dictionary.find("Filter");
  if (filter == nullptr || filter->is_null()) return {};
  const auto lzw = filter_contains_lzw_decode(document, *filter, max_depth);
  if (!lzw) return std::unexpected(lzw.error());
  if (*lzw) summary.lzw_filters.push_back(id);
  const auto invalid = filter_contains_invalid_pdfa2_filter(
      document, *filter, dictionary.find("DecodeParms"), max_depth);
  if (!invalid) return std::unexpected(invalid.error());
  if (*invalid) summary.invalid_filters_pdfa2.push_back(id);
  return {};
}

}  // namespace

void inspect_raw_stream_measurements(PdfObjectId id, std::uint64_t data_start,
                                     std::optional<std::uint64_t> declared_length,
                                     std::string_view bytes, std::optional<std::uint64_t> endstream,
                                     StreamSafetySummary& summary) {
  const bool well_terminated = stream_keyword_well_terminated(bytes, data_start);
  if (!endstream) {
    summary.invalid_eol_markers.push_back(id);
    if (declared_length) summary.invalid_lengths.push_back(id);
    return;
  }
  const std::uint64_t e = *endstream;
  const bool eol_before_endstream = e >= 1 && e <= bytes.size() && pdf_bytes::is_eol(bytes[e - 1]);
  if (!well_terminated || !eol_before_endstream) summary.invalid_eol_markers.push_back(id);
  // Without the marker before "endstream" the data end is unknown: only a declared length is
  // judged, and it cannot be right.
  const bool length_right = eol_before_endstream && declared_length &&
                            declared_length_is_right(bytes, data_start, *declared_length, e);
  if ((declared_length || eol_before_endstream) && !length_right)
    summary.invalid_lengths.push_back(id);
}

PdfResult<bool> filter_contains_lzw_decode(const ReaderDocument& document, const PdfObject& filter,
                                           std::uint64_t max_reference_depth) {
  // Arrays already examined are not entered again, so an array that holds itself through a
  // reference ends the walk there (it counts as no LZW filter).
  std::unordered_set<const PdfArray*> examined;
  std::vector<const PdfObject*> stack{&filter};
  while (!stack.empty()) {
    const PdfObject* current = stack.back();
    stack.pop_back();
    const auto resolved =
        object_resolution::resolve_optional(document, *current, max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved == nullptr) continue;
    if (const auto* name = (*resolved)->as_name()) {
      if (*name == "LZWDecode") return true;
    } else if (const auto* array = (*resolved)->as_array()) {
      if (!examined.insert(array).second) continue;
      for (auto it = array->rbegin(); it != array->rend(); ++it) stack.push_back(&*it);
    }
  }
  return false;
}

PdfResult<bool> pdfa2_filter_is_allowed(const ReaderDocument& document, std::string_view name,
                                        const PdfObject* decode_parms,
                                        std::uint64_t max_reference_depth) {
  static constexpr std::array<std::string_view, 8> kAllowed{
      "ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode",
      "CCITTFaxDecode", "JBIG2Decode",   "DCTDecode",   "JPXDecode"};
  for (const auto allowed : kAllowed)
    if (name == allowed) return true;
  if (name != "Crypt" || decode_parms == nullptr) return false;
  const auto resolved =
      object_resolution::resolve_dictionary(document, *decode_parms, max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfDictionary* parameters = *resolved;
  if (parameters == nullptr) return false;
  const PdfObject* crypt_name = parameters->find("Name");
  const std::string* value = crypt_name != nullptr ? crypt_name->as_name() : nullptr;
  return value != nullptr && *value == "Identity";
}

PdfResult<bool> filter_contains_invalid_pdfa2_filter(const ReaderDocument& document,
                                                     const PdfObject& filter,
                                                     const PdfObject* decode_parms,
                                                     std::uint64_t max_reference_depth) {
  struct Check {
    const PdfObject* filter;
    const PdfObject* parameters;  // null: none
    // Set on the step that leaves this array once all its elements were judged allowed.
    const PdfArray* leave = nullptr;
  };
  // Only an array on the current path (one that holds itself, directly or through references)
  // counts as a filter that is not allowed. An array met again beside the path is judged again;
  // with the same parameters it was judged allowed already (any other answer ends the walk), so
  // that judgement is kept and the walk stays linear in the distinct (array, parameters) pairs.
  std::unordered_set<const PdfArray*> path;
  std::set<std::pair<const PdfArray*, const PdfObject*>> allowed_arrays;
  std::vector<Check> stack{{&filter, decode_parms}};
  while (!stack.empty()) {
    const Check check = stack.back();
    stack.pop_back();
    if (check.leave != nullptr) {
      path.erase(check.leave);
      allowed_arrays.insert({check.leave, check.parameters});
      continue;
    }
    const auto resolved =
        object_resolution::resolve_optional(document, *check.filter, max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved == nullptr) return true;
    if (const auto* name = (*resolved)->as_name()) {
      const auto allowed =
          pdfa2_filter_is_allowed(document, *name, check.parameters, max_reference_depth);
      if (!allowed) return std::unexpected(allowed.error());
      if (!*allowed) return true;
      continue;
    }
    const auto* array = (*resolved)->as_array();
    if (array == nullptr) return true;
    if (path.contains(array)) return true;
    if (allowed_arrays.contains({array, check.parameters})) continue;
    path.insert(array);
    stack.push_back({nullptr, check.parameters, array});
    const PdfObject* parameters = nullptr;
    if (check.parameters != nullptr) {
      const auto resolved_parameters =
          object_resolution::resolve_optional(document, *check.parameters, max_reference_depth);
      if (!resolved_parameters) return std::unexpected(resolved_parameters.error());
      parameters = *resolved_parameters;
    }
    const PdfArray* parameter_array = parameters != nullptr ? parameters->as_array() : nullptr;
    for (std::size_t i = array->size(); i-- > 0;) {
      const PdfObject* element_parameters = nullptr;
      if (parameter_array != nullptr) {
        element_parameters = i < parameter_array->size() ? &(*parameter_array)[i] : nullptr;
      } else if (i == 0) {
        element_parameters = parameters;
      }
      stack.push_back({&(*array)[i], element_parameters});
    }
  }
  return false;
}

PdfResult<bool> signature_byte_range_covers_document(const ReaderDocument& document,
                                                     const PdfDictionary& signature,
                                                     std::uint64_t input_length,
                                                     std::uint64_t max_reference_depth) {
  const auto resolved =
      object_resolution::resolved_array(document, signature, "ByteRange", max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfArray* array = *resolved;
  if (array == nullptr) return false;
  std::vector<std::int64_t> values;
  bool all_integers = true;
  for (const auto& element : *array) {
    const auto integer = object_resolution::resolve_as(document, element, max_reference_depth,
                                                       &PdfObject::as_integer);
    if (!integer) return std::unexpected(integer.error());
    if (!*integer) {
      all_integers = false;
    } else {
      values.push_back(**integer);
    }
  }
  if (!all_integers || values.size() != 4) return false;
  for (const auto value : values)
    if (value < 0) return false;
  if (values[0] != 0 || values[2] < values[1]) return false;
  const auto limit = std::numeric_limits<std::int64_t>::max();
  const std::int64_t end = values[2] > limit - values[3] ? limit : values[2] + values[3];
  return static_cast<std::uint64_t>(end) >= input_length;
}

PdfResult<StreamSafetySummary> inspect(const ReaderDocument& document, const SafetyLimits& limits,
                                       std::string_view bytes, const SyntaxSummary& syntax,
                                       const RawScanIndex& raw_scan, const PositionMap& positions) {
  const std::uint64_t max_depth = limits.max_reference_depth;
  StreamSafetySummary summary;
  summary.has_xref_stream = document.has_xref_stream();
  summary.has_odd_hex_string = syntax.has_odd_hex_string;
  summary.has_non_hex_character = syntax.has_non_hex_character;
  summary.has_invalid_xref_subsection_spacing = syntax.has_invalid_xref_subsection_spacing;
  summary.has_invalid_xref_eol = syntax.has_invalid_xref_eol;
  summary.has_invalid_indirect_object_syntax = syntax.has_invalid_indirect_object_syntax;

  std::set<std::uint64_t> claimed;
  RawStreamLocator locator(raw_scan.streams, bytes);
  // A signature dictionary's /Type is /Sig or a reference; every stream is measured.
  const platform::ObjectSurvey& survey = document.survey();
  platform::MergedIds candidates(survey.naming("Sig"), survey.with_indirect_type(),
                                 survey.streams());
  // Each candidate is let go as soon as it is inspected; the ids of the streams are kept for the
  // raw streams below.
  Visited streams;
  while (const auto next = candidates.next()) {
    const PdfObjectId id = *next;
    const platform::ObjectTable::Scope inspected(document.objects());
    const PdfObject* found = document.find(id);
    if (found == nullptr) continue;
    const PdfObject& object = *found;
    if (object.as_stream() != nullptr) streams.insert(id);
    if (const auto* dictionary = object.as_dictionary()) {
      const auto type = object_resolution::resolved_name(document, *dictionary, "Type", max_depth);
      if (!type) return std::unexpected(type.error());
      if (*type && **type == "Sig") {
        if (auto done = inspect_signature(document, id, *dictionary, bytes, max_depth, summary);
            !done)
          return std::unexpected(done.error());
      }
    } else if (const auto* stream = object.as_stream()) {
      if (auto done = inspect_stream(document, id, *stream, bytes, syntax, raw_scan, positions,
                                     locator, claimed, max_depth, summary);
          !done)
        return std::unexpected(done.error());
    }
  }

  // Raw streams the reader does not hold as streams, measured with the raw facts alone (every
  // stream the reader holds is among the candidates above).
  for (const auto& [id, location] : syntax.raw_stream_locations) {
    if (streams.contains(id)) continue;
    inspect_raw_stream_measurements(id, location.data_start, location.declared_length, bytes,
                                    location.endstream, summary);
  }
  return summary;
}

}  // namespace vorn::stream_safety
