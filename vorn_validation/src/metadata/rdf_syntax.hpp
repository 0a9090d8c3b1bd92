#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "metadata/xmp.hpp"

// The RDF grammar of XMP packets: which elements may stand where, which attributes each kind of
// property element may carry, and that no property or qualifier is declared twice on one node.
// Every check answers with nothing or with the first violation, which ends the walk; the
// records of one node answer with the message of an RDF grammar violation.
namespace vorn::metadata {

enum class RdfCompoundKind { Schema, Struct, Array };

// The names recorded on one node under check. The state of an rdf:value property moves into its
// parent's `value_child`; every other state lives as long as the check that made it.
struct RdfNodeState {
  using Name = std::pair<std::string, std::string>;  // (namespace URI, local name)

  std::optional<RdfCompoundKind> kind;  // absent for a literal value and an empty, unstructured one
  std::set<Name> children;              // the properties of the node
  std::set<Name> qualifiers;            // the qualifiers of its value
  std::unique_ptr<RdfNodeState> value_child;

  RdfNodeState() = default;
  explicit RdfNodeState(RdfCompoundKind node_kind) : kind(node_kind) {}

  // Records a property (the legacy Dublin Core URI read as the Dublin Core URI). True when it is
  // rdf:value; rdf:li is accepted, unrecorded, in an array only; a name recorded before, a name
  // without namespace, and rdf:value outside a structure are messages.
  std::expected<bool, std::string> add_child(std::optional<std::string_view> namespace_uri,
                                             std::string_view local_name);
  std::optional<std::string> add_qualifier(std::string_view namespace_uri,
                                           std::string_view local_name);
  // On a node with an rdf:value: the value's qualifiers and the node's other properties all
  // become qualifiers of the value, and none of them may repeat.
  std::optional<std::string> fixup_qualified_value();
};

// The whole walk over an rdf:RDF element: the CDATA refusal (kind `Cdata`), then every node and
// property element (`RdfGrammar`). Nesting is bounded by the XML depth bound: a deeper tree ends
// with the same error the bounded parse gives.
std::optional<XmpError> validate_rdf_package(const XmlNode& rdf, std::string_view packet_text);

}  // namespace vorn::metadata
