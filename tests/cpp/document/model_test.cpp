/*
 * Tests for the document model: parsing a colour-profile header from raw bytes, the PDF/A
 * conformance predicates on that header, the validity rule for the catalog's metadata stream, the
 * empty defaults of a document, and the key order of document metadata. The `icc_bytes` helper
 * lays out a minimal header that the header tests feed to `IccHeader::parse`.
 */
#include "document/model.hpp"

#include <gtest/gtest.h>

#include <array>

namespace vorn {
namespace {

using namespace std::string_view_literals;

// A profile header of `size` bytes with the given version bytes, class and space.
std::string icc_bytes(std::size_t size, std::uint8_t major, std::uint8_t minor_byte,
                      std::string_view device_class, std::string_view space) {
  // The buffer is built at least 20 bytes long so that writes at offsets 8 through 19 stay in
  // range, then cut to `size`; with size 19 the last byte of the space field is dropped. `copy`
  // writes at most 4 bytes, so shorter class or space strings leave zero bytes behind.
  std::string bytes(std::max<std::size_t>(size, 20), '\0');
  bytes[8] = static_cast<char>(major);
  bytes[9] = static_cast<char>(minor_byte);
  device_class.copy(bytes.data() + 12, 4);
  space.copy(bytes.data() + 16, 4);
  bytes.resize(size);
  return bytes;
}

TEST(IccHeader, ParsesTheHeaderFields) {
  const auto header = IccHeader::parse(icc_bytes(128, 4, 0x20, "mntr", "RGB "));
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->device_class, "mntr");
  EXPECT_EQ(header->color_space, "RGB ");
  EXPECT_EQ(header->version_major, 4);
  // The minor version comes from the high nibble of byte 9, so 0x20 gives 2.
  EXPECT_EQ(header->version_minor, 2);

  // Exactly 20 bytes are enough; 19 are not.
  EXPECT_TRUE(IccHeader::parse(icc_bytes(20, 2, 0x10, "prtr", "CMYK")).has_value());
  // At 19 bytes the header lacks the final byte of the colour-space field, so parsing fails.
  EXPECT_FALSE(IccHeader::parse(icc_bytes(19, 2, 0x10, "prtr", "CMY")).has_value());
  EXPECT_FALSE(IccHeader::parse(std::string_view()).has_value());

