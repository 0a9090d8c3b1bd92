#include <fmt/format.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/saturating.hpp"
#include "platform/reader_input.hpp"
#include "platform/reader_loader.hpp"
#include "platform/reader_qpdf.hpp"
#include "platform/reader_values.hpp"

// The bounds of a load on qpdf's work and on what the document holds: what qpdf's warnings tell
// (values nested too deep, rebuilt tables, recovered stream lengths, strings left open, failed
// allocations), the values and string bytes held, the bytes the reader's own parser read, and
// the entries that name objects written nowhere. Each gives the `ReaderError` of its kind once
// passed; the ceilings are those of `ReaderLoadOptions`.
namespace vorn::platform {
namespace {

using qpdf_setup::error_of;
using qpdf_setup::rebuilds_xref_table;
using qpdf_setup::refuses_deep_nesting;

}  // namespace

// qpdf's warnings since the last call (those `look_at_warnings` held back first).
std::vector<QPDFExc> ReaderLoader::take_warnings(QPDF& qpdf) {
  look_at_warnings(qpdf);
  return std::exchange(held_warnings_, {});
}

// Notes what qpdf's new warnings tell (the first of a value nested too deep, each rebuild of
// the cross-reference table) and holds them for the next `take_warnings`, which gives them to
// whatever it reads then, as if they had been taken only there.
void ReaderLoader::look_at_warnings(QPDF& qpdf) {
  for (auto& warning : qpdf.getWarnings()) {
    if (!nesting_refused_ && refuses_deep_nesting(warning)) nesting_refused_ = warning.what();
    if (qpdf_setup::reports_allocation_failure(warning)) allocation_failed_ = true;
    if (rebuilds_xref_table(warning)) {
      if (table_rebuilds_ == 0 && !held_warnings_.empty())
        first_rebuild_cause_ = held_warnings_.back().getObject();
      ++table_rebuilds_;
    }
    const auto work = qpdf_setup::stream_recovery_work(warning, bytes_, header_offset());
    recovery_walks_ += work.table_walks;
    recovery_bytes_ += work.bytes;
    if (warning.getFilename() == kInputName) {
      open_string_bytes_ = saturating_add(
          open_string_bytes_, qpdf_setup::open_string_bytes(warning, bytes_, header_offset()));
    }
    held_warnings_.push_back(std::move(warning));
  }
}

// The load's end when a value was nested deeper than `values::kMaxDepth` (qpdf) or than the
// copy goes: the object holding it would otherwise be read as null or missing.
std::optional<ReaderError> ReaderLoader::nesting_error() const {
  if (!nesting_refused_) return std::nullopt;
  return error_of(ReaderError::Kind::NestingTooDeep,
                  fmt::format("a value nests arrays and dictionaries deeper than {} levels: {}",
                              values::kMaxDepth, *nesting_refused_));
}

// Counts `value` as held by the document; the `TooManyValues` error once the values held pass
// both ceilings of the options, the `TooManyStringBytes` error once their strings pass theirs.
std::optional<ReaderError> ReaderLoader::hold(const PdfObject& value) {
  if (options_.max_held_values == UINT64_MAX && options_.held_string_inputs == UINT64_MAX)
    return std::nullopt;
  const HeldCost cost = held_cost(value);
  held_.values += cost.values;
  held_.bytes += cost.bytes;
  held_.string_bytes += cost.string_bytes;
  if (auto error = string_bytes_error()) return error;
  if (held_.values <= options_.max_held_values || held_.bytes <= options_.max_held_bytes) {
    return std::nullopt;
  }
  ReaderError error = error_of(ReaderError::Kind::TooManyValues,
                               fmt::format("the document holds {} values, estimated at {} bytes",
                                           held_.values, held_.bytes));
  error.held_values = held_.values;
  return error;
}

// The `TooManyStringBytes` error once the strings held pass their ceiling of the options.
std::optional<ReaderError> ReaderLoader::string_bytes_error() const {
  if (options_.held_string_inputs == UINT64_MAX) return std::nullopt;
  const std::uint64_t sources = saturating_add(bytes_.size(), decoded_object_streams_);
  const std::uint64_t limit = saturating_add(
      saturating_multiply(options_.held_string_inputs, sources), options_.held_string_base);
  if (held_.string_bytes <= limit) return std::nullopt;
  ReaderError error = error_of(
      ReaderError::Kind::TooManyStringBytes,
      fmt::format("the document's strings hold {} bytes, over {}", held_.string_bytes, limit));
  error.limit = limit;
  return error;
}

// The `RecoveryWork` error once what qpdf went through to recover stream lengths (each walk
// counted at the size of the table the load last read) passes the ceiling of the options.
std::optional<ReaderError> ReaderLoader::recovery_error() const {
  constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
  if (options_.max_recovery_work == kAll) return std::nullopt;
  const std::uint64_t walked = table_entries_ != 0 && recovery_walks_ > kAll / table_entries_
                                   ? kAll
                                   : recovery_walks_ * table_entries_;
  const std::uint64_t work = walked > kAll - recovery_bytes_ ? kAll : walked + recovery_bytes_;
  if (work <= options_.max_recovery_work) return std::nullopt;
  return error_of(ReaderError::Kind::RecoveryWork,
                  fmt::format("qpdf went through {} cross-reference entries and bytes to "
                              "recover the lengths of streams",
                              work));
}

// The ceiling of the options on the bytes the reader's own parser reads of objects, with the
// object streams decoded so far.
std::uint64_t ReaderLoader::read_ceiling() const {
  const std::uint64_t sources = saturating_add(bytes_.size(), decoded_object_streams_);
  return saturating_add(saturating_multiply(options_.read_inputs, sources), options_.read_base);
}

// The `TooManyBytesRead` error once the bytes the reader's own parser read of objects pass
// their ceiling of the options.
std::optional<ReaderError> ReaderLoader::read_error() const {
  if (options_.read_inputs == UINT64_MAX) return std::nullopt;
  const std::uint64_t limit = read_ceiling();
  if (bytes_read_ <= limit) return std::nullopt;
  ReaderError error =
      error_of(ReaderError::Kind::TooManyBytesRead,
               fmt::format("the reader read {} bytes of objects, over {}", bytes_read_, limit));
  error.limit = limit;
  return error;
}

// The error of the first bound on qpdf's work that its work so far passed, if any.
std::optional<ReaderError> ReaderLoader::qpdf_work_error() const {
  if (auto error = read_error()) return error;
  if (auto error = recovery_error()) return error;
  if (open_string_bytes_ <= options_.max_open_string_bytes) return std::nullopt;
  return error_of(ReaderError::Kind::OpenStrings,
                  fmt::format("qpdf read {} bytes of strings left open to the end of the input",
                              open_string_bytes_));
}

// The `UnwrittenEntries` error when more of the in-use `entries` (the document's, or a lenient
// load's list) than the options allow name objects written nowhere (see
// `ReaderLoadOptions::max_unwritten_entries`). The input is searched for headers only when the
// entries whose place holds no header of theirs are that many.
template <typename Entries>
std::optional<ReaderError> ReaderLoader::unwritten_error(const Entries& entries) {
  const std::uint64_t ceiling = options_.max_unwritten_entries;
  if (ceiling == UINT64_MAX) return std::nullopt;
  values::PlainObjectParser plain(bytes_, names_);
  std::vector<PdfObjectId> misplaced;
  for (const auto& entry : entries) {
    const auto id = id_in(entry);
    if (!id) continue;
    const references::ListedEntry listed = listed_entry(entry);
    if (!listed.compressed) {
      if (!plain.names_object_at(listed.position, *id)) misplaced.push_back(*id);
      continue;
    }
    const auto numbers = stream_numbers_.find(listed.object_stream);
    if (numbers != stream_numbers_.end() &&
        !std::binary_search(numbers->second.begin(), numbers->second.end(), id->object_number))
      misplaced.push_back(*id);
  }
  if (misplaced.size() <= ceiling) return std::nullopt;
  std::vector<PdfObjectId> written;
  const auto header = [&](std::uint64_t number, std::uint64_t generation) {
    written.push_back({static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation)});
  };
  input_text::for_each_identity(bytes_, [](std::uint64_t, std::uint64_t) {}, header);
  std::sort(written.begin(), written.end());
  const auto nowhere = std::count_if(misplaced.begin(), misplaced.end(), [&](PdfObjectId id) {
    return !std::binary_search(written.begin(), written.end(), id);
  });
  if (static_cast<std::uint64_t>(nowhere) <= ceiling) return std::nullopt;
  ReaderError error = error_of(
      ReaderError::Kind::UnwrittenEntries,
      fmt::format("{} cross-reference entries in use name objects written nowhere", nowhere));
  error.limit = ceiling;
  return error;
}

ReaderError ReaderLoader::overlapping_streams() {
  return error_of(ReaderError::Kind::Damaged,
                  "the data of the streams overlaps: together it is longer than the input");
}

template std::optional<ReaderError> ReaderLoader::unwritten_error(const XrefTable& entries);
template std::optional<ReaderError> ReaderLoader::unwritten_error(const Table& entries);

}  // namespace vorn::platform
