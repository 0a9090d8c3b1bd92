/*
 * Tests the XMP and PDF/A identification rules at two levels. Table tests start from a passing
 * document and summary and change one field of its parsed XMP. They run the parse, packet,
 * identification schema and identification value rules in order through evaluate, and compare the
 * exact rule ids and messages. End-to-end tests build small PDFs whose metadata stream is object 4
 * 0, validate the bytes, and look up each expected rule id in the report. A last test shows that a
 * packet over the XML node bound ends validation with a safety-limit error instead of
 * identification failures.
 */
#include "engine/rules/identification_xmp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/passing_summaries.hpp"
#include "engine/profiles.hpp"
#include "engine/validation.hpp"
#include "engine/validation_fixture.hpp"
#include "metadata/xmp_packets.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

// One reported failure as the tests compare it, by rule id and message only; category and object
// are checked inside evaluate.
struct Expected {
  std::string rule_id;
  std::string message;
};

// Rows 8 to 11 in order, as the sequence runs them without lazy stops.
std::vector<Expected> evaluate(const PdfDocument& document, P profile) {
  // The summary of a passing document, so the only failures these rules can report come from the
  // document change under test.
  const InspectionSummary inspections = testing::passing_inspections();
  const RuleContext context{document, inspections, profile, std::nullopt};
  ValidationFailures failures;
  // The parse rule always runs. The packet rule runs only when a packet was parsed, because it
  // reads the packet's fields.
  validate_xmp_parse(context, failures);
  if (document.xmp) validate_xmp_packet(context, failures);
  // The schema rule runs even after a parse error, which is why the parse-error case expects both
  // the parse failure and kNoSchema.
  validate_identification_schema(context, failures);
  // The value rules read the part and conformance lists, so they run only when the identification
  // schema is present. A document without it reports kNoSchema alone.
  if (document.xmp && document.xmp->pdfa_identification_present)
    validate_identification_values(context, failures);
  std::vector<Expected> found;
  // Every entry must be a metadata failure on the document's XMP object.
  for (const auto& entry : failures.entries) {
    EXPECT_EQ(entry.category, FailureCategory::Metadata) << entry.rule_id;
    EXPECT_EQ(entry.object_id, document.xmp_object) << entry.rule_id;
    found.push_back({entry.rule_id, entry.message});
  }
  // One failed check is expected per entry, so a rule that counted a check without reporting it,
  // or reported twice for one check, fails here.
  EXPECT_EQ(failures.failed_checks, found.size());
  return found;
}

// EXPECT_EQ on vectors of Expected needs this; PrintTo lets gtest print a mismatched entry as
// "rule: message".
bool operator==(const Expected& a, const Expected& b) {
  return a.rule_id == b.rule_id && a.message == b.message;
}
void PrintTo(const Expected& e, std::ostream* os) { *os << e.rule_id << ": " << e.message; }

// Messages shared by table rows and end-to-end cases; the end-to-end ones pair them with their
// profile's own id.
const Expected kNoSchema{"PDFA1B-ID-SCHEMA-001",
                         "XMP does not contain the PDF/A Identification schema"};
const Expected kUndefinedProperty{
    "PDFA1B-XMP-PROPERTY-DEFINITION-001",
    "XMP contains a property not defined by a predefined or declared extension schema"};

