/*
 * Tests model::normalize, which turns a ReaderDocument loaded with strict options into a
 * PdfDocument summary. The summary covers encryption, trailer facts, /Info strings, catalog
 * metadata and XMP, output intents with ICC profile headers, and font counts. Most inputs are
 * small PDFs built by document through PdfBuilder, then passed through load and summarize.
 * Expected error messages for streams that fail to decode are composed from reader_decode_error,
 * which asks the reader itself for its text, so no test spells out the reader's wording.
 */
#include "document/summary.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/load.hpp"
#include "engine/preparation.hpp"
#include "pdf_builder.hpp"

namespace vorn {
namespace {

using namespace std::string_literals;
using platform::ReaderDocument;
using platform::ReaderError;

// A document with catalog 1 (holding `catalog_extra`), page tree 2 with one page 3, and the
// given further objects and streams.
std::string document(std::string_view catalog_extra, std::string_view trailer_extra = "",
                     const std::vector<std::pair<int, std::string>>& objects = {},
                     const std::vector<fixtures::FixtureObject>& streams = {}) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  // /Pages 2 0 R is fixed, and the caller's catalog entries are spliced in after it.
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(catalog_extra) + " >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  for (const auto& [number, body] : objects) pdf.object(number, body);
  pdf.objects(streams);
  // /Root 1 0 R always leads the trailer, and trailer_extra is appended after it.
  pdf.finish_with_table("/Root 1 0 R " + std::string(trailer_extra));
  return pdf.bytes();
}

// The fixture as the reader loads it; a fixture that does not load is a test failure that
// carries the reader's text, and the callers stop there.
std::expected<ReaderDocument, ReaderError> load(const std::string& bytes) {
  // These SafetyLimits apply only to loading. The limits that tests vary are the ones summarize
  // hands to normalize.
  auto loaded = ReaderDocument::load(bytes, model::strict_load_options(SafetyLimits{}));
  if (!loaded) ADD_FAILURE() << "the fixture does not load: " << loaded.error().text();
  return loaded;
}

PdfResult<PdfDocument> summarize(const std::string& bytes, const SafetyLimits& limits = {},
                                 std::optional<std::uint64_t> pages = std::nullopt,
                                 bool fonts = true) {
  auto loaded = load(bytes);
  // A failure to load becomes a parse error carrying the reader's error, so tests that assert
  // success also fail here.
  if (!loaded) return std::unexpected(PdfError::parse(std::move(loaded.error())));
  // pages is a page count handed in from outside, and fonts decides whether fonts are counted.
  // FontCounts shows that false leaves the FontSummary at its default.
  return model::normalize(std::move(*loaded), limits, pages, fonts);
}

// Reads from the load fixture directory and returns an empty string for a missing file without
// recording a failure. Callers therefore assert that the content is not empty.
std::string read_fixture(const std::string& name) {
  std::ifstream file(std::string(VORN_FIXTURE_DIR) + "/load/" + name, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The text the reader gives when it decodes `stream_number` of `bytes` with `cap`.
std::string reader_decode_error(const std::string& bytes, int stream_number, std::uint64_t cap) {
  const auto doc = load(bytes);
  // load has already recorded the failure, so only an empty text is returned here.
  if (!doc) return "";
  const auto* object = doc->find(PdfObjectId{static_cast<std::uint32_t>(stream_number), 0});
  if (object == nullptr || object->as_stream() == nullptr) {
    ADD_FAILURE() << "object " << stream_number << " is no stream";
    return "";
  }
  // The cap is passed in so that the reader's text is produced under the same decoded-size limit
  // as the summary being compared: 2 where a test lowers max_decoded_stream_size, and 33554432
  // otherwise.
  const auto decoded = doc->decode_stream(*object->as_stream(), cap);
  EXPECT_FALSE(decoded);
  return decoded ? "" : decoded.error().text();
}

// A packet whose description carries pdfaid part 1 and conformance B, which MetadataStreamFacts
// reads back as pdfa_part "1" and pdfa_conformance "B".
constexpr std::string_view kXmpPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
    "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// Two uppercase digits per byte, then the '>' end marker of ASCIIHexDecode. For example, "AB"
// becomes "4142>".
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char byte : bytes) {
    out += kDigits[static_cast<unsigned char>(byte) >> 4];
    out += kDigits[static_cast<unsigned char>(byte) & 15];
  }
  return out + ">";
}

// An ICC profile header of `size` bytes.
std::string icc_profile(std::size_t size, std::string_view device_class, std::string_view space,
                        char major, char minor) {
  // The buffer has at least 20 bytes so the writes at offsets 8 to 19 stay inside it. resize then
  // cuts it back, so a size of 19 loses the last byte of the colour space. The tests expect minor
  // version 2 from the byte 0x20.
  std::string bytes(std::max<std::size_t>(size, 20), '\0');
  bytes[8] = major;
  bytes[9] = minor;
  device_class.copy(bytes.data() + 12, 4);
  space.copy(bytes.data() + 16, 4);
  bytes.resize(size);
  return bytes;
}

// --- Encryption and the trailer ------------------------------------------------------------------

TEST(DocumentSummary, UndecryptableDocumentHoldsOnlyTheTrailerFacts) {
  const std::string locked = read_fixture("locked-user-password.pdf");
  ASSERT_FALSE(locked.empty());
  // The reader could not decrypt it: a page count handed in is ignored.
  const auto summary = summarize(locked, {}, 5);
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_TRUE(summary->encrypted);
  EXPECT_TRUE(summary->encrypted_content_unavailable);
  // /P -4 is kept as its 64-bit two's-complement pattern.
  EXPECT_EQ(summary->encryption_permissions, static_cast<std::uint64_t>(-4));
  EXPECT_EQ(summary->encryption_dictionary_object, (PdfObjectId{5, 0}));
  EXPECT_EQ(summary->catalog_reference, (PdfObjectId{1, 0}));
  EXPECT_EQ(summary->trailer_keys,
            (std::vector<std::string>{"Encrypt", "ID", "Info", "Root", "Size"}));
  ASSERT_TRUE(summary->trailer_id.has_value());
  EXPECT_EQ(summary->trailer_id->at(0),
            "\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff"s);
  EXPECT_EQ(summary->version, "1.7");
  EXPECT_EQ(summary->object_count, 5u);
  // Everything else keeps its default although the catalog, the pages and /Info exist.
  EXPECT_FALSE(summary->catalog_present);
  EXPECT_EQ(summary->page_count, 0u);
  EXPECT_TRUE(summary->info.values.empty());
  EXPECT_FALSE(summary->info_object.has_value());
  EXPECT_EQ(summary->catalog_metadata, CatalogMetadataStream{});
  EXPECT_EQ(summary->output_intents_summary, OutputIntentsSummary{});

  // /P -1 reads as all 64 bits set.
  std::string all_permissions = locked;
  const auto p = all_permissions.find("/P -4");
  ASSERT_NE(p, std::string::npos);
  // Replacing five characters with five keeps every byte offset in the cross-reference table
  // valid.
  all_permissions.replace(p, 5, "/P -1");
  const auto widened = summarize(all_permissions);
  ASSERT_TRUE(widened);
  // This is 2^64 - 1.
  EXPECT_EQ(widened->encryption_permissions, 18446744073709551615u);
}

TEST(DocumentSummary, DecryptedDocumentIsSummarisedInFull) {
  const auto summary = summarize(read_fixture("decryptable-empty-password.pdf"));
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_TRUE(summary->encrypted);
  EXPECT_FALSE(summary->encrypted_content_unavailable);
  EXPECT_EQ(summary->encryption_permissions, static_cast<std::uint64_t>(-1324));
  EXPECT_EQ(summary->encryption_dictionary_object, (PdfObjectId{5, 0}));
  EXPECT_EQ(summary->trailer_keys, (std::vector<std::string>{"ID", "Info", "Root", "Size"}));
  EXPECT_TRUE(summary->catalog_present);
  EXPECT_EQ(summary->page_count, 1u);
  EXPECT_EQ(summary->info.get("Title"), "Secret");
}

TEST(DocumentSummary, EncryptNullCountsAsAbsent) {
  // A trailer /Encrypt whose value is null leaves every encryption field at its default, and the
  // page tree is still read.
  const auto summary = summarize(document("", "/Encrypt null"));
  ASSERT_TRUE(summary);
  EXPECT_FALSE(summary->encrypted);
  EXPECT_FALSE(summary->encrypted_content_unavailable);
  EXPECT_FALSE(summary->encryption_permissions.has_value());
  EXPECT_FALSE(summary->encryption_dictionary_object.has_value());
  EXPECT_EQ(summary->page_count, 1u);
}

TEST(DocumentSummary, TrailerIdentifier) {
  struct Case {
    std::string trailer;
    std::vector<std::pair<int, std::string>> objects;
    std::optional<std::vector<std::string>> expected;
  };
  // Only an array of exactly two strings is kept, whether hex or literal. Three entries, one
  // entry, an indirect array, a non-string element or a missing /ID all give nullopt.
  const Case cases[] = {
      {"/ID [<01> (ab)]", {}, std::vector<std::string>{"\x01", "ab"}},
      {"/ID [<01> <02> <03>]", {}, std::nullopt},
      {"/ID [<01>]", {}, std::nullopt},
      {"/ID 7 0 R", {{7, "[<01> <02>]"}}, std::nullopt},
      {"/ID [<01> 5]", {}, std::nullopt},
      {"", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto summary = summarize(document("", c.trailer, c.objects));
    ASSERT_TRUE(summary) << c.trailer;
    EXPECT_EQ(summary->trailer_id, c.expected) << c.trailer;
  }
}

TEST(DocumentSummary, TrailerKeysVersionAndCounts) {
  const auto summary =
      summarize(document("", "/Info 4 0 R /AAA 1 /Z#FF 2", {{4, "<< >>"}}), {}, std::nullopt);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->trailer_keys,
            (std::vector<std::string>{"AAA", "Info", "Root", "Size", "Z\xEF\xBF\xBD"}));
  EXPECT_EQ(summary->version, "1.7");
  EXPECT_EQ(summary->catalog_reference, (PdfObjectId{1, 0}));
  EXPECT_TRUE(summary->catalog_present);
  EXPECT_EQ(summary->object_count, 4u);
  // Without a collected page list the page tree is walked; a given count wins.
  EXPECT_EQ(summary->page_count, 1u);
  // The page tree holds 1 page, but the count of 7 handed in is reported.
  const auto counted = summarize(document(""), {}, 7);
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->page_count, 7u);
}

