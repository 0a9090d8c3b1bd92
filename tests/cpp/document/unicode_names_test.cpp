/*
 * Checks the Unicode-name inspection, which walks the resources of each page and reports font
 * /BaseFont names and Separation or DeviceN colourant names whose bytes are not valid UTF-8. Each
 * test builds a small PDF with PdfBuilder. inspect_file resolves its catalog and page tree, runs
 * inspect, then repeats the run on a load that rereads page objects, and requires both runs to
 * agree. The cases fix which object each finding names, that equal findings collapse, that shared
 * or cyclic objects are walked once, and how the reference-depth limit applies.
 */
#include "document/unicode_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/catalog.hpp"
#include "document/page_tree.hpp"
#include "inspection_fixture.hpp"
#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"

namespace vorn::unicode_names {
namespace {

using fixtures::PdfBuilder;
using testing::load_fixture;

// The cases require is_valid_utf8 to reject overlong forms, surrogates, code points above
// U+10FFFF, truncated sequences, stray continuation bytes and five-byte forms, and to accept the
// empty string.
TEST(Utf8, WellFormedSequences) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases{{"", true},
                                {"Helvetica", true},
                                {"\xC3\xA9", true},                // é
                                {"\xE9", false},                   // é in Latin-1
                                {"\xC0\x80", false},               // overlong NUL
                                {"\xE0\x80\xAF", false},           // overlong slash
                                {"\xED\xA0\x80", false},           // surrogate
                                {"\xEF\xBF\xBD", true},            // U+FFFD
                                {"\xF0\x9F\x98\x80", true},        // U+1F600
                                {"\xF4\x8F\xBF\xBF", true},        // U+10FFFF
                                {"\xF4\x90\x80\x80", false},       // above U+10FFFF
                                {"\xE2\x82", false},               // truncated
                                {"a\x80z", false},                 // stray continuation byte
                                {"\xF8\x88\x80\x80\x80", false}};  // five-byte form
  // PrintToString shows the bytes escaped when a case fails, since many of them are not printable.
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

// Catalog 1, page tree 2 with `kids`, then whatever `write` adds.
template <typename Write>
PdfResult<UnicodeNameSummary> inspect_file(const std::string& kids, Write write,
                                           InspectionNeed need = InspectionNeed::Required,
                                           const SafetyLimits& limits = {},
                                           const std::string& node_resources = "") {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // With node_resources set, the page-tree node carries /Resources, which pages without their own
  // inherit.
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "]" +
                    (node_resources.empty() ? std::string() : " /Resources " + node_resources) +
                    " >>");
  write(pdf);
  // Writes the cross-reference table and a trailer whose /Root is object 1, after every object the
  // write callback added.
  pdf.finish_with_table("/Root 1 0 R");
  // The same lambda runs on both loaded documents, so each goes through identical catalog,
  // page-tree and inspect steps under the same limits and need.
  const auto run = [&](const platform::ReaderDocument& document) -> PdfResult<UnicodeNameSummary> {
    // The depth limit under test also bounds catalog resolution, so a low limit applies before
    // inspect is reached.
    const auto catalog = catalog::resolve_catalog(document, limits.max_reference_depth);
    EXPECT_TRUE(catalog && *catalog);
    // A missing catalog is already recorded as a test failure; returning an empty summary lets the
    // caller's own checks continue.
    if (!catalog || !*catalog) return UnicodeNameSummary{};
    const auto pages = page_tree::collect_pages(document, *(*catalog)->dictionary, limits);
    EXPECT_TRUE(pages);
    // A page-tree error is passed on as the result, so limit tests can compare it with the
    // expected PdfError.
    if (!pages) return std::unexpected(pages.error());
    return inspect(document, *pages, limits, need);
  };
  const auto loaded = load_fixture(pdf.bytes(), limits);
  EXPECT_TRUE(loaded);
  // A load failure is already reported by the EXPECT above; an empty summary keeps the caller
  // going.
  if (!loaded) return UnicodeNameSummary{};
  // held is the result the caller checks; the reread run only has to match it.
  auto held = run(loaded->document);
  // The same with a table that lets go of each page's objects when the page is done and reads
  // them again when asked (memos that knew values by their address would go wrong).
  const auto read_again = run(test_pdf::load_reading_again(pdf.bytes()));
  // Both runs must succeed or fail together: successful runs are compared finding by finding, and
  // failed runs by error message.
  EXPECT_EQ(read_again.has_value(), held.has_value());
  if (held && read_again) {
    EXPECT_EQ(read_again->failures, held->failures);
  } else if (!held && !read_again) {
    EXPECT_EQ(read_again.error().message(), held.error().message());
  }
  // The held result is returned; the reread run only served the agreement checks above.
  return held;
}

// Shorthand for a required inspection under default limits with resources placed on the page-tree
// node.
template <typename Write>
PdfResult<UnicodeNameSummary> inspect_file(const std::string& kids, Write write,
                                           const std::string& node_resources) {
  return inspect_file(kids, write, InspectionNeed::Required, SafetyLimits{}, node_resources);
}

// Builds an expected finding. A nullopt id is used for a page written straight into /Kids, which
// has no object number.
RuleFailure failure(std::optional<PdfObjectId> id, std::string description) {
  return {id, std::move(description)};
}

// The description every bad /BaseFont gives, whichever font object carries it.
const std::string kBadFont = "a font /BaseFont name is not valid UTF-8";

// Ten pages name font 12, yet it yields a single finding under the font's own id, not one per
// page.
TEST(UnicodeNames, FontSharedByTenPagesIsReportedOnce) {
  std::string kids;
  // Builds "20 0 R 21 0 R … 29 0 R ", with a trailing space that the /Kids array tolerates.
  for (int page = 20; page < 30; ++page) kids += std::to_string(page) + " 0 R ";
  const auto write = [](PdfBuilder& pdf) {
    for (int page = 20; page < 30; ++page)
      pdf.object(page, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 12 0 R >> >> >>");
    // #FF is a name escape for the byte 0xFF, which never occurs in well-formed UTF-8.
    pdf.object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Abc#FFdef >>");
  };
  const auto result = inspect_file(kids, write);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->failures, (std::vector<RuleFailure>{failure(PdfObjectId{12, 0}, kBadFont)}));

  // NotApplicable skips the check entirely, so the same bad font gives no finding.
  const auto skipped = inspect_file(kids, write, InspectionNeed::NotApplicable);
  ASSERT_TRUE(skipped);
  EXPECT_TRUE(skipped->failures.empty());
  // Unknown behaves like Required here: the one finding is still reported.
  EXPECT_TRUE(inspect_file(kids, write, InspectionNeed::Unknown)->failures.size() == 1);
}

// CS0's name decodes to C3 28, a lead byte without a continuation, so it fails. CS1's name decodes
// to C3 A9, a valid é. CS3's colourants live in object 7, but its DeviceN array is direct in page
// 3, so the finding names the page. Object 6 is a whole colour space and names itself.
TEST(UnicodeNames, ColourantsAreOwnedByTheNearestIndirectObject) {
  const auto result = inspect_file("3 0 R", [](PdfBuilder& pdf) {
    pdf.object(3,
               "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << "
               "/CS0 [/Separation /Sp#C3#28ot /DeviceCMYK 5 0 R] "
               "/CS1 [/Separation /Caf#C3#A9 /DeviceCMYK 5 0 R] "
               "/CS2 6 0 R /CS3 [/DeviceN 7 0 R /DeviceCMYK 5 0 R] >> >> >>");
    // A tint transform referenced by every colour space here, so each array is complete.
    pdf.object(5, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    pdf.object(6, "[/DeviceN [/Good /Bad#E9 /Also#FF] /DeviceCMYK 5 0 R]");
    pdf.object(7, "[/Cyan /Ma#E9genta]");
  });
  ASSERT_TRUE(result);
  const PdfObjectId page{3, 0};
  // The page's DeviceN finding is expected before its Separation finding, although CS0 precedes
  // CS3 in the dictionary.
  EXPECT_EQ(result->failures,
            (std::vector<RuleFailure>{
                failure(page, "a DeviceN colourant name is not valid UTF-8"),
                failure(page, "a Separation colourant name is not valid UTF-8"),
                // Both bad names of object 6 give the same finding, kept once.
                failure(PdfObjectId{6, 0}, "a DeviceN colourant name is not valid UTF-8"),
            }));
}

// Font 10's /BaseFont is a reference to a name object, and the finding names font 10, not object
// 12. Font 11's /BaseFont is a string whose bytes are not UTF-8, yet it gives no finding. Font
// 13's /Type is itself a reference to /Font, and its bad name is still reported.
TEST(UnicodeNames, BaseFontReferencesAreFollowedAndStringsIgnored) {
  const auto result = inspect_file("3 0 R", [](PdfBuilder& pdf) {
    pdf.object(3,
               "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 10 0 R /F2 11 0 R /F3 13 0 "
               "R >> >> >>");
    pdf.object(10, "<< /Type /Font /BaseFont 12 0 R >>");
    pdf.object(11, "<< /Type /Font /BaseFont (Bad\xE9) >>");
    pdf.object(12, "/Na#E9me");
    pdf.object(13, "<< /Type 14 0 R /BaseFont /Ba#FF >>");
    pdf.object(14, "/Font");
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->failures, (std::vector<RuleFailure>{failure(PdfObjectId{10, 0}, kBadFont),
                                                        failure(PdfObjectId{13, 0}, kBadFont)}));
}

// The first kid is a page written inline in /Kids, so its finding carries no id. Page 3 holds two
// bad direct fonts, A and B. They give the same finding, which is kept once.
TEST(UnicodeNames, DirectPagesComeFirstAndRepeatsAreDropped) {
  const auto result = inspect_file(
      "<< /Type /Page /Resources << /Font << /A << /Type /Font /BaseFont /X#FF >> >> >> >> 3 0 R",
      [](PdfBuilder& pdf) {
        pdf.object(3,
                   "<< /Type /Page /Parent 2 0 R /Resources << /Font << /A << /Type /Font "
                   "/BaseFont /Y#FF >> "
                   "/B << /Type /Font /BaseFont /Z#FF >> >> >> >>");
      });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->failures, (std::vector<RuleFailure>{failure(std::nullopt, kBadFont),
                                                        failure(PdfObjectId{3, 0}, kBadFont)}));
}

// Pages 3 and 4 share resources 5, whose XObject 6 points back to 5 and to itself, and font 7
// names itself. The walk must end, and the font is reported once although both pages reach it.
TEST(UnicodeNames, CyclesInTheResourceGraphAreWalkedOnce) {
  const auto result = inspect_file("3 0 R 4 0 R", [](PdfBuilder& pdf) {
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Resources 5 0 R >>");
    pdf.object(4, "<< /Type /Page /Parent 2 0 R /Resources 5 0 R >>");
    pdf.object(5, "<< /XObject << /X 6 0 R >> >>");
    pdf.object(6, "<< /Resources 5 0 R /Loop 6 0 R /Font << /F 7 0 R >> >>");
    pdf.object(7, "<< /Type /Font /BaseFont /Q#FF /Self 7 0 R >>");
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->failures, (std::vector<RuleFailure>{failure(PdfObjectId{7, 0}, kBadFont)}));
}

// Under a depth limit of 3 the arrays nested in /A make the run fail with
// PdfError::reference_depth(3); a limit of 4 lets the same file pass.
TEST(UnicodeNames, NestingBeyondTheDepthLimit) {
  const auto write = [](PdfBuilder& pdf) {
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /Resources << /A [[[ 1 ]]] >> >>");
  };
  SafetyLimits limits;
  limits.max_reference_depth = 3;
  const auto deep = inspect_file("3 0 R", write, InspectionNeed::Required, limits);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), PdfError::reference_depth(3));
  limits.max_reference_depth = 4;
  EXPECT_TRUE(inspect_file("3 0 R", write, InspectionNeed::Required, limits));
}

TEST(UnicodeNames, LongReferenceChainWithUnlimitedLimits) {
  // A chain of 50000 /Next references runs from page 3's resources to the bad font at object
  // 50010. With the twelve limits all set to kUnlimited, the walk must reach the end and report
  // that font.
  constexpr int kLinks = 50000;
  const auto result = inspect_file(
      "3 0 R",
      [](PdfBuilder& pdf) {
        pdf.object(3, "<< /Type /Page /Parent 2 0 R /Resources << /Next 10 0 R >> >>");
        for (int i = 0; i < kLinks; ++i)
          pdf.object(10 + i, "<< /Next " + std::to_string(11 + i) + " 0 R >>");
        pdf.object(10 + kLinks, "<< /Type /Font /BaseFont /End#FF >>");
      },
      InspectionNeed::Required,
      SafetyLimits{kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited,
                   kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->failures,
            (std::vector<RuleFailure>{
                failure(PdfObjectId{static_cast<std::uint32_t>(10 + kLinks), 0}, kBadFont)}));
}

}  // namespace
}  // namespace vorn::unicode_names

