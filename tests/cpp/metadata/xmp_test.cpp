/*
 * Tests of the XMP packet parser and its helpers: the namespace constants, how rdf:RDF is located,
 * refusals and their error kinds, and summary fields such as producers, titles, identification
 * parts and packet-header flags. Further tests cover the lower-level functions for properties,
 * languages, whitespace and RDF terms. Most tests build packets with the shared packet and
 * description helpers and read the XmpMetadata record through parsed or parse_error. Others parse
 * the XML with XmlTree::parse and use select_xmp_root or find_xmp_root to call tree-level
 * functions directly. The second anonymous namespace holds the structured-field test, which uses
 * the same helpers.
 */
#include "metadata/xmp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "metadata/xmp_namespaces.hpp"
#include "metadata/xmp_packets.hpp"

namespace vorn::metadata {
namespace {

using namespace std::string_literals;

using test::alt;
using test::description;
using test::kNamespaces;
using test::packet;
using test::parse_error;
using test::parsed;

TEST(XmpNamespaces, PublishedUris) {
  // Each namespace constant paired with the URI text it must equal.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {ns::kRdf, "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
      {ns::kXml, "http://www.w3.org/XML/1998/namespace"},
      {ns::kXmpMeta, "adobe:ns:meta/"},
      {ns::kDublinCore, "http://purl.org/dc/elements/1.1/"},
      {ns::kLegacyDublinCore, "http://purl.org/dc/1.1/"},
      {ns::kXmpBasic, "http://ns.adobe.com/xap/1.0/"},
      {ns::kXmpRights, "http://ns.adobe.com/xap/1.0/rights/"},
      {ns::kXmpMediaManagement, "http://ns.adobe.com/xap/1.0/mm/"},
      {ns::kXmpBasicJobTicket, "http://ns.adobe.com/xap/1.0/bj/"},
      {ns::kXmpPagedText, "http://ns.adobe.com/xap/1.0/t/pg/"},
      {ns::kXmpDynamicMedia, "http://ns.adobe.com/xmp/1.0/DynamicMedia/"},
      {ns::kXmpIdentifierQualifier, "http://ns.adobe.com/xmp/Identifier/qual/1.0/"},
      {ns::kXmpNote, "http://ns.adobe.com/xmp/note/"},
      {ns::kAdobePdf, "http://ns.adobe.com/pdf/1.3/"},
      {ns::kPdfX, "http://ns.adobe.com/pdfx/1.3/"},
      {ns::kPhotoshop, "http://ns.adobe.com/photoshop/1.0/"},
      {ns::kCameraRaw, "http://ns.adobe.com/camera-raw-settings/1.0/"},
      {ns::kExif, "http://ns.adobe.com/exif/1.0/"},
      {ns::kExifAux, "http://ns.adobe.com/exif/1.0/aux/"},
      {ns::kTiff, "http://ns.adobe.com/tiff/1.0/"},
      {ns::kIptcCore, "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"},
      {ns::kAdobeIx, "http://ns.adobe.com/iX/1.0/"},
      {ns::kDimensions, "http://ns.adobe.com/xap/1.0/sType/Dimensions#"},
      {ns::kFont, "http://ns.adobe.com/xap/1.0/sType/Font#"},
      {ns::kResourceEvent, "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"},
      {ns::kResourceRef, "http://ns.adobe.com/xap/1.0/sType/ResourceRef#"},
      {ns::kVersion, "http://ns.adobe.com/xap/1.0/sType/Version#"},
      {ns::kJob, "http://ns.adobe.com/xap/1.0/sType/Job#"},
      {ns::kManifestItem, "http://ns.adobe.com/xap/1.0/sType/ManifestItem#"},
      {ns::kColorant, "http://ns.adobe.com/xap/1.0/g/"},
      {ns::kThumbnail, "http://ns.adobe.com/xap/1.0/g/img/"},
      {ns::kPdfaIdentification, "http://www.aiim.org/pdfa/ns/id/"},
      {ns::kPdfuaIdentification, "http://www.aiim.org/pdfua/ns/id/"},
      {ns::kPdfaExtension, "http://www.aiim.org/pdfa/ns/extension/"},
      {ns::kPdfaSchema, "http://www.aiim.org/pdfa/ns/schema#"},
      {ns::kPdfaProperty, "http://www.aiim.org/pdfa/ns/property#"},
      {ns::kPdfaType, "http://www.aiim.org/pdfa/ns/type#"},
      {ns::kPdfaField, "http://www.aiim.org/pdfa/ns/field#"},
  };
  // Compared as string_view, so the constant must match its URI character for character.
  for (const auto& [constant, uri] : cases) EXPECT_EQ(constant, uri);
  // Every schema namespace is told apart by its URI alone.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    for (std::size_t j = i + 1; j < std::size(cases); ++j)
      EXPECT_NE(cases[i].second, cases[j].second);
}

// A packet whose search reaches no rdf:RDF still parses, and its record equals a
// default-constructed one, field for field.
TEST(XmpParse, PacketWithoutRdfGivesTheDefaultRecord) {
  // Neither a wrapper nor rdf:RDF appears anywhere in this text.
  EXPECT_EQ(parsed("<a><b>x</b></a>"), XmpMetadata{});
  // The wrapper's search is final: an rdf:RDF after it is never found.
  const std::string after_wrapper =
      "<r><x:xmpmeta xmlns:x='adobe:ns:meta/'><y/></x:xmpmeta><rdf:RDF" + kNamespaces + ">" +
      description("<pdf:Producer>p</pdf:Producer>") + "</rdf:RDF></r>";
  // x:xmpmeta comes first and holds no rdf:RDF, so its later sibling rdf:RDF is never read and the
  // record stays default.
  EXPECT_EQ(parsed(after_wrapper), XmpMetadata{});
  // ... final for the element that holds the wrapper, not for the elements above it.
  const auto producer_rdf = [](std::string_view producer) {
    return "<rdf:RDF" + kNamespaces + ">" +
           description("<pdf:Producer>" + std::string(producer) + "</pdf:Producer>") + "</rdf:RDF>";
  };
  // Rows of text and the producers expected. First: the empty wrapper inside a hides a's own
  // rdf:RDF, but the search continues under r and reads producer 2. Second: with x:xapmeta inside
  // the wrapper, neither producer 1 nor producer 2 is read, only 3. Third: the wrapper's rdf:RDF
  // after an unrelated child a is found.
  const std::pair<std::string, std::vector<std::string>> wrappers[] = {
      {"<r><a><x:xmpmeta xmlns:x='adobe:ns:meta/'/>" + producer_rdf("1") + "</a>" +
           producer_rdf("2") + "</r>",
       {"2"}},
      {"<r><a><x:xmpmeta xmlns:x='adobe:ns:meta/'><x:xapmeta/>" + producer_rdf("1") +
           "</x:xmpmeta>" + producer_rdf("2") + "</a>" + producer_rdf("3") + "</r>",
       {"3"}},
      {"<r><x:xmpmeta xmlns:x='adobe:ns:meta/'><a/>" + producer_rdf("1") + "</x:xmpmeta></r>",
       {"1"}},
  };
  for (const auto& [text, producers] : wrappers)
    EXPECT_EQ(parsed(text).producers, producers) << text;
  // Any other element is searched through.
  const std::string nested = "<r><q/><s><rdf:RDF" + kNamespaces + ">" +
                             description("<pdf:Producer>p</pdf:Producer>") + "</rdf:RDF></s></r>";
  // Without a wrapper, the search passes an empty element q and finds rdf:RDF inside the sibling
  // s.
  EXPECT_EQ(parsed(nested).producers, std::vector<std::string>{"p"});
}

// Each row pairs bytes with the exact refusal text, or "" when the packet parses.
TEST(XmpParse, Errors) {
  // One message serves every CDATA refusal row.
  const std::string cdata = "CDATA nodes are not accepted by the XMP 2004 RDF parser";
  // The XML-layer texts are matched verbatim, so any change to that layer's wording breaks these
  // rows.
  const std::pair<std::string, std::string> cases[] = {
      {"<!DOCTYPE x><x/>", "DTD and XML declarations other than comments or CDATA are disabled"},
      {"<a><b></a>", "Opening and ending tag mismatch: b line 1 and a"},
      {"<a", "unterminated XML tag"},
      {packet(description("<pdf:Producer><![CDATA[p]]></pdf:Producer>")), cdata},
      {packet(description("<pdf:Producer>p</pdf:Producer>") + "<![CDATA[ ]]>"), cdata},
      // iX:changes with xml:lang only, holding CDATA: accepted.
      {packet(description("<iX:changes xml:lang='en'><![CDATA[x]]></iX:changes>")), ""},
      {packet(description("<iX:changes><!-- <![CDATA[x]]> --><a:b xmlns:a='u'/></iX:changes>")),
       ""},
      // One more attribute, or another prefix: refused.
      {packet(description("<iX:changes xml:lang='en' pdf:x='1'><![CDATA[x]]></iX:changes>")),
       cdata},
      {packet(description("<ix:changes><![CDATA[x]]></ix:changes>")), cdata},
      // Below the top level the exemption does not hold.
      {packet(description(
           "<pdf:s rdf:parseType='Resource'><iX:changes><![CDATA[x]]></iX:changes></pdf:s>")),
       cdata},
      // A CDATA section inside a comment is not counted.
      {packet(description("<!-- <![CDATA[x]]> --><pdf:Producer>p</pdf:Producer>")), ""},
      // Outside rdf:RDF CDATA is not looked at.
      {"<r><q><![CDATA[x]]></q><rdf:RDF" + kNamespaces + "/></r>", ""},
  };
  for (const auto& [bytes, error] : cases) EXPECT_EQ(parse_error(bytes), error) << bytes;
}

// The raw \x01 and the reference &#1; each become a space, while &#9; stays a tab:
// "a\x01&#1;b&#9;" gives "a  b\t".
TEST(XmpParse, ControlCharactersAreRepairedOnlyWhenTheTrialParseFails) {
  const std::string bytes = packet(description("<pdf:Producer>a\x01&#1;b&#9;</pdf:Producer>"));
  EXPECT_EQ(parsed(bytes).producers, std::vector<std::string>{"a  b\t"});
}

// 126 a elements around rdf:RDF plus the outer a below put rdf:RDF at depth 128, which is
// accepted. One more wrapper makes 129 and is refused.
TEST(XmpParse, Depth) {
  std::string deep;
  for (int i = 0; i < 126; ++i) deep += "<a>";
  deep += "<rdf:RDF" + kNamespaces + "/>";
  for (int i = 0; i < 126; ++i) deep += "</a>";
  EXPECT_EQ(parse_error("<a>" + deep + "</a>"), "");  // rdf:RDF is the 128th element
  EXPECT_EQ(parse_error("<a><a>" + deep + "</a></a>"), "XML nesting depth exceeds 128");
}

// Each refusal carries its kind beside its text: what refused the packet, the XML layer (and
// why), the CDATA rule or the RDF grammar; one beyond an XML bound names the bound.
TEST(XmpParse, ErrorKinds) {
  using platform::xml::XmlErrorKind;
  // 129 unclosed a elements: the nesting bound of 128 is hit before the missing end tags matter.
  std::string deep;
  for (int i = 0; i < 129; ++i) deep += "<a>";
  // One a holding 100000 empty b elements makes at least 100001 element nodes, beyond the
  // 100000-node bound.
  std::string many = "<a>";
  for (int i = 0; i < 100000; ++i) many += "<b/>";
  struct Case {
    std::string bytes;
    XmpErrorKind kind;
    XmlErrorKind xml_kind;
    // Expected bound quantity text and limit; rows without a bound leave it empty.
    std::optional<std::pair<std::string, std::uint64_t>> bound = std::nullopt;
  };
  const Case cases[] = {
      {"<a><p:b/></a>", XmpErrorKind::Xml, XmlErrorKind::Malformed},
      {"<a", XmpErrorKind::Xml, XmlErrorKind::Malformed},
      {"<!DOCTYPE x><x/>", XmpErrorKind::Xml, XmlErrorKind::DocumentType},
      {deep, XmpErrorKind::Xml, XmlErrorKind::Bound, std::pair{"XML nesting levels", 128}},
      {many + "</a>", XmpErrorKind::Xml, XmlErrorKind::Bound, std::pair{"XML nodes", 100000}},
      // A packet cut short past the bound: the bound stopped the reading first.
      {many, XmpErrorKind::Xml, XmlErrorKind::Bound, std::pair{"XML nodes", 100000}},
      {packet(description("<pdf:Producer><![CDATA[p]]></pdf:Producer>")), XmpErrorKind::Cdata,
       XmlErrorKind::Malformed},
      {packet(description("<rdf:li/>")), XmpErrorKind::RdfGrammar, XmlErrorKind::Malformed},
      {packet(description("<pdfaid:part>2</pdfaid:part><pdfaid:part>3</pdfaid:part>")),
       XmpErrorKind::RdfGrammar, XmlErrorKind::Malformed},
  };
  for (const auto& c : cases) {
    const auto result = parse_xmp(c.bytes);
    ASSERT_FALSE(result) << c.bytes.substr(0, 60);
    EXPECT_EQ(result.error().kind, c.kind)
        << c.bytes.substr(0, 60) << ": " << result.error().message;
    // xml_kind is checked only for XML-layer refusals, so the value written in Cdata and
    // RdfGrammar rows is never compared.
    if (c.kind == XmpErrorKind::Xml) {
      EXPECT_EQ(result.error().xml_kind, c.xml_kind) << result.error().message;
    }
    // A bound must be present exactly when the row expects one. ASSERT stops before the
    // dereferences below.
    ASSERT_EQ(result.error().bound.has_value(), c.bound.has_value()) << result.error().message;
    if (c.bound) {
      EXPECT_EQ(result.error().bound->quantity, c.bound->first);
      EXPECT_EQ(result.error().bound->limit, c.bound->second);
    }
  }
}

// pdfaid attributes on the description count the same as elements.
TEST(XmpParse, IdentificationInAttributeAndElementForm) {
  const auto attribute_form =
      parsed(packet(description("", " pdfaid:part='2' pdfaid:conformance='B'")));
  EXPECT_EQ(attribute_form.pdfa_parts, std::vector<std::string>{"2"});
  EXPECT_EQ(attribute_form.pdfa_part, "2");
  EXPECT_EQ(attribute_form.pdfa_conformance, "B");
  EXPECT_TRUE(attribute_form.pdfa_identification_present);
  EXPECT_FALSE(attribute_form.pdfua_identification_present);

  // The element value " 2" keeps its leading space. other:part is read as identification because
  // other is bound to the same URI as pdfaid.
  const auto element_form =
      parsed(packet(description("<other:part> 2</other:part><pdfuaid:part>1</pdfuaid:part>")));
  EXPECT_EQ(element_form.pdfa_parts, std::vector<std::string>{" 2"});
  EXPECT_FALSE(element_form.pdfa_conformance.has_value());
  EXPECT_TRUE(element_form.pdfua_identification_present);
  EXPECT_EQ(element_form.pdfua_parts, std::vector<std::string>{"1"});

  // Extension-schema containers are not properties of the document.
  const auto container =
      parsed(packet(description("<pdfaExtension:schemas><rdf:Bag/></pdfaExtension:schemas>")));
  // A packet holding only an empty extension container gives the default record, apart from
  // actual_encoding_is_utf8, which this packet sets.
  XmpMetadata expected;
  expected.actual_encoding_is_utf8 = true;
  EXPECT_EQ(container, expected);
}

TEST(XmpParse, TitlesCreatorsAndDescriptions) {
  struct Case {
    std::string content;
    bool title_present;
    std::vector<std::string> titles;
  };
  // An x-default item wins over an earlier en item. Without one, the de/en row gives the first
  // item and the row with an x- tag gives that item. An item without xml:lang leaves no title. A
  // plain literal marks the title present but gives no title, and the legacy olddc namespace is
  // read like dc.
  const Case titles[] = {
      {"<dc:title>" + alt({{"en", "E"}, {"x-default", "D"}}) + "</dc:title>", true, {"D"}},
      {"<dc:title>" + alt({{"de", "G"}, {"en", "E"}}) + "</dc:title>", true, {"G"}},
      {"<dc:title>" + alt({{"de", "G"}, {"x-foo", "X"}}) + "</dc:title>", true, {"X"}},
      {"<dc:title>" + alt({{"en", "E"}, {"", "N"}}) + "</dc:title>", true, {}},
      {"<dc:title>" + alt({{"X-Default", "U"}, {"de", "G"}}) + "</dc:title>",
       true,
       {"U"}},  // "x-DEFAULT" begins with x
      {"<olddc:title>" + alt({{"x-default", "L"}}) + "</olddc:title>", true, {"L"}},
      {"<dc:title>plain</dc:title>", true, {}},
      {"", false, {}},
  };
  for (const auto& c : titles) {
    const auto summary = parsed(packet(description(c.content)));
    EXPECT_EQ(summary.dc_title_present, c.title_present) << c.content;
    EXPECT_EQ(summary.title_x_default, c.titles) << c.content;
  }
  // Attribute forms are not seen by the title, creator and description fields.
  const auto attributes = parsed(
      packet(description("", " dc:title='t' dc:creator='c' dc:description='d' pdf:Producer='p'")));
  EXPECT_FALSE(attributes.dc_title_present);
  EXPECT_EQ(attributes.creator_container_count, 0u);
  EXPECT_TRUE(attributes.description_x_default.empty());
  // Producer, unlike title, creator and description, is read from its attribute form.
  EXPECT_EQ(attributes.producers, std::vector<std::string>{"p"});

  // Several creator containers: the RDF grammar refuses the packet, so the collection is read
  // from the tree itself.
  const std::string creators_packet = packet(
      description("<dc:creator><rdf:Bag><rdf:li>b</rdf:li></rdf:Bag></dc:creator>") +
      description(
          "<dc:creator><rdf:Seq><rdf:li>s1</rdf:li><rdf:li>s2</rdf:li></rdf:Seq></dc:creator>"
          "<dc:creator><rdf:Seq><rdf:li>x</rdf:li><rdf:li "
          "rdf:parseType='Resource'><pdf:a>1</pdf:a></rdf:li>"
          "</rdf:Seq></dc:creator><dc:description>" +
          alt({{"en", "E"}}) + "</dc:description>"));
  EXPECT_EQ(parse_error(creators_packet),
            "XMP property {http://purl.org/dc/elements/1.1/}creator is declared more than once");
  const auto tree = XmlTree::parse(creators_packet, {});
  ASSERT_TRUE(tree);
  const auto root = select_xmp_root(*tree);
  ASSERT_TRUE(root);
  // property_nodes returns all three dc:creator elements across both descriptions.
  // ordered_array_values yields nothing for the Bag, nor for the Seq holding a structured item, so
  // only s1 and s2 remain.
  const auto creator_nodes = property_nodes(root->rdf, ns::kDublinCore, "creator");
  std::vector<std::string> creators;
  for (const auto& node : creator_nodes)
    for (auto& value : ordered_array_values(XmpProperty::element(node))) creators.push_back(value);
  EXPECT_EQ(creators, (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(creator_nodes.size(), 3u);
  // The only language-alternative item in the packet is the en item of dc:description, so E is
  // returned.
  EXPECT_EQ(localized_text_values(root->rdf), std::vector<std::string>{"E"});
}

TEST(XmpParse, ValuesAndFlags) {
  const auto summary = parsed(packet(
      description("<pdf:Keywords "
                  "rdf:parseType='Resource'><rdf:value>k</rdf:value><xmp:q>1</xmp:q></pdf:Keywords>"
                  "<xmp:CreatorTool rdf:resource='http://tool'/>"
                  "<xmp:CreateDate></xmp:CreateDate>"
                  "<xmp:ModifyDate><!-- c -->later</xmp:ModifyDate>"
                  "<pdf:Producer><rdf:Bag><rdf:li>p</rdf:li></rdf:Bag></pdf:Producer>"
                  "<dc:subject>" +
                  alt({{"en", "a"}, {"de", "b"}}) + "</dc:subject>")));
  // The rdf:value of a qualified structure gives the keyword, and rdf:resource gives the creator
  // tool. An empty element gives "". A comment before text also gives "" for the modify date. An
  // array in pdf:Producer gives no producer.
  EXPECT_EQ(summary.keywords, std::vector<std::string>{"k"});
  EXPECT_EQ(summary.creator_tools, std::vector<std::string>{"http://tool"});
  EXPECT_EQ(summary.create_dates, std::vector<std::string>{""});
  EXPECT_EQ(summary.modify_dates, std::vector<std::string>{""});
  EXPECT_TRUE(summary.producers.empty());
  // dc:subject is an Alt with en and de items and no x-default, which sets the flag.
  EXPECT_TRUE(summary.lang_alt_without_x_default);
  EXPECT_TRUE(summary.packet_header_has_bytes == false);  // only the trailer has bytes=

  // Flagged are arrays with two or more tagged items and neither x-default nor an untagged item; a
  // Bag of tagged items is flagged too.
  const std::pair<std::string, bool> lang_alts[] = {
      {alt({{"en", "a"}, {"de", "b"}}), true},
      {alt({{"en", "a"}}), false},
      {alt({{"en", "a"}, {"x-default", "b"}}), false},
      {alt({{"en", "a"}, {"", "b"}}), false},
      {"<rdf:Bag><rdf:li xml:lang='en'>a</rdf:li><rdf:li xml:lang='fr'>b</rdf:li></rdf:Bag>", true},
  };
  for (const auto& [array, flagged] : lang_alts)
    EXPECT_EQ(parsed(packet(description("<dc:rights>" + array + "</dc:rights>")))
                  .lang_alt_without_x_default,
              flagged)
        << array;
}

TEST(XmpParse, PacketHeaderAndEncoding) {
  // bytes= counts only with a quoted value, and spaces around = are allowed. xbytes='1' also
  // counts, so the match does not need a word start.
  const std::pair<std::string, std::pair<bool, bool>> headers[] = {
      {"begin='' bytes='2048'", {true, false}},
      {"begin='' bytes = \"2048\" encoding='UTF-8'", {true, true}},
      {"begin='' bytes=2048", {false, false}},
      {"begin='' xbytes='1'", {true, false}},
  };
  for (const auto& [header, flags] : headers) {
    const auto summary = parsed(packet(description(""), header));
    EXPECT_EQ(summary.packet_header_has_bytes, flags.first) << header;
    EXPECT_EQ(summary.packet_header_has_encoding, flags.second) << header;
  }
  // The last xpacket instruction before rdf:RDF is the header.
  const std::string two = "<?xpacket bytes='1'?><?xpacket id='2'?><rdf:RDF" + kNamespaces + "/>";
  // The first instruction has bytes=, but the second, the last one before rdf:RDF, does not.
  EXPECT_FALSE(parsed(two).packet_header_has_bytes);

  const std::string utf8 = packet(description(""));
  EXPECT_TRUE(parsed(utf8).actual_encoding_is_utf8);
  // A UTF-8 byte-order mark before the packet still counts as UTF-8.
  EXPECT_TRUE(parsed("\xEF\xBB\xBF" + utf8).actual_encoding_is_utf8);
  std::string utf16;
  // A zero after each byte turns the ASCII packet into UTF-16LE text. It parses, but is not
  // flagged as UTF-8.
  for (const char c : utf8) utf16 += std::string{c, '\0'};
  const auto wide = parsed(utf16);
  EXPECT_FALSE(wide.actual_encoding_is_utf8);
  EXPECT_FALSE(wide.packet_header_has_bytes);
}

TEST(XmpProperties, TopLevelPropertiesAndAccessors) {
  // The description carries four attributes. The unprefixed about and rdf:ID are not properties,
  // which leaves xml:lang and pdfaid:conformance. Of the four child elements, iX:changes is
  // skipped, and the text and the comment are ignored, giving five properties.
  const std::string text = packet(description(
      "<other:part>2</other:part><iX:changes><a:b xmlns:a='u'/></iX:changes>text<!-- c -->"
      "<dc:title><rdf:Description><rdf:value>v</rdf:value><xmp:q>1</xmp:q></rdf:Description></"
      "dc:title>"
      "<xmp:s rdf:parseType='Resource'><xmp:f>1</xmp:f></xmp:s>",
      " xml:lang='en' about='' rdf:ID='i' pdfaid:conformance='A'"));
  auto tree = XmlTree::parse(text, {});
  ASSERT_TRUE(tree) << tree.error().message;
  std::optional<std::string> header;
  // Through header, find_xmp_root also returns the text of the xpacket instruction that precedes
  // rdf:RDF.
  const auto rdf = find_xmp_root(tree->root(), header);
  ASSERT_TRUE(rdf);
  EXPECT_EQ(header, "begin='' id='W5M0MpCehiHzreSzNTczkc9d'");
  const auto properties = top_level_properties(*rdf, text);
  ASSERT_EQ(properties.size(), 5u);
  EXPECT_EQ(properties[0].kind(), XmpProperty::Kind::Attribute);
  EXPECT_EQ(properties[0].namespace_uri(), ns::kXml);
  EXPECT_EQ(properties[0].name(), "lang");
  EXPECT_EQ(properties[0].prefix(text), "xml");
  EXPECT_EQ(properties[1].name(), "conformance");
  EXPECT_EQ(properties[1].value(), "A");
  EXPECT_EQ(properties[2].prefix(text), "other");
  EXPECT_EQ(properties[2].namespace_uri(), ns::kPdfaIdentification);
  EXPECT_TRUE(properties[2].is_simple());
  // dc:title holds a Description with rdf:value and a qualifier, so it counts as a simple property
  // with value v, not as an array.
  const auto& title = properties[3];
  ASSERT_TRUE(title.qualified_value());
  EXPECT_EQ(title.value(), "v");
  EXPECT_TRUE(title.is_simple());
  EXPECT_FALSE(title.array_kind());
  // A parseType='Resource' structure has neither a value nor a qualified value.
  const auto& structure = properties[4];
  EXPECT_FALSE(structure.is_simple());
  EXPECT_FALSE(structure.value());
  EXPECT_FALSE(structure.qualified_value());

  EXPECT_EQ(property_values(*rdf, text, ns::kPdfaIdentification, "part"),
            std::vector<std::string>{"2"});
  EXPECT_TRUE(contains_namespace_property(*rdf, text, ns::kXml));
  EXPECT_EQ(property_nodes(*rdf, ns::kAdobeIx, "changes").size(),
            1u);  // the ignored element is still a node
}

TEST(XmpValues, NormalizeLanguage) {
  // The first subtag is lowercased and later subtags uppercased, non-ASCII letters included.
  // Spaces are dropped and underscores become hyphens. Exactly "x-default" is kept, while
  // "X-Default" becomes "x-DEFAULT". A letter with no one-letter uppercase stays as it is.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"x-default", "x-default"},
      {"EN_us", "en-US"},
      {"X-Default", "x-DEFAULT"},
      {"de-ch-1901", "de-CH-1901"},
      {" e n ", "en"},
      {"en-\xC3\xA9t", "en-\xC3\x89T"},
      {"\xC3\x89N", "\xC3\xA9n"},
      {"a-\xC3\x9F", "a-\xC3\x9F"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_xmp_language(in), out) << in;
}

TEST(XmpValues, QuotedAssignmentAndUtf8Bytes) {
  // True when some occurrence of the name is followed, after optional whitespace and =, by a value
  // in matching quotes. An unterminated or mismatched quote fails, while a later well-formed
  // occurrence makes up for an earlier unquoted one.
  EXPECT_TRUE(has_quoted_assignment("bytes\t=\n'1'", "bytes"));
  EXPECT_FALSE(has_quoted_assignment("bytes='1", "bytes"));
  EXPECT_TRUE(has_quoted_assignment("bytes=1 bytes='2'", "bytes"));
  EXPECT_FALSE(has_quoted_assignment("bytes='1\"", "bytes"));
  // A zero byte among the first two bytes, or the pair FF FE, means not UTF-8. Empty input, a bare
  // <, and a partial UTF-8 mark all count as UTF-8.
  const std::pair<std::string, bool> raw[] = {
      {"", true},   {"<", true},        {"\0<"s, false},     {"<\0"s, false},
      {"<?", true}, {"\xEF\xBB", true}, {"\xFF\xFE", false},
  };
  for (const auto& [bytes, utf8] : raw) EXPECT_EQ(packet_bytes_are_utf8(bytes), utf8);
}

TEST(XmpRdfNames, TermsAndWhitespace) {
  // Only the rdf namespace with the exact-case local name gives a named term. An absent namespace,
  // another namespace, or "About" gives Other.
  EXPECT_EQ(rdf_term(ns::kRdf, "about", true), RdfTerm::About);
  EXPECT_EQ(rdf_term(ns::kRdf, "bagID", false), RdfTerm::Old);
  EXPECT_EQ(rdf_term(ns::kRdf, "value", false), RdfTerm::Other);
  EXPECT_EQ(rdf_term(ns::kRdf, "About", false), RdfTerm::Other);
  EXPECT_EQ(rdf_term(std::nullopt, "about", false), RdfTerm::Other);
  EXPECT_EQ(rdf_term(ns::kDublinCore, "li", false), RdfTerm::Other);

  // Rows cover ASCII whitespace, C0 separator controls and several multi-byte spaces, only some of
  // which count. Any other character makes the text non-whitespace.
  const std::pair<std::string, bool> texts[] = {
      {"", true},
      {" \t\n\r\x0B\x0C\x1C\x1F", true},
      {"\xE3\x80\x80", true},
      {"\xE2\x80\x87", false},
      {"\xC2\xA0", false},
      {"\xC2\x85", false},
      {"\xE2\x80\xA8\xE1\x9A\x80", true},
      {" x", false},
  };
  for (const auto& [text, white] : texts) EXPECT_EQ(legacy_text_is_whitespace(text), white) << text;

  // On an element in the rdf namespace, the unprefixed about and ID are read as rdf terms, while x
  // is not. On the unqualified child e, about is Other.
  auto tree = XmlTree::parse(
      "<rdf:D xmlns:rdf='" + std::string(ns::kRdf) + "' about='' ID='' x=''><e about=''/></rdf:D>",
      {});
  ASSERT_TRUE(tree);
  const auto owner = *tree->root().first_child();
  const auto attributes = owner.attributes();
  EXPECT_EQ(rdf_attribute_term(owner, attributes[0]), RdfTerm::About);
  EXPECT_EQ(rdf_attribute_term(owner, attributes[1]), RdfTerm::Id);
  EXPECT_EQ(rdf_attribute_term(owner, attributes[2]), RdfTerm::Other);
  const auto plain = *owner.first_child();
  EXPECT_EQ(rdf_attribute_term(plain, plain.attributes()[0]), RdfTerm::Other);
}

TEST(XmpParse, OutputIsValidUtf8) {
  // Not UTF-8: read as Windows-1252; a lone continuation byte is repaired.
  const auto summary =
      parsed(packet(description("<pdf:Producer>caf\xE9 \x93q\x94</pdf:Producer>")));
  // Each non-UTF-8 byte becomes its Windows-1252 character encoded in UTF-8; for example, E9
  // becomes C3 A9.
  EXPECT_EQ(summary.producers, std::vector<std::string>{"caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"});
}

}  // namespace
}  // namespace vorn::metadata

namespace vorn::metadata {
namespace {

TEST(XmpProperties, StructuredFields) {
  // The local names of the fields of the first top-level property, or "absent".
  const auto fields_of = [](const std::string& content,
                            std::string_view attributes = "") -> std::string {
    // Returns "unparsed" when the XML parse fails, before select_xmp_root is used.
    const std::string text = packet(description(content, attributes));
    const auto tree = XmlTree::parse(text, {});
    if (!tree) return "unparsed";
    const auto properties = top_level_properties(select_xmp_root(*tree)->rdf, text);
    const auto fields = structured_xmp_fields(properties.front());
    if (!fields) return "absent";
    std::string names;
    for (const auto& field : *fields) names += std::string(field.name()) + ";";
    return names;
  };
  // Fields come from the attributes, then the child elements, of a Resource or a Description.
  // rdf:about and xml:lang are not fields, but the unqualified u is. A Description with a sibling,
  // a typed node or plain text is not a structure. With an rdf:value, only the value's fields are
  // returned and the qualifier q is dropped.
  const std::pair<std::string, std::string> cases[] = {
      {"<dc:x rdf:parseType='Resource' dc:a='1'><dc:b>2</dc:b><!--c--><dc:c/></dc:x>", "a;b;c;"},
      {"<dc:x><rdf:Description dc:a='1' xml:lang='en' rdf:about='' "
       "u='2'><dc:b>2</dc:b></rdf:Description></dc:x>",
       "a;u;b;"},
      {"<dc:x> <rdf:Description/> </dc:x>", ""},
      {"<dc:x><rdf:Description/><dc:y/></dc:x>", "absent"},
      {"<dc:x><dc:Thing dc:a='1'/></dc:x>", "absent"},
      {"<dc:x>text</dc:x>", "absent"},
      {"<dc:x rdf:parseType='Resource'><rdf:value "
       "rdf:parseType='Resource'><dc:v/></rdf:value><dc:q/></dc:x>",
       "v;"},
  };
  for (const auto& [content, names] : cases) EXPECT_EQ(fields_of(content), names) << content;
  // A property in attribute form is not a structure.
  EXPECT_EQ(fields_of("", " dc:x='1'"), "absent");
}

}  // namespace
}  // namespace vorn::metadata