TEST(DocumentSummary, NoCatalog) {
  // Newer qpdf versions refuse to load a file whose /Root leads nowhere, so the document is read
  // from a file with a usable catalog (object 2), which then gives way to a trailer whose /Root
  // refers to the missing object 9.
  fixtures::PdfBuilder missing;
  // Object 1 is also marked /Type /Catalog and carries /Metadata and /OutputIntents. The summary
  // must still report no catalog metadata and no output intents, because /Root names object 9.
  missing.header("1.4");
  missing.object(1, "<< /Type /Catalog /Metadata 3 0 R /OutputIntents [] >>");
  missing.object(2, "<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>");
  missing.finish_with_table("/Root 2 0 R");
  const auto loaded = load(missing.bytes());
  ASSERT_TRUE(loaded);
  std::vector<ReaderDocument::ObjectEntry> objects = loaded->objects();
  ASSERT_EQ(objects.size(), 2u);
  // This removes object 2, assuming that objects() lists object 1 before object 2, as the size
  // check leaves only these two.
  objects.pop_back();
  const auto trailer =
      platform::PdfDictionary::from_entries({{"Root", platform::PdfObject::reference({9, 0})}});
  const auto summary =
      model::normalize(ReaderDocument::from_objects(std::move(objects), trailer, "1.4"),
                             SafetyLimits{}, std::nullopt, true);
  ASSERT_TRUE(summary);
  EXPECT_FALSE(summary->catalog_present);
  EXPECT_EQ(summary->catalog_reference, (PdfObjectId{9, 0}));
  EXPECT_EQ(summary->page_count, 0u);
  EXPECT_FALSE(summary->catalog_metadata.present);
  EXPECT_FALSE(summary->output_intents_summary.present);
}