// Each row starts from a document that passes under its profile and applies one change through a
// capture-free lambda, stored as a function pointer. Several rows expect nothing. A plus sign or
// leading zero in the part is accepted but "2.0" is not. Conformance A is accepted under b
// profiles. A UTF-16 packet passes under PDF/A-1b but not under PDF/A-3b.
TEST(IdentificationXmpRules, SummaryTable) {
  struct Case {
    const char* name;
    P profile;
    void (*change)(PdfDocument&);
    std::vector<Expected> expected;
  };
  const std::vector<Case> cases = {
      {"passing", P::PdfA2b, [](PdfDocument&) {}, {}},
      {"parse error: only the parse rule and the schema rule",
       P::PdfA1b,
       [](PdfDocument& d) {
         // With the parsed packet gone, evaluate skips the packet and value rules.
         d.xmp.reset();
         d.xmp_parse_error = "bad packet";
       },
       {{"PDFA1B-XMP-001", "XMP metadata cannot be parsed: bad packet"}, kNoSchema}},
      {"no identification schema: no part or conformance failure",
       P::PdfA1b,
       [](PdfDocument& d) {
         // Clearing the parts as well shows that no part failure is reported once the schema is
         // absent.
         d.xmp->pdfa_identification_present = false;
         d.xmp->pdfa_parts.clear();
       },
       {kNoSchema}},
      {"part missing",
       P::PdfA1b,
       [](PdfDocument& d) { d.xmp->pdfa_parts.clear(); },
       {{"PDFA1B-ID-PART-001", "XMP declares PDF/A part values [], expected exactly one value 1"}}},
      {"part twice",
       P::PdfA2b,
       [](PdfDocument& d) {
         // A repeated value fails because exactly one is required, and the message quotes both.
         d.xmp->pdfa_parts = {"2", "2"};
       },
       {{"PDFA1B-ID-PART-001",
         "XMP declares PDF/A part values [\"2\", \"2\"], expected exactly one value 2"}}},
      {"part with a plus sign", P::PdfA2b, [](PdfDocument& d) { d.xmp->pdfa_parts = {"+2"}; }, {}},
      {"part with a leading zero",
       P::PdfA2u,
       [](PdfDocument& d) { d.xmp->pdfa_parts = {"02"}; },
       {}},
      {"part as a fraction",
       P::PdfA2b,
       [](PdfDocument& d) { d.xmp->pdfa_parts = {"2.0"}; },
       {{"PDFA1B-ID-PART-001",
         "XMP declares PDF/A part values [\"2.0\"], expected exactly one value 2"}}},
      {"part 3 for a PDF/A-3 profile",
       P::PdfA3a,
       [](PdfDocument& d) { d.xmp->pdfa_parts = {"3"}; },
       {}},
      {"lower-case conformance",
       P::PdfA1a,
       [](PdfDocument& d) { d.xmp->pdfa_conformances = {"a"}; },
       {{"PDFA1A-ID-CONFORMANCE-001",
         "XMP declares PDF/A conformance values [\"a\"], expected exactly one A"}}},
      {"A under PDF/A-1b", P::PdfA1b, [](PdfDocument& d) { d.xmp->pdfa_conformances = {"A"}; }, {}},
      {"A under PDF/A-2b", P::PdfA2b, [](PdfDocument& d) { d.xmp->pdfa_conformances = {"A"}; }, {}},
      {"B under PDF/A-2u",
       P::PdfA2u,
       [](PdfDocument& d) { d.xmp->pdfa_conformances = {"B"}; },
       {{"PDFA1B-ID-CONFORMANCE-001",
         "XMP declares PDF/A conformance values [\"B\"], expected exactly one U"}}},
      {"two letters",
       P::PdfA3b,
       [](PdfDocument& d) { d.xmp->pdfa_conformances = {"BB"}; },
       {{"PDFA1B-ID-CONFORMANCE-001",
         "XMP declares PDF/A conformance values [\"BB\"], expected exactly one B"}}},
      {"bytes and encoding attributes, bytes first",
       P::PdfA1b,
       [](PdfDocument& d) {
         // The two attributes give two entries, bytes before encoding.
         d.xmp->packet_header_has_bytes = true;
         d.xmp->packet_header_has_encoding = true;
       },
       {{"PDFA1B-XMP-PACKET-BYTES-001",
         "the XMP packet header contains the forbidden bytes attribute"},
        {"PDFA1B-XMP-PACKET-ENCODING-001",
         "the XMP packet header contains the forbidden encoding attribute"}}},
      {"UTF-16 packet under PDF/A-1b",
       P::PdfA1b,
       [](PdfDocument& d) { d.xmp->actual_encoding_is_utf8 = false; },
       {}},
      {"UTF-16 packet under PDF/A-3b",
       P::PdfA3b,
       [](PdfDocument& d) { d.xmp->actual_encoding_is_utf8 = false; },
       {{"PDFA1B-XMP-ENCODING-001", "the XMP package must be encoded as UTF-8"}}},
      {"undefined predefined property under PDF/A-1",
       P::PdfA1b,
       [](PdfDocument& d) {
         // Set as b then a, they are expected sorted in the message: {u}a, {u}b. Under PDF/A-1
         // only the predefined-property rule fires; the PDF/A-2 row adds kUndefinedProperty for
         // the same property.
         d.xmp->invalid_predefined_xmp_properties = {"{u}b", "{u}a"};
       },
       {{"PDFA1B-XMP-PREDEFINED-PROPERTY-001",
         "XMP uses undefined predefined-schema properties: {u}a, {u}b"}}},
      {"undefined predefined property under PDF/A-2",
       P::PdfA2b,
       [](PdfDocument& d) { d.xmp->invalid_predefined_xmp_properties = {"{u}a"}; },
       {{"PDFA1B-XMP-PREDEFINED-PROPERTY-001",
         "XMP uses undefined predefined-schema properties: {u}a"},
        kUndefinedProperty}},
      {"every text set under PDF/A-3",
       P::PdfA3u,
       [](PdfDocument& d) {
         // Under PDF/A-3 these give four entries, with kUndefinedProperty between the
         // extension-definition and value-shape entries. Both extension value types appear in the
         // message in the order given.
         d.xmp->invalid_predefined_xmp_value_types = {"{u}a (date)"};
         d.xmp->undefined_extension_xmp_properties = {"{e}x"};
         d.xmp->invalid_extension_xmp_value_types = {"{e}x (undefined)", "{e}y (Integer)"};
       },
       {{"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
         "XMP predefined-schema properties use incompatible value shapes: {u}a (date)"},
        {"PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
         "XMP extension properties are absent from the current extension schemas: {e}x"},
        kUndefinedProperty,
        {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
         "XMP extension properties use incompatible declared value shapes: {e}x (undefined), {e}y "
         "(Integer)"}}},
      {"extension tests 9 and 3 (and out-of-range 0 and 20), in test order",
       P::PdfA1b,
       [](PdfDocument& d) {
         // Only numbers 1 to 19 name an extension-schema rule, so 0 and 20 produce nothing. The
         // two remaining entries come in test-number order, not in the order the numbers were
         // given.
         d.xmp->extension_schema_failed_tests = {0, 9, 3, 20};
       },
       {{"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001",
         "an extension schema definition has an invalid pdfaSchema:schema field"},
        {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001",
         "an extension-schema property has an invalid or undefined value type"}}},
      {"prefix test 7 skipped for PDF/A-1, other numbers skipped",
       P::PdfA1b,
       [](PdfDocument& d) {
         // Of 1, 5, 7 and 8, only 5 is reported under PDF/A-1. Numbers 1 and 8 fall outside the
         // prefix rules, which cover 4 to 7, and 7 is skipped for PDF/A-1.
         d.xmp->identification_prefix_failed_tests = {1, 5, 7, 8};
       },
       {{"PDFA1B-ID-CONFORMANCE-PREFIX-001",
         "the PDF/A identification conformance property uses a lexical prefix other than pdfaid"}}},
      {"prefix test 7 reported for PDF/A-2",
       P::PdfA2b,
       [](PdfDocument& d) { d.xmp->identification_prefix_failed_tests = {7}; },
       {{"PDFA1B-ID-CORR-PREFIX-001",
         "the PDF/A identification corr property uses a lexical prefix other than pdfaid"}}},
  };
  // Each row gets its own passing document, so no change carries over to the next row.
  for (const Case& c : cases) {
    PdfDocument document = testing::passing_document(c.profile);
    c.change(document);
    EXPECT_EQ(evaluate(document, c.profile), c.expected) << c.name;
  }
}

