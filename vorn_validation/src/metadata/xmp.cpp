/*
 * Reads an XMP packet into an XmpMetadata summary and supplies the tree queries that the metadata
 * checks share. parse_xmp decodes the bytes and screens and parses them under the XML bounds,
 * repairing forbidden control characters only when a first parse fails. It then finds the rdf:RDF
 * element, checks its RDF grammar, and gathers values and findings from the top-level
 * rdf:Description elements. XmpProperty stands for either an attribute or an element of a
 * description, and its accessors first follow the rdf:value chain down to the node that holds the
 * value. Lookups into source text, such as prefixes and CDATA positions, use byte ranges of the
 * parsed tree and so need the very text that was parsed.
 */
#include "metadata/xmp.hpp"

#include <algorithm>
#include <array>

#include "base/utf8.hpp"
#include "metadata/identification_prefixes.hpp"
#include "metadata/rdf_syntax.hpp"
#include "metadata/xml_safety.hpp"
#include "metadata/xmp_checks.hpp"
#include "metadata/xmp_namespaces.hpp"
#include "metadata/xmp_types.hpp"
#include "platform/unicode.hpp"

namespace vorn::metadata {

namespace {

constexpr std::string_view kCdataMessage =
    "CDATA nodes are not accepted by the XMP 2004 RDF parser";

bool is_rdf(const XmlNode& node, std::string_view local_name) {
  return node.has_name(ns::kRdf, local_name);
}

const XmlAttribute* xml_lang(const XmlNode& node) { return node.attribute(ns::kXml, "lang"); }

std::optional<XmlNode> first_element_child(const XmlNode& node, std::string_view namespace_uri,
                                           std::string_view local_name) {
  for (const auto child : node.children())
    if (child.has_name(namespace_uri, local_name)) return child;
  return std::nullopt;
}

bool has_element_child(const XmlNode& node) {
  return std::ranges::any_of(node.children(),
                             [](const XmlNode& child) { return child.is_element(); });
}

// The rdf:value that qualifies `node`: its own rdf:value child, or that of its only element
// child.
std::optional<XmlNode> qualified_value_of(const XmlNode& node) {
  // Text and other non-element children are ignored in the count. A node with two or more element
  // children yields nothing, even if one of them holds an rdf:value.
  if (auto value = first_element_child(node, ns::kRdf, "value")) return value;
  std::optional<XmlNode> only;
  for (const auto child : node.children()) {
    if (!child.is_element()) continue;
    if (only) return std::nullopt;
    only = child;
  }
  if (!only) return std::nullopt;
  return first_element_child(*only, ns::kRdf, "value");
}

std::optional<ArrayKind> container_kind(const XmlNode& node) {
  if (is_rdf(node, "Bag")) return ArrayKind::Bag;
  if (is_rdf(node, "Seq")) return ArrayKind::Seq;
  if (is_rdf(node, "Alt")) return ArrayKind::Alt;
  return std::nullopt;
}

std::optional<XmlNode> array_container(const XmlNode& node) {
  // Only the first element child that is rdf:Bag, rdf:Seq or rdf:Alt counts; array_kind and
  // array_items ignore any later container.
  for (const auto child : node.children())
    if (child.is_element() && container_kind(child)) return child;
  return std::nullopt;
}

std::string_view source_of(const XmlNode& node, std::string_view packet_text) {
  const auto range = node.range();
  // A range outside the text gives an empty view, which source_element_qname then treats as not
  // starting with '<'.
  if (range.start > range.end || range.end > packet_text.size()) return {};
  return packet_text.substr(range.start, range.end - range.start);
}

std::optional<std::string_view> prefix_of(std::string_view qualified_name) {
  const auto colon = qualified_name.find(':');
  // With no colon the name is unprefixed, and the answer is no prefix rather than an empty one.
  if (colon == std::string_view::npos) return std::nullopt;
  return qualified_name.substr(0, colon);
}

bool property_is(const XmpProperty& property, std::string_view namespace_uri,
                 std::string_view name) {
  const auto uri = property.namespace_uri();
  // The URI compared is already canonical, so a legacy Dublin Core property matches the Dublin
  // Core URI.
  return uri && *uri == namespace_uri && property.name() == name;
}

std::vector<std::string> values_of(const std::vector<XmpProperty>& properties,
                                   std::string_view namespace_uri, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& property : properties) {
    if (!property_is(property, namespace_uri, name)) continue;
    // Only properties with a value are collected, so structured ones contribute nothing; each
    // value is copied into an owned string.
    if (auto value = property.value()) values.emplace_back(*value);
  }
  return values;
}

bool any_in_namespace(const std::vector<XmpProperty>& properties, std::string_view namespace_uri) {
  return std::ranges::any_of(properties, [&](const XmpProperty& property) {
    const auto uri = property.namespace_uri();
    return uri && *uri == namespace_uri;
  });
}

bool is_quote(char c) { return c == '"' || c == '\''; }
bool is_header_space(char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

// ASCII is mapped inline; other code points use the platform's simple case mapping, which maps
// each code point to exactly one code point.
char32_t ascii_or_simple_upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - U'a' + U'A';
  if (c < 0x80) return c;
  return platform::unicode::simple_uppercase(c);
}

char32_t ascii_or_simple_lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  if (c < 0x80) return c;
  return platform::unicode::simple_lowercase(c);
}

}  // namespace

