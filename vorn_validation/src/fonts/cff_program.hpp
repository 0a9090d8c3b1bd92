#pragma once

// Embedded CFF programs (/FontFile3 of subtype Type1C or CIDFontType0C), parsed once into the
// glyph tables that the glyph, CharSet and CIDSet checks ask for. A program that does not open
// or has no readable charset parses to nothing; nothing here is an error.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::font_embedding {

struct ParsedCffProgram {
  // Per glyph id: its name (name-keyed programs), else none.
  std::vector<std::optional<std::string>> glyph_names;
  // Where two glyphs carry one name, the later glyph wins.
  std::map<std::string, std::uint16_t> glyph_by_name;
  // Per code: the glyph the program's encoding gives.
  std::array<std::optional<std::uint16_t>, 256> glyph_by_byte{};
  // CID-keyed programs: where two glyphs carry one CID, the first glyph wins.
  std::map<std::uint16_t, std::uint16_t> glyph_by_cid;
};

class CachedCffProgram {
 public:
  explicit CachedCffProgram(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

  const std::optional<ParsedCffProgram>& parsed() const;
  const std::string& bytes() const { return *bytes_; }

 private:
  std::shared_ptr<const std::string> bytes_;
  mutable bool parsed_once_ = false;
  mutable std::optional<ParsedCffProgram> parsed_;
};

}  // namespace vorn::font_embedding

namespace vorn::font_embedding {

// One CFF INDEX: the byte ranges of its objects and the position just past it.
struct CffIndex {
  std::vector<std::pair<std::size_t, std::size_t>> objects;  // [begin, end) in the program
  std::size_t end = 0;
};
std::optional<CffIndex> cff_index(std::string_view program, std::size_t offset);
// A DICT: operator (12 x stored as 1200 + x) to its operands; a later operator replaces.
std::map<std::uint16_t, std::vector<double>> cff_dict(std::string_view bytes);
// The operator's first operand truncated toward zero; none when missing or negative.
std::optional<std::size_t> cff_dict_offset(const std::map<std::uint16_t, std::vector<double>>& dict,
                                           std::uint16_t op);
// The Font DICT index of `glyph` in the FDSelect at `offset` (formats 0 and 3).
std::optional<std::uint8_t> cff_fd_select(std::string_view program, std::size_t offset,
                                          std::uint16_t glyph);
// The width a Type 2 charstring's first operator implies.
std::optional<double> cff_charstring_width(std::string_view charstring, double nominal_width,
                                           double default_width);
// The width of a glyph of a CID-keyed program, in 1/1000 text-space units.
std::optional<double> cff_cid_glyph_width(std::string_view program, std::uint16_t glyph);

}  // namespace vorn::font_embedding
