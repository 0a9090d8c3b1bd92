#pragma once

// Type 1 programs for font tests: encryption as the Type 1 font format defines it, and a program
// whose private part defines the given glyphs.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::font_embedding::testing {

// Type 1 encryption, the inverse of decryption with the same key.
inline std::string type1_encrypt(std::string_view plain, std::uint16_t key) {
  std::string cipher;
  std::uint32_t r = key;
  for (const char p : plain) {
    const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(p) ^ (r >> 8));
    cipher.push_back(static_cast<char>(c));
    r = ((c + r) * 52845U + 22719U) & 0xFFFFU;
  }
  return cipher;
}

// A charstring "hsbw" with side bearing 50 and width `width` (the 5-byte number form),
// encrypted with four leading bytes.
inline std::string type1_charstring(std::int32_t width) {
  std::string plain = "\x01\x02\x03\x04";
  plain += static_cast<char>(50 + 139);
  plain += '\xff';
  for (int shift = 24; shift >= 0; shift -= 8) plain += static_cast<char>((width >> shift) & 0xFF);
  plain += '\x0d';
  return type1_encrypt(plain, 4330);
}

// A program (clear text, "eexec", binary private part) defining the glyphs (name, width); the
// private part also holds `extra` after the CharStrings entries.
inline std::string type1_program(
    const std::vector<std::pair<std::string, int>>& glyphs,
    const std::string& clear_encoding = "/Encoding StandardEncoding def\n",
    const std::string& extra = "") {
  std::string secret = "dup /Private 8 dict /CharStrings 3 dict dup begin\n";
  for (const auto& [name, width] : glyphs) {
    const std::string charstring = type1_charstring(width);
    secret += "/" + name + " " + std::to_string(charstring.size()) + " RD " + charstring + " ND\n";
  }
  secret += extra + "end\n";
  return "%!PS-AdobeFont-1.0: Test\n" + clear_encoding + "currentfile eexec\n" +
         type1_encrypt("abcd" + secret, 55665);
}

}  // namespace vorn::font_embedding::testing