namespace vorn::unicode_names {
namespace {

// Resources held directly by a page-tree node, or by an object every page names, are the
// resources of every page: each page gets the findings of names held there directly, under its
// own identity, while the indirect objects below are still walked once.
TEST(UnicodeNames, SharedResourcesGiveEachPageItsOwnFindings) {
  struct Case {
    const char* name;
    // When empty, the page-tree node gets no /Resources, and the pages rely on their own.
    std::string node_resources;  // /Resources of the page-tree node, "" for none
    std::string page_resources;  // /Resources of every page, "" for none
  };
  // F1 and the Separation sit directly in this dictionary, so their findings go to each page that
  // uses it. F2 is object 12 and is reported once under its own id.
  const std::string direct =
      "<< /Font << /F1 << /Type /Font /BaseFont /Direct#FF >> /F2 12 0 R >> "
      "/ColorSpace << /CS [/Separation /Sp#E9 /DeviceGray 13 0 R] >> >>";
  // The same resources reach pages 3 to 5 by inheritance from the node, through one shared
  // indirect object 11, or as a copy in each page; all three must give identical findings.
  const std::vector<Case> cases{{"InheritedFromTheNode", direct, ""},
                                {"SharedIndirectDictionary", "", "11 0 R"},
                                {"CopiedIntoEveryPage", "", direct}};
  for (const auto& c : cases) {
    const auto result = inspect_file(
        "3 0 R 4 0 R 5 0 R",
        [&](PdfBuilder& pdf) {
          for (int page = 3; page <= 5; ++page) {
            pdf.object(page, "<< /Type /Page /Parent 2 0 R" +
                                 (c.page_resources.empty() ? std::string()
                                                           : " /Resources " + c.page_resources) +
                                 " >>");
          }
          // Object 11 is written in every case, but only the shared-dictionary case references it.
          pdf.object(11, direct);
          pdf.object(12, "<< /Type /Font /BaseFont /Indirect#FF >>");
          pdf.object(13, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
        },
        c.node_resources);
    ASSERT_TRUE(result) << c.name;
    // For each page, in /Kids order, the Separation finding precedes the font finding; object 12's
    // single finding comes last.
    std::vector<RuleFailure> expected;
    for (std::uint32_t page = 3; page <= 5; ++page) {
      expected.push_back(
          failure(PdfObjectId{page, 0}, "a Separation colourant name is not valid UTF-8"));
      expected.push_back(failure(PdfObjectId{page, 0}, kBadFont));
    }
    expected.push_back(failure(PdfObjectId{12, 0}, kBadFont));
    EXPECT_EQ(result->failures, expected) << c.name;
  }
}

// Each page's objects are let go when the page is done (`inspect_file` runs every case so too):
// a page listed again keeps its findings, and a colourant array let go between pages is not
// taken for another array that may then stand at its address.
TEST(UnicodeNames, PagesLetGoKeepTheirFindings) {
  const std::string bad_font = "/Font << /F1 << /Type /Font /BaseFont /Direct#FF >> >>";
  // devicen(n) gives a /ColorSpace whose DeviceN colourants are object n: object 7 holds a bad
  // name, object 8 only good ones.
  const auto devicen = [](int colourants) {
    return "/ColorSpace << /CS [/DeviceN " + std::to_string(colourants) +
           " 0 R /DeviceCMYK 9 0 R] >>";
  };
  const std::string bad_colourants = "a DeviceN colourant name is not valid UTF-8";
  struct Case {
    const char* name;
    std::string kids;
    std::vector<std::string> pages;  // the resources of pages 3, 4, 5
    std::vector<RuleFailure> expected;
  };
  // Page 3 listed twice still yields one finding. Page 5 reuses array 7 after page 4 used array 8;
  // page 5 must get its own finding, and page 4 listed again still has none.
  const std::vector<Case> cases{
      {"a page listed again",
       "3 0 R 4 0 R 3 0 R",
       {"<< " + bad_font + " >>", "<< >>", "<< >>"},
       {failure(PdfObjectId{3, 0}, kBadFont)}},
      {"colourant arrays met on other pages",
       "3 0 R 4 0 R 5 0 R 4 0 R",
       {"<< " + devicen(7) + " >>", "<< " + devicen(8) + " >>", "<< " + devicen(7) + " >>"},
       {failure(PdfObjectId{3, 0}, bad_colourants), failure(PdfObjectId{5, 0}, bad_colourants)}},
  };
  for (const auto& c : cases) {
    const auto result = inspect_file(c.kids, [&](PdfBuilder& pdf) {
      for (std::uint32_t page = 3; page <= 5; ++page)
        pdf.object(page, "<< /Type /Page /Parent 2 0 R /Resources " + c.pages[page - 3] + " >>");
      // Object 7's first colourant decodes to the lone byte E9, a Latin-1 é that is not UTF-8.
      pdf.object(7, "[/Bad#E9 /Magenta]");
      pdf.object(8, "[/Cyan /Magenta]");
      pdf.object(9, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    });
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->failures, c.expected) << c.name;
  }
}

// Ten thousand pages inherit one resource dictionary of ten thousand direct entries: the
// dictionary's own findings are known after its first walk, so the pages do not walk it again.
TEST(UnicodeNames, ResourcesInheritedByManyPagesAreWalkedOnce) {
  // Every page lacks /Resources, so all 10000 inherit the node's dictionary, where only /Bad is a
  // font with a bad name.
  constexpr int kPages = 10000;
  constexpr int kEntries = 10000;
  std::string resources = "<< /Font << /Bad << /Type /Font /BaseFont /B#FF >>";
  for (int i = 0; i < kEntries; ++i) resources += " /F" + std::to_string(i) + " [1 2]";
  resources += " >> >>";
  std::string kids;
  for (int page = 0; page < kPages; ++page) kids += std::to_string(10 + page) + " 0 R ";
  const auto result = inspect_file(
      kids,
      [&](PdfBuilder& pdf) {
        for (int page = 0; page < kPages; ++page)
          pdf.object(10 + page, "<< /Type /Page /Parent 2 0 R >>");
      },
      resources);
  ASSERT_TRUE(result);
  // Each page must get its own finding, from page 10 first to page 10009 last.
  ASSERT_EQ(result->failures.size(), static_cast<std::size_t>(kPages));
  EXPECT_EQ(result->failures.front(), failure(PdfObjectId{10, 0}, kBadFont));
  EXPECT_EQ(result->failures.back(), failure(PdfObjectId{10 + kPages - 1, 0}, kBadFont));
}

}  // namespace
}  // namespace vorn::unicode_names

namespace vorn::unicode_names {
namespace {

// DeviceN colour spaces sharing one colourant array: each colour space owns its finding; a
// large shared array is read once, however many colour spaces name it.
TEST(UnicodeNames, ColourantArraySharedByManyColourSpaces) {
  struct Case {
    const char* name;
    int colour_spaces;
    int colourants;
  };
  // Case "Few" checks ordering with three colour spaces and three colourants; "Many" uses 10000 of
  // each.
  for (const auto& c : {Case{"Few", 3, 3}, Case{"Many", 10000, 10000}}) {
    std::string spaces = "<<";
    for (int i = 0; i < c.colour_spaces; ++i)
      spaces += " /CS" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R";
    // /Good is a DeviceN over array 6, whose names are all valid, so it must add nothing.
    spaces += " /Good 7 0 R >>";
    // The shared colourant array, object 5, starts with the one bad name.
    std::string names = "[/Bad#E9";
    for (int i = 1; i < c.colourants; ++i) names += " /C" + std::to_string(i);
    names += "]";
    const auto result = inspect_file("3 0 R", [&](PdfBuilder& pdf) {
      pdf.object(3, "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace " + spaces + " >> >>");
      pdf.object(5, names);
      pdf.object(6, "[/Cyan /Magenta]");
      pdf.object(7, "[/DeviceN 6 0 R /DeviceCMYK 8 0 R]");
      pdf.object(8, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
      // Each colour space object is a DeviceN over array 5 with the tint transform in object 8.
      for (int i = 0; i < c.colour_spaces; ++i)
        pdf.object(100 + i, "[/DeviceN 5 0 R /DeviceCMYK 8 0 R]");
    });
    ASSERT_TRUE(result) << c.name;
    std::vector<RuleFailure> expected;
    // Every finding names a colour space object, none names array 5 or the page, and they follow
    // the dictionary's order.
    for (int i = 0; i < c.colour_spaces; ++i)
      expected.push_back(failure(PdfObjectId{static_cast<std::uint32_t>(100 + i), 0},
                                 "a DeviceN colourant name is not valid UTF-8"));
    EXPECT_EQ(result->failures, expected) << c.name;
  }
}

}  // namespace
}  // namespace vorn::unicode_names
