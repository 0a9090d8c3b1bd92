/*
 * Reads the fixed header of an ICC profile into an IccHeader and judges it against the device
 * classes, color spaces and major versions accepted for PDF/A-1 and PDF/A-2. `parse` takes the
 * four-byte signatures at offsets 12 and 16 and the version from bytes 8 and 9. Each of the four
 * conformance checks joins one of two class-and-space tests with a bound on the major version.
 */
#include "document/model.hpp"

#include <algorithm>
#include <array>

#include "document/model_text.hpp"

namespace vorn {
namespace {

// Four header bytes as text, one character per byte with the byte's value as code point.
std::string signature_text(std::span<const std::uint8_t> bytes) {
  return model::signature(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Exact comparison, so "RGB" without its trailing space matches nothing.
bool is_one_of(const std::string& signature, std::initializer_list<std::string_view> choices) {
  return std::ranges::find(choices, std::string_view(signature)) != choices.end();
}

bool is_input_profile(const IccHeader& header) {
  return is_one_of(header.device_class, {"scnr", "mntr", "prtr", "spac"}) &&
         is_one_of(header.color_space, {"RGB ", "Lab ", "CMYK", "GRAY"});
}

bool is_output_intent(const IccHeader& header) {
  return is_one_of(header.device_class, {"prtr", "mntr"}) &&
         is_one_of(header.color_space, {"RGB ", "CMYK", "GRAY"});
}

}  // namespace

std::optional<IccHeader> IccHeader::parse(std::span<const std::uint8_t> profile) {
  // Twenty bytes cover the highest offset read (byte 19); a shorter profile gives nothing instead
  // of being read past its end.
  if (profile.size() < 20) return std::nullopt;
  IccHeader header;
  header.device_class = signature_text(profile.subspan(12, 4));
  header.color_space = signature_text(profile.subspan(16, 4));
  header.version_major = profile[8];
  // Only the high four bits of byte 9 are kept: 0x40 gives minor version 4.
  header.version_minor = static_cast<std::uint8_t>(profile[9] >> 4);
  return header;
}

std::optional<IccHeader> IccHeader::parse(std::string_view profile) {
  return parse(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(profile.data()),
                                             profile.size()));
}

bool IccHeader::conforms_to_pdfa_1_input_profile() const {
  // Below 3 admits major versions 0 to 2; the PDF/A-2 checks below allow up to 4.
  return is_input_profile(*this) && version_major < 3;
}

bool IccHeader::conforms_to_pdfa_2_input_profile() const {
  return is_input_profile(*this) && version_major < 5;
}

bool IccHeader::conforms_to_pdfa_1_output_intent() const {
  return is_output_intent(*this) && version_major < 3;
}

bool IccHeader::conforms_to_pdfa_2_output_intent() const {
  return is_output_intent(*this) && version_major < 5;
}

}  // namespace vorn