// --- Document information ------------------------------------------------------------------

TEST(DocumentSummary, InfoValues) {
  // What the expected map shows: one trailing NUL is dropped (Title), but a second one stays
  // (Subject). Keywords keeps the number as "5", and Creator renders its array. The reference to
  // missing object 9, the null Producer, the numeric CreationDate, the name /True for Trapped and
  // the non-standard /Custom key are all left out.
  const auto summary = summarize(document(
      "", "/Info 4 0 R",
      {{4,
        "<< /Title (Report\\000) /Author 9 0 R /Subject (Report\\000\\000) /Keywords 5 /Creator [1 "
        "/A 4 0 R] "
        "/Producer null /CreationDate 5 /ModDate (D:2020\\000) /Trapped /True /Custom (x) >>"}}));
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->info_object, (PdfObjectId{4, 0}));
  const std::map<std::string, std::string> expected{
      {"Title", "Report"},           {"Subject", "Report\0"s}, {"Keywords", "5"},
      {"Creator", "[1, /A, 4 0 R]"}, {"ModDate", "D:2020\0"s},
  };
  EXPECT_EQ(summary->info.values, expected);
}

TEST(DocumentSummary, InfoStringsThroughReferencesAndEncodings) {
  // /Info here is a direct dictionary, so there is no info_object. The Title reference is
  // followed, <FEFF0041> decodes to "A", a string /Trapped is kept, and a CreationDate that
  // resolves to null is dropped.
  const auto summary = summarize(document(
      "", "/Info << /Title 5 0 R /Author <FEFF0041> /Trapped (True) /CreationDate 6 0 R >>",
      {{5, "(Indirect)"}, {6, "null"}}));
  ASSERT_TRUE(summary);
  EXPECT_FALSE(summary->info_object.has_value());
  const std::map<std::string, std::string> expected{
      {"Author", "A"}, {"Title", "Indirect"}, {"Trapped", "True"}};
  EXPECT_EQ(summary->info.values, expected);

  // An /Info that is not a dictionary gives nothing.
  const auto not_dictionary = summarize(document("", "/Info 5 0 R", {{5, "[1 2]"}}));
  ASSERT_TRUE(not_dictionary);
  EXPECT_EQ(not_dictionary->info_object, (PdfObjectId{5, 0}));
  EXPECT_TRUE(not_dictionary->info.values.empty());
}

