#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vorn::content_support {

// A list of records that grows in blocks of `kBlock`: the first block grows as a vector does,
// later ones are allocated whole, so growth moves no record once the list holds a block and
// leaves at most one block's slack.
template <typename Record>
class BlockList {
 public:
  static constexpr std::size_t kBlock = 1024;

  BlockList() = default;
  BlockList(std::initializer_list<Record> records) {
    for (const auto& record : records) push_back(record);
  }
  BlockList(const BlockList&) = default;
  BlockList& operator=(const BlockList&) = default;
  BlockList(BlockList&& other) noexcept
      : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {}
  BlockList& operator=(BlockList&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  ~BlockList() = default;

  void push_back(Record record) {
    if (blocks_.empty() || blocks_.back().size() == kBlock) {
      blocks_.emplace_back();
      if (blocks_.size() > 1) blocks_.back().reserve(kBlock);
    }
    blocks_.back().push_back(std::move(record));
    ++size_;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Record& operator[](std::size_t at) { return blocks_[at / kBlock][at % kBlock]; }
  const Record& operator[](std::size_t at) const { return blocks_[at / kBlock][at % kBlock]; }

  // Visits the records in order.
  class const_iterator {
   public:
    const_iterator(const BlockList* list, std::size_t at) : list_(list), at_(at) {}
    const Record& operator*() const { return (*list_)[at_]; }
    const Record* operator->() const { return &(*list_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    const BlockList* list_;
    std::size_t at_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  std::vector<std::vector<Record>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace vorn::content_support