// Levels nest within a part: a level A file meets every level U and level B requirement, a level
// U file every level B one. The expected description names the profile's own level.
TEST(IdentificationXmpRules, ConformanceLevelsNest) {
  // `accepted` holds the letters the profile takes; `rule_id` and `expected` give the failure for
  // any other letter.
  struct Case {
    P profile;
    std::string_view accepted;
    std::string rule_id;
    std::string expected;
  };
  const Case cases[] = {
      {P::PdfA1b, "AB", "PDFA1B-ID-CONFORMANCE-001", "one B"},
      {P::PdfA1a, "A", "PDFA1A-ID-CONFORMANCE-001", "one A"},
      {P::PdfA2b, "ABU", "PDFA1B-ID-CONFORMANCE-001", "one B"},
      {P::PdfA2u, "AU", "PDFA1B-ID-CONFORMANCE-001", "one U"},
      {P::PdfA2a, "A", "PDFA1A-ID-CONFORMANCE-001", "one A"},
      {P::PdfA3b, "ABU", "PDFA1B-ID-CONFORMANCE-001", "one B"},
      {P::PdfA3u, "AU", "PDFA1B-ID-CONFORMANCE-001", "one U"},
      {P::PdfA3a, "A", "PDFA1A-ID-CONFORMANCE-001", "one A"},
  };
  for (const Case& c : cases) {
    // Copying each literal into a std::string lets it be joined into the expected message with +.
    // Lower-case a and u are accepted by no profile.
    for (const std::string letter : {"A", "B", "U", "a", "u"}) {
      PdfDocument document = testing::passing_document(c.profile);
      document.xmp->pdfa_conformances = {letter};
      std::vector<Expected> expected;
      // A letter missing from `accepted` must give exactly one failure. For example, B under
      // PDF/A-2u gives "expected exactly one U".
      if (c.accepted.find(letter) == std::string_view::npos)
        expected.push_back({c.rule_id, "XMP declares PDF/A conformance values [\"" + letter +
                                           "\"], expected exactly " + c.expected});
      EXPECT_EQ(evaluate(document, c.profile), expected) << as_str(c.profile) << " " << letter;
    }
  }
}

