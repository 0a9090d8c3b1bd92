// Runs the raw object parser and the raw file-structure scan over arbitrary bytes, and the byte
// repairs with and without the scan's keyword positions (they must repair alike).
// The first byte picks the limits, so strict, default and unlimited caps are all explored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "document/limits.hpp"
#include "document/object_limits.hpp"
#include "document/repair.hpp"
#include "document/syntax_parser.hpp"
#include "document/syntax_scan.hpp"
#include "fuzz_support.hpp"

namespace {

// The search the locator must agree with: every candidate of the content's hash in file order.
std::optional<vorn::RawStreamLocation> plain_locate(const vorn::RawStreamIndex& streams,
                                                    std::string_view bytes,
                                                    std::string_view content,
                                                    const std::set<std::uint64_t>& claimed) {
  const auto hash = vorn::syntax::raw_content_hash(content);
  for (const auto index : streams.content_hash_indices(hash, bytes)) {
    const auto location = streams.location(index);
    if (claimed.contains(location.data_start)) continue;
    const auto range = vorn::syntax::raw_stream_range(bytes, location);
    if (!range || range->start != location.data_start) continue;
    if (location.data_start > UINT64_MAX - content.size()) continue;
    const auto end = location.data_start + content.size();
    if (end > range->end || end > bytes.size()) continue;
    if (bytes.substr(location.data_start, content.size()) != content) continue;
    return location;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto limits = vorn::fuzz::limits_for(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // Every value in sequence, as the parser reads them, and its skimmed twin must agree.
  vorn::RawParser parser(bytes, 0, limits.max_reference_depth, limits.max_object_count);
  vorn::RawParser skimmer(bytes, 0, limits.max_reference_depth, limits.max_object_count);
  vorn::RawParser judge(bytes, 0, limits.max_reference_depth, limits.max_object_count);
  for (int i = 0; i < 64 && parser.position < bytes.size(); ++i) {
    const auto value = parser.parse_value(0);
    const auto sketch = skimmer.skim_value(0, {"Length"});
    const auto findings = vorn::syntax::judge_raw_value(judge);
    if (value.has_value() != sketch.has_value() || parser.position != skimmer.position ||
        parser.nodes != skimmer.nodes)
      __builtin_trap();
    // The judge reads a value as the parser does; one the parser cannot read it judges as
    // written, reading on from where the parser stopped, within the data.
    if (value && (parser.position != judge.position || parser.nodes != judge.nodes))
      __builtin_trap();
    if (!value && (judge.position < parser.position || judge.position > bytes.size()))
      __builtin_trap();
    if (!value) judge.position = parser.position, judge.nodes = parser.nodes;
    (void)findings;
    if (value) {
      const vorn::RawValue copy = *value;
      if (!(copy == *value) || copy.kind() != sketch->kind) __builtin_trap();
    }
    if (parser.position == skimmer.position && !value)
      ++parser.position, ++skimmer.position, ++judge.position;
  }

  // Read as object-stream data (its first line the header): a value read from fewer bytes than
  // the limit on values never spends it, which lets the object-stream count skip such data.
  {
    const auto newline = bytes.find('\n');
    const std::uint64_t first = newline == std::string_view::npos ? 0 : newline + 1;
    auto tight = limits;
    tight.max_object_count = bytes.size() - first + 1;
    vorn::RawParser value(bytes, first, tight.max_reference_depth, tight.max_object_count);
    (void)value.skim_value(0);
    if (vorn::syntax::object_stream_may_hold_too_many_values(bytes, first, tight) ||
        value.node_budget_spent())
      __builtin_trap();
  }

  const auto index = vorn::syntax::scan_raw_index(bytes, limits);
  if (index) {
    (void)index->enforce_object_limit(limits);
    for (const auto offset : index->objects.offsets()) {
      const auto object = index->object_at(offset);
      const auto value = index->object_value(bytes, offset, limits);
      if (!object || value.has_value() != object->value_kind.has_value()) __builtin_trap();
      if (value && value->kind() != *object->value_kind) __builtin_trap();
    }
    // A value read only up to the next object header line, as the scan does once its parse
    // budget is spent, is either unreadable or exactly the value read over the whole input.
    const auto offsets = index->objects.offsets();
    for (std::size_t i = 0; i < offsets.size() && i < 64; ++i) {
      const auto header = vorn::syntax::indirect_object_header(bytes, offsets[i]);
      if (!header) __builtin_trap();
      const auto value_end = i + 1 < offsets.size() ? offsets[i + 1] : bytes.size();
      std::uint64_t spent = 0;
      const auto capped =
          vorn::syntax::index_indirect_object(bytes, offsets[i], header->next_line,
                                              index->keyword_positions, limits, &spent, value_end);
      const auto full = vorn::syntax::index_indirect_object(bytes, offsets[i], header->next_line,
                                                            index->keyword_positions, limits);
      // The capped read does not judge the value for the limit checks (the syntax inspection
      // reads such a value again), so its findings stay empty by design.
      if (capped.location.findings) __builtin_trap();
      auto unjudged = full.location;
      unjudged.findings.reset();
      if (capped.location.value_kind &&
          !(capped.location == unjudged && capped.resume == full.resume))
        __builtin_trap();
    }
    const auto plain = vorn::syntax::repair_for_reader(bytes);
    const auto scanned = vorn::syntax::repair_for_reader(bytes, &*index);
    if (plain.has_value() != scanned.has_value() || (plain && plain->view() != scanned->view()))
      __builtin_trap();
    for (const auto& revision : index->revisions) {
      const auto trailer = revision.trailer(bytes, limits);
      if (trailer.has_value() != revision.trailer_kind.has_value()) __builtin_trap();
      if (trailer) (void)vorn::syntax::trailer_id(*trailer);
    }
    // One locator over the whole walk answers as a plain search over the candidates would.
    std::set<std::uint64_t> claimed;
    vorn::RawStreamLocator locator(index->streams, bytes);
    for (std::size_t i = 0; i < index->streams.size() && i < 16; ++i) {
      const auto range = index->streams.range(i, bytes);
      if (!range || range->start > range->end || range->end > bytes.size()) continue;
      const auto content = bytes.substr(range->start, range->end - range->start);
      const auto found = locator.locate(content, claimed);
      if (!found || found != plain_locate(index->streams, bytes, content, claimed))
        __builtin_trap();
      if (found != index->streams.locate(bytes, content, claimed)) __builtin_trap();
      claimed.insert(found->data_start);
      // The same content again: the next unclaimed candidate, or none.
      if (locator.locate(content, claimed) != plain_locate(index->streams, bytes, content, claimed))
        __builtin_trap();
    }
  }
  return 0;
}
