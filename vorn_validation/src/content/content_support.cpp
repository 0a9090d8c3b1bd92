#include "content/content_support.hpp"

#include <optional>

#include "document/object_resolution.hpp"

namespace vorn::content_support {

PdfResult<const platform::PdfDictionary*> inherited_page_resources(const platform::ReaderDocument& document,
                                                                   const platform::PdfDictionary& page,
                                                                   const SafetyLimits& limits) {
  const std::uint64_t max_depth = limits.max_reference_depth;
  auto found = object_resolution::walk_inherited(
      document, page, "Resources", max_depth,
      [&](const platform::PdfObject& value) -> PdfResult<std::optional<const platform::PdfDictionary*>> {
        const auto resolved = object_resolution::resolve_optional(document, value, max_depth);
        if (!resolved) return std::unexpected(resolved.error());
        if (*resolved == nullptr) return std::optional<const platform::PdfDictionary*>(nullptr);
        return std::optional<const platform::PdfDictionary*>((*resolved)->as_dictionary());
      });
  if (!found) return std::unexpected(found.error());
  return found->value_or(nullptr);
}

}  // namespace vorn::content_support
