/*
 * Checks the XMP type machinery from its tables up to whole packets. It first pins down the
 * predefined type tables: the base table and the PDF/A-2/3 table that adds or overrides rows. It
 * then tests how written type names reduce to lower-case keys and which keys count as known, along
 * with the scalar checks for decimals, GPS coordinates and MIME bytes. Next it tests
 * `value_type_matches` on the first property of a parsed packet. It ends with packet summaries,
 * where `pdfaid:part` decides which table applies and the results are sets of "{namespace}name"
 * and "{namespace}name (key)" strings.
 */
#include "metadata/xmp_types.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "metadata/xmp_namespaces.hpp"
#include "metadata/xmp_packets.hpp"

namespace vorn::metadata {
namespace {

using test::description;
using test::packet;
using test::parsed;

// Exact per-namespace row counts, so adding, dropping or moving a row fails here. The base table
// spans 11 namespaces with 172 rows; the PDF/A-2/3 table spans 8 with 110.
TEST(XmpTypeTables, RowsPerSchema) {
  // `operator[]` starts each namespace at zero, so the map holds only namespaces that occur.
  // Comparing whole maps also fails on a namespace missing from the expectation.
  const auto count = [](const auto& table) {
    std::map<std::string_view, int> rows;
    for (const auto& row : table) ++rows[row.namespace_uri];
    return rows;
  };
  const std::map<std::string_view, int> base{
      {ns::kDublinCore, 15},
      {ns::kXmpBasic, 9},
      {ns::kXmpRights, 5},
      {ns::kXmpMediaManagement, 16},
      {ns::kXmpBasicJobTicket, 1},
      {ns::kXmpPagedText, 2},
      {ns::kAdobePdf, 3},
      {ns::kPhotoshop, 14},
      {ns::kTiff, 25},
      {ns::kExif, 79},
      {ns::kPdfaIdentification, 3},
  };
  // Dynamic media, Camera Raw and the auxiliary Exif schema appear only in this table, so they
  // become predefined only when it is selected.
  const std::map<std::string_view, int> pdfa_2_3{
      {ns::kPdfaIdentification, 1}, {ns::kXmpBasic, 2},   {ns::kXmpPagedText, 3},
      {ns::kXmpDynamicMedia, 57},   {ns::kCameraRaw, 41}, {ns::kExifAux, 2},
      {ns::kPhotoshop, 1},          {ns::kExif, 3},
  };
  EXPECT_EQ(count(PREDEFINED_XMP2004_TYPES), base);
  EXPECT_EQ(count(PDFA_2_3_XMP_TYPES), pdfa_2_3);
}

TEST(XmpTypeTables, KeysAreUniqueNormalisedAndKnown) {
  // Rows may name structures as their type, so the structure names join the base type keys to form
  // the set a row's type must resolve against.
  XmpTypeKeys known(base_xmp_types.begin(), base_xmp_types.end());
  for (const char* structure : {"font", "marker", "media", "projectlink", "timecode", "time",
                                "beatsplicestretch", "timescalestretch", "resamplestretch"})
    known.emplace(structure);
  using Keys = std::set<std::pair<std::string_view, std::string_view>>;
  const auto keys_of = [&](std::span<const PredefinedXmpType> table) {
    Keys keys;
    for (const auto& row : table) {
      // `emplace(...).second` is false for a repeated (namespace, name) pair, which flags a
      // duplicate row.
      EXPECT_TRUE(keys.emplace(row.namespace_uri, row.name).second) << row.name;
      // Row types must already be stored in key form; normalising them again must change nothing.
      EXPECT_EQ(xmp_type_key(row.type), row.type) << row.name;
      EXPECT_TRUE(xmp_type_is_known(row.type, known)) << row.name << " " << row.type;
    }
    return keys;
  };
  const Keys base = keys_of(PREDEFINED_XMP2004_TYPES);
  const Keys pdfa_2_3 = keys_of(PDFA_2_3_XMP_TYPES);
  Keys shared;
  // `set_intersection` needs sorted input, which `std::set` of pairs provides.
  std::ranges::set_intersection(base, pdfa_2_3, std::inserter(shared, shared.end()));
  // Four keys of the PDF/A-2/3 table take precedence over the base table.
  const Keys expected{{ns::kPhotoshop, "SupplementalCategories"},
                      {ns::kExif, "GPSMeasureMode"},
                      {ns::kExif, "ExifVersion"},
                      {ns::kExif, "FlashpixVersion"}};
  EXPECT_EQ(shared, expected);
  // The last argument selects the PDF/A-2/3 table, whose row for this key wins over the base row.
  EXPECT_EQ(predefined_xmp2004_type(ns::kPhotoshop, "SupplementalCategories", false), "text");
  EXPECT_EQ(predefined_xmp2004_type(ns::kPhotoshop, "SupplementalCategories", true), "bag text");
  // Dynamic media has no row in the base table, so the base-only lookup gives no type.
  EXPECT_EQ(predefined_xmp2004_type(ns::kXmpDynamicMedia, "loop", false), std::nullopt);
  EXPECT_FALSE(predefined_xmp2004_namespace(ns::kXmpDynamicMedia, false));
  EXPECT_TRUE(predefined_xmp2004_namespace(ns::kXmpDynamicMedia, true));
  // Namespace URIs compare exactly, so a missing trailing slash is not predefined.
  EXPECT_FALSE(
      predefined_xmp2004_namespace("http://ns.adobe.com/xap/1.0", true));  // no final slash
}

// Keys are lower-cased and lose any "open/closed choice of" qualifier. A bare or empty base
// becomes "text", so "Seq" gives "seq text", and "" or whitespace and control bytes give "text". A
// trailing space is trimmed.
TEST(XmpTypeKeys, Normalisation) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Closed Choice of Integer", "integer"},
      {"Open Choice", "text"},
      {"Bag ProperName", "bag propername"},
      {"Seq", "seq text"},
      {"Lang Alt", "lang alt"},
      {"MIMEType", "mimetype"},
      {"Closed Choice of Text ", "text"},
      {"", "text"},
      {" \t\x01", "text"},
      {"Bag Open Choice of Text", "bag text"},
      {"Closed Choice", "text"},
      {"choice of Real", "real"},         // no qualifier before it
      {"open Choice OF x", "x"},          // matched after lower-casing
      {"open choice  of x", "of x"},      // "of " must follow at once
      {"Seq Closed Choice", "seq text"},  // a bare kind after the trailing word goes
      {"opechoice n choice x", "x"},      // an "open " that a removal joins counts
      {"\xC3\x89tat", "\xC3\xA9tat"},     // Unicode lower case
  };
  // The case text is streamed on failure so it shows which input broke.
  for (const auto& [written, key] : cases) EXPECT_EQ(xmp_type_key(written), key) << written;
  // Array kinds are peeled off before the lookup, so "Bag Seq Text" and "Alt" reduce to "text".
  // "Bag Integer" fails on "integer", "lang alt" is not reduced to a known base, and "bagtext" has
  // no space to split on.
  const XmpTypeKeys known{"text", "real"};
  EXPECT_TRUE(xmp_type_is_known("Bag Seq Text", known));
  EXPECT_TRUE(xmp_type_is_known("Alt", known));
  EXPECT_TRUE(xmp_type_is_known("Closed Choice of Real", known));
  EXPECT_FALSE(xmp_type_is_known("Bag Integer", known));
  EXPECT_FALSE(xmp_type_is_known("lang alt", known));
  EXPECT_FALSE(xmp_type_is_known("bagtext", known));
}