TEST(DocumentSummary, ExceededReferenceDepthEndsTheSummary) {
  // The reader keeps no object whose value is itself a reference, so every chain is one hop
  // long: with depth 0 the first reference (the catalog's) already fails.
  SafetyLimits limits;
  limits.max_reference_depth = 0;
  // A page count is passed, so the failure has to come from following references rather than from
  // walking the page tree.
  const auto summary = summarize(document("", "/Info 5 0 R", {{5, "<< /Title (x) >>"}}), limits, 1);
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().message(), "reference chain exceeds the configured depth of 0");
}

// --- Metadata stream and XMP ---------------------------------------------------------------

TEST(DocumentSummary, MetadataEntryThatIsNoStream) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<PdfObjectId> object;
    std::string error;
  };
  // All three cases still yield a summary: the fault is recorded in xmp_parse_error, and
  // xmp_object is set only when the entry is a reference.
  const Case cases[] = {
      {"a dictionary", document("/Metadata 6 0 R", "", {{6, "<< /Type /Metadata >>"}}),
       PdfObjectId{6, 0}, "required object has an unexpected type: Metadata is not a stream"},
      {"a direct dictionary", document("/Metadata << >>"), std::nullopt,
       "required object has an unexpected type: Metadata is not a stream"},
      {"a reference to a missing object", document("/Metadata 9 0 R"), PdfObjectId{9, 0},
       "required object has an unexpected type: Metadata reference does not resolve to an object"},
  };
  for (const auto& c : cases) {
    const auto summary = summarize(c.bytes);
    ASSERT_TRUE(summary) << c.name;
    EXPECT_TRUE(summary->catalog_metadata.present) << c.name;
    EXPECT_FALSE(summary->catalog_metadata.is_stream) << c.name;
    EXPECT_EQ(summary->xmp_object, c.object) << c.name;
    EXPECT_EQ(summary->xmp_parse_error, c.error) << c.name;
    EXPECT_FALSE(summary->xmp.has_value()) << c.name;
  }
}

