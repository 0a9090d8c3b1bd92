// The syntax and stream-safety findings of a document the reader loaded from the repaired copy
// must be those of the input: the reader's positions are mapped back through the repairs' edits.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/load.hpp"
#include "document/model.hpp"
#include "document/repair.hpp"
#include "document/stream_safety.hpp"
#include "document/syntax_inspection.hpp"
#include "document/syntax_scan.hpp"
#include "engine/preparation.hpp"
#include "pdf_builder.hpp"

namespace vorn {
namespace {

using fixtures::PdfBuilder;
using fixtures::XrefEntry;
using platform::PdfObject;
using platform::ReaderDocument;

// The same four objects in every file: an integer and a name beyond the limits in object 3, and
// a stream whose /Length counts the CR LF before "endstream" as data.
void write_objects(PdfBuilder& pdf) {
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.object(3, "<< /Big 2147483648 /Long /" + std::string(128, 'N') + " >>");
  fixtures::StreamStyle style;
  style.length = "12";
  style.before_endstream = "\r\n";
  pdf.stream(4, "", "0123456789", style);
}

// Header, objects, table, trailer.
std::string objects_first(std::string_view junk = "") {
  PdfBuilder pdf;
  pdf.raw(junk);
  pdf.header("1.7");
  write_objects(pdf);
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

// A table written before the objects it lists: bytes the repairs insert into the table or into
// the startxref digits move the objects behind them. Offsets count from the first byte, junk
// included; `padding` bytes of comment stand before the table.
std::string table_first(std::string_view junk, std::size_t padding, std::string_view entry_end,
                        bool objects_after_eof) {
  std::vector<XrefEntry> entries = {XrefEntry::free(0, 0, 65535), XrefEntry::in_use(1, 0),
                                    XrefEntry::in_use(2, 0), XrefEntry::in_use(3, 0),
                                    XrefEntry::in_use(4, 0)};
  fixtures::XrefTableStyle table;
  table.entry_end = std::string(entry_end);
  fixtures::TrailerStyle trailer;
  trailer.write_size = false;
  // The entries have a fixed width, so a second pass with the offsets of the first lays out the
  // same bytes.
  for (int pass = 0;; ++pass) {
    PdfBuilder pdf;
    pdf.raw(junk);
    pdf.header("1.7");
    if (padding > 0) pdf.raw("%" + std::string(padding - 2, 'x') + "\n");
    const auto xref = pdf.xref_table(entries, table);
    pdf.trailer("/Size 5 /Root 1 0 R", trailer);
    if (objects_after_eof) pdf.startxref(xref);
    write_objects(pdf);
    if (objects_after_eof) pdf.raw("%%EOF\n");
    if (!objects_after_eof) pdf.startxref(xref);
    if (pass == 1) return pdf.bytes();
    for (auto& entry : entries)
      if (entry.kind == XrefEntry::Kind::in_use) entry.field2 = *pdf.offset_of(entry.number);
  }
}

struct Findings {
  SyntaxSummary syntax;
  StreamSafetySummary streams;
  PositionMap positions;
};

// The findings of a validation's preparation.
std::optional<Findings> prepared(const std::string& bytes) {
  const SafetyLimits limits;
  auto preparation = model::prepare_for_validation(bytes, limits);
  if (!preparation) {
    ADD_FAILURE() << preparation.error().message();
    return std::nullopt;
  }
  auto syntax = preparation->with_syntax(bytes, limits);
  auto streams = stream_safety::inspect(preparation->document, limits, bytes, syntax,
                                        preparation->raw_scan, preparation->positions);
  if (!streams) return std::nullopt;
  return Findings{std::move(syntax), std::move(*streams), preparation->positions};
}

// The findings when the reader loads `bytes` themselves, strictly.
std::optional<Findings> unrepaired(const std::string& bytes) {
  const SafetyLimits limits;
  auto raw = syntax::scan_raw_index(bytes, limits);
  auto document = ReaderDocument::load(bytes, model::strict_load_options(limits));
  if (!raw || !document) {
    ADD_FAILURE() << "the input does not load strictly";
    return std::nullopt;
  }
  auto syntax = syntax::inspect(*document, *raw, bytes, limits);
  auto streams = stream_safety::inspect(*document, limits, bytes, syntax, *raw);
  if (!streams) return std::nullopt;
  return Findings{std::move(syntax), std::move(*streams), {}};
}

std::size_t header_length() {
  PdfBuilder pdf;
  pdf.header("1.7");
  return pdf.size();
}

TEST(RepairedPositions, FindingsOfTheRepairedLoadAreThoseOfTheInput) {
  const std::string junk = "0123456789";
  // Table at 1005 behind ten junk bytes: the copy's startxref value 995 is one digit shorter.
  const std::size_t to_1005 = 1005 - junk.size() - header_length();
  const std::string header_relative = junk + objects_first();
  const struct {
    const char* name;
    std::string input;
    std::string reference;  // loads unrepaired
    bool copy_loaded;       // the reader loads the repaired copy of `input`
  } cases[] = {
      {"junk before the header, offsets counted from the junk", objects_first(junk),
       objects_first(), true},
      // The repairs lower these offsets by the junk's length, so the copy fails and the input
      // itself loads, leniently.
      {"junk before the header, offsets counted from the header", header_relative, header_relative,
       false},
      {"table entries ending in a bare LF, objects behind the table",
       table_first("", 0, "\n", false), table_first("", 0, " \n", false), true},
      {"startxref digits shortened, objects behind them", table_first(junk, to_1005, " \n", true),
       table_first("", to_1005, " \n", true), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = prepared(c.input);
    const auto expected = unrepaired(c.reference);
    if (!found || !expected) continue;
    // The repaired copy was loaded and its positions differ from the input's.
    EXPECT_EQ(!found->positions.is_identity(), c.copy_loaded);
    if (c.reference != c.input) {
      EXPECT_FALSE(syntax::repair_for_reader(c.reference));
      EXPECT_EQ(found->syntax.header.offset, c.input.find("%PDF-"));
    } else {
      EXPECT_EQ(found->syntax, expected->syntax);
    }

    const SyntaxSummary& syntax = found->syntax;
    EXPECT_EQ(syntax.object_limits, expected->syntax.object_limits);
    EXPECT_EQ(syntax.object_limits.out_of_range_integers, (std::vector<PdfObjectId>{{3, 0}}));
    EXPECT_EQ(syntax.object_limits.overlong_names, (std::vector<PdfObjectId>{{3, 0}}));
    EXPECT_FALSE(syntax.has_invalid_indirect_object_syntax);
    EXPECT_FALSE(syntax.has_invalid_xref_eol);
    EXPECT_FALSE(syntax.has_invalid_xref_subsection_spacing);
    // The stream is located where its data start in the input.
    EXPECT_EQ(syntax.raw_stream_locations.size(), 1u);
    if (syntax.raw_stream_locations.empty()) continue;
    const auto& [id, location] = *syntax.raw_stream_locations.begin();
    EXPECT_EQ(id, (PdfObjectId{4, 0}));
    EXPECT_EQ(location.data_start, c.input.find("stream\n") + 7);
    EXPECT_EQ(location.endstream, c.input.find("endstream"));

    EXPECT_EQ(found->streams, expected->streams);
    EXPECT_EQ(found->streams.invalid_lengths, (std::vector<PdfObjectId>{{4, 0}}));
    EXPECT_TRUE(found->streams.invalid_eol_markers.empty());
  }
}

TEST(RepairedPositions, StreamDataStartOfTheCopyFindsTheInputsRawStream) {
  // The reader's stored data differ from the raw bytes (as for a decrypted stream), so only the
  // data start can locate the raw stream; the reader loaded a copy without the junk.
  const std::string junk = "0123456789";
  const std::string input = objects_first(junk);
  const SafetyLimits limits;
  const auto raw = syntax::scan_raw_index(input, limits);
  ASSERT_TRUE(raw);
  const std::uint64_t data_start = input.find("stream\n") + 7;
  platform::PdfStream stream;
  stream.dictionary.set("Length", PdfObject::integer(12));
  stream.stored_data = std::make_shared<const std::string>("decrypted!");
  stream.data_offset = data_start - junk.size();
  const auto document = ReaderDocument::from_objects({{{4, 0}, PdfObject::stream(stream)}},
                                                     platform::PdfDictionary{});
  PositionMap positions;
  positions.record_replace(0, junk.size(), 0);

  const auto measured =
      stream_safety::inspect(document, limits, input, SyntaxSummary{}, *raw, positions);
  ASSERT_TRUE(measured);
  // Measured at the raw stream: the length counts the marker, the markers are in place.
  EXPECT_EQ(measured->invalid_lengths, (std::vector<PdfObjectId>{{4, 0}}));
  EXPECT_TRUE(measured->invalid_eol_markers.empty());

  // Without the map the copy's position misses the raw stream and the markers count as missing.
  const auto unmapped = stream_safety::inspect(document, limits, input, SyntaxSummary{}, *raw);
  ASSERT_TRUE(unmapped);
  EXPECT_EQ(unmapped->invalid_eol_markers, (std::vector<PdfObjectId>{{4, 0}}));
}

}  // namespace
}  // namespace vorn