// ---- RDF names ----

RdfTerm rdf_term(std::optional<std::string_view> namespace_uri, std::string_view local_name,
                 bool /*attribute*/) {
  // Names outside the RDF namespace are never RDF terms. Within it the twelve listed names are
  // searched in order, and aboutEach, aboutEachPrefix and bagID all map to Old. The attribute flag
  // does not change the result.
  if (!namespace_uri || *namespace_uri != ns::kRdf) return RdfTerm::Other;
  static constexpr std::array<std::pair<std::string_view, RdfTerm>, 12> kTerms{{
      {"RDF", RdfTerm::Rdf},
      {"ID", RdfTerm::Id},
      {"about", RdfTerm::About},
      {"parseType", RdfTerm::ParseType},
      {"resource", RdfTerm::Resource},
      {"nodeID", RdfTerm::NodeId},
      {"datatype", RdfTerm::Datatype},
      {"Description", RdfTerm::Description},
      {"li", RdfTerm::Li},
      {"aboutEach", RdfTerm::Old},
      {"aboutEachPrefix", RdfTerm::Old},
      {"bagID", RdfTerm::Old},
  }};
  for (const auto& [name, term] : kTerms)
    if (name == local_name) return term;
  return RdfTerm::Other;
}

RdfTerm rdf_attribute_term(const XmlNode& owner, const XmlAttribute& attribute) {
  if (attribute.namespace_uri)
    return rdf_term(*attribute.namespace_uri, attribute.local_name, true);
  // An unqualified attribute counts only as ID or about, and only on an element in the RDF
  // namespace. about="x" on rdf:Description is rdf:about, while about="x" on dc:title, or an
  // unqualified parseType anywhere, is Other.
  const auto owner_namespace = owner.namespace_uri();
  if (owner_namespace && *owner_namespace == ns::kRdf &&
      (attribute.local_name == "ID" || attribute.local_name == "about"))
    return rdf_term(ns::kRdf, attribute.local_name, true);
  return RdfTerm::Other;
}

bool legacy_text_is_whitespace(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8::next_code_point(text, pos);
    // Besides TAB..CR and the space, U+001C–U+001F and a set of Unicode space separators count,
    // but U+2007 and U+00A0 do not. An empty text counts as whitespace.
    const bool space = (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x1680 ||
                       (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) ||
                       c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
    if (!space) return false;
  }
  return true;
}

// ---- Properties ----

std::string_view canonical_namespace(std::string_view namespace_uri) {
  // Only the legacy Dublin Core URI is rewritten; every other URI is returned unchanged.
  return namespace_uri == ns::kLegacyDublinCore ? ns::kDublinCore : namespace_uri;
}

std::optional<XmpProperty> XmpProperty::qualified_value() const {
  // Attribute properties are always simple and cannot carry a qualified value.
  if (attribute_ != nullptr) return std::nullopt;
  if (auto value = qualified_value_of(node_)) return XmpProperty::element(*value);
  return std::nullopt;
}

XmlNode XmpProperty::value_holder() const {
  // Each step goes one or two levels down the tree, so the chain ends within its depth.
  XmlNode holder = node_;
  while (auto next = qualified_value_of(holder)) holder = *next;
  return holder;
}

