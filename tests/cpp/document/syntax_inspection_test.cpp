/*
 * Tests the syntax inspection against small PDF files built in memory. Header facts come from
 * `inspect_header`, and linearization is judged by `first_indirect_dictionary`. Layout flags,
 * stream locations and per-object limit findings come from `inspect`, which takes the loaded
 * document, its raw scan index and the bytes. Raw values are also judged directly through
 * `RawParser`, `judge_raw_value` and `collect_value_findings`. Most fixtures go through
 * `load_fixture`, so the reader's view and the raw scan describe the same bytes.
 */
#include "document/syntax_inspection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/object_limits.hpp"
#include "inspection_fixture.hpp"
#include "pdf_builder.hpp"

namespace vorn::syntax {
namespace {

using fixtures::PdfBuilder;
using testing::load_fixture;
using testing::table_file;

// Object 5, generation 0: most fixtures put the object under test at this number, and findings are
// checked against it.
constexpr PdfObjectId kFive{5, 0};
// Id 0 0, under which findings in trailer values are listed.
constexpr PdfObjectId kTrailer{0, 0};

// ---- header facts ----------------------------------------------------------------------

struct HeaderCase {
  // Used as the gtest parameter name, so it must be a valid identifier and unique among the cases.
  const char* name;
  std::string bytes;
  // Position of the "%PDF-" marker, e.g. 3 when the three bytes "abc" come before it.
  std::uint64_t offset;
  bool valid;
  bool valid_pdfa23;
  // True only for a comment of four bytes above 127: three such bytes or plain ASCII letters give
  // false.
  bool binary_comment;
  // False when the last "%%EOF" is followed by nothing or one line end (LF, CR or CRLF). Two line
  // ends, a space, no marker at all, or a four-byte file give true.
  bool post_eof_data;
};

class HeaderFacts : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderFacts, AreReadFromTheRawBytes) {
  const auto& c = GetParam();
  const auto header = inspect_header(c.bytes, RawScanIndex{}, SafetyLimits{});
  EXPECT_EQ(header.offset, c.offset);
  EXPECT_EQ(header.has_valid_header, c.valid);
  EXPECT_EQ(header.has_valid_pdfa23_header, c.valid_pdfa23);
  EXPECT_EQ(header.has_binary_comment, c.binary_comment);
  EXPECT_EQ(header.has_post_eof_data, c.post_eof_data);
  EXPECT_FALSE(header.is_linearized);
  EXPECT_FALSE(header.last_trailer_id.has_value());
}

// A "%" and four bytes above 127: the binary comment form that sets `has_binary_comment`.
const std::string kBinary = "%\xE2\xE3\xCF\xD3";

// Each case is named after its `name` field; every case but "JunkBeforeHeader" expects offset 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderFacts,
    ::testing::Values(
        HeaderCase{"Pdf17CrLf", "%PDF-1.7\r\n" + kBinary + "\n%%EOF\n", 0, true, true, true, false},
        // Any digits make the PDF/A-1 form; PDF/A-2/3 and PDF/UA-1 want 1.0 to 1.7.
        HeaderCase{"Pdf18", "%PDF-1.8\n" + kBinary + "\n%%EOF", 0, true, false, true, false},
        HeaderCase{"Pdf19", "%PDF-1.9\n" + kBinary + "\n%%EOF", 0, true, false, true, false},
        HeaderCase{"Pdf20", "%PDF-2.0\n%%EOF\r\n", 0, true, false, false, false},
        HeaderCase{"LetterForDigit", "%PDF-1.x\n%%EOF\n", 0, false, false, false, false},
        HeaderCase{"SpaceBeforeEol", "%PDF-1.7 \n" + kBinary + "\n%%EOF\r", 0, false, false, true,
                   false},
        HeaderCase{"JunkBeforeHeader", "abc%PDF-1.4\n" + kBinary + "\n%%EOF\n", 3, false, false,
                   true, false},
        HeaderCase{"ShortBinaryComment", "%PDF-1.4\n%\xE2\xE3\xCF\n%%EOF\n", 0, true, true, false,
                   false},
        HeaderCase{"AsciiComment", "%PDF-1.4\n%abcd\n%%EOF\n", 0, true, true, false, false},
        HeaderCase{"TwoLineFeedsAfterEof", "%PDF-1.4\n%%EOF\n\n", 0, true, true, false, true},
        HeaderCase{"LineFeedCarriageReturnAfterEof", "%PDF-1.4\n%%EOF\n\r", 0, true, true, false,
                   true},
        HeaderCase{"SpaceAfterEof", "%PDF-1.4\n%%EOF ", 0, true, true, false, true},
        HeaderCase{"NoEofMarker", "%PDF-1.4\n", 0, true, true, false, true},
        HeaderCase{"LastEofCounts", "%PDF-1.4\n%%EOF\nxx\n%%EOF\n", 0, true, true, false, false},
        HeaderCase{"NoHeaderAtAll", "hello %%EOF\n", 0, false, false, false, false},
        HeaderCase{"TooShort", "%PDF", 0, false, false, false, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A linearized file: the linearization dictionary comes first and its /L is patched to the
// final size; two cross-reference sections carry different identifiers.
std::string linearized_file(long length_adjustment) {
  PdfBuilder pdf;
  pdf.header("1.7");
  // The ten-zero /L field is a placeholder, so writing the real size later keeps the length of the
  // file and every offset already written.
  pdf.object(1, "<< /Linearized 1 /L 0000000000 /O 3 /N 1 >>");
  pdf.object(2, "<< /Type /Catalog /Pages 3 0 R >>");
  pdf.object(3, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.xref_table();
  pdf.trailer("/Root 2 0 R /ID [<AA01> <AA02>]");
  pdf.startxref();
  pdf.object(4, "<< /Producer (x) >>");
  pdf.xref_table();
  pdf.trailer("/Root 2 0 R /ID [<BB01> <BB02>]");
  pdf.startxref();
  std::string bytes = pdf.bytes();
  // The final size plus the adjustment: a 612-byte file with adjustment -1 gives "611".
  const auto digits = std::to_string(static_cast<long>(bytes.size()) + length_adjustment);
  const auto at = bytes.find("0000000000");
  // Right-aligns the digits inside the placeholder, so "611" turns it into "0000000611" and no
  // byte moves.
  bytes.replace(at + 10 - digits.size(), digits.size(), digits);
  return bytes;
}

TEST(LinearizedHeader, TakesTheFirstAndLastSectionIdentifiers) {
  const auto loaded = load_fixture(linearized_file(0));
  ASSERT_TRUE(loaded);
  // Each xref table with its trailer forms one revision, so the file has two.
  ASSERT_EQ(loaded->raw.revisions.size(), 2u);
  const auto header = inspect_header(loaded->bytes, loaded->raw, SafetyLimits{});
  EXPECT_TRUE(header.is_linearized);
  EXPECT_TRUE(header.has_first_linearized_trailer_id);
  // The id is the bytes of both /ID strings joined: <AA01> and <AA02> give four bytes, taken from
  // the first section.
  EXPECT_EQ(header.first_linearized_trailer_id, std::string("\xAA\x01\xAA\x02"));
  // The last trailer id comes from the second section, whether or not the file counts as
  // linearized.
  EXPECT_EQ(header.last_trailer_id, std::string("\xBB\x01\xBB\x02"));
}

// An /L one byte short of the real size is enough to reject linearization. The first-section id is
// then not kept, but the last trailer id still is.
TEST(LinearizedHeader, LengthOneShortIsNotLinearized) {
  const auto loaded = load_fixture(linearized_file(-1));
  ASSERT_TRUE(loaded);
  const auto header = inspect_header(loaded->bytes, loaded->raw, SafetyLimits{});
  EXPECT_FALSE(header.is_linearized);
  EXPECT_FALSE(header.has_first_linearized_trailer_id);
  EXPECT_FALSE(header.first_linearized_trailer_id.has_value());
  EXPECT_EQ(header.last_trailer_id, std::string("\xBB\x01\xBB\x02"));
}

TEST(LinearizedHeader, DictionaryRules) {
  // Builds one object right after a header line and a comment line, writes the text's own size
  // over "SIZE", and asks whether it is a linearization dictionary.
  const auto with = [](const std::string& dictionary) {
    std::string bytes = "%PDF-1.4\n%comment\n1 0 obj\n" + dictionary + "\nendobj\n";
    const auto size = std::to_string(bytes.size());
    const auto at = bytes.find("SIZE");
    // Four-digit field: a 52-byte text gives "0052". Texts without "SIZE" are left as written.
    if (at != std::string::npos) bytes.replace(at, 4, std::string(4 - size.size(), '0') + size);
    // 9 is the length of "%PDF-1.4\n", the header line every text here begins with.
    return first_indirect_dictionary(bytes, 9);
  };
  EXPECT_TRUE(with("<< /Linearized 1 /L SIZE >>"));
  EXPECT_FALSE(with("<< /Linearized null /L SIZE >>"));
  EXPECT_FALSE(with("<< /L SIZE >>"));
  // /L 0 does not equal the file size, so the dictionary is rejected.
  EXPECT_FALSE(with("<< /Linearized 1 /L 0 >>"));
  // The last of a repeated key counts.
  EXPECT_TRUE(with("<< /Linearized 1 /L 0 /L SIZE >>"));
  EXPECT_FALSE(with("<< /Linearized 1 /L SIZE /L 0 >>"));

  // The first object must start within the first 1024 bytes.
  for (const auto& [comment, linearized] :
       {std::pair<std::size_t, bool>{900, true}, {1100, false}}) {
    // "%PDF-1.4\n%" is 10 bytes, so the object starts at 10 + 900 + 1 = 911 (inside the first 1024
    // bytes) or at 1111 (outside).
    std::string bytes = "%PDF-1.4\n%" + std::string(comment, 'c') +
                        "\n1 0 obj\n<< /Linearized 1 /L SIZEXX >>\nendobj\n";
    const auto size = std::to_string(bytes.size());
    // A six-digit field, because these texts run past 1000 bytes.
    bytes.replace(bytes.find("SIZEXX"), 6, std::string(6 - size.size(), '0') + size);
    EXPECT_EQ(first_indirect_dictionary(bytes, 9), linearized) << comment;
  }
}

// Where "obj" is missing after two digit runs, the search goes on one byte further; a start
// inside a digit run fails like the run's own start.
TEST(LinearizedHeader, SearchResumesAfterAMissingObjKeyword) {
  struct Case {
    const char* name;
    // Holds its own "N G obj" header, so the dictionary follows whatever header the search settles
    // on.
    std::string before;  // between the header line and the linearization object
    bool linearized;
  };
  // 4 << 20 = 4194304 digits, far longer than the 1024-byte window in which the first object must
  // start.
  const std::string long_run(4 << 20, '7');
  const std::vector<Case> cases{
      {"DigitPairWithoutObj", "1 0 1 0 obj", true},
      {"LongerRunsWithoutObj", "11 0 11 0 obj", true},
      {"SecondRunMissingAfterResume", "123 0 x 4 0 obj", false},
      {"NonDigitEndsTheSearch", "x 1 0 obj", false},
      // A run of millions of digits is read once, not once per digit of its first 1024 bytes.
      {"LongRunWithoutObj", long_run + " 0 x 1 0 obj", false},
      {"LongSecondRunWithoutObj", "1 " + long_run + " 1 0 obj", false},
  };
  for (const auto& c : cases) {
    // No "1 0 obj" of its own precedes the dictionary: the only object headers are the ones in
    // `before`.
    std::string bytes = "%PDF-1.4\n" + c.before + "\n<< /Linearized 1 /L SIZEXXXX >>\nendobj\n";
    const auto size = std::to_string(bytes.size());
    // Eight digits, wide enough for the multi-megabyte sizes of the long-run cases.
    bytes.replace(bytes.find("SIZEXXXX"), 8, std::string(8 - size.size(), '0') + size);
    EXPECT_EQ(first_indirect_dictionary(bytes, 9), c.linearized) << c.name;
  }
}

// ---- object layout ---------------------------------------------------------------------

SyntaxSummary inspect_file(const std::string& bytes) {
  // On a failed load the failure is recorded and an empty summary is returned, so the caller's
  // expectations fail instead of crashing.
  const auto loaded = load_fixture(bytes);
  EXPECT_TRUE(loaded);
  if (!loaded) return {};
  return inspect(loaded->document, loaded->raw, loaded->bytes, SafetyLimits{});
}

TEST(ObjectSyntax, WellFormedFileHasNoFinding) {
  // Object 5 is the file's only stream, so it is the only raw stream location expected.
  const auto summary = inspect_file(table_file([](PdfBuilder& pdf) { pdf.stream(5, "", "abc"); }));
  EXPECT_FALSE(summary.has_invalid_indirect_object_syntax);
  EXPECT_FALSE(summary.has_invalid_xref_eol);
  EXPECT_FALSE(summary.has_invalid_xref_subsection_spacing);
  // A default-built summary is the one with no limit finding in any list.
  EXPECT_EQ(summary.object_limits, ObjectLimitsSummary{});
  ASSERT_EQ(summary.raw_stream_locations.size(), 1u);
  EXPECT_TRUE(summary.raw_stream_locations.contains(kFive));
}

// Locations come in the order of the cross-reference entries, which a file may list in any
// order and more than once: they are found by id, ascend, and the last of an id counts.
TEST(ObjectSyntax, RawStreamLocationsAscendAndKeepTheLastOfAnId) {
  // Locations that differ only in `data_start`, so the start shows which of the repeated entries
  // survived.
  const auto at = [](std::uint64_t start) { return RawStreamLocation{start, {}, {}}; };
  // 9 0 is given three times (starts 1, 3, 5), 3 0 once (2) and 3 1 once (4). The result is {3,2},
  // {3,4}, {9,5}: ids ascend by number and then generation, and only the last start of 9 0 is
  // kept.
  const RawStreamLocations locations(
      {{{9, 0}, at(1)}, {{3, 0}, at(2)}, {{9, 0}, at(3)}, {{3, 1}, at(4)}, {{9, 0}, at(5)}});
  std::vector<std::pair<std::uint32_t, std::uint64_t>> seen;
  for (const auto& [id, location] : locations)
    seen.emplace_back(id.object_number, location.data_start);
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{3, 2}, {3, 4}, {9, 5}}));
  ASSERT_NE(locations.find({3, 1}), nullptr);
  EXPECT_EQ(locations.find({3, 1})->data_start, 4u);
  EXPECT_FALSE(locations.contains({4, 0}));
  // A default-built set holds no id.
  EXPECT_FALSE(RawStreamLocations().contains({0, 0}));
}

struct LayoutCase {
  const char* name;
  fixtures::ObjectSpacing spacing;
  // Whether `has_invalid_indirect_object_syntax` is expected.
  bool invalid;
};

class ObjectLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ObjectLayout, SetsTheSyntaxFlag) {
  const auto& c = GetParam();
  const auto summary =
      inspect_file(table_file([&](PdfBuilder& pdf) { pdf.object(5, "<< /A 1 >>", c.spacing); }));
  EXPECT_EQ(summary.has_invalid_indirect_object_syntax, c.invalid);
}

