#include "fonts/cff_program.hpp"

#include <charconv>
#include <cmath>

#include "base/big_endian.hpp"
#include "fonts/font_streams.hpp"

#include "base/utf8.hpp"
#include "platform/font_tables.hpp"

namespace vorn::font_embedding {

const std::optional<ParsedCffProgram>& CachedCffProgram::parsed() const {
  if (parsed_once_) return parsed_;
  parsed_once_ = true;
  const auto font = platform::CffFont::open(*bytes_);
  if (!font) return parsed_;
  const std::uint32_t count = font->glyph_count();
  if (count > 65536) return parsed_;
  ParsedCffProgram program;
  program.glyph_names.resize(count);
  const bool cid_keyed = font->is_cid_keyed();
  for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
    const auto id = static_cast<std::uint16_t>(glyph);
    if (cid_keyed) {
      if (const auto cid = font->glyph_cid(glyph); cid && *cid <= 0xFFFF) {
        program.glyph_by_cid.try_emplace(static_cast<std::uint16_t>(*cid), id);
      }
      continue;
    }
    auto name = font->glyph_name(glyph);
    if (!name || !utf8::is_well_formed(*name)) continue;
    program.glyph_by_name[*name] = id;
    program.glyph_names[glyph] = std::move(name);
  }
  for (int code = 0; code < 256; ++code) {
    if (const auto glyph = font->glyph_for_code(static_cast<std::uint8_t>(code));
        glyph && *glyph < count) {
      program.glyph_by_byte[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(*glyph);
    }
  }
  parsed_ = std::move(program);
  return parsed_;
}

}  // namespace vorn::font_embedding

namespace vorn::font_embedding {
namespace {

// A real operand (byte 30 and its nibbles): the value and the bytes taken.
std::optional<std::pair<double, std::size_t>> cff_real(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    for (const int nibble : {byte >> 4, byte & 0x0F}) {
      if (nibble == 0x0F) {
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) value = 0;
        return std::pair{value, i + 1};
      }
      if (nibble <= 9) text.push_back(static_cast<char>('0' + nibble));
      if (nibble == 0x0A) text.push_back('.');
      if (nibble == 0x0B) text.push_back('E');
      if (nibble == 0x0C) text += "E-";
      if (nibble == 0x0E) text.push_back('-');
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<CffIndex> cff_index(std::string_view program, std::size_t offset) {
  const auto count = big_endian::checked_at(program, offset, 2);
  if (!count) return std::nullopt;
  CffIndex index;
  if (*count == 0) {
    index.end = offset + 2;
    return index;
  }
  const auto off_size = big_endian::checked_at(program, offset + 2, 1);
  if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
  const std::size_t offsets = offset + 3;
  const std::size_t base = offset + 2 + (*count + 1) * *off_size;
  std::uint64_t previous = 0;
  for (std::uint64_t i = 0; i <= *count; ++i) {
    const auto value = big_endian::checked_at(program, offsets + i * *off_size, *off_size);
    if (!value || *value == 0 || *value < previous || base + *value > program.size())
      return std::nullopt;
    if (i > 0) index.objects.emplace_back(base + previous, base + *value);
    previous = *value;
  }
  index.end = base + previous;
  return index;
}

std::map<std::uint16_t, std::vector<double>> cff_dict(std::string_view bytes) {
  std::map<std::uint16_t, std::vector<double>> dict;
  std::vector<double> operands;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto b0 = static_cast<std::uint8_t>(bytes[at]);
    if (b0 == 30) {
      const auto real = cff_real(bytes.substr(at));
      if (!real) break;
      operands.push_back(real->first);
      at += real->second;
      continue;
    }
    if (const auto number = cff_number(bytes.substr(at))) {
      operands.push_back(number->first);
      at += number->second;
      continue;
    }
    std::uint16_t op = b0;
    if (b0 == 12) {
      if (at + 1 >= bytes.size()) break;
      op = static_cast<std::uint16_t>(1200 + static_cast<std::uint8_t>(bytes[at + 1]));
      at += 2;
    } else {
      at += 1;
    }
    dict[op] = std::move(operands);
    operands.clear();
  }
  return dict;
}

std::optional<std::size_t> cff_dict_offset(const std::map<std::uint16_t, std::vector<double>>& dict,
                                           std::uint16_t op) {
  const auto found = dict.find(op);
  if (found == dict.end() || found->second.empty()) return std::nullopt;
  const double value = std::trunc(found->second.front());
  if (!(value >= 0) || value > 1e15) return std::nullopt;
  return static_cast<std::size_t>(value);
}

std::optional<std::uint8_t> cff_fd_select(std::string_view program, std::size_t offset,
                                          std::uint16_t glyph) {
  const auto format = big_endian::checked_at(program, offset, 1);
  if (!format) return std::nullopt;
  if (*format == 0) {
    const auto fd = big_endian::checked_at(program, offset + 1 + glyph, 1);
    return fd ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*fd)) : std::nullopt;
  }
  if (*format != 3) return std::nullopt;
  const auto ranges = big_endian::checked_at(program, offset + 1, 2);
  if (!ranges || *ranges == 0) return std::nullopt;
  for (std::uint64_t j = 0; j < *ranges; ++j) {
    const std::size_t record = offset + 3 + 3 * j;
    const auto first = big_endian::checked_at(program, record, 2);
    const auto fd = big_endian::checked_at(program, record + 2, 1);
    const auto next = big_endian::checked_at(program, record + 3,
                                             2);  // the next range's first glyph, or the sentinel
    if (!first || !fd || !next) return std::nullopt;
    if (*first <= glyph && glyph < *next) return static_cast<std::uint8_t>(*fd);
  }
  return std::nullopt;
}