std::optional<std::string_view> XmpProperty::namespace_uri() const {
  if (attribute_ != nullptr) {
    // An unqualified attribute has no namespace, and property_is and any_in_namespace then match
    // nothing.
    if (!attribute_->namespace_uri) return std::nullopt;
    return canonical_namespace(*attribute_->namespace_uri);
  }
  const auto uri = node_.namespace_uri();
  if (!uri) return std::nullopt;
  return canonical_namespace(*uri);
}

std::string_view XmpProperty::name() const {
  return attribute_ != nullptr ? std::string_view(attribute_->local_name) : node_.local_name();
}

std::optional<std::string_view> XmpProperty::prefix(std::string_view packet_text) const {
  if (attribute_ != nullptr) {
    // The prefix is cut from the attribute name as written in the packet text, so "dc:format"
    // gives "dc"; a range outside the text gives none.
    const auto range = attribute_->name_range;
    if (range.start > range.end || range.end > packet_text.size()) return std::nullopt;
    return prefix_of(packet_text.substr(range.start, range.end - range.start));
  }
  const auto qualified_name = source_element_qname(node_, packet_text);
  if (!qualified_name) return std::nullopt;
  return prefix_of(*qualified_name);
}

bool XmpProperty::is_simple() const {
  // An attribute value is a plain string. An element is judged at the end of its rdf:value chain,
  // where rdf:parseType="Resource" or any element child makes it structured.
  if (attribute_ != nullptr) return true;
  const XmlNode holder = value_holder();
  const auto* parse_type = holder.attribute(ns::kRdf, "parseType");
  if (parse_type != nullptr && parse_type->value == "Resource") return false;
  return !has_element_child(holder);
}

std::optional<std::string_view> XmpProperty::value() const {
  if (attribute_ != nullptr) return std::string_view(attribute_->value);
  const XmlNode holder = value_holder();
  // At the holder, the precedence is: the rdf:value attribute, then rdf:resource, then the text of
  // the first child.
  if (const auto* value = holder.attribute(ns::kRdf, "value"))
    return std::string_view(value->value);
  if (const auto* resource = holder.attribute(ns::kRdf, "resource"))
    return std::string_view(resource->value);
  // Only the first child is read as text, so text after a leading comment is not seen. Such a node
  // and an empty element both give an empty string, while a node with element children gives
  // nothing.
  if (const auto first = holder.first_child(); first && first->is_text()) return first->text();
  if (!has_element_child(holder)) return std::string_view{};
  return std::nullopt;
}

std::optional<ArrayKind> XmpProperty::array_kind() const {
  if (attribute_ != nullptr) return std::nullopt;
  // The container is looked up at the value holder, so a qualified
  // <dc:subject><rdf:value><rdf:Bag> reports Bag.
  const auto container = array_container(value_holder());
  if (!container) return std::nullopt;
  return container_kind(*container);
}

std::vector<XmlNode> XmpProperty::array_items() const {
  std::vector<XmlNode> items;
  if (attribute_ != nullptr) return items;
  const auto container = array_container(value_holder());
  if (!container) return items;
  // Children that are not rdf:li, such as whitespace text, are skipped; the items keep document
  // order.
  for (const auto child : container->children())
    if (is_rdf(child, "li")) items.push_back(child);
  return items;
}

// ---- Root search ----

std::optional<XmlNode> find_xmp_root(const XmlNode& parent, std::optional<std::string>& header) {
  struct Frame {
    std::optional<XmlNode> next;
    bool wrapper;  // an xmpmeta element: what its search finds is final
  };
  // The search is depth-first in document order, with one frame per open level holding the next
  // sibling to visit and whether its parent is an xmpmeta or xapmeta wrapper. The first rdf:RDF
  // reached is returned, and header holds the xpacket instruction met last before it.
  std::vector<Frame> stack{{parent.first_child(), false}};
  while (!stack.empty()) {
    if (!stack.back().next) {
      // What the search inside a wrapper found is final for the level that holds the wrapper:
      // that level ends too (and, when it is a wrapper itself, so does the one above it); the
      // search goes on after it.
      bool final_result = stack.back().wrapper;
      // If the top level holds an x:xmpmeta with no rdf:RDF inside and then an rdf:RDF, the
      // wrapper's frame empties first. The top frame is then popped as well, so the later rdf:RDF
      // is never visited and the result is nothing.
      stack.pop_back();
      while (final_result && !stack.empty()) {
        final_result = stack.back().wrapper;
        stack.pop_back();
      }
      continue;
    }
    const XmlNode node = *stack.back().next;
    // The frame is advanced before descending, so when the children are done this level resumes
    // after the current node.
    stack.back().next = node.next_sibling();
    if (node.kind() == platform::xml::NodeKind::ProcessingInstruction) {
      if (node.pi_target() == "xpacket") {
        const auto value = node.pi_value();
        // A later xpacket instruction replaces an earlier one, and one without a value clears the
        // header.
        header = value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
      }
      continue;
    }
    if (!node.is_element()) continue;
    if (is_rdf(node, "RDF")) return node;
    const bool wrapper =
        node.has_name(ns::kXmpMeta, "xmpmeta") || node.has_name(ns::kXmpMeta, "xapmeta");
    // Every element other than rdf:RDF is descended into, wrapper or not; the flag only changes
    // what happens when its children run out.
    stack.push_back({node.first_child(), wrapper});
  }
  return std::nullopt;
}