// Takes the five separators in the order of the `ObjectSpacing` fields, so the cases read left to
// right through an object.
fixtures::ObjectSpacing spacing(std::string after_number, std::string after_generation,
                                std::string after_obj, std::string before_endobj,
                                std::string after_endobj) {
  return {std::move(after_number), std::move(after_generation), std::move(after_obj),
          std::move(before_endobj), std::move(after_endobj)};
}

// One space after the number and after the generation, and a single LF or CRLF around "obj" and
// "endobj", are the only layouts accepted here.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectLayout,
    ::testing::Values(LayoutCase{"Regular", spacing(" ", " ", "\n", "\n", "\n"), false},
                      LayoutCase{"CrLf", spacing(" ", " ", "\r\n", "\r\n", "\r\n"), false},
                      LayoutCase{"TwoSpacesAfterNumber", spacing("  ", " ", "\n", "\n", "\n"),
                                 true},
                      LayoutCase{"SpaceAfterObj", spacing(" ", " ", " ", "\n", "\n"), true},
                      LayoutCase{"SpaceBeforeEndobj", spacing(" ", " ", "\n", " ", "\n"), true},
                      LayoutCase{"SpaceAfterEndobj", spacing(" ", " ", "\n", "\n", " "), true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The cross-reference entry of object 5 points at the line end before its header, where the
// raw scan holds no object: the header is read afresh there.
std::string file_with_unindexed_five(const std::string& after_number) {
  PdfBuilder pdf;
  pdf.header("1.4");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // An extra line end that the xref entry of object 5 will point at.
  pdf.raw("\n");
  // The offset of that line end, one byte before the "5" of the header.
  const auto five = pdf.size() - 1;
  // 2147483648 is one above the 32-bit integer maximum, so reading the value afresh must also
  // yield an out-of-range integer.
  pdf.raw("5" + after_number + "0 obj\n<< /A 2147483648 >>\nendobj\n");
  // Entries gathered so far, extended by hand with the entry for object 5.
  auto entries = pdf.pending_entries();
  entries.push_back(fixtures::XrefEntry::in_use(5, five));
  pdf.xref_table(entries);
  // /Size 6 covers object numbers 0 to 5.
  pdf.trailer("/Root 1 0 R /Size 6");
  pdf.startxref();
  return pdf.bytes();
}

TEST(ObjectSyntax, HeaderReadWhereTheScanHoldsNoObject) {
  for (const auto& [after_number, invalid] :
       {std::pair<std::string, bool>{" ", false}, {"  ", true}}) {
    const auto bytes = file_with_unindexed_five(after_number);
    const auto loaded = load_fixture(bytes);
    ASSERT_TRUE(loaded);
    const auto entry =
        std::find_if(loaded->document.xref_entries().begin(), loaded->document.xref_entries().end(),
                     [](const auto& e) { return e.id() == kFive; });
    ASSERT_NE(entry, loaded->document.xref_entries().end());
    // The precondition of the test: the raw scan has no object at the entry's offset, so the
    // inspection must read the header itself.
    ASSERT_FALSE(loaded->raw.object_at(entry->offset()).has_value());
    const auto summary = inspect(loaded->document, loaded->raw, loaded->bytes, SafetyLimits{});
    EXPECT_EQ(summary.has_invalid_indirect_object_syntax, invalid) << '"' << after_number << '"';
    // The integer is found in both cases; the extra space changes only the syntax flag.
    EXPECT_EQ(summary.object_limits.out_of_range_integers, std::vector<PdfObjectId>{kFive});
  }
}

// Object 5 follows the end-of-file marker, and its "endobj" is the last six bytes of the file.
std::string file_ending_in_endobj(std::uint64_t five_offset) {
  PdfBuilder pdf;
  pdf.header("1.4");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  auto entries = pdf.pending_entries();
  entries.push_back(fixtures::XrefEntry::in_use(5, five_offset));
  pdf.xref_table(entries);
  pdf.trailer("/Root 1 0 R /Size 6");
  pdf.startxref();
  // Written after the trailer and "startxref", so the object lies past the end-of-file marker, and
  // nothing follows "endobj".
  pdf.raw("5 0 obj\n<< /A 1 >>\nendobj");
  return pdf.bytes();
}

TEST(ObjectSyntax, EndobjAtTheEndOfTheFile) {
  // Built only to find where "5 0 obj" lands. The second build relies on that position not
  // changing with the entry's offset value.
  const auto probe = file_ending_in_endobj(0);
  const auto bytes = file_ending_in_endobj(probe.rfind("5 0 obj"));
  ASSERT_EQ(bytes.substr(bytes.size() - 6), "endobj");
  const auto summary = inspect_file(bytes);
  // An "endobj" with no line end after it is invalid object syntax, and the object past the marker
  // also counts as post-EOF data.
  EXPECT_TRUE(summary.has_invalid_indirect_object_syntax);
  EXPECT_TRUE(summary.header.has_post_eof_data);
}

// ---- object limits ---------------------------------------------------------------------

struct LimitCase {
  const char* name;
  // The object's whole value, written as it appears between "obj" and "endobj".
  std::string value;
  // Expected entries for object 5 in the nine lists, in declaration order.
  std::vector<int> counts;
  // The PDF reader refuses an object-stream member holding an integer beyond 64 bits, so
  // such a value can only be judged where it is written at an offset.
  bool reader_refuses = false;
};

// Counts how often `id` appears in each of the nine lists, in the same order as
// `LimitCase::counts`.
std::vector<int> counts_for(const ObjectLimitsSummary& s, PdfObjectId id) {
  const auto count = [&](const std::vector<PdfObjectId>& list) {
    return static_cast<int>(std::count(list.begin(), list.end(), id));
  };
  return {count(s.out_of_range_integers),
          count(s.out_of_range_reals),
          count(s.out_of_range_reals_pdfa_2),
          count(s.underflow_reals_pdfa_2),
          count(s.overlong_strings),
          count(s.overlong_strings_pdfa_2),
          count(s.overlong_names),
          count(s.oversized_arrays),
          count(s.oversized_dictionaries)};
}

// Keys /K0 to /K(n-1), each with value 1, or null for /K0 when `one_null` is set: 2 keys with a
// null give "<< /K0 null /K1 1 >>".
std::string dictionary_of(int keys, bool one_null) {
  std::string out = "<<";
  for (int i = 0; i < keys; ++i)
    out += " /K" + std::to_string(i) + (one_null && i == 0 ? " null" : " 1");
  return out + " >>";
}

// `array_of(3)` gives "[ 0 0 0 ]".
std::string array_of(int elements) {
  std::string out = "[";
  for (int i = 0; i < elements; ++i) out += " 0";
  return out + " ]";
}

class ObjectLimits : public ::testing::TestWithParam<LimitCase> {};

// The same value, written at an offset (judged by the raw scan as it reads it, or read again by
// the inspection where the scan did not judge it) and stored in an object stream (reader walk),
// gives the same findings.
TEST_P(ObjectLimits, RawAndReaderWalksAgree) {
  const auto& c = GetParam();
  const std::string file = table_file([&](PdfBuilder& pdf) { pdf.object(5, c.value); });
  // The raw scan reads object 5 at its offset and judges it as it reads.
  const auto plain = inspect_file(file);
  EXPECT_EQ(counts_for(plain.object_limits, kFive), c.counts) << "at an offset";
  {
    // Takes the scan's findings away from object 5, so the inspection must judge its value again
    // from the bytes.
    auto unjudged = load_fixture(file);
    ASSERT_TRUE(unjudged);
    const auto offset = unjudged->bytes.find("5 0 obj");
    auto location = unjudged->raw.object_at(offset);
    // The scan must have judged the object for the removal to test anything.
    ASSERT_TRUE(location && location->findings);
    location->findings.reset();
    // Stores the location back at the same offset, now without findings.
    unjudged->raw.objects.insert(offset, *location, std::nullopt);
    const auto again = inspect(unjudged->document, unjudged->raw, unjudged->bytes, SafetyLimits{});
    EXPECT_EQ(counts_for(again.object_limits, kFive), c.counts) << "judged again";
  }

  PdfBuilder pdf;
  pdf.header("1.5");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // The same value, now the only member of object stream 6, found through a cross-reference
  // stream.
  pdf.object_stream(6, {{5, c.value}});
  pdf.finish_with_xref_stream(7, "/Root 1 0 R");
  const auto loaded = load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  const auto* five = loaded->document.find(kFive);
  // The reader drops the member, so there is nothing to judge in the object stream.
  if (c.reader_refuses) {
    EXPECT_EQ(five, nullptr);
    return;
  }
  ASSERT_NE(five, nullptr);
  const auto packed = inspect(loaded->document, loaded->raw, loaded->bytes, SafetyLimits{});
  EXPECT_EQ(counts_for(packed.object_limits, kFive), c.counts) << "in an object stream";
}

const std::string kHugeReal =
    "350000000000000000000000000000000000000.0";  // 3.5e38, beyond a 32-bit float
const std::string kJustBeyond128Bits = "170141183460469231731687303715884105728";  // 2^127
const std::string kTinyReal = "0." + std::string(39, '0') + "1";                   // 1e-40

// Limits as the cases show them: integers outside [-2147483648, 2147483647]; reals above 32767 in
// size for the first real list (32767.5 is found, -32767.0 is not); strings of 40000 bytes in the
// PDF/A-2 list only and 70000 in both lists; names over 127 bytes; arrays of 8192 elements or
// more; dictionaries of 4096 non-null entries or more.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObjectLimits,
    ::testing::Values(
        LimitCase{"IntegerAboveRange", "[2147483648]", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        LimitCase{"IntegerAtMinimum", "[-2147483648 2147483647]", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        LimitCase{"RealAbovePdfa1Range", "[32767.5 -32767.0]", {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        LimitCase{"RealBeyondFloat", "[" + kHugeReal + "]", {0, 1, 1, 0, 0, 0, 0, 0, 0}},
        LimitCase{"RealUnderflow", "[" + kTinyReal + "]", {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        LimitCase{"RealZero", "[0.0 -0.0]", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        LimitCase{
            "String70000", "[(" + std::string(70000, 'x') + ")]", {0, 0, 0, 0, 1, 1, 0, 0, 0}},
        LimitCase{
            "String40000", "[(" + std::string(40000, 'x') + ")]", {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        LimitCase{"Name127", "[/" + std::string(127, 'n') + "]", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        LimitCase{"Name128", "[/" + std::string(128, 'n') + "]", {0, 0, 0, 0, 0, 0, 1, 0, 0}},
        LimitCase{"Array8191", array_of(8191), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        LimitCase{"Array8192", array_of(8192), {0, 0, 0, 0, 0, 0, 0, 1, 0}},
        LimitCase{"Dictionary4096WithNull", dictionary_of(4096, true), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        LimitCase{"Dictionary4096", dictionary_of(4096, false), {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        LimitCase{"TwoFindingsInOneObject",
                  "<< /A 2147483648 /B [-2147483649] >>",
                  {2, 0, 0, 0, 0, 0, 0, 0, 0}},
        LimitCase{"Integer39Digits",
                  "[1" + std::string(38, '0') + "]",
                  {1, 0, 0, 0, 0, 0, 0, 0, 0},
                  true},
        LimitCase{"NegativeInteger39Digits",
                  "[-1" + std::string(38, '0') + "]",
                  {1, 0, 0, 0, 0, 0, 0, 0, 0},
                  true},
        LimitCase{"Integer39DigitsBeyond128Bits",
                  "[" + kJustBeyond128Bits + "]",
                  {1, 0, 0, 0, 0, 0, 0, 0, 0},
                  true},
        LimitCase{"Integer64BitMaximum", "[9223372036854775807]", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        LimitCase{
            "IntegerBeyond64Bits", "[9223372036854775808]", {1, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        LimitCase{"Integer40Digits",
                  "[1" + std::string(39, '0') + "]",
                  {1, 0, 0, 0, 0, 0, 0, 0, 0},
                  true},
        LimitCase{"NegativeInteger40Digits",
                  "[-1" + std::string(39, '0') + "]",
                  {1, 0, 0, 0, 0, 0, 0, 0, 0},
                  true},
        LimitCase{"Integer100Digits",
                  "<< /N +" + std::string(100, '9') + " >>",
                  {1, 0, 0, 0, 0, 0, 0, 0, 0},
                  true},
        LimitCase{"NegativeInteger100Digits",
                  "<< /N -" + std::string(100, '9') + " >>",
                  {1, 0, 0, 0, 0, 0, 0, 0, 0},
                  true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ObjectLimits, TrailerValuesAreListedUnderObjectZero) {
  PdfBuilder pdf;
  pdf.header("1.4");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // The trailer itself holds a 40000-byte string, long enough for the PDF/A-2 string list but not
  // for the other.
  pdf.finish_with_table("/Root 1 0 R /Comment (" + std::string(40000, 't') + ")");
  const auto summary = inspect_file(pdf.bytes());
  EXPECT_EQ(summary.object_limits.overlong_strings_pdfa_2, std::vector<PdfObjectId>{kTrailer});
  EXPECT_TRUE(summary.object_limits.overlong_strings.empty());
}

// An object whose value the raw parser cannot read (qpdf drops most of them) is judged as
// written: what it read counts, tokens it cannot read are stepped over, a string that never
// closes weighs what it read to the end of the file, and the reading ends where the object's text
// does. Object 6 follows with an out-of-range integer of its own, which no reading of 5 takes.
TEST(ObjectLimits, ValuesThatCannotBeReadAreJudgedAsWritten) {
  struct Case {
    const char* name;
    std::string value;
    std::vector<int> counts;  // of object 5, as `counts_for`
    bool syntax_flag;
  };
  // Nine zeros, one per list in `counts_for` order.
  const std::vector<int> none(9, 0);
  // A single out-of-range integer and nothing else.
  const std::vector<int> one_integer = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  const Case cases[] = {
      {"a sign without digits", "[--1 99999999999999999999]", one_integer, false},
      {"after a dictionary value that cannot be read", "<< /A --1 /B 4294967296 >>",
       one_integer, false},
      {"a value where a key should stand", "<< 4294967296 /B 1 >>", one_integer, false},
      {"a string after a value that cannot be read", "<< /A --1 (x) /B [4294967296] >>",
       one_integer, false},
      {"a container where a key should stand", "<< [4294967296] <41> (x) >>", one_integer,
       false},
      {"a stray delimiter", "[) } 4294967296]", one_integer, false},
      {"a container open at endobj", "<< /A [--1 1", none, false},
      {"a string that never closes", "<< /A --1 /S (" + std::string(40000, '(') + "x",
       {0, 0, 0, 0, 0, 1, 0, 0, 0}, true},
      {"a string of 257 levels, readable", "(" + std::string(256, '(') + std::string(32768, 'x') +
           std::string(257, ')'),
       {0, 0, 0, 0, 0, 1, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    const auto summary = inspect_file(table_file([&](PdfBuilder& pdf) {
      pdf.object(5, c.value);
      // 4294967296 lies outside the 32-bit range. It is filed under object 6, so it never shows in
      // the counts for 5.
      pdf.object(6, "[4294967296]");
    }));
    EXPECT_EQ(counts_for(summary.object_limits, kFive), c.counts) << c.name;
    // Only the string that never closes runs past the object's text, so only that case sets the
    // syntax flag.
    EXPECT_EQ(summary.has_invalid_indirect_object_syntax, c.syntax_flag) << c.name;
  }
}

TEST(ObjectLimits, RawDictionaryIsJudgedByItsEffectiveEntries) {
  // 4096 keys, the first of which is given again as null: 4095 values are not null.
  std::string text = dictionary_of(4096, false);
  // The text ends in " >>", so this puts "/K0 null " just before the closing delimiter, after the
  // other 4096 keys.
  text.insert(text.size() - 2, "/K0 null ");
  // Parses the text from offset 0. The last two arguments are limits, set to `kUnlimited` in the
  // deep-nesting test.
  RawParser parser(text, 0, 256, 1000000);
  const auto findings = judge_raw_value(parser);
  SyntaxSummary summary;
  // Files every finding under object 5 in a fresh summary, so only this text's findings are
  // counted.
  collect_value_findings(findings, kFive, summary);
  EXPECT_TRUE(summary.object_limits.oversized_dictionaries.empty());
}

TEST(ObjectLimits, ValuesOfARepeatedKeyCountOnlyWhenTheyAreTheLast) {
  struct Case {
    const char* text;
    std::size_t out_of_range;  // integers outside the 32-bit range found
  };
  for (const auto& c : {
           // In the third case, /A first holds a dictionary with two out-of-range integers, then
           // is given again as 1, so only /Z counts. In the fourth, the inner /A ends as 2, while
           // 3000000000 and the nested 5000000000 give 2. In the fifth, the count of 0 shows /A#41
           // and /AA are taken as one key, whose last value 1 counts.
           Case{"<< /A 4294967296 /A 1 >>", 0},
           Case{"<< /A 1 /A 4294967296 >>", 1},
           Case{"<< /A << /B 4294967296 /C [4294967296] >> /Z 4294967296 /A 1 >>", 1},
           Case{"[<< /A 4294967296 /A 2 >> 3000000000 << /B << /C 5000000000 >> >>]", 2},
           Case{"<< /A#41 4294967296 /AA 1 >>", 0},
       }) {
    RawParser parser(std::string_view(c.text), 0, 256, 1000);
    const auto findings = judge_raw_value(parser);
    SyntaxSummary summary;
    collect_value_findings(findings, kFive, summary);
    EXPECT_EQ(summary.object_limits.out_of_range_integers.size(), c.out_of_range) << c.text;
  }
}

TEST(ObjectLimits, HexadecimalStringFlags) {
  struct Case {
    std::string text;
    bool odd;
    bool non_hex;
  };
  // "<AB C>" holds three hex digits once the space is passed over, so it is odd; Z and G are not
  // hex digits. The last case shows both flags gathering findings across the strings of one value.
  for (const auto& c : {Case{"<ABCD>", false, false}, Case{"<AB C>", true, false},
                        Case{"<AZ>", false, true}, Case{"[<A> (x) <0G1>]", true, true}}) {
    RawParser parser(c.text, 0, 256, 1000);
    const auto findings = judge_raw_value(parser);
    SyntaxSummary summary;
    collect_value_findings(findings, kFive, summary);
    EXPECT_EQ(summary.has_odd_hex_string, c.odd) << c.text;
    EXPECT_EQ(summary.has_non_hex_character, c.non_hex) << c.text;
  }
}

TEST(ObjectLimits, DeepNestingWithUnlimitedLimitsDoesNotExhaustTheStack) {
  constexpr int kDepth = 300000;
  // 300000 nested arrays around one out-of-range integer; the test expects the judging to finish
  // and still find it.
  const std::string text = std::string(kDepth, '[') + "2147483648" + std::string(kDepth, ']');
  // With no limit, nesting depth cannot stop the reading early.
  RawParser parser(text, 0, kUnlimited, kUnlimited);
  const auto findings = judge_raw_value(parser);
  SyntaxSummary summary;
  collect_value_findings(findings, kFive, summary);
  EXPECT_EQ(summary.object_limits.out_of_range_integers, std::vector<PdfObjectId>{kFive});
}

// ---- hybrid files and cross-reference streams -----------------------------------------

TEST(SyntaxInspection, HybridFileWalksCompressedObjectsThroughTheReader) {
  PdfBuilder pdf;
  pdf.header("1.5");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.object_stream(6, {{5, "<< /Big 4294967296 >>"}});
  // A hybrid file: the xref table is what the reader uses, and the object stream is reached
  // through the extra stream section.
  pdf.finish_hybrid(7, "/Root 1 0 R");
  const auto loaded = load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  // The document reports no xref stream, so the compressed member can only be reached through the
  // reader's objects.
  ASSERT_FALSE(loaded->document.has_xref_stream());
  const auto summary = inspect(loaded->document, loaded->raw, loaded->bytes, SafetyLimits{});
  // Object 5 lives only in the object stream, yet its integer is found, so compressed objects are
  // judged through the reader.
  EXPECT_EQ(summary.object_limits.out_of_range_integers, std::vector<PdfObjectId>{kFive});
  EXPECT_FALSE(summary.has_invalid_indirect_object_syntax);
  EXPECT_FALSE(summary.object_limits.too_many_indirect_objects);
}

}  // namespace
}  // namespace vorn::syntax

namespace vorn::syntax {
namespace {

// Thousands of objects written on one line, none of them at a line start, each holding an
// unclosed hexadecimal string that runs over all the later ones up to the one ">" at the end.
// Every value is read afresh; together the reads stay within one budget, so the inspection
// reads about as many bytes as the file has instead of the square of that.
TEST(ObjectSyntax, OverlappingValuesOfUnindexedObjectsShareOneParseBudget) {
  constexpr int kObjects = 30000;
  PdfBuilder pdf;
  pdf.header("1.4");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  auto entries = pdf.pending_entries();
  std::string line = "%";
  // Each object is written as " N 0 obj [<20", with no "endobj" and no closing ">" of its own.
  for (int number = 3; number < 3 + kObjects; ++number) {
    line += ' ';
    // Taken after the space is added, so each entry points at the first digit of its object
    // number.
    entries.push_back(fixtures::XrefEntry::in_use(number, pdf.size() + line.size()));
    line += std::to_string(number) + " 0 obj [<20";
  }
  // The single ">]" closes only the hex string of the last object, and one "endobj" ends the whole
  // line.
  pdf.raw(line + ">]\nendobj\n");
  pdf.xref_table(entries);
  pdf.trailer("/Root 1 0 R");
  pdf.startxref();
  const auto loaded = load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  // 30000 objects on the line plus objects 1 and 2.
  ASSERT_EQ(loaded->document.xref_entries().size(), static_cast<std::size_t>(kObjects + 2));
  const auto summary = inspect(loaded->document, loaded->raw, loaded->bytes, SafetyLimits{});
  // The layout cannot be valid: no object but the last has an "endobj", and none starts a line.
  EXPECT_TRUE(summary.has_invalid_indirect_object_syntax);
  // The first values read hold the digits and "obj" keywords of the later headers.
  EXPECT_TRUE(summary.has_non_hex_character);
}

}  // namespace
}  // namespace vorn::syntax
