/*
 * Stores the raw scan's index in compact form. RawOffsetList keeps offsets, searched as ascending,
 * in 32-bit form until one needs more, then in 64-bit form. RawStreamIndexBuilder appends stream
 * locations: each endstream is kept as a one-byte distance from its data start, with sparse side
 * columns for far endstreams and declared lengths. RawStreamLocator finds the stream whose bytes
 * equal given content, matching through a sorted table of low hash bits built on first use.
 * RawObjectTable packs each object into a fixed entry ordered by offset and keeps rare parts in
 * side maps. Hinted lookups try the hinted entry and the next before a binary search.
 */
#include "document/syntax_scan.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

#include "document/content_hash.hpp"

// The storage of the raw scan's index: offset lists, the stream index with its locator, and the
// object table (the scan itself is document/syntax_scan.cpp).
namespace vorn {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

}  // namespace

void RawOffsetList::push_back(std::uint64_t offset) {
  // The first offset above 32 bits moves every stored offset into the 64-bit list; from then on
  // only that list is used, and the list never goes back.
  if (!wide_ && offset > 0xFFFFFFFFu) {
    wide_offsets_.assign(narrow_offsets_.begin(), narrow_offsets_.end());
    narrow_offsets_ = {};
    wide_ = true;
  }
  if (wide_) {
    wide_offsets_.push_back(offset);
  } else {
    narrow_offsets_.push_back(static_cast<std::uint32_t>(offset));
  }
}

// Answers the same as a binary search. A hint that is already at or past the end simply falls
// through to the full search.
std::optional<std::uint64_t> RawOffsetList::first_at_or_after(std::uint64_t start,
                                                              std::size_t& hint) const {
  // The offset at the hint or the next one answers a search that moved on by one offset.
  for (std::size_t index = hint; index < std::min(hint + 2, size()); ++index) {
    // The offset must be the first one at or after `start`, as lower_bound would give. For
    // example, with hint 3 and `start` just past offset 3, index 4 matches because offset 3 lies
    // before `start`.
    if ((*this)[index] >= start && (index == 0 || (*this)[index - 1] < start)) {
      hint = index;
      return (*this)[index];
    }
  }
  hint = lower_bound(start);
  if (hint == size()) return std::nullopt;
  return (*this)[hint];
}

std::optional<std::uint64_t> RawOffsetList::first_at_or_after(std::uint64_t start) const {
  if (wide_) {
    const auto it = std::lower_bound(wide_offsets_.begin(), wide_offsets_.end(), start);
    if (it == wide_offsets_.end()) return std::nullopt;
    return *it;
  }
  // Narrow offsets never exceed 32 bits, so nothing lies at or after a larger start. Returning
  // here also keeps the cast below from truncating `start`.
  if (start > 0xFFFFFFFFu) return std::nullopt;
  const auto it = std::lower_bound(narrow_offsets_.begin(), narrow_offsets_.end(),
                                   static_cast<std::uint32_t>(start));
  if (it == narrow_offsets_.end()) return std::nullopt;
  return *it;
}

std::size_t RawOffsetList::lower_bound(std::uint64_t start) const {
  if (wide_)
    return static_cast<std::size_t>(
        std::lower_bound(wide_offsets_.begin(), wide_offsets_.end(), start) -
        wide_offsets_.begin());
  // Same reasoning as above: every narrow offset lies below a start this large, so the bound is
  // the list's size.
  if (start > 0xFFFFFFFFu) return narrow_offsets_.size();
  return static_cast<std::size_t>(std::lower_bound(narrow_offsets_.begin(), narrow_offsets_.end(),
                                                   static_cast<std::uint32_t>(start)) -
                                  narrow_offsets_.begin());
}

std::vector<std::uint64_t> RawOffsetList::to_vector() const {
  std::vector<std::uint64_t> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
  return out;
}

// ---- stream index ----

RawStreamLocation RawStreamIndex::location(std::size_t index) const {
  // Joins the dense data-start column with the decoded endstream code and the sparse length
  // column.
  RawStreamLocation location;
  location.data_start = data_starts_[index];
  location.endstream = endstream(index);
  location.declared_length = declared_length(index);
  return location;
}

namespace {

// The value listed for `index` in a sparse column (ascending indices, parallel values).
std::optional<std::uint64_t> sparse_value(const std::deque<std::uint32_t>& indices,
                                          const RawOffsetList& values, std::size_t index) {
  // The builder appends indices in rising order, so each sparse column can be binary searched.
  const auto it = std::lower_bound(indices.begin(), indices.end(), index);
  if (it == indices.end() || *it != index) return std::nullopt;
  return values[static_cast<std::size_t>(it - indices.begin())];
}

}  // namespace

