#pragma once

#include <cstdint>
#include <optional>

#include "base/object_id.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn {

// The document catalog: its dictionary (borrowed from the loaded document) and the id of the
// trailer's /Root reference.
struct Catalog {
  const platform::PdfDictionary* dictionary = nullptr;
  PdfObjectId object_id;
};

}  // namespace vorn

namespace vorn::catalog {

// The catalog: /Root must be a reference that resolves (within `maximum_depth`) to a dictionary
// whose /Type is, as written, the name Catalog; anything else gives none. Only an exceeded
// reference depth is an error.
PdfResult<std::optional<Catalog>> resolve_catalog(const platform::ReaderDocument& document,
                                                  std::uint64_t maximum_depth);
// The same within the limits' `max_reference_depth`.
inline PdfResult<std::optional<Catalog>> resolve_catalog(const platform::ReaderDocument& document,
                                                         const SafetyLimits& limits) {
  return resolve_catalog(document, limits.max_reference_depth);
}

// The id of the trailer's /Root when it is a reference.
std::optional<PdfObjectId> root_reference_id(const platform::ReaderDocument& document);

}  // namespace vorn::catalog