std::optional<XmpRoot> select_xmp_root(const XmlTree& tree) {
  std::optional<std::string> header;
  auto rdf = find_xmp_root(tree.root(), header);
  if (!rdf) return std::nullopt;
  return XmpRoot{*rdf, std::move(header)};
}

// ---- CDATA ----

std::vector<std::size_t> cdata_positions(std::string_view packet_text, ByteRange range) {
  std::vector<std::size_t> positions;
  if (range.end > packet_text.size() || range.start > range.end) return positions;
  std::size_t pos = range.start;
  // Only a '<' inside the range starts a construct, but terminators are searched beyond it. An
  // unterminated comment, CDATA section or tag ends the scan and keeps what was found so far.
  while (pos < range.end) {
    const std::size_t lt = packet_text.find('<', pos);
    if (lt == std::string_view::npos || lt >= range.end) break;
    const std::string_view rest = packet_text.substr(lt);
    // Comments are skipped so that a "<![CDATA[" inside one is not counted. Any other markup,
    // processing instructions included, is skipped to its closing '>' outside quotes.
    if (rest.starts_with("<!--")) {
      const auto end = packet_text.find("-->", lt + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
    } else if (rest.starts_with("<![CDATA[")) {
      // Records the offset of the '<' of "<![CDATA[", the same measure as node ranges, which
      // validate_cdata_usage compares it with.
      positions.push_back(lt);
      const auto end = packet_text.find("]]>", lt + 9);
      if (end == std::string_view::npos) break;
      pos = end + 3;
    } else {
      const auto end = xml_safety::find_xml_tag_end(packet_text, lt + 1);
      if (!end) break;
      pos = *end + 1;
    }
  }
  return positions;
}

std::optional<std::string_view> source_element_qname(const XmlNode& node,
                                                     std::string_view packet_text) {
  const std::string_view source = source_of(node, packet_text);
  if (!source.starts_with('<')) return std::nullopt;
  const std::string_view after = source.substr(1);
  // The name runs to the first whitespace, '/' or '>': "<iX:changes xml:lang='en'>" gives
  // "iX:changes", and "<a/>" gives "a".
  return after.substr(0, std::min(after.size(), after.find_first_of("\t\n\f\r /> ")));
}

bool is_ignored_ix_changes_property(const XmlNode& node, std::string_view packet_text) {
  if (!node.is_element()) return false;
  const auto qualified_name = source_element_qname(node, packet_text);
  // The match is on the prefix as written, so an element counts only when it is spelled
  // iX:changes, whatever namespace that prefix is bound to.
  if (!qualified_name || *qualified_name != "iX:changes") return false;
  // Any attribute other than xml:lang, rdf attributes included, keeps the element an ordinary
  // property.
  for (const auto& attribute : node.attributes())
    if (!(attribute.namespace_uri == ns::kXml && attribute.local_name == "lang")) return false;
  for (const auto child : node.children())
    if (child.is_element() || child.kind() == platform::xml::NodeKind::ProcessingInstruction)
      return true;
  // Without element or processing-instruction children, only a CDATA section inside its range
  // makes the element ignored; an iX:changes holding only plain text is an ordinary property.
  return !cdata_positions(packet_text, node.range()).empty();
}

std::optional<XmpError> validate_cdata_usage(const XmlNode& rdf, std::string_view packet_text) {
  // Both lists are in document order and the ignored ranges do not overlap: one merge pass.
  std::vector<ByteRange> ignored;
  for (const auto& description : top_level_descriptions(rdf))
    for (const auto child : description.children())
      if (is_ignored_ix_changes_property(child, packet_text)) ignored.push_back(child.range());
  std::size_t next_range = 0;
  for (const std::size_t position : cdata_positions(packet_text, rdf.range())) {
    while (next_range < ignored.size() && ignored[next_range].end <= position) ++next_range;
    // With ignored ranges [100,200) and [300,400), a CDATA at 150 lies inside the first. For one
    // at 250, the first range ends at or before 250 and is passed, and the second starts after it,
    // so 250 lies outside and the error is returned.
    const bool inside = next_range < ignored.size() && ignored[next_range].start <= position;
    // The first CDATA outside every ignored range ends the check; positions are taken over the
    // whole rdf:RDF range, not only inside the descriptions.
    if (!inside) return XmpError{XmpErrorKind::Cdata, std::string(kCdataMessage)};
  }
  return std::nullopt;
}

// ---- Property collection ----

std::vector<XmlNode> top_level_descriptions(const XmlNode& rdf) {
  std::vector<XmlNode> descriptions;
  for (const auto child : rdf.children())
    if (is_rdf(child, "Description")) descriptions.push_back(child);
  return descriptions;
}

std::vector<XmpProperty> top_level_properties(const XmlNode& rdf, std::string_view packet_text) {
  std::vector<XmpProperty> properties;
  for (const auto& description : top_level_descriptions(rdf)) {
    for (const auto& attribute : description.attributes()) {
      const RdfTerm term = rdf_attribute_term(description, attribute);
      // rdf:ID, rdf:about and rdf:nodeID, or their unqualified forms on rdf:Description, name the
      // description itself. Every other attribute, rdf:parseType and xml:lang included, becomes a
      // simple property.
      if (term == RdfTerm::Id || term == RdfTerm::About || term == RdfTerm::NodeId) continue;
      properties.push_back(XmpProperty::attribute(description, attribute));
    }
    for (const auto child : description.children())
      if (child.is_element() && !is_ignored_ix_changes_property(child, packet_text))
        properties.push_back(XmpProperty::element(child));
  }
  return properties;
}

std::vector<XmpProperty> xmp_properties(const XmlNode& rdf, std::string_view packet_text) {
  auto properties = top_level_properties(rdf, packet_text);
  // Only pdfaExtension:schemas is dropped; every other property of top_level_properties stays, in
  // document order.
  std::erase_if(properties, [](const XmpProperty& property) {
    return property_is(property, ns::kPdfaExtension, "schemas");
  });
  return properties;
}

std::vector<XmlNode> property_nodes(const XmlNode& rdf, std::string_view namespace_uri,
                                    std::string_view name) {
  std::vector<XmlNode> nodes;
  for (const auto& description : top_level_descriptions(rdf)) {
    // Unlike xmp_properties, this takes element children only, matches the legacy Dublin Core URI
    // as Dublin Core, and leaves out neither iX:changes elements nor pdfaExtension:schemas.
    for (const auto child : description.children()) {
      if (!child.is_element()) continue;
      const auto uri = child.namespace_uri();
      if (uri && canonical_namespace(*uri) == namespace_uri && child.local_name() == name)
        nodes.push_back(child);
    }
  }
  return nodes;
}

std::vector<std::string> property_values(const XmlNode& rdf, std::string_view packet_text,
                                         std::string_view namespace_uri, std::string_view name) {
  // Each call rebuilds the whole property list; parse_xmp builds the list once and calls values_of
  // on it directly.
  return values_of(xmp_properties(rdf, packet_text), namespace_uri, name);
}

bool contains_namespace_property(const XmlNode& rdf, std::string_view packet_text,
                                 std::string_view namespace_uri) {
  return any_in_namespace(xmp_properties(rdf, packet_text), namespace_uri);
}

// ---- Structures ----

std::vector<XmpProperty> child_properties(const XmlNode& node) {
  std::vector<XmpProperty> properties;
  // Attributes in the XML and RDF namespaces, such as xml:lang and rdf:parseType, are not fields;
  // unqualified attributes are kept.
  for (const auto& attribute : node.attributes())
    if (attribute.namespace_uri != ns::kXml && attribute.namespace_uri != ns::kRdf)
      properties.push_back(XmpProperty::attribute(node, attribute));
  for (const auto child : node.children())
    if (child.is_element()) properties.push_back(XmpProperty::element(child));
  return properties;
}

std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property) {
  if (property.kind() == XmpProperty::Kind::Attribute) return std::nullopt;
  // The fields of a qualified property are those of its value, at the end of the rdf:value
  // chain; each step goes deeper into the tree.
  XmlNode node = property.node();
  while (auto value = qualified_value_of(node)) node = *value;
  const auto* parse_type = node.attribute(ns::kRdf, "parseType");
  // Under parseType Resource the node's own attributes and children are the fields, so <ex:s
  // rdf:parseType="Resource"><ex:a>1</ex:a></ex:s> gives the field ex:a.
  if (parse_type != nullptr && parse_type->value == "Resource") return child_properties(node);
  std::optional<XmlNode> description;
  // Otherwise the value must be exactly one element child, an rdf:Description, whose attributes
  // and children are the fields. A second element child of any kind, or a first that is not
  // rdf:Description, gives nothing.
  for (const auto child : node.children()) {
    if (!child.is_element()) continue;
    if (description || !is_rdf(child, "Description")) return std::nullopt;
    description = child;
  }
  if (!description) return std::nullopt;
  return child_properties(*description);
}