std::optional<std::uint64_t> RawStreamIndex::endstream(std::size_t index) const {
  const auto code = endstream_codes_[index];
  // Codes other than the two markers hold the distance from the data start. For example, data
  // start 1000 with code 17 gives endstream 1017.
  if (code == kNoEndstream) return std::nullopt;
  if (code == kLongEndstream) return sparse_value(long_endstream_indices_, long_endstreams_, index);
  return data_starts_[index] + code;
}

std::optional<std::uint64_t> RawStreamIndex::declared_length(std::size_t index) const {
  return sparse_value(length_indices_, lengths_, index);
}

std::optional<RawByteRange> RawStreamIndex::range(std::size_t index, std::string_view bytes) const {
  return syntax::raw_stream_range(bytes, location(index));
}

namespace {

// The bytes a range stands for: empty unless start <= end <= the input length.
std::string_view range_content(std::string_view bytes, const RawByteRange& range) {
  // A range that is reversed or runs past the input yields an empty view. The hash is then taken
  // of empty content rather than reading out of bounds.
  if (range.start <= range.end && range.end <= bytes.size())
    return bytes.substr(range.start, range.end - range.start);
  return {};
}

// Only the low 32 bits go into the hash table, so every candidate found through it is checked
// again against the full hash.
constexpr std::uint32_t low_bits(std::uint64_t hash) { return static_cast<std::uint32_t>(hash); }

}  // namespace

std::optional<std::uint64_t> RawStreamIndex::content_hash(std::size_t index,
                                                          std::string_view bytes) const {
  const auto range = this->range(index, bytes);
  if (!range) return std::nullopt;
  return syntax::raw_content_hash(range_content(bytes, *range));
}

// Streams whose byte range cannot be worked out are left out. Sorting lets `candidates` find every
// entry that shares a low hash with one lower_bound.
std::vector<RawStreamIndex::HashEntry> RawStreamIndex::hash_table(std::string_view bytes) const {
  std::vector<HashEntry> table;
  table.reserve(size());
  for (std::size_t index = 0; index < size(); ++index) {
    if (const auto hash = content_hash(index, bytes))
      table.push_back({low_bits(*hash), static_cast<std::uint32_t>(index)});
  }
  std::sort(table.begin(), table.end());
  return table;
}

std::optional<RawStreamLocation> RawStreamIndex::location_at(std::uint64_t data_start) const {
  // `by_start_` stays empty when the builder saw data starts in rising order. The data-start
  // column can then be searched directly; otherwise `by_start_` lists the indices in data-start
  // order.
  if (by_start_.empty()) {
    const auto index = data_starts_.lower_bound(data_start);
    if (index == data_starts_.size() || data_starts_[index] != data_start) return std::nullopt;
    return location(index);
  }
  const auto it = std::lower_bound(
      by_start_.begin(), by_start_.end(), data_start,
      [&](std::uint32_t index, std::uint64_t start) { return data_starts_[index] < start; });
  if (it == by_start_.end() || data_starts_[*it] != data_start) return std::nullopt;
  return location(*it);
}

// Hashes every stream in turn rather than using the hash table.
std::vector<std::uint32_t> RawStreamIndex::content_hash_indices(std::uint64_t hash,
                                                                std::string_view bytes) const {
  std::vector<std::uint32_t> out;
  for (std::size_t index = 0; index < size(); ++index)
    if (content_hash(index, bytes) == hash) out.push_back(static_cast<std::uint32_t>(index));
  return out;
}

std::optional<RawStreamLocation> RawStreamIndex::locate(
    std::string_view bytes, std::string_view content,
    const std::set<std::uint64_t>& claimed) const {
  return RawStreamLocator(*this, bytes).locate(content, claimed);
}

std::optional<RawStreamLocation> RawStreamLocator::locate(std::string_view content,
                                                          const std::set<std::uint64_t>& claimed) {
  const auto hash = syntax::raw_content_hash(content);
  // Cursors are grouped by full hash, with one per distinct content. A repeated call for the same
  // content resumes at the candidate it last returned. It moves past that candidate only once the
  // caller has put its data start in `claimed`.
  auto& cursors = cursors_[hash];
  auto cursor = std::find_if(cursors.begin(), cursors.end(),
                             [&](const Cursor& c) { return c.content == content; });
  if (cursor == cursors.end()) {
    cursors.push_back({content, candidates(hash), 0});
    cursor = std::prev(cursors.end());
  }
  // A candidate must be unclaimed and its range must begin at its data start. The content must fit
  // inside both the range and the input, and the bytes must be equal, which rules out hash
  // collisions.
  for (; cursor->next < cursor->candidates.size(); ++cursor->next) {
    const auto index = cursor->candidates[cursor->next];
    if (index >= index_.size()) continue;
    const auto range = index_.range(index, bytes_);
    if (!range) continue;
    const auto location = index_.location(index);
    if (claimed.contains(location.data_start)) continue;
    if (range->start != location.data_start) continue;
    // Skips a data start so large that adding the content's length would overflow.
    if (location.data_start > kMax - content.size()) continue;
    const auto end = location.data_start + content.size();
    if (end > range->end || end > bytes_.size()) continue;
    if (bytes_.substr(location.data_start, content.size()) != content) continue;
    return location;
  }
  return std::nullopt;
}

