#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/validation_profile.hpp"
#include "document/limits.hpp"

namespace vorn {

// The short code ("1b" ... "3u", "ua1"); also the serialised form of the profile.
std::string_view as_str(ValidationProfile profile);
// "PDF/A-1b" ... "PDF/A-3u", "PDF/UA-1".
std::string_view display_name(ValidationProfile profile);
// 1, 2 or 3; nothing for PdfUa1.
std::optional<std::uint8_t> pdfa_part(ValidationProfile profile);
// 'A', 'B' or 'U'; nothing for PdfUa1.
std::optional<char> pdfa_conformance(ValidationProfile profile);
bool is_pdfa_2_or_3(ValidationProfile profile);
bool permits_transparency(ValidationProfile profile);
bool permits_xref_streams(ValidationProfile profile);
// How many rules are implemented for the profile; the report's rules total.
std::uint64_t implemented_check_count(ValidationProfile profile);

// A profile name that names no profile; `input` is the text exactly as given.
struct ParseValidationProfileError {
  std::string input;

  // "unknown validation profile: <input>"
  std::string message() const;
  friend bool operator==(const ParseValidationProfileError&,
                         const ParseValidationProfileError&) = default;
};

// Reads a profile name: surrounding Unicode white space is ignored, "-", "/" and "_" are
// dropped, ASCII letters are compared without case, and an optional "pdfa" (or "pdf" before
// "ua") may precede the short code. "PDF/A-1b", " 1B ", "PDF_A-1_B", "PDF/UA-1" and "ua1" are
// all accepted.
std::expected<ValidationProfile, ParseValidationProfileError> validation_profile_from_str(
    std::string_view text);

enum class ValidationMode : std::uint8_t { Exhaustive, Lazy };

// The caller's options for one call; without a profile the document's declared one is used.
struct ValidationOptions {
  std::optional<ValidationProfile> profile;
  SafetyLimits limits;

  friend bool operator==(const ValidationOptions&, const ValidationOptions&) = default;
};

}  // namespace vorn