// ---- Values ----

std::string normalize_xmp_language(std::string_view language) {
  if (language == "x-default") return std::string(language);
  std::string out;
  out.reserve(language.size());
  // subtag counts the parts separated by '-' or '_', and spaces are dropped: "en_us" becomes
  // "en-US" and "de-ch-1996" becomes "de-CH-1996".
  int subtag = 1;
  std::size_t pos = 0;
  while (pos < language.size()) {
    const char32_t c = utf8::next_code_point(language, pos);
    if (c == U' ') continue;
    if (c == U'-' || c == U'_') {
      out.push_back('-');
      ++subtag;
      continue;
    }
    // Only the second subtag is uppercased, whatever its length; every other subtag is lowercased.
    utf8::append_utf8(out, subtag == 2 ? ascii_or_simple_upper(c) : ascii_or_simple_lower(c));
  }
  return out;
}

std::optional<std::string> localized_text_value(const XmlNode& property_node) {
  const auto property = XmpProperty::element(property_node);
  // Only an rdf:Alt with at least one item qualifies, and every item must be an rdf:li with
  // xml:lang and a simple value, else nothing is returned.
  if (property.array_kind() != ArrayKind::Alt) return std::nullopt;
  const auto items = property.array_items();
  if (items.empty()) return std::nullopt;
  std::vector<std::string> languages;
  languages.reserve(items.size());
  for (const auto& item : items) {
    const auto* lang = xml_lang(item);
    if (lang == nullptr || !is_rdf(item, "li") || !XmpProperty::element(item).is_simple())
      return std::nullopt;
    languages.push_back(normalize_xmp_language(lang->value));
  }
  // The choice is the first item whose language normalizes to x-default, else the first starting
  // with 'x', else the first item. For [en-US, x-FOO] the second is chosen; for [en-US, de-DE] the
  // first.
  std::size_t chosen = 0;
  if (auto it = std::ranges::find(languages, "x-default"); it != languages.end()) {
    chosen = static_cast<std::size_t>(it - languages.begin());
  } else if (auto x = std::ranges::find_if(languages,
                                           [](const std::string& l) { return l.starts_with('x'); });
             x != languages.end()) {
    chosen = static_cast<std::size_t>(x - languages.begin());
  }
  const auto value = XmpProperty::element(items[chosen]).value();
  if (!value) return std::nullopt;
  return std::string(*value);
}

