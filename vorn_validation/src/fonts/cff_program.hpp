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