// Test numbers 0 to 24 cross both ends of each table: extension-schema rules exist for 1 to 19,
// identification prefix rules for 4 to 7.
TEST(IdentificationXmpRules, NumberTables) {
  for (std::uint8_t test = 0; test < 25; ++test) {
    EXPECT_EQ(extension_schema_rule(test).has_value(), test >= 1 && test <= 19) << int{test};
    EXPECT_EQ(identification_prefix_rule(test).has_value(), test >= 4 && test <= 7) << int{test};
  }
  // Spot checks of the prefix table. The case table above ties 5 to the conformance property and 7
  // to corr.
  EXPECT_EQ(identification_prefix_rule(6)->id, "PDFA1B-ID-AMD-PREFIX-001");
  EXPECT_EQ(identification_prefix_rule(4)->id, "PDFA1B-ID-PART-PREFIX-001");
}

// The metadata checks and these rules agree on what each prefix test means: a packet that
// writes one identification property with another prefix fails the rule naming that property.
TEST(IdentificationXmpRules, PrefixTestsReachTheRuleOfTheirProperty) {
  // Each identification property paired with the word its rule id uses.
  const std::pair<std::string, std::string> properties[] = {
      {"part", "PART"}, {"conformance", "CONFORMANCE"}, {"amd", "AMD"}, {"corr", "CORR"}};
  for (const auto& [name, id_word] : properties) {
    // The property is written with the prefix other, so the parser records a failed prefix test
    // for it.
    const std::string element = "<other:" + name + ">1</other:" + name + ">";
    const XmpMetadata packet =
        metadata::test::parsed(metadata::test::packet(metadata::test::description(element)));
    PdfDocument document = testing::passing_document(P::PdfA2b);
    // Only the prefix test numbers the parser found are copied in, so the check is that parser and
    // rules agree on what each number means.
    document.xmp->identification_prefix_failed_tests = packet.identification_prefix_failed_tests;
    const std::vector<Expected> expected = {
        {"PDFA1B-ID-" + id_word + "-PREFIX-001",
         "the PDF/A identification " + name + " property uses a lexical prefix other than pdfaid"}};
    EXPECT_EQ(evaluate(document, P::PdfA2b), expected) << name;
  }
}

// With no list (nullptr), the failure says the named declaration is absent and keeps the metadata
// category. The accept-all predicate cannot hide that result.
TEST(IdentificationXmpRules, SingleDeclaredValueWithoutList) {
  const auto missing = require_single_declared_value(
      nullptr, [](std::string_view) { return true; }, "X-001", "noun", "pdfuaid:part",
      "one value 1", PdfObjectId{4, 0});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->message, "XMP has no pdfuaid:part declaration");
  EXPECT_EQ(missing->category, FailureCategory::Metadata);
}

// ---- End to end: each rule id from a small PDF, with its exact message ----

constexpr std::string_view kExtensionNamespaces =
    " xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
    " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
    "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\""
    " xmlns:pdfaType=\"http://www.aiim.org/pdfa/ns/type#\" "
    "xmlns:pdfaField=\"http://www.aiim.org/pdfa/ns/field#\"";

