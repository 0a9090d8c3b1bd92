#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/xmp_metadata.hpp"
#include "platform/xml.hpp"

// Parsing an XMP packet into its summary, and the property model every XMP check shares.
namespace vorn::metadata {

using platform::xml::ByteRange;
using platform::xml::XmlAttribute;
using platform::xml::XmlNode;
using platform::xml::XmlTree;

// Why a packet was refused. Callers branch on the kind; the message is the text a report shows.
enum class XmpErrorKind : std::uint8_t {
  Xml,    // the text is not well-formed XML or lies beyond an XML bound (`xml_kind` tells which)
  Cdata,  // a CDATA section where the RDF parser accepts none
  RdfGrammar,  // an element or attribute where the RDF grammar allows none, or a property or
               // qualifier declared twice on one node
};

struct XmpError {
  XmpErrorKind kind = XmpErrorKind::Xml;
  std::string message;
  platform::xml::XmlErrorKind xml_kind = platform::xml::XmlErrorKind::Malformed;  // for `Xml` only
  // The XML bound the packet passed (`xml_kind` `Bound`): the packet was not read to its end.
  std::optional<platform::xml::XmlBound> bound = std::nullopt;

  static XmpError from_xml(platform::xml::XmlError error) {
    return XmpError{XmpErrorKind::Xml, std::move(error.message), error.kind,
                    std::move(error.bound)};
  }
};

// Decodes, bounds, parses and summarises the decoded bytes of a metadata stream. The error is
// malformed XML, XML beyond a bound (`XmpError::bound`), a refused CDATA section or an RDF
// grammar violation.
std::expected<XmpMetadata, XmpError> parse_xmp(std::string_view bytes);

// ---- RDF names ----

enum class RdfTerm {
  Other,
  Rdf,
  Id,
  About,
  ParseType,
  Resource,
  NodeId,
  Datatype,
  Description,
  Li,
  Old
};

// The role of a name; `attribute` does not change the result.
RdfTerm rdf_term(std::optional<std::string_view> namespace_uri, std::string_view local_name,
                 bool attribute);
// An unqualified "ID" or "about" on an element of the RDF namespace counts as the RDF name.
RdfTerm rdf_attribute_term(const XmlNode& owner, const XmlAttribute& attribute);

// White space as early XMP parsers saw it (no-break spaces and U+0085 are not white space).
bool legacy_text_is_whitespace(std::string_view text);

// ---- Properties ----

enum class ArrayKind { Bag, Seq, Alt };

// One property of the parsed tree: a property element, or an attribute of a node element. A view
// into the tree, valid while the tree lives.
class XmpProperty {
 public:
  enum class Kind { Element, Attribute };

  static XmpProperty element(const XmlNode& node) { return XmpProperty(node, nullptr); }
  static XmpProperty attribute(const XmlNode& owner, const XmlAttribute& attribute) {
    return XmpProperty(owner, &attribute);
  }

  Kind kind() const { return attribute_ != nullptr ? Kind::Attribute : Kind::Element; }
  // The element itself, or the element that carries the attribute.
  const XmlNode& node() const { return node_; }

  // The rdf:value element of a qualified property.
  std::optional<XmpProperty> qualified_value() const;
  // The namespace URI, the legacy Dublin Core URI read as the Dublin Core URI.
  std::optional<std::string_view> namespace_uri() const;
  std::string_view name() const;
  // The prefix as written in `packet_text` (absent without one).
  std::optional<std::string_view> prefix(std::string_view packet_text) const;
  // Neither an array nor a structure.
  bool is_simple() const;
  // The simple value.
  std::optional<std::string_view> value() const;
  std::optional<ArrayKind> array_kind() const;
  // The rdf:li items of the array.
  std::vector<XmlNode> array_items() const;

 private:
  XmpProperty(const XmlNode& node, const XmlAttribute* attribute)
      : node_(node), attribute_(attribute) {}
  // The element whose content answers for this one: itself, or the end of its rdf:value chain.
  XmlNode value_holder() const;

  XmlNode node_;
  const XmlAttribute* attribute_ = nullptr;
};

// The legacy Dublin Core URI mapped to the Dublin Core URI; any other namespace unchanged.
std::string_view canonical_namespace(std::string_view namespace_uri);

// ---- Root search ----

struct XmpRoot {
  XmlNode rdf;                        // the rdf:RDF element
  std::optional<std::string> header;  // value of the last xpacket instruction met before it
};

std::optional<XmpRoot> select_xmp_root(const XmlTree& tree);
// Searches below `parent`; `header` is the packet-header slot, updated on the way.
std::optional<XmlNode> find_xmp_root(const XmlNode& parent, std::optional<std::string>& header);

// ---- CDATA ----

// Nothing, or the `Cdata` error "CDATA nodes are not accepted by the XMP 2004 RDF parser".
std::optional<XmpError> validate_cdata_usage(const XmlNode& rdf, std::string_view packet_text);
// Offsets of the "<" of the CDATA sections that begin inside `range`.
std::vector<std::size_t> cdata_positions(std::string_view packet_text, ByteRange range);
// A top-level iX:changes property (written with that very prefix), which the checks pass over.
bool is_ignored_ix_changes_property(const XmlNode& node, std::string_view packet_text);
// The element's qualified name as written after its "<".
std::optional<std::string_view> source_element_qname(const XmlNode& node,
                                                     std::string_view packet_text);

// ---- Property collection ----

std::vector<XmlNode> top_level_descriptions(const XmlNode& rdf);
std::vector<XmpProperty> top_level_properties(const XmlNode& rdf, std::string_view packet_text);
// Without the PDF/A extension schema container.
std::vector<XmpProperty> xmp_properties(const XmlNode& rdf, std::string_view packet_text);
std::vector<XmlNode> property_nodes(const XmlNode& rdf, std::string_view namespace_uri,
                                    std::string_view name);
std::vector<std::string> property_values(const XmlNode& rdf, std::string_view packet_text,
                                         std::string_view namespace_uri, std::string_view name);
bool contains_namespace_property(const XmlNode& rdf, std::string_view packet_text,
                                 std::string_view namespace_uri);

// ---- Structures ----

// The node's attributes outside the XML and RDF namespaces (unqualified ones included), then
// all its element children, each as a property.
std::vector<XmpProperty> child_properties(const XmlNode& node);
// The fields of a structure-valued property (of its rdf:value when it has one): the child
// properties of an rdf:parseType="Resource" element, or of its only element child when that is
// an rdf:Description. Absent for anything else, an attribute included.
std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property);

// ---- Values ----

std::optional<std::string> localized_text_value(const XmlNode& property);
std::vector<std::string> localized_text_values(const XmlNode& rdf);
std::vector<std::string> ordered_array_values(const XmpProperty& property);
bool lang_alt_without_x_default(const XmpProperty& property);
std::string normalize_xmp_language(std::string_view language);
bool has_quoted_assignment(std::string_view header, std::string_view name);
bool packet_bytes_are_utf8(std::string_view raw_bytes);

}  // namespace vorn::metadata