std::vector<std::uint32_t> RawStreamLocator::candidates(std::uint64_t hash) {
  // The table is built on the first lookup and reused by all later ones.
  if (!hashes_) hashes_ = index_.hash_table(bytes_);
  const RawStreamIndex::HashEntry key{low_bits(hash), 0};
  std::vector<std::uint32_t> out;
  for (auto it = std::lower_bound(hashes_->begin(), hashes_->end(), key);
       it != hashes_->end() && it->hash == key.hash; ++it) {
    if (index_.content_hash(it->index, bytes_) == hash) out.push_back(it->index);
  }
  return out;
}

// Returns the new stream's index, or nullopt when a stream with the same data start is already
// listed.
std::optional<std::uint32_t> RawStreamIndexBuilder::push(const RawStreamLocation& location,
                                                         std::string_view /*bytes*/) {
  auto& index = index_;
  const auto new_index = static_cast<std::uint32_t>(index.size());
  // While the starts keep rising, only the last one needs comparing, and an equal start is a
  // duplicate.
  if (!unordered_starts_ && new_index > 0) {
    const auto last = index.data_starts_[new_index - 1];
    if (location.data_start == last) return std::nullopt;
    // On the first start that goes down, every earlier start is copied into an ordered map.
    // Duplicates are found through the map from then on.
    if (location.data_start < last) {
      // Out of order (the scan never does this): keep a map of the data starts from now on.
      unordered_starts_.emplace();
      for (std::uint32_t i = 0; i < new_index; ++i)
        unordered_starts_->emplace(index.data_starts_[i], i);
    }
  }
  if (unordered_starts_ && !unordered_starts_->emplace(location.data_start, new_index).second)
    return std::nullopt;

  index.data_starts_.push_back(location.data_start);
  // An endstream before its data start, or at least kNoEndstream bytes after it, goes to the
  // sparse long column. For example, 500 to 520 stores code 20, as long as 20 is below
  // kNoEndstream.
  if (!location.endstream) {
    index.endstream_codes_.push_back(RawStreamIndex::kNoEndstream);
  } else if (*location.endstream >= location.data_start &&
             *location.endstream - location.data_start < RawStreamIndex::kNoEndstream) {
    index.endstream_codes_.push_back(
        static_cast<std::uint8_t>(*location.endstream - location.data_start));
  } else {
    index.endstream_codes_.push_back(RawStreamIndex::kLongEndstream);
    index.long_endstream_indices_.push_back(new_index);
    index.long_endstreams_.push_back(*location.endstream);
  }
  if (location.declared_length) {
    index.length_indices_.push_back(new_index);
    index.lengths_.push_back(*location.declared_length);
  }
  return new_index;
}

// The map yields indices in data-start order, which is the order `location_at` needs. `by_start_`
// stays empty when the starts all arrived in order.
RawStreamIndex RawStreamIndexBuilder::finish() && {
  if (unordered_starts_) {
    for (const auto& entry : *unordered_starts_) index_.by_start_.push_back(entry.second);
    unordered_starts_.reset();
  }
  return std::move(index_);
}

// ---- object table ----

