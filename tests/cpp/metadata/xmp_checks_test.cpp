/*
 * Table-driven tests of the PDF/A extension-schema checks. Small helpers build the XML text of
 * schema, property, value-type and field definitions and wrap it in an XMP packet through the
 * shared packet and description builders. Each table row pairs a packet with the expected result:
 * either the set of failed check numbers, or the undefined and invalid property names. The loop at
 * the end of each test compares them and prints the row name on a mismatch. Most rows go through
 * parse_xmp via parsed. Rows that the packet parser would refuse are judged on the bare XML tree
 * through select_xmp_root and inspect_extension_schemas.
 */
#include "metadata/xmp_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "xmp_packets.hpp"

namespace vorn::metadata::test {
namespace {

// Namespace URI of the example extension schema. It must equal the URI bound to the ext prefix in
// kExtensionNamespaces, so that ext:Size in a packet resolves to the namespace the definitions
// declare.
constexpr std::string_view kExt = "http://example.com/ext/";
// The PDF/A identification namespace, also bound to pdfaid and other by kNamespaces. It is used to
// declare extra properties for a predefined namespace.
constexpr std::string_view kId = "http://www.aiim.org/pdfa/ns/id/";
// The Dublin Core namespace, bound to dc by kNamespaces, for the row that declares dc:pages.
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
// Prefix declarations placed on the top-level rdf:Description. other2 binds a second prefix to the
// extension namespace, so a container can be written under a prefix other than pdfaExtension. Each
// piece starts or ends with a space, so the joined text keeps the attributes apart, including from
// the rdf:about that precedes them.
const std::string kExtensionNamespaces =
    " xmlns:pdfaSchema='http://www.aiim.org/pdfa/ns/schema#' "
    "xmlns:pdfaProperty='http://www.aiim.org/pdfa/ns/property#'"
    " xmlns:pdfaType='http://www.aiim.org/pdfa/ns/type#' "
    "xmlns:pdfaField='http://www.aiim.org/pdfa/ns/field#'"
    " xmlns:ext='http://example.com/ext/' xmlns:other2='http://www.aiim.org/pdfa/ns/extension/'";

// Builds <name>content</name> with no escaping, so content may itself be markup. name may carry a
// prefix but no attributes, since the closing tag repeats it verbatim.
std::string el(std::string_view name, std::string_view content) {
  return "<" + std::string(name) + ">" + std::string(content) + "</" + std::string(name) + ">";
}
// An rdf:li with rdf:parseType='Resource', so its child elements are read as the fields of one
// structure.
std::string resource(std::string_view fields) {
  return "<rdf:li rdf:parseType='Resource'>" + std::string(fields) + "</rdf:li>";
}
// Ordered and unordered array wrappers; several rows swap one for the other and expect different
// failed checks.
std::string seq(std::string_view items) { return el("rdf:Seq", items); }
std::string bag(std::string_view items) { return el("rdf:Bag", items); }

// The four fields of a property definition, with "d" as the description. The category default is
// lowercase "internal", while the row passing "Internal" expects a failure, so the case of this
// default matters.
std::string property_fields(std::string_view name, std::string_view type,
                            std::string_view category = "internal") {
  return el("pdfaProperty:name", name) + el("pdfaProperty:valueType", type) +
         el("pdfaProperty:category", category) + el("pdfaProperty:description", "d");
}
// The three fields of a field definition inside a value type's pdfaType:field sequence.
std::string field_fields(std::string_view name, std::string_view type) {
  return el("pdfaField:name", name) + el("pdfaField:valueType", type) +
         el("pdfaField:description", "d");
}
// A value type; `fields` holds the items of its pdfaType:field sequence (none when empty).
std::string value_type_fields(std::string_view type, std::string_view fields = "",
                              bool with_namespace = true) {
  std::string text = el("pdfaType:type", type);
  // Passing false leaves out pdfaType:namespaceURI, which the rows about value types without a
  // namespace URI rely on.
  if (with_namespace) text += el("pdfaType:namespaceURI", "http://example.com/ext/t#");
  text += el("pdfaType:prefix", "t") + el("pdfaType:description", "d");
  // An empty fields string adds no pdfaType:field element at all, not an empty sequence.
  if (!fields.empty()) text += el("pdfaType:field", seq(fields));
  return text;
}
// A schema definition of the ext namespace; `extra` goes after its three simple fields.
std::string schema_fields(std::string_view extra, std::string_view namespace_uri = kExt) {
  // The prefix is always ext, but namespace_uri can name another namespace, as the
  // predefined-namespace test does with kId and kDc.
  return el("pdfaSchema:schema", "Ext") + el("pdfaSchema:namespaceURI", namespace_uri) +
         el("pdfaSchema:prefix", "ext") + std::string(extra);
}
// The property and value-type lists, always as an rdf:Seq; rows that want a Bag write the element
// by hand.
std::string properties(std::string_view items) { return el("pdfaSchema:property", seq(items)); }
std::string value_types(std::string_view items) { return el("pdfaSchema:valueType", seq(items)); }

// A packet whose one top-level description holds the container written as given and `rest`.
std::string with_container(std::string_view container, std::string_view rest = "") {
  // pdfaSchema, pdfaProperty, pdfaType, pdfaField, ext and other2 are declared only here, on the
  // description, so they are in scope only inside it.
  return packet(description(std::string(container) + std::string(rest), kExtensionNamespaces));
}
// Wraps the definitions in pdfaExtension:schemas holding an rdf:Bag. with_schemas("") gives an
// empty bag, which the table expects to fail no check.
std::string with_schemas(std::string_view definitions, std::string_view rest = "") {
  return with_container(el("pdfaExtension:schemas", bag(definitions)), rest);
}

// A parse error is recorded as a test failure by parsed, which then returns the default record.
// The returned set is then still compared with the row.
std::set<std::uint8_t> failed_tests(const std::string& bytes) {
  return parsed(bytes).extension_schema_failed_tests;
}

// Each row names one shape of the container or of a definition inside it. The expected set is
// compared as a whole, so an extra or a missing number fails the row.
TEST(ExtensionSchemaTests, StructuralTable) {
  // A well-formed property of the built-in Integer type, reused inside several rows.
  const std::string good_property = resource(property_fields("Size", "Integer"));
  struct Case {
    const char* name;
    std::string packet;
    std::set<std::uint8_t> failed;
  };
  // Rows expecting {} are shapes the checks accept: no container, an empty bag, a full definition
  // with a declared value type, fields given as attributes of the item, and a property list named
  // through a default namespace.
  const std::vector<Case> cases = {
      {"no container", packet(description("<dc:format>a/b</dc:format>")), {}},
      {"empty bag", with_schemas(""), {}},
      {"complete definition with a declared structure",
       with_schemas(resource(schema_fields(
           properties(good_property + resource(property_fields("Shape", "Point"))) +
           value_types(
               resource(value_type_fields("Point", resource(field_fields("x", "Integer")))))))),
       {}},
      {"container as a Seq, its item still checked",
       with_container(el("pdfaExtension:schemas",
                         seq(resource(schema_fields("") + "<dc:format>x</dc:format>")))),
       {1, 2}},
      {"container under another prefix",
       with_container(el("other2:schemas", bag(resource(schema_fields(""))))),
       {2}},
      {"container without an array", with_container(el("pdfaExtension:schemas", "text")), {2}},
      {"fields inside an rdf:Description",
       with_schemas("<rdf:li>" + description(schema_fields("")) + "</rdf:li>"),
       {1, 3, 4, 5}},
      {"fields as attributes of the item",
       with_schemas(
           "<rdf:li pdfaSchema:schema='Ext' pdfaSchema:namespaceURI='http://example.com/ext/' "
           "pdfaSchema:prefix='ext' xml:lang='en'/>"),
       {}},
      {"foreign field", with_schemas(resource(schema_fields("<dc:format>x</dc:format>"))), {1}},
      {"rdf:value element as a field",
       with_schemas(resource(schema_fields("<rdf:value>v</rdf:value>"))),
       {1}},
      {"required field without a prefix",
       with_schemas(resource("<schema xmlns='http://www.aiim.org/pdfa/ns/schema#'>Ext</schema>" +
                             el("pdfaSchema:namespaceURI", kExt) + el("pdfaSchema:prefix", "ext"))),
       {3}},
      {"property sequence without a prefix",
       with_schemas(
           resource(schema_fields("<property xmlns='http://www.aiim.org/pdfa/ns/schema#'>" +
                                  seq(good_property) + "</property>"))),
       {}},
      {"missing schema, namespaceURI, prefix", with_schemas(resource("")), {3, 4, 5}},
      {"schema field is an array",
       with_schemas(resource(el("pdfaSchema:schema", bag("<rdf:li>a</rdf:li>")) +
                             el("pdfaSchema:namespaceURI", kExt) + el("pdfaSchema:prefix", "e"))),
       {3}},
      {"property list as a Bag, its items checked",
       with_schemas(resource(schema_fields(
           el("pdfaSchema:property", bag(resource(property_fields("S", "Nothing"))))))),
       {6, 9}},
      {"property without category",
       with_schemas(resource(schema_fields(
           properties(resource(el("pdfaProperty:name", "S") + el("pdfaProperty:valueType", "Text") +
                               el("pdfaProperty:description", "d")))))),
       {6, 10}},
      {"category Internal",
       with_schemas(
           resource(schema_fields(properties(resource(property_fields("S", "Text", "Internal")))))),
       {10}},
      {"property without name and description",
       with_schemas(resource(schema_fields(properties(resource(
           el("pdfaProperty:valueType", "Text") + el("pdfaProperty:category", "external")))))),
       {6, 8, 11}},
      {"value type declared by another schema definition",
       with_schemas(resource(schema_fields(value_types(resource(value_type_fields("Point"))))) +
                    resource(schema_fields(properties(resource(property_fields("S", "Point")))))),
       {9}},
      {"array of a declared value type",
       with_schemas(resource(schema_fields(properties(resource(property_fields("S", "Seq Point"))) +
                                           value_types(resource(value_type_fields("Point")))))),
       {}},
      {"value type without namespace URI",
       with_schemas(
           resource(schema_fields(value_types(resource(value_type_fields("Point", "", false)))))),
       {7, 13}},
      {"value type without type, prefix, description",
       with_schemas(
           resource(schema_fields(value_types(resource(el("pdfaType:namespaceURI", "u")))))),
       {7, 12, 14, 15}},
      {"value-type list as a Bag",
       with_schemas(resource(
           schema_fields(el("pdfaSchema:valueType", bag(resource(value_type_fields("Point"))))))),
       {7}},
      {"field list as a Bag, field without description",
       with_schemas(resource(schema_fields(value_types(resource(
           value_type_fields("Point") +
           el("pdfaType:field",
              bag(resource(el("pdfaField:name", "x") + el("pdfaField:valueType", "Integer"))))))))),
       {16, 19}},
      {"field without name, unknown field type",
       with_schemas(resource(schema_fields(value_types(resource(value_type_fields(
           "Point",
           resource(el("pdfaField:valueType", "Nothing") + el("pdfaField:description", "d")))))))),
       {16, 17, 18}},
      {"foreign field in a field definition",
       with_schemas(resource(schema_fields(value_types(resource(value_type_fields(
           "Point", resource(field_fields("x", "Integer") + el("pdfaProperty:name", "n")))))))),
       {1, 16}},
  };
  // EXPECT_EQ, not ASSERT, keeps the loop going after a failing row, so one run reports every
  // mismatching row by its name.
  for (const Case& c : cases) EXPECT_EQ(failed_tests(c.packet), c.failed) << c.name;
}

// Shapes that the packet parser refuses before these tests run (a property declared twice, an
// unqualified field, property attributes next to rdf:parseType): the tests themselves still
// judge them, on the bare tree.
TEST(ExtensionSchemaTests, UnparsedTreeTable) {
  struct Case {
    const char* name;
    std::string packet;
    std::set<std::uint8_t> failed;
  };
  // In the first row, the two empty items of the first bag fail the same checks, and the set keeps
  // each number once. The second container adds its own foreign-field failure.
  const std::vector<Case> cases = {
      {"two containers in two descriptions, one failure recorded once",
       packet(description(el("pdfaExtension:schemas", bag(resource("") + resource(""))),
                          kExtensionNamespaces) +
              description(el("pdfaExtension:schemas",
                             bag(resource(schema_fields("<dc:format>x</dc:format>")))),
                          kExtensionNamespaces)),
       {1, 3, 4, 5}},
      {"unqualified attribute and element",
       with_schemas("<rdf:li rdf:parseType='Resource' bare='1'>" + schema_fields("") + "</rdf:li>"),
       {1}},
      {"unqualified element",
       with_schemas(resource(schema_fields("<bare xmlns=''>1</bare>"))),
       {1}},
      {"the first field decides: a good attribute before a malformed element",
       with_schemas("<rdf:li rdf:parseType='Resource' pdfaSchema:schema='Ext'>" +
                    el("pdfaSchema:schema", bag("")) + el("pdfaSchema:namespaceURI", kExt) +
                    el("pdfaSchema:prefix", "ext") + "</rdf:li>"),
       {}},
  };
  for (const Case& c : cases) {
    // Parses the packet as plain XML with empty options, not through parse_xmp, which would refuse
    // these packets.
    const auto tree = platform::xml::XmlTree::parse(c.packet, {});
    ASSERT_TRUE(tree) << c.name;
    // ASSERT ends the test when the tree or the rdf:RDF root is missing, since the next lines
    // dereference them.
    const auto root = select_xmp_root(*tree);
    ASSERT_TRUE(root) << c.name;
    // The checks receive the original bytes beside the rdf node, as top_level_properties does in
    // the other tests.
    EXPECT_EQ(inspect_extension_schemas(root->rdf, c.packet), c.failed) << c.name;
  }
}

// What the definitions declare, applied to the packet's properties.
TEST(ExtensionSchemaTests, DeclaredPropertiesTable) {
  // A Size property of the built-in Integer type, and a Point value type with one Integer field x.
  // Both are reused across rows.
  const std::string size_integer = properties(resource(property_fields("Size", "Integer")));
  const std::string point =
      value_types(resource(value_type_fields("Point", resource(field_fields("x", "Integer")))));
  // Result entries are written as {namespace URI}local name. Invalid entries add the declared type
  // in parentheses as written, or (undefined) when no usable declaration exists.
  const std::string size = "{http://example.com/ext/}Size";
  struct Case {
    const char* name;
    std::string packet;
    std::set<std::string> undefined;
    std::set<std::string> invalid;
  };
  const std::vector<Case> cases = {
      {"declared and matching",
       with_schemas(resource(schema_fields(size_integer)), "<ext:Size>5</ext:Size>"),
       {},
       {}},
      {"declared, value of another shape",
       with_schemas(resource(schema_fields(size_integer)), "<ext:Size>five</ext:Size>"),
       {},
       {size + " (Integer)"}},
      {"declared type kept as written",
       with_schemas(resource(schema_fields(properties(
                        resource(property_fields("Size", "Closed Choice of  Integer"))))),
                    "<ext:Size>x</ext:Size>"),
       {},
       {size + " (Closed Choice of  Integer)"}},
      {"not declared at all",
       with_schemas("", "<ext:Size>5</ext:Size>"),
       {size},
       {size + " (undefined)"}},
      {"definition without namespace URI",
       with_schemas(resource(el("pdfaSchema:schema", "E") + size_integer),
                    "<ext:Size>5</ext:Size>"),
       {size},
       {size + " (undefined)"}},
      {"definition without property array",
       with_schemas(resource(schema_fields(el("pdfaSchema:property", "none"))),
                    "<ext:Size>5</ext:Size>"),
       {size},
       {size + " (undefined)"}},
      {"property without value type",
       with_schemas(resource(schema_fields(properties(resource(el("pdfaProperty:name", "Size"))))),
                    "<ext:Size>5</ext:Size>"),
       {size},
       {size + " (undefined)"}},
      {"property of an unknown type",
       with_schemas(
           resource(schema_fields(properties(resource(property_fields("Size", "Widget"))))),
           "<ext:Size>5</ext:Size>"),
       {size},
       {size + " (undefined)"}},
      {"first declaration within a definition wins",
       with_schemas(resource(schema_fields(properties(resource(property_fields("Size", "Integer")) +
                                                      resource(property_fields("Size", "Text"))))),
                    "<ext:Size>five</ext:Size>"),
       {},
       {size + " (Integer)"}},
      {"a later definition of the namespace replaces the earlier whole",
       with_schemas(
           resource(schema_fields(size_integer)) +
               resource(schema_fields(properties(resource(property_fields("Other", "Text"))))),
           "<ext:Size>5</ext:Size><ext:Other>o</ext:Other>"),
       {size},
       {size + " (undefined)"}},
      {"a later definition without property array leaves the earlier",
       with_schemas(resource(schema_fields(size_integer)) + resource(schema_fields(""))),
       {},
       {}},
      {"structured value matching its declared type",
       with_schemas(
           resource(schema_fields(properties(resource(property_fields("Size", "Point"))) + point)),
           "<ext:Size rdf:parseType='Resource' "
           "xmlns:t='http://example.com/ext/t#'><t:x>3</t:x></ext:Size>"),
       {},
       {}},
      {"structured value with an undeclared field",
       with_schemas(
           resource(schema_fields(properties(resource(property_fields("Size", "Point"))) + point)),
           "<ext:Size rdf:parseType='Resource' "
           "xmlns:t='http://example.com/ext/t#'><t:y>3</t:y></ext:Size>"),
       {},
       {size + " (Point)"}},
      {"structured value with a field that does not match",
       with_schemas(
           resource(schema_fields(properties(resource(property_fields("Size", "Point"))) + point)),
           "<ext:Size><rdf:Description xmlns:t='http://example.com/ext/t#' "
           "t:x='three'/></ext:Size>"),
       {},
       {size + " (Point)"}},
      {"value type whose fields are unusable is simple",
       with_schemas(resource(schema_fields(properties(resource(property_fields("Size", "Point"))) +
                                           value_types(resource(value_type_fields(
                                               "Point", resource(el("pdfaField:name", "x"))))))),
                    "<ext:Size>anything</ext:Size>"),
       {},
       {}},
      {"structured value type without namespace URI is dropped",
       with_schemas(
           resource(schema_fields(properties(resource(property_fields("Size", "Point"))) +
                                  value_types(resource(value_type_fields(
                                      "Point", resource(field_fields("x", "Integer")), false))))),
           "<ext:Size>5</ext:Size>"),
       {size},
       {size + " (undefined)"}},
      {"predefined, unqualified and container properties are not judged",
       with_schemas("", "<dc:format>a/b</dc:format>"),
       {},
       {}},
      {"a PDF/A-2/3 namespace with part 2",
       with_schemas("", "<pdfaid:part>2</pdfaid:part><xmpDM:album>a</xmpDM:album>"),
       {},
       {}},
      {"the same namespace with part 1",
       with_schemas("", "<pdfaid:part>1</pdfaid:part><xmpDM:album>a</xmpDM:album>"),
       {"{http://ns.adobe.com/xmp/1.0/DynamicMedia/}album"},
       {"{http://ns.adobe.com/xmp/1.0/DynamicMedia/}album (undefined)"}},
  };
  // Only the two extension sets are compared here. The last two rows show xmpDM:album counted as
  // undefined when pdfaid:part is 1, and not when it is 2.
  for (const Case& c : cases) {
    const XmpMetadata xmp = parsed(c.packet);
    EXPECT_EQ(xmp.undefined_extension_xmp_properties, c.undefined) << c.name;
    EXPECT_EQ(xmp.invalid_extension_xmp_value_types, c.invalid) << c.name;
  }
}

// A property that the predefined tables do not know, in a predefined namespace: an extension
// schema of the packet that declares it for that namespace makes it an extension property,
// judged against its declared type; undeclared, it stays an undefined predefined property. A
// property that a predefined row defines keeps its predefined type whatever a schema declares.
TEST(ExtensionSchemaTests, PropertiesAddedToAPredefinedNamespace) {
  // The name a pdfaid:year property takes in the result sets.
  const std::string year = "{http://www.aiim.org/pdfa/ns/id/}year";
  // One schema definition of `namespace_uri` declaring one property.
  const auto declaring = [](std::string_view property, std::string_view type,
                            std::string_view namespace_uri = kId,
                            std::string_view category = "internal") {
    // The definition keeps the ext prefix even when namespace_uri is kId or kDc. The rows tie it
    // to pdfaid:year or dc:pages through the namespace URI alone.
    return resource(schema_fields(
        properties(resource(property_fields(property, type, category))), namespace_uri));
  };
  // failed_tests defaults to empty, so most rows also require the declaring definition to pass
  // every structural check.
  struct Case {
    const char* name;
    std::string packet;
    std::set<std::string> predefined;          // invalid_predefined_xmp_properties
    std::set<std::string> predefined_value;    // invalid_predefined_xmp_value_types
    std::set<std::string> extension_value;     // invalid_extension_xmp_value_types
    std::set<std::uint8_t> failed_tests = {};  // extension_schema_failed_tests
  };
  // The TeX Live case: pdfaid:year, an Integer, declared for the identification namespace.
  const std::vector<Case> cases = {
      {"declared, matching",
       with_schemas(declaring("year", "Integer"), "<pdfaid:year>2011</pdfaid:year>"),
       {},
       {},
       {}},
      {"declared, under part 2",
       with_schemas(declaring("year", "Integer"),
                    "<pdfaid:part>2</pdfaid:part><pdfaid:year>2011</pdfaid:year>"),
       {},
       {},
       {}},
      {"declared, value of another shape",
       with_schemas(declaring("year", "Integer"), "<pdfaid:year>MMXI</pdfaid:year>"),
       {},
       {},
       {year + " (Integer)"}},
      {"not declared",
       with_schemas(declaring("month", "Integer"), "<pdfaid:year>2011</pdfaid:year>"),
       {year},
       {year + " (undefined)"},
       {}},
      {"declared for another namespace",
       with_schemas(declaring("year", "Integer", kExt), "<pdfaid:year>2011</pdfaid:year>"),
       {year},
       {year + " (undefined)"},
       {}},
      {"declared with an unknown value type",
       with_schemas(declaring("year", "Widget"), "<pdfaid:year>2011</pdfaid:year>"),
       {year},
       {year + " (undefined)"},
       {},
       {9}},
      {"declared by a schema with a faulty category: the fault is its own finding",
       with_schemas(declaring("year", "Integer", kId, "Internal"),
                    "<pdfaid:year>2011</pdfaid:year>"),
       {},
       {},
       {},
       {10}},
      {"a predefined row keeps its type",
       with_schemas(declaring("part", "Text"), "<pdfaid:part>two</pdfaid:part>"),
       {},
       {"{http://www.aiim.org/pdfa/ns/id/}part (integer)"},
       {}},
      {"Dublin Core",
       with_schemas(declaring("pages", "Integer", kDc), "<dc:pages>x</dc:pages>"),
       {},
       {},
       {"{http://purl.org/dc/elements/1.1/}pages (Integer)"}},
  };
  // Every row requires undefined_extension_xmp_properties to stay empty. An undeclared property in
  // a predefined namespace shows up in the predefined sets instead, as the "not declared" row
  // expects. A declaration with an unknown value type both fails a check and leaves the property
  // undefined.
  for (const Case& c : cases) {
    const XmpMetadata xmp = parsed(c.packet);
    EXPECT_EQ(xmp.invalid_predefined_xmp_properties, c.predefined) << c.name;
    EXPECT_EQ(xmp.invalid_predefined_xmp_value_types, c.predefined_value) << c.name;
    EXPECT_TRUE(xmp.undefined_extension_xmp_properties.empty()) << c.name;
    EXPECT_EQ(xmp.invalid_extension_xmp_value_types, c.extension_value) << c.name;
    EXPECT_EQ(xmp.extension_schema_failed_tests, c.failed_tests) << c.name;
  }
}

// The record of one schema definition: its property with the type as written, and its (empty) value
// types.
TEST(ExtensionSchemaTests, DefinitionsRecord) {
  // One definition declaring Size as Integer, with no value types.
  const auto bytes = with_schemas(
      resource(schema_fields(properties(resource(property_fields("Size", "Integer"))))));
  const auto tree = platform::xml::XmlTree::parse(bytes, {});
  ASSERT_TRUE(tree);
  const auto root = select_xmp_root(*tree);
  ASSERT_TRUE(root);
  // Reads the definitions straight from the tree, without parse_xmp.
  const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(root->rdf);
  // properties maps a (namespace URI, property name) pair to the type text. types maps each
  // defined namespace URI to its value types; here the entry is present but empty, although no
  // value type was declared.
  const ExtensionSchemaDefinitions expected{
      .properties = {{{std::string(kExt), "Size"}, "Integer"}}, .types = {{std::string(kExt), {}}}};
  EXPECT_EQ(definitions, expected);
}

}  // namespace
}  // namespace vorn::metadata::test
