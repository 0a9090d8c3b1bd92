#include "metadata/xmp_checks.hpp"

namespace vorn::metadata {

void pending_extension_schema_checks(const platform::xml::XmlNode&, std::string_view, bool, XmpMetadata&) {}

std::optional<bool> declared_extension_type_matches(const XmpProperty&, std::string_view,
                                                    const ExtensionTypeDefinitions&) {
  return std::nullopt;
}

}  // namespace vorn::metadata
