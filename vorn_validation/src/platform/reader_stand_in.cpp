#include <fmt/format.h>
#include <qpdf/QPDF.hh>

#include <algorithm>

#include "platform/reader_loader.hpp"
#include "platform/reader_qpdf.hpp"

// The lenient load standing in for the strict load (`ReaderLoadOptions::stand_in_for_strict`):
// whether a strict load would open the input alike, whether it would fail at the object the
// lenient load first leaves to qpdf, and the error that ends the stand-in when neither is shown.
namespace vorn::platform {
namespace {

using qpdf_setup::error_of;
using qpdf_setup::id_of;

}  // namespace

// Whether a strict load opens the input as this lenient load did and reads the same table
// (see `ReaderLoadOptions::stand_in_for_strict`): qpdf warned of nothing while opening, the
// document is not encrypted, every object stands at a file position under a number and
// generation the reader keeps, and where the strict load reads a plainly written table itself
// (`load_plain_table`), it reads this one.
bool ReaderLoader::strict_opens_alike(QPDF& qpdf, const Table& table) const {
  if (!held_warnings_.empty() || table_rebuilds_ != 0 || qpdf.isEncrypted()) return false;
  if (!options_.parse_plain_objects) return false;
  // The strict load leaves out what the reader cannot number (`id_of`); qpdf reads it here.
  if (std::any_of(table.begin(), table.end(), [](const auto& entry) {
        return entry.second.getType() != 1 || !id_of(entry.first);
      }))
    return false;
  if (header_offset() != 0) return true;
  const auto& plain = plain_table_;
  return !plain ||
         std::equal(plain->entries.begin(), plain->entries.end(), table.begin(), table.end(),
                    [](const XrefEntry& mine, const auto& theirs) {
                      return id_of(theirs.first) == mine.id() && theirs.second.getOffset() >= 0 &&
                             static_cast<std::uint64_t>(theirs.second.getOffset()) == mine.offset();
                    });
}

// Whether qpdf's reading of object `og`, the first that the load leaves to it, rebuilt the
// table for a fault of the object itself (the warning before the rebuild names it): reading it
// without recovery, qpdf takes it as null with that warning, which fails a strict load.
bool ReaderLoader::strict_fails_at(QPDFObjGen og) const {
  return table_rebuilds_ == 1 &&
         first_rebuild_cause_ == fmt::format("object {} {}", og.getObj(), og.getGen());
}

ReaderError ReaderLoader::strict_not_ruled_out() {
  return error_of(ReaderError::Kind::StrictNotRuledOut,
                  "the lenient load could not stand in for the strict load");
}

}  // namespace vorn::platform
