/*
 * Tests the stream safety inspection. It first checks the raw measurement of one stream's /Length
 * and end-of-line markers. It then runs whole documents through syntax::inspect and
 * stream_safety::inspect, covering lengths and markers, filter chains judged for LZW and PDF/A-2,
 * external data keys, cross-reference streams, signature dictionaries and the reference-depth
 * limit. inspect_file runs the syntax inspection first, because the stream inspection takes its
 * summary. It then repeats both passes on a document reloaded with view_input and read_again, and
 * expects the same stream summary. Findings are lists of object ids.
 */
#include "document/stream_safety.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/syntax_inspection.hpp"
#include "inspection_fixture.hpp"
#include "pdf_builder.hpp"

namespace vorn::stream_safety {
namespace {

using fixtures::PdfBuilder;
using testing::load_fixture;
using testing::table_file;

// Most fixtures put the stream under test at object 5, so kJustFive is the finding list expected
// for it and kNone the empty one.
constexpr PdfObjectId kFive{5, 0};
const std::vector<PdfObjectId> kJustFive{kFive};
const std::vector<PdfObjectId> kNone{};

// ---- raw measurements ------------------------------------------------------------------

struct MeasurementCase {
  const char* name;
  std::string bytes;                    // "X" marks where the data start, "E" where "endstream" is
  std::optional<std::uint64_t> length;  // declared
  // When false, the measurement is given no endstream offset at all.
  bool with_endstream;
  // Expected outcome: object 5 appears in invalid_lengths.
  bool invalid_length;
  // Expected outcome: object 5 appears in invalid_eol_markers.
  bool invalid_eol;
};

class RawMeasurements : public ::testing::TestWithParam<MeasurementCase> {};

TEST_P(RawMeasurements, JudgeLengthAndMarkers) {
  const auto& c = GetParam();
  std::string bytes = c.bytes;
  const auto start = bytes.find('X');
  // X is erased before E is searched for, so end is an offset into the final bytes. For
  // "stream\r\nX0123456789\nEendstream", start is 8 and end is 19, the offset of the keyword just
  // after the LF.
  bytes.erase(start, 1);
  const auto end = bytes.find('E');
  bytes.erase(end, 1);
  StreamSafetySummary summary;
  inspect_raw_stream_measurements(
      kFive, start, c.length, bytes,
      c.with_endstream ? std::optional<std::uint64_t>(end) : std::nullopt, summary);
  EXPECT_EQ(summary.invalid_lengths, c.invalid_length ? kJustFive : kNone);
  EXPECT_EQ(summary.invalid_eol_markers, c.invalid_eol ? kJustFive : kNone);
}

// Ten bytes, so a declared /Length of 10 matches the data exactly.
const std::string kTen = "0123456789";
// Eleven bytes: eight letters, a zero byte, CR and LF, run straight into endstream. With /Length
// 10 the data end at the CR, leaving the LF before the keyword, and both checks are expected to
// pass.
const std::string kUtf16End = std::string("abcdefgh\0\r\n", 11);

// Traces from the table: 11 over ten bytes takes in the LF and is flagged, as is 12, which reaches
// past the keyword. Data run straight into endstream flag the marker, and the length too when one
// is declared. A lone CR after the stream keyword flags the marker, but before endstream it does
// not. Data ending in CR LF accept 10 or 11. Without endstream, a declared length is flagged but
// an absent one is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawMeasurements,
    ::testing::Values(
        MeasurementCase{"CrLfAndLf", "stream\r\nX" + kTen + "\nEendstream", 10, true, false, false},
        MeasurementCase{"LengthOneTooLong", "stream\r\nX" + kTen + "\nEendstream", 11, true, true,
                        false},
        MeasurementCase{"LoneCrAfterKeyword", "stream\rX" + kTen + "\nEendstream", 10, true, false,
                        true},
        MeasurementCase{"CrLfBeforeEndstream", "stream\nX" + kTen + "\r\nEendstream", 10, true,
                        false, false},
        MeasurementCase{"NoEolBeforeEndstream", "stream\nX" + kTen + "Eendstream", 10, true, true,
                        true},
        MeasurementCase{"NoEolBeforeEndstreamNoLength", "stream\nX" + kTen + "Eendstream",
                        std::nullopt, true, false, true},
        MeasurementCase{"MissingLength", "stream\nX" + kTen + "\nEendstream", std::nullopt, true,
                        true, false},
        MeasurementCase{"Utf16LineEnd", "stream\nX" + kUtf16End + "Eendstream", 10, true, false,
                        false},
        MeasurementCase{"Utf16LineEndBadKeyword", "stream \nX" + kUtf16End + "Eendstream", 10, true,
                        false, true},
        MeasurementCase{"NoEndstream", "stream\nX" + kTen + "E", 10, false, true, true},
        MeasurementCase{"NoEndstreamNoLength", "stream\nX" + kTen + "E", std::nullopt, false, false,
                        true},
        MeasurementCase{"DataAtFileStart", "X" + kTen + "\nEendstream", 10, true, false, true},
        // Data that ends in CR: the LF after it is the marker, and /Length counts the CR.
        MeasurementCase{"DataEndingInCr", "stream\nX" + kTen + "\r\nEendstream", 11, true, false,
                        false},
        MeasurementCase{"DataEndingInCrLengthWithoutIt", "stream\nX" + kTen + "\r\nEendstream",
                        10, true, false, false},
        MeasurementCase{"LoneCrBeforeEndstream", "stream\nX" + kTen + "\rEendstream", 10, true,
                        false, false},
        MeasurementCase{"TwoMarkersBeforeEndstream", "stream\nX" + kTen + "\n\nEendstream", 10,
                        true, true, false},
        // Empty data: the keyword's LF is also the marker before "endstream".
        MeasurementCase{"EmptyData", "stream\nXEendstream", 0, true, false, false},
        MeasurementCase{"EmptyDataAfterBadKeyword", "stream \nXEendstream", 0, true, false,
                        true},
        MeasurementCase{"LengthPastEndstream", "stream\nX" + kTen + "\nEendstream", 12, true,
                        true, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- whole documents -------------------------------------------------------------------

struct Inspected {
  // Both summaries are kept because some tests check syntax results, such as raw stream locations,
  // next to the stream findings.
  SyntaxSummary syntax;
  StreamSafetySummary streams;
};

Inspected inspect_file(const std::string& bytes, const SafetyLimits& limits = {}) {
  const auto loaded = load_fixture(bytes, limits);
  EXPECT_TRUE(loaded);
  // A failed load is already counted as a test failure; the empty result keeps the callers'
  // comparisons running.
  if (!loaded) return {};
  Inspected out;
  out.syntax = syntax::inspect(loaded->document, loaded->raw, loaded->bytes, limits);
  // The stream inspection takes the syntax summary and the raw index, so syntax::inspect has to
  // run first.
  auto streams = inspect(loaded->document, limits, loaded->bytes, out.syntax, loaded->raw);
  EXPECT_TRUE(streams) << (streams ? "" : streams.error().message());
  if (streams) out.streams = std::move(*streams);
  // The same from a table that lets go of each object as soon as it is inspected (the filter
  // walks' guards must still see a cycle through references), where the file is read plainly.
  platform::ReaderLoadOptions options;
  options.view_input = true;
  options.read_again = true;
  const auto reading_again = platform::ReaderDocument::load(loaded->bytes, options);
  // If the reload fails, the comparison is skipped rather than failed, and the first pass's result
  // is returned.
  if (!reading_again) return out;
  const auto syntax_again = syntax::inspect(*reading_again, loaded->raw, loaded->bytes, limits);
  const auto streams_again =
      inspect(*reading_again, limits, loaded->bytes, syntax_again, loaded->raw);
  // The passes must agree on success and, when both succeed, on every finding.
  EXPECT_EQ(streams_again.has_value(), streams.has_value());
  if (streams && streams_again) {
    EXPECT_EQ(*streams_again, out.streams);
  }
  return out;
}

TEST(StreamSafety, WellFormedStreamHasNoFinding) {
  // A ten-byte stream with correct length and markers must equal the default summary.
  const auto result = inspect_file(table_file([](PdfBuilder& pdf) { pdf.stream(5, "", kTen); }));
  EXPECT_EQ(result.streams, StreamSafetySummary{});
}

TEST(StreamSafety, LengthAndMarkersOfDocumentStreams) {
  fixtures::StreamStyle wrong_length;
  wrong_length.length = "11";
  fixtures::StreamStyle indirect_length;
  indirect_length.length = "6 0 R";
  fixtures::StreamStyle no_eol;
  no_eol.before_endstream = "";
  // Object 5 declares 11 over ten bytes and is flagged for length only. 7's length is read through
  // object 6, which holds 10, and is accepted. 9's data end in CR and are not flagged. 8 runs into
  // endstream and is flagged for both.
  const auto result = inspect_file(table_file([&](PdfBuilder& pdf) {
    pdf.stream(5, "", kTen, wrong_length);
    pdf.stream(7, "", kTen, indirect_length);
    pdf.object(6, "10");
    pdf.stream(9, "", kTen + "\r");  // compressed data may end in CR before the LF marker
    pdf.stream(8, "", kTen, no_eol);
  }));
  EXPECT_EQ(result.streams.invalid_lengths, (std::vector<PdfObjectId>{{5, 0}, {8, 0}}));
  EXPECT_EQ(result.streams.invalid_eol_markers, (std::vector<PdfObjectId>{{8, 0}}));
}

// Stream 5 is followed by its length object 7 (when it names one) and by the sound stream 6, whose
// data "q Q" end in an LF before "endstream". Data that run straight into "endstream" close where
// the length (direct, or held by the object it names) ends them: stream 5 alone is reported, its
// length too, since without the EOL before "endstream" there is no data end to match it. Where no
// length ends the data at the keyword, only a bounded "endstream" closes them: stream 5 then runs
// on to stream 6's, and stream 6 is measured without its own.
struct RunIntoEndstreamCase {
  const char* name;
  std::string length;  // /Length of stream 5
  std::string data;    // of stream 5
  std::string before_endstream;
  std::vector<PdfObjectId> eol;
  std::vector<PdfObjectId> lengths;
};

TEST(StreamSafety, DataRunningIntoEndstreamCloseWhereTheLengthEndsThem) {
  const std::vector<PdfObjectId> five{{5, 0}};
  const std::vector<PdfObjectId> six{{6, 0}};
  const std::vector<PdfObjectId> five_six{{5, 0}, {6, 0}};
  // In "keyword inside the data", /Length 14 is exactly the size of "(xendstream) '", so the
  // letters endstream lie inside the declared data.
  const std::vector<RunIntoEndstreamCase> cases = {
      {"direct length", "3", "q Q", "", five, five},
      {"indirect length", "7 0 R", "q Q", "", five, five},
      {"EOL before endstream", "3", "q Q", "\n", kNone, kNone},
      {"indirect length, EOL before endstream", "7 0 R", "q Q", "\n", kNone, kNone},
      // The letters inside the data, before the end the length gives, close nothing.
      {"keyword inside the data", "14", "(xendstream) '", "\n", kNone, kNone},
      {"keyword inside the data, indirect length", "7 0 R", "(xendstream) '", "\n", kNone, kNone},
      {"length too short", "2", "q Q", "", six, five_six},
      {"length too long", "4", "q Q", "", six, five_six},
      {"indirect length too long", "7 0 R", "q", "", six, five_six},
      {"length naming no object", "9 0 R", "q Q", "", six, five_six},
      {"no length", "null", "q Q", "", six, five_six},
  };
  for (const auto& c : cases) {
    fixtures::StreamStyle style;
    style.length = c.length;
    style.before_endstream = c.before_endstream;
    const std::string file = table_file([&](PdfBuilder& pdf) {
      pdf.stream(5, "", c.data, style);
      // Object 7 holds the size of stream 5's data, except in the single "q" case. There it holds
      // 3, one byte more than the data, to make the indirect length too long.
      pdf.object(7, std::to_string(c.data == "q" ? 3 : c.data.size()));
      pdf.stream(6, "", "q Q");
    });
    const auto result = inspect_file(file);
    EXPECT_EQ(result.streams.invalid_eol_markers, c.eol) << c.name;
    EXPECT_EQ(result.streams.invalid_lengths, c.lengths) << c.name;
  }
}

// Ghostscript's PDF 1.1 output (tests/fixtures/producers): the content stream 5 0, whose /Length
// is object 6 0, runs straight into "endstream"; the font programs after it (23 0 the first) are
// sound, and so are their markers and lengths.
TEST(StreamSafety, GhostscriptContentRunningIntoEndstreamIsTheOneReported) {
  std::ifstream in(std::string(VORN_FIXTURE_DIR) + "/producers/gs-type1-compat11.pdf",
                   std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Confirms the fixture still carries the indirect length, so the test really exercises that case
  // before the findings are judged.
  ASSERT_NE(bytes.find("/Length 6 0 R"), std::string::npos);
  const auto result = inspect_file(bytes);
  EXPECT_EQ(result.streams.invalid_eol_markers, kJustFive);
  EXPECT_EQ(result.streams.invalid_lengths, kJustFive);
  // Object 23 must still have a raw location, showing that the scan went on past the stream that
  // runs into endstream.
  EXPECT_TRUE(result.syntax.raw_stream_locations.contains({23, 0}));
}

struct FilterCase {
  const char* name;
  std::string entries;
  bool lzw;
  bool invalid_pdfa2;
};

class Filters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filters, AreJudgedForLzwAndPdfa2) {
  const auto& c = GetParam();
  const auto result = inspect_file(table_file([&](PdfBuilder& pdf) {
    // The objects beside the stream are filter values for the cases to reference. 6 holds itself,
    // 9 and 10 hold each other, 11 is the LZW name, 12 a Flate array and 13 holds 12 twice.
    pdf.stream(5, c.entries, "data");
    pdf.object(6, "[6 0 R /FlateDecode]");
    pdf.object(9, "[/FlateDecode 10 0 R]");
    pdf.object(10, "[9 0 R]");
    pdf.object(11, "/LZWDecode");
    pdf.object(12, "[/FlateDecode]");
    pdf.object(13, "[12 0 R 12 0 R]");
  }));
  EXPECT_EQ(result.streams.lzw_filters, c.lzw ? kJustFive : kNone);
  EXPECT_EQ(result.streams.invalid_filters_pdfa2, c.invalid_pdfa2 ? kJustFive : kNone);
  // No case uses /F keys, so no external data entry is expected.
  EXPECT_TRUE(result.streams.external_stream_entries.empty());
}

// LZW anywhere in the chain, even by reference, is flagged in both lists, while Brotli fails only
// PDF/A-2. Crypt passes only with /Name /Identity in the parameters at its position; a lone
// dictionary serves only a first-position Crypt. Cycles and missing targets fail. The same array
// reached twice is not a cycle. Null and empty filters pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, Filters,
    ::testing::Values(
        FilterCase{"Flate", "/Filter /FlateDecode", false, false},
        FilterCase{"FlateAndLzw", "/Filter [/FlateDecode /LZWDecode]", true, true},
        FilterCase{"LzwByReference", "/Filter [11 0 R]", true, true},
        FilterCase{"Jbig2", "/Filter /JBIG2Decode", false, false},
        FilterCase{"Brotli", "/Filter /BrotliDecode", false, true},
        FilterCase{"CryptIdentity", "/Filter /Crypt /DecodeParms << /Name /Identity >>", false,
                   false},
        FilterCase{"CryptWithoutParameters", "/Filter /Crypt", false, true},
        FilterCase{"CryptOtherName", "/Filter /Crypt /DecodeParms << /Name /StdCF >>", false, true},
        FilterCase{"CryptFirstWithDictionary",
                   "/Filter [/Crypt /FlateDecode] /DecodeParms << /Name /Identity >>", false,
                   false},
        FilterCase{"CryptSecondWithDictionary",
                   "/Filter [/FlateDecode /Crypt] /DecodeParms << /Name /Identity >>", false, true},
        FilterCase{"CryptSecondWithArray",
                   "/Filter [/FlateDecode /Crypt] /DecodeParms [null << /Name /Identity >>]", false,
                   false},
        FilterCase{"MissingTarget", "/Filter 99 0 R", false, true},
        FilterCase{"NullFilter", "/Filter null", false, false},
        FilterCase{"EmptyArray", "/Filter []", false, false},
        FilterCase{"NotANameOrArray", "/Filter 3", false, true},
        FilterCase{"ArrayHoldingItself", "/Filter 6 0 R", false, true},
        FilterCase{"ArraysHoldingEachOther", "/Filter 9 0 R", false, true},
        FilterCase{"SameArrayTwiceSideBySide", "/Filter [12 0 R 12 0 R]", false, false},
        FilterCase{"SameArrayTwiceOneLevelDown", "/Filter [13 0 R 12 0 R]", false, false},
        FilterCase{"SameArrayWithOtherParameters",
                   "/Filter [12 0 R 12 0 R] /DecodeParms [null << /Name /Identity >>]", false,
                   false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Sixty arrays, each holding the next one twice, all allowed: judging every path would take
// 2^60 steps, judging each array once takes sixty.
TEST(StreamSafety, SharedFilterArraysAreJudgedInLinearTime) {
  const auto result = inspect_file(table_file([](PdfBuilder& pdf) {
    pdf.stream(5, "/Filter 20 0 R", "data");
    // Objects 20 to 79 each hold the next object twice, for example 20 is [21 0 R 21 0 R], and 80
    // ends the chain with FlateDecode.
    for (int i = 20; i < 80; ++i) pdf.object(i, fmt::format("[{0} 0 R {0} 0 R]", i + 1));
    pdf.object(80, "[/FlateDecode]");
  }));
  EXPECT_TRUE(result.streams.invalid_filters_pdfa2.empty());
  EXPECT_TRUE(result.streams.lzw_filters.empty());
}

TEST(StreamSafety, ExternalDataKeys) {
  const auto result = inspect_file(table_file([](PdfBuilder& pdf) {
    pdf.stream(5, "/F (data.bin)", "");
    pdf.stream(6, "/FDecodeParms null /FFilter /FlateDecode /F (x)", "");
  }));
  ASSERT_EQ(result.streams.external_stream_entries.size(), 2u);
  // The keys are expected in the fixed order F, FFilter, FDecodeParms whatever their order in the
  // dictionary, and a dictionary with only /F gives just F.
  EXPECT_EQ(result.streams.external_stream_entries[0], (StreamFailure{kFive, {"F"}}));
  EXPECT_EQ(result.streams.external_stream_entries[1],
            (StreamFailure{{6, 0}, {"F", "FFilter", "FDecodeParms"}}));
  EXPECT_TRUE(result.streams.lzw_filters.empty());
  EXPECT_TRUE(result.streams.invalid_filters_pdfa2.empty());
}

TEST(StreamSafety, CrossReferenceStreamsAndCopiedFlags) {
  PdfBuilder pdf;
  pdf.header("1.5");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.object(3, "<< /Odd <ABC> >>");
  pdf.finish_with_xref_stream(4, "/Root 1 0 R");
  // finish_with_xref_stream makes object 4 the cross-reference stream, expected both as the flag
  // and in the list. Object 3's <ABC> has an odd number of digits, all of them hex, so only
  // has_odd_hex_string is set.
  const auto result = inspect_file(pdf.bytes());
  EXPECT_TRUE(result.streams.has_xref_stream);
  EXPECT_EQ(result.streams.xref_streams, (std::vector<PdfObjectId>{{4, 0}}));
  EXPECT_TRUE(result.streams.has_odd_hex_string);
  EXPECT_FALSE(result.streams.has_non_hex_character);
}

TEST(StreamSafety, HybridFileReportsItsStreamButNoStreamSection) {
  PdfBuilder pdf;
  pdf.header("1.5");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.object_stream(6, {{5, "<< /A 1 >>"}});
  pdf.finish_hybrid(7, "/Root 1 0 R");
  // In the hybrid file, stream 7 is listed as a cross-reference stream while has_xref_stream stays
  // false. The object stream 6 is expected to measure without findings.
  const auto result = inspect_file(pdf.bytes());
  EXPECT_FALSE(result.streams.has_xref_stream);
  EXPECT_EQ(result.streams.xref_streams, (std::vector<PdfObjectId>{{7, 0}}));
  EXPECT_TRUE(result.streams.invalid_lengths.empty());
  EXPECT_TRUE(result.streams.invalid_eol_markers.empty());
}

TEST(StreamSafety, RawStreamUnknownToTheReaderIsMeasured) {
  PdfBuilder pdf;
  pdf.header("1.4");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.finish_with_table("/Root 1 0 R");
  const auto loaded = load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  auto syntax = syntax::inspect(loaded->document, loaded->raw, loaded->bytes, SafetyLimits{});
  // Object 1 is a dictionary for the reader; 50 0 does not exist there.
  const auto catalog = loaded->bytes.find("<< /Type /Catalog");
  std::vector<RawStreamLocations::Entry> locations(syntax.raw_stream_locations.begin(),
                                                   syntax.raw_stream_locations.end());
  // Both added locations point at the catalog's dictionary, where no stream data follow. Object 1
  // carries a 4 where 50 0 carries none, and only object 1 is also flagged for its length, as in
  // NoEndstream against NoEndstreamNoLength above.
  locations.emplace_back(PdfObjectId{1, 0},
                         RawStreamLocation{catalog, std::nullopt, std::uint64_t{4}});
  locations.emplace_back(PdfObjectId{50, 0},
                         RawStreamLocation{catalog, std::nullopt, std::nullopt});
  // The container is rebuilt from the entries so the two added locations are seen beside the
  // scanned ones.
  syntax.raw_stream_locations = RawStreamLocations(std::move(locations));
  const auto streams =
      inspect(loaded->document, SafetyLimits{}, loaded->bytes, syntax, loaded->raw);
  ASSERT_TRUE(streams);
  EXPECT_EQ(streams->invalid_eol_markers, (std::vector<PdfObjectId>{{1, 0}, {50, 0}}));
  EXPECT_EQ(streams->invalid_lengths, (std::vector<PdfObjectId>{{1, 0}}));
}

// The reader read a copy of the input without the junk before its header, so none of its
// positions names a raw stream: every stream is found by its content. Many streams hold the
// same data; each claims the next raw stream of that data, and the search for the next one
// does not go over the raw streams already claimed again.
TEST(StreamSafety, StreamsWithEqualDataAreFoundByContentOneAfterAnother) {
  struct Case {
    const char* name;
    int streams;
    std::string before_endstream;
  };
  // The 15000-stream case gives a large number of equal candidates for the claiming order to work
  // through.
  for (const auto& c :
       {Case{"Few", 3, "\n"}, Case{"Many", 15000, "\n"}, Case{"CrLfBeforeEndstream", 3, "\r\n"}}) {
    fixtures::StreamStyle style;
    style.before_endstream = c.before_endstream;
    PdfBuilder pdf;
    pdf.header("1.4");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (int number = 3; number < 3 + c.streams; ++number)
      pdf.stream(number, "", "same data", style);
    pdf.finish_with_table("/Root 1 0 R");
    const auto loaded = load_fixture(pdf.bytes());
    ASSERT_TRUE(loaded) << c.name;
    // The four JUNK bytes shift every raw offset, while the loaded document keeps offsets into the
    // bytes without them.
    const std::string input = "JUNK" + pdf.bytes();
    const auto raw = syntax::scan_raw_index(input, SafetyLimits{});
    ASSERT_TRUE(raw) << c.name;
    // The raw scan must find one stream for each built stream, so every loaded stream has a raw
    // candidate.
    ASSERT_EQ(raw->streams.size(), static_cast<std::size_t>(c.streams)) << c.name;
    // An empty SyntaxSummary holds no raw stream locations, which leaves the content search as the
    // only way to pair the streams.
    SyntaxSummary syntax;
    const auto streams = inspect(loaded->document, SafetyLimits{}, input, syntax, *raw);
    ASSERT_TRUE(streams) << c.name;
    // Streams measured without their raw location would all lack "endstream".
    EXPECT_TRUE(streams->invalid_lengths.empty()) << c.name;
    EXPECT_TRUE(streams->invalid_eol_markers.empty()) << c.name;
  }
}

// A Ghostscript file whose font program's compressed data ends in CR, then the LF marker:
// its /Length is right (tests/fixtures/pdf/make_data_ending_cr_fixture.sh made it).
TEST(StreamSafety, ProducerDataEndingInCrHasARightLength) {
  std::ifstream in(std::string(VORN_FIXTURE_DIR) + "/pdf/ghostscript-data-ending-cr.pdf",
                   std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Checks that the fixture still has CR LF before endstream, so the case of data ending in CR is
  // really present.
  const auto data_end = bytes.find("\r\nendstream");
  ASSERT_NE(data_end, std::string::npos);
  const auto result = inspect_file(bytes);
  EXPECT_FALSE(result.syntax.raw_stream_locations.empty());
  EXPECT_EQ(result.streams.invalid_lengths, kNone);
  EXPECT_EQ(result.streams.invalid_eol_markers, kNone);
}

// ---- signatures ------------------------------------------------------------------------

std::string read_der(const std::string& name) {
  std::ifstream in(std::string(VORN_FIXTURE_DIR) + "/der/" + name, std::ios::binary);
  // A missing file counts as a test failure and gives empty contents.
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hex(const std::string& bytes) {
  // Each byte becomes two uppercase hex digits, high nibble first, inside angle brackets; a byte
  // 0x3A becomes 3A.
  static const char* digits = "0123456789ABCDEF";
  std::string out = "<";
  for (const unsigned char byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
  }
  return out + ">";
}

TEST(Signatures, ByteRangeCoverage) {
  struct Case {
    std::string byte_range;
    std::uint64_t length;
    bool covers;
  };
  // [0 100 200 50] covers 250 bytes because 200 + 50 = 250, but it does not cover 251. A second
  // segment starting before the first ends, a wrong count of items, a negative value or a real
  // value gives false. With X = 2^63 - 1, [0 0 X X] ends at 2^64 - 2 without overflow, and is
  // expected to cover X bytes but not 2^64 - 1.
  const std::vector<Case> cases{
      {"[0 100 200 50]", 250, true},
      {"[0 100 200 50]", 251, false},
      {"[0 100 200]", 250, false},
      {"[0 100 200 50 1]", 250, false},
      {"[1 100 200 50]", 250, false},
      {"[0 100 99 151]", 250, false},
      {"[0 100 200 -1]", 0, false},
      {"[0 100 200 50.0]", 250, false},
      {"[0 100 200 7 0 R]", 250, true},
      {"[0 100 200 8 0 R]", 250, false},
      {"(no)", 0, false},
      {"[0 0 9223372036854775807 9223372036854775807]", 18446744073709551615ull, false},
      {"[0 0 9223372036854775807 9223372036854775807]", 9223372036854775807ull, true}};
  for (const auto& c : cases) {
    const auto loaded = load_fixture(table_file([&](PdfBuilder& pdf) {
      pdf.object(5, "<< /Type /Sig /ByteRange " + c.byte_range + " >>");
      // Object 7 holds 50, so 7 0 R as the last item gives the same range as a direct 50, while 8
      // 0 R names nothing.
      pdf.object(7, "50");
    }));
    ASSERT_TRUE(loaded);
    const auto* signature = loaded->document.find(kFive)->as_dictionary();
    ASSERT_NE(signature, nullptr);
    const auto covers =
        signature_byte_range_covers_document(loaded->document, *signature, c.length, 256);
    ASSERT_TRUE(covers);
    EXPECT_EQ(*covers, c.covers) << c.byte_range << " over " << c.length;
  }
}

TEST(Signatures, SignedDataShapes) {
  struct Case {
    const char* name;
    std::string contents;
    bool certificates_finding;
    bool signer_finding;
  };
  // Two signers are flagged for their count even with zero padding after them, and data without
  // certificates are flagged for certificates. All-zero contents, a non-string and a missing
  // target give no finding. The byte range is not expected to be flagged in any case.
  const std::vector<Case> cases{
      {"OneSigner", hex(read_der("one_signer.der")), false, false},
      {"TwoSigners", hex(read_der("two_signers.der")), false, true},
      {"NoCertificates", hex(read_der("no_certificates.der")), true, false},
      {"Padded", hex(read_der("two_signers.der") + std::string(64, '\0')), false, true},
      {"IndefiniteLength", hex(read_der("indefinite_length.der")), false, false},
      {"AllZero", hex(std::string(256, '\0')), false, false},
      {"NotAString", "42", false, false},
      {"MissingTarget", "99 0 R", false, false}};
  for (const auto& c : cases) {
    const auto result = inspect_file(table_file([&](PdfBuilder& pdf) {
      pdf.object(5, "<< /Type /Sig /ByteRange [0 1 2 99999999] /Contents " + c.contents + " >>");
    }));
    EXPECT_TRUE(result.streams.invalid_signature_byte_ranges.empty()) << c.name;
    EXPECT_EQ(result.streams.invalid_signature_certificates,
              c.certificates_finding ? kJustFive : kNone)
        << c.name;
    EXPECT_EQ(result.streams.invalid_signature_signer_counts, c.signer_finding ? kJustFive : kNone)
        << c.name;
  }
}

TEST(Signatures, OnlyDictionariesOfTypeSigAreSignatures) {
  const auto two = hex(read_der("two_signers.der"));
  // Only object 6 counts as a signature and is flagged for its range: its /Type reaches /Sig
  // through 8 0 R, 5 is a stream and 9 has another type. 5 and 9 hold two signers yet no
  // signer-count finding appears, so neither was judged as a signature.
  const auto result = inspect_file(table_file([&](PdfBuilder& pdf) {
    pdf.stream(5, "/Type /Sig /ByteRange [0 1] /Contents " + two, "");
    pdf.object(6, "<< /Type 8 0 R /ByteRange [0 1] >>");
    pdf.object(8, "/Sig");
    pdf.object(9, "<< /Type /DocTimeStamp /ByteRange [0 1] /Contents " + two + " >>");
  }));
  EXPECT_EQ(result.streams.invalid_signature_byte_ranges, (std::vector<PdfObjectId>{{6, 0}}));
  EXPECT_TRUE(result.streams.invalid_signature_signer_counts.empty());
}

TEST(StreamSafety, ReferenceChainsBeyondTheDepthLimitEndTheInspection) {
  const auto bytes = table_file([](PdfBuilder& pdf) {
    pdf.stream(5, "/Filter 6 0 R", "data");
    pdf.object(6, "/FlateDecode");
  });
  SafetyLimits limits;
  // A limit of 0 is exceeded by the single reference from /Filter to object 6. Loading and the
  // syntax pass still succeed, but the stream inspection ends with reference_depth(0), and a limit
  // of 1 lets it succeed.
  limits.max_reference_depth = 0;
  const auto loaded = load_fixture(bytes, limits);
  ASSERT_TRUE(loaded);
  const auto syntax = syntax::inspect(loaded->document, loaded->raw, loaded->bytes, limits);
  const auto streams = inspect(loaded->document, limits, loaded->bytes, syntax, loaded->raw);
  ASSERT_FALSE(streams);
  EXPECT_EQ(streams.error(), PdfError::reference_depth(0));
  limits.max_reference_depth = 1;
  EXPECT_TRUE(inspect(loaded->document, limits, loaded->bytes, syntax, loaded->raw));
}

}  // namespace
}  // namespace vorn::stream_safety