std::optional<double> cff_charstring_width(std::string_view charstring, double nominal_width,
                                           double default_width) {
  std::vector<double> numbers;
  std::size_t at = 0;
  while (at < charstring.size()) {
    const auto number = cff_number(charstring.substr(at));
    if (!number) break;
    numbers.push_back(number->first);
    at += number->second;
  }
  if (at >= charstring.size()) return std::nullopt;
  const auto op = static_cast<std::uint8_t>(charstring[at]);
  const bool with_width = op == 14 ? numbers.size() == 1 : numbers.size() % 2 == 1;
  return with_width ? nominal_width + numbers.front() : default_width;
}

std::optional<double> cff_cid_glyph_width(std::string_view program, std::uint16_t glyph) {
  const auto names = cff_index(program, 4);
  if (!names) return std::nullopt;
  const auto tops = cff_index(program, names->end);
  if (!tops || tops->objects.empty()) return std::nullopt;
  const auto slice = [&](const std::pair<std::size_t, std::size_t>& range) {
    return program.substr(range.first, range.second - range.first);
  };
  const auto top = cff_dict(slice(tops->objects.front()));
  const auto charstrings_at = cff_dict_offset(top, 17);
  if (!charstrings_at) return std::nullopt;
  const auto charstrings = cff_index(program, *charstrings_at);
  if (!charstrings || glyph >= charstrings->objects.size()) return std::nullopt;
  const auto fd_array_at = cff_dict_offset(top, 1236);
  const auto fd_select_at = cff_dict_offset(top, 1237);
  if (!fd_array_at || !fd_select_at) return std::nullopt;
  const auto fd_array = cff_index(program, *fd_array_at);
  const auto fd = cff_fd_select(program, *fd_select_at, glyph);
  if (!fd_array || !fd || *fd >= fd_array->objects.size()) return std::nullopt;
  const auto font_dict = cff_dict(slice(fd_array->objects[*fd]));
  const auto private_entry = font_dict.find(18);
  if (private_entry == font_dict.end() || private_entry->second.size() < 2) return std::nullopt;
  const double size = std::trunc(private_entry->second[0]);
  const double offset = std::trunc(private_entry->second[1]);
  if (!(size >= 0) || !(offset >= 0) || offset + size > static_cast<double>(program.size()))
    return std::nullopt;
  const auto private_dict =
      cff_dict(program.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
  const auto first_operand = [](const std::map<std::uint16_t, std::vector<double>>& dict,
                                std::uint16_t op) {
    const auto found = dict.find(op);
    return found != dict.end() && !found->second.empty() ? found->second.front() : 0.0;
  };
  const auto width =
      cff_charstring_width(slice(charstrings->objects[glyph]), first_operand(private_dict, 21),
                           first_operand(private_dict, 20));
  if (!width) return std::nullopt;
  const auto matrix = top.find(1207);
  const double scale =
      matrix != top.end() && !matrix->second.empty() ? matrix->second.front() : 0.001;
  return *width * scale * 1000.0;
}

}  // namespace vorn::font_embedding
