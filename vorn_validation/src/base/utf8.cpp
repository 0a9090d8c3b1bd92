/*
 * Decodes UTF-8 one code point at a time, encodes code points back to UTF-8, and checks whole byte
 * strings. lossy_utf8 loops next_code_point into append_utf8, so each ill-formed subpart becomes
 * one U+FFFD in the output. is_well_formed applies the same lead-byte table and narrowed
 * second-byte bounds without building any value.
 */
#include "base/utf8.hpp"

namespace vorn::utf8 {

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = 0;
  char32_t value = 0;
  // The second-byte range narrows for leads E0, ED, F0 and F4, which rejects overlong forms,
  // surrogates and values above U+10FFFF. For example, E0 9F 80 fails on 9F (below A0), and then
  // 9F and 80 each become their own U+FFFD, giving three in all.
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 to FF as a lead each consume one byte and yield one
    // U+FFFD.
    ++pos;
    return 0xFFFD;
  }
  std::size_t i = pos + 1;
  for (int k = 1; k < length; ++k, ++i) {
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (i >= text.size() || byte(i) < lo || byte(i) > hi) {
      pos = i;  // the maximal subpart ends before the offending byte
      return 0xFFFD;
    }
    // Each continuation byte adds six payload bits: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  pos = i;
  return value;
}

void append_utf8(std::string& out, char32_t c) {
  // Replacing these first means every later branch encodes a value of at most U+10FFFF, so F0 | (c
  // >> 18) stays within F0 to F4.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  // Well-formed input keeps its length; each one-byte replacement grows to three bytes, so the
  // string may still reallocate.
  text.reserve(bytes.size());
  // next_code_point advances at least one byte on every path, so the loop ends.
  for (std::size_t position = 0; position < bytes.size();)
    append_utf8(text, next_code_point(bytes, position));
  return text;
}

bool is_well_formed(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // The length check comes before any later byte is read, so a sequence cut off at the end fails
    // without reading past the input.
    if (n - i < length) return false;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace vorn::utf8
