// libFuzzer target: XMP packet decoding, bounded parsing, the RDF grammar, the predefined-schema
// and identification-prefix checks and the summary, on arbitrary bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "metadata/xml_safety.hpp"
#include "metadata/xmp.hpp"
#include "metadata/xmp_types.hpp"

namespace {

// Whether every number of `recorded` lies from `first` to `last`.
template <typename Test>
bool numbers_within(const std::set<std::uint8_t>& recorded, Test first, Test last) {
  return recorded.empty() || (*recorded.begin() >= std::to_underlying(first) &&
                              *recorded.rbegin() <= std::to_underlying(last));
}

// Every property matched against every base value type: the scalar, array and structure
// matchers on whatever the input holds. A few properties per input keep each run short.
void match_base_types(std::string_view bytes) {
  using namespace vorn::metadata;
  std::string storage;
  const std::string_view text = decode_xml_view(bytes, storage);
  if (!vorn::xml_safety::preflight_xml_depth(text, vorn::xml_safety::kMaxXmlDepth)) return;
  const auto tree = XmlTree::parse(text, vorn::xml_safety::bounded_parsing_options());
  if (!tree) return;
  const auto root = select_xmp_root(*tree);
  if (!root) return;
  const auto properties = top_level_properties(root->rdf, text);
  std::size_t matched = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(properties.size(), 16); ++i)
    for (const auto type : base_xmp_types)
      matched += value_type_matches(properties[i], type) ? 1 : 0;
  if (matched == SIZE_MAX) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto result = vorn::metadata::parse_xmp(bytes);
  // The source scanner must agree with libxml2 on every document libxml2 accepts.
  if (!result && result.error().kind == vorn::metadata::XmpErrorKind::Xml &&
      result.error().xml_kind == vorn::platform::xml::XmlErrorKind::TreeMismatch)
    __builtin_trap();
  if (result) {
    // Touch the summary so that every value is read.
    std::size_t total = 0;
    for (const auto& value : result->creators) total += value.size();
    for (const auto& value : result->title_x_default) total += value.size();
    if (total == SIZE_MAX) return 1;
    // An undefined property of a predefined schema is listed in both sets.
    for (const auto& property : result->invalid_predefined_xmp_properties)
      if (!result->invalid_predefined_xmp_value_types.contains(property + " (undefined)"))
        __builtin_trap();
    // Every recorded number is one of its test enumeration's.
    using vorn::ExtensionSchemaTest;
    using vorn::PdfaPrefixTest;
    using vorn::PdfuaPrefixTest;
    if (!numbers_within(result->extension_schema_failed_tests, ExtensionSchemaTest::UndefinedField,
                        ExtensionSchemaTest::FieldDescription) ||
        !numbers_within(result->identification_prefix_failed_tests, PdfaPrefixTest::Part,
                        PdfaPrefixTest::Corr) ||
        !numbers_within(result->pdfua_identification_prefix_failed_tests, PdfuaPrefixTest::Part,
                        PdfuaPrefixTest::Corr))
      __builtin_trap();
  }
  // The type normalisation on the raw input as a value-type name.
  if (size <= 4096 && vorn::metadata::xmp_type_key(bytes).empty()) __builtin_trap();
  match_base_types(bytes);
  return 0;
}
