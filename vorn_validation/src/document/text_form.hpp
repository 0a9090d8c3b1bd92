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

// Decodes the next code point of UTF-8 text at `pos`, advancing it; an ill-formed sequence
// yields U+FFFD and advances past its maximal subpart.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 encoding of a code point (U+FFFD for a surrogate or an out-of-range value).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace vorn::text_form