TEST(DocumentSummary, MetadataStreamFacts) {
  // /Type through a reference is not the name /Metadata; a null /Filter is no filter.
  const auto indirect_type =
      summarize(document("/Metadata 6 0 R", "", {{7, "/Metadata"}},
                         {{6, "/Type 7 0 R /Subtype /XML /Filter null", std::string(kXmpPacket)}}));
  ASSERT_TRUE(indirect_type);
  const auto& facts = indirect_type->catalog_metadata;
  EXPECT_TRUE(facts.present);
  EXPECT_TRUE(facts.is_stream);
  EXPECT_FALSE(facts.type_is_metadata);
  EXPECT_TRUE(facts.subtype_is_xml);
  EXPECT_FALSE(facts.has_filter);
  EXPECT_FALSE(facts.is_valid());

  // A filtered, well-formed stream is parsed.
  const auto valid = summarize(
      document("/Metadata 6 0 R", "", {},
               {{6, "/Type /Metadata /Subtype /XML /Filter /ASCIIHexDecode", hex(kXmpPacket)}}));
  ASSERT_TRUE(valid);
  EXPECT_TRUE(valid->catalog_metadata.is_valid());
  EXPECT_TRUE(valid->catalog_metadata.has_filter);
  EXPECT_EQ(valid->xmp_object, (PdfObjectId{6, 0}));
  EXPECT_FALSE(valid->xmp_parse_error.has_value());
  ASSERT_TRUE(valid->xmp.has_value());
  EXPECT_EQ(valid->xmp->pdfa_part, "1");
  EXPECT_EQ(valid->xmp->pdfa_conformance, "B");
}

TEST(DocumentSummary, XmpDecodingAndParseErrors) {
  // Not XML: the parser's text, no summary.
  const auto malformed = summarize(
      document("/Metadata 6 0 R", "", {}, {{6, "/Type /Metadata /Subtype /XML", "<x:xmpmeta"}}));
  ASSERT_TRUE(malformed);
  EXPECT_FALSE(malformed->xmp.has_value());
  // A well-formed metadata stream holding malformed XML still yields a summary, with the parse
  // error recorded in it.
  EXPECT_TRUE(malformed->xmp_parse_error.has_value());

  // A filter the reader cannot run.
  const auto undecodable_bytes =
      document("/Metadata 6 0 R", "", {}, {{6, "/Filter /Bogus", "abc"}});
  const auto undecodable = summarize(undecodable_bytes);
  ASSERT_TRUE(undecodable);
  EXPECT_EQ(undecodable->xmp_parse_error,
            "could not decode XMP stream: " + reader_decode_error(undecodable_bytes, 6, 33554432));

  // Larger than the decoded-size limit: an error that ends the summary.
  SafetyLimits limits;
  limits.max_decoded_stream_size = 2;
  const auto large_bytes =
      document("/Metadata 6 0 R", "", {}, {{6, "/Filter /ASCIIHexDecode", "41424344>"}});
  const auto large = summarize(large_bytes, limits);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().kind(), PdfError::Kind::XmpDecodeLimit);
  EXPECT_EQ(large.error().message(), "XMP metadata stream exceeds the decoded-size limit: " +
                                         reader_decode_error(large_bytes, 6, 2));
}

// --- Output intents ------------------------------------------------------------------------