// With `false` only an optional sign and ASCII digits pass. With `true` a dot with digits after it
// is also allowed, so "-.5" passes but "1." does not. Exponents, leading spaces, non-ASCII digits,
// a double sign and an empty or sign-only value all fail.
TEST(XmpScalars, DecimalsCoordinatesAndMimeTypes) {
  const std::tuple<std::string_view, bool, bool> decimals[] = {
      // value, as an integer, as a real
      {"+12", true, true},        {"-0", true, true},    {"3.25", false, true},
      {"-.5", false, true},       {"", false, false},    {"-", false, false},
      {"1.", false, false},       {"1e3", false, false}, {"1.2.3", false, false},
      {"\xD9\xA1", false, false}, {" 1", false, false},  {"+-1", false, false},
  };
  for (const auto& [value, integer, real] : decimals) {
    EXPECT_EQ(signed_decimal(value, false), integer) << value;
    EXPECT_EQ(signed_decimal(value, true), real) << value;
  }
  // The accepted form is degrees, comma, minutes, then either ".fraction" or ",seconds", and
  // finally an upper-case N, S, E or W. A three-digit degree part, a lower-case direction, dots as
  // separators and letters among the digits are rejected.
  const std::pair<std::string_view, bool> coordinates[] = {
      {"48,51.40N", true},  {"48,51,40E", true},  {"00,00.00S", true},  {"048,51.40N", false},
      {"48,51,40n", false}, {"48.51.40N", false}, {"48,5a.40W", false}, {"", false},
  };
  for (const auto& [value, ok] : coordinates) EXPECT_EQ(gps_coordinate(value), ok) << value;
  // '+' may appear within a MIME part, while '/' and ';' may not.
  EXPECT_TRUE(mime_type_byte('+'));
  EXPECT_FALSE(mime_type_byte('/'));
  EXPECT_FALSE(mime_type_byte(';'));
}

