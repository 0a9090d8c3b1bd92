#include "document/syntax_scan.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "document/object_limits.hpp"
#include "test_sizes.hpp"

namespace vorn {
namespace {

using syntax::inspect_revisions;
using syntax::scan_raw_index;

// Appends the file tail that points the final startxref at the first occurrence of `marker`.
std::string finish(std::string body, std::string_view marker) {
  const auto offset = body.find(marker);
  EXPECT_NE(offset, std::string::npos) << marker;
  return body + "startxref\n" + std::to_string(offset) + "\n%%EOF\n";
}

std::vector<Revision> revisions_of(const std::string& bytes, const SafetyLimits& limits = {}) {
  auto revisions = inspect_revisions(bytes, limits);
  EXPECT_TRUE(revisions) << bytes;
  return revisions ? *revisions : std::vector<Revision>{};
}

TEST(RawScan, FinalStartxref) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> value;
  };
  const std::vector<Case> cases = {
      {"startxref\n12\n%%EOF", 12},
      {"startxref 7%%EOF", 7},
      {"startxref\n12\n", std::nullopt},
      {"%%EOF startxref\n12\n", std::nullopt},
      {"startxref\nab\n%%EOF", std::nullopt},
      {"startxref\n99999999999999999999\n%%EOF", std::nullopt},
      {"startxref\n1\n%%EOF startxref\n2\n%%EOF", 2},
      {"startxref\n1\nstartxref\n3\n%%EOF", 3},
  };
  for (const auto& c : cases) {
    const auto parts = syntax::final_startxref_parts(c.text);
    ASSERT_EQ(parts.has_value(), c.value.has_value()) << c.text;
    if (parts) {
      EXPECT_EQ(parts->offset, *c.value) << c.text;
    }
  }
  const std::string text = "startxref\n  42\n%%EOF";
  EXPECT_EQ(syntax::final_startxref_parts(text), (syntax::StartxrefParts{12, 14, 42}));
  // The final offset skips white space found at that offset.
  EXPECT_EQ(syntax::final_startxref("ab  \nxref startxref 2 %%EOF"), 5u);
  EXPECT_EQ(syntax::final_startxref("ab  startxref 2 %%EOF"), 4u);
}

TEST(RawScan, NoRevisionsWithoutUsableStartxref) {
  const std::vector<std::string> inputs = {
      "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<<>>\nstartxref\n9\n",
      "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<<>>\n%%EOF\n",
      "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<<>>\nstartxref\nx9\n%%EOF\n",
  };
  for (const auto& input : inputs) EXPECT_TRUE(revisions_of(input).empty()) << input;
}

TEST(RawScan, TableRevisionAfterLeadingSpaces) {
  const std::string body = "%PDF-1.4\n   xref\n0 1\n0000000000 65535 f \ntrailer\n<</Size 1>>\n";
  const std::string bytes = body + "startxref\n9\n%%EOF\n";
  const auto revisions = revisions_of(bytes);
  ASSERT_EQ(revisions.size(), 1u);
  EXPECT_EQ(revisions[0].offset, 12u);
  EXPECT_EQ(revisions[0].trailer_kind, RawValue::Kind::Dictionary);
  EXPECT_TRUE(revisions[0].eol_compliant);
  EXPECT_TRUE(revisions[0].spacing_compliant);
  EXPECT_EQ(revisions[0].object_count(), 0u);
}

TEST(RawScan, TableLayoutFlags) {
  struct Case {
    std::string after_xref;  // from right after "xref" up to the first entry line
    bool present;
    bool eol;
    bool spacing;
  };
  const std::vector<Case> cases = {
      {"\r\n0 1\n", true, true, true},   {"\n0 1\n", true, true, true},
      {"\r0 1\n", true, true, true},     {"\n\n0 1\n", true, false, true},
      {" \n0 1\n", true, false, true},   {"\n 0 1\n", true, false, true},
      {"\n0  1\n", true, true, false},   {"\n0\t1\n", true, true, false},
      {"\n0 1 \n", false, false, false}, {"\n0 1\r\n", true, true, true},
      {"\nx 1\n", false, false, false},  {"\n0 99999999999999999999\n", false, false, false},
  };
  for (const auto& c : cases) {
    const std::string bytes =
        finish("%PDF-1.4\nxref" + c.after_xref + "0000000000 65535 f \ntrailer\n<<>>\n", "xref");
    const auto revisions = revisions_of(bytes);
    ASSERT_EQ(revisions.size(), c.present ? 1u : 0u) << c.after_xref;
    if (!c.present) continue;
    EXPECT_EQ(revisions[0].eol_compliant, c.eol) << c.after_xref;
    EXPECT_EQ(revisions[0].spacing_compliant, c.spacing) << c.after_xref;
  }
}

TEST(RawScan, SubsectionHeaders) {
  EXPECT_EQ(syntax::parse_subsection_header("0 5"), (syntax::SubsectionHeader{5, true, 0}));
  EXPECT_EQ(syntax::parse_subsection_header("12  3"), (syntax::SubsectionHeader{3, false, 12}));
  EXPECT_EQ(syntax::parse_subsection_header("1x2"), (syntax::SubsectionHeader{2, false, 1}));
  EXPECT_FALSE(syntax::parse_subsection_header("0 5 "));
  EXPECT_FALSE(syntax::parse_subsection_header(" 0 5"));
  EXPECT_FALSE(syntax::parse_subsection_header("05"));
  EXPECT_FALSE(syntax::parse_subsection_header(""));
}

TEST(RawScan, TableCountsEntriesInUse) {
  const std::string table =
      "xref\n0 4\n0000000000 65535 f \n0000000010 00000 n \n0000000020 00000 n\n0000000030 00000 n "
      "\n"
      "trailer\n<</Size 4>>\n";
  const auto revisions = revisions_of(finish("%PDF-1.4\n" + table, "xref"));
  ASSERT_EQ(revisions.size(), 1u);
  EXPECT_EQ(revisions[0].object_count(), 3u);
  // Several subsections, an empty line, and an entry line without its end of line.
  const auto two = revisions_of(
      finish("%PDF-1.4\nxref\n0 1\n0 0 n\n\n5 2\n1 0 n\n1 0 nn\ntrailer <<>>\n", "xref"));
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].object_count(), 2u);
  EXPECT_TRUE(revisions_of(finish("%PDF-1.4\nxref\n0 3\n0 0 n\n", "xref")).empty());
}

