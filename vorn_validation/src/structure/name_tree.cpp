#include "structure/name_tree.hpp"

#include <cstdint>
#include <vector>

#include "document/model_text.hpp"
#include "document/object_resolution.hpp"
#include "structure/context_text.hpp"

namespace vorn::name_tree {
namespace {

using platform::PdfArray;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// One pending node of the walk.
struct PendingNode {
  const PdfObject* node = nullptr;
  std::uint64_t depth = 0;
};

class Walk {
 public:
  Walk(const ReaderDocument& document, const SafetyLimits& limits, const ValueVisit& visit)
      : document_(document), limits_(limits), visit_(visit) {}

  PdfResult<void> run(const PdfObject& root) {
    stack_.push_back(PendingNode{&root, 0});
    while (!stack_.empty()) {
      const PendingNode item = stack_.back();
      stack_.pop_back();
      if (auto visited = visit_node(item); !visited) return visited;
    }
    return {};
  }

 private:
  PdfResult<void> visit_node(const PendingNode& item) {
    if (item.depth > limits_.max_reference_depth) {
      return std::unexpected(PdfError::reference_depth(limits_.max_reference_depth));
    }
    // A node that several parents share holds nothing new the second time, and a node among
    // its own descendants (a leaf that names the root) is being walked already.
    if (const auto id = item.node->as_reference(); id && !walked_.insert(*id)) return {};
    ++steps_;
    if (steps_ > limits_.max_object_count) return std::unexpected(too_many_steps());
    auto node = object_resolution::resolve_as(document_, *item.node, limits_.max_reference_depth,
                                              object_resolution::dictionary_based);
    if (!node) return std::unexpected(node.error());
    if (*node == nullptr) return {};
    if (auto values = visit_values(**node); !values) return values;

    auto kids =
        object_resolution::resolved_array(document_, **node, "Kids", limits_.max_reference_depth);
    if (!kids) return std::unexpected(kids.error());
    if (*kids == nullptr) return {};
    const PdfArray& array = **kids;
    // Kids past the remaining visit budget are never reached (the visit just past it is already
    // the error), so they are not queued: the stack stays within the budget.
    const std::uint64_t remaining = limits_.max_object_count - steps_;
    const std::size_t queued =
        remaining < array.size() ? static_cast<std::size_t>(remaining) + 1 : array.size();
    for (std::size_t i = queued; i-- > 0;) {
      stack_.push_back(PendingNode{&array[i], item.depth + 1});
    }
    return {};
  }

  PdfError too_many_steps() const {
    return PdfError::bound_exceeded("name-tree nodes and values", limits_.max_object_count,
                                    "max_object_count");
  }

  // The entries of /Names: the values stand at odd positions.
  PdfResult<void> visit_values(const PdfDictionary& node) {
    // A /Names array that several nodes share is read once.
    if (const auto* listed = node.find("Names")) {
      if (const auto id = listed->as_reference(); id && !walked_.insert(*id)) return {};
    }
    auto names =
        object_resolution::resolved_array(document_, node, "Names", limits_.max_reference_depth);
    if (!names) return std::unexpected(names.error());
    if (*names == nullptr) return {};
    const PdfArray& array = **names;
    // The values count against the same bound as the nodes.
    const std::uint64_t values = array.size() / 2;
    if (values > limits_.max_object_count - steps_) return std::unexpected(too_many_steps());
    steps_ += values;
    for (std::size_t i = 1; i < array.size(); i += 2) {
      if (auto visited = visit_(array[i - 1], array[i]); !visited) return visited;
    }
    return {};
  }

  const ReaderDocument& document_;
  const SafetyLimits& limits_;
  const ValueVisit& visit_;
  // The nodes and /Names arrays already read, by id.
  Visited walked_;
  // The nodes visited and values met, held to `max_object_count`.
  std::uint64_t steps_ = 0;
  std::vector<PendingNode> stack_;
};

}  // namespace

PdfResult<void> for_each_value(const ReaderDocument& document, const PdfObject& root,
                               const SafetyLimits& limits, const ValueVisit& visit) {
  return Walk(document, limits, visit).run(root);
}

std::string entry_context(std::string_view tree, const PdfObject& key) {
  const std::string head = std::string(tree) + " name tree entry";
  const std::string* bytes = key.as_string();
  if (bytes == nullptr) return head;
  return context_text::extended(head, " (" + decode_pdf_text_string(*bytes) + ")");
}

}  // namespace vorn::name_tree
