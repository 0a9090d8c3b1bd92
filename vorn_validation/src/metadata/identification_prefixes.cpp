/*
 * Reports which PDF/A and PDF/UA identification properties are written with the wrong prefix, as
 * the set of numbers of the failing test enums. Each table pairs a property's local name with its
 * test. failed_prefix_tests walks the table, and for each name it finds the first top-level
 * property with that namespace and local name and reads its written prefix from the packet text. A
 * missing property, or one with no written prefix, passes.
 */
#include "metadata/identification_prefixes.hpp"

#include <array>
#include <utility>

#include "metadata/xmp_namespaces.hpp"

namespace vorn::metadata {

namespace {

// The local name of an identification property and the test its wrong prefix fails.
template <typename Test>
using PrefixTest = std::pair<std::string_view, Test>;

// The PDF/UA table has no conformance entry. Table order does not matter, since the results go
// into a set.
constexpr std::array<PrefixTest<PdfaPrefixTest>, 4> kPdfaTests{{
    {"part", PdfaPrefixTest::Part},
    {"conformance", PdfaPrefixTest::Conformance},
    {"amd", PdfaPrefixTest::Amd},
    {"corr", PdfaPrefixTest::Corr},
}};
constexpr std::array<PrefixTest<PdfuaPrefixTest>, 3> kPdfuaTests{{
    {"part", PdfuaPrefixTest::Part},
    {"amd", PdfuaPrefixTest::Amd},
    {"corr", PdfuaPrefixTest::Corr},
}};

template <typename Test, std::size_t N>
std::set<std::uint8_t> failed_prefix_tests(const XmlNode& rdf, std::string_view packet_text,
                                           std::string_view namespace_uri,
                                           std::string_view expected_prefix,
                                           const std::array<PrefixTest<Test>, N>& tests) {
  std::set<std::uint8_t> failed;
  for (const auto& [name, test] : tests)
    if (identification_property_has_wrong_prefix(rdf, packet_text, namespace_uri, name,
                                                 expected_prefix))
      failed.insert(std::to_underlying(test));
  return failed;
}

}  // namespace

std::optional<XmpProperty> first_document_property(const XmlNode& rdf, std::string_view packet_text,
                                                   std::string_view namespace_uri,
                                                   std::string_view name) {
  for (const auto& property : top_level_properties(rdf, packet_text)) {
    // A property without a namespace URI never matches.
    const auto uri = property.namespace_uri();
    if (uri && *uri == namespace_uri && property.name() == name) return property;
  }
  return std::nullopt;
}

bool identification_property_has_wrong_prefix(const XmlNode& rdf, std::string_view packet_text,
                                              std::string_view namespace_uri, std::string_view name,
                                              std::string_view expected_prefix) {
  const auto property = first_document_property(rdf, packet_text, namespace_uri, name);
  if (!property) return false;
  const auto prefix = property->prefix(packet_text);
  // No written prefix counts as no failure; only a different prefix fails.
  return prefix && *prefix != expected_prefix;
}

std::set<std::uint8_t> inspect_identification_prefixes(const XmlNode& rdf,
                                                       std::string_view packet_text) {
  return failed_prefix_tests(rdf, packet_text, ns::kPdfaIdentification, "pdfaid", kPdfaTests);
}

std::set<std::uint8_t> inspect_pdfua_identification_prefixes(const XmlNode& rdf,
                                                             std::string_view packet_text) {
  return failed_prefix_tests(rdf, packet_text, ns::kPdfuaIdentification, "pdfuaid", kPdfuaTests);
}

}  // namespace vorn::metadata
