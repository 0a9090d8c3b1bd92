/*
 * Keeps the glyph names of the Latin character set as one sorted, compile-time array and answers
 * membership by binary search over it. The span accessor hands out that same static array, so
 * callers see the ascending order the search depends on, and no copy is made.
 */
#include "fonts/latin_character_set.hpp"

#include <algorithm>
#include <array>

namespace vorn::font_encodings {
namespace {

// The names of the Latin character set, in ascending byte order: every character that
// StandardEncoding, MacRomanEncoding, WinAnsiEncoding or PDFDocEncoding encodes. All but "minus"
// (PDFDocEncoding only) stand in the predefined tables of the first three
// (document/font_encodings.hpp).
constexpr std::array<std::string_view, 229> kLatinCharacterSet = {
    "A", "AE", "Aacute", "Acircumflex", "Adieresis", "Agrave", "Aring", "Atilde", "B", "C",
    "Ccedilla", "D", "E", "Eacute", "Ecircumflex", "Edieresis", "Egrave", "Eth", "Euro", "F", "G",
    "H", "I", "Iacute", "Icircumflex", "Idieresis", "Igrave", "J", "K", "L", "Lslash", "M", "N",
    "Ntilde", "O", "OE", "Oacute", "Ocircumflex", "Odieresis", "Ograve", "Oslash", "Otilde", "P",
    "Q", "R", "S", "Scaron", "T", "Thorn", "U", "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "V",
    "W", "X", "Y", "Yacute", "Ydieresis", "Z", "Zcaron", "a", "aacute", "acircumflex", "acute",
    "adieresis", "ae", "agrave", "ampersand", "aring", "asciicircum", "asciitilde", "asterisk",
    "at", "atilde", "b", "backslash", "bar", "braceleft", "braceright", "bracketleft",
    "bracketright", "breve", "brokenbar", "bullet", "c", "caron", "ccedilla", "cedilla", "cent",
    "circumflex", "colon", "comma", "copyright", "currency", "d", "dagger", "daggerdbl", "degree",
    "dieresis", "divide", "dollar", "dotaccent", "dotlessi", "e", "eacute", "ecircumflex",
    "edieresis", "egrave", "eight", "ellipsis", "emdash", "endash", "equal", "eth", "exclam",
    "exclamdown", "f", "fi", "five", "fl", "florin", "four", "fraction", "g", "germandbls", "grave",
    "greater", "guillemotleft", "guillemotright", "guilsinglleft", "guilsinglright", "h",
    "hungarumlaut", "hyphen", "i", "iacute", "icircumflex", "idieresis", "igrave", "j", "k", "l",
    "less", "logicalnot", "lslash", "m", "macron", "minus", "mu", "multiply", "n", "nine", "ntilde",
    "numbersign", "o", "oacute", "ocircumflex", "odieresis", "oe", "ogonek", "ograve", "one",
    "onehalf", "onequarter", "onesuperior", "ordfeminine", "ordmasculine", "oslash", "otilde", "p",
    "paragraph", "parenleft", "parenright", "percent", "period", "periodcentered", "perthousand",
    "plus", "plusminus", "q", "question", "questiondown", "quotedbl", "quotedblbase",
    "quotedblleft", "quotedblright", "quoteleft", "quoteright", "quotesinglbase", "quotesingle",
    "r", "registered", "ring", "s", "scaron", "section", "semicolon", "seven", "six", "slash",
    "space", "sterling", "t", "thorn", "three", "threequarters", "threesuperior", "tilde",
    "trademark", "two", "twosuperior", "u", "uacute", "ucircumflex", "udieresis", "ugrave",
    "underscore", "v", "w", "x", "y", "yacute", "ydieresis", "yen", "z", "zcaron", "zero",
};

}  // namespace

// The span views the namespace-scope array itself, so it stays valid for the whole run of the
// program.
std::span<const std::string_view> latin_character_set() { return kLatinCharacterSet; }

// binary_search needs the array sorted by the default string_view ordering, which compares bytes.
// Uppercase names therefore come before all lowercase ones: "Euro" precedes "F", and "a" follows
// "Zcaron". A name added out of place can make lookups fail without any error, because nothing
// here checks the order.
bool is_latin_character_name(std::string_view name) {
  // Only an exact, whole-name match counts, so "aacute" is found but "Aacute " or "AACUTE" is not.
  return std::ranges::binary_search(kLatinCharacterSet, name);
}

}  // namespace vorn::font_encodings
