#pragma once

// The predefined CMaps: the 118 CMap resource files the validator carries, and the CMap names
// that ISO 32000-1:2008 Table 118 lists as predefined. The two sets differ.

#include <optional>
#include <string_view>

namespace vorn::predefined_cmaps {

// The complete text of the predefined CMap file named exactly `name` (whole name, byte for byte);
// none for any other name. The text lives as long as the program.
std::optional<std::string_view> get(std::string_view name);

}  // namespace vorn::predefined_cmaps

namespace vorn::font_embedding {

// `name` is one of the 61 CMap names of ISO 32000-1:2008 Table 118 (Identity-H and Identity-V
// included), compared byte for byte with the whole name.
bool is_pdfa_2_3_predefined_cmap(std::string_view name);

}  // namespace vorn::font_embedding
