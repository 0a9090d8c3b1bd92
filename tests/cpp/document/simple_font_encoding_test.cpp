/*
 * Checks how simple (Type 3) font encodings are read: the predefined code-to-glyph-name tables,
 * which encoding names select a table, the /Encoding entry with its /BaseEncoding and
 * /Differences, the reference-depth limit, and the glyph names a shown string uses. Each reading
 * test builds a small PDF through document_with, whose object 2 is the font under test, and reads
 * it back with encoding_of or type3_glyph_names. Unreadable or unsupported entries are expected to
 * give no base and no names rather than an error. Reference chains past the limit are expected to
 * fail with the depth error.
 */
#include "document/simple_font_encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/font_encodings.hpp"
#include "document/limits.hpp"

#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"

namespace vorn::font_embedding {
namespace {

using font_encodings::PredefinedEncoding;
using platform::PdfObject;

// Minimal catalog with an empty page tree held inline, enough for the file to load as object 1.
constexpr const char* kCatalog = "<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>";

// Object 1 the catalog, 2 the font dictionary under test (its entries given), then `extra`
// objects from 3 on. Objects 90 -> 91 -> 92 form a chain of references to the name
// /WinAnsiEncoding, set over the loaded objects.
platform::ReaderDocument document_with(const std::string& font_entries,
                                       const std::vector<std::string>& extra = {}) {
  fixtures::PdfBuilder pdf;
  pdf.header();
  pdf.add(kCatalog);
  // The caller's entries are spliced into a Type3 font dictionary. As the second object added it
  // becomes object 2, which font_of looks up.
  pdf.add("<< /Type /Font /Subtype /Type3 " + font_entries + " >>");
  for (const auto& body : extra) pdf.add(body);
  const auto loaded = test_pdf::load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  // The loaded objects are copied so the chain can be added without writing it into the bytes.
  // /Encoding 90 0 R then takes two further reference steps to reach the name, which the depth
  // test below relies on.
  std::vector<platform::ReaderDocument::ObjectEntry> objects = loaded.objects();
  objects.push_back({{90, 0}, PdfObject::reference({91, 0})});
  objects.push_back({{91, 0}, PdfObject::reference({92, 0})});
  objects.push_back({{92, 0}, PdfObject::name("WinAnsiEncoding")});
  return platform::ReaderDocument::from_objects(std::move(objects), loaded.trailer());
}

const platform::PdfDictionary& font_of(const platform::ReaderDocument& document) {
  // Dereferences without checks: document_with always puts a dictionary at object 2, so both the
  // find and the as_dictionary results are assumed non-null.
  return *document.find({2, 0})->as_dictionary();
}

SimpleFontEncoding encoding_of(const std::string& font_entries,
                               const std::vector<std::string>& extra = {}) {
  const auto document = document_with(font_entries, extra);
  const auto encoding = simple_font_encoding(document, font_of(document), SafetyLimits{});
  // A failed read is recorded as a test failure with its message. An empty SimpleFontEncoding is
  // then returned, so the caller's comparisons still run and report each mismatch.
  EXPECT_TRUE(encoding) << encoding.error().message();
  return encoding ? *encoding : SimpleFontEncoding{};
}

// Spot-checks single codes in each table; nullopt marks a code the table leaves unnamed, such as
// WinAnsi 0x1F below space or MacRoman 0xF0.
TEST(PredefinedEncodings, TablesNameTheirCodes) {
  struct Case {
    PredefinedEncoding encoding;
    std::uint8_t code;
    std::optional<std::string_view> name;
  };
  const Case cases[] = {
      {PredefinedEncoding::WinAnsi, 0x27, "quotesingle"},
      {PredefinedEncoding::WinAnsi, 0x60, "grave"},
      {PredefinedEncoding::WinAnsi, 0x7F, "bullet"},
      {PredefinedEncoding::WinAnsi, 0x81, "bullet"},
      {PredefinedEncoding::WinAnsi, 0x9D, "bullet"},
      {PredefinedEncoding::WinAnsi, 0x80, "Euro"},
      {PredefinedEncoding::WinAnsi, 0xA0, "space"},
      {PredefinedEncoding::WinAnsi, 0xAD, "hyphen"},
      {PredefinedEncoding::WinAnsi, 0x1F, std::nullopt},
      {PredefinedEncoding::WinAnsi, 0xFF, "ydieresis"},
      {PredefinedEncoding::MacRoman, 0xCA, "space"},
      {PredefinedEncoding::MacRoman, 0xDB, "currency"},
      {PredefinedEncoding::MacRoman, 0xF0, std::nullopt},
      {PredefinedEncoding::MacRoman, 0xAD, std::nullopt},
      {PredefinedEncoding::Standard, 0x27, "quoteright"},
      {PredefinedEncoding::Standard, 0x60, "quoteleft"},
      {PredefinedEncoding::Standard, 0xA0, std::nullopt},
      {PredefinedEncoding::Standard, 0xFB, "germandbls"},
      {PredefinedEncoding::MacExpert, 0x20, "space"},
      {PredefinedEncoding::MacExpert, 0x41, std::nullopt},
      {PredefinedEncoding::MacExpert, 0x61, "Asmall"},
      {PredefinedEncoding::MacExpert, 0xFA, "Dotaccentsmall"},
  };
  for (const auto& c : cases) {
    // The enum and the code are printed as integers so that a failing row can be identified.
    EXPECT_EQ(font_encodings::glyph_name(c.encoding, c.code), c.name)
        << static_cast<int>(c.encoding) << " " << static_cast<int>(c.code);
  }
}

// Counts every named code from 0 to 255 in each table, and checks that none lies below 0x20 and
// that no name is empty. For example, WinAnsi must name 224 codes, and with nothing below 0x20
// that is every code from 0x20 to 0xFF (256 - 32 = 224).
TEST(PredefinedEncodings, TablesNameTheExpectedNumberOfCodesAndNoneBelowSpace) {
  const std::pair<PredefinedEncoding, int> counts[] = {{PredefinedEncoding::Standard, 149},
                                                       {PredefinedEncoding::MacRoman, 208},
                                                       {PredefinedEncoding::MacExpert, 165},
                                                       {PredefinedEncoding::WinAnsi, 224}};
  for (const auto& [encoding, expected] : counts) {
    int named = 0;
    for (int code = 0; code < 256; ++code) {
      const auto name = font_encodings::glyph_name(encoding, static_cast<std::uint8_t>(code));
      if (!name) continue;
      ++named;
      EXPECT_GE(code, 0x20);
      EXPECT_FALSE(name->empty());
    }
    EXPECT_EQ(named, expected) << static_cast<int>(encoding);
  }
}

TEST(PredefinedEncodings, OnlyThreeNamesSelectATable) {
  // Matching is exact: StandardEncoding, a lowercased name and a name with extra letters all give
  // nullopt, so only the three listed names pick a table.
  const std::pair<std::string_view, std::optional<PredefinedEncoding>> cases[] = {
      {"WinAnsiEncoding", PredefinedEncoding::WinAnsi},
      {"MacRomanEncoding", PredefinedEncoding::MacRoman},
      {"MacExpertEncoding", PredefinedEncoding::MacExpert},
      {"StandardEncoding", std::nullopt},
      {"winansiencoding", std::nullopt},
      {"WinAnsiEncodingX", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(font_encodings::from_pdf_name(name), expected) << name;
}

// /Differences rules traced by the cases: a number sets the current code, and each name fills it
// and advances, so [65 /A /B] names 65 and 66. Names before the first number are dropped. -1 /x /y
// loses x and names 0 as y, while 255 /x /y keeps x and drops y. Later entries override earlier
// ones.
TEST(SimpleFontEncodingRead, EncodingEntries) {
  struct Case {
    const char* name;
    std::string entries;
    std::vector<std::string> extra;
    std::optional<PredefinedEncoding> base;
    // (code, glyph name or none)
    std::vector<std::pair<int, std::optional<std::string>>> codes;
  };
  // A bare name gives a base only for WinAnsi, MacRoman or MacExpert. StandardEncoding, a missing
  // target, a stream, an array or a string leave no base and code 65 unnamed. ItemsByReference
  // resolves 3 0 R to 70 and 4 0 R to /f, skips the missing 50 0 R, then names 71 as c.
  const Case cases[] = {
      {"Absent", "", {}, std::nullopt, {{65, std::nullopt}}},
      {"StandardName",
       "/Encoding /StandardEncoding",
       {},
       std::nullopt,
       {{65, std::nullopt}, {0x27, std::nullopt}}},
      {"WinAnsiName",
       "/Encoding /WinAnsiEncoding",
       {},
       PredefinedEncoding::WinAnsi,
       {{0x27, "quotesingle"}, {0x1F, std::nullopt}}},
      {"MacRomanByReference",
       "/Encoding 3 0 R",
       {"/MacRomanEncoding"},
       PredefinedEncoding::MacRoman,
       {{0xCA, "space"}}},
      {"MissingTarget", "/Encoding 50 0 R", {}, std::nullopt, {{65, std::nullopt}}},
      {"NamesBeforeTheFirstCode",
       "/Encoding << /Differences [ /a /b 65 /A /B ] >>",
       {},
       std::nullopt,
       {{65, "A"}, {66, "B"}, {67, std::nullopt}, {0, std::nullopt}}},
      {"LastCode",
       "/Encoding << /Differences [ 255 /x /y ] >>",
       {},
       std::nullopt,
       {{255, "x"}, {0, std::nullopt}}},
      {"NegativeCode",
       "/Encoding << /Differences [ -1 /x /y ] >>",
       {},
       std::nullopt,
       {{0, "y"}, {255, std::nullopt}}},
      {"LaterEntryWins",
       "/Encoding << /Differences [ 32 /space 32 /blank ] >>",
       {},
       std::nullopt,
       {{32, "blank"}}},
      {"OtherItemsSkipped",
       "/Encoding << /Differences [ 32 1.5 (s) [1] << >> true null /a ] >>",
       {},
       std::nullopt,
       {{32, "a"}, {33, std::nullopt}}},
      {"ItemsByReference",
       "/Encoding << /Differences [ 3 0 R 4 0 R 50 0 R /c ] >>",
       {"70", "/f"},
       std::nullopt,
       {{70, "f"}, {71, "c"}}},
      {"DifferencesByReference",
       "/Encoding << /Differences 3 0 R >>",
       {"[ 65 /z ]"},
       std::nullopt,
       {{65, "z"}}},
      {"DifferencesNotAnArray",
       "/Encoding << /Differences /a >>",
       {},
       std::nullopt,
       {{65, std::nullopt}}},
      {"NotdefWinsOverTheBase",
       "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 65 /.notdef ] >>",
       {},
       PredefinedEncoding::WinAnsi,
       {{65, ".notdef"}, {66, "B"}}},
      {"BaseEncodingUnknown",
       "/Encoding << /BaseEncoding /StandardEncoding >>",
       {},
       std::nullopt,
       {{65, std::nullopt}}},
      {"StreamIsNoDictionary",
       "/Encoding 3 0 R",
       {fixtures::stream_body("/BaseEncoding /WinAnsiEncoding", "x")},
       std::nullopt,
       {{65, std::nullopt}}},
      {"Array", "/Encoding [ /WinAnsiEncoding ]", {}, std::nullopt, {{65, std::nullopt}}},
      {"String", "/Encoding (WinAnsiEncoding)", {}, std::nullopt, {{65, std::nullopt}}},
      {"InvalidUtf8Name",
       "/Encoding << /Differences [ 65 /a#FFb ] >>",
       {},
       std::nullopt,
       {{65,
         "a\xEF\xBF\xBD"
         "b"}}},
  };
  for (const auto& c : cases) {
    // Tags each failure with the case name, since all cases share one loop.
    SCOPED_TRACE(c.name);
    const auto encoding = encoding_of(c.entries, c.extra);
    EXPECT_EQ(encoding.base, c.base);
    for (const auto& [code, name] : c.codes) {
      EXPECT_EQ(encoding.glyph_name(static_cast<std::uint8_t>(code)), name) << code;
    }
  }
}

// Each entry reaches the name through 90 -> 91 -> 92, whether as the /Encoding value, as
// /BaseEncoding or as a /Differences item. A limit of 2 must fail with the ReferenceDepth kind and
// a limit of 3 must succeed, so the limit applies the same way in all three places.
TEST(SimpleFontEncodingRead, DeepReferenceChainsAreTheDepthError) {
  const char* entries[] = {"/Encoding 90 0 R", "/Encoding << /BaseEncoding 90 0 R >>",
                           "/Encoding << /Differences [ 65 90 0 R ] >>"};
  SafetyLimits limits;
  limits.max_reference_depth = 2;
  for (const auto* entry : entries) {
    const auto document = document_with(entry);
    const auto encoding = simple_font_encoding(document, font_of(document), limits);
    ASSERT_FALSE(encoding) << entry;
    EXPECT_EQ(encoding.error().kind(), PdfError::Kind::ReferenceDepth);
    limits.max_reference_depth = 3;
    EXPECT_TRUE(simple_font_encoding(document, font_of(document), limits)) << entry;
    // Restored so that the next entry again starts from the failing limit.
    limits.max_reference_depth = 2;
  }
}

// With [65 /b /a 200 /c], code 65 ('A') is b, 66 ('B') is a and 200 (0xC8) is c. The expected
// lists are the distinct names sorted by their bytes, not by code or first use: ABA yields b first
// but expects a, b. Codes without a name add nothing, so xyz and the empty string give empty
// lists.
TEST(Type3GlyphNames, DistinctNamesInByteOrder) {
  const auto document = document_with("/Encoding << /Differences [ 65 /b /a 200 /c ] >>");
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"ABA", {"a", "b"}},
      {"\xC8"
       "A",
       {"b", "c"}},
      {"xyz", {}},
      {"", {}},
  };
  for (const auto& [shown, expected] : cases) {
    const auto names = type3_glyph_names(document, font_of(document), shown, SafetyLimits{});
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, expected) << shown;
  }
}

}  // namespace
}  // namespace vorn::font_embedding
