/*
 * Checks the RDF/XML of an XMP packet against the grammar XMP allows and returns the first
 * violation as an XmpError, or nothing. validate_rdf_package first checks CDATA use, then treats
 * the children of rdf:RDF as top-level node elements. A node element's children are property
 * elements; each is dispatched by its attributes and children to the literal, resource, parseType
 * Resource or empty-property check, and these recurse back into node elements and property lists.
 * Each node gets an RdfNodeState that collects field and qualifier names to catch duplicates, and
 * an rdf:value's state is folded into its struct's qualifiers. One RdfWalk carries the first
 * top-level rdf:about and the nesting depth through the whole recursion.
 */
#include "metadata/rdf_syntax.hpp"

#include <fmt/format.h>

#include "document/text_form.hpp"
#include "metadata/xml_safety.hpp"
#include "metadata/xmp_namespaces.hpp"

namespace vorn::metadata {

namespace {

using Violation = std::optional<XmpError>;

// What one walk shares: the first non-empty top-level rdf:about value, the packet text (for
// the written prefix of iX:changes) and the nesting of the property lists being checked.
struct RdfWalk {
  std::string_view packet_text;
  std::optional<std::string> package_about;
  // Incremented on entry to each property-element list and decremented on exit.
  std::size_t depth = 0;
};

// Every grammar violation here has kind RdfGrammar; only the depth limit reports an XML error
// instead.
Violation fail(std::string_view message) {
  return XmpError{XmpErrorKind::RdfGrammar, std::string(message)};
}

bool is_named(const XmlAttribute& attribute, std::string_view namespace_uri,
              std::string_view local_name) {
  // An attribute without a namespace never matches.
  return attribute.namespace_uri && *attribute.namespace_uri == namespace_uri &&
         attribute.local_name == local_name;
}
bool is_xml_lang(const XmlAttribute& attribute) { return is_named(attribute, ns::kXml, "lang"); }
bool is_rdf_value(const XmlAttribute& attribute) { return is_named(attribute, ns::kRdf, "value"); }

// Processing instructions count as structure: they refuse a literal and send a property to the
// resource check.
bool is_element_or_instruction(const XmlNode& node) {
  return node.is_element() || node.kind() == platform::xml::NodeKind::ProcessingInstruction;
}

RdfTerm element_term(const XmlNode& node) {
  return rdf_term(node.namespace_uri(), node.local_name(), false);
}

Violation validate_property_element_list(const XmlNode& parent, bool node_element_list,
                                         bool properties_are_top_level, RdfNodeState& state,
                                         RdfWalk& walk);

// Records the property on its parent, then hands its own state to the parent when it is the
// parent's rdf:value.
class RecordedProperty {
 public:
  // add_child yields whether the property is its parent's rdf:value, or a message for a missing
  // namespace, a misplaced rdf:li or rdf:value, or a duplicate. The name is recorded before the
  // property's content is checked.
  static std::expected<RecordedProperty, std::string> record(const XmlNode& property,
                                                             RdfNodeState& parent) {
    auto is_value = parent.add_child(property.namespace_uri(), property.local_name());
    if (!is_value) return std::unexpected(std::move(is_value.error()));
    return RecordedProperty(parent, *is_value);
  }
  void finish(RdfNodeState&& own) {
    // Only an rdf:value keeps its state, for fixup_qualified_value. The states of other properties
    // are dropped after their checks, since only names matter for duplicates.
    if (is_value_) parent_->value_child = std::make_unique<RdfNodeState>(std::move(own));
  }

