#pragma once

// The copy of qpdf's objects into the reader's values, and what the load keeps in qpdf after a
// copy.

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/reader.hpp"

namespace vorn::platform::qpdf_copy {

// qpdf refuses nesting deeper than `values::kMaxDepth` levels while parsing; this guard keeps
// the copy bounded even if a library version lets deeper values through: such a value ends the
// load, as qpdf's own refusal does.
constexpr int kMaxCopyDepth = 1024;
// The most values a /Filter, /DecodeParms or /Type value of a stream is taken to hold (see
// `filter_sized`).
constexpr std::size_t kFilterSizedValues = 64;

// Copies qpdf's objects into the reader's values. Indirect objects inside a value stay
// references; `header_offset` turns qpdf's positions (counted from the header) into input
// positions; names come from the load's pool, so that each distinct name is held once.
//
// The stored data of all streams together cannot be longer than the input unless streams
// overlap (a crafted /Length can make every stream run to one shared "endstream"); such data
// would need memory and time quadratic in the input, so the copy stops at the input's length.
struct StoredDataBudget {
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  bool exceeded = false;
};

class Copier {
 public:
  // `viewable`: the input, when a stream's data that stands unchanged in it at the stream's
  // data position is to be viewed there rather than copied (see `PdfStream`); empty otherwise.
  Copier(std::uint64_t header_offset, StoredDataBudget& budget, PdfNamePool& names,
         std::string_view viewable = {})
      : header_offset_(header_offset), budget_(budget), names_(names), viewable_(viewable) {}

  // Copies a top-level object (an indirect object or the trailer). A stream whose data cannot be
  // read sets `stream_failed`.
  PdfObject copy_top(QPDFObjectHandle h) { return copy(h, 0); }

  PdfDictionary copy_dictionary(QPDFObjectHandle h, int depth);

  bool stream_failed = false;
  // A value nested deeper than the copy goes was cut off.
  bool too_deep = false;
  std::string stream_failure;

 private:
  PdfObject copy(QPDFObjectHandle h, int depth);

  // The same bytes as `data` where they stand in the viewable input at the data position
  // `offset` (counted from the header), or nothing.
  std::optional<std::string_view> view_of(std::string_view data, qpdf_offset_t offset) const;

  std::uint64_t header_offset_;
  StoredDataBudget& budget_;
  PdfNamePool& names_;
  std::string_view viewable_;
};

// Whether a copied value could be what qpdf reads again, while it decrypts the data of a later
// stream, through a reference in that stream's /Filter, /DecodeParms or /Type: a name, or an
// array or dictionary of at most `kFilterSizedValues` values in all. Such values of an
// encrypted document stay in qpdf; larger ones are no filter description and are released.
bool filter_sized(const PdfObject& object);

// Adds the indirect objects that `value` names directly or as an element of a direct array.
void add_named_objects(QPDFObjectHandle value, std::set<QPDFObjGen>& objects);

}  // namespace vorn::platform::qpdf_copy
