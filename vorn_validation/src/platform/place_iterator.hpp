#pragma once

// An iterator over a table whose elements are made on reading.

#include <cstddef>
#include <iterator>

namespace vorn::platform::detail {

// An iterator over a table whose elements are made on reading (`table[place]` gives one by
// value): a place in the table.
template <typename Table, typename Value>
class PlaceIterator {
 public:
  using iterator_concept = std::forward_iterator_tag;
  using iterator_category = std::input_iterator_tag;
  using value_type = Value;
  using difference_type = std::ptrdiff_t;
  using reference = Value;
  using pointer = void;
  PlaceIterator() = default;
  PlaceIterator(const Table* table, std::size_t place) : table_(table), place_(place) {}
  Value operator*() const { return (*table_)[place_]; }
  // The element read, held for the member access through `->`.
  struct Arrow {
    Value value;
    const Value* operator->() const { return &value; }
  };
  Arrow operator->() const { return {**this}; }
  PlaceIterator& operator++() {
    ++place_;
    return *this;
  }
  PlaceIterator operator++(int) {
    PlaceIterator before = *this;
    ++place_;
    return before;
  }
  friend bool operator==(const PlaceIterator&, const PlaceIterator&) = default;

 private:
  const Table* table_ = nullptr;
  std::size_t place_ = 0;
};

}  // namespace vorn::platform::detail