 private:
  RecordedProperty(RdfNodeState& parent, bool is_value) : parent_(&parent), is_value_(is_value) {}
  // Non-owning; each use here lives within the call that owns the parent state.
  RdfNodeState* parent_;
  bool is_value_;
};

Violation validate_node_element(const XmlNode& node, bool top_level, RdfNodeState& state,
                                RdfWalk& walk) {
  const RdfTerm term = element_term(node);
  // Only rdf:Description or an element outside the RDF vocabulary (a typed node) may be a node
  // element.
  if (term != RdfTerm::Description && term != RdfTerm::Other)
    return fail("node element must be rdf:Description or a typed node");
  if (top_level && term == RdfTerm::Other) return fail("top-level typed RDF node is not allowed");
  bool has_identity = false;
  for (const auto& attribute : node.attributes()) {
    const RdfTerm attribute_term = rdf_attribute_term(node, attribute);
    switch (attribute_term) {
      case RdfTerm::Id:
      case RdfTerm::About:
      case RdfTerm::NodeId: {
        // rdf:about, rdf:ID and rdf:nodeID together allow one identity per node.
        if (has_identity)
          return fail("mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes");
        has_identity = true;
        // Empty rdf:about values are neither kept nor compared.
        if (top_level && attribute_term == RdfTerm::About && !attribute.value.empty()) {
          // Only top-level nodes take part: the first non-empty value is kept, and each later one
          // must equal it.
          if (!walk.package_about) {
            walk.package_about = attribute.value;
          } else if (*walk.package_about != attribute.value) {
            return fail("mismatched top-level rdf:about values");
          }
        }
        break;
      }
      case RdfTerm::Other: {
        // Non-RDF attributes are shorthand properties, recorded as children so that they clash
        // with property elements of the same name.
        auto recorded = state.add_child(attribute.namespace_uri, attribute.local_name);
        if (!recorded) return fail(recorded.error());
        break;
      }
      default: return fail("invalid RDF node-element attribute");
    }
  }
  // The flag passes through so that the iX:changes exception applies only to the properties of
  // top-level nodes.
  return validate_property_element_list(node, false, top_level, state, walk);
}

// The attributes of a literal or parse-type-Resource property: xml:lang qualifies the value,
// rdf:ID and the one `accepted` RDF term pass, anything else is `message`.
Violation qualify_with_language(const XmlNode& property, RdfNodeState& value, RdfTerm accepted,
                                std::string_view message) {
  for (const auto& attribute : property.attributes()) {
    if (is_xml_lang(attribute)) {
      // A second xml:lang on the same value is reported as a duplicate qualifier.
      if (auto duplicate = value.add_qualifier(ns::kXml, "lang")) return fail(*duplicate);
      continue;
    }
    const RdfTerm term = rdf_attribute_term(property, attribute);
    // rdf:ID always passes; of the other RDF terms, only `accepted` does.
    if (term != RdfTerm::Id && term != accepted) return fail(message);
  }
  return std::nullopt;
}

Violation validate_literal_property(const XmlNode& property, RdfNodeState& parent) {
  auto recorded = RecordedProperty::record(property, parent);
  if (!recorded) return fail(recorded.error());
  // A literal's state has no compound kind; it only carries qualifiers.
  RdfNodeState value;
  if (auto message = qualify_with_language(property, value, RdfTerm::Datatype,
                                           "invalid literal-property attribute"))
    return message;
  // Text and comments are allowed inside a literal; any element or processing instruction is not.
  for (const auto child : property.children())
    if (is_element_or_instruction(child)) return fail("invalid child of literal RDF property");
  recorded->finish(std::move(value));
  return std::nullopt;
}

Violation validate_resource_property(const XmlNode& property, RdfNodeState& parent, RdfWalk& walk) {
  auto recorded = RecordedProperty::record(property, parent);
  if (!recorded) return fail(recorded.error());
  bool has_lang = false;
  // Only xml:lang and rdf:ID may appear on a resource property.
  for (const auto& attribute : property.attributes()) {
    if (is_xml_lang(attribute)) {
      has_lang = true;
    } else if (rdf_attribute_term(property, attribute) != RdfTerm::Id) {
      return fail("invalid resource-property attribute");
    }
  }
  std::optional<XmlNode> node;
  std::size_t content = 0;
  // Comments and whitespace-only text are skipped, and every other node counts, so stray text or a
  // second element fails the test below.
  for (const auto child : property.children()) {
    if (child.kind() == platform::xml::NodeKind::Comment) continue;
    if (child.is_text() && legacy_text_is_whitespace(child.text())) continue;
    ++content;
    if (child.is_element()) node = child;
  }
  if (content != 1 || !node)
    return fail("resource property must contain exactly one RDF node element");
  const auto node_namespace = node->namespace_uri();
  const bool in_rdf = node_namespace && *node_namespace == ns::kRdf;
  const std::string_view name = node->local_name();
  // rdf:Bag, rdf:Seq and rdf:Alt make an array; any other node makes a struct.
  const bool array = in_rdf && (name == "Bag" || name == "Seq" || name == "Alt");
  RdfNodeState state(array ? RdfCompoundKind::Array : RdfCompoundKind::Struct);
  if (has_lang)
    if (auto message = state.add_qualifier(ns::kXml, "lang")) return fail(*message);
  // A typed node outside the RDF namespace also records rdf:type, unless its local name is
  // Description.
  if (!array && !in_rdf && name != "Description")
    if (auto message = state.add_qualifier(ns::kRdf, "type")) return fail(*message);
  // Checked as non-top-level, so typed nodes are allowed here.
  if (auto message = validate_node_element(*node, false, state, walk)) return message;
  // This runs after all the node's fields are recorded, so both the rdf:value state and every
  // field are known.
  if (auto message = state.fixup_qualified_value()) return fail(*message);
  recorded->finish(std::move(state));
  return std::nullopt;
}

Violation validate_parse_type_resource(const XmlNode& property, RdfNodeState& parent,
                                       RdfWalk& walk) {
  auto recorded = RecordedProperty::record(property, parent);
  if (!recorded) return fail(recorded.error());
  // The property element itself stands for the struct node: its children are the struct's fields,
  // read as a property list.
  RdfNodeState state(RdfCompoundKind::Struct);
  if (auto message = qualify_with_language(property, state, RdfTerm::ParseType,
                                           "invalid rdf:parseType Resource attribute"))
    return message;
  if (auto message = validate_property_element_list(property, false, false, state, walk))
    return message;
  if (auto message = state.fixup_qualified_value()) return fail(*message);
  recorded->finish(std::move(state));
  return std::nullopt;
}

Violation validate_empty_property(const XmlNode& property, RdfNodeState& parent) {
  // Only comments may appear inside; whitespace text fails too.
  for (const auto child : property.children())
    if (child.kind() != platform::xml::NodeKind::Comment)
      return fail("nested content is not allowed on an empty RDF property");

  const XmlAttribute* value_attribute = nullptr;
  bool has_resource = false;
  bool has_node_id = false;
  bool has_field = false;
  // rdf:resource and rdf:value share value_attribute. rdf:resource excludes both of the others,
  // while rdf:value and rdf:nodeID may appear together.
  for (const auto& attribute : property.attributes()) {
    switch (rdf_attribute_term(property, attribute)) {
      case RdfTerm::Id: break;
      case RdfTerm::Resource:
        if (value_attribute != nullptr || has_node_id)
          return fail("conflicting rdf:resource, rdf:nodeID, or rdf:value");
        value_attribute = &attribute;
        has_resource = true;
        break;
      case RdfTerm::NodeId:
        if (has_resource) return fail("conflicting rdf:resource and rdf:nodeID");
        has_node_id = true;
        break;
      case RdfTerm::Other:
        if (is_rdf_value(attribute)) {
          if (has_resource) return fail("conflicting rdf:value and rdf:resource");
          value_attribute = &attribute;
        } else if (!is_xml_lang(attribute)) {
          has_field = true;
        }
        break;
      default: return fail("unrecognized empty-property attribute");
    }
  }

  auto recorded = RecordedProperty::record(property, parent);
  if (!recorded) return fail(recorded.error());
  RdfNodeState state;
  // With no value attribute and at least one field attribute, the property is a struct: <ex:p
  // ex:a="1"/> has field ex:a. Otherwise the remaining attributes qualify a simple value: <ex:p
  // rdf:resource="u" ex:q="x"/> gets qualifier ex:q.
  if (value_attribute == nullptr && has_field) state.kind = RdfCompoundKind::Struct;
  for (const auto& attribute : property.attributes()) {
    const RdfTerm term = rdf_attribute_term(property, attribute);
    // The value itself and the identity attributes are neither fields nor qualifiers.
    if (&attribute == value_attribute || term == RdfTerm::Id || term == RdfTerm::NodeId) continue;
    if (state.kind) {
      // xml:lang stays a qualifier even on a struct.
      if (is_xml_lang(attribute)) {
        if (auto message = state.add_qualifier(ns::kXml, "lang")) return fail(*message);
      } else if (auto added = state.add_child(attribute.namespace_uri, attribute.local_name);
                 !added) {
        return fail(added.error());
      }
    } else {
      if (!attribute.namespace_uri) return fail("qualifier has no XML namespace");
      if (auto message = state.add_qualifier(*attribute.namespace_uri, attribute.local_name))
        return fail(*message);
    }
  }
  recorded->finish(std::move(state));
  return std::nullopt;
}

Violation validate_property_element(const XmlNode& property, bool properties_are_top_level,
                                    RdfNodeState& state, RdfWalk& walk) {
  // An ignored iX:changes property is skipped only among top-level properties. It is not recorded,
  // so it cannot clash with anything.
  if (properties_are_top_level && is_ignored_ix_changes_property(property, walk.packet_text))
    return std::nullopt;
  const RdfTerm term = element_term(property);
  // The element must be rdf:li or lie outside the RDF vocabulary.
  if (term != RdfTerm::Other && term != RdfTerm::Li)
    return fail("invalid RDF property-element name");
  const auto attributes = property.attributes();
  // More than three attributes go straight to the empty-property check, whatever the content.
  if (attributes.size() > 3) return validate_empty_property(property, state);
  // The first attribute other than xml:lang decides, and the loop returns on it: rdf:parseType
  // picks by its value, rdf:datatype means a literal, and anything else means an empty property.
  for (const auto& attribute : attributes) {
    if (is_xml_lang(attribute)) continue;
    switch (rdf_attribute_term(property, attribute)) {
      case RdfTerm::ParseType:
        if (attribute.value == "Resource")
          return validate_parse_type_resource(property, state, walk);
        if (attribute.value == "Literal")
          return fail("rdf:parseType Literal is not allowed in XMP");
        if (attribute.value == "Collection")
          return fail("rdf:parseType Collection is not allowed in XMP");
        return fail("unsupported rdf:parseType value");
      case RdfTerm::Datatype: return validate_literal_property(property, state);
      default: return validate_empty_property(property, state);
    }
  }
  // With only xml:lang attributes or none, an element or processing-instruction child makes a
  // resource property, other children make a literal, and no children make an empty property.
  bool has_child = false;
  for (const auto child : property.children()) {
    if (is_element_or_instruction(child)) return validate_resource_property(property, state, walk);
    has_child = true;
  }
  return has_child ? validate_literal_property(property, state)
                   : validate_empty_property(property, state);
}

// One level of element nesting per list: the depth stays within the bound the parse enforced.
Violation validate_property_element_list(const XmlNode& parent, bool node_element_list,
                                         bool properties_are_top_level, RdfNodeState& state,
                                         RdfWalk& walk) {
  // Tested before the increment, so at most kMaxXmlDepth lists may be open at once.
  if (walk.depth >= xml_safety::kMaxXmlDepth)
    return XmpError::from_xml(xml_safety::depth_error(xml_safety::kMaxXmlDepth));
  // Every exit below passes the decrement, so sibling lists see the same depth.
  ++walk.depth;
  Violation result;
  for (const auto child : parent.children()) {
    switch (child.kind()) {
      case platform::xml::NodeKind::Comment: continue;
      case platform::xml::NodeKind::Text:
        // Whitespace between elements is skipped; any other text is refused.
        if (legacy_text_is_whitespace(child.text())) continue;
        result = fail("expected RDF element");
        break;
      case platform::xml::NodeKind::Element:
        // Only the children of rdf:RDF are read as node elements, and these are the top-level
        // ones.
        result = node_element_list
                     ? validate_node_element(child, true, state, walk)
                     : validate_property_element(child, properties_are_top_level, state, walk);
        break;
      // Processing instructions and every other node kind are refused.
      default: result = fail("expected RDF element"); break;
    }
    // The walk stops at the first violation.
    if (result) break;
  }
  --walk.depth;
  return result;
}

}  // namespace

std::expected<bool, std::string> RdfNodeState::add_child(
    std::optional<std::string_view> namespace_uri, std::string_view local_name) {
  if (!namespace_uri)
    return std::unexpected("property " + text_form::quoted_form(local_name) +
                           " has no XML namespace");
  // The canonical form of the URI is what gets compared and stored.
  const std::string_view uri = canonical_namespace(*namespace_uri);
  // rdf:li is allowed only inside an array and is not recorded, so items may repeat; false marks
  // it as not an rdf:value.
  if (uri == ns::kRdf && local_name == "li") {
    if (kind != RdfCompoundKind::Array)
      return std::unexpected(std::string("misplaced rdf:li element"));
    return false;
  }
  const bool is_value = uri == ns::kRdf && local_name == "value";
  // rdf:value needs a struct, so a state with no kind, or with another kind, refuses it.
  if (is_value && kind != RdfCompoundKind::Struct)
    return std::unexpected(std::string("misplaced rdf:value element"));
  // Duplicates are keyed by canonical namespace and local name.
  if (!children.emplace(std::string(uri), std::string(local_name)).second)
    return std::unexpected(
        fmt::format("XMP property {{{}}}{} is declared more than once", uri, local_name));
  return is_value;
}

std::optional<std::string> RdfNodeState::add_qualifier(std::string_view namespace_uri,
                                                       std::string_view local_name) {
  if (!qualifiers.emplace(std::string(namespace_uri), std::string(local_name)).second)
    return fmt::format("duplicate qualifier {{{}}}{}", namespace_uri, local_name);
  return std::nullopt;
}

std::optional<std::string> RdfNodeState::fixup_qualified_value() {
  if (!value_child) return std::nullopt;
  // The value's qualifiers and the struct's other fields all become qualifiers of the struct, and
  // any clash is an error. For example, a parseType Resource property with xml:lang whose
  // rdf:value also has xml:lang inserts xml:lang twice and fails.
  for (const auto& qualifier : value_child->qualifiers)
    if (!qualifiers.insert(qualifier).second)
      return std::string("duplicate qualifier on rdf:value property");
  for (const auto& child : children) {
    if (child.first == ns::kRdf && child.second == "value") continue;
    if (!qualifiers.insert(child).second)
      return std::string("duplicate field and qualifier on rdf:value property");
  }
  return std::nullopt;
}

std::optional<XmpError> validate_rdf_package(const XmlNode& rdf, std::string_view packet_text) {
  // CDATA is checked first, and its refusal is returned unchanged.
  if (auto refused = validate_cdata_usage(rdf, packet_text)) return refused;
  // The package is a Schema node, so rdf:li and rdf:value are refused as top-level properties.
  RdfNodeState package(RdfCompoundKind::Schema);
  // The walk starts at depth 0 with no rdf:about seen.
  RdfWalk walk{packet_text, std::nullopt, 0};
  return validate_property_element_list(rdf, true, false, package, walk);
}

}  // namespace vorn::metadata
