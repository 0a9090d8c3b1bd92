#include "document/internal_error.hpp"

namespace vorn {

PdfError internal_error(std::string_view what) {
  std::string text = "internal error: ";
  text += what;
  return PdfError::parse(InternalFault{std::move(text)});
}

PdfError internal_out_of_memory_error() { return internal_error("out of memory"); }

}  // namespace vorn