// Wraps content in a Description about the empty subject, declaring the extension namespaces and
// any extra ones given.
std::string describe(std::string_view content, std::string_view namespaces = "") {
  return "<rdf:Description rdf:about=\"\"" + std::string(kExtensionNamespaces) +
         std::string(namespaces) + ">" + std::string(content) + "</rdf:Description>";
}

// One container whose one schema definition fails every test but 2: a foreign field, no schema,
// namespaceURI or prefix, a property Bag with an item lacking every field but a bad category,
// a value-type Bag with an item lacking every field and holding a field Bag with an empty item.
const std::string kBrokenSchema = describe(
    "<pdfaExtension:schemas><rdf:Bag><rdf:li "
    "rdf:parseType=\"Resource\"><pdfaProperty:name>n</pdfaProperty:name>"
    "<pdfaSchema:property><rdf:Bag><rdf:li "
    "rdf:parseType=\"Resource\"><pdfaProperty:category>x</pdfaProperty:category>"
    "</rdf:li></rdf:Bag></pdfaSchema:property>"
    "<pdfaSchema:valueType><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaType:field><rdf:Bag>"
    "<rdf:li "
    "rdf:parseType=\"Resource\"><pdfaType:type>t</pdfaType:type></rdf:li></rdf:Bag></"
    "pdfaType:field>"
    "</rdf:li></rdf:Bag></pdfaSchema:valueType></rdf:li></rdf:Bag></pdfaExtension:schemas>");

// One PDF built from `descriptions` under `profile`. Only the presence of each expected entry is
// checked, so other failures in the report are allowed.
struct EndToEndCase {
  const char* name;
  P profile;
  std::string descriptions;
  std::vector<Expected> expected;  // each present in the report, object 4 0
  // Replaces the packet's header when not empty: the header without its closing "?>".
  std::string packet_header = {};
  bool utf16 = false;  // the packet in UTF-16BE
};

// The packet of `descriptions` in UTF-16BE, with a byte order mark.
std::string utf16_packet(std::string_view descriptions) {
  // Unlike the header pdf_with looks for, begin is empty here; the byte order mark is written
  // ahead of the whole text instead.
  const std::string text =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
      std::string(descriptions) + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // FE FF is the big-endian UTF-16 byte order mark.
  std::string bytes = "\xFE\xFF";
  // Each byte becomes a big-endian code unit with a zero high byte, which is UTF-16BE for ASCII
  // text such as this.
  for (const char c : text) {
    bytes += '\0';
    bytes += c;
  }
  return bytes;
}

