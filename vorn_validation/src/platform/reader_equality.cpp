/*
 * Decides whether two loaded values match in structure and content, walking both trees side by
 * side with an explicit stack of pairs and returning false at the first difference found.
 */
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/reader.hpp"

namespace vorn::platform {

bool same_value(const PdfObject& a, const PdfObject& b) {
  std::vector<std::pair<const PdfObject*, const PdfObject*>> pending{{&a, &b}};
  // Entries are compared by position, so the same entries in another order differ; values are
  // pushed to be compared later.
  const auto same_dictionaries = [&pending](const PdfDictionary& x, const PdfDictionary& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x.entries()[i].key != y.entries()[i].key) return false;
      pending.emplace_back(&x.entries()[i].value, &y.entries()[i].value);
    }
    return true;
  };
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->kind() != y->kind()) return false;
    switch (x->kind()) {
      case PdfObject::Kind::Null: break;
      case PdfObject::Kind::Boolean:
        if (x->as_bool() != y->as_bool()) return false;
        break;
      case PdfObject::Kind::Integer:
        if (x->as_integer() != y->as_integer()) return false;
        break;
      // Compared by bit pattern: 0.0 and -0.0 differ, while a NaN equals a NaN with the same bits.
      case PdfObject::Kind::Real:
        if (std::bit_cast<std::uint64_t>(*x->as_real()) !=
            std::bit_cast<std::uint64_t>(*y->as_real()))
          return false;
        break;
      case PdfObject::Kind::Name:
        if (*x->as_name() != *y->as_name()) return false;
        break;
      case PdfObject::Kind::String:
        if (*x->as_string() != *y->as_string()) return false;
        break;
      case PdfObject::Kind::Reference:
        // References compare by id and are never followed.
        if (x->as_reference() != y->as_reference()) return false;
        break;
      case PdfObject::Kind::Array: {
        const PdfArray& xs = *x->as_array();
        const PdfArray& ys = *y->as_array();
        if (xs.size() != ys.size()) return false;
        for (std::size_t i = 0; i < xs.size(); ++i) pending.emplace_back(&xs[i], &ys[i]);
        break;
      }
      case PdfObject::Kind::Dictionary:
        if (!same_dictionaries(*x->as_dictionary(), *y->as_dictionary())) return false;
        break;
      case PdfObject::Kind::Stream: {
        const PdfStream& xs = *x->as_stream();
        const PdfStream& ys = *y->as_stream();
        // The data position must match too, so equal data and dictionaries standing at two places
        // still differ.
        if (xs.data() != ys.data() || xs.data_offset != ys.data_offset) return false;
        if (!same_dictionaries(xs.dictionary, ys.dictionary)) return false;
        break;
      }
    }
  }
  return true;
}

}  // namespace vorn::platform
