#pragma once

// The walk of a name tree (ISO 32000-1 7.9.6), shared by the inspections that read one: the
// EmbeddedFiles tree of the document features and the JavaScript tree of the action inspection.

#include <functional>
#include <string>
#include <string_view>

#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::name_tree {

// Receives one entry of a name tree: its key and its value, both as written (a reference stays a
// reference). Its error ends the walk.
using ValueVisit = std::function<PdfResult<void>(const platform::PdfObject& key,
                                                 const platform::PdfObject& value)>;

// Walks the name tree under `root` depth-first with an explicit stack: each node's /Names entries
// in order (the pairs of the array; a last key without value is ignored), then its /Kids in
// order. Nodes that do not resolve to a dictionary or a stream's dictionary hold nothing. The
// root has depth 0 and each /Kids level adds one. A node that several parents share, a node
// (by reference) among its own descendants, and a /Names array that several nodes name by
// reference, are read once.
// Errors: a node deeper than `max_reference_depth` is `ReferenceDepth`; more than
// `max_object_count` node visits and /Names values (counted together) is `BoundExceeded`
// ("name-tree nodes and values"); the errors of resolving nodes, /Names and /Kids; and the
// errors of `visit`.
PdfResult<void> for_each_value(const platform::ReaderDocument& document,
                               const platform::PdfObject& root, const SafetyLimits& limits,
                               const ValueVisit& visit);

// The context text of an entry of the tree named `tree`: "{tree} name tree entry ({key})", the
// key read as a PDF text string, or "{tree} name tree entry" when the key is no string. Held to
// `context_text::kContextTextBytes`.
std::string entry_context(std::string_view tree, const platform::PdfObject& key);

}  // namespace vorn::name_tree
