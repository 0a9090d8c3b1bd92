/*
 * Pins the exact message the RDF grammar walk gives for each kind of malformed XMP packet, and the
 * valid edge cases that must give none. Bodies are built with description, wrapped with packet,
 * and passed to parse_error, which returns an empty string for a valid packet. Further tests show
 * that the CDATA refusal runs before the grammar and the walk stops at its first violation. They
 * also show that a refused packet gives parse_xmp no summary. The last test drives RdfNodeState
 * directly to show how children and qualifiers are recorded for structures and arrays.
 */
#include "metadata/rdf_syntax.hpp"

#include <gtest/gtest.h>

#include <string>

#include "metadata/xmp_namespaces.hpp"
#include "metadata/xmp_packets.hpp"

namespace vorn::metadata {
namespace {

using test::description;
using test::packet;
using test::parse_error;

// One grammar row: a label for failure output, the rdf:RDF body, and the expected message.
struct GrammarCase {
  std::string name;
  std::string body;     // the content of rdf:RDF
  std::string message;  // empty: the packet is valid
};

// One minimal packet for every message the walk gives from a parsed packet.
TEST(RdfSyntax, EveryMessage) {
  // Messages are compared verbatim, so any change to a message in the walk must be mirrored here.
  // Attribute order selects the message. nodeID or value followed by resource gives one conflict
  // text, while resource followed by nodeID or by value gives two other texts. parseType values
  // are matched case-sensitively, so 'resource' is not taken as 'Resource'. A line feed counts as
  // nested content on an empty property.
  const GrammarCase cases[] = {
      {"text between node elements", description("") + "x", "expected RDF element"},
      {"instruction in rdf:RDF", "<?pi x?>", "expected RDF element"},
      {"instruction in a description", description("<?pi x?>"), "expected RDF element"},
      {"rdf:li as a node element", "<rdf:li/>",
       "node element must be rdf:Description or a typed node"},
      {"top-level typed node", "<dc:thing/>", "top-level typed RDF node is not allowed"},
      {"about and ID", "<rdf:Description rdf:about='' rdf:ID='i'/>",
       "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
      {"unqualified about and nodeID", "<rdf:Description about='' rdf:nodeID='n'/>",
       "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
      {"two about values", "<rdf:Description rdf:about='a'/><rdf:Description rdf:about='b'/>",
       "mismatched top-level rdf:about values"},
      {"resource on a node element", "<rdf:Description rdf:resource='r'/>",
       "invalid RDF node-element attribute"},
      {"description as a property", description("<rdf:Description/>"),
       "invalid RDF property-element name"},
      {"parse type Literal", description("<dc:x rdf:parseType='Literal'/>"),
       "rdf:parseType Literal is not allowed in XMP"},
      {"parse type Collection", description("<dc:x rdf:parseType='Collection'/>"),
       "rdf:parseType Collection is not allowed in XMP"},
      {"parse type in lower case", description("<dc:x rdf:parseType='resource'/>"),
       "unsupported rdf:parseType value"},
      {"datatype then another attribute", description("<dc:x rdf:datatype='d' dc:y='1'>v</dc:x>"),
       "invalid literal-property attribute"},
      {"element in a literal", description("<dc:x rdf:datatype='d'><dc:y/></dc:x>"),
       "invalid child of literal RDF property"},
      {"two node elements", description("<dc:x><rdf:Bag/><rdf:Bag/></dc:x>"),
       "resource property must contain exactly one RDF node element"},
      {"node element and text", description("<dc:x><rdf:Bag/>t</dc:x>"),
       "resource property must contain exactly one RDF node element"},
      {"instruction in a resource property", description("<dc:x><?pi x?></dc:x>"),
       "resource property must contain exactly one RDF node element"},
      {"parse type Resource with another attribute",
       description("<dc:x rdf:parseType='Resource' dc:y='1'/>"),
       "invalid rdf:parseType Resource attribute"},
      {"four attributes and text",
       description("<dc:x dc:a='1' dc:b='2' dc:c='3' dc:d='4'>t</dc:x>"),
       "nested content is not allowed on an empty RDF property"},
      {"resource and a line feed", description("<dc:x rdf:resource='r'>\n</dc:x>"),
       "nested content is not allowed on an empty RDF property"},
      {"ID and text", description("<dc:x rdf:ID='i'>t</dc:x>"),
       "nested content is not allowed on an empty RDF property"},
      {"nodeID then resource", description("<dc:x rdf:nodeID='n' rdf:resource='r'/>"),
       "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
      {"value then resource", description("<dc:x rdf:value='v' rdf:resource='r'/>"),
       "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
      {"resource then nodeID", description("<dc:x rdf:resource='r' rdf:nodeID='n'/>"),
       "conflicting rdf:resource and rdf:nodeID"},
      {"resource then value", description("<dc:x rdf:resource='r' rdf:value='v'/>"),
       "conflicting rdf:value and rdf:resource"},
      {"about on a property", description("<dc:x rdf:about='a'/>"),
       "unrecognized empty-property attribute"},
      {"unqualified field", description("<dc:x y='1'/>"), "property \"y\" has no XML namespace"},
      {"unqualified attribute of a node element", "<rdf:Description y='1'/>",
       "property \"y\" has no XML namespace"},
      {"unqualified qualifier", description("<dc:x rdf:resource='r' y='1'/>"),
       "qualifier has no XML namespace"},
      {"rdf:li in a description", description("<rdf:li>a</rdf:li>"), "misplaced rdf:li element"},
      {"rdf:value in a description", description("<rdf:value>a</rdf:value>"),
       "misplaced rdf:value element"},
      {"property twice", description("<dc:x>1</dc:x><dc:x>2</dc:x>"),
       "XMP property {http://purl.org/dc/elements/1.1/}x is declared more than once"},
      {"lang on a value and on its structure",
       description("<dc:x xml:lang='en' rdf:parseType='Resource'><rdf:value "
                   "xml:lang='de'>v</rdf:value></dc:x>"),
       "duplicate qualifier on rdf:value property"},
      {"field and qualifier of one name",
       description("<dc:x rdf:parseType='Resource'><rdf:value rdf:resource='r' "
                   "dc:q='1'/><dc:q>2</dc:q></dc:x>"),
       "duplicate field and qualifier on rdf:value property"},
      {"CDATA", description("<dc:x><![CDATA[v]]></dc:x>"),
       "CDATA nodes are not accepted by the XMP 2004 RDF parser"},
  };
  // Each body is parsed on its own; the row name tags any mismatch.
  for (const auto& c : cases) EXPECT_EQ(parse_error(packet(c.body)), c.message) << c.name;
}

// Cases that must pass, or that fail in ways the message table alone does not show.
TEST(RdfSyntax, EdgeCases) {
  // Shared by two rows because the legacy Dublin Core namespace is keyed as Dublin Core, so
  // olddc:title in a second description collides with dc:title in the first.
  const std::string dc_twice =
      "XMP property {http://purl.org/dc/elements/1.1/}title is declared more than once";
  // Tab, line feed and U+3000 between elements are accepted, but U+00A0 is refused. An empty
  // rdf:about may sit beside a non-empty one, and identical about values agree. A typed node's own
  // type and an rdf:type on its rdf:value clash, while the same rdf:type inside rdf:Description is
  // accepted. iX:changes is skipped only as a top-level property, and pdfaExtension:schemas gets
  // no such exemption.
  const GrammarCase cases[] = {
      {"white space between elements", description("\t<dc:x>1</dc:x>\n\u3000<dc:y>2</dc:y> "), ""},
      {"no-break space between elements", description("<dc:x>1</dc:x>\u00A0<dc:y>2</dc:y>"),
       "expected RDF element"},
      {"comments anywhere",
       "<!--c-->" + description("<!--c--><dc:x><!--c--><rdf:Bag><!--c--></rdf:Bag></dc:x>"), ""},
      {"property in two descriptions",
       description("<dc:title>a</dc:title>") + description("<dc:title>b</dc:title>"), dc_twice},
      {"legacy Dublin Core counts as Dublin Core",
       description("<dc:title>a</dc:title>") + description("<olddc:title>b</olddc:title>"),
       dc_twice},
      {"one about value empty",
       description("") + "<rdf:Description rdf:about='u'/><rdf:Description rdf:about=''/>", ""},
      {"same about values", "<rdf:Description rdf:about='u'/><rdf:Description rdf:about='u'/>", ""},
      {"typed node as a value", description("<dc:x><dc:Thing dc:y='1'/></dc:x>"), ""},
      // The type of a typed node is a qualifier of its value, as is an rdf:type on its rdf:value.
      {"typed node qualified twice with rdf:type",
       description("<dc:x><dc:Thing><rdf:value rdf:resource='r' rdf:type='t'/></dc:Thing></dc:x>"),
       "duplicate qualifier on rdf:value property"},
      {"described node with a typed value",
       description("<dc:x><rdf:Description><rdf:value rdf:resource='r' "
                   "rdf:type='t'/></rdf:Description></dc:x>"),
       ""},
      {"items of every array",
       description("<dc:b><rdf:Bag><rdf:li>1</rdf:li><rdf:li>1</rdf:li></rdf:Bag></dc:b>"
                   "<dc:s><rdf:Seq><rdf:li>1</rdf:li><rdf:li>1</rdf:li></rdf:Seq></dc:s>"
                   "<dc:a><rdf:Alt><rdf:li>1</rdf:li><rdf:li>1</rdf:li></rdf:Alt></dc:a>"),
       ""},
      {"rdf:value in a structure",
       description("<dc:x rdf:parseType='Resource'><rdf:value>v</rdf:value><dc:q>1</dc:q></dc:x>"),
       ""},
      {"rdf:value in a described structure",
       description("<dc:x><rdf:Description><rdf:value>v</rdf:value></rdf:Description></dc:x>"), ""},
      {"resource and nodeID in the other order",
       description("<dc:x rdf:nodeID='n' rdf:value='v'/>"), ""},
      {"empty property with fields", description("<dc:x dc:a='1' xml:lang='en'/>"), ""},
      {"empty property qualified", description("<dc:x rdf:resource='r' dc:a='1' xml:lang='en'/>"),
       ""},
      {"lang on a resource property", description("<dc:x xml:lang='en'><rdf:Alt/></dc:x>"), ""},
      {"lang on a literal", description("<dc:x xml:lang='en' rdf:datatype='d'>v</dc:x>"), ""},
      {"top-level iX:changes is passed over",
       description("<iX:changes><rdf:Bag/><rdf:Bag/></iX:changes>"), ""},
      {"iX:changes below the top level is checked",
       description(
           "<dc:x rdf:parseType='Resource'><iX:changes><rdf:Bag/><rdf:Bag/></iX:changes></dc:x>"),
       "resource property must contain exactly one RDF node element"},
      {"the extension container is checked",
       description("<pdfaExtension:schemas><rdf:Bag/><rdf:Bag/></pdfaExtension:schemas>"),
       "resource property must contain exactly one RDF node element"},
  };
  // Same per-row check as the message table.
  for (const auto& c : cases) EXPECT_EQ(parse_error(packet(c.body)), c.message) << c.name;
}

// The body holds a top-level typed node, which has its own message, yet the CDATA text is reported
// because that refusal runs first.
TEST(RdfSyntax, FirstViolationWins) {
  // The CDATA refusal comes before the grammar, and the walk stops at the first violation.
  EXPECT_EQ(parse_error(packet("<dc:thing/>" + description("<dc:x><![CDATA[v]]></dc:x>"))),
            "CDATA nodes are not accepted by the XMP 2004 RDF parser");
  // rdf:li comes before rdf:value, so only the rdf:li message is returned.
  EXPECT_EQ(parse_error(packet(description("<rdf:li/><rdf:value/>"))), "misplaced rdf:li element");
  // A refused packet yields no summary at all.
  EXPECT_FALSE(
      parse_xmp(packet(description("<pdfaid:part>2</pdfaid:part><pdfaid:part>3</pdfaid:part>"))));
}

// Each call's result is compared directly, so these lines also pin the return types: a bool or
// error for add_child, and an empty or message value for add_qualifier.
TEST(RdfSyntax, NodeState) {
  // Both sets are keyed by the whole namespace; repeated qualifiers are refused.
  RdfNodeState state(RdfCompoundKind::Struct);
  // A new ordinary child yields false. The legacy Dublin Core name then blocks the same local name
  // under Dublin Core, showing that both map to one key.
  EXPECT_EQ(state.add_child(ns::kLegacyDublinCore, "x"), false);
  EXPECT_EQ(state.add_child(ns::kDublinCore, "x").error(),
            "XMP property {http://purl.org/dc/elements/1.1/}x is declared more than once");
  // rdf:value is accepted in a structure and yields true, unlike an ordinary field.
  EXPECT_EQ(state.add_child(ns::kRdf, "value"), true);
  // A child without a namespace is refused, and the quote in its name is escaped inside the quoted
  // message.
  EXPECT_EQ(state.add_child(std::nullopt, "a\"b").error(),
            "property \"a\\\"b\" has no XML namespace");
  // The first xml:lang is recorded without an error; the repeat returns a message naming the
  // expanded qualifier.
  EXPECT_FALSE(state.add_qualifier(ns::kXml, "lang"));
  EXPECT_EQ(state.add_qualifier(ns::kXml, "lang"),
            "duplicate qualifier {http://www.w3.org/XML/1998/namespace}lang");
  // In an array, repeated rdf:li items are all accepted and none is stored in children, so
  // duplicate checking does not apply to items. rdf:value is refused there.
  RdfNodeState array(RdfCompoundKind::Array);
  EXPECT_EQ(array.add_child(ns::kRdf, "li"), false);
  EXPECT_EQ(array.add_child(ns::kRdf, "li"), false);
  EXPECT_TRUE(array.children.empty());
  EXPECT_EQ(array.add_child(ns::kRdf, "value").error(), "misplaced rdf:value element");
}

}  // namespace
}  // namespace vorn::metadata
