// Runs the whole preparation of a validation over arbitrary bytes: the input-size check, the
// raw scan, the byte repairs, the reader's load attempts over qpdf, the object limit, the
// catalog and page tree, and the document summary; then the file-structure inspections that
// read the result (syntax, stream safety and Unicode names).
// The first byte picks the limits (see fuzz_support.hpp); the second picks the exhaustive or
// the lazy form. An exception that reaches the last guard of the preparation is a fault: the
// target traps on its "internal error: " text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "document/error.hpp"
#include "document/load.hpp"
#include "document/model.hpp"
#include "document/stream_safety.hpp"
#include "document/unicode_names.hpp"
#include "engine/preparation.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  auto limits = vorn::fuzz::limits_for(data[0]);
  // The decode caps stay finite even in the unlimited form: nested filters let a few kilobytes
  // expand to gigabytes, which is what the caps are for and no fault of the code under test.
  limits.max_decoded_stream_size =
      std::min<std::uint64_t>(limits.max_decoded_stream_size, 1u << 25);
  limits.max_total_decoded_content_size =
      std::min<std::uint64_t>(limits.max_total_decoded_content_size, 1u << 27);
  const bool exhaustive = (data[1] & 1) == 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  const auto prepared =
      exhaustive ? vorn::model::prepare_for_validation(bytes, limits)
                 : vorn::model::prepare_for_validation_without_font_summary(bytes, limits);
  if (!prepared) {
    if (vorn::fuzz::is_internal_error(prepared.error())) __builtin_trap();
    // Every error has its text.
    if (prepared.error().message().empty()) __builtin_trap();
    return 0;
  }
  if (prepared->pages && prepared->normalized.page_count != prepared->pages->size())
    __builtin_trap();
  const auto syntax = prepared->with_syntax(bytes, limits);
  (void)vorn::stream_safety::inspect(prepared->document, limits, bytes, syntax, prepared->raw_scan,
                                     prepared->positions);
  if (prepared->pages) {
    (void)vorn::unicode_names::inspect(prepared->document, *prepared->pages, limits,
                                       vorn::InspectionNeed::Required);
  }
  return 0;
}