TEST(RawScan, CrossReferenceStreamCounts) {
  struct Case {
    std::string dictionary;
    bool trailer;
    std::uint64_t count;
  };
  const std::vector<Case> cases = {
      {"<</Type /XRef /Index [0 5 10 3] /Size 13>>", true, 7},
      {"<</Type /XRef /Size 6>>", true, 5},
      {"<</Type /XRef /Size 0>>", true, 0},
      {"<</Type /XRef /Index [1 5 10 3 7]>>", true, 8},
      {"<</Type /XRef /Index 5 /Size 9>>", true, 0},
      // A range without a count declares nothing; objects 2 and 3 are declared.
      {"<</Type /XRef /Index [0 -1 2 2]>>", true, 2},
      {"<</Type /XRef /Index [2 3 3 3]>>", true, 4},
      {"<</Type /XRef /Size -3>>", true, 0},
      {"<</Type /XRefX /Size 6>>", false, 0},
      {"<</Size 6>>", false, 0},
      {"[/Type /XRef]", false, 0},
      {"<</Type /XRef /Size 6", false, 0},
  };
  for (const auto& c : cases) {
    const std::string bytes =
        finish("%PDF-1.5\n7 0 obj\n" + c.dictionary + "\nstream\n\nendstream\nendobj\n", "7 0 obj");
    const auto revisions = revisions_of(bytes);
    ASSERT_EQ(revisions.size(), 1u) << c.dictionary;
    EXPECT_EQ(revisions[0].offset, 9u);
    EXPECT_EQ(revisions[0].trailer_kind.has_value(), c.trailer) << c.dictionary;
    EXPECT_EQ(revisions[0].object_count(), c.count) << c.dictionary;
    EXPECT_TRUE(revisions[0].eol_compliant);
    EXPECT_TRUE(revisions[0].spacing_compliant);
    EXPECT_FALSE(revisions[0].xref_stream);
    if (c.trailer) {
      const auto trailer = revisions[0].trailer(bytes, {});
      ASSERT_TRUE(trailer);
      EXPECT_EQ(syntax::xref_stream_object_count(*trailer), c.count);
    }
  }
  // An offset beyond the input yields a revision without trailer.
  const auto beyond = revisions_of("startxref\n900\n%%EOF");
  ASSERT_EQ(beyond.size(), 1u);
  EXPECT_FALSE(beyond[0].trailer_kind);
  EXPECT_EQ(beyond[0].offset, 900u);
}

// A /Prev offset is used as written: the cross-reference stream object must start right there.
TEST(RawScan, PrevOffsetMustPointAtTheStreamObject) {
  struct Case {
    std::string before;  // bytes between the header line and the object
    std::int64_t shift;  // /Prev relative to the object's first byte
    bool trailer;
  };
  const std::vector<Case> cases = {
      {"", 0, true},
      {"", -1, false},
      {"  ", -2, false},
      {"% c\n", -4, false},
      {"", 1, true},  // "7 0 obj" read from its second byte is still a
                      // number, a generation and "obj"
      {"", 2, false},
  };
  for (const auto& c : cases) {
    std::string bytes = "%PDF-1.5\n" + c.before;
    const auto object = static_cast<std::int64_t>(bytes.size());
    bytes += "17 0 obj\n<</Type /XRef /Size 3>>\nstream\n\nendstream\nendobj\n";
    const auto table = bytes.size();
    bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<</Prev " +
             std::to_string(object + c.shift) + ">>\n";
    bytes += "startxref\n" + std::to_string(table) + "\n%%EOF\n";
    const auto revisions = revisions_of(bytes);
    ASSERT_EQ(revisions.size(), 2u) << c.before << c.shift;
    EXPECT_EQ(revisions[1].offset, static_cast<std::uint64_t>(object + c.shift));
    EXPECT_EQ(revisions[1].trailer_kind.has_value(), c.trailer) << c.before << c.shift;
    EXPECT_EQ(revisions[1].object_count(), c.trailer ? 2u : 0u) << c.before << c.shift;
  }
}

// Three sections: the table at the end points back through /Prev.
std::string chain(const std::string& last_prev) {
  std::string bytes = "%PDF-1.4\n";
  const auto first = bytes.size();
  bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<</ID [<01> (a)]>>\n";
  const auto second = bytes.size();
  bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<</Prev " + std::to_string(first) + ">>\n";
  const auto third = bytes.size();
  bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<</Prev " + std::to_string(second) +
           last_prev + ">>\n";
  return bytes + "startxref\n" + std::to_string(third) + "\n%%EOF\n";
}

TEST(RawScan, RevisionChain) {
  const auto bytes = chain("");
  const auto revisions = revisions_of(bytes);
  ASSERT_EQ(revisions.size(), 3u);
  EXPECT_GT(revisions[0].offset, revisions[1].offset);
  EXPECT_GT(revisions[1].offset, revisions[2].offset);
  EXPECT_EQ(revisions[0].previous, revisions[1].offset);
  const auto oldest = revisions[2].trailer(bytes, {});
  ASSERT_TRUE(oldest);
  EXPECT_EQ(syntax::trailer_id(*oldest), std::string("\x01") + "a");

  SafetyLimits limits;
  limits.max_xref_revisions = 3;
  EXPECT_EQ(revisions_of(bytes, limits).size(), 3u);
  limits.max_xref_revisions = 2;
  const auto failed = inspect_revisions(bytes, limits);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), PdfError::Kind::ReferenceDepth);
  EXPECT_EQ(std::get<PdfError::ReferenceDepth>(failed.error().fields()).limit, 2u);
  limits.max_xref_revisions = 0;
  EXPECT_FALSE(inspect_revisions(bytes, limits));
  EXPECT_FALSE(inspect_revisions(bytes, limits));
  EXPECT_TRUE(inspect_revisions("no file tail", limits));
}

TEST(RawScan, PrevBackToVisitedRevision) {
  // The last section's /Prev points at itself.
  std::string bytes = "%PDF-1.4\n";
  const auto offset = bytes.size();
  bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<</Prev " + std::to_string(offset) + ">>\n";
  bytes += "startxref\n" + std::to_string(offset) + "\n%%EOF\n";
  EXPECT_EQ(revisions_of(bytes).size(), 1u);
  SafetyLimits limits;
  limits.max_xref_revisions = 1;
  const auto failed = inspect_revisions(bytes, limits);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "cross-reference revisions exceed the limit of 1 (max_xref_revisions)");
}

// A table whose lines lie inside the lines of a table read before ends the walk: otherwise
// a chain of interleaved tables would be read again and again.
TEST(RawScan, InterleavedTablesEndTheWalk) {
  std::string bytes = "%PDF-1.4\n";
  const auto outer = bytes.size();
  bytes += "xref\n0 4\n";
  const auto inner = bytes.size();
  bytes += "xref\n0 1\n0 0 n\ntrailer <<>>\ntrailer <</Prev " + std::to_string(inner) + ">>\n";
  bytes += "startxref\n" + std::to_string(outer) + "\n%%EOF\n";
  const auto revisions = revisions_of(bytes);
  ASSERT_EQ(revisions.size(), 1u);
  EXPECT_EQ(revisions[0].offset, outer);
  EXPECT_EQ(revisions[0].object_count(), 1u);
  EXPECT_EQ(revisions[0].previous, inner);
  // Read on its own, the inner table is a complete section.
  const auto alone = revisions_of(bytes.substr(0, bytes.find("startxref")) + "startxref\n" +
                                  std::to_string(inner) + "\n%%EOF\n");
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].trailer_kind, RawValue::Kind::Dictionary);
}

