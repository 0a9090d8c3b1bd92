/*
 * Answers two independent questions about CMap names. `get` finds the text of a bundled CMap file
 * by binary search over the `files()` table from the data header and returns a view of its bytes.
 * `is_pdfa_2_3_predefined_cmap` tests membership in a fixed sorted list of names. Neither parses
 * CMap text, and both compare whole names byte for byte.
 */
#include "fonts/predefined_cmaps.hpp"

#include <algorithm>
#include <array>

#include "fonts/predefined_cmap_data.hpp"

namespace vorn::predefined_cmaps {

// The search below is projected on each entry's name, so it gives the right answer only if
// `files()` lists its entries in ascending name order.
std::optional<std::string_view> get(std::string_view name) {
  const auto table = files();
  // lower_bound returns the first entry whose name is not less than `name`. A prefix sorts before
  // its longer forms, so if the table held "UniGB-UCS2-H", a search for "UniGB-UCS2" would land on
  // that entry.
  const auto found = std::ranges::lower_bound(table, name, {}, &CmapFile::name);
  // Past the end, or an entry with a different name, means there is no exact match, so prefixes
  // and near neighbours are rejected here.
  if (found == table.end() || found->name != name) return std::nullopt;
  // The view runs from the entry's begin pointer for end minus begin bytes; it points into the
  // table's bytes rather than copying them.
  return std::string_view(found->begin, static_cast<std::size_t>(found->end - found->begin));
}

}  // namespace vorn::predefined_cmaps

namespace vorn::font_embedding {

// The list is a function-local static constexpr array, built at compile time, so a call does no
// setup beyond the search.
bool is_pdfa_2_3_predefined_cmap(std::string_view name) {
  // ISO 32000-1:2008 Table 118, in ascending byte order.
  static constexpr std::array<std::string_view, 61> kTable118 = {"83pv-RKSJ-H",
                                                                 "90ms-RKSJ-H",
                                                                 "90ms-RKSJ-V",
                                                                 "90msp-RKSJ-H",
                                                                 "90msp-RKSJ-V",
                                                                 "90pv-RKSJ-H",
                                                                 "Add-RKSJ-H",
                                                                 "Add-RKSJ-V",
                                                                 "B5pc-H",
                                                                 "B5pc-V",
                                                                 "CNS-EUC-H",
                                                                 "CNS-EUC-V",
                                                                 "ETen-B5-H",
                                                                 "ETen-B5-V",
                                                                 "ETenms-B5-H",
                                                                 "ETenms-B5-V",
                                                                 "EUC-H",
                                                                 "EUC-V",
                                                                 "Ext-RKSJ-H",
                                                                 "Ext-RKSJ-V",
                                                                 "GB-EUC-H",
                                                                 "GB-EUC-V",
                                                                 "GBK-EUC-H",
                                                                 "GBK-EUC-V",
                                                                 "GBK2K-H",
                                                                 "GBK2K-V",
                                                                 "GBKp-EUC-H",
                                                                 "GBKp-EUC-V",
                                                                 "GBpc-EUC-H",
                                                                 "GBpc-EUC-V",
                                                                 "H",
                                                                 "HKscs-B5-H",
                                                                 "HKscs-B5-V",
                                                                 "Identity-H",
                                                                 "Identity-V",
                                                                 "KSC-EUC-H",
                                                                 "KSC-EUC-V",
                                                                 "KSCms-UHC-H",
                                                                 "KSCms-UHC-HW-H",
                                                                 "KSCms-UHC-HW-V",
                                                                 "KSCms-UHC-V",
                                                                 "KSCpc-EUC-H",
                                                                 "UniCNS-UCS2-H",
                                                                 "UniCNS-UCS2-V",
                                                                 "UniCNS-UTF16-H",
                                                                 "UniCNS-UTF16-V",
                                                                 "UniGB-UCS2-H",
                                                                 "UniGB-UCS2-V",
                                                                 "UniGB-UTF16-H",
                                                                 "UniGB-UTF16-V",
                                                                 "UniJIS-UCS2-H",
                                                                 "UniJIS-UCS2-HW-H",
                                                                 "UniJIS-UCS2-HW-V",
                                                                 "UniJIS-UCS2-V",
                                                                 "UniJIS-UTF16-H",
                                                                 "UniJIS-UTF16-V",
                                                                 "UniKS-UCS2-H",
                                                                 "UniKS-UCS2-V",
                                                                 "UniKS-UTF16-H",
                                                                 "UniKS-UTF16-V",
                                                                 "V"};
  // The order is checked at compile time: a name inserted out of place stops the build instead of
  // quietly breaking the binary search below.
  static_assert(std::ranges::is_sorted(kTable118));
  // The comparison is case-sensitive and whole-name, so "identity-h" or "Identity" is not found,
  // while "Identity-H" is.
  return std::ranges::binary_search(kTable118, name);
}

}  // namespace vorn::font_embedding