// Whether the first top-level property of a packet with `content` matches `type`.
bool matches(const std::string& content, std::string_view type) {
  const std::string text = packet(description(content));
  auto tree = XmlTree::parse(text, {});
  EXPECT_TRUE(tree) << content;
  if (!tree) return false;
  const auto root = select_xmp_root(*tree);
  const auto properties = top_level_properties(root->rdf, text);
  EXPECT_FALSE(properties.empty()) << content;
  return !properties.empty() && value_type_matches(properties.front(), type);
}

// Each case gives the content of one property, a written type and the expected verdict. "True"
// passes as Boolean but "true" does not. A MIME type needs a non-empty type and subtype, exactly
// one slash and no space. An empty value is not an XPath, URL accepts any text, and an unknown
// type name matches nothing.
TEST(XmpValueTypes, Shapes) {
  const std::string dimensions =
      "<stDim:w>1.5</stDim:w><stDim:h>2</stDim:h><stDim:unit>inch</stDim:unit>";
  const std::tuple<std::string, std::string_view, bool> cases[] = {
      {"<dc:x>True</dc:x>", "Boolean", true},
      {"<dc:x>true</dc:x>", "Boolean", false},
      {"<dc:x>-7</dc:x>", "Closed Choice of Integer", true},
      {"<dc:x>2D</dc:x>", "Integer", false},
      {"<dc:x>2D</dc:x>", "Text", true},
      {"<dc:x>1.5</dc:x>", "Real", true},
      {"<dc:x>2024-02-29T10:00:00+01:00</dc:x>", "Date", true},
      {"<dc:x>yesterday</dc:x>", "Date", false},
      {"<dc:x>application/pdf</dc:x>", "MIMEType", true},
      {"<dc:x>application/</dc:x>", "MIMEType", false},
      {"<dc:x>/pdf</dc:x>", "MIMEType", false},
      {"<dc:x>text/plain/x</dc:x>", "MIMEType", false},
      {"<dc:x>text/pl ain</dc:x>", "MIMEType", false},
      {"<dc:x>/a/b[@c='d']</dc:x>", "XPath", true},
      {"<dc:x>//a[</dc:x>", "XPath", false},
      {"<dc:x></dc:x>", "XPath", false},
      {"<dc:x>anything</dc:x>", "URL", true},
      {"<dc:x>anything</dc:x>", "NoSuchType", false},
      {"<dc:x rdf:resource='http://x'/>", "URI", true},
      {"<dc:x><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></dc:x>", "Text", false},
      // Arrays: kind, then every item.
      {"<dc:x><rdf:Seq><rdf:li>1</rdf:li><rdf:li>2</rdf:li></rdf:Seq></dc:x>", "Seq Integer", true},
      {"<dc:x><rdf:Seq><rdf:li>1</rdf:li><rdf:li>b</rdf:li></rdf:Seq></dc:x>", "Seq Integer",
       false},
      {"<dc:x><rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></dc:x>", "Seq Integer", false},
      {"<dc:x><rdf:Seq/></dc:x>", "Seq ProperName", true},
      {"<dc:x>a</dc:x>", "Seq ProperName", false},
      {"<dc:x><rdf:Bag><rdf:li><rdf:Seq><rdf:li>t</rdf:li></rdf:Seq></rdf:li></rdf:Bag></dc:x>",
       "Bag Seq Text", true},
      // Language alternatives: every item carries xml:lang, nothing else is looked at.
      {"<dc:x><rdf:Alt><rdf:li xml:lang='x-default'>a</rdf:li><rdf:li "
       "xml:lang=''><rdf:Bag/></rdf:li></rdf:Alt></dc:x>",
       "Lang Alt", true},
      {"<dc:x><rdf:Alt><rdf:li xml:lang='en'>a</rdf:li><rdf:li>b</rdf:li></rdf:Alt></dc:x>",
       "Lang Alt", false},
      {"<dc:x><rdf:Bag><rdf:li xml:lang='en'>a</rdf:li></rdf:Bag></dc:x>", "Lang Alt", false},
      {"<dc:x><rdf:Alt/></dc:x>", "Lang Alt", true},
      // "any" matches every shape.
      {"<dc:x><rdf:Bag/></dc:x>", "Any", true},
      // Structures: fields in the structure's namespace, known and matching; missing ones allowed.
      {"<dc:x rdf:parseType='Resource'>" + dimensions + "</dc:x>", "Dimensions", true},
      {"<dc:x><rdf:Description stDim:w='1' stDim:unit='mm'/></dc:x>", "Dimensions", true},
      {"<dc:x rdf:parseType='Resource'/>", "Dimensions", true},
      {"<dc:x rdf:parseType='Resource'><stDim:w>wide</stDim:w></dc:x>", "Dimensions", false},
      {"<dc:x rdf:parseType='Resource'><stDim:depth>1</stDim:depth></dc:x>", "Dimensions", false},
      {"<dc:x rdf:parseType='Resource'><dc:w>1</dc:w></dc:x>", "Dimensions", false},
      {"<dc:x><rdf:Description/><rdf:Description/></dc:x>", "Dimensions", false},
      {"<dc:x>1x2</dc:x>", "Dimensions", false},
      // A structure inside a structure (Version holds a ResourceEvent).
      {"<dc:x "
       "rdf:parseType='Resource'><stEvt:action>saved</stEvt:action><stEvt:when>2020</stEvt:when></"
       "dc:x>",
       "ResourceEvent", true},
      // A qualified value is judged by its rdf:value.
      {"<dc:x rdf:parseType='Resource'><rdf:value>5</rdf:value><dc:q>z</dc:q></dc:x>", "Integer",
       true},
      {"<dc:x rdf:parseType='Resource'><rdf:value>z</rdf:value><dc:q>5</dc:q></dc:x>", "Integer",
       false},
  };
  // Streams the type and content on failure, since several cases share a type.
  for (const auto& [content, type, expected] : cases)
    EXPECT_EQ(matches(content, type), expected) << type << ": " << content;
}

