#pragma once

// Embedded Type 1 programs (a descriptor's /FontFile): the glyph names of the CharStrings
// dictionary, the advance width of each charstring and the encoding of the clear-text part. The
// program may be PFB segments or plain PostScript; its private part after eexec is decrypted with
// the Type 1 font format's published keys. Every fact is computed on first request and never
// fails: broken data gives empty or partial answers.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vorn::font_embedding {

// The encoding written in a program's clear-text part.
struct Type1ProgramEncoding {
  std::map<std::uint8_t, std::string> names;
  // The program's encoding is StandardEncoding.
  bool standard_base = false;

  // The explicit entry, else the StandardEncoding name when the program uses it.
  std::optional<std::string> glyph_name(std::uint8_t code) const;
};

// The glyphs of a program's CharStrings dictionary: every name defined with a charstring, and
// the advance width (in thousandths of text space, through the program's FontMatrix) of each
// whose charstring sets one with hsbw or sbw.
struct Type1Glyphs {
  std::set<std::string> names;
  std::map<std::string, double> widths;
};
Type1Glyphs type1_glyphs(std::string_view program);

class CachedType1Program {
 public:
  explicit CachedType1Program(std::shared_ptr<const std::string> bytes)
      : bytes_(std::move(bytes)) {}

  const std::set<std::string>& char_names() const;
  // Only the glyphs whose width could be read; see `Type1Glyphs`.
  const std::map<std::string, double>& charstring_widths() const;
  const Type1ProgramEncoding& encoding() const;

 private:
  const Type1Glyphs& glyphs() const;

  std::shared_ptr<const std::string> bytes_;
  mutable std::optional<Type1Glyphs> glyphs_;
  mutable std::optional<Type1ProgramEncoding> encoding_;
};

// The bytes without PFB segment headers (bytes not starting with 0x80 0x01 come back unchanged).
std::string type1_pfb_payload(std::string_view bytes);
// The binary ciphertext of what follows "eexec" (hexadecimal text is turned into bytes).
std::string type1_eexec_ciphertext(std::string_view after_eexec);
// Type 1 decryption with the initial key `key`, dropping the first `skip` plaintext bytes.
std::string type1_decrypt(std::string_view ciphertext, std::uint16_t key, std::size_t skip);
// The longest prefix of white space, digits and "-", trimmed, as a signed decimal number.
std::optional<std::int64_t> parse_ascii_integer(std::string_view bytes);
// The width that the hsbw or sbw command at the start of a decrypted charstring sets, its
// operands read as numbers and divisions; none when another command comes first.
std::optional<double> type1_charstring_width(std::string_view charstring);
// The distinct names of a /CharSet string ("/a/b /c"), ascending; empty for text that is not UTF-8.
std::set<std::string> type1_charset_names(std::string_view charset);

}  // namespace vorn::font_embedding
