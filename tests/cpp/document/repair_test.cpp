#include "document/repair.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "pdf_builder.hpp"

namespace vorn::syntax {
namespace {

using namespace std::string_literals;
using Step = std::function<void(RepairBuffer&)>;

// The bytes after running `step` on `before`. The step gives the same bytes when it reads
// keywords and object headers through the raw scan of `before`.
std::string run_step(const std::string& before, const Step& step) {
  RepairBuffer buffer(before);
  step(buffer);
  EXPECT_EQ(buffer.changed(), buffer.view() != before) << "change flag for: " << before;
  if (const auto scan = scan_raw_index(before, SafetyLimits{})) {
    RepairBuffer scanned(before, &*scan);
    step(scanned);
    EXPECT_EQ(scanned.view(), buffer.view()) << "through the raw scan: " << before;
  }
  return std::string(buffer.view());
}

// "startxref", the offset and "%%EOF" after `body`.
std::string with_startxref(const std::string& body, std::size_t offset) {
  return body + "startxref\n" + std::to_string(offset) + "\n%%EOF\n";
}

struct GoldenCase {
  std::string name;
  std::string before;
  std::string after;
};

void expect_golden(const std::vector<GoldenCase>& cases, const Step& step) {
  for (const auto& c : cases) {
    EXPECT_EQ(run_step(c.before, step), c.after) << c.name;
  }
}

TEST(RepairHeaderSyntax, GoldenBytes) {
  const auto step = [](RepairBuffer& buffer) { repair_header_syntax(buffer); };
  expect_golden(
      {
          {"junk before the header is dropped", "0123456789%PDF-1.4\n1 0 obj\n",
           "%PDF-1.4\n1 0 obj\n"},
          {"letter as major version digit", "%PDF-A.4\n%%EOF\n", "%PDF-1.4\n%%EOF\n"},
          {"trailing blanks end the header line", "%PDF-1.7 \t \n1 0 obj\n",
           "%PDF-1.7\n\t \n1 0 obj\n"},
          {"both at once, after junk", "xx%PDF-B.2  \r\n", "%PDF-1.2\n \r\n"},
          {"no end of line: only the junk goes", "ab%PDF-A.4  ", "%PDF-A.4  "},
          {"other bytes after the version stay", "%PDF-1.4 x\n", "%PDF-1.4 x\n"},
          {"a header line of 8 bytes has no blanks to replace", "%PDF-1.4\n", "%PDF-1.4\n"},
          {"digit major version stays", "%PDF-2.0\n", "%PDF-2.0\n"},
          {"no header: nothing at all", "junk 1.4  \n", "junk 1.4  \n"},
      },
      step);

  RepairBuffer buffer("0123456789%PDF-1.4\n");
  EXPECT_EQ(repair_header_syntax(buffer), 10u);
  RepairBuffer untouched("%PDF-1.4\n");
  EXPECT_EQ(repair_header_syntax(untouched), 0u);
  EXPECT_FALSE(untouched.changed());
}

TEST(RepairOffsetsForHeader, LowersTableOffsetsAndStartxref) {
  const std::string before =
      "%PDF-1.4\n"
      "0000000099 00000 n \n"  // outside a table: left alone
      "xref\n"
      "0 3\n"
      "0000000000 65535 f \n"
      "0000000025 00000 n \n"
      "0000000007 00000 n \n"  // below the amount removed: left alone
      "trailer\n"
      "0000000099 00000 n \n"  // after the table: left alone
      "<< /Size 3 >>\n"
      "startxref\n"
      "00125\n"
      "%%EOF\n";
  const std::string after =
      "%PDF-1.4\n"
      "0000000099 00000 n \n"
      "xref\n"
      "0 3\n"
      "0000000000 65535 f \n"
      "0000000015 00000 n \n"
      "0000000007 00000 n \n"
      "trailer\n"
      "0000000099 00000 n \n"
      "<< /Size 3 >>\n"
      "startxref\n"
      "115\n"
      "%%EOF\n";
  EXPECT_EQ(run_step(before, [](RepairBuffer& b) { repair_offsets_for_header(b, 10); }), after);
  EXPECT_EQ(run_step(before, [](RepairBuffer& b) { repair_offsets_for_header(b, 0); }), before);
  // A startxref value below the amount stays.
  EXPECT_EQ(
      run_step("startxref 5\n%%EOF", [](RepairBuffer& b) { repair_offsets_for_header(b, 10); }),
      "startxref 5\n%%EOF");
}

TEST(RepairStartxrefWhitespace, PointsAtXrefOnlyWithTheSameDigitCount) {
  const auto step = [](RepairBuffer& buffer) { repair_startxref_whitespace(buffer); };
  // "xref" at 98, after an LF at 97.
  const std::string body98 =
      "%PDF-1.4\n%" + std::string(86, 'a') + "\n\nxref\n0 1\ntrailer\n<< >>\n";
  ASSERT_EQ(body98.find("xref"), 98u);
  // "xref" at 100, after an LF at 99.
  const std::string body100 =
      "%PDF-1.4\n%" + std::string(88, 'a') + "\n\nxref\n0 1\ntrailer\n<< >>\n";
  ASSERT_EQ(body100.find("xref"), 100u);
  expect_golden(
      {
          {"97 becomes 98", with_startxref(body98, 97), with_startxref(body98, 98)},
          {"99 would become 100: left alone", with_startxref(body100, 99),
           with_startxref(body100, 99)},
          {"already at xref", with_startxref(body98, 98), with_startxref(body98, 98)},
          {"no white space at the offset", with_startxref(body98, 50), with_startxref(body98, 50)},
          {"offset past the end", with_startxref(body98, 9999), with_startxref(body98, 9999)},
      },
      step);
}

TEST(RepairXrefEntryEols, InsertsTheMissingSpaceAndRewritesStartxref) {
  const std::string before = with_startxref(
      "%PDF-1.4\n"
      "xref\n"
      "0 4\n"
      "0000000000 65535 f\n"    // bare LF
      "0000000009 00000 n\r"    // bare CR
      "0000000019 00000 n\r\n"  // CR LF: already 20 bytes
      "0000000029 00000 n \n"   // SPACE LF: fine
      "trailer\n"
      "<< /Size 4 >>\n",
      8);  // the LF before "xref"
  const std::string after = with_startxref(
      "%PDF-1.4\n"
      "xref\n"
      "0 4\n"
      "0000000000 65535 f \n"
      "0000000009 00000 n \r"
      "0000000019 00000 n\r\n"
      "0000000029 00000 n \n"
      "trailer\n"
      "<< /Size 4 >>\n",
      9);
  EXPECT_EQ(run_step(before, [](RepairBuffer& b) { repair_xref_entry_eols(b); }), after);

  // Nothing to insert: the startxref value is not touched either.
  const std::string fine =
      with_startxref("%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< >>\n", 8);
  EXPECT_EQ(run_step(fine, [](RepairBuffer& b) { repair_xref_entry_eols(b); }), fine);
}

TEST(RepairXrefEntryEols, GrowsAnExistingCopyInPlace) {
  // Junk before the header makes the copy first; the insertions then grow it.
  const std::string table = "xref\n0 2\n0000000000 65535 f\n0000000013 00000 n\ntrailer\n<< >>\n";
  const std::string before = "junk" + with_startxref("%PDF-1.4\n" + table, 13);
  RepairBuffer buffer(before);
  EXPECT_EQ(repair_header_syntax(buffer), 4u);
  repair_offsets_for_header(buffer, 4);
  repair_xref_entry_eols(buffer);
  EXPECT_EQ(
      buffer.view(),
      with_startxref(
          "%PDF-1.4\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< >>\n", 9));
}

TEST(RepairXrefSyntax, GoldenBytes) {
  const auto step = [](RepairBuffer& buffer) { repair_xref_syntax(buffer); };
  const std::string entries3 = "0000000000 65535 f \n0000000009 00000 n \n0000000019 00000 n \n";
  const std::string entries5 =
      "0000000000 65535 f\r\n0000000009 00000 n\r\n0000000019 00000 n\r\n"
      "0000000029 00000 n\r\n0000000039 00000 n\r\n";
  expect_golden(
      {
          {"xref followed by two LFs",
           with_startxref("%PDF-1.4\nxref\n\n0 3\n" + entries3 + "trailer\n<< >>\n", 9),
           with_startxref("%PDF-1.4\nxref \n0 3\n" + entries3 + "trailer\n<< >>\n", 9)},
          {"two spaces between the numbers",
           with_startxref("%PDF-1.4\nxref\n12  3\n" + entries3 + "trailer\n<< >>\n", 9),
           with_startxref("%PDF-1.4\nxref\n12 03\n" + entries3 + "trailer\n<< >>\n", 9)},
          {"a TAB between the numbers",
           with_startxref("%PDF-1.4\nxref\n12\t3\n" + entries3 + "trailer\n<< >>\n", 9),
           with_startxref("%PDF-1.4\nxref\n12 3\n" + entries3 + "trailer\n<< >>\n", 9)},
          {"an empty CR LF line before the header",
           with_startxref("%PDF-1.4\nxref\r\n\r\n0 5\r\n" + entries5 + "trailer\r\n<< >>\r\n", 9),
           with_startxref("%PDF-1.4\nxref\r\n000 5\r\n" + entries5 + "trailer\r\n<< >>\r\n", 9)},
          {"leading blanks of a header",
           with_startxref("%PDF-1.4\nxref\n  0 3\n" + entries3 + "trailer\n<< >>\n", 9),
           with_startxref("%PDF-1.4\nxref\n000 3\n" + entries3 + "trailer\n<< >>\n", 9)},
          {"a trailing space makes the header invalid: the step stops after normalising it",
           with_startxref("%PDF-1.4\nxref\n0  3 \n" + entries3 + "1  2\ntrailer\n<< >>\n", 9),
           with_startxref("%PDF-1.4\nxref\n0 03 \n" + entries3 + "1  2\ntrailer\n<< >>\n", 9)},
      },
      step);
}

TEST(RepairXrefSyntax, FollowsPrevFromATrailerOnTheKeywordLine) {
  // An older table with a bad header at 9, then the newest table whose trailer sits on the
  // keyword's own line and names the older one in /Prev.
  const std::string old_table = "xref\n0  1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\n";
  const std::string head = "%PDF-1.4\n" + old_table;
  const std::string newest = "xref\n1  1\n0000000009 00000 n \ntrailer << /Size 2 /Prev 9 >>\n";
  const std::string before = with_startxref(head + newest, head.size());
  const std::string after = with_startxref(
      "%PDF-1.4\nxref\n0 01\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\n"
      "xref\n1 01\n0000000009 00000 n \ntrailer << /Size 2 /Prev 9 >>\n",
      head.size());
  EXPECT_EQ(run_step(before, [](RepairBuffer& b) { repair_xref_syntax(b); }), after);

  // A /Prev back to the same table ends the walk.
  const std::string loop =
      with_startxref("%PDF-1.4\nxref\n0  1\n0000000000 65535 f \ntrailer << /Prev 9 >>\n", 9);
  EXPECT_EQ(
      run_step(loop, [](RepairBuffer& b) { repair_xref_syntax(b); }),
      with_startxref("%PDF-1.4\nxref\n0 01\n0000000000 65535 f \ntrailer << /Prev 9 >>\n", 9));
}

TEST(RepairXrefOffsets, RewritesTheOffsetOfTheObjectsHeaderLine) {
  // Object 7 is at 9. Object 9 is a stream whose data holds a line that looks like the header of
  // object 7: the walk skips stream data, so that line does not count.
  const std::string objects =
      "%PDF-1.4\n"
      "7 0 obj\n<< /Type /Test >>\nendobj\n"
      "9 0 obj\n<< /Length 18 >>\nstream\n7 0 obj\n<< /X 1 >>\n\nendstream\nendobj\n";
  const std::string table_before =
      "xref\n"
      "0 1\n"
      "0000000000 65535 f \n"
      "5 3\n"
      "0000000000 00000 f \n"
      "0000000000 00000 f \n"
      "0000000999 00000 n \n"
      "9 1\n"
      "0000000042 00000 n \n"
      "trailer\n<< /Size 10 >>\n";
  const std::string table_after =
      "xref\n"
      "0 1\n"
      "0000000000 65535 f \n"
      "5 3\n"
      "0000000000 00000 f \n"
      "0000000000 00000 f \n"
      "0000000009 00000 n \n"
      "9 1\n"
      "0000000042 00000 n \n"
      "trailer\n<< /Size 10 >>\n";
  ASSERT_EQ(objects.find("9 0 obj"), 42u);
  const auto step = [](RepairBuffer& b) { repair_xref_offsets(b); };
  EXPECT_EQ(run_step(with_startxref(objects + table_before, objects.size()), step),
            with_startxref(objects + table_after, objects.size()));

  // A generation that does not match any header, a free entry and a table without objects stay.
  const std::string other_generation = "xref\n7 1\n0000000999 00001 n \ntrailer\n<< >>\n";
  EXPECT_EQ(run_step(objects + other_generation, step), objects + other_generation);
  const std::string free_entry = "xref\n7 1\n0000000999 00000 f \ntrailer\n<< >>\n";
  EXPECT_EQ(run_step(objects + free_entry, step), objects + free_entry);
  const std::string no_objects = "xref\n7 1\n0000000999 00000 n \ntrailer\n<< >>\n";
  EXPECT_EQ(run_step(no_objects, step), no_objects);
}

// Stream data that run straight into "endstream" end where their length (direct, or held by the
// object it names) ends them, as in the raw scan: the header of object 2 after them is found.
TEST(RepairXrefOffsets, DataRunningIntoEndstreamEndWhereTheLengthEndsThem) {
  const std::string table = "xref\n2 1\n0000000999 00000 n \ntrailer\n<< >>\n";
  for (const std::string length : {"3", "3 0 R"}) {
    const std::string objects = "%PDF-1.4\n1 0 obj\n<< /Length " + length +
                                " >>\nstream\nq Qendstream\nendobj\n3 0 obj\n3\nendobj\n"
                                "2 0 obj\n<< >>\nendobj\n";
    const auto offset = std::to_string(objects.find("2 0 obj"));
    const std::string fixed = "xref\n2 1\n" + std::string(10 - offset.size(), '0') + offset +
                              " 00000 n \ntrailer\n<< >>\n";
    EXPECT_EQ(run_step(objects + table, [](RepairBuffer& b) { repair_xref_offsets(b); }),
              objects + fixed)
        << length;
  }
}

TEST(RepairXrefOffsets, LaterHeaderOfTheSameObjectWins) {
  const std::string objects = "%PDF-1.4\n1 0 obj\n1\nendobj\n1 0 obj\n2\nendobj\n";
  ASSERT_EQ(objects.find("1 0 obj", 10), 26u);
  EXPECT_EQ(run_step(objects + "xref\n1 1\n0000000009 00000 n \ntrailer\n",
                     [](RepairBuffer& b) { repair_xref_offsets(b); }),
            objects + "xref\n1 1\n0000000026 00000 n \ntrailer\n");
}

// Entries are rewritten only inside tables: from a line that is exactly "xref" (wherever it
// stands, stream data included) up to a line that is exactly "trailer".
TEST(RepairXrefOffsets, OnlyLinesOfTablesAreRewritten) {
  const std::string objects = "%PDF-1.4\n1 0 obj\n1\nendobj\n";
  const std::string entry = "1 1\n0000000099 00000 n \n";
  const std::string fixed = "1 1\n0000000009 00000 n \n";
  expect_golden(
      {
          {"xref ending another word", objects + "startxref\n" + entry,
           objects + "startxref\n" + entry},
          {"xref with a trailing space", objects + "xref \n" + entry, objects + "xref \n" + entry},
          {"entries after the trailer", objects + "xref\n" + entry + "trailer\n" + entry,
           objects + "xref\n" + fixed + "trailer\n" + entry},
          {"two tables, CR LF in the second",
           objects + "xref\n" + entry + "trailer\n<< >>\nxref\r\n1 1\r\n0000000098 00000 n\r\n",
           objects + "xref\n" + fixed + "trailer\n<< >>\nxref\r\n1 1\r\n0000000009 00000 n\r\n"},
          {"a table inside stream data",
           objects + "2 0 obj\n<< /Length 29 >>\nstream\nxref\n" + entry + "\nendstream\nendobj\n",
           objects + "2 0 obj\n<< /Length 29 >>\nstream\nxref\n" + fixed + "\nendstream\nendobj\n"},
          {"xref as the last line, without an end of line", objects + "xref", objects + "xref"},
      },
      [](RepairBuffer& b) { repair_xref_offsets(b); });
}

TEST(RepairXrefOffsets, ParsingWorkIsBounded) {
  // Every header opens a dictionary with a string that never closes, so each parse reads the
  // rest of the file. Once the reading passes a few times the input size the collection of
  // headers stops: the header of object 7 at the end is never reached and its entry stays.
  std::string bytes = "%PDF-1.4\n";
  for (int i = 0; i < 2000; ++i) bytes += std::to_string(100 + i) + " 0 obj\n<< /A (\n";
  const std::string tail = "7 0 obj\n<< >>\nendobj\nxref\n7 1\n0000000009 00000 n \ntrailer\n";
  EXPECT_EQ(run_step(bytes + tail, [](RepairBuffer& b) { repair_xref_offsets(b); }), bytes + tail);

  // With few such headers the budget is not reached and the entry is corrected.
  std::string few = "%PDF-1.4\n";
  for (int i = 0; i < 20; ++i) few += std::to_string(100 + i) + " 0 obj\n<< /A (\n";
  const auto offset = std::to_string(few.size());
  const std::string fixed = "7 0 obj\n<< >>\nendobj\nxref\n7 1\n" +
                            std::string(10 - offset.size(), '0') + offset + " 00000 n \ntrailer\n";
  EXPECT_EQ(run_step(few + tail, [](RepairBuffer& b) { repair_xref_offsets(b); }), few + fixed);
}

TEST(RepairHexStrings, GoldenBytes) {
  const auto step = [](RepairBuffer& buffer) { repair_hex_strings(buffer); };
  expect_golden(
      {
          {"a letter G in a hexadecimal string", "<< /ID [<4G41>] >>", "<< /ID [<4041>] >>"},
          {"white space is kept", "<4 1\n\x00 zz>"s, "<4 1\n\x00 00>"s},
          {"inside a literal string", "(<4G>)", "(<4G>)"},
          {"escaped parenthesis keeps the literal string open", "(a\\) <4G>) <4G>",
           "(a\\) <4G>) <40>"},
          {"nested parentheses", "(a (b) <4G>) <G>", "(a (b) <4G>) <0>"},
          {"inside a comment", "% <4G>\n<4G>", "% <4G>\n<40>"},
          {"inside stream data", "1 0 obj << >> stream\n<4G>\nendstream <4G>",
           "1 0 obj << >> stream\n<4G>\nendstream <40>"},
          {"'stream' without a boundary is no stream", "xstream <G>", "xstream <0>"},
          {"stream without endstream ends the step", "stream\n<G>", "stream\n<G>"},
          {"an open hexadecimal string at the end", "<4G", "<40"},
          {"a string opened after a pair", "<<<zz>> <<>>", "<<<00>> <<>>"},
          {"only pairs", "<< /A (<G>) >> <<<<G>>>>", "<< /A (<G>) >> <<<<G>>>>"},
          // Damaged bytes with no "stream" keyword (an object whose dictionary is lost) may
          // hold an unbalanced parenthesis; the data of the streams after them stays as it is.
          {"stream data after damaged bytes",
           "1 0 obj\n\x84(\x97\nendstream\nendobj\n2 0 obj << >> stream\n)<4G>\nendstream <G>"s,
           "1 0 obj\n\x84(\x97\nendstream\nendobj\n2 0 obj << >> stream\n)<4G>\nendstream <0>"s},
      },
      step);
}

TEST(HeaderIsOffset, Cases) {
  struct Case {
    std::string_view bytes;
    bool expected;
  };
  const Case cases[] = {
      {"%PDF-1.4\n", false}, {"x%PDF-1.4\n", true},       {"%PDF", false},
      {"", false},           {"no header at all", false}, {"abcd%PDF-", true},
  };
  for (const auto& c : cases) EXPECT_EQ(header_is_offset(c.bytes), c.expected) << c.bytes;
}

TEST(RepairForReader, WellFormedFileNeedsNoCopy) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 /ID <0A1b> >>");
  pdf.stream(3, "", "<GG> (x) % <zz>\n");
  pdf.finish_with_table("/Root 1 0 R");
  EXPECT_FALSE(repair_for_reader(pdf.bytes()).has_value());
}

TEST(RepairForReader, JunkBeforeTheHeaderShiftsAllOffsets) {
  fixtures::PdfBuilder pdf;
  pdf.raw("0123456789");
  pdf.header("1.4");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.finish_with_table("/Root 1 0 R");
  const std::string input = pdf.bytes();

  // The same file written without the junk.
  fixtures::PdfBuilder clean;
  clean.header("1.4");
  clean.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  clean.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  clean.finish_with_table("/Root 1 0 R");

  const auto repaired = repair_for_reader(input);
  ASSERT_TRUE(repaired.has_value());
  EXPECT_EQ(repaired->view(), clean.bytes());
}

TEST(RepairBuffer, InsertAtStreamsTheTailOnce) {
  // Each call starts at the previous place (a comma) or at the start.
  const auto next_comma = [](std::string_view source, std::size_t from) {
    return source.find(',', source[from] == ',' ? from + 1 : from);
  };
  // Without a copy yet.
  RepairBuffer fresh("a,b,c,d");
  fresh.insert_at(0, 3, '_', next_comma);
  EXPECT_EQ(fresh.view(), "a_,b_,c_,d");
  EXPECT_TRUE(fresh.changed());

  // With a copy made by an earlier edit.
  RepairBuffer copied("xa,b,c");
  copied.erase_front(1);
  copied.insert_at(
      2, 1, '_', [](std::string_view source, std::size_t from) { return source.find(',', from); });
  EXPECT_EQ(copied.view(), "a,b_,c");
}

TEST(RepairBuffer, WritesOfTheSameByteChangeNothing) {
  const std::string input = "abc";
  RepairBuffer buffer(input);
  buffer.set(1, 'b');
  buffer.replace(0, 2, "ab");
  EXPECT_FALSE(buffer.changed());
  EXPECT_EQ(buffer.view().data(), input.data());  // still no copy
  buffer.replace(1, 2, "XYZ");
  EXPECT_EQ(buffer.view(), "aXYZ");
  EXPECT_EQ(input, "abc");

  // Dropping every byte leaves an empty copy, not the input.
  RepairBuffer emptied(input);
  emptied.erase_front(3);
  EXPECT_TRUE(emptied.changed());
  EXPECT_EQ(emptied.view(), "");
}

}  // namespace
}  // namespace vorn::syntax