std::vector<std::string> localized_text_values(const XmlNode& rdf) {
  std::vector<std::string> values;
  // Each dc:description that is a well-formed language alternative gives one value; the others are
  // skipped.
  for (const auto& node : property_nodes(rdf, ns::kDublinCore, "description"))
    if (auto value = localized_text_value(node)) values.push_back(std::move(*value));
  return values;
}

std::vector<std::string> ordered_array_values(const XmpProperty& property) {
  const auto kind = property.array_kind();
  // A Bag or a non-array gives an empty list. So does an array with any structured item or item
  // without a value: one bad item discards all values.
  if (kind != ArrayKind::Seq && kind != ArrayKind::Alt) return {};
  std::vector<std::string> values;
  for (const auto& item : property.array_items()) {
    const auto item_property = XmpProperty::element(item);
    if (!item_property.is_simple()) return {};
    const auto value = item_property.value();
    if (!value) return {};
    values.emplace_back(*value);
  }
  return values;
}

bool lang_alt_without_x_default(const XmpProperty& property) {
  const auto items = property.array_items();
  // The array needs at least two items, each with xml:lang, and none that normalizes to x-default.
  // One item, or any item without xml:lang, is not reported, and the container kind is not
  // checked.
  if (items.size() < 2) return false;
  for (const auto& item : items) {
    const auto* lang = xml_lang(item);
    if (lang == nullptr) return false;
    if (normalize_xmp_language(lang->value) == "x-default") return false;
  }
  return true;
}