// Long update histories as writers produce them: every revision is found, in walk order.
TEST(RawScan, RevisionWalkOfLongUpdateHistories) {
  struct Layout {
    std::string name;
    int updates;
    bool hybrid;      // each update also has a cross-reference stream named by /XRefStm
    bool linearized;  // a first-page table at the start whose /Prev is the last table
  };
  const std::vector<Layout> layouts = {
      {"incremental", 1000, false, false},
      {"hybrid", 500, true, false},
      {"linearized", 1, false, true},
      {"linearized-updated", 300, false, true},
  };
  for (const auto& layout : layouts) {
    std::string bytes = "%PDF-1.5\n";
    std::optional<std::size_t> first_page;
    if (layout.linearized) {
      first_page = bytes.size();
      // The /Prev offset is patched in below, with the same number of digits.
      bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<</Size 1 /Prev 0000000000>>\n%%EOF\n";
    }
    std::vector<std::uint64_t> expected;  // walk order, newest first
    std::optional<std::size_t> previous;
    for (int update = 1; update <= layout.updates; ++update) {
      std::optional<std::size_t> stream;
      if (layout.hybrid) {
        stream = bytes.size();
        bytes += std::to_string(2 * update) + " 0 obj\n<</Type /XRef /Size " +
                 std::to_string(2 * update + 1) + " /Index [" + std::to_string(2 * update) +
                 " 1]>>\nstream\n\nendstream\nendobj\n";
      }
      const auto object = bytes.size();
      bytes += std::to_string(2 * update + 1) + " 0 obj\n<</N " + std::to_string(update) +
               ">>\nendobj\n";
      const auto table = bytes.size();
      char entry[24];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
      bytes += "xref\n" + std::to_string(2 * update + 1) + " 1\n" + entry + "trailer\n<</Size " +
               std::to_string(2 * update + 2);
      if (stream) bytes += " /XRefStm " + std::to_string(*stream);
      if (previous) bytes += " /Prev " + std::to_string(*previous);
      bytes += ">>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
      std::vector<std::uint64_t> newest{table};
      if (stream) newest.push_back(*stream);
      expected.insert(expected.begin(), newest.begin(), newest.end());
      previous = table;
    }
    if (first_page) {
      char prev[11];
      std::snprintf(prev, sizeof prev, "%010zu", *previous);
      bytes.replace(bytes.find("0000000000>>", *first_page), 10, prev);
      bytes += "startxref\n" + std::to_string(*first_page) + "\n%%EOF\n";
      expected.insert(expected.begin(), *first_page);
    }
    const auto revisions = revisions_of(bytes);
    std::vector<std::uint64_t> offsets;
    for (const auto& revision : revisions) {
      offsets.push_back(revision.offset);
      EXPECT_TRUE(revision.trailer_kind) << layout.name << " " << revision.offset;
      EXPECT_EQ(revision.object_count(), revision.offset == first_page ? 0u : 1u)
          << layout.name << " " << revision.offset;
    }
    EXPECT_EQ(offsets, expected) << layout.name;
  }
}

TEST(RawScan, HybridFileVisitsTheStreamBeforePrev) {
  std::string bytes = "%PDF-1.5\n";
  const auto old_table = bytes.size();
  bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<<>>\n";
  const auto old_stream = bytes.size();
  bytes += "3 0 obj\n<</Type /XRef /Size 2>>\nstream\n\nendstream\nendobj\n";
  const auto stream = bytes.size();
  bytes += "4 0 obj\n<</Type /XRef /Size 4 /Prev " + std::to_string(old_stream) +
           ">>\nstream\n\nendstream\nendobj\n";
  const auto table = bytes.size();
  bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<</XRefStm " + std::to_string(stream) +
           " /Prev " + std::to_string(old_table) + ">>\n";
  bytes += "startxref\n" + std::to_string(table) + "\n%%EOF\n";
  const auto revisions = revisions_of(bytes);
  ASSERT_EQ(revisions.size(), 4u);
  EXPECT_EQ(revisions[0].offset, table);
  EXPECT_EQ(revisions[0].xref_stream, stream);
  EXPECT_EQ(revisions[1].offset, stream);
  EXPECT_EQ(revisions[1].object_count(), 3u);
  EXPECT_EQ(revisions[2].offset, old_stream);
  EXPECT_EQ(revisions[3].offset, old_table);
}

TEST(RawScan, TrailerIdAndOffsetsOfEntries) {
  RawParser parser("<</ID [<0102> 5 (ab)] /ID [(x)]>>", 0, 10, 100);
  EXPECT_EQ(syntax::trailer_id(*parser.parse_value(0)), "x");
  struct Case {
    std::string text;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {"<</ID [<0102> 5 (ab)]>>", std::string("\x01\x02") + "ab"},
      {"<</ID []>>", ""},
      {"<</ID (x)>>", std::nullopt},
      {"<<>>", std::nullopt},
      {"[/ID]", std::nullopt},
  };
  for (const auto& c : cases) {
    RawParser p(c.text, 0, 10, 100);
    EXPECT_EQ(syntax::trailer_id(*p.parse_value(0)), c.id) << c.text;
  }
  // A table trailer of any kind is kept as found; /Prev is only taken from an integer.
  const std::string bytes = finish("%PDF-1.4\nxref\ntrailer [1 2]\n", "xref");
  const auto revisions = revisions_of(bytes);
  ASSERT_EQ(revisions.size(), 1u);
  EXPECT_EQ(revisions[0].trailer_kind, RawValue::Kind::Array);
  const auto broken =
      revisions_of(finish("%PDF-1.4\nxref\ntrailer <</Prev 1.5 /XRefStm -1", "xref"));
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_FALSE(broken[0].trailer_kind);
  EXPECT_FALSE(broken[0].previous);
}

TEST(RawScan, BoundedKeywords) {
  EXPECT_TRUE(syntax::bounded_keyword_at("endobj", 0, "endobj"));
  EXPECT_TRUE(syntax::bounded_keyword_at(">endobj<", 1, "endobj"));
  EXPECT_FALSE(syntax::bounded_keyword_at("xendobj", 1, "endobj"));
  EXPECT_FALSE(syntax::bounded_keyword_at("endobjx", 0, "endobj"));
  EXPECT_FALSE(syntax::bounded_keyword_at("endob", 0, "endobj"));
  EXPECT_EQ(syntax::find_bounded_keyword("xendstream endstream", "endstream", 0), 11u);
  EXPECT_FALSE(syntax::find_bounded_keyword("endstream", "endstream", 1));

  const std::string bytes = "endobj (endstream) xendobj endobj\nendstream Qendstream\nQendstreamx";
  const auto keywords = syntax::index_raw_keyword_positions(bytes);
  EXPECT_EQ(keywords.endobj.to_vector(), (std::vector<std::uint64_t>{0, 27}));
  EXPECT_EQ(keywords.endstream.to_vector(), (std::vector<std::uint64_t>{8, 34}));
  EXPECT_EQ(keywords.next_endobj(1), 27u);
  EXPECT_EQ(keywords.next_endobj(27), 27u);
  EXPECT_FALSE(keywords.next_endobj(28));
  EXPECT_EQ(keywords.next_endstream(0), 8u);
  EXPECT_TRUE(keywords.xref_lines.to_vector().empty());
  // Data that run straight into "endstream" (a boundary after it, none before) are kept apart.
  EXPECT_EQ(keywords.attached_endstream.to_vector(), (std::vector<std::uint64_t>{45}));
  for (const auto& [start, end, attached] : std::vector<std::tuple<std::uint64_t,
           std::optional<std::uint64_t>, bool>>{{0, std::nullopt, true}, {0, 45, false},
                                                {0, 46, true}, {46, std::nullopt, false}}) {
    EXPECT_EQ(keywords.attached_endstream_before(start, end), attached) << start;
    EXPECT_EQ(syntax::attached_endstream_before(bytes, start, end), attached) << start;
  }
}

