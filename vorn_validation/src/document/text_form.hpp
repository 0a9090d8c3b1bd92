#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::text_form {

// The quoted form of a UTF-8 text: between double quotes, with \" \\ \t \r \n \0 escapes and
// \u{hex} for every non-printable character or grapheme extender. Ill-formed UTF-8 bytes are
// read as U+FFFD.
std::string quoted_form(std::string_view text);

// "[" + the quoted forms joined by ", " + "]".
std::string list_form(const std::vector<std::string>& items);

// "Some(" + form + ")" or "None".
std::string option_form(const std::optional<std::string>& form);

// "true" / "false".
inline std::string_view boolean(bool value) { return value ? "true" : "false"; }

}  // namespace vorn::text_form
