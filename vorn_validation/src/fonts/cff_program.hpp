#pragma once

// Embedded CFF programs (/FontFile3 of subtype Type1C or CIDFontType0C), read once into the glyph
// tables that the glyph, CharSet and CIDSet checks ask for and the pieces that glyph widths need
// (the CharStrings and subroutine INDEXes, each glyph's Font DICT). A program that does not read
// parses to nothing; nothing here is an error.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/error.hpp"
#include "fonts/cff_structures.hpp"
#include "fonts/font_streams.hpp"

namespace vorn::font_embedding {

// A glyph's width as its charstring gives it (glyph units) and the FontMatrix scale that turns
// glyph units into text space.
struct CffGlyphWidth {
  double width = 0;
  double scale = 0.001;
};

struct ParsedCffProgram {
  std::size_t glyph_count = 0;
  bool cid_keyed = false;
  // Per glyph id: its name (name-keyed programs), else none.
  std::vector<std::optional<std::string>> glyph_names;
  // Where two glyphs carry one name, the later glyph wins.
  std::map<std::string, std::uint16_t> glyph_by_name;
  // Per code: the glyph the program's encoding gives, else the glyph of the code's
  // StandardEncoding name.
  std::array<std::optional<std::uint16_t>, 256> glyph_by_byte{};
  // CID-keyed programs: where two glyphs carry one CID, the first glyph wins.
  std::map<std::uint16_t, std::uint16_t> glyph_by_cid;

  // The glyph of a CID: through the charset of a CID-keyed program; a name-keyed program's CIDs
  // are its glyph ids.
  std::optional<std::uint16_t> glyph_for_cid(std::uint16_t cid) const;
  // Every CID the program holds a glyph for, except 0, ascending.
  std::vector<std::uint16_t> cids() const;
  // The width of `glyph` in the program the parse was read from; none when the glyph has no
  // Font DICT with a Private DICT or its charstring gives no width.
  std::optional<CffGlyphWidth> glyph_width(std::string_view program, std::uint16_t glyph) const;

  // What glyph widths read: one entry per Font DICT (a name-keyed program has one).
  struct FontDict {
    bool has_private = false;
    double nominal_width = 0;
    double default_width = 0;
    double scale = 0.001;
    std::optional<CffIndex> local_subrs;
  };
  CffIndex charstrings;
  std::optional<CffIndex> global_subrs;
  std::vector<FontDict> font_dicts;
  // CID-keyed programs: each glyph's Font DICT (none when the FDSelect does not cover it).
  std::vector<std::optional<std::uint8_t>> fd_select;
};

// The program read from `bytes`; none when its header, INDEXes, Top DICT, CharStrings or charset
// cannot be read.
std::optional<ParsedCffProgram> parse_cff_program(std::string_view bytes);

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

// The CFF program of a /FontFile3 stream, decoded and kept once per validation in `streams` and
// parsed at its first use (by the embedding check and the glyph checks alike). Errors: those of
// `FontStreams::bytes`.
PdfResult<std::shared_ptr<const CachedCffProgram>> cff_program(FontStreams& streams,
                                                               const platform::PdfStream& stream);

}  // namespace vorn::font_embedding