  // Bytes of 0x80 and above become U+0080..U+00FF; the low nibble of byte 9 is ignored.
  const auto high = IccHeader::parse(icc_bytes(20, 0xFF, 0xFF, "\x80\xff\x00m"sv, "RGB\xa0"));
  ASSERT_TRUE(high.has_value());
  EXPECT_EQ(high->device_class, std::string("\xc2\x80\xc3\xbf\x00m", 6));
  EXPECT_EQ(high->color_space, "RGB\xc2\xa0");
  EXPECT_EQ(high->version_major, 0xFF);
  // Byte 9 of 0xFF keeps only its high nibble: 0xFF >> 4 gives 0x0F.
  EXPECT_EQ(high->version_minor, 0x0F);
}

TEST(IccHeader, ConformanceTests) {
  struct Case {
    std::string_view device_class;
    std::string_view space;
    std::uint8_t major;
    bool input_1, input_2, output_1, output_2;
  };
  // Each row gives the expected results of the four conformance predicates for one class, space
  // and major version. Upper-case classes, lower-case spaces and a space ending in NUL must all
  // fail, since the signatures are compared byte for byte.
  const Case cases[] = {
      {"mntr", "RGB ", 4, false, true, false, true},
      {"mntr", "RGB ", 2, true, true, true, true},
      {"prtr", "CMYK", 3, false, true, false, true},
      {"prtr", "GRAY", 5, false, false, false, false},
      {"scnr", "RGB ", 2, true, true, false, false},
      {"spac", "Lab ", 4, false, true, false, false},
      {"mntr", "Lab ", 2, true, true, false, false},
      {"link", "RGB ", 2, false, false, false, false},
      {"MNTR", "RGB ", 2, false, false, false, false},
      {"mntr", "RGB\0"sv, 2, false, false, false, false},
      {"mntr", "rgb ", 2, false, false, false, false},
      {"prtr", "XYZ ", 2, false, false, false, false},
      {"mntr", "gray", 2, false, false, false, false},
  };
  for (const Case& c : cases) {
    // The minor version byte is 0 in every case, so only the major version affects the results.
    const auto header = IccHeader::parse(icc_bytes(128, c.major, 0, c.device_class, c.space));
    ASSERT_TRUE(header.has_value());
    // The trace labels any failure with the class, space and major version of the case that
    // produced it.
    SCOPED_TRACE(std::string(c.device_class) + "/" + std::string(c.space) + "/" +
                 std::to_string(c.major));
    EXPECT_EQ(header->conforms_to_pdfa_1_input_profile(), c.input_1);
    EXPECT_EQ(header->conforms_to_pdfa_2_input_profile(), c.input_2);
    EXPECT_EQ(header->conforms_to_pdfa_1_output_intent(), c.output_1);
    EXPECT_EQ(header->conforms_to_pdfa_2_output_intent(), c.output_2);
  }
}

TEST(CatalogMetadataStream, ValidNeedsTheFirstFourFactsButNotAFilter) {
  CatalogMetadataStream stream{true, true, true, true, false};
  EXPECT_TRUE(stream.is_valid());
  stream.has_filter = true;
  EXPECT_TRUE(stream.is_valid());
  // Each pass clears one of the four required facts on a copy that still has a filter, which shows
  // that losing any single fact makes the stream invalid.
  for (bool CatalogMetadataStream::*fact :
       {&CatalogMetadataStream::present, &CatalogMetadataStream::is_stream,
        &CatalogMetadataStream::type_is_metadata, &CatalogMetadataStream::subtype_is_xml}) {
    CatalogMetadataStream missing = stream;
    missing.*fact = false;
    EXPECT_FALSE(missing.is_valid());
  }
  // A default stream has every fact false, so it is not valid.
  EXPECT_FALSE(CatalogMetadataStream{}.is_valid());
}

TEST(PdfDocument, DefaultIsEmpty) {
  const PdfDocument document;
  EXPECT_EQ(document.version, "");
  EXPECT_FALSE(document.encrypted || document.encrypted_content_unavailable ||
               document.catalog_present);
  EXPECT_FALSE(document.encryption_permissions || document.encryption_dictionary_object ||
               document.catalog_reference || document.trailer_id || document.info_object ||
               document.xmp || document.xmp_object || document.xmp_parse_error);
  EXPECT_EQ(document.page_count, 0u);
  EXPECT_EQ(document.object_count, 0u);
  EXPECT_TRUE(document.trailer_keys.empty());
  EXPECT_TRUE(document.info.values.empty());
  EXPECT_EQ(document.catalog_metadata, CatalogMetadataStream{});
  EXPECT_FALSE(document.output_intents_summary.present || document.output_intents_summary.is_array);
  EXPECT_TRUE(document.output_intents_summary.entries.empty());
  EXPECT_EQ(document.fonts, (FontSummary{0, 0}));
}

TEST(DocumentMetadata, KeysOrderedByBytes) {
  DocumentMetadata info;
  // The map orders keys by their bytes, so insertion order is lost; the first bytes A, C, M and T
  // give the order that is checked.
  info.values = {{"Title", "t"}, {"Author", "a"}, {"CreationDate", "d"}, {"ModDate", "m"}};
  std::vector<std::string> keys;
  for (const auto& [key, value] : info.values) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Author", "CreationDate", "ModDate", "Title"}));
  EXPECT_EQ(info.get("Title"), "t");
  // A key that was never set yields an empty optional, not an empty string.
  EXPECT_FALSE(info.get("Trapped").has_value());
}

}  // namespace
}  // namespace vorn
