#pragma once

// The decoded content streams of one run, by object id: a stream that several pages, forms or
// glyphs run is decoded once and counted once against `max_total_decoded_content_size`, and the
// bytes of a stream that no later step reads are let go as soon as it has run.
//
// The cache counts each stream it is handed once for the whole run, and keeps its bytes while
// another read may come. What the pages will read is known before they run: `plan_page_reads`
// counts, for each stream that page /Contents name (a stream, or the elements of an array), the
// reads the pages will make of it, and each read the content executor finishes
// (`page_read_done`) takes one off; at the last, the bytes are let go. A stream that pages do
// not name (forms, patterns, Type 3 glyph procedures, appearances) keeps its bytes for the run,
// since any later step may read it again, and so does one that is read after its bytes were let
// go: it is decoded again, not counted again, and kept from then on. So a stream is decoded at
// most twice, and the cache holds at once the streams still to be read again.
//
// Buffers are shared and immutable: a holder of a buffer (a font use that views the bytes shown
// in it, a run under way) keeps it alive after the cache lets it go.

#include <cstdint>
#include <memory>
#include <string>
#include <map>
#include <vector>

#include "base/object_id.hpp"
#include "base/object_id_set.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"

namespace vorn::content_support {

class DecodedContentCache {
 public:
  // The bytes kept for stream `id`; null when it was never decoded or they were let go.
  std::shared_ptr<const std::string> find(PdfObjectId id) const;
  // Whether stream `id` was decoded and counted in this run (its bytes kept or let go).
  bool counted(PdfObjectId id) const;
  // Keeps `bytes` as the decoded stream `id`, counted from now on (replacing earlier bytes). A
  // stream whose bytes were let go before stays kept for the rest of the run.
  void keep(PdfObjectId id, std::shared_ptr<const std::string> bytes);

  // Adds the reads that the /Contents of `pages` make of their streams: a reference to a stream,
  // and each reference among the elements of an array that /Contents names (an indirect array
  // once per page that names it, its elements counted once). Streams reached through arrays
  // nested deeper are not planned, so they are kept. Values that do not resolve are passed over
  // (within `max_reference_depth`); the walk visits each array once, and lets go of what each
  // page and array read once it is planned.
  void plan_page_reads(const platform::ReaderDocument& document,
                       const std::vector<PageEntry>& pages, std::uint64_t max_reference_depth);
  // One read of stream `id` by the content of a page has run: the last planned read lets its
  // bytes go. Nothing for a stream without planned reads.
  void page_read_done(PdfObjectId id);
  // Lets the bytes of stream `id` go now; it stays counted.
  void let_go(PdfObjectId id);

  // The streams whose bytes are kept now (tests and benches).
  std::size_t kept_count() const;

 private:
  struct Entry {
    std::shared_ptr<const std::string> bytes;
    bool counted = false;
    // The bytes were let go once: kept for the rest of the run when decoded again.
    bool let_go = false;
  };
  // The reads still planned of one stream.
  struct PlannedReads {
    PdfObjectId id;
    std::uint64_t reads = 0;
  };
  // The planned reads of stream `id`; null for a stream without a plan.
  PlannedReads* planned(PdfObjectId id);

  // The streams decoded, and those let go before they were; a counted stream that is let go
  // leaves its entry for `released_`.
  std::map<PdfObjectId, Entry> entries_;
  // The planned reads of each planned stream, in ascending id order: a list, where an entry each
  // would take several times as much for documents of a stream a page.
  std::vector<PlannedReads> planned_;
  // The counted streams let go that have no entry (`let_go`): kept from now on when decoded
  // again, as an entry whose bytes were let go is.
  ObjectIdSet released_;
};

}  // namespace vorn::content_support
