/*
 * Checks the PDF/A extension schema containers of an XMP packet and then checks the packet's other
 * properties against what those containers declare. The field helpers (`fields`, `first_field`,
 * `field_value` and the prefix and sequence tests) read one level of child properties of a node.
 * `inspect_extension_schemas` walks every pdfaExtension:schemas container and gathers failed
 * structural test codes. `extension_schema_property_definitions` builds the declarations, and the
 * two property inspections compare each top-level property against them.
 * `inspect_extension_schema_sets` runs the structural test and both property inspections and
 * stores their results in the summary.
 */
#include "metadata/xmp_checks.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "metadata/xmp_namespaces.hpp"

namespace vorn::metadata {
namespace {

// The names allowed on a schema definition, used by `has_undefined_fields`; "property" and
// "valueType" name arrays rather than simple fields.
constexpr std::array<std::string_view, 5> kSchemaFields{"schema", "namespaceURI", "prefix",
                                                        "property", "valueType"};
// Every one of these names is also required to be simple by `property_item_is_valid`.
constexpr std::array<std::string_view, 4> kPropertyFields{"name", "valueType", "category",
                                                          "description"};
// Allowed names for a value type; "field" is optional, so the required list in
// `value_type_item_is_valid` leaves it out.
constexpr std::array<std::string_view, 5> kValueTypeFields{"type", "namespaceURI", "prefix",
                                                           "description", "field"};
constexpr std::array<std::string_view, 3> kFieldFields{"name", "valueType", "description"};

using Test = ExtensionSchemaTest;

// The set keeps each test code once, so a test that fails on several items is reported a single
// time.
void record(std::set<std::uint8_t>& failed, Test test) { failed.insert(std::to_underlying(test)); }

// Whether the first field of each name exists and is simple.
bool first_fields_are_simple(const XmlNode& node, std::string_view namespace_uri,
                             std::span<const std::string_view> names) {
  // Only the first field of each name is judged, and later duplicates are ignored; an empty
  // `names` passes.
  return std::ranges::all_of(names, [&](std::string_view name) {
    const auto field = first_field(node, namespace_uri, name);
    return field && field->is_simple();
  });
}

// Judges an item of a schema's property sequence on its field names and simplicity alone; the
// written prefixes are tested separately in `inspect_schema_property`.
bool property_item_is_valid(const XmlNode& property) {
  return !has_undefined_fields(property, ns::kPdfaProperty, kPropertyFields) &&
         first_fields_are_simple(property, ns::kPdfaProperty, kPropertyFields);
}

// "field" is allowed on a value type but not required, so it is absent from `kRequired`.
bool value_type_item_is_valid(const XmlNode& value_type) {
  constexpr std::array<std::string_view, 4> kRequired{"type", "namespaceURI", "prefix",
                                                      "description"};
  return !has_undefined_fields(value_type, ns::kPdfaType, kValueTypeFields) &&
         first_fields_are_simple(value_type, ns::kPdfaType, kRequired);
}

bool field_item_is_valid(const XmlNode& field) {
  return !has_undefined_fields(field, ns::kPdfaField, kFieldFields) &&
         first_fields_are_simple(field, ns::kPdfaField, kFieldFields);
}

// The items of every field of that name that holds an array, whatever its kind.
template <typename Visit>
void for_each_array_item(const XmlNode& node, std::string_view namespace_uri, std::string_view name,
                         Visit visit) {
  // Fields that are not arrays are skipped, but an array of any kind is visited, so the per-item
  // tests still run on a Bag even when the Seq test has already failed.
  for (const auto& field : fields(node, namespace_uri, name))
    if (field.array_kind())
      for (const auto& item : field.array_items()) visit(item);
}

// A required simple field with its prefix whose value `accept` also takes.
template <typename Accept>
bool required_value_passes(const XmlNode& node, std::string_view namespace_uri,
                           std::string_view name, std::string_view prefix,
                           std::string_view packet_text, Accept accept) {
  // When the prefix test fails, `accept` is never called.
  if (!required_simple_field_has_prefix(node, namespace_uri, name, prefix, packet_text))
    return false;
  // An absent value, for example one from a non-simple field, fails the test.
  const auto value = field_value(node, namespace_uri, name);
  return value && accept(*value);
}

void inspect_schema_field(const XmlNode& field, std::string_view packet_text,
                          const XmpTypeKeys& known, std::set<std::uint8_t>& failed) {
  // The prefix is compared with the text written in the packet, so a field whose namespace is
  // right but whose prefix is different still fails.
  constexpr std::string_view kPrefix = "pdfaField";
  if (has_undefined_fields(field, ns::kPdfaField, kFieldFields))
    record(failed, Test::UndefinedField);
  if (!required_simple_field_has_prefix(field, ns::kPdfaField, "name", kPrefix, packet_text))
    record(failed, Test::FieldName);
  // `known` holds the base types plus the types declared in the same schema definition; a type
  // from another definition fails here.
  if (!required_value_passes(field, ns::kPdfaField, "valueType", kPrefix, packet_text,
                             [&](std::string_view type) { return xmp_type_is_known(type, known); }))
    record(failed, Test::FieldValueType);
  if (!required_simple_field_has_prefix(field, ns::kPdfaField, "description", kPrefix, packet_text))
    record(failed, Test::FieldDescription);
}

void inspect_schema_property(const XmlNode& property, std::string_view packet_text,
                             const XmpTypeKeys& known, std::set<std::uint8_t>& failed) {
  constexpr std::string_view kPrefix = "pdfaProperty";
  if (has_undefined_fields(property, ns::kPdfaProperty, kPropertyFields))
    record(failed, Test::UndefinedField);
  if (!required_simple_field_has_prefix(property, ns::kPdfaProperty, "name", kPrefix, packet_text))
    record(failed, Test::PropertyName);
  if (!required_value_passes(property, ns::kPdfaProperty, "valueType", kPrefix, packet_text,
                             [&](std::string_view type) { return xmp_type_is_known(type, known); }))
    record(failed, Test::PropertyValueType);
  // The comparison is exact and case-sensitive, so "Internal" fails.
  if (!required_value_passes(property, ns::kPdfaProperty, "category", kPrefix, packet_text,
                             [](std::string_view category) {
                               return category == "internal" || category == "external";
                             }))
    record(failed, Test::PropertyCategory);
  if (!required_simple_field_has_prefix(property, ns::kPdfaProperty, "description", kPrefix,
                                        packet_text))
    record(failed, Test::PropertyDescription);
}

void inspect_schema_value_type(const XmlNode& value_type, std::string_view packet_text,
                               const XmpTypeKeys& known, std::set<std::uint8_t>& failed) {
  constexpr std::string_view kPrefix = "pdfaType";
  if (has_undefined_fields(value_type, ns::kPdfaType, kValueTypeFields))
    record(failed, Test::UndefinedField);
  // Each required field is paired with the test that its absence, a non-simple value or a wrong
  // prefix fails.
  constexpr std::array<std::pair<std::string_view, Test>, 4> kRequired{
      {{"type", Test::ValueTypeName},
       {"namespaceURI", Test::ValueTypeNamespace},
       {"prefix", Test::ValueTypePrefix},
       {"description", Test::ValueTypeDescription}}};
  for (const auto& [name, test] : kRequired)
    if (!required_simple_field_has_prefix(value_type, ns::kPdfaType, name, kPrefix, packet_text))
      record(failed, test);
  // The "field" array may be left out; when present, it has to be a Seq of valid items whose
  // written prefix, if any, is "pdfaType".
  if (!optional_sequence_is_valid(first_field(value_type, ns::kPdfaType, "field"), kPrefix,
                                  packet_text, field_item_is_valid))
    record(failed, Test::ValueTypeFields);
  // Every item of every "field" array is inspected in detail, whatever the sequence test above
  // found.
  for_each_array_item(value_type, ns::kPdfaType, "field", [&](const XmlNode& field) {
    inspect_schema_field(field, packet_text, known, failed);
  });
}

// The last field of that name that holds an array (any kind), the one a declaration reads.
std::optional<XmpProperty> array_field(const XmlNode& node, std::string_view namespace_uri,
                                       std::string_view name) {
  // The last array wins: with two pdfaSchema:valueType arrays, the declarations read the second,
  // while `inspect_schema_definition` judges the first.
  std::optional<XmpProperty> last;
  for (const auto& field : fields(node, namespace_uri, name))
    if (field.array_kind()) last = field;
  return last;
}

// The declared types of one value-type map: the value types of one schema definition.
ExtensionTypeDefinitions declared_value_types(const XmlNode& definition) {
  // Maps each type key to its definition; an item without a type name contributes nothing.
  ExtensionTypeDefinitions types;
  const auto value_types = array_field(definition, ns::kPdfaSchema, "valueType");
  if (!value_types) return types;
  for (const auto& item : value_types->array_items()) {
    const auto type_name = field_value(item, ns::kPdfaType, "type");
    if (!type_name) continue;
    std::map<std::string, std::string, std::less<>> field_types;
    if (const auto field_array = array_field(item, ns::kPdfaType, "field")) {
      for (const auto& field : field_array->array_items()) {
        const auto name = field_value(field, ns::kPdfaField, "name");
        const auto type = field_value(field, ns::kPdfaField, "valueType");
        // A later field with the same name overwrites the earlier one's type.
        if (name && type) field_types.insert_or_assign(std::string(*name), std::string(*type));
      }
    }
    ExtensionTypeDefinition declared;
    // A type with no usable fields is kept as a definition without a structured part.
    if (!field_types.empty()) {
      const auto namespace_uri = field_value(item, ns::kPdfaType, "namespaceURI");
      // A type with fields but no namespaceURI is dropped completely instead of being kept as an
      // unstructured type.
      if (!namespace_uri) continue;
      declared.structured =
          ExtensionTypeDefinition::Structured{std::string(*namespace_uri), std::move(field_types)};
    }
    // A later item with the same key replaces the earlier one.
    types.insert_or_assign(xmp_type_key(*type_name), std::move(declared));
  }
  return types;
}

// The top-level properties that the extension checks judge: with a namespace, and not judged
// by the predefined tables. Calls `visit(property, namespace)`.
template <typename Visit>
void for_each_extension_property(const XmlNode& rdf, std::string_view packet_text,
                                 const ExtensionSchemaDefinitions& definitions, bool pdfa_2_or_3,
                                 Visit visit) {
  // `xmp_properties` leaves out the extension schema container itself, so the declarations are
  // never judged as properties.
  for (const auto& property : xmp_properties(rdf, packet_text)) {
    const auto namespace_uri = property.namespace_uri();
    // Properties without a namespace, and properties that the predefined tables already judge, are
    // passed over.
    if (!namespace_uri ||
        judged_by_predefined_tables(*namespace_uri, property.name(), pdfa_2_or_3, definitions))
      continue;
    visit(property, *namespace_uri);
  }
}

}  // namespace

// ---- Field access ----

std::vector<XmpProperty> fields(const XmlNode& node, std::string_view namespace_uri,
                                std::string_view name) {
  // The matches come in the order of `child_properties`: attributes first, then element children.
  std::vector<XmpProperty> found;
  for (const auto& property : child_properties(node)) {
    // `namespace_uri` reads the legacy Dublin Core URI as the Dublin Core URI, so either one
    // matches the canonical URI.
    const auto uri = property.namespace_uri();
    if (uri && *uri == namespace_uri && property.name() == name) found.push_back(property);
  }
  return found;
}

std::optional<XmpProperty> first_field(const XmlNode& node, std::string_view namespace_uri,
                                       std::string_view name) {
  // Returns at the first match, so an attribute is chosen over an element child of the same name.
  for (const auto& property : child_properties(node)) {
    const auto uri = property.namespace_uri();
    if (uri && *uri == namespace_uri && property.name() == name) return property;
  }
  return std::nullopt;
}

std::optional<std::string_view> field_value(const XmlNode& node, std::string_view namespace_uri,
                                            std::string_view name) {
  const auto field = first_field(node, namespace_uri, name);
  if (!field) return std::nullopt;
  // Absent when the field has no simple value, such as an array or a structure.
  return field->value();
}

bool has_undefined_fields(const XmlNode& node, std::string_view namespace_uri,
                          std::span<const std::string_view> valid_names) {
  // Any child outside `namespace_uri` counts as undefined, unqualified attributes included because
  // their namespace is absent; with an empty `valid_names`, any child at all fails.
  return std::ranges::any_of(child_properties(node), [&](const XmpProperty& property) {
    const auto uri = property.namespace_uri();
    return !uri || *uri != namespace_uri ||
           std::ranges::find(valid_names, property.name()) == valid_names.end();
  });
}

bool required_simple_field_has_prefix(const XmlNode& node, std::string_view namespace_uri,
                                      std::string_view name, std::string_view prefix,
                                      std::string_view packet_text) {
  const auto field = first_field(node, namespace_uri, name);
  // A missing field, or a field that is an array or a structure, fails before its prefix is read.
  if (!field || !field->is_simple()) return false;
  const auto written = field->prefix(packet_text);
  // An unprefixed field fails here, unlike in `optional_sequence_is_valid`.
  return written && *written == prefix;
}

bool sequence_items_are_valid(const XmpProperty& property, const ItemPredicate& item_is_valid) {
  // Only a Seq passes; Bag, Alt and non-arrays fail. An empty Seq passes because `all_of` on no
  // items is true.
  if (property.array_kind() != ArrayKind::Seq) return false;
  return std::ranges::all_of(property.array_items(), item_is_valid);
}

bool optional_sequence_is_valid(const std::optional<XmpProperty>& property, std::string_view prefix,
                                std::string_view packet_text, const ItemPredicate& item_is_valid) {
  // A field that is absent passes; only a field that is present is judged.
  if (!property) return true;
  if (!sequence_items_are_valid(*property, item_is_valid)) return false;
  const auto written = property->prefix(packet_text);
  // A field with no written prefix is accepted; only a different written prefix fails.
  return !written || *written == prefix;
}

XmpTypeKeys known_types(const XmlNode& definition) {
  // Starts from the base types and adds the type of every item in every pdfaSchema:valueType
  // array, whereas `declared_value_types` reads only the last array.
  XmpTypeKeys known(base_xmp_types.begin(), base_xmp_types.end());
  for_each_array_item(definition, ns::kPdfaSchema, "valueType", [&](const XmlNode& value_type) {
    if (const auto type = field_value(value_type, ns::kPdfaType, "type"))
      known.insert(xmp_type_key(*type));
  });
  return known;
}

// ---- Structural tests ----

std::set<std::uint8_t> inspect_extension_schemas(const XmlNode& rdf, std::string_view packet_text) {
  // The failures of all containers are gathered into one set.
  std::set<std::uint8_t> failed;
  for (const auto& container : top_level_properties(rdf, packet_text)) {
    const auto uri = container.namespace_uri();
    // Uses `top_level_properties`, not `xmp_properties`, because the container is exactly what
    // `xmp_properties` leaves out.
    if (!uri || *uri != ns::kPdfaExtension || container.name() != "schemas") continue;
    // A missing prefix also fails, because an absent optional never equals "pdfaExtension"; the
    // items are still inspected after such a failure.
    if (container.array_kind() != ArrayKind::Bag ||
        container.prefix(packet_text) != "pdfaExtension")
      record(failed, Test::Container);
    for (const auto& definition : container.array_items())
      inspect_schema_definition(definition, packet_text, failed);
  }
  return failed;
}

void inspect_schema_definition(const XmlNode& definition, std::string_view packet_text,
                               std::set<std::uint8_t>& failed) {
  constexpr std::string_view kPrefix = "pdfaSchema";
  if (has_undefined_fields(definition, ns::kPdfaSchema, kSchemaFields))
    record(failed, Test::UndefinedField);
  constexpr std::array<std::pair<std::string_view, Test>, 3> kRequired{
      {{"schema", Test::SchemaName},
       {"namespaceURI", Test::SchemaNamespace},
       {"prefix", Test::SchemaPrefix}}};
  for (const auto& [name, test] : kRequired)
    if (!required_simple_field_has_prefix(definition, ns::kPdfaSchema, name, kPrefix, packet_text))
      record(failed, test);
  // Computed once and shared by the property and value-type tests of this definition.
  const XmpTypeKeys known = known_types(definition);
  if (!optional_sequence_is_valid(first_field(definition, ns::kPdfaSchema, "property"), kPrefix,
                                  packet_text, property_item_is_valid))
    record(failed, Test::SchemaProperties);
  if (!optional_sequence_is_valid(first_field(definition, ns::kPdfaSchema, "valueType"), kPrefix,
                                  packet_text, value_type_item_is_valid))
    record(failed, Test::SchemaValueTypes);
  // Each item of every property array is inspected, even when the sequence test above failed.
  for_each_array_item(definition, ns::kPdfaSchema, "property", [&](const XmlNode& property) {
    inspect_schema_property(property, packet_text, known, failed);
  });
  for_each_array_item(definition, ns::kPdfaSchema, "valueType", [&](const XmlNode& value_type) {
    inspect_schema_value_type(value_type, packet_text, known, failed);
  });
}

// ---- Declarations ----

ExtensionSchemaDefinitions extension_schema_property_definitions(const XmlNode& rdf) {
  ExtensionSchemaDefinitions definitions;
  // The container's array kind is not checked here; its items are read whatever kind it is.
  for (const auto& container : property_nodes(rdf, ns::kPdfaExtension, "schemas")) {
    for (const auto& definition : XmpProperty::element(container).array_items()) {
      const auto namespace_uri = field_value(definition, ns::kPdfaSchema, "namespaceURI");
      // A definition without a namespaceURI or a property array contributes nothing, not even its
      // value types.
      if (!namespace_uri) continue;
      const auto property_array = array_field(definition, ns::kPdfaSchema, "property");
      if (!property_array) continue;
      // Declarations may use only the base types and the types of the last valueType array.
      ExtensionTypeDefinitions types = declared_value_types(definition);
      XmpTypeKeys known(base_xmp_types.begin(), base_xmp_types.end());
      for (const auto& entry : types) known.insert(entry.first);
      std::map<std::pair<std::string, std::string>, std::string, std::less<>> declared;
      for (const auto& item : property_array->array_items()) {
        const auto name = field_value(item, ns::kPdfaProperty, "name");
        const auto type = field_value(item, ns::kPdfaProperty, "valueType");
        // An item without a name, without a type or with an unknown type is skipped, so its
        // property later reports as undefined.
        if (!name || !type || !xmp_type_is_known(*type, known)) continue;
        // `try_emplace` keeps the first declaration of a name within one definition, while value
        // types keep the last.
        declared.try_emplace({std::string(*namespace_uri), std::string(*name)}, std::string(*type));
      }
      const std::string namespace_text(*namespace_uri);
      // The entries of one namespace are adjacent in the map: removing them costs what they hold.
      auto first = definitions.properties.lower_bound(std::pair{namespace_text, std::string()});
      auto last = first;
      while (last != definitions.properties.end() && last->first.first == namespace_text) ++last;
      definitions.properties.erase(first, last);
      // After the erase, no key in `declared` already exists, so `merge` moves every entry.
      definitions.properties.merge(declared);
      // The namespace's type map is replaced as well, even with an empty one.
      definitions.types.insert_or_assign(namespace_text, std::move(types));
    }
  }
  return definitions;
}

std::set<std::string> inspect_undefined_extension_xmp_properties(
    const XmlNode& rdf, std::string_view packet_text, const ExtensionSchemaDefinitions& definitions,
    bool pdfa_2_or_3) {
  std::set<std::string> entries;
  for_each_extension_property(rdf, packet_text, definitions, pdfa_2_or_3,
                              [&](const XmpProperty& property, std::string_view uri) {
                                // Every property without a declared type in its namespace is
                                // reported by its key.
                                if (!definitions.declared_type(uri, property.name()))
                                  entries.insert(property_key(uri, property.name()));
                              });
  return entries;
}

std::set<std::string> inspect_extension_xmp_value_types(
    const XmlNode& rdf, std::string_view packet_text, const ExtensionSchemaDefinitions& definitions,
    bool pdfa_2_or_3) {
  std::set<std::string> entries;
  for_each_extension_property(
      rdf, packet_text, definitions, pdfa_2_or_3,
      [&](const XmpProperty& property, std::string_view uri) {
        const auto declared = definitions.declared_type(uri, property.name());
        if (!declared) {
          // Undefined properties appear here too, marked " (undefined)", so one property can be
          // listed in both sets.
          entries.insert(property_key(uri, property.name()) + " (undefined)");
          return;
        }
        const auto types = definitions.types.find(uri);
        // A namespace with no type map gives null, which `value_type_matches` receives as such.
        const ExtensionTypeDefinitions* namespace_types =
            types != definitions.types.end() ? &types->second : nullptr;
        // The entry names the declared type, for example the key followed by " (Text)".
        if (!value_type_matches(property, *declared, namespace_types))
          entries.insert(property_key(uri, property.name()) + " (" + std::string(*declared) +
                         ")");
      });
  return entries;
}

void inspect_extension_schema_sets(const XmlNode& rdf, std::string_view packet_text,
                                   const ExtensionSchemaDefinitions& definitions,
                                   bool pdfa_2_or_3, XmpMetadata& summary) {
  // Each of the three summary fields is overwritten rather than added to.
  summary.extension_schema_failed_tests = inspect_extension_schemas(rdf, packet_text);
  summary.undefined_extension_xmp_properties =
      inspect_undefined_extension_xmp_properties(rdf, packet_text, definitions, pdfa_2_or_3);
  summary.invalid_extension_xmp_value_types =
      inspect_extension_xmp_value_types(rdf, packet_text, definitions, pdfa_2_or_3);
}

}  // namespace vorn::metadata