// The values of objects that hold one unsigned integer alone, from every header line; the later
// header of an object wins, and an object holding anything else has none.
TEST(RawScan, IntegerObjects) {
  const std::string bytes =
      "%PDF-1.4\n6 0 obj\n183\nendobj\n7 0 obj %c\n 12 %c\n endobj\n8 0 obj\n5 0 R\nendobj\n"
      "9 0 obj\n-4\nendobj\n10 0 obj\n3\n11 0 obj\n1\nendobj\n6 0 obj\n184 endobj\n"
      "x 12 0 obj\n1\nendobj\n6 1 obj\n2\nendobj";
  syntax::IntegerObjects integers(bytes, 100);
  const std::vector<std::pair<PdfObjectId, std::optional<std::uint64_t>>> cases = {
      {{6, 0}, 184},         {{7, 0}, 12},  {{8, 0}, std::nullopt},  {{9, 0}, std::nullopt},
      {{10, 0}, std::nullopt}, {{11, 0}, 1}, {{12, 0}, std::nullopt}, {{6, 1}, 2},
      {{5, 0}, std::nullopt},
  };
  for (const auto& [id, value] : cases)
    EXPECT_EQ(integers.value(id), value) << id.object_number << " " << id.generation;
  // Only the first values are kept when there are more than the table may hold.
  syntax::IntegerObjects first_two(bytes, 2);
  EXPECT_EQ(first_two.value({6, 0}), 183u);
  EXPECT_FALSE(first_two.value({11, 0}));
}

// The lines that are exactly "xref" are found in the keyword reading: at either end of the bytes,
// after CR, LF or CR LF, and not when anything but an end of line touches them.
TEST(RawScan, XrefLinesAreFoundInTheSameReading) {
  const std::string bytes =
      "xref\nstartxref\nxref \n\rxref\r\n xref\nxrefs\nendxref\n\nxref\rendobj\nxref";
  const auto keywords = syntax::index_raw_keyword_positions(bytes);
  EXPECT_EQ(keywords.xref_lines.to_vector(), (std::vector<std::uint64_t>{0, 22, 49, 61}));
  EXPECT_EQ(keywords.endobj.to_vector(), (std::vector<std::uint64_t>{54}));
  EXPECT_TRUE(syntax::index_raw_keyword_positions("xre").xref_lines.to_vector().empty());
}

TEST(RawScan, OffsetListsWidenBeyondThirtyTwoBits) {
  RawOffsetList list;
  list.push_back(5);
  list.push_back(0xFFFFFFFFull);
  EXPECT_EQ(list.first_at_or_after(6), 0xFFFFFFFFull);
  EXPECT_FALSE(list.first_at_or_after(0x100000000ull));
  list.push_back(0x100000005ull);
  EXPECT_EQ(list.to_vector(), (std::vector<std::uint64_t>{5, 0xFFFFFFFFull, 0x100000005ull}));
  EXPECT_EQ(list.first_at_or_after(0x100000000ull), 0x100000005ull);
  EXPECT_EQ(list.first_at_or_after(0), 5u);
}

// Searches with a hint answer as searches without one, whichever way they move.
TEST(RawScan, HintedSearchesAnswerAsPlainOnes) {
  RawOffsetList list;
  for (std::uint64_t offset : {3u, 10u, 11u, 40u, 90u}) list.push_back(offset);
  std::size_t hint = 0;
  for (std::uint64_t start : {0u, 3u, 4u, 11u, 12u, 41u, 90u, 91u, 5u, 0u, 40u, 200u, 1u}) {
    EXPECT_EQ(list.first_at_or_after(start, hint), list.first_at_or_after(start)) << start;
  }
  RawObjectTable table;
  const RawStreamIndex streams;
  for (std::uint64_t offset : {3u, 10u, 11u, 40u}) {
    RawObjectLocation location;
    location.endobj = offset + 1;
    table.insert(offset, location, std::nullopt);
  }
  std::size_t table_hint = 0;
  for (std::uint64_t offset : {3u, 10u, 11u, 12u, 40u, 41u, 3u, 40u, 0u, 11u}) {
    EXPECT_EQ(table.at(offset, streams, table_hint), table.at(offset, streams)) << offset;
  }
}

// The table keeps each "endobj" where it was found, whatever its distance from the object's
// header and whatever the header's offset, and an object written again at the same offset
// replaces the one before, "endobj" included.
TEST(RawScan, ObjectTableKeepsEndobjAtAnyDistance) {
  constexpr std::uint64_t kFar = std::uint64_t{1} << 33;
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::optional<std::uint64_t> endobj;
  } cases[] = {
      {"near", 10, 30},
      {"none", 50, std::nullopt},
      {"at its own offset", 60, 60},
      {"before its header", 200, 100},
      {"more than 32 bits away", 300, 300 + kFar},
      {"header past 32 bits", kFar + 7, kFar + 70},
      {"both past 32 bits, far apart", kFar * 2, kFar * 3},
  };
  RawObjectTable table;
  const RawStreamIndex streams;
  for (const auto& row : cases) {
    RawObjectLocation location;
    location.endobj = row.endobj;
    table.insert(row.offset, location, std::nullopt);
  }
  for (const auto& row : cases) {
    const auto found = table.at(row.offset, streams);
    ASSERT_TRUE(found) << row.name;
    EXPECT_EQ(found->endobj, row.endobj) << row.name;
  }
  ASSERT_EQ(table.offsets().size(), std::size(cases));
  EXPECT_EQ(table.offsets().back(), kFar * 2);
  RawObjectLocation again;
  again.endobj = 310;
  table.insert(300, again, std::nullopt);
  EXPECT_EQ(table.at(300, streams)->endobj, std::optional<std::uint64_t>(310));
}

