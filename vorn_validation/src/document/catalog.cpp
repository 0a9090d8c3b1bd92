/*
 * Finds the document catalog through the trailer's /Root entry, either as the id of that reference
 * alone or as the dictionary it resolves to, checked to carry /Type Catalog. A malformed shape
 * gives no catalog, and only an error from the resolution step is passed on.
 */
#include "document/catalog.hpp"

#include "document/object_resolution.hpp"

namespace vorn::catalog {

std::optional<PdfObjectId> root_reference_id(const platform::ReaderDocument& document) {
  const platform::PdfObject* root = document.trailer().find("Root");
  return root != nullptr ? root->as_reference() : std::nullopt;
}

PdfResult<std::optional<Catalog>> resolve_catalog(const platform::ReaderDocument& document,
                                                  std::uint64_t maximum_depth) {
  const platform::PdfObject* root = document.trailer().find("Root");
  if (root == nullptr || !root->is_reference()) {
    return std::nullopt;
  }
  const auto resolved = object_resolution::resolve_dictionary(document, *root, maximum_depth);
  if (!resolved) {
    return std::unexpected(resolved.error());
  }
  const platform::PdfDictionary* dictionary = *resolved;
  if (dictionary == nullptr) {
    return std::nullopt;
  }
  const platform::PdfObject* type = dictionary->find("Type");
  if (type == nullptr || type->as_name() == nullptr || *type->as_name() != "Catalog") {
    return std::nullopt;
  }
  // The id is read from /Root itself, so it is the object the trailer names.
  return Catalog{dictionary, *root->as_reference()};
}

}  // namespace vorn::catalog
