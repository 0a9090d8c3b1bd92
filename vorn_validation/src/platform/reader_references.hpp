#pragma once

// References to objects that a file does not hold.
//
// qpdf 11 keeps a reference to an object missing from the cross-reference table as a reference
// that resolves to null; qpdf 12 replaces it with a direct null while it parses the object that
// holds it, so "/Key 99 0 R" could no longer be told from "/Key null". The reader keeps the
// written reference: before any object is parsed, every object a reference in the file may name
// and that the table lacks is installed as an indirect null, which is what qpdf 11 gives.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

namespace vorn::platform::references {

// True when this qpdf turns references to missing objects into direct nulls.
constexpr bool kQpdfDropsMissingReferences = QPDF_MAJOR_VERSION >= 12;

// An entry of qpdf's cross-reference table as the keeping reads it.
struct ListedEntry {
  bool compressed = false;
  std::uint64_t position = 0;  // in the input, when not compressed
  int object_stream = 0;       // when compressed
};

// qpdf's cross-reference table as the load keeps it: the entry of an object, if listed, and
// the object streams that compressed entries name (ascending, each once).
struct ListedTable {
  std::function<std::optional<ListedEntry>(QPDFObjGen)> find;
  std::vector<int> object_streams;
};

// Installs an indirect null for every object that a "n g R" in `bytes` (the whole input) or in
// the data of an object stream named by `table` refers to, unless `table` lists it or the input
// or an object stream could hold it (an "n g obj" header, an object stream entry), so that a
// rebuilt table never finds it shadowed. Call it right after the file is opened and its table
// read, before any other object is read: the objects that opening the file already read (the
// catalog, the root of the page tree and the objects of the object streams they live in) get
// their references back from a second parse of their text. Decoding failures are left for the
// object reads that follow; at most `kMaxMissing` distinct objects are installed, further ones
// read as null. The warnings of the keeping's own reads are dropped.
void keep_missing_references(QPDF& qpdf, std::string_view bytes, const ListedTable& table);

inline constexpr std::size_t kMaxMissing = std::size_t{1} << 20;

}  // namespace vorn::platform::references
