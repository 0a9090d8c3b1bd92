/*
 * Maps a one-byte character code to a glyph name under one of four predefined simple-font
 * encodings. Each encoding is a constant 256-entry table in an unnamed namespace, so callers reach
 * the tables only through glyph_name, which picks a table by the enum and indexes it by the code.
 * from_pdf_name turns a PDF encoding name into that enum, so a caller first maps the name and then
 * looks up codes; Standard is reached only by passing that enumerator directly. The tables are
 * built at compile time and hold no mutable state, so the lookups can be called in any order.
 */
#include "document/font_encodings.hpp"

#include <array>

namespace vorn::font_encodings {

namespace {

using EncodingTable = std::array<std::string_view, 256>;

// The StandardEncoding, MacRomanEncoding, MacExpertEncoding and WinAnsiEncoding columns of the
// character-set tables for Latin text. WinAnsiEncoding also maps every otherwise unused code from
// 0x7F up to "bullet", 0xA0 to "space" and 0xAD to "hyphen"; MacRomanEncoding maps 0xCA to
// "space". No table names a code below 0x20.
constexpr EncodingTable kStandard = {
    /* 0x00 */ "", "", "", "", "", "", "", "",
    /* 0x08 */ "", "", "", "", "", "", "", "",
    /* 0x10 */ "", "", "", "", "", "", "", "",
    /* 0x18 */ "", "", "", "", "", "", "", "",
    /* 0x20 */ "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    /* 0x28 */ "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    /* 0x30 */ "zero", "one", "two", "three", "four", "five", "six", "seven",
    /* 0x38 */ "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    /* 0x40 */ "at", "A", "B", "C", "D", "E", "F", "G",
    /* 0x48 */ "H", "I", "J", "K", "L", "M", "N", "O",
    /* 0x50 */ "P", "Q", "R", "S", "T", "U", "V", "W",
    /* 0x58 */ "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    /* 0x60 */ "quoteleft", "a", "b", "c", "d", "e", "f", "g",
    /* 0x68 */ "h", "i", "j", "k", "l", "m", "n", "o",
    /* 0x70 */ "p", "q", "r", "s", "t", "u", "v", "w",
    /* 0x78 */ "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "",
    /* 0x80 */ "", "", "", "", "", "", "", "",
    /* 0x88 */ "", "", "", "", "", "", "", "",
    /* 0x90 */ "", "", "", "", "", "", "", "",
    /* 0x98 */ "", "", "", "", "", "", "", "",
    /* 0xA0 */ "", "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section",
    /* 0xA8 */ "currency", "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl",
    /* 0xB0 */ "", "endash", "dagger", "daggerdbl", "periodcentered", "", "paragraph", "bullet",
    /* 0xB8 */ "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand", "", "questiondown",
    /* 0xC0 */ "", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent",
    /* 0xC8 */ "dieresis", "", "ring", "cedilla", "", "hungarumlaut", "ogonek", "caron",
    /* 0xD0 */ "emdash", "", "", "", "", "", "", "",
    /* 0xD8 */ "", "", "", "", "", "", "", "",
    /* 0xE0 */ "", "AE", "", "ordfeminine", "", "", "", "",
    /* 0xE8 */ "Lslash", "Oslash", "OE", "ordmasculine", "", "", "", "",
    /* 0xF0 */ "", "ae", "", "", "", "dotlessi", "", "",
    /* 0xF8 */ "lslash", "oslash", "oe", "germandbls", "", "", "", "",
};

// In the printable ASCII range this table differs from kStandard only at 0x27 ("quotesingle"
// against "quoteright") and 0x60 ("grave" against "quoteleft"). It then fills most of 0x80 to 0xFF
// with accented letters and symbols, leaving a few codes empty (0x7F, 0xAD and 0xB0 among them). A
// glyph name can sit at a different code from table to table: "quoteright" is 0x27 in kStandard
// but 0xD5 here.
constexpr EncodingTable kMacRoman = {
    /* 0x00 */ "", "", "", "", "", "", "", "",
    /* 0x08 */ "", "", "", "", "", "", "", "",
    /* 0x10 */ "", "", "", "", "", "", "", "",
    /* 0x18 */ "", "", "", "", "", "", "", "",
    /* 0x20 */ "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    /* 0x28 */ "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    /* 0x30 */ "zero", "one", "two", "three", "four", "five", "six", "seven",
    /* 0x38 */ "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    /* 0x40 */ "at", "A", "B", "C", "D", "E", "F", "G",
    /* 0x48 */ "H", "I", "J", "K", "L", "M", "N", "O",
    /* 0x50 */ "P", "Q", "R", "S", "T", "U", "V", "W",
    /* 0x58 */ "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    /* 0x60 */ "grave", "a", "b", "c", "d", "e", "f", "g",
    /* 0x68 */ "h", "i", "j", "k", "l", "m", "n", "o",
    /* 0x70 */ "p", "q", "r", "s", "t", "u", "v", "w",
    /* 0x78 */ "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "",
    /* 0x80 */ "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute",
    /* 0x88 */ "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave",
    /* 0x90 */ "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",
    /* 0x98 */ "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis",
    /* 0xA0 */ "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",
    /* 0xA8 */ "registered", "copyright", "trademark", "acute", "dieresis", "", "AE", "Oslash",
    /* 0xB0 */ "", "plusminus", "", "", "yen", "mu", "", "",
    /* 0xB8 */ "", "", "", "ordfeminine", "ordmasculine", "", "ae", "oslash",
    /* 0xC0 */ "questiondown", "exclamdown", "logicalnot", "", "florin", "", "", "guillemotleft",
    /* 0xC8 */ "guillemotright", "ellipsis", "space", "Agrave", "Atilde", "Otilde", "OE", "oe",
    /* 0xD0 */ "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide", "",
    /* 0xD8 */ "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright", "fi", "fl",
    /* 0xE0 */ "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex", "Aacute",
    /* 0xE8 */ "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex",
    /* 0xF0 */ "", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde",
    /* 0xF8 */ "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron",
};

// This table names mostly variant glyphs (small capitals, old-style figures, superiors, inferiors,
// fractions, ligatures) rather than plain letters. Code 0x41, which is "A" in the other three
// tables, is empty here, so glyph_name(MacExpert, 0x41) gives none, while 0x61 gives "Asmall".
// Only a handful of names, such as "space", "comma", "hyphen", "period", "colon" and "semicolon",
// match the ASCII part of the other tables.
constexpr EncodingTable kMacExpert = {
    /* 0x00 */ "", "", "", "", "", "", "", "",
    /* 0x08 */ "", "", "", "", "", "", "", "",
    /* 0x10 */ "", "", "", "", "", "", "", "",
    /* 0x18 */ "", "", "", "", "", "", "", "",
    /* 0x20 */ "space", "exclamsmall", "Hungarumlautsmall", "centoldstyle", "dollaroldstyle", "dollarsuperior", "ampersandsmall", "Acutesmall",
    /* 0x28 */ "parenleftsuperior", "parenrightsuperior", "twodotenleader", "onedotenleader", "comma", "hyphen", "period", "fraction",
    /* 0x30 */ "zerooldstyle", "oneoldstyle", "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle",
    /* 0x38 */ "eightoldstyle", "nineoldstyle", "colon", "semicolon", "", "threequartersemdash", "", "questionsmall",
    /* 0x40 */ "", "", "", "", "Ethsmall", "", "", "onequarter",
    /* 0x48 */ "onehalf", "threequarters", "oneeighth", "threeeighths", "fiveeighths", "seveneighths", "onethird", "twothirds",
    /* 0x50 */ "", "", "", "", "", "", "ff", "fi",
    /* 0x58 */ "fl", "ffi", "ffl", "parenleftinferior", "", "parenrightinferior", "Circumflexsmall", "hypheninferior",
    /* 0x60 */ "Gravesmall", "Asmall", "Bsmall", "Csmall", "Dsmall", "Esmall", "Fsmall", "Gsmall",
    /* 0x68 */ "Hsmall", "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall", "Nsmall", "Osmall",
    /* 0x70 */ "Psmall", "Qsmall", "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall", "Wsmall",
    /* 0x78 */ "Xsmall", "Ysmall", "Zsmall", "colonmonetary", "onefitted", "rupiah", "Tildesmall", "",
    /* 0x80 */ "", "asuperior", "centsuperior", "", "", "", "", "Aacutesmall",
    /* 0x88 */ "Agravesmall", "Acircumflexsmall", "Adieresissmall", "Atildesmall", "Aringsmall", "Ccedillasmall", "Eacutesmall", "Egravesmall",
    /* 0x90 */ "Ecircumflexsmall", "Edieresissmall", "Iacutesmall", "Igravesmall", "Icircumflexsmall", "Idieresissmall", "Ntildesmall", "Oacutesmall",
    /* 0x98 */ "Ogravesmall", "Ocircumflexsmall", "Odieresissmall", "Otildesmall", "Uacutesmall", "Ugravesmall", "Ucircumflexsmall", "Udieresissmall",
    /* 0xA0 */ "", "eightsuperior", "fourinferior", "threeinferior", "sixinferior", "eightinferior", "seveninferior", "Scaronsmall",
    /* 0xA8 */ "", "centinferior", "twoinferior", "", "Dieresissmall", "", "Caronsmall", "osuperior",
    /* 0xB0 */ "fiveinferior", "", "commainferior", "periodinferior", "Yacutesmall", "", "dollarinferior", "",
    /* 0xB8 */ "", "Thornsmall", "", "nineinferior", "zeroinferior", "Zcaronsmall", "AEsmall", "Oslashsmall",
    /* 0xC0 */ "questiondownsmall", "oneinferior", "Lslashsmall", "", "", "", "", "",
    /* 0xC8 */ "", "Cedillasmall", "", "", "", "", "", "OEsmall",
    /* 0xD0 */ "figuredash", "hyphensuperior", "", "", "", "", "exclamdownsmall", "",
    /* 0xD8 */ "Ydieresissmall", "", "onesuperior", "twosuperior", "threesuperior", "foursuperior", "fivesuperior", "sixsuperior",
    /* 0xE0 */ "sevensuperior", "ninesuperior", "zerosuperior", "", "esuperior", "rsuperior", "tsuperior", "",
    /* 0xE8 */ "", "isuperior", "ssuperior", "dsuperior", "", "", "", "",
    /* 0xF0 */ "", "lsuperior", "Ogoneksmall", "Brevesmall", "Macronsmall", "bsuperior", "nsuperior", "msuperior",
    /* 0xF8 */ "commasuperior", "periodsuperior", "Dotaccentsmall", "Ringsmall", "", "", "", "",
};

// This is the only one of the four tables with a name at every code from 0x20 to 0xFF, so
// glyph_name(WinAnsi, c) gives none only for c below 0x20. Because several codes share "bullet",
// and both 0x20 and 0xA0 give "space", going back from a glyph name to a code is not unique in
// this table.
constexpr EncodingTable kWinAnsi = {
    /* 0x00 */ "", "", "", "", "", "", "", "",
    /* 0x08 */ "", "", "", "", "", "", "", "",
    /* 0x10 */ "", "", "", "", "", "", "", "",
    /* 0x18 */ "", "", "", "", "", "", "", "",
    /* 0x20 */ "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    /* 0x28 */ "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    /* 0x30 */ "zero", "one", "two", "three", "four", "five", "six", "seven",
    /* 0x38 */ "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    /* 0x40 */ "at", "A", "B", "C", "D", "E", "F", "G",
    /* 0x48 */ "H", "I", "J", "K", "L", "M", "N", "O",
    /* 0x50 */ "P", "Q", "R", "S", "T", "U", "V", "W",
    /* 0x58 */ "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    /* 0x60 */ "grave", "a", "b", "c", "d", "e", "f", "g",
    /* 0x68 */ "h", "i", "j", "k", "l", "m", "n", "o",
    /* 0x70 */ "p", "q", "r", "s", "t", "u", "v", "w",
    /* 0x78 */ "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "bullet",
    /* 0x80 */ "Euro", "bullet", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    /* 0x88 */ "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", "bullet", "Zcaron", "bullet",
    /* 0x90 */ "bullet", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    /* 0x98 */ "tilde", "trademark", "scaron", "guilsinglright", "oe", "bullet", "zcaron", "Ydieresis",
    /* 0xA0 */ "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    /* 0xA8 */ "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    /* 0xB0 */ "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    /* 0xB8 */ "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
    /* 0xC0 */ "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    /* 0xC8 */ "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    /* 0xD0 */ "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    /* 0xD8 */ "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    /* 0xE0 */ "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    /* 0xE8 */ "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    /* 0xF0 */ "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    /* 0xF8 */ "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};

}  // namespace

// Compares the name byte for byte, so a different case or a trailing space gives none. The three
// names are tried in turn, and any other text falls through to the last line.
std::optional<PredefinedEncoding> from_pdf_name(std::string_view name) {
  if (name == "MacRomanEncoding") return PredefinedEncoding::MacRoman;
  if (name == "MacExpertEncoding") return PredefinedEncoding::MacExpert;
  if (name == "WinAnsiEncoding") return PredefinedEncoding::WinAnsi;
  // Reached for every other name, so a caller cannot tell an unknown encoding name from
  // "StandardEncoding".
  return std::nullopt;
}

// Picks the table for encoding and indexes it directly by code. Because code is a std::uint8_t, it
// is always 0 to 255 and so always within the 256 entries, which is why no range check is needed.
// Example: glyph_name(MacRoman, 0x80) returns "Adieresis", while glyph_name(Standard, 0x80) finds
// an empty entry and returns none.
std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, std::uint8_t code) {
  // Starts as null so that an encoding value the switch does not match is caught below instead of
  // indexing a table that is not there.
  const EncodingTable* table = nullptr;
  switch (encoding) {
    case PredefinedEncoding::Standard: table = &kStandard; break;
    case PredefinedEncoding::MacRoman: table = &kMacRoman; break;
    case PredefinedEncoding::MacExpert: table = &kMacExpert; break;
    case PredefinedEncoding::WinAnsi: table = &kWinAnsi; break;
  }
  // Reached for a value cast from an integer that names no enumerator, such as
  // PredefinedEncoding{7}; it gives none, the same answer as an empty entry.
  if (table == nullptr) return std::nullopt;
  // The view refers to a string literal in a constant table, so it stays valid for the whole run
  // of the program.
  const auto name = (*table)[code];
  // Maps each empty entry to none, so a caller never receives an empty name; for example,
  // glyph_name(WinAnsi, 0x1F) gives none.
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace vorn::font_encodings
