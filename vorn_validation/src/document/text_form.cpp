/*
 * Renders texts for messages: quoted_form escapes and quotes one UTF-8 text, list_form quotes each
 * item through it, and option_form wraps an already formed text without quoting it.
 */
#include "document/text_form.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "platform/unicode.hpp"

namespace vorn::text_form {

std::string quoted_form(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; each escape adds bytes, so the string can still grow
  // past this.
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8::next_code_point(text, pos);
    switch (c) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    if (!platform::unicode::is_printable(c) || platform::unicode::is_grapheme_extender(c)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      utf8::append_utf8(out, c);
    }
  }
  out.push_back('"');
  return out;
}

std::string list_form(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += quoted_form(items[i]);
  }
  out += "]";
  return out;
}

std::string option_form(const std::optional<std::string>& form) {
  return form ? "Some(" + *form + ")" : "None";
}

}  // namespace vorn::text_form