std::string pdf_with(const EndToEndCase& c) {
  // identified_pdf cannot produce a UTF-16 packet, so this branch writes its own one-page file
  // with the metadata stream as object 4 0, the object every case expects.
  if (c.utf16) {
    fixtures::PdfBuilder pdf;
    pdf.header("1.7");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    pdf.stream(4, "/Type /Metadata /Subtype /XML", utf16_packet(c.descriptions));
    pdf.finish_with_table(
        "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return pdf.bytes();
  }
  std::string bytes = testing::identified_pdf({c.descriptions});
  // Without a replacement header, the fixture's bytes are used as they are.
  if (c.packet_header.empty()) return bytes;
  // The replacement keeps the stream's length: the header is padded to the original size.
  const std::string original = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
  std::string header = c.packet_header;
  // resize pads a shorter header with spaces, or cuts a longer one, to two bytes under the
  // original length. Appending "?>" then restores that exact length, so nothing after the header
  // moves.
  header.resize(original.size() - 2, ' ');
  header += "?>";
  const auto at = bytes.find(original);
  // If the header is not found, the bytes stay unchanged and the case's expected failures would be
  // missing from the report.
  if (at != std::string::npos) bytes.replace(at, original.size(), header);
  return bytes;
}

TEST(IdentificationXmpRules, EveryRuleEndToEnd) {
  // A valid part 1, level B identification, reused by cases that test something else.
  const std::string id1b = testing::pdfa_identification("1", "B");
  const std::vector<EndToEndCase> cases = {
      {"unparsable packet",
       P::PdfA1b,
       "<rdf:Description rdf:about=\"\"><a></b></rdf:Description>",
       {{"PDFA1B-XMP-001", ""}}},
      {"no identification",
       P::PdfA1b,
       testing::dc_title("T"),
       {{"PDFA1B-ID-SCHEMA-001", kNoSchema.message}}},
      {"part and conformance",
       P::PdfA1a,
       testing::pdfa_identification("2", "b"),
       {{"PDFA1B-ID-PART-001",
         "XMP declares PDF/A part values [\"2\"], expected exactly one value 1"},
        {"PDFA1A-ID-CONFORMANCE-001",
         "XMP declares PDF/A conformance values [\"b\"], expected exactly one A"}}},
      {"conformance under PDF/A-1b",
       P::PdfA1b,
       testing::pdfa_identification("1", "U"),
       {{"PDFA1B-ID-CONFORMANCE-001",
         "XMP declares PDF/A conformance values [\"U\"], expected exactly one B"}}},
      {"header attributes",
       P::PdfA1b,
       id1b,
       {{"PDFA1B-XMP-PACKET-BYTES-001",
         "the XMP packet header contains the forbidden bytes attribute"},
        {"PDFA1B-XMP-PACKET-ENCODING-001",
         "the XMP packet header contains the forbidden encoding attribute"}},
       "<?xpacket begin=\"\" bytes=\"1\" encoding=\"UTF-8\""},
      {"predefined and extension properties under PDF/A-1",
       P::PdfA1b,
       id1b +
           describe("<dc:nothing>x</dc:nothing><xmp:CreateDate>never</xmp:CreateDate><e:x>1</e:x>",
                    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                    "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
                    " xmlns:e=\"http://example.com/e/\""),
       {{"PDFA1B-XMP-PREDEFINED-PROPERTY-001",
         "XMP uses undefined predefined-schema properties: "
         "{http://purl.org/dc/elements/1.1/}nothing"},
        {"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
         "XMP predefined-schema properties use incompatible value shapes: "
         "{http://ns.adobe.com/xap/1.0/}CreateDate "
         "(date), {http://purl.org/dc/elements/1.1/}nothing (undefined)"},
        {"PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
         "XMP extension properties are absent from the current extension schemas: "
         "{http://example.com/e/}x"},
        {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
         "XMP extension properties use incompatible declared value shapes: "
         "{http://example.com/e/}x (undefined)"}}},
      {"undefined property under PDF/A-2",
       P::PdfA2b,
       testing::pdfa_identification("2", "B") +
           describe("<e:x>1</e:x>", " xmlns:e=\"http://example.com/e/\""),
       {{"PDFA2B-XMP-PROPERTY-DEFINITION-001", kUndefinedProperty.message}}},
      {"identification prefixes",
       P::PdfA2b,
       "<rdf:Description rdf:about=\"\" "
       "xmlns:id=\"http://www.aiim.org/pdfa/ns/id/\"><id:part>2</id:part>"
       "<id:conformance>B</id:conformance><id:amd>1</id:amd><id:corr>1</id:corr></rdf:Description>",
       {{"PDFA2B-ID-PART-PREFIX-001",
         "the PDF/A identification part property uses a lexical prefix other than pdfaid"},
        {"PDFA2B-ID-CONFORMANCE-PREFIX-001",
         "the PDF/A identification conformance property uses a lexical prefix other than pdfaid"},
        {"PDFA2B-ID-AMD-PREFIX-001",
         "the PDF/A identification amd property uses a lexical prefix other than pdfaid"},
        {"PDFA2B-ID-CORR-PREFIX-001",
         "the PDF/A identification corr property uses a lexical prefix other than pdfaid"}}},
      {"broken extension schema",
       P::PdfA1b,
       id1b + kBrokenSchema,
       {{"PDFA1B-XMP-EXTENSION-FIELDS-001",
         "an XMP extension-schema object contains a field not defined by PDF/A-1"},
        {"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001",
         "an extension schema definition has an invalid pdfaSchema:schema field"},
        {"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001",
         "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
        {"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001",
         "an extension schema definition has an invalid pdfaSchema:prefix field"},
        {"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001",
         "an extension schema definition has an invalid property sequence"},
        {"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001",
         "an extension schema definition has an invalid value-type sequence"},
        {"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001",
         "an extension-schema property has an invalid pdfaProperty:name field"},
        {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001",
         "an extension-schema property has an invalid or undefined value type"},
        {"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001",
         "an extension-schema property has an invalid category"},
        {"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001",
         "an extension-schema property has an invalid description"},
        {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001",
         "an extension-schema value type has an invalid pdfaType:type field"},
        {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001",
         "an extension-schema value type has an invalid namespace URI"},
        {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001",
         "an extension-schema value type has an invalid prefix field"},
        {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001",
         "an extension-schema value type has an invalid description"},
        {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001",
         "an extension-schema value type has an invalid field sequence"},
        {"PDFA1B-XMP-EXTENSION-FIELD-NAME-001", "an extension-schema field has an invalid name"},
        {"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001",
         "an extension-schema field has an invalid or undefined value type"},
        {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001",
         "an extension-schema field has an invalid description"}}},
      {"UTF-16 packet under PDF/A-3",
       P::PdfA3b,
       testing::pdfa_identification("3", "B"),
       {{"PDFA3B-XMP-ENCODING-001", "the XMP package must be encoded as UTF-8"}},
       {},
       true},
      {"container as a Seq",
       P::PdfA1b,
       id1b + describe("<pdfaExtension:schemas><rdf:Seq/></pdfaExtension:schemas>"),
       {{"PDFA1B-XMP-EXTENSION-CONTAINER-001",
         "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"}}},
  };
  for (const EndToEndCase& c : cases) {
    // Full validation of the built bytes under the case's profile with default limits.
    const auto report =
        validate_pdf_bytes(pdf_with(c), ValidationOptions{.profile = c.profile, .limits = {}});
    // A case only looks for failures, so a report error ends the test.
    ASSERT_TRUE(report) << c.name;
    for (const Expected& expected : c.expected) {
      // Looks each expected id up by projecting rule_id. Only the first match is checked.
      const auto found =
          std::ranges::find(report->failures, expected.rule_id, &ValidationFailure::rule_id);
      ASSERT_NE(found, report->failures.end()) << c.name << ": " << expected.rule_id;
      // The parser's own error text follows the fixed lead.
      if (expected.message.empty())
        EXPECT_TRUE(found->message.starts_with("XMP metadata cannot be parsed: "))
            << found->message;
      else
        EXPECT_EQ(found->message, expected.message) << c.name;
      // Every case puts the metadata stream at 4 0, so every rule must report that object.
      EXPECT_EQ(found->object_id, (PdfObjectId{4, 0})) << c.name;
    }
  }
}

// The TeX Live packet: pdfaid:year declared by an extension schema for the identification
// namespace. Declared, it is an extension property checked against its declared type;
// undeclared, it is an undefined predefined property.
TEST(IdentificationXmpRules, PropertyAddedToAPredefinedNamespaceEndToEnd) {
  // One description with part 2, conformance B and a pdfaid:year holding `year`. The extension
  // schema declaring year as Integer is added only when `declared` is true.
  const auto packet = [](bool declared, std::string_view year) {
    const std::string schema =
        "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
        "<pdfaSchema:schema>PDF/A ID Schema</pdfaSchema:schema>"
        "<pdfaSchema:namespaceURI>http://www.aiim.org/pdfa/ns/id/</pdfaSchema:namespaceURI>"
        "<pdfaSchema:prefix>pdfaid</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>"
        "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>year</pdfaProperty:name>"
        "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>"
        "<pdfaProperty:category>internal</pdfaProperty:category>"
        "<pdfaProperty:description>Year of standard</pdfaProperty:description></rdf:li>"
        "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas>";
    return "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"" +
           std::string(kExtensionNamespaces) + "><pdfaid:part>2</pdfaid:part>" +
           "<pdfaid:conformance>B</pdfaid:conformance><pdfaid:year>" + std::string(year) +
           "</pdfaid:year>" + (declared ? schema : "") + "</rdf:Description>";
  };
  // Properties appear as {namespace}name in these messages.
  const std::string key = "{http://www.aiim.org/pdfa/ns/id/}year";
  struct Case {
    const char* name;
    std::string descriptions;
    std::vector<Expected> expected;  // every XMP and identification failure of the report
  };
  const std::vector<Case> cases = {
      {"declared", packet(true, "2011"), {}},
      {"declared, not an integer",
       packet(true, "MMXI"),
       {{"PDFA2B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
         "XMP extension properties use incompatible declared value shapes: " + key +
             " (Integer)"}}},
      {"undeclared",
       packet(false, "2011"),
       {{"PDFA2B-XMP-PREDEFINED-PROPERTY-001",
         "XMP uses undefined predefined-schema properties: " + key},
        {"PDFA2B-XMP-PREDEFINED-VALUE-TYPE-001",
         "XMP predefined-schema properties use incompatible value shapes: " + key +
             " (undefined)"},
        {"PDFA2B-XMP-PROPERTY-DEFINITION-001", kUndefinedProperty.message}}},
  };
  // Every XMP and identification failure is collected, found by the -XMP- or -ID- infix in its id,
  // and compared as a whole list in report order.
  for (const Case& c : cases) {
    const auto report = validate_pdf_bytes(testing::identified_pdf({c.descriptions}),
                                           ValidationOptions{.profile = P::PdfA2b, .limits = {}});
    ASSERT_TRUE(report) << c.name;
    std::vector<Expected> found;
    for (const ValidationFailure& failure : report->failures)
      if (failure.rule_id.find("-XMP-") != std::string::npos ||
          failure.rule_id.find("-ID-") != std::string::npos)
        found.push_back({failure.rule_id, failure.message});
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

// A packet beyond an XML bound was never read to its end: what it declares is not known, so no
// identification rule may judge it (its first description holds a valid identification). The
// run ends with the bound, as every other bound ends it; the control holds fewer subjects and
// none of those failures.
TEST(IdentificationXmpRules, PacketBeyondAnXmlBoundEndsTheRun) {
  // Adds `subjects` dc:subject items after valid PDF/A and PDF/UA identifications and a title, so
  // only the item count decides whether the packet crosses the bound.
  const auto packet = [](int subjects) {
    std::string items;
    for (int i = 0; i < subjects; ++i) items += "<rdf:li>s</rdf:li>";
    return testing::pdfa_identification("2", "B") + testing::pdfua_identification("1") +
           testing::dc_title("T") +
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:subject><rdf:Bag>" +
           items + "</rdf:Bag></dc:subject></rdf:Description>";
  };
  // Each subject is an element and its text: 50001 of them pass the 100000 nodes.
  const std::string beyond = testing::identified_pdf({packet(50001)});
  // 49000 items keep the packet under the bound.
  const std::string control = testing::identified_pdf({packet(49000)});
  // The failures a packet read only in part reported: no identification schema, part or title.
  const auto identification_failure = [](const ValidationFailure& failure) {
    // Identification and title failures are the ones a packet read only in part would produce.
    return failure.rule_id.find("-ID-") != std::string::npos ||
           failure.rule_id.find("-METADATA-TITLE-") != std::string::npos;
  };
  // Two fixed profiles plus no profile, traced as "declared". The control is checked only when a
  // profile is given.
  for (const std::optional<P> profile :
       {std::optional<P>(P::PdfA2b), std::optional<P>(P::PdfUa1), std::optional<P>()}) {
    SCOPED_TRACE(profile ? std::string(as_str(*profile)) : "declared");
    const ValidationOptions options{.profile = profile, .limits = {}};
    const auto report = validate_pdf_bytes(control, options);
    if (profile) {
      ASSERT_TRUE(report) << report.error().message();
      EXPECT_TRUE(std::ranges::none_of(report->failures, identification_failure));
    }
    // The bound must stop both the full run and the lazy compliance check with the same error.
    for (const bool lazy : {false, true}) {
      const auto error = lazy ? is_pdf_compliant_bytes(beyond, options).error()
                              : validate_pdf_bytes(beyond, options).error();
      // The error must be a safety limit carrying the PDF-level BoundExceeded, which records the
      // quantity, the 100000 limit and where that limit comes from.
      EXPECT_EQ(error.kind(), ValidationErrorKind::SafetyLimit) << error.message();
      ASSERT_NE(error.pdf_error(), nullptr);
      ASSERT_EQ(error.pdf_error()->kind(), PdfError::Kind::BoundExceeded);
      // The bound's details are one alternative of the PDF error's fields variant. The kind was
      // asserted first, so std::get finds that alternative.
      const auto& bound = std::get<PdfError::BoundExceeded>(error.pdf_error()->fields());
      EXPECT_EQ(bound.quantity, "XML nodes in the XMP packet");
      EXPECT_EQ(bound.limit, 100000u);
      EXPECT_EQ(bound.bound, "internal ceiling");
    }
  }
}

}  // namespace
}  // namespace vorn::validation