// One packet-summary case; `name` also selects the attribute-form packet in the loop below.
struct InspectionCase {
  std::string name;
  std::string content;  // properties of one description, with the identification part before them
  // Expected undefined properties in predefined namespaces, as "{namespace}name".
  std::set<std::string> properties;
  // Expected failed checks as "{namespace}name (type key)"; an undefined property appears here as
  // "(undefined)".
  std::set<std::string> value_types;
};

// `pdfaid:part` 1 keeps the base table, while 2 or 3 adds the PDF/A-2/3 table. For example,
// `exif:GPSMeasureMode` "2D" fails as integer under part 1 but passes under part 2. A part of " 2"
// selects nothing extra and is itself reported as a bad integer.
TEST(XmpPredefinedInspections, Packets) {
  // Namespace prefixes in the brace-wrapped form used by the summary sets.
  const std::string exif = "{http://ns.adobe.com/exif/1.0/}";
  const std::string xmp = "{http://ns.adobe.com/xap/1.0/}";
  const std::string dm = "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}";
  const std::string dc = "{http://purl.org/dc/elements/1.1/}";
  // Case contents put the identification property first, ahead of the properties being checked.
  const std::string part1 = "<pdfaid:part>1</pdfaid:part>";
  const std::string part2 = "<pdfaid:part>2</pdfaid:part>";
  // One thumbnail whose fields are all in the image namespace, which is valid inside
  // `xmp:Thumbnails`.
  const std::string thumbnail_item =
      "<rdf:li rdf:parseType='Resource'><xmpGImg:width>8</xmpGImg:width>"
      "<xmpGImg:format>JPEG</xmpGImg:format></rdf:li>";
  // Unknown namespaces and the extension-schema container are not checked. Properties under the
  // legacy Dublin Core namespace are reported under the current one, as the "legacy Dublin Core"
  // case shows.
  const InspectionCase cases[] = {
      {"nothing wrong",
       part1 + "<dc:format>application/pdf</dc:format><dc:creator><rdf:Seq/></dc:creator>",
       {},
       {}},
      {"dynamic media in PDF/A-1 is no predefined schema",
       part1 + "<xmpDM:loop>yes</xmpDM:loop>",
       {},
       {}},
      {"dynamic media in PDF/A-2 is judged",
       part2 + "<xmpDM:loop>yes</xmpDM:loop><xmpDM:nope>1</xmpDM:nope>",
       {dm + "nope"},
       {dm + "loop (boolean)", dm + "nope (undefined)"}},
      {"GPSMeasureMode 2D in PDF/A-1",
       part1 + "<exif:GPSMeasureMode>2D</exif:GPSMeasureMode>",
       {},
       {exif + "GPSMeasureMode (integer)"}},
      {"GPSMeasureMode 2D in PDF/A-2",
       part2 + "<exif:GPSMeasureMode>2D</exif:GPSMeasureMode>",
       {},
       {}},
      {"GPSMeasureMode 2 in PDF/A-2",
       part2 + "<exif:GPSMeasureMode>2</exif:GPSMeasureMode>",
       {},
       {}},
      {"corr is PDF/A-2 only",
       part1 + "<pdfaid:corr>1</pdfaid:corr>",
       {"{http://www.aiim.org/pdfa/ns/id/}corr"},
       {"{http://www.aiim.org/pdfa/ns/id/}corr (undefined)"}},
      {"part 3 selects the PDF/A-2/3 table",
       "<pdfaid:part>3</pdfaid:part><pdfaid:corr>1</pdfaid:corr>",
       {},
       {}},
      {"a part of \" 2\" does not",
       "<pdfaid:part> 2</pdfaid:part><pdfaid:corr>1</pdfaid:corr>",
       {"{http://www.aiim.org/pdfa/ns/id/}corr"},
       {"{http://www.aiim.org/pdfa/ns/id/}corr (undefined)",
        "{http://www.aiim.org/pdfa/ns/id/}part (integer)"}},
      {"create date",
       "<xmp:CreateDate>yesterday</xmp:CreateDate>",
       {},
       {xmp + "CreateDate (date)"}},
      {"marked",
       "<xmpRights:Marked>true</xmpRights:Marked>",
       {},
       {"{http://ns.adobe.com/xap/1.0/rights/}Marked (boolean)"}},
      {"creator as text", "<dc:creator>me</dc:creator>", {}, {dc + "creator (seq propername)"}},
      {"title items with languages",
       "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>t</rdf:li><rdf:li "
       "xml:lang='de'>u</rdf:li></rdf:Alt></dc:title>",
       {},
       {}},
      {"title item without language",
       "<dc:title><rdf:Alt><rdf:li>t</rdf:li></rdf:Alt></dc:title>",
       {},
       {dc + "title (lang alt)"}},
      {"latitude",
       "<exif:GPSLatitude>48,51.40N</exif:GPSLatitude><exif:GPSLongitude>048,51.40E</"
       "exif:GPSLongitude>",
       {},
       {exif + "GPSLongitude (gpscoordinate)"}},
      {"format", "<dc:format>*/pdf</dc:format>", {}, {dc + "format (mimetype)"}},
      {"thumbnails",
       "<xmp:Thumbnails><rdf:Alt>" + thumbnail_item + "</rdf:Alt></xmp:Thumbnails>",
       {},
       {}},
      {"thumbnail field of another namespace",
       "<xmp:Thumbnails><rdf:Alt><rdf:li "
       "rdf:parseType='Resource'><stDim:w>8</stDim:w></rdf:li></rdf:Alt>"
       "</xmp:Thumbnails>",
       {},
       {xmp + "Thumbnails (alt thumbnail)"}},
      {"undefined XMP basic property",
       "<xmp:Nope>1</xmp:Nope>",
       {xmp + "Nope"},
       {xmp + "Nope (undefined)"}},
      {"attribute form", "", {xmp + "Nope"}, {xmp + "Nope (undefined)", xmp + "ModifyDate (date)"}},
      {"legacy Dublin Core", "<olddc:format>pdf</olddc:format>", {}, {dc + "format (mimetype)"}},
      {"unknown namespace and extension container",
       "<foo:x>1</foo:x><pdfaExtension:schemas><rdf:Bag/></pdfaExtension:schemas>",
       {},
       {}},
  };
  for (const auto& c : cases) {
    // Only the attribute-form case puts its properties on the description as attributes, so checks
    // on attributes are covered as well as checks on elements.
    const std::string attributes =
        c.name == "attribute form" ? " xmp:Nope='1' xmp:ModifyDate='never'" : "";
    // `parsed` builds the summary whose two sets are compared below.
    const auto summary = parsed(packet(description(c.content, attributes)));
    EXPECT_EQ(summary.invalid_predefined_xmp_properties, c.properties) << c.name;
    EXPECT_EQ(summary.invalid_predefined_xmp_value_types, c.value_types) << c.name;
  }
}

}  // namespace
}  // namespace vorn::metadata
