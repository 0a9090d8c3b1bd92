#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/reader_copy.hpp"
#include "platform/reader_loader.hpp"
#include "platform/reader_qpdf.hpp"
#include "platform/reader_references.hpp"

// The cross-reference entries of a load: qpdf's table copied into a lenient load's list or the
// document's entries, the trailer, the references to missing objects kept at the opening, and
// the lookups of an entry by id in either form.
namespace vorn::platform {
namespace {

using qpdf_copy::Copier;
using qpdf_setup::id_of;

}  // namespace

ReaderLoader::Table ReaderLoader::listed(const QpdfTable& copy) {
  Table table;
  table.reserve(copy.size());
  for (const auto& entry : copy) table.push_back(entry);
  return table;
}

template <typename Entries>
void ReaderLoader::read_xref(const Entries& table, ReaderDocument& document) {
  document.xref_ = XrefTable();
  document.xref_.reserve(table.size());
  for (const auto& [og, entry] : table) {
    const auto id = id_of(og);
    if (!id) continue;
    if (entry.getType() == 2) {
      document.xref_.push_back(XrefEntry::compressed(
          *id, static_cast<std::uint32_t>(std::max(entry.getObjStreamNumber(), 0)),
          static_cast<std::uint32_t>(std::max(entry.getObjStreamIndex(), 0))));
    } else {
      document.xref_.push_back(XrefEntry::in_use(
          *id, static_cast<std::uint64_t>(std::max<qpdf_offset_t>(entry.getOffset(), 0)) +
                   header_offset()));
    }
  }
}

PdfDictionary ReaderLoader::read_trailer(QPDF& qpdf, ReaderDocument& document) {
  Copier copier(header_offset(), budget_, names_);
  QPDFObjectHandle trailer = qpdf.getTrailer();
  PdfDictionary dictionary;
  if (trailer.isDictionary()) {
    dictionary = copier.copy_dictionary(trailer, 0);
  }
  document.has_xref_stream_ = names_xref_stream(dictionary);
  return dictionary;
}

bool ReaderLoader::names_xref_stream(const PdfDictionary& trailer) {
  const PdfObject* type = trailer.find("Type");
  return type != nullptr && type->as_name() != nullptr && *type->as_name() == "XRef";
}

// Keeps the references to missing objects (see reader_references.hpp) right after the file is
// opened, reading qpdf's table from the entries the load keeps of it (`entries`, ascending:
// the document's own entries or a lenient load's list).
template <typename Entries>
void ReaderLoader::keep_missing_references(QPDF& qpdf, const Entries& entries) {
  if constexpr (references::kQpdfDropsMissingReferences) {
    references::ListedTable table;
    table.find = [&](QPDFObjGen og) { return listed_entry(entries, og); };
    for (const auto& entry : entries) {
      if (const auto listed = listed_entry(entry); listed.compressed)
        table.object_streams.push_back(listed.object_stream);
    }
    std::sort(table.object_streams.begin(), table.object_streams.end());
    table.object_streams.erase(
        std::unique(table.object_streams.begin(), table.object_streams.end()),
        table.object_streams.end());
    references::keep_missing_references(qpdf, bytes_, table);
  }
}

// The id of an entry of the document's or of a lenient load's list, when the reader keeps it.
std::optional<PdfObjectId> ReaderLoader::id_in(const XrefEntry& entry) { return entry.id(); }

std::optional<PdfObjectId> ReaderLoader::id_in(const Table::value_type& entry) {
  return id_of(entry.first);
}

references::ListedEntry ReaderLoader::listed_entry(const XrefEntry& entry) const {
  if (entry.kind() == XrefEntry::Kind::Compressed)
    return {true, 0, static_cast<int>(entry.object_stream())};
  return {false, entry.offset(), 0};
}

references::ListedEntry ReaderLoader::listed_entry(const Table::value_type& entry) const {
  if (entry.second.getType() == 2) return {true, 0, entry.second.getObjStreamNumber()};
  return {false, static_cast<std::uint64_t>(entry.second.getOffset()) + header_offset(), 0};
}

std::optional<references::ListedEntry> ReaderLoader::listed_entry(const XrefTable& entries,
                                                                  QPDFObjGen og) const {
  const auto id = id_of(og);
  if (!id) return std::nullopt;
  const auto place = entries.place_of(*id);
  if (!place) return std::nullopt;
  return listed_entry(entries[*place]);
}

std::optional<references::ListedEntry> ReaderLoader::listed_entry(const Table& entries,
                                                                  QPDFObjGen og) const {
  const auto it = std::lower_bound(
      entries.begin(), entries.end(), og,
      [](const Table::value_type& entry, QPDFObjGen key) { return entry.first < key; });
  if (it == entries.end() || it->first != og) return std::nullopt;
  return listed_entry(*it);
}

template void ReaderLoader::read_xref(const QpdfTable& table, ReaderDocument& document);
template void ReaderLoader::read_xref(const Table& table, ReaderDocument& document);
template void ReaderLoader::keep_missing_references(QPDF& qpdf, const XrefTable& entries);
template void ReaderLoader::keep_missing_references(QPDF& qpdf, const Table& entries);

}  // namespace vorn::platform