void RawObjectTable::insert(std::uint64_t offset, const RawObjectLocation& object,
                            std::optional<std::uint32_t> stream_index) {
  // A missing endobj counts as distance zero here. The kHasEndobj flag stays off in that case, so
  // `at` reports no endobj.
  const std::uint64_t endobj = object.endobj.value_or(offset);
  const bool near = endobj >= offset && endobj - offset < kFarEndobj;
  // The offset is split into its low 32 bits and the next 16 bits. The value kind is stored plus
  // one, which `at` undoes.
  Entry entry{
      static_cast<std::uint32_t>(offset),
      static_cast<std::uint16_t>(offset >> 32),
      object.value_kind
          ? static_cast<std::uint8_t>(static_cast<std::uint8_t>(*object.value_kind) + 1)
          : kNoValue,
      static_cast<std::uint8_t>((object.header_valid ? kHeaderValid : 0) |
                                (object.endobj ? kHasEndobj : 0) | (object.findings ? kJudged : 0)),
      near ? static_cast<std::uint32_t>(endobj - offset) : kFarEndobj,
      kNoStream};
  // Only non-empty findings are stored. kJudged still marks that findings were given, and `at`
  // returns empty findings for such an entry.
  if (object.findings && object.findings->any()) {
    findings_.insert_or_assign(offset, *object.findings);
  } else {
    findings_.erase(offset);
  }
  // The side maps are updated both ways, so an offset inserted again leaves no stale far endobj or
  // findings behind.
  if (near) {
    far_endobjs_.erase(offset);
  } else {
    far_endobjs_.insert_or_assign(offset, endobj);
  }
  if (object.stream) {
    // A stream already in the stream index is stored by its index. Any other stream is copied into
    // `own_streams_`, with the kOwnStream bit marking that.
    if (stream_index && *stream_index < kOwnStream) {
      entry.stream = *stream_index;
    } else {
      entry.stream = kOwnStream | static_cast<std::uint32_t>(own_streams_.size());
      own_streams_.push_back(*object.stream);
    }
  }
  // Appending in rising order is the fast path. Otherwise a binary search finds the place, and an
  // entry with an equal offset is replaced.
  if (entries_.empty() || entries_.back().offset() < offset) {
    entries_.push_back(entry);
    return;
  }
  auto it =
      std::lower_bound(entries_.begin(), entries_.end(), offset,
                       [](const Entry& e, std::uint64_t value) { return e.offset() < value; });
  if (it != entries_.end() && it->offset() == offset) {
    *it = entry;
  } else {
    entries_.insert(it, entry);
  }
}

std::optional<RawObjectLocation> RawObjectTable::at(std::uint64_t offset,
                                                    const RawStreamIndex& streams) const {
  // Hint zero makes the hinted check look at the first two entries before the full search.
  std::size_t hint = 0;
  return at(offset, streams, hint);
}

std::optional<RawObjectLocation> RawObjectTable::at(std::uint64_t offset,
                                                    const RawStreamIndex& streams,
                                                    std::size_t& hint) const {
  const auto before = [](const Entry& e, std::uint64_t value) { return e.offset() < value; };
  // The entry at the hint or the next one answers a lookup that moves forward by one object;
  // any other lookup searches the whole table.
  auto it = entries_.end();
  // Works like the offset list's hint: the chosen entry must be the first one whose offset is not
  // before `offset`.
  for (std::size_t index = hint; index < std::min(hint + 2, entries_.size()); ++index) {
    const bool first_not_before = !before(entries_[index], offset);
    if (first_not_before && (index == 0 || before(entries_[index - 1], offset))) {
      it = entries_.begin() + static_cast<std::ptrdiff_t>(index);
      break;
    }
  }
  if (it == entries_.end()) it = std::lower_bound(entries_.begin(), entries_.end(), offset, before);
  // The hint is left at the search position even when no entry matches, so the next lookup starts
  // from there.
  hint = static_cast<std::size_t>(it - entries_.begin());
  if (it == entries_.end() || it->offset() != offset) return std::nullopt;
  RawObjectLocation object;
  if (it->kind != kNoValue) object.value_kind = static_cast<RawValue::Kind>(it->kind - 1);
  object.header_valid = (it->flags & kHeaderValid) != 0;
  // A stream index at or past the size of `streams` leaves the stream unset.
  if (it->stream != kNoStream) {
    if ((it->stream & kOwnStream) != 0) {
      object.stream = own_streams_[it->stream & ~kOwnStream];
    } else if (it->stream < streams.size()) {
      object.stream = streams.location(it->stream);
    }
  }
  // A far endobj is read from the side map; otherwise it is the offset plus the stored distance.
  if ((it->flags & kHasEndobj) != 0) {
    if (it->endobj_distance != kFarEndobj) {
      object.endobj = offset + it->endobj_distance;
    } else if (const auto far = far_endobjs_.find(offset); far != far_endobjs_.end()) {
      object.endobj = far->second;
    }
  }
  if ((it->flags & kJudged) != 0) {
    const auto found = findings_.find(offset);
    object.findings = found != findings_.end() ? found->second : RawFindings{};
  }
  return object;
}

// Lists the offsets in table order, which is ascending.
std::vector<std::uint64_t> RawObjectTable::offsets() const {
  std::vector<std::uint64_t> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(entry.offset());
  return out;
}

}  // namespace vorn
