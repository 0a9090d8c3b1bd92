#pragma once

// UTF-8 decoding and encoding with U+FFFD for every ill-formed sequence.

#include <string>
#include <string_view>

namespace vorn::utf8 {

// Decodes the next code point of UTF-8 text at `pos`, advancing it; an ill-formed sequence
// yields U+FFFD and advances past its maximal subpart.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 encoding of a code point (U+FFFD for a surrogate or an out-of-range value).
void append_utf8(std::string& out, char32_t code_point);

// The text of bytes that should be UTF-8, each ill-formed sequence replaced by U+FFFD (one per
// maximal subpart).
std::string lossy_utf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF. The empty input is well-formed.
bool is_well_formed(std::string_view bytes);

}  // namespace vorn::utf8