TEST(RawScan, IndirectObjectHeaders) {
  struct Case {
    std::string text;
    std::optional<syntax::ObjectHeader> header;
  };
  const std::vector<Case> cases = {
      {"1 0 obj\n", syntax::ObjectHeader{1, 0, 8}},
      {"12 3 obj %c\r\nx", syntax::ObjectHeader{12, 3, 13}},
      {"1  0 obj\r", syntax::ObjectHeader{1, 0, 9}},
      {"1 0obj\n", syntax::ObjectHeader{1, 0, 7}},
      {"1 0 obj", std::nullopt},
      {"1 0 obj <<>>\n", std::nullopt},
      {"1 0 objx\n", std::nullopt},
      {"4294967296 0 obj\n", std::nullopt},
      {"4294967295 65535 obj\n", syntax::ObjectHeader{4294967295u, 65535, 21}},
      {"1 65536 obj\n", std::nullopt},
      {" 1 0 obj\n", std::nullopt},
      {"1 obj\n", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(syntax::indirect_object_header(c.text, 0), c.header) << c.text;
}

TEST(RawScan, StreamObjectWithLength) {
  const std::string bytes =
      "%PDF-1.4\n1 0 obj\n<</Length 5>>stream\r\nabcde\r\n\r\nendstream\nendobj\n";
  const auto index = scan_raw_index(bytes, {});
  ASSERT_TRUE(index);
  const auto object = index->object_at(9);
  ASSERT_TRUE(object);
  EXPECT_TRUE(object->header_valid);
  EXPECT_EQ(object->value_kind, RawValue::Kind::Dictionary);
  ASSERT_TRUE(object->stream);
  const auto data_start = bytes.find("abcde");
  EXPECT_EQ(object->stream->data_start, data_start);
  EXPECT_EQ(object->stream->declared_length, 5u);
  EXPECT_EQ(object->stream->endstream, data_start + 9);
  EXPECT_EQ(object->endobj, bytes.find("endobj"));
  ASSERT_EQ(index->streams.size(), 1u);
  EXPECT_EQ(index->streams.range(0, bytes), (RawByteRange{data_start, data_start + 5}));
  EXPECT_EQ(index->streams.location_at(data_start), object->stream);
  EXPECT_FALSE(index->streams.location_at(data_start + 1));
  EXPECT_EQ(index->object_header_count, 1u);
  const auto value = index->object_value(bytes, 9, {});
  ASSERT_TRUE(value);
  EXPECT_EQ(value->dictionary_value("Length")->integer(), RawInteger{5});
}

TEST(RawScan, StreamEndsAndRanges) {
  struct Case {
    std::string object;  // after "%PDF-1.4\n"
    std::optional<std::uint64_t> declared;
    std::uint64_t endstream;  // relative to the data start
    std::int64_t range_end;   // relative to the data start; -100 for no range
  };
  const std::vector<Case> cases = {
      // The data start after "stream" CR LF; /Length 5 with "endstream" two bytes later.
      {"1 0 obj\n<</Length 5>>stream\r\nabcde\r\nendstream\nendobj\n", 5, 7, 5},
      // Without /Length the first endstream after the data counts and its EOL is not data.
      {"1 0 obj\n<<>>\nstream\nabc\r\nendstream\nendobj\n", std::nullopt, 5, 3},
      {"1 0 obj\n<<>>\nstream \t\nabc\rendstream\nendobj\n", std::nullopt, 4, 3},
      {"1 0 obj\n<<>>\nstream\nabcendstream endstream\nendobj\n", std::nullopt, 13, 13},
      // Data that run straight into "endstream" where /Length ends them close there; elsewhere
      // the keyword counts only with a boundary before it.
      {"1 0 obj\n<</Length 3>>\nstream\nabcendstream endstream\nendobj\n", 3, 3, 3},
      {"1 0 obj\n<</Length 2>>\nstream\nabcendstream endstream\nendobj\n", 2, 13, 2},
      {"1 0 obj\n<</Length 4>>\nstream\nabcendstream endstream\nendobj\n", 4, 13, 4},
      // A reference is followed to an integer only to tell such an end.
      {"1 0 obj\n<</Length 2 0 R>>\nstream\nabcendstream endstream\nendobj\n2 0 obj\n3\nendobj\n",
       std::nullopt, 3, 3},
      {"1 0 obj\n<</Length 2 0 R>>\nstream\nabcendstream endstream\nendobj\n2 0 obj\n4\nendobj\n",
       std::nullopt, 13, 13},
      // /Length past an early "endstream" inside the data picks the later one.
      {"1 0 obj\n<</Length 14>>\nstream\nx endstream y\nendstream\nendobj\n", 14, 14, 14},
      // /Length beyond every endstream falls back to the first after the data start.
      {"1 0 obj\n<</Length 99>>\nstream\nabc\nendstream\nendobj\n", 99, 4, 99},
      {"1 0 obj\n<</Length 2 0 R>>\nstream\nabc\nendstream\nendobj\n", std::nullopt, 4, 3},
      {"1 0 obj\n<</Length -1>>\nstream\nabc\nendstream\nendobj\n", std::nullopt, 4, 3},
      {"1 0 obj\n<</Length 18446744073709551615>>\nstream\nabc\nendstream\nendobj\n",
       18446744073709551615ull, 4, -100},
  };
  for (const auto& c : cases) {
    const std::string bytes = "%PDF-1.4\n" + c.object;
    const auto index = scan_raw_index(bytes, {});
    ASSERT_TRUE(index);
    const auto object = index->object_at(9);
    ASSERT_TRUE(object && object->stream) << c.object;
    EXPECT_EQ(object->stream->declared_length, c.declared) << c.object;
    // Every case's data begins with "abc" or "x ", the first such bytes of the file.
    EXPECT_EQ(object->stream->data_start, std::min(bytes.find("abc"), bytes.find("x ")))
        << c.object;
    EXPECT_EQ(object->stream->endstream, object->stream->data_start + c.endstream) << c.object;
    const auto range = index->streams.range(0, bytes);
    if (c.range_end == -100) {
      EXPECT_FALSE(range) << c.object;
    } else {
      ASSERT_TRUE(range) << c.object;
      EXPECT_EQ(range->end, object->stream->data_start + c.range_end) << c.object;
    }
    EXPECT_EQ(object->endobj, bytes.find("endobj", object->stream->data_start)) << c.object;
  }
}

TEST(RawScan, ObjectHeaderValidity) {
  struct Case {
    std::string text;
    bool indexed;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"1 0 obj\nnull\nendobj\n", true, true},   {"1  0 obj\nnull\nendobj\n", true, false},
      {"1 0  obj\nnull\nendobj\n", true, false}, {"1 0 obj %c\nnull\nendobj\n", true, false},
      {"1 0 obj\r\nnull\nendobj\n", true, true}, {"1 0 obj <<>>\nendobj\n", false, false},
  };
  for (const auto& c : cases) {
    const std::string bytes = "%PDF-1.4\n" + c.text;
    const auto index = scan_raw_index(bytes, {});
    ASSERT_TRUE(index);
    const auto object = index->object_at(9);
    ASSERT_EQ(object.has_value(), c.indexed) << c.text;
    if (!object) continue;
    EXPECT_EQ(object->header_valid, c.valid) << c.text;
    EXPECT_FALSE(object->stream);
    EXPECT_EQ(object->endobj, bytes.find("endobj")) << c.text;
  }
}

TEST(RawScan, ObjectsWithoutStreamOrValue) {
  const std::string bytes =
      "%PDF-1.4\n1 0 obj\n[1 2\nendobj\n2 0 obj\n<</A 1>> stream x\nendobj\n3 0 obj\n(a) "
      "stream\nendobj\n"
      "4 0 obj\n<<>>\nendobj\n";
  const auto index = scan_raw_index(bytes, {});
  ASSERT_TRUE(index);
  EXPECT_EQ(index->object_header_count, 4u);
  const auto offsets = index->objects.offsets();
  ASSERT_EQ(offsets.size(), 4u);
  // The unterminated array swallows everything; it is still indexed without a value.
  const auto first = index->object_at(offsets[0]);
  EXPECT_FALSE(first->value_kind);
  EXPECT_FALSE(first->endobj);
  const auto second = index->object_at(offsets[1]);
  EXPECT_EQ(second->value_kind, RawValue::Kind::Dictionary);
  EXPECT_FALSE(second->stream);
  EXPECT_EQ(index->object_at(offsets[2])->value_kind, RawValue::Kind::String);
  EXPECT_FALSE(index->object_at(offsets[2])->stream);
  EXPECT_EQ(index->object_at(offsets[3])->endobj, bytes.rfind("endobj"));
  EXPECT_FALSE(index->object_value(bytes, offsets[0], {}));
  // The "stream" after the string is not the object's, but the walk still records it as a bare
  // stream.
  ASSERT_EQ(index->streams.size(), 1u);
  EXPECT_EQ(index->streams.location(0).data_start, bytes.find("stream\nendobj") + 7);
  EXPECT_FALSE(index->streams.location(0).endstream);
}

// Values that run across the headers of many later objects are not read again for every
// header: once the parse budget is spent a value is read only up to the next header line, so
// the values that run into it count as unreadable.
TEST(RawScan, OverlappingValuesStayLinear) {
  std::string bytes = "%PDF-1.4\n";
  for (int i = 1; i <= 50000; ++i) bytes += std::to_string(i) + " 0 obj\n<\n";
  bytes += ">\n";
  SafetyLimits limits;
  const auto index = scan_raw_index(bytes, limits);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->object_header_count, 50000u);
  const auto offsets = index->objects.offsets();
  EXPECT_EQ(index->object_at(offsets.front())->value_kind, RawValue::Kind::String);
  EXPECT_FALSE(index->object_at(offsets[offsets.size() / 2])->value_kind);
  EXPECT_FALSE(index->object_value(bytes, offsets[offsets.size() / 2], limits));
  EXPECT_EQ(index->object_value(bytes, offsets.front(), limits)->kind(), RawValue::Kind::String);
  // The last value meets no later header: it reads to its closing ">".
  EXPECT_EQ(index->object_at(offsets.back())->value_kind, RawValue::Kind::String);
  EXPECT_EQ(index->object_value(bytes, offsets.back(), limits)->kind(), RawValue::Kind::String);
  // Well-formed objects stay far below the budget.
  EXPECT_LT(bytes.size(), syntax::value_parse_budget(bytes));
}

