/*
 * Prefixes the text, wraps it in an InternalFault and returns it as a parse error.
 */
#include "document/internal_error.hpp"

namespace vorn {

PdfError internal_error(std::string_view what) {
  std::string text = "internal error: ";
  text += what;
  return PdfError::parse(InternalFault{std::move(text)});
}

}  // namespace vorn
