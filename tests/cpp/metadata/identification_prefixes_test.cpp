/*
 * Checks which numbered identification-prefix tests fail when PDF/A and PDF/UA identification
 * properties are written with unexpected prefixes, as attributes, in a default namespace, or with
 * a differently cased prefix. Each case builds an rdf:RDF body with description, wraps it with
 * packet and parses it into a summary. It then compares two sets of failed test numbers, one for
 * PDF/A and one for PDF/UA. The second test works below the RDF grammar, which refuses repeated
 * properties. It drives XmlTree::parse, select_xmp_root and the inspection directly to show that
 * only the first occurrence of each property is weighed.
 */
#include "metadata/identification_prefixes.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "metadata/xmp_packets.hpp"

namespace vorn::metadata {
namespace {

using test::description;
using test::packet;
using test::parsed;

// Expected failing test numbers for one body; an empty set means that check raises nothing for it.
struct PrefixCase {
  std::string name;
  std::string body;  // the content of rdf:RDF
  std::set<std::uint8_t> pdfa;
  std::set<std::uint8_t> pdfua;
};

TEST(IdentificationPrefixes, WrittenPrefixes) {
  // "other" is bound to the PDF/A identification namespace as well.
  const std::string pdfua_as_pdfaid =
      "<pdfaid:part xmlns:pdfaid='http://www.aiim.org/pdfua/ns/id/'>1</pdfaid:part>";
  // The rows pin down several rules. Only the prefix text is judged, since a matching namespace
  // under the upper-case PDFAID still fails. An unprefixed element in the default namespace raises
  // nothing. A pdfaid:amd attribute beside misprefixed attributes adds no failure. A PDF/UA
  // property under the pdfaid prefix is reported only in the PDF/UA set.
  const PrefixCase cases[] = {
      {"expected prefixes",
       description("<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
                   "<pdfuaid:part>1</pdfuaid:part>"),
       {},
       {}},
      {"another prefix on the part", description("<other:part>2</other:part>"), {4}, {}},
      {"part and conformance as attributes",
       description("", " other:part='2' other:conformance='B' pdfaid:amd='1'"),
       {4, 5},
       {}},
      {"amd and corr",
       description("<other:amd>1</other:amd><other:corr>1</other:corr>"),
       {6, 7},
       {}},
      {"default namespace",
       description("<part xmlns='http://www.aiim.org/pdfa/ns/id/'>2</part>"),
       {},
       {}},
      {"PDF/UA part written with the PDF/A prefix", description(pdfua_as_pdfaid), {}, {3}},
      {"PDF/UA amd and corr",
       description("<other:amd xmlns:other='http://www.aiim.org/pdfua/ns/id/'>1</other:amd>"
                   "<x:corr xmlns:x='http://www.aiim.org/pdfua/ns/id/'>1</x:corr>"),
       {},
       {4, 5}},
      {"prefix case differs",
       description("<PDFAID:part xmlns:PDFAID='http://www.aiim.org/pdfa/ns/id/'>2</PDFAID:part>"),
       {4},
       {}},
      {"no identification at all", description("<dc:format>application/pdf</dc:format>"), {}, {}},
  };
  // The case name is streamed into both expectations so a failing row identifies itself.
  for (const auto& c : cases) {
    const auto summary = parsed(packet(c.body));
    EXPECT_EQ(summary.identification_prefix_failed_tests, c.pdfa) << c.name;
    EXPECT_EQ(summary.pdfua_identification_prefix_failed_tests, c.pdfua) << c.name;
  }
}

TEST(IdentificationPrefixes, OnlyTheFirstOccurrenceCounts) {
  // The RDF grammar refuses a repeated property, so the tree is checked directly.
  const std::string text =
      packet(description("<pdfaid:part>2</pdfaid:part><other:conformance>B</other:conformance>") +
             description("<other:part>3</other:part><pdfaid:conformance>B</pdfaid:conformance>"));
  // Default parse options are used; the tree must parse, and an XMP root must be found, before
  // inspection.
  const auto tree = XmlTree::parse(text, {});
  ASSERT_TRUE(tree);
  const auto root = select_xmp_root(*tree);
  ASSERT_TRUE(root);
  // The first part uses pdfaid and the first conformance uses other, so only the conformance test
  // fails. The second description's other:part and pdfaid:conformance are ignored.
  EXPECT_EQ(inspect_identification_prefixes(root->rdf, text), std::set<std::uint8_t>{5});
  // Returns the first pdfaid part in document order, so the value is "2" from the first
  // description and not "3".
  const auto first =
      first_document_property(root->rdf, text, "http://www.aiim.org/pdfa/ns/id/", "part");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value(), "2");
}

}  // namespace
}  // namespace vorn::metadata
