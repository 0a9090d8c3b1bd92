#include "metadata/xmp_checks.hpp"

namespace vorn::metadata {

std::optional<std::string> pending_rdf_grammar_check(const platform::xml::XmlNode&, std::string_view) {
  return std::nullopt;
}

void pending_schema_checks(const platform::xml::XmlNode&, std::string_view, bool, XmpMetadata&) {}

}  // namespace vorn::metadata
