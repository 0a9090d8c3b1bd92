/*
 * Maps each ValidationProfile to fixed facts through one table indexed by the enum's ordinal, and
 * parses profile names back into profiles. Every accessor reads the same kFacts row, so the table
 * order must match the enum ordinals. The parser first normalises the text: it trims Unicode white
 * space, drops separators and lowercases ASCII. It then strips an optional prefix and compares
 * what is left with each profile's short code.
 */
#include "engine/profiles.hpp"

#include "base/utf8.hpp"

namespace vorn {
namespace {

struct ProfileFacts {
  std::string_view code;
  std::string_view display;
  std::uint8_t part;  // 0 for none
  char conformance;   // '\0' for none
  std::uint64_t implemented_rules;
};

// The rows are in enum ordinal order, because facts() indexes by that ordinal. implemented_rules
// is the report's rules total for that profile.
constexpr std::array<ProfileFacts, 9> kFacts = {{
    {"1b", "PDF/A-1b", 1, 'B', 134},
    {"1a", "PDF/A-1a", 1, 'A', 140},
    {"2b", "PDF/A-2b", 2, 'B', 144},
    {"2a", "PDF/A-2a", 2, 'A', 154},
    {"2u", "PDF/A-2u", 2, 'U', 146},
    {"3b", "PDF/A-3b", 3, 'B', 146},
    {"3a", "PDF/A-3a", 3, 'A', 156},
    {"3u", "PDF/A-3u", 3, 'U', 148},
    {"ua1", "PDF/UA-1", 0, '\0', 104},
}};

const ProfileFacts& facts(ValidationProfile profile) {
  return kFacts[static_cast<std::size_t>(profile)];
}

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(utf8::next_code_point(text, next))) break;
    begin = next;
  }
  // Scan forward so that multi-byte sequences are decoded whole; remember where the last
  // non-white code point ends.
  std::size_t end = begin;
  std::size_t pos = begin;
  while (pos < text.size()) {
    const char32_t c = utf8::next_code_point(text, pos);
    if (!is_white_space(c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

std::string_view as_str(ValidationProfile profile) { return facts(profile).code; }

std::string_view display_name(ValidationProfile profile) { return facts(profile).display; }

std::optional<std::uint8_t> pdfa_part(ValidationProfile profile) {
  const std::uint8_t part = facts(profile).part;
  return part == 0 ? std::nullopt : std::optional<std::uint8_t>(part);
}

std::optional<char> pdfa_conformance(ValidationProfile profile) {
  const char level = facts(profile).conformance;
  return level == '\0' ? std::nullopt : std::optional<char>(level);
}

bool is_pdfa_2_or_3(ValidationProfile profile) {
  const std::uint8_t part = facts(profile).part;
  return part == 2 || part == 3;
}

bool permits_transparency(ValidationProfile profile) { return is_pdfa_2_or_3(profile); }

bool permits_xref_streams(ValidationProfile profile) { return is_pdfa_2_or_3(profile); }

std::uint64_t implemented_check_count(ValidationProfile profile) {
  return facts(profile).implemented_rules;
}

std::string ParseValidationProfileError::message() const {
  return "unknown validation profile: " + input;
}

std::expected<ValidationProfile, ParseValidationProfileError> validation_profile_from_str(
    std::string_view text) {
  std::string name;
  // The result is compared byte by byte, and non-ASCII bytes are kept unchanged. For example,
  // "PDF/A-1b" becomes "pdfa1b".
  for (const char c : trim_white_space(text)) {
    if (c == '-' || c == '/' || c == '_') continue;
    name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  std::string_view code = name;
  std::string shortened;
  // The size must be above 4 and the text must start with "pdfua", so "pdfua1" becomes "ua1". A
  // plain "pdfua" becomes "ua" and matches no profile.
  if (code.size() > 4 && code.starts_with("pdfua")) {
    shortened = "ua";
    shortened += code.substr(5);
    code = shortened;
  } else if (code.size() >= 4) {
    if (!code.starts_with("pdfa"))
      return std::unexpected(ParseValidationProfileError{std::string(text)});
    code.remove_prefix(4);
  }
  for (const ValidationProfile profile : kAllValidationProfiles) {
    if (as_str(profile) == code) return profile;
  }
  return std::unexpected(ParseValidationProfileError{std::string(text)});
}

}  // namespace vorn
