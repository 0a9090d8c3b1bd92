// Prints, for every PDF file below a folder, a digest of its preparation and a digest of its
// inspections (syntax, stream safety, Unicode names), so that a change meant to keep behaviour
// can be checked against the whole corpus: run it before and after and compare the outputs.
//
//   vorn_corpus_digest FOLDER
//
// Each line is "PREPARATION INSPECTIONS PATH" with two 64-bit FNV-1a digests in hexadecimal over
// a text dump of every field; the last line is the digest over all lines.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_input.hpp"
#include "document/limits.hpp"
#include "document/load.hpp"
#include "document/stream_safety.hpp"
#include "document/unicode_names.hpp"
#include "engine/preparation.hpp"

namespace {

using namespace vorn;

// 64-bit FNV-1a: each byte is XORed in, then multiplied by the prime with wraparound modulo 2^64.
// Passing an earlier result as the seed continues the hash, so fnv1a(b, fnv1a(a)) equals fnv1a(a +
// b). An empty text returns the seed unchanged.
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = 1469598103934665603ULL) {
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// Builds one text of "key=value;" pairs, with the overload picked by the value's type. The text,
// and so its digest, depends on the order of put calls. Both runs being compared must therefore
// dump the same fields in the same order.
class Dump {
 public:
  void put(std::string_view key, std::string_view value) {
    // "{:?}" writes the string quoted and escaped. A value holding ';' or '=' therefore cannot be
    // mistaken for a separator: a;b is written as "a;b".
    text_ += fmt::format("{}={:?};", key, value);
  }
  void put(std::string_view key, bool value) { text_ += fmt::format("{}={};", key, value); }
  void put(std::string_view key, std::uint64_t value) {
    text_ += fmt::format("{}={};", key, value);
  }
  // An object id is written as its number and generation, as in "key=12 0;".
  void put(std::string_view key, const PdfObjectId& id) {
    text_ += fmt::format("{}={} {};", key, id.object_number, id.generation);
  }
  // An absent value writes "key=none;". A present one goes to the overload for T.
  template <typename T>
  void put(std::string_view key, const std::optional<T>& value) {
    if (value) {
      put(key, *value);
    } else {
      text_ += fmt::format("{}=none;", key);
    }
  }
  // A list is written as "key[" and then each element with an empty key. For example, {"A","B"}
  // gives keys[="A";="B";];. Calls in the class body see every overload, including those declared
  // below.
  template <typename Range>
  void list(std::string_view key, const Range& values) {
    text_ += fmt::format("{}[", key);
    for (const auto& value : values) put("", value);
    text_ += "];";
  }
  // Without this overload, a uint8_t argument would be ambiguous between the bool and uint64_t
  // overloads, since both are conversions of the same rank.
  void put(std::string_view key, std::uint8_t value) {
    put(key, static_cast<std::uint64_t>(value));
  }
  void put(std::string_view key, const std::string& value) { put(key, std::string_view(value)); }
  // A failure writes its object id under the given key and its text under a fixed "description"
  // key. In a list, each element therefore adds two pairs.
  void put(std::string_view key, const RuleFailure& failure) {
    put(key, failure.object_id);
    put("description", failure.description);
  }
  // The stream's failing keys are written as a nested list after its object id.
  void put(std::string_view key, const StreamFailure& failure) {
    put(key, failure.object_id);
    list("keys", failure.keys);
  }
  // The header's device class goes under the given key, and its other three fields under fixed
  // keys.
  void put(std::string_view key, const IccHeader& header) {
    put(key, header.device_class);
    put("color_space", header.color_space);
    put("major", header.version_major);
    put("minor", header.version_minor);
  }
  void put(std::string_view key, const std::vector<std::string>& values) { list(key, values); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

void dump_xmp(Dump& d, const XmpMetadata& x) {
  d.put("pdfa_part", x.pdfa_part);
  d.put("pdfa_conformance", x.pdfa_conformance);
  d.put("pdfa_identification_present", x.pdfa_identification_present);
  d.list("pdfa_parts", x.pdfa_parts);
  d.list("pdfa_conformances", x.pdfa_conformances);
  d.put("pdfua_identification_present", x.pdfua_identification_present);
  d.list("pdfua_parts", x.pdfua_parts);
  d.put("dc_title_present", x.dc_title_present);
  d.list("title_x_default", x.title_x_default);
  d.list("creators", x.creators);
  d.put("creator_container_count", x.creator_container_count);
  d.list("description_x_default", x.description_x_default);
  d.list("keywords", x.keywords);
  d.list("creator_tools", x.creator_tools);
  d.list("producers", x.producers);
  d.list("create_dates", x.create_dates);
  d.list("modify_dates", x.modify_dates);
  d.put("packet_header_has_bytes", x.packet_header_has_bytes);
  d.put("packet_header_has_encoding", x.packet_header_has_encoding);
  d.put("actual_encoding_is_utf8", x.actual_encoding_is_utf8);
  d.list("extension_schema_failed_tests", x.extension_schema_failed_tests);
  d.list("invalid_predefined_xmp_properties", x.invalid_predefined_xmp_properties);
  d.list("invalid_predefined_xmp_value_types", x.invalid_predefined_xmp_value_types);
  d.list("undefined_extension_xmp_properties", x.undefined_extension_xmp_properties);
  d.list("invalid_extension_xmp_value_types", x.invalid_extension_xmp_value_types);
  d.list("identification_prefix_failed_tests", x.identification_prefix_failed_tests);
  d.list("pdfua_identification_prefix_failed_tests", x.pdfua_identification_prefix_failed_tests);
  d.put("lang_alt_without_x_default", x.lang_alt_without_x_default);
}

// Scalar fields are written in a fixed order. Info entries use their own names as keys. The XMP
// fields are written only when XMP is present, but xmp_object and xmp_parse_error are always
// written.
void dump_document(Dump& d, const PdfDocument& s) {
  d.put("version", s.version);
  d.put("encrypted", s.encrypted);
  d.put("encryption_permissions", s.encryption_permissions);
  d.put("encryption_dictionary_object", s.encryption_dictionary_object);
  d.put("encrypted_content_unavailable", s.encrypted_content_unavailable);
  d.put("catalog_reference", s.catalog_reference);
  d.put("catalog_present", s.catalog_present);
  d.put("page_count", s.page_count);
  d.list("trailer_keys", s.trailer_keys);
  d.put("trailer_id", s.trailer_id);
  for (const auto& [key, value] : s.info.values) d.put(key, value);
  d.put("info_object", s.info_object);
  if (s.xmp) dump_xmp(d, *s.xmp);
  d.put("xmp_object", s.xmp_object);
  d.put("xmp_parse_error", s.xmp_parse_error);
  d.put("metadata.present", s.catalog_metadata.present);
  d.put("metadata.is_stream", s.catalog_metadata.is_stream);
  d.put("metadata.type", s.catalog_metadata.type_is_metadata);
  d.put("metadata.subtype", s.catalog_metadata.subtype_is_xml);
  d.put("metadata.filter", s.catalog_metadata.has_filter);
  d.put("intents.present", s.output_intents_summary.present);
  d.put("intents.is_array", s.output_intents_summary.is_array);
  // Each output intent writes the same ten pairs. The sequence of "intent=" keys therefore
  // separates the entries.
  for (const auto& e : s.output_intents_summary.entries) {
    d.put("intent", e.object_id);
    d.put("dictionary_based", e.is_dictionary_based);
    d.put("subtype_present", e.subtype_present);
    d.put("subtype", e.subtype);
    d.put("profile_present", e.dest_output_profile_present);
    d.put("profile_ref_present", e.dest_output_profile_ref_present);
    d.put("profile_id", e.dest_output_profile_id);
    d.put("profile_is_stream", e.dest_output_profile_is_stream);
    d.put("profile_header", e.dest_output_profile_header);
    d.put("profile_decode_error", e.dest_output_profile_decode_error);
  }
  d.put("fonts.total", s.fonts.total);
  d.put("fonts.embedded", s.fonts.embedded);
  d.put("object_count", s.object_count);
}

void dump_syntax(Dump& d, const SyntaxSummary& s) {
  const auto& h = s.header;
  d.put("has_valid_header", h.has_valid_header);
  d.put("has_valid_pdfa23_header", h.has_valid_pdfa23_header);
  d.put("has_binary_comment", h.has_binary_comment);
  d.put("has_post_eof_data", h.has_post_eof_data);
  d.put("is_linearized", h.is_linearized);
  d.put("has_first_linearized_trailer_id", h.has_first_linearized_trailer_id);
  d.put("first_linearized_trailer_id", h.first_linearized_trailer_id);
  d.put("last_trailer_id", h.last_trailer_id);
  const auto& l = s.object_limits;
  d.list("out_of_range_integers", l.out_of_range_integers);
  d.list("out_of_range_reals", l.out_of_range_reals);
  d.list("out_of_range_reals_pdfa_2", l.out_of_range_reals_pdfa_2);
  d.list("underflow_reals_pdfa_2", l.underflow_reals_pdfa_2);
  d.list("overlong_strings", l.overlong_strings);
  d.list("overlong_strings_pdfa_2", l.overlong_strings_pdfa_2);
  d.list("overlong_names", l.overlong_names);
  d.list("oversized_arrays", l.oversized_arrays);
  d.list("oversized_dictionaries", l.oversized_dictionaries);
  d.put("too_many_indirect_objects", l.too_many_indirect_objects);
  // Each raw stream location writes its id followed by three positions.
  for (const auto& [id, location] : s.raw_stream_locations) {
    d.put("stream", id);
    d.put("data_start", location.data_start);
    d.put("endstream", location.endstream);
    d.put("declared_length", location.declared_length);
  }
  d.put("has_odd_hex_string", s.has_odd_hex_string);
  d.put("has_non_hex_character", s.has_non_hex_character);
  d.put("has_invalid_xref_subsection_spacing", s.has_invalid_xref_subsection_spacing);
  d.put("has_invalid_xref_eol", s.has_invalid_xref_eol);
  d.put("has_invalid_indirect_object_syntax", s.has_invalid_indirect_object_syntax);
}

void dump_streams(Dump& d, const StreamSafetySummary& s) {
  d.list("external_stream_entries", s.external_stream_entries);
  d.list("lzw_filters", s.lzw_filters);
  d.list("invalid_filters_pdfa2", s.invalid_filters_pdfa2);
  d.list("xref_streams", s.xref_streams);
  d.put("has_xref_stream", s.has_xref_stream);
  d.list("invalid_lengths", s.invalid_lengths);
  d.list("invalid_eol_markers", s.invalid_eol_markers);
  d.put("has_odd_hex_string", s.has_odd_hex_string);
  d.put("has_non_hex_character", s.has_non_hex_character);
  d.put("has_invalid_xref_subsection_spacing", s.has_invalid_xref_subsection_spacing);
  d.put("has_invalid_xref_eol", s.has_invalid_xref_eol);
  d.put("has_invalid_indirect_object_syntax", s.has_invalid_indirect_object_syntax);
  d.list("invalid_signature_byte_ranges", s.invalid_signature_byte_ranges);
  d.list("invalid_signature_certificates", s.invalid_signature_certificates);
  d.list("invalid_signature_signer_counts", s.invalid_signature_signer_counts);
}

// Returns the two dump texts, not their digests. When preparation fails, only the error is
// recorded and the inspections text stays empty, so its digest is the FNV offset basis.
std::pair<std::string, std::string> digest(const std::string& bytes) {
  const SafetyLimits limits;
  const auto prepared = model::prepare_for_validation(bytes, limits);
  Dump preparation;
  if (!prepared) {
    preparation.put("error", prepared.error().message());
    return {preparation.text(), ""};
  }
  dump_document(preparation, prepared->normalized);
  // Writes 0 both when the page list is absent and when it is empty.
  preparation.put("pages", prepared->pages ? prepared->pages->size() : std::uint64_t{0});

  Dump inspections;
  // The syntax summary is computed first because stream safety takes it as input.
  const auto syntax = prepared->with_syntax(bytes, limits);
  dump_syntax(inspections, syntax);
  const auto streams = stream_safety::inspect(prepared->document, limits, bytes, syntax,
                                              prepared->raw_scan, prepared->positions);
  // A stream safety error is recorded as text and does not stop the Unicode names step.
  if (streams) {
    dump_streams(inspections, *streams);
  } else {
    inspections.put("stream_error", streams.error().message());
  }
  // Unicode names are inspected only when there is a page list. Otherwise nothing is written for
  // them.
  if (prepared->pages) {
    const auto names = unicode_names::inspect(prepared->document, *prepared->pages, limits,
                                              InspectionNeed::Required);
    if (names) {
      inspections.list("unicode_names", names->failures);
    } else {
      inspections.put("unicode_error", names.error().message());
    }
  }
  return {preparation.text(), inspections.text()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // Files are gathered recursively and sorted. Directory iteration order is unspecified, and the
  // order of lines feeds the total.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1]))
    if (entry.is_regular_file() && entry.path().extension() == ".pdf")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // Starts at the FNV offset basis.
  std::uint64_t total = fnv1a("");
  for (const auto& path : files) {
    const auto bytes = vorn::bench::read_input(path.c_str());
    // A file that cannot be read has already been reported on stderr. It is digested as empty
    // input, so it still gets a line.
    const auto [preparation, inspections] = digest(bytes ? *bytes : std::string());
    // Each digest is printed as 16 zero-padded hex digits. The path is relative to the given
    // folder, so runs over copies of the corpus in different places produce equal lines.
    const std::string line =
        fmt::format("{:016x} {:016x} {}", fnv1a(preparation), fnv1a(inspections),
                    path.lexically_relative(argv[1]).string());
    // Chaining the hash over each line plus its newline gives the same value as FNV-1a over the
    // whole printed output before the last line.
    total = fnv1a(line + "\n", total);
    std::printf("%s\n", line.c_str());
  }
  // The file count includes unreadable files, because every gathered path produces a line.
  std::printf("all %016" PRIx64 " over %zu files\n", total, files.size());
  return 0;
}
