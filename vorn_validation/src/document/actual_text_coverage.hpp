#pragma once

// The marked content that structure elements with /ActualText cover. Text shown there needs no
// Unicode of its own: the font inspection passes over its runs, and content execution keeps the
// page and MCID of a run only where they can tell it apart this way (document services, since
// both read it).

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "platform/reader.hpp"

namespace vorn::actual_text {

// (page, marked-content id) pairs.
using Coverage = std::set<std::pair<PdfObjectId, std::int64_t>>;

// The pairs that structure elements with /ActualText cover: every dictionary of the document
// whose /Type is directly StructElem, /ActualText directly a string, /Pg directly a reference,
// with the MCIDs of its /K value as stored (integers, arrays, marked-content reference
// dictionaries; references are not followed).
Coverage mcid_coverage(const platform::ReaderDocument& document);
// Appends the MCIDs of a /K value as stored.
void collect_marked_content_ids(const platform::PdfObject& value, std::vector<std::int64_t>& ids);

}  // namespace vorn::actual_text