TEST(DocumentSummary, OutputIntentEntries) {
  // Seven entries in order: reference 6, a valid intent; reference 7, whose /S is reached through
  // reference 9; the number 5; a direct dictionary; reference 12, which has no object; a direct
  // dictionary whose /S points at the missing object 99 and whose profile is object 13, a plain
  // dictionary; and reference 14, a stream. Profile 8 is 128 bytes long, profile 10 only 19.
  const auto summary = summarize(
      document("/OutputIntents [6 0 R 7 0 R 5 << /S /GTS_PDFA1 >> 12 0 R << /S 99 0 R "
               "/DestOutputProfile 13 0 R >> 14 0 R]",
               "",
               {{6,
                 "<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 8 0 R "
                 "/DestOutputProfileRef null >>"},
                {7, "<< /S 9 0 R /DestOutputProfile 10 0 R /DestOutputProfileRef << >> >>"},
                {9, "/GTS_PDFA#E9"},
                {13, "<< >>"}},
               {{8, "/N 3", icc_profile(128, "mntr", "RGB ", 4, 0x20)},
                {10, "/N 3", icc_profile(19, "mntr", "RGB ", 2, 0)},
                {14, "/Type /OutputIntent /S /GTS_PDFA1", ""}}));
  ASSERT_TRUE(summary) << summary.error().message();
  const auto& intents = summary->output_intents_summary;
  EXPECT_TRUE(intents.present);
  EXPECT_TRUE(intents.is_array);
  ASSERT_EQ(intents.entries.size(), 7u);

  const auto& first = intents.entries[0];
  EXPECT_EQ(first.object_id, (PdfObjectId{6, 0}));
  EXPECT_TRUE(first.is_dictionary_based);
  EXPECT_TRUE(first.subtype_present);
  EXPECT_EQ(first.subtype, "GTS_PDFA1");
  EXPECT_TRUE(first.dest_output_profile_present);
  // A /DestOutputProfileRef of null counts as absent, while entry 7's empty dictionary counts as
  // present.
  EXPECT_FALSE(first.dest_output_profile_ref_present);
  EXPECT_EQ(first.dest_output_profile_id, (PdfObjectId{8, 0}));
  EXPECT_TRUE(first.dest_output_profile_is_stream);
  ASSERT_TRUE(first.dest_output_profile_header.has_value());
  EXPECT_EQ(first.dest_output_profile_header->device_class, "mntr");
  EXPECT_EQ(first.dest_output_profile_header->version_major, 4);
  EXPECT_EQ(first.dest_output_profile_header->version_minor, 2);
  EXPECT_FALSE(first.dest_output_profile_decode_error.has_value());

  // /S through a reference, one character per byte of the name; a 19-byte profile has no
  // header and no error.
  const auto& second = intents.entries[1];
  // The byte 0xE9 becomes U+00E9, written in UTF-8 as C3 A9.
  EXPECT_EQ(second.subtype, "GTS_PDFA\xC3\xA9");
  EXPECT_TRUE(second.dest_output_profile_ref_present);
  EXPECT_TRUE(second.dest_output_profile_is_stream);
  EXPECT_FALSE(second.dest_output_profile_header.has_value());
  EXPECT_FALSE(second.dest_output_profile_decode_error.has_value());

  // A number: an entry with nothing in it.
  EXPECT_EQ(intents.entries[2], OutputIntentSummary{});

  // A direct dictionary has no id.
  EXPECT_FALSE(intents.entries[3].object_id.has_value());
  EXPECT_TRUE(intents.entries[3].is_dictionary_based);
  EXPECT_EQ(intents.entries[3].subtype, "GTS_PDFA1");

  // A reference to a missing object: only its id.
  OutputIntentSummary missing;
  missing.object_id = PdfObjectId{12, 0};
  EXPECT_EQ(intents.entries[4], missing);

  // /S to a missing object is present but not a name; a profile that is no stream.
  const auto& sixth = intents.entries[5];
  EXPECT_TRUE(sixth.subtype_present);
  EXPECT_FALSE(sixth.subtype.has_value());
  EXPECT_TRUE(sixth.dest_output_profile_present);
  EXPECT_EQ(sixth.dest_output_profile_id, (PdfObjectId{13, 0}));
  EXPECT_FALSE(sixth.dest_output_profile_is_stream);

  // A stream serves through its dictionary.
  EXPECT_TRUE(intents.entries[6].is_dictionary_based);
  EXPECT_EQ(intents.entries[6].subtype, "GTS_PDFA1");
  EXPECT_FALSE(intents.entries[6].dest_output_profile_present);
}