// Strings with an unescaped parenthesis, as careless writers leave them in outline titles,
// run to the end of the file and spend the parse budget; the well-formed objects after them
// keep their values and streams.
TEST(RawScan, ObjectsAfterASpentBudgetKeepTheirValues) {
  std::string bytes = "%PDF-1.4\n";
  for (int i = 1; i <= 20; ++i)
    bytes += std::to_string(i) + " 0 obj\n<</Title (Chapter (draft)>>\nendobj\n";
  const auto last_title = bytes.rfind("20 0 obj");
  for (int i = 21; bytes.size() < 3000000; ++i) {
    bytes += std::to_string(i) +
             " 0 obj\n<</Length 5 /K [1 (a) <41>]>>\nstream\nabcde\nendstream\nendobj\n";
  }
  const auto index = scan_raw_index(bytes, {});
  ASSERT_TRUE(index);
  // The titles read far beyond the budget.
  EXPECT_GT(20 * (bytes.size() - last_title), syntax::value_parse_budget(bytes));
  EXPECT_FALSE(index->object_at(last_title)->value_kind);
  const auto offsets = index->objects.offsets();
  for (const auto offset : {offsets[20], offsets[offsets.size() / 2], offsets.back()}) {
    const auto object = index->object_at(offset);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->value_kind, RawValue::Kind::Dictionary) << offset;
    ASSERT_TRUE(object->stream) << offset;
    EXPECT_EQ(object->stream->declared_length, 5u) << offset;
    EXPECT_EQ(object->endobj, bytes.find("endobj", offset)) << offset;
    EXPECT_EQ(index->object_value(bytes, offset, {})->dictionary_value("K")->kind(),
              RawValue::Kind::Array);
    // Read only up to the next object, the value is not judged: the inspection judges it.
    EXPECT_FALSE(object->findings) << offset;
  }
}

// A value the scan reads over the whole input is judged for the limit checks in the same read,
// exactly as the inspection would judge it; a value that cannot be read is judged as written.
TEST(RawScan, ValuesReadWholeAreJudgedInTheSameRead) {
  const std::string bytes =
      "%PDF-1.4\n1 0 obj\n<< /A [2147483648 1.5] /B /N#41me /A 0 >>\nendobj\n"
      "2 0 obj\n[-2147483649 (x) <4>]\nendobj\n3 0 obj\n<< /A 1 >>\nendobj\n"
      "4 0 obj\n[--1 4294967296 (unclosed\nendobj\n";
  const auto index = scan_raw_index(bytes, {});
  ASSERT_TRUE(index);
  for (const char* header : {"1 0 obj", "2 0 obj", "3 0 obj"}) {
    const auto offset = bytes.find(header);
    const auto object = index->object_at(offset);
    ASSERT_TRUE(object && object->findings) << header;
    auto parser = index->object_parser(bytes, offset, {});
    ASSERT_TRUE(parser) << header;
    EXPECT_EQ(object->findings, syntax::judge_raw_value(*parser)) << header;
  }
  // The repeated key drops the out-of-range integer of its first value.
  EXPECT_FALSE(index->object_at(bytes.find("1 0 obj"))->findings->any());
  EXPECT_TRUE(index->object_at(bytes.find("2 0 obj"))->findings->any());
  EXPECT_FALSE(index->object_at(bytes.find("3 0 obj"))->findings->any());
  const auto unreadable = index->object_at(bytes.find("4 0 obj"));
  ASSERT_TRUE(unreadable);
  EXPECT_FALSE(unreadable->value_kind);
  ASSERT_TRUE(unreadable->findings);
  EXPECT_TRUE(unreadable->findings->any());
}

TEST(RawScan, StreamWithoutEndstreamEndsTheObjectIndex) {
  const std::string bytes = "%PDF-1.4\n1 0 obj\n<<>>\nstream\nabc\n2 0 obj\nnull\nendobj\n";
  const auto index = scan_raw_index(bytes, {});
  ASSERT_TRUE(index);
  EXPECT_EQ(index->object_header_count, 1u);
  const auto object = index->object_at(9);
  ASSERT_TRUE(object && object->stream);
  EXPECT_FALSE(object->stream->endstream);
  EXPECT_FALSE(object->endobj);
  EXPECT_FALSE(index->streams.range(0, bytes));
}

TEST(RawScan, BareStreams) {
  const std::string bytes =
      "%PDF-1.4\n<<>> stream\nabc\nendstream\nxstream\nq\nendstream\n(stream\nzz\nendstream)";
  const auto index = scan_raw_index(bytes, {});
  ASSERT_TRUE(index);
  EXPECT_EQ(index->object_header_count, 0u);
  ASSERT_EQ(index->streams.size(), 2u);
  EXPECT_EQ(index->streams.location(0).data_start, bytes.find("abc"));
  EXPECT_FALSE(index->streams.location(0).declared_length);
  EXPECT_EQ(index->streams.location(0).endstream, bytes.find("endstream"));
  EXPECT_EQ(index->streams.location(1).data_start, bytes.find("zz"));
}

