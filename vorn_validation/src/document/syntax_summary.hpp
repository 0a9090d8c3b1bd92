#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "base/object_limits.hpp"
#include "document/syntax_scan.hpp"

namespace vorn {

// Header and file-end facts of the unrepaired input.
struct HeaderSummary {
  // Byte position of the first "%PDF-"; 0 when there is none.
  std::uint64_t offset = 0;
  // The PDF/A-1 form: "%PDF-d.d" (any two digits) at byte 0, ended by CR or LF at byte 8.
  bool has_valid_header = false;
  // The PDF/A-2/3 and PDF/UA-1 form: "%PDF-1.d" (d from 0 to 7) at byte 0, ended by CR or LF at
  // byte 8.
  bool has_valid_pdfa23_header = false;
  // The line after the header is "%" followed by four bytes of 0x80 or more.
  bool has_binary_comment = false;
  // Something other than a single EOL follows the last "%%EOF", or there is none.
  bool has_post_eof_data = false;
  // The first object is a linearization dictionary whose /L is the input length.
  bool is_linearized = false;
  bool has_first_linearized_trailer_id = false;
  // File identifier of the first cross-reference section; only for a linearized file.
  std::optional<std::string> first_linearized_trailer_id;
  // File identifier of the last cross-reference section.
  std::optional<std::string> last_trailer_id;

  friend bool operator==(const HeaderSummary&, const HeaderSummary&) = default;
};

// Objects holding values beyond the implementation limits. A list gets one entry per
// offending value (an object with two such values is listed twice), in the order the walks
// met them; values of a cross-reference trailer are listed under object 0 0.
struct ObjectLimitsSummary {
  std::vector<PdfObjectId> out_of_range_integers;
  std::vector<PdfObjectId> out_of_range_reals;
  std::vector<PdfObjectId> out_of_range_reals_pdfa_2;
  std::vector<PdfObjectId> underflow_reals_pdfa_2;
  std::vector<PdfObjectId> overlong_strings;
  std::vector<PdfObjectId> overlong_strings_pdfa_2;
  std::vector<PdfObjectId> overlong_names;
  std::vector<PdfObjectId> oversized_arrays;
  std::vector<PdfObjectId> oversized_dictionaries;
  // More than kMaxIndirectObjects cross-reference entries in use.
  bool too_many_indirect_objects = false;

  friend bool operator==(const ObjectLimitsSummary&, const ObjectLimitsSummary&) = default;
};

namespace syntax {

// Adds `id` to the lists of the real tests that `value` fails (object_limits::judge_real).
inline void record_real(ObjectLimitsSummary& summary, PdfObjectId id, double value) {
  const auto verdict = object_limits::judge_real(value);
  if (verdict.out_of_range) summary.out_of_range_reals.push_back(id);
  if (verdict.out_of_range_pdfa_2) summary.out_of_range_reals_pdfa_2.push_back(id);
  if (verdict.underflow_pdfa_2) summary.underflow_reals_pdfa_2.push_back(id);
}
// Adds `id` to the lists of the string-length tests that `length` fails.
inline void record_string_length(ObjectLimitsSummary& summary, PdfObjectId id,
                                 std::uint64_t length) {
  const auto verdict = object_limits::judge_string_length(length);
  if (verdict.overlong) summary.overlong_strings.push_back(id);
  if (verdict.overlong_pdfa_2) summary.overlong_strings_pdfa_2.push_back(id);
}

}  // namespace syntax

// The raw position of each stream object, by id, in ascending id order: one sorted block of
// 48 bytes a stream where a map takes about twice that, for documents of a stream a page.
class RawStreamLocations {
 public:
  using Entry = std::pair<PdfObjectId, RawStreamLocation>;

  RawStreamLocations() = default;
  // From entries in any order; of the entries of one id, the last counts.
  explicit RawStreamLocations(std::vector<Entry> entries) : entries_(std::move(entries)) {
    // Mostly in order already; sorting takes a buffer of half the entries.
    if (!std::ranges::is_sorted(entries_, {}, &Entry::first))
      std::ranges::stable_sort(entries_, {}, &Entry::first);
    // Keeps the last of each run of equal ids.
    std::size_t kept = 0;
    for (std::size_t at = 0; at < entries_.size(); ++at) {
      if (at + 1 < entries_.size() && entries_[at + 1].first == entries_[at].first) continue;
      entries_[kept++] = std::move(entries_[at]);
    }
    entries_.resize(kept);
    entries_.shrink_to_fit();
  }

  const RawStreamLocation* find(PdfObjectId id) const {
    const auto found = std::ranges::lower_bound(entries_, id, {}, &Entry::first);
    return found != entries_.end() && found->first == id ? &found->second : nullptr;
  }
  bool contains(PdfObjectId id) const { return find(id) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  friend bool operator==(const RawStreamLocations&, const RawStreamLocations&) = default;

 private:
  std::vector<Entry> entries_;
};

// What the raw syntax inspection found, besides the reader's view of the document.
struct SyntaxSummary {
  HeaderSummary header;
  ObjectLimitsSummary object_limits;
  // Raw position of each inspected stream object.
  RawStreamLocations raw_stream_locations;
  // Some hexadecimal string has an odd number of hexadecimal digits.
  bool has_odd_hex_string = false;
  // Some hexadecimal string holds a byte that is neither a hexadecimal digit nor white space.
  bool has_non_hex_character = false;
  // Some cross-reference subsection header is not spaced as required.
  bool has_invalid_xref_subsection_spacing = false;
  // Some "xref" keyword is not followed by exactly one EOL.
  bool has_invalid_xref_eol = false;
  // Some indirect object header or "endobj" keyword is not laid out as required.
  bool has_invalid_indirect_object_syntax = false;

  friend bool operator==(const SyntaxSummary&, const SyntaxSummary&) = default;
};

}  // namespace vorn
