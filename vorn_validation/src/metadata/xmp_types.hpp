#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "metadata/xmp.hpp"

// The schemas that XMP predefines, as data, and the shapes of XMP value types: the normalised
// type keys, whether a property's value has a type's shape, and the two checks of a packet's
// top-level properties against the predefined schemas.
namespace vorn::metadata {

// One property of a predefined schema: namespace URI, local name and type key (normalised, as
// `xmp_type_key` gives it).
struct PredefinedXmpType {
  std::string_view namespace_uri;
  std::string_view name;
  std::string_view type;
};

// The base table, used for every PDF/A part, and the table searched first when the packet
// declares PDF/A part 2 or 3. No (namespace, name) repeats within one table.
extern const std::array<PredefinedXmpType, 172> PREDEFINED_XMP2004_TYPES;
extern const std::array<PredefinedXmpType, 110> PDFA_2_3_XMP_TYPES;

// A predefined structure type: the namespace of its fields and its (field name, type key)
// pairs, searched from the start.
struct StructuredXmpType {
  std::string_view type;
  std::string_view namespace_uri;
  std::span<const std::pair<std::string_view, std::string_view>> fields;
};
std::optional<StructuredXmpType> structured_xmp_type(std::string_view type_key);

// The 28 value-type keys that need no declaration.
extern const std::array<std::string_view, 28> base_xmp_types;

// The type key of a predefined property (PDF/A-2/3 rows first when `pdfa_2_or_3`), or none.
std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri,
                                                        std::string_view name, bool pdfa_2_or_3);
// Whether some row of the same tables lies in `namespace_uri`.
bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool pdfa_2_or_3);

// A value-type name as written ("Closed Choice of Integer", "Bag ProperName") in its normalised
// form ("integer", "bag propername"): lower case, choice words dropped, trimmed, "text" for
// nothing and for a bare array kind's item type. Linear in the text.
std::string xmp_type_key(std::string_view value_type);

using XmpTypeKeys = std::set<std::string, std::less<>>;
// Whether the type key, with leading "bag ", "seq " and "alt " words dropped one by one, is in
// `known`.
bool xmp_type_is_known(std::string_view value_type, const XmpTypeKeys& known);

// One value type declared by an extension schema: simple, or structured with the namespace of
// its fields and each field's declared value type (as written).
struct ExtensionTypeDefinition {
  struct Structured {
    std::string namespace_uri;
    std::map<std::string, std::string, std::less<>> fields;
    friend bool operator==(const Structured&, const Structured&) = default;
  };
  std::optional<Structured> structured;  // absent: a simple type
  friend bool operator==(const ExtensionTypeDefinition&, const ExtensionTypeDefinition&) = default;
};
// The value types that one extension schema declares, keyed by type key.
using ExtensionTypeDefinitions = std::map<std::string, ExtensionTypeDefinition, std::less<>>;

// What the extension schemas of a packet declare: (namespace, property name) to the declared
// value type as written, and per namespace the value types its schema defines, keyed by type
// key (metadata/xmp_checks.hpp collects them).
struct ExtensionSchemaDefinitions {
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> properties;
  std::map<std::string, ExtensionTypeDefinitions, std::less<>> types;

  // The declared value type of the property, as written, or none.
  std::optional<std::string_view> declared_type(std::string_view namespace_uri,
                                                std::string_view name) const;
  friend bool operator==(const ExtensionSchemaDefinitions&,
                         const ExtensionSchemaDefinitions&) = default;
};

// Whether the predefined tables judge the top-level property (`namespace_uri`, `name`) rather
// than the extension schemas: its namespace is predefined (PDF/A-2/3 rows included when
// `pdfa_2_or_3`) and either a row defines it or no extension schema declares it. An extension
// schema may add a property to a predefined namespace; it never redefines one that a row
// defines.
bool judged_by_predefined_tables(std::string_view namespace_uri, std::string_view name,
                                 bool pdfa_2_or_3, const ExtensionSchemaDefinitions& definitions);

// Whether the property's value has the shape of `value_type`: arrays of the right kind with
// matching items, "lang alt" items with xml:lang, "any", declared extension types, the
// predefined structures (known fields only, each matching) and the scalar forms. A type no table
// knows does not match. Nesting beyond the XML depth bound does not match.
bool value_type_matches(const XmpProperty& property, std::string_view value_type,
                        const ExtensionTypeDefinitions* extension_types = nullptr);

// An optional sign, then digits, or with `allow_decimal_point` digits around one "." with at
// least one after it. ASCII digits only.
bool signed_decimal(std::string_view value, bool allow_decimal_point);
// "DD,MM,SSX" / "DD,MM.mmX": nine bytes, X one of E N S W.
bool gps_coordinate(std::string_view value);
// A byte allowed in the type and subtype of a MIME type.
bool mime_type_byte(char byte);

// "{" + namespace + "}" + name: how the inspections name a property.
std::string property_key(std::string_view namespace_uri, std::string_view name);

// Entries "{namespace}name" for the top-level properties of a predefined namespace that its
// tables do not define and no extension schema of the packet declares.
std::set<std::string> inspect_predefined_xmp_properties(
    const XmlNode& rdf, std::string_view packet_text, bool pdfa_2_or_3,
    const ExtensionSchemaDefinitions& definitions);
// Entries "{namespace}name (type key)" for predefined properties whose value does not match,
// and "{namespace}name (undefined)" for the undefined properties of a predefined namespace that
// `inspect_predefined_xmp_properties` lists.
std::set<std::string> inspect_predefined_xmp_value_types(
    const XmlNode& rdf, std::string_view packet_text, bool pdfa_2_or_3,
    const ExtensionSchemaDefinitions& definitions);

}  // namespace vorn::metadata
