#pragma once

// CFF programs for font tests, laid out from their parts: the Top DICT refers to the charset,
// encoding, CharStrings, Private DICT and (CID-keyed) FDArray and FDSelect by 5-byte offsets,
// so that any part can be written as raw bytes.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::font_embedding::testing {

inline std::string cff_bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text.push_back(static_cast<char>(value));
  return text;
}

// A DICT or charstring integer operand in its 5-byte form (DICT) or 3-byte form (charstring).
inline std::string cff_int(std::int32_t value) {
  std::string text(1, '\x1d');
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>(value >> shift));
  return text;
}
inline std::string charstring_int(std::int16_t value) {
  return std::string{'\x1c', static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

inline std::string cff_index_bytes(const std::vector<std::string>& objects) {
  std::string index;
  index.push_back(static_cast<char>(objects.size() >> 8));
  index.push_back(static_cast<char>(objects.size() & 0xFF));
  if (objects.empty()) return index;
  index.push_back('\x04');
  std::uint32_t offset = 1;
  const auto put = [&](std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) index.push_back(static_cast<char>(value >> shift));
  };
  put(offset);
  for (const auto& object : objects) put(offset += static_cast<std::uint32_t>(object.size()));
  for (const auto& object : objects) index += object;
  return index;
}

struct CffFontDictParts {
  std::string dict;     // raw DICT bytes besides Private (e.g. a FontMatrix)
  std::string private_dict;  // raw Private DICT bytes besides Subrs
  std::vector<std::string> local_subrs;
};

struct CffParts {
  std::vector<std::string> charstrings;  // glyph 0 first
  std::string charset;                   // raw charset data (format byte first)
  std::vector<std::string> strings;      // string ids 391 on
  std::vector<std::string> global_subrs;
  std::string top_dict;                  // raw Top DICT bytes besides the offsets
  std::optional<std::string> encoding;   // raw custom encoding data
  std::optional<int> predefined_encoding;  // 0 Standard, 1 Expert
  std::vector<CffFontDictParts> fonts;    // one for a name-keyed program; the FDArray otherwise
  std::optional<std::string> fd_select;  // raw FDSelect data: the program is CID-keyed
};

inline std::string private_bytes(const CffFontDictParts& font) {
  if (font.local_subrs.empty()) return font.private_dict;
  const std::string subrs_op = cff_int(0) + "\x13";
  const auto size = static_cast<std::int32_t>(font.private_dict.size() + subrs_op.size());
  return font.private_dict + cff_int(size) + "\x13" + cff_index_bytes(font.local_subrs);
}

inline std::string build_cff(const CffParts& parts) {
  const bool cid = parts.fd_select.has_value();
  const std::size_t top_size = [&] {
    std::string probe = parts.top_dict + cff_int(0) + "\x0f" + cff_int(0) + "\x11";
    if (parts.encoding || parts.predefined_encoding) probe += cff_int(0) + "\x10";
    probe += cid ? cff_int(0) + cff_int(0) + cff_int(0) + "\x0c\x1e" + cff_int(0) + "\x0c\x24" +
                       cff_int(0) + "\x0c\x25"
                 : cff_int(0) + cff_int(0) + "\x12";
    return probe.size();
  }();
  const std::string head = cff_bytes({1, 0, 4, 4}) + cff_index_bytes({"F"});
  const std::string top_index_size = cff_index_bytes({std::string(top_size, 'x')});
  std::string after_top = cff_index_bytes(parts.strings) + cff_index_bytes(parts.global_subrs);
  std::size_t at = head.size() + top_index_size.size() + after_top.size();
  const std::size_t charset_at = at;
  after_top += parts.charset;
  at += parts.charset.size();
  const std::size_t encoding_at = at;
  if (parts.encoding) after_top += *parts.encoding, at += parts.encoding->size();
  const std::size_t fd_select_at = at;
  if (cid) after_top += *parts.fd_select, at += parts.fd_select->size();
  const std::size_t charstrings_at = at;
  const std::string charstrings = cff_index_bytes(parts.charstrings);
  after_top += charstrings;
  at += charstrings.size();
  std::vector<std::pair<std::size_t, std::size_t>> privates;
  for (const auto& font : parts.fonts) {
    const std::string bytes = private_bytes(font);
    privates.emplace_back(bytes.size(), at);
    after_top += bytes;
    at += bytes.size();
  }
  const auto private_op = [&](std::size_t i) {
    return cff_int(static_cast<std::int32_t>(privates[i].first)) +
           cff_int(static_cast<std::int32_t>(privates[i].second)) + "\x12";
  };
  const std::size_t fd_array_at = at;
  if (cid) {
    std::vector<std::string> dicts;
    for (std::size_t i = 0; i < parts.fonts.size(); ++i)
      dicts.push_back(parts.fonts[i].dict + private_op(i));
    after_top += cff_index_bytes(dicts);
  }
  std::string top = parts.top_dict + cff_int(static_cast<std::int32_t>(charset_at)) + "\x0f" +
                    cff_int(static_cast<std::int32_t>(charstrings_at)) + "\x11";
  if (parts.encoding || parts.predefined_encoding) {
    const int encoding = parts.encoding ? static_cast<int>(encoding_at) : *parts.predefined_encoding;
    top += cff_int(encoding) + "\x10";
  }
  if (cid) {
    top += cff_int(391) + cff_int(392) + cff_int(0) + "\x0c\x1e" +
           cff_int(static_cast<std::int32_t>(fd_array_at)) + "\x0c\x24" +
           cff_int(static_cast<std::int32_t>(fd_select_at)) + "\x0c\x25";
  } else if (!parts.fonts.empty()) {
    top += private_op(0);
  } else {
    top += cff_int(0) + cff_int(0) + "\x0e";  // a harmless operator in place of Private
  }
  return head + cff_index_bytes({top}) + after_top;
}

}  // namespace vorn::font_embedding::testing