TEST(RawScan, ObjectLimit) {
  std::string bytes = "%PDF-1.4\n";
  for (int i = 1; i <= 5; ++i) bytes += std::to_string(i) + " 0 obj\nnull\nendobj\n";
  SafetyLimits limits;
  limits.max_object_count = 2;
  const auto index = scan_raw_index(bytes, limits);
  ASSERT_TRUE(index);
  // Indexing stops once the count has passed the limit.
  EXPECT_EQ(index->object_header_count, 3u);
  const auto failed = index->enforce_object_limit(limits);
  ASSERT_FALSE(failed);
  EXPECT_EQ(std::get<PdfError::TooManyObjects>(failed.error().fields()).actual, 3u);
  EXPECT_EQ(std::get<PdfError::TooManyObjects>(failed.error().fields()).counted,
            PdfError::ObjectCount::Held);
  limits.max_object_count = 5;
  const auto all = scan_raw_index(bytes, limits);
  EXPECT_EQ(all->object_header_count, 5u);
  EXPECT_TRUE(all->enforce_object_limit(limits));
  // The declared counts of the revisions also feed the estimate.
  const auto declared = scan_raw_index(
      finish("%PDF-1.5\n7 0 obj\n<</Type /XRef /Size 11>>\nstream\n\nendstream\nendobj\n",
             "7 0 obj"),
      limits);
  ASSERT_TRUE(declared);
  const auto too_many = declared->enforce_object_limit(limits);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(std::get<PdfError::TooManyObjects>(too_many.error().fields()).actual, 10u);
  // One object written, ten declared: the error says who counted them.
  EXPECT_EQ(std::get<PdfError::TooManyObjects>(too_many.error().fields()).counted,
            PdfError::ObjectCount::Declared);
}

// Revisions that each list the same objects declare those objects once: the count is of object
// numbers, not of entries. The control lists as many entries, for new numbers.
TEST(RawScan, ObjectsListedByEveryRevisionCountOnce) {
  const auto two_tables = [](std::string_view second_subsection) {
    std::string bytes = "%PDF-1.4\n";
    std::string entries;
    for (int i = 1; i <= 4; ++i) {
      entries += fmt::format("{:010} 00000 n \n", bytes.size());
      bytes += fmt::format("{} 0 obj\nnull\nendobj\n", i);
    }
    const auto first = bytes.size();
    bytes += "xref\n0 5\n0000000000 65535 f \n" + entries + "trailer\n<</Size 5>>\n";
    const auto second = bytes.size();
    bytes += fmt::format("xref\n{}\n{}trailer\n<</Size 9 /Prev {}>>\n", second_subsection,
                         entries, first);
    return bytes + fmt::format("startxref\n{}\n%%EOF\n", second);
  };
  SafetyLimits limits;
  limits.max_object_count = 5;
  const auto again = scan_raw_index(two_tables("1 4"), limits);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->revisions.size(), 2u);
  EXPECT_EQ(again->declared_object_count(), 4u);
  EXPECT_TRUE(again->enforce_object_limit(limits));

  const auto fresh = scan_raw_index(two_tables("5 4"), limits);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->declared_object_count(), 8u);
  const auto refused = fresh->enforce_object_limit(limits);
  ASSERT_FALSE(refused);
  const auto& objects = std::get<PdfError::TooManyObjects>(refused.error().fields());
  EXPECT_EQ(objects.actual, 8u);
  EXPECT_EQ(objects.counted, PdfError::ObjectCount::Declared);
}

// An object whose value holds more values than `max_object_count` is refused (the index keeps the
// values it counted), so the reader never parses it; the unlimited limits refuse nothing.
TEST(RawScan, ValueBeyondTheNodeBudgetIsRefused) {
  constexpr auto kUnlimited = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::string value;
    std::uint64_t max_object_count;
    std::optional<std::uint64_t> refused;  // the values counted, when refused
  };
  const std::vector<Case> cases = {
      {"array that fits", "[0 0 0]", 4, std::nullopt},
      {"one value too many", "[0 0 0 0]", 4, 5},
      {"nested containers count", "<< /A [0 0] /B << /C [1 0 R 2] >> >>", 4, 8},
      {"unclosed array counts to where it fails", "[0 0 0 0 0 0", 4, 8},
      {"nested arrays", "[[[[[0 0 0 0 0]]]]]", 4, 10},
      {"unlimited", "[0 0 0 0 0 0 0 0]", kUnlimited, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string bytes = "%PDF-1.4\n1 0 obj\n" + c.value + "\nendobj\n";
    SafetyLimits limits;
    limits.max_object_count = c.max_object_count;
    const auto index = scan_raw_index(bytes, limits);
    ASSERT_TRUE(index) << c.name;
    EXPECT_EQ(index->over_budget_value_count, c.refused) << c.name;
    const auto within = index->enforce_object_limit(limits);
    EXPECT_EQ(within.has_value(), !c.refused) << c.name;
    if (c.refused && !within) {
      // The file holds one object: the error names what passed the budget, not an object count.
      EXPECT_EQ(within.error().kind(), PdfError::Kind::BoundExceeded) << c.name;
      EXPECT_EQ(within.error().message(), "values of one object exceed the limit of " +
                                              std::to_string(c.max_object_count) +
                                              " (max_object_count)")
          << c.name;
    }
  }
}

// The values of the objects inside a decoded object stream, counted from each offset of its
// header as the reader reads them.
TEST(RawScan, ObjectStreamValuesBeyondTheNodeBudget) {
  struct Case {
    const char* name;
    std::string header;
    std::string objects;
    std::uint64_t count;
    std::optional<std::uint64_t> refused;
  };
  const std::vector<Case> cases = {
      {"every object fits", "5 0 6 8 ", "[0 0 0] [1 2 3]", 2, std::nullopt},
      {"second object too large", "5 0 6 8 ", "[0 0 0] [1 2 3 4]", 2, 5},
      {"offset inside a string reads the array there", "5 0 6 1 ", "([0 0 0 0 0])", 2, 6},
      {"only the first /N pairs are read", "5 0 6 8 ", "[0 0 0] [1 2 3 4]", 1, std::nullopt},
      {"offsets beyond the data are passed over", "5 0 6 99 ", "[0 0 0]", 2, std::nullopt},
  };
  SafetyLimits limits;
  limits.max_object_count = 4;
  for (const auto& c : cases) {
    const std::string data = c.header + c.objects;
    EXPECT_EQ(syntax::object_stream_over_budget_values(data, c.header.size(), c.count, limits),
              c.refused)
        << c.name;
  }
  limits.max_object_count = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(syntax::object_stream_over_budget_values("5 0 [0 0 0 0 0 0]", 4, 1, limits),
            std::nullopt);
}

// A value never holds more values than the bytes it is read from, so object-stream data shorter
// than the limit need not be read for the values it holds.
TEST(RawScan, ValuesHeldNeverOutnumberTheirBytes) {
  const std::vector<std::string> dense = {
      "[[[[[[[[",     "[0 0 0 0]", "<</A/B/C/D>>", "<</A >>",  "<</A )", "<</A/B<</C[]>>>>",
      "[1 0 R 2 0 R]", "[<<>>[]()<>]", "0",        ")",       "[)",     "<</A>>",
  };
  for (const auto& data : dense) {
    EXPECT_LE(syntax::count_values(data, 0, 128), data.size()) << data;
    const std::string stream = "1 0 " + data;
    SafetyLimits limits;
    limits.max_object_count = data.size() + 1;
    EXPECT_FALSE(syntax::object_stream_may_hold_too_many_values(stream, 4, limits)) << data;
    EXPECT_EQ(syntax::object_stream_over_budget_values(stream, 4, 1, limits), std::nullopt) << data;
    limits.max_object_count = data.size();
    EXPECT_TRUE(syntax::object_stream_may_hold_too_many_values(stream, 4, limits)) << data;
  }
}