bool has_quoted_assignment(std::string_view header, std::string_view name) {
  if (name.empty()) return false;
  // The closing quote only has to come somewhere later: the last position of each quote
  // character answers that in constant time.
  const std::size_t last_double = header.rfind('"');
  const std::size_t last_single = header.rfind('\'');
  for (std::size_t at = header.find(name); at != std::string_view::npos;
       at = header.find(name, at + 1)) {
    // After each occurrence of name there must follow optional whitespace, '=', optional
    // whitespace and an opening quote, so bytes = '1024' matches.
    std::size_t i = at + name.size();
    while (i < header.size() && is_header_space(header[i])) ++i;
    if (i >= header.size() || header[i] != '=') continue;
    ++i;
    while (i < header.size() && is_header_space(header[i])) ++i;
    if (i >= header.size() || !is_quote(header[i])) continue;
    const std::size_t last = header[i] == '"' ? last_double : last_single;
    // The closing quote need only come somewhere after the opening one. bytes='12 alone fails, but
    // bytes='12 encoding='x' passes, because a later single quote exists.
    if (last != std::string_view::npos && last > i) return true;
  }
  return false;
}

bool packet_bytes_are_utf8(std::string_view raw_bytes) {
  // Judges only the first two raw bytes. Fewer than two count as UTF-8, and a leading zero byte
  // means a big-endian UTF-16 or UTF-32. An ASCII byte followed by zero means little-endian, and a
  // first byte from 0x80 up counts only when it is 0xEF, as in the UTF-8 mark. So "<?" gives true
  // and FF FE gives false.
  if (raw_bytes.size() < 2) return true;
  const auto first = static_cast<std::uint8_t>(raw_bytes[0]);
  const auto second = static_cast<std::uint8_t>(raw_bytes[1]);
  if (first == 0x00) return false;
  if (first < 0x80) return second != 0x00;
  return first == 0xEF;
}

// ---- The packet ----

