/*
 * Checks three language-tag grammars, for the PDF/A-1, PDF/A-2/3 and PDF/UA-1 rules, first on bare
 * strings and then through the dictionary checks. The dictionary checks read /Lang from a
 * dictionary and resolve references against a small reader document. A check returns a RuleFailure
 * when it has a finding and nothing otherwise. Each finding names the dictionary's label and,
 * where one was given, its object id.
 */
#include "document/language.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::language {
namespace {

using platform::PdfDictionary;
using platform::PdfObject;

// One string and whether each grammar accepts it, in the order PDF/A-1, PDF/A-2/3, PDF/UA-1.
struct TagCase {
  std::string text;
  bool pdfa1;
  bool pdfa23;
  bool pdfua1;
};

TEST(LanguageTags, ThreeGrammars) {
  // The empty string passes both PDF/A grammars but not PDF/UA-1. A digit subtag such as 1996
  // passes everywhere but PDF/A-1. A nine-letter subtag fails all three, while eight letters pass.
  const std::vector<TagCase> rows = {{"en-US", true, true, true},
                                     {"de-1996", false, true, true},
                                     {"", true, true, false},
                                     {"en-", false, false, false},
                                     {"-en", false, false, false},
                                     {"en--US", false, false, false},
                                     {"abcdefghi", false, false, false},
                                     {"abcdefgh-x", true, true, true},
                                     {"en_US", false, false, false},
                                     {"e1", false, false, false},
                                     {"12", false, false, false},
                                     {"x-klingon", true, true, true},
                                     {"EN-us", true, true, true},
                                     {"en-abcdefghi", false, false, false},
                                     {"\xc3\xa9n", false, false, false},
                                     {"-", false, false, false}};
  for (const auto& row : rows) {
    EXPECT_EQ(is_language_tag(row.text), row.pdfa1) << row.text;
    EXPECT_EQ(is_language_tag_pdfa23(row.text), row.pdfa23) << row.text;
    EXPECT_EQ(is_language_tag_pdfua1(row.text), row.pdfua1) << row.text;
  }
}

// An indirect reference with generation 0, resolved against the document built in DictionaryCheck.
PdfObject ref(std::uint32_t number) { return PdfObject::reference({number, 0}); }

// Each flag is true where that check is expected to return a finding, not where the tag is valid.
struct CheckCase {
  const char* name;
  std::optional<PdfObject> lang;  // none: no /Lang entry
  // Findings of the PDF/A-1, PDF/A-2/3 and PDF/UA-1 checks.
  bool pdfa1;
  bool pdfa23;
  bool pdfua1;
};

TEST(LanguageTags, DictionaryCheck) {
  // Objects: 2 -> (de-1996), 3 -> 4 -> 3 (a cycle), 5 -> (\xE9) in PDFDocEncoding.
  const auto document =
      platform::ReaderDocument::from_objects({{{2, 0}, PdfObject::string("de-1996")},
                                              {{3, 0}, ref(4)},
                                              {{4, 0}, ref(3)},
                                              {{5, 0}, PdfObject::string("\xe9")}},
                                             {});
  // Values that are no string, or that lead nowhere (a missing object, a reference cycle, no
  // entry), give no finding under any check. The UTF-16 string with a byte order mark passes all
  // three.
  const std::vector<CheckCase> rows = {
      {"Valid", PdfObject::string("en-US"), false, false, false},
      {"Empty", PdfObject::string(""), false, false, true},
      {"DigitsThroughReference", ref(2), true, false, false},
      {"Utf16", PdfObject::string(std::string("\xfe\xff\x00\x65\x00\x6e", 6)), false, false, false},
      {"PdfDocEncodingAboveAscii", ref(5), true, true, true},
      {"Name", PdfObject::name("e_n"), false, false, false},
      {"Number", PdfObject::integer(12), false, false, false},
      {"MissingTarget", ref(99), false, false, false},
      {"Cycle", ref(3), false, false, false},
      {"Absent", std::nullopt, false, false, false},
  };
  // A fresh dictionary for each row, so a /Lang set for one row never reaches the next.
  for (const auto& row : rows) {
    PdfDictionary dictionary;
    if (row.lang) dictionary.set("Lang", *row.lang);
    // Only the PDF/A-1 check is given an object id, and its finding carries that id back. The
    // PDF/UA-1 finding, given none, holds std::nullopt.
    const auto a1 = inspect_dictionary(document, SafetyLimits{}, dictionary, PdfObjectId{9, 0},
                                       "document catalog");
    const auto a23 = inspect_dictionary_pdfa23(document, SafetyLimits{}, dictionary, std::nullopt,
                                               "document catalog");
    const auto ua1 = inspect_dictionary_pdfua1(document, SafetyLimits{}, dictionary, std::nullopt,
                                               "document catalog");
    EXPECT_EQ(a1.has_value(), row.pdfa1) << row.name;
    EXPECT_EQ(a23.has_value(), row.pdfa23) << row.name;
    EXPECT_EQ(ua1.has_value(), row.pdfua1) << row.name;
    if (a1) {
      EXPECT_EQ(*a1,
                (RuleFailure{PdfObjectId{9, 0},
                             "document catalog /Lang is not an RFC 1766 language identifier"}));
    }
    if (ua1) {
      EXPECT_EQ(*ua1,
                (RuleFailure{std::nullopt,
                             "document catalog /Lang is not an RFC 1766 language identifier"}));
    }
  }
}

}  // namespace
}  // namespace vorn::language