TEST(RawScan, IdenticalStreamsShareAHashAndAreLocatedInOrder) {
  const std::string bytes =
      "%PDF-1.4\n1 0 obj\n<</Length 3>>\nstream\nabc\nendstream\nendobj\n2 0 obj\n<</Length "
      "3>>\nstream\nabc\nendstream\n"
      "endobj\n3 0 obj\n<</Length 3>>\nstream\nxyz\nendstream\nendobj\n";
  const auto index = scan_raw_index(bytes, {});
  ASSERT_TRUE(index);
  ASSERT_EQ(index->streams.size(), 3u);
  EXPECT_EQ(index->streams.content_hash_indices(syntax::raw_content_hash("abc"), bytes),
            (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(index->streams.content_hash_indices(syntax::raw_content_hash("xyz"), bytes),
            (std::vector<std::uint32_t>{2}));
  std::set<std::uint64_t> claimed;
  const auto first = index->streams.locate(bytes, "abc", claimed);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->data_start, index->streams.location(0).data_start);
  claimed.insert(first->data_start);
  const auto second = index->streams.locate(bytes, "abc", claimed);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->data_start, index->streams.location(1).data_start);
  claimed.insert(second->data_start);
  EXPECT_FALSE(index->streams.locate(bytes, "abc", claimed));
  EXPECT_FALSE(index->streams.locate(bytes, "abd", {}));
}

TEST(RawScan, StreamIndexBuilder) {
  const std::string bytes = "stream\r\nabc\r\nendstream stream\nendstream";
  RawStreamIndexBuilder builder;
  builder.push({8, 13, std::nullopt}, bytes);
  builder.push({8, std::nullopt, 1}, bytes);  // same data start: ignored
  builder.push({30, 30, std::nullopt}, bytes);
  builder.push({2, std::nullopt, std::nullopt}, bytes);
  const auto index = std::move(builder).finish();
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index.range(0, bytes), (RawByteRange{8, 11}));
  // The end of line before "endstream" is the one after "stream": the range is inverted and
  // hashed as empty content.
  EXPECT_EQ(index.range(1, bytes), (RawByteRange{30, 29}));
  EXPECT_FALSE(index.range(2, bytes));
  EXPECT_EQ(index.content_hash_indices(syntax::raw_content_hash(""), bytes),
            (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(index.location_at(2)->data_start, 2u);
  EXPECT_EQ(index.location_at(8)->endstream, 13u);
  EXPECT_FALSE(index.locate(bytes, "", {}));
}

// Every location comes back as it was pushed, whatever its offsets: short and long distances
// to "endstream", none, one before the data, declared lengths, offsets beyond 32 bits, and
// data starts in and out of order.
TEST(RawScan, StreamIndexKeepsEveryLocation) {
  constexpr std::uint64_t kFar = 0x100000000ull;
  const std::vector<RawStreamLocation> locations = {
      {10, 10, std::nullopt},
      {20, 20 + 253, 7},
      {300, 300 + 254, std::nullopt},
      {600, std::nullopt, 0},
      {700, 650, std::nullopt},
      {800, 800 + 100000, 18446744073709551615ull},
      {kFar + 5, kFar + 9, 4},
      {kFar + 50, std::nullopt, std::nullopt},
      {5, 6, 1},  // out of order from here on
      {kFar + 20, kFar + 20 + 254, std::nullopt},
      {20, 21, std::nullopt},  // known data start: ignored
  };
  const std::string bytes(1000, 'x');
  RawStreamIndexBuilder builder;
  std::vector<std::optional<std::uint32_t>> indices;
  for (const auto& location : locations) indices.push_back(builder.push(location, bytes));
  const auto index = std::move(builder).finish();
  ASSERT_EQ(index.size(), locations.size() - 1);
  EXPECT_FALSE(indices.back());
  for (std::size_t i = 0; i + 1 < locations.size(); ++i) {
    EXPECT_EQ(indices[i], i);
    EXPECT_EQ(index.location(i), locations[i]) << i;
    EXPECT_EQ(index.location_at(locations[i].data_start), locations[i]) << i;
    EXPECT_EQ(index.range(i, bytes), syntax::raw_stream_range(bytes, locations[i])) << i;
  }
  EXPECT_FALSE(index.location_at(kFar + 6));
  EXPECT_FALSE(index.location_at(0));
}

// Streams whose contents share 32 bits of their hash but not the whole hash are told apart.
TEST(RawScan, StreamContentsWithEqualLowHashBits) {
  ASSERT_EQ(syntax::raw_content_hash("s103559") & 0xFFFFFFFFu,
            syntax::raw_content_hash("s139749") & 0xFFFFFFFFu);
  ASSERT_NE(syntax::raw_content_hash("s103559"), syntax::raw_content_hash("s139749"));
  const std::string bytes = "%PDF-1.4\nstream\ns103559\nendstream\nstream\ns139749\nendstream\n";
  const auto index = scan_raw_index(bytes, {});
  ASSERT_TRUE(index);
  ASSERT_EQ(index->streams.size(), 2u);
  EXPECT_EQ(index->streams.content_hash_indices(syntax::raw_content_hash("s103559"), bytes),
            (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(index->streams.content_hash_indices(syntax::raw_content_hash("s139749"), bytes),
            (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(index->streams.locate(bytes, "s139749", {})->data_start, bytes.find("s139749"));
  EXPECT_EQ(index->streams.locate(bytes, "s103559", {})->data_start, bytes.find("s103559"));
  // These data share 32 bits of their hash with the empty content, which every data start
  // holds: only a stream whose whole content hash is that of the empty content is found for it.
  ASSERT_EQ(syntax::raw_content_hash("c3e9ae64") & 0xFFFFFFFFu,
            syntax::raw_content_hash("") & 0xFFFFFFFFu);
  const std::string empty = "%PDF-1.4\nstream\nc3e9ae64\nendstream\nstream\n\nendstream\n";
  const auto with_empty = scan_raw_index(empty, {});
  ASSERT_TRUE(with_empty);
  ASSERT_EQ(with_empty->streams.size(), 2u);
  EXPECT_EQ(with_empty->streams.locate(empty, "", {}), with_empty->streams.location(1));
  const std::string alone = empty.substr(0, empty.rfind("stream\n\n"));
  const auto without_empty = scan_raw_index(alone, {});
  ASSERT_TRUE(without_empty);
  ASSERT_EQ(without_empty->streams.size(), 1u);
  EXPECT_FALSE(without_empty->streams.locate(alone, "", {}));
}

TEST(RawScan, DeepNestingUnderUnlimitedLimits) {
  SafetyLimits unlimited{kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited,
                         kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited};
  const std::size_t depth = test::sized(1000000, 100000);
  const std::string bytes =
      finish("%PDF-1.4\n1 0 obj\n" + std::string(depth, '[') + std::string(depth, ']') +
                 "\nendobj\nxref\ntrailer\n" + std::string(depth, '[') + "\n",
             "xref");
  const auto index = scan_raw_index(bytes, unlimited);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->object_at(9)->value_kind, RawValue::Kind::Array);
  ASSERT_EQ(index->revisions.size(), 1u);
  EXPECT_FALSE(index->revisions[0].trailer_kind);
  const auto value = index->object_value(bytes, 9, unlimited);
  ASSERT_TRUE(value);
}

}  // namespace
}  // namespace vorn
