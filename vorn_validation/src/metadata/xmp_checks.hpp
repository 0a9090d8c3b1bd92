#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/xmp_metadata.hpp"
#include "metadata/xmp.hpp"
#include "metadata/xmp_types.hpp"
#include "platform/xml.hpp"

// The PDF/A extension schemas of an XMP packet: the structural tests of the
// pdfaExtension:schemas containers, what the schema definitions declare, and the packet's
// non-predefined properties judged against those declarations. Nothing here fails: every
// malformation becomes the number of an `ExtensionSchemaTest` or a text entry. All work is
// linear in the packet (each node is visited a bounded number of times per container) and keeps
// no state between calls.
namespace vorn::metadata {

// ---- Field access (a field is one child property of a definition node) ----

// The child properties named (`namespace_uri`, `name`), both compared byte for byte, attributes
// first, then elements in document order.
std::vector<XmpProperty> fields(const XmlNode& node, std::string_view namespace_uri,
                                std::string_view name);
std::optional<XmpProperty> first_field(const XmlNode& node, std::string_view namespace_uri,
                                       std::string_view name);
// The simple value of the first such field; absent when there is none or it is no simple value.
std::optional<std::string_view> field_value(const XmlNode& node, std::string_view namespace_uri,
                                            std::string_view name);
// Whether some child property lies outside `namespace_uri` (or has none) or has a local name
// not in `valid_names`.
bool has_undefined_fields(const XmlNode& node, std::string_view namespace_uri,
                          std::span<const std::string_view> valid_names);
// Whether the first such field exists, is simple and was written with exactly `prefix`.
bool required_simple_field_has_prefix(const XmlNode& node, std::string_view namespace_uri,
                                      std::string_view name, std::string_view prefix,
                                      std::string_view packet_text);

using ItemPredicate = std::function<bool(const XmlNode&)>;
// An rdf:Seq whose every item satisfies `item_is_valid` (an empty one does).
bool sequence_items_are_valid(const XmpProperty& property, const ItemPredicate& item_is_valid);
// Absent, or a valid sequence whose prefix, when written, is `prefix`.
bool optional_sequence_is_valid(const std::optional<XmpProperty>& property, std::string_view prefix,
                                std::string_view packet_text, const ItemPredicate& item_is_valid);

// The base value-type keys plus the type keys that the schema definition's own value types
// declare.
XmpTypeKeys known_types(const XmlNode& definition);

// ---- Structural tests ----

// The numbers of the `ExtensionSchemaTest`s that fail over every container of the packet.
std::set<std::uint8_t> inspect_extension_schemas(const XmlNode& rdf, std::string_view packet_text);
// Runs every test on one schema definition (an rdf:li of a container) and adds what fails.
void inspect_schema_definition(const XmlNode& definition, std::string_view packet_text,
                               std::set<std::uint8_t>& failed);

// ---- Declarations ----

// What the element-form containers declare (see ExtensionSchemaDefinitions). A later schema
// definition of a namespace (with a property array) replaces an earlier one whole.
ExtensionSchemaDefinitions extension_schema_property_definitions(const XmlNode& rdf);

// Entries "{namespace}name" for the top-level properties that the predefined tables do not
// judge (`judged_by_predefined_tables`) and no extension schema declares.
std::set<std::string> inspect_undefined_extension_xmp_properties(
    const XmlNode& rdf, std::string_view packet_text, const ExtensionSchemaDefinitions& definitions,
    bool pdfa_2_or_3);
// For the same properties: "{namespace}name (undefined)" when undeclared, "{namespace}name
// (declared type as written)" when the value does not match the declared type.
std::set<std::string> inspect_extension_xmp_value_types(
    const XmlNode& rdf, std::string_view packet_text, const ExtensionSchemaDefinitions& definitions,
    bool pdfa_2_or_3);

// Fills `extension_schema_failed_tests`, `undefined_extension_xmp_properties` and
// `invalid_extension_xmp_value_types` of `summary` with what `definitions`
// (`extension_schema_property_definitions` of the same packet) declares; `pdfa_2_or_3` comes
// from the packet's own pdfaid:part values ("2" or "3").
void inspect_extension_schema_sets(const XmlNode& rdf, std::string_view packet_text,
                                   const ExtensionSchemaDefinitions& definitions,
                                   bool pdfa_2_or_3, XmpMetadata& summary);

}  // namespace vorn::metadata