TEST(DocumentSummary, OutputIntentsThatAreNoArray) {
  const auto summary =
      summarize(document("/OutputIntents 6 0 R", "", {{6, "<< /S /GTS_PDFA1 >>"}}));
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->output_intents_summary.present);
  EXPECT_FALSE(summary->output_intents_summary.is_array);
  EXPECT_TRUE(summary->output_intents_summary.entries.empty());
}

TEST(DocumentSummary, OutputProfileDecodeFailures) {
  // The profile is always object 8, referenced from one direct intent, so each case varies only
  // the profile stream's dictionary and data.
  const auto with_profile = [](std::string_view dictionary, std::string_view data) {
    return document("/OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 8 0 R >>]", "", {},
                    {{8, std::string(dictionary), std::string(data)}});
  };
  // The reader cannot decode and the hexadecimal decoder does not apply: the reader's text.
  const auto bogus = with_profile("/Filter /Bogus", "abc");
  const auto bogus_summary = summarize(bogus);
  ASSERT_TRUE(bogus_summary);
  EXPECT_EQ(
      bogus_summary->output_intents_summary.entries[0].dest_output_profile_decode_error,
      "could not decode ICC output profile stream: " + reader_decode_error(bogus, 8, 33554432));

  // Both decoders refuse the data: the own decoder's message.
  const auto invalid = summarize(with_profile("/Filter /ASCIIHexDecode", "4G>"));
  ASSERT_TRUE(invalid);
  EXPECT_EQ(invalid->output_intents_summary.entries[0].dest_output_profile_decode_error,
            "could not decode ICC output profile stream: invalid ASCII hexadecimal stream");
  EXPECT_FALSE(invalid->output_intents_summary.entries[0].dest_output_profile_header.has_value());

  // A decoded profile larger than the limit ends the summary.
  SafetyLimits limits;
  limits.max_decoded_stream_size = 2;
  // As with XMP, 4 decoded bytes against a limit of 2 gives IccDecodeLimit and no summary.
  const auto large = with_profile("/Filter /ASCIIHexDecode", "41424344>");
  const auto refused = summarize(large, limits);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), PdfError::Kind::IccDecodeLimit);
  EXPECT_EQ(refused.error().message(), "ICC profile stream exceeds the decoded-size limit: " +
                                           reader_decode_error(large, 8, 2));
}

// --- Fonts ---------------------------------------------------------------------------------

TEST(DocumentSummary, FontCounts) {
  // The candidates vary how /Type and the font descriptor are given: an embedded-file key whose
  // value is null, no descriptor, a direct descriptor, a missing descriptor, /Type through a
  // reference, and a stream dictionary. The expectations fix 5 fonts and 2 embedded among them.
  const auto bytes = document("", "",
                              {{5, "<< /Type /Font /Subtype /TrueType /FontDescriptor 6 0 R >>"},
                               {6, "<< /Type /FontDescriptor /FontFile2 null >>"},
                               {7, "<< /Type /Font /Subtype /Type1 >>"},
                               {8, "<< /Type /Font /FontDescriptor << /FontName /X >> >>"},
                               {9, "<< /Type /Font /FontDescriptor 99 0 R >>"},
                               {10, "<< /Type 11 0 R >>"},
                               {11, "/Font"}},
                              {{12, "/Type /Font /FontDescriptor << /FontFile3 1 0 R >>", ""}});
  const auto summary = summarize(bytes);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->fonts.total, 5u);
  EXPECT_EQ(summary->fonts.embedded, 2u);
  // With font counting turned off, the font fields stay at their defaults even though the same
  // fonts are present.
  const auto lazy = summarize(bytes, {}, std::nullopt, false);
  ASSERT_TRUE(lazy);
  EXPECT_EQ(lazy->fonts, FontSummary{});
}

}  // namespace
}  // namespace vorn
