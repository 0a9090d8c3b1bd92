// Runs a whole validation over arbitrary bytes through the core's entry operations: the
// exhaustive report and the lazy answer. The first byte picks the limits (see
// fuzz_support.hpp); the second picks the profile (none, so that the declared one is used, or
// one of the nine) and the road. An exception that escapes the core or reaches its last guard,
// a crash, a leak or a hang is a fault.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/validation.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  vorn::ValidationOptions options;
  options.limits = vorn::fuzz::limits_for(data[0]);
  // The decode caps stay finite even in the unlimited form (see prepare_fuzz.cpp).
  options.limits.max_decoded_stream_size =
      std::min<std::uint64_t>(options.limits.max_decoded_stream_size, 1u << 25);
  options.limits.max_total_decoded_content_size =
      std::min<std::uint64_t>(options.limits.max_total_decoded_content_size, 1u << 27);
  const std::size_t choice = data[1] % (vorn::kAllValidationProfiles.size() + 1);
  if (choice > 0) options.profile = vorn::kAllValidationProfiles[choice - 1];
  const bool lazy = (data[1] & 0x80) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  const auto guarded = [](const vorn::ValidationError& error) {
    return error.pdf_error() != nullptr && vorn::fuzz::is_internal_error(*error.pdf_error());
  };
  if (lazy) {
    const auto answer = vorn::validation::is_pdf_compliant_bytes(bytes, options);
    if (!answer && guarded(answer.error())) __builtin_trap();
    return 0;
  }
  const auto report = vorn::validation::validate_pdf_bytes(bytes, options);
  if (!report && guarded(report.error())) __builtin_trap();
  return 0;
}