std::expected<XmpMetadata, XmpError> parse_xmp(std::string_view bytes) {
  constexpr std::size_t kDepth = xml_safety::kMaxXmlDepth;
  // A packet in UTF-8 is read in place; only a repair needs a text of its own.
  std::string storage;
  std::string_view text = decode_xml_view(bytes, storage);
  // The raw-text scan runs before any parse, so declarations, unterminated markup and excess depth
  // never reach the parser.
  if (auto checked = xml_safety::preflight_xml_depth(text, kDepth); !checked)
    return std::unexpected(XmpError::from_xml(std::move(checked.error())));

  // The trial parse decides whether control characters are repaired; when it succeeds its
  // tree is the tree of the text, and the text is not parsed twice.
  auto tree = XmlTree::parse(text, xml_safety::bounded_parsing_options());
  // The repair changes no markup: a text beyond a bound stays beyond it.
  if (!tree && tree.error().kind == platform::xml::XmlErrorKind::Bound)
    return std::unexpected(XmpError::from_xml(std::move(tree.error())));
  // Any failure other than a bound is treated as repairable by replacing control characters.
  if (!tree) {
    // The copy is needed because well-formed UTF-8 text is still a view of the caller's bytes,
    // which the in-place repair must not change.
    if (text.data() != storage.data()) storage.assign(text);
    repair_xml_controls(storage);
    text = storage;
    // The repaired text is scanned again before the second parse.
    if (auto checked = xml_safety::preflight_xml_depth(text, kDepth); !checked)
      return std::unexpected(XmpError::from_xml(std::move(checked.error())));
    tree = XmlTree::parse(text, xml_safety::bounded_parsing_options());
    // A second failure is final and is reported as the parser's error.
    if (!tree) return std::unexpected(XmpError::from_xml(std::move(tree.error())));
  }
  // The parsed tree is checked as well, with each element child one level deeper than its parent.
  if (auto checked = xml_safety::validate_xml_depth(*tree, kDepth); !checked)
    return std::unexpected(XmpError::from_xml(std::move(checked.error())));

  XmpMetadata summary;
  const auto root = select_xmp_root(*tree);
  // A packet without rdf:RDF is no error: the summary keeps all its defaults.
  if (!root) return summary;
  const XmlNode& rdf = root->rdf;

  // The grammar check receives text, the very text that was parsed, since it reads the tree's byte
  // ranges; a violation ends the parse without a summary.
  if (auto violation = validate_rdf_package(rdf, text))
    return std::unexpected(std::move(*violation));

  const auto properties = xmp_properties(rdf, text);
  summary.pdfa_parts = values_of(properties, ns::kPdfaIdentification, "part");
  // Parts are compared as exact strings, so " 2" does not count.
  const bool pdfa_2_or_3 = std::ranges::any_of(
      summary.pdfa_parts, [](const std::string& part) { return part == "2" || part == "3"; });
  // What the extension schemas declare also decides which properties of a predefined
  // namespace the predefined tables judge: one the tables do not define but an extension schema
  // declares is an extension property.
  const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(rdf);
  inspect_extension_schema_sets(rdf, text, definitions, pdfa_2_or_3, summary);
  summary.invalid_predefined_xmp_properties =
      inspect_predefined_xmp_properties(rdf, text, pdfa_2_or_3, definitions);
  summary.invalid_predefined_xmp_value_types =
      inspect_predefined_xmp_value_types(rdf, text, pdfa_2_or_3, definitions);
  summary.identification_prefix_failed_tests = inspect_identification_prefixes(rdf, text);
  summary.pdfua_identification_prefix_failed_tests =
      inspect_pdfua_identification_prefixes(rdf, text);
  summary.lang_alt_without_x_default = std::ranges::any_of(properties, lang_alt_without_x_default);

  summary.pdfa_identification_present = any_in_namespace(properties, ns::kPdfaIdentification);
  summary.pdfa_conformances = values_of(properties, ns::kPdfaIdentification, "conformance");
  summary.pdfua_identification_present = any_in_namespace(properties, ns::kPdfuaIdentification);
  summary.pdfua_parts = values_of(properties, ns::kPdfuaIdentification, "part");
  const auto titles = property_nodes(rdf, ns::kDublinCore, "title");
  summary.dc_title_present = !titles.empty();
  // dc_title_present holds for any dc:title element, even one that yields no localized value.
  for (const auto& title : titles)
    if (auto value = localized_text_value(title))
      summary.title_x_default.push_back(std::move(*value));
  const auto creators = property_nodes(rdf, ns::kDublinCore, "creator");
  for (const auto& creator : creators)
    for (auto& value : ordered_array_values(XmpProperty::element(creator)))
      summary.creators.push_back(std::move(value));
  // This counts dc:creator elements, not values; creators holds the values of all of them in
  // document order.
  summary.creator_container_count = creators.size();
  summary.description_x_default = localized_text_values(rdf);
  // When several are declared, pdfa_part and pdfa_conformance take the first in document order,
  // while the full lists stay in pdfa_parts and pdfa_conformances.
  if (!summary.pdfa_parts.empty()) summary.pdfa_part = summary.pdfa_parts.front();
  if (!summary.pdfa_conformances.empty())
    summary.pdfa_conformance = summary.pdfa_conformances.front();
  summary.keywords = values_of(properties, ns::kAdobePdf, "Keywords");
  summary.creator_tools = values_of(properties, ns::kXmpBasic, "CreatorTool");
  summary.producers = values_of(properties, ns::kAdobePdf, "Producer");
  summary.create_dates = values_of(properties, ns::kXmpBasic, "CreateDate");
  summary.modify_dates = values_of(properties, ns::kXmpBasic, "ModifyDate");
  // The header flags are set only when an xpacket instruction with a value came before the
  // rdf:RDF; otherwise they keep their defaults.
  if (root->header) {
    summary.packet_header_has_bytes = has_quoted_assignment(*root->header, "bytes");
    summary.packet_header_has_encoding = has_quoted_assignment(*root->header, "encoding");
  }
  // This is judged on the raw bytes, not the decoded text, so a packet repaired from Latin-1 still
  // counts as UTF-8 when its first bytes are ASCII.
  summary.actual_encoding_is_utf8 = packet_bytes_are_utf8(bytes);
  return summary;
}

}  // namespace vorn::metadata
