/*
 * Tests for turning PDF values into text: decoding text strings by their leading byte-order mark,
 * the display form of each object kind, one-character-per-byte signatures, and ASCIIHex stream
 * decoding under a size limit. The `hex` helper builds a stream with a chosen /Filter entry so
 * that each decode outcome can be reached: decoded bytes, a failure message, or not applicable.
 */
#include "document/model_text.hpp"

#include <gtest/gtest.h>

namespace vorn::model {
namespace {

using platform::PdfObject;

TEST(PdfTextString, DecodesByItsMark) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {std::string("\xFE\xFF\x00\x41\x00", 5), "A\xEF\xBF\xBD"},         // odd length
      {std::string("\xFE\xFF\xD8\x00", 4), "\xEF\xBF\xBD"},              // lone surrogate
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::string("\xFE\xFF\xDC\x00\x00\x42", 6),
       "\xEF\xBF\xBD"
       "B"},  // low surrogate first
      {"\xFE\xFF", ""},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB", "\xC3\xAF\xC2\xBB"},  // too short for the UTF-8 mark: PDFDocEncoding
      {"\xEF\xBB\xBF"
       "a\xE2\x82z\xFF",
       "a\xEF\xBF\xBDz\xEF\xBF\xBD"},  // maximal subparts
      {"\x80\xA0\x9F", "\xE2\x80\xA2\xE2\x82\xAC\xEF\xBF\xBD"},
      {"\x18\x1F\x7F", "\xCB\x98\xCB\x9C\xEF\xBF\xBD"},
      {std::string("\x00\xAD\xE9", 3), std::string("\x00\xC2\xAD\xC3\xA9", 5)},
      {std::string("\xFF\xFE\x41\x00", 4), std::string("\xC3\xBF\xC3\xBE"
                                                       "A\x00",
                                                       6)},  // no UTF-16LE mark
      {"plain", "plain"},
  };
  // Printing the input bytes on failure shows which case went wrong, because the expected texts
  // alone are hard to tell apart.
  for (const auto& c : cases) {
    EXPECT_EQ(decode_pdf_text_string(c.bytes), c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(ObjectTextForm, FormsOfEveryKind) {
  platform::PdfStream stream;
  // The stored data is 5 bytes long, and that length is what the stream's text form reports.
  stream.stored_data = std::make_shared<const std::string>("12345");
  const struct {
    PdfObject object;
    std::string text;
  } cases[] = {
      {PdfObject::null(), "null"},
      {PdfObject::integer(-12), "-12"},
      {PdfObject::real(1.5), "1.5"},
      {PdfObject::real(2), "2.0"},
      {PdfObject::real(0.1), "0.1"},
      {PdfObject::real(100000), "100000.0"},
      {PdfObject::real(-0.25), "-0.25"},
      {PdfObject::real(16777217.0), "16777216.0"},  // written as a 32-bit float
      {PdfObject::name("A#"), "/A#"},
      {PdfObject::name("\xFF"
                       "b"),
       "/\xEF\xBF\xBD"
       "b"},
      {PdfObject::string(std::string("\xFE\xFF\x00\x48\x00\x69", 6)), "Hi"},
      {PdfObject::array(
           {PdfObject::integer(1), PdfObject::name("A"), PdfObject::reference({4, 0})}),
       "[1, /A, 4 0 R]"},
      {PdfObject::array({}), "[]"},
      {PdfObject::array({PdfObject::array({PdfObject::real(3)})}), "[[3.0]]"},
      {PdfObject::dictionary(platform::PdfDictionary::from_entries(
           {{"A", PdfObject::null()}, {"B", PdfObject::integer(1)}})),
       "dictionary(size = 2)"},
      {PdfObject::stream(stream), "stream(size = 5)"},
      {PdfObject::reference({12, 3}), "12 3 R"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(object_text_form(c.object), c.text) << c.text;
  }
  // True and false are checked only to produce the same text, 37 bytes long.
  const std::string yes = object_text_form(PdfObject::boolean(true));
  EXPECT_EQ(yes, object_text_form(PdfObject::boolean(false)));
  EXPECT_EQ(yes.size(), 37u);
}

TEST(Signature, OneCharacterPerByte) {
  EXPECT_EQ(signature("\x70\x72\x74\x72"), "prtr");
  EXPECT_EQ(signature(std::string("RGB\x00\x80\xFF", 6)),
            std::string("RGB\x00\xC2\x80\xC3\xBF", 8));
}

// An empty filter leaves out the /Filter key. "array" wraps the hex filter in a one-element array,
// and the decoder treats that form as not applicable.
AsciiHexOutcome hex(const std::string& filter, const std::string& data, std::uint64_t limit) {
  platform::PdfStream stream;
  std::vector<platform::PdfDictionary::Entry> entries;
  if (filter == "array") {
    entries.push_back({"Filter", PdfObject::array({PdfObject::name("ASCIIHexDecode")})});
  } else if (!filter.empty()) {
    entries.push_back({"Filter", PdfObject::name(filter)});
  }
  stream.dictionary = platform::PdfDictionary::from_entries(std::move(entries));
  stream.stored_data = std::make_shared<const std::string>(data);
  return decode_ascii_hex_stream(stream, limit);
}

TEST(AsciiHexStream, DecodesWithinItsLimit) {
  // Whitespace is skipped and '>' ends the data, so "43" after it is never decoded.
  EXPECT_EQ(std::get<std::string>(hex("ASCIIHexDecode", "41 42>43", 100)), "AB");
  // An odd final digit is padded with a zero: "4" becomes 0x40.
  EXPECT_EQ(std::get<std::string>(hex("ASCIIHexDecode", "414", 100)), "A\x40");
  EXPECT_EQ(std::get<std::string>(hex("ASCIIHexDecode", "7", 100)), "\x70");
  EXPECT_EQ(std::get<AsciiHexFailure>(hex("ASCIIHexDecode", "4G", 100)).message,
            "invalid ASCII hexadecimal stream");
  // A NUL byte is neither a hex digit nor whitespace, so it fails like 'G'.
  EXPECT_EQ(std::get<AsciiHexFailure>(hex("ASCIIHexDecode", std::string("4\0", 2), 100)).message,
            "invalid ASCII hexadecimal stream");
  // "4142" decodes to 2 bytes, which is over the limit of 1.
  EXPECT_EQ(std::get<AsciiHexFailure>(hex("ASCIIHexDecode", "4142", 1)).message,
            "decoded stream exceeds configured limit of 1 bytes");
  // "414" also decodes to 2 bytes once the last digit is padded, so the limit applies to the
  // padded result.
  EXPECT_EQ(std::get<AsciiHexFailure>(hex("ASCIIHexDecode", "414", 1)).message,
            "decoded stream exceeds configured limit of 1 bytes");
  EXPECT_TRUE(std::holds_alternative<AsciiHexNotApplicable>(hex("", "41", 100)));
  EXPECT_TRUE(std::holds_alternative<AsciiHexNotApplicable>(hex("FlateDecode", "41", 100)));
  EXPECT_TRUE(std::holds_alternative<AsciiHexNotApplicable>(hex("array", "41", 100)));
}

}  // namespace
}  // namespace vorn::model
