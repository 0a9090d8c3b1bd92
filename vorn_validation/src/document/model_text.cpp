/*
 * Converts PDF values to UTF-8 text for the document summary: text strings are decoded by their
 * byte-order mark or by PDFDocEncoding, any reader object gets a one-line form from a recursive
 * writer, and signatures keep each byte as one code point. `decode_ascii_hex_stream` runs the
 * system's hexadecimal decoder when a stream's /Filter is exactly ASCIIHexDecode. No function
 * keeps state; the tables here are only read.
 */
#include "document/model_text.hpp"

#include <fmt/format.h>

#include "base/ascii_hex.hpp"
#include "base/utf8.hpp"
#include "document/syntax_parser.hpp"

namespace vorn::model {
namespace {

// Stands for unpaired surrogates, an odd final UTF-16 byte, and the PDFDocEncoding bytes 0x7F and
// 0x9F.
constexpr char32_t kReplacement = 0xFFFD;

// Every boolean has this one text form (37 characters), whatever its value.
constexpr std::string_view kBooleanForm = "boolean (its value is not shown here)";
static_assert(kBooleanForm.size() == 37);

// Indexed by byte minus 0x18 for bytes 0x18 to 0x1F; `pdfdoc_codepoint` checks that range before
// indexing.
constexpr char32_t kPdfDoc18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte minus 0x80 for bytes 0x80 to 0x9E, which is 31 entries; 0x9F is handled apart.
constexpr char32_t kPdfDoc80[31] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};

std::string decode_utf16be(std::string_view bytes) {
  std::string out;
  // An odd final byte belongs to no unit and is answered after the loop.
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const auto unit = static_cast<char32_t>((static_cast<unsigned char>(bytes[2 * i]) << 8) |
                                            static_cast<unsigned char>(bytes[2 * i + 1]));
    // The `i + 1 < units` test keeps the read of bytes 2i+2 and 2i+3 inside the buffer; a high
    // surrogate in the last unit falls through to U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const auto low = static_cast<char32_t>((static_cast<unsigned char>(bytes[2 * i + 2]) << 8) |
                                             static_cast<unsigned char>(bytes[2 * i + 3]));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Example D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; `++i` then skips the
        // consumed low unit.
        utf8::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone low surrogate, or a high one without a valid partner, becomes U+FFFD; every other
    // unit is its own code point.
    utf8::append_utf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
  }
  if (bytes.size() % 2 != 0) {
    utf8::append_utf8(out, kReplacement);
  }
  return out;
}

std::string real_form(double value) {
  // Rounding to float first changes values float cannot hold: 16777217.0 prints as 16777216.0.
  std::string text = fmt::format("{:.6f}", static_cast<float>(value));
  // Trailing zeros go but one digit after the point stays: 1.500000 becomes 1.5 and 2.000000
  // becomes 2.0.
  while (text.size() >= 2 && text.back() == '0' && text.compare(text.size() - 2, 2, ".0") != 0) {
    text.pop_back();
  }
  return text;
}

// Arrays nest at most as deep as the reader lets values nest (it cuts them off at a fixed
// depth), so the recursion here is bounded.
void append_text_form(std::string& out, const platform::PdfObject& object) {
  using Kind = platform::PdfObject::Kind;
  switch (object.kind()) {
    case Kind::Null: out += "null"; return;
    // True and false give the same text, so two booleans never differ in their text form.
    case Kind::Boolean: out += kBooleanForm; return;
    case Kind::Integer: out += fmt::format("{}", *object.as_integer()); return;
    case Kind::Real: out += real_form(*object.as_real()); return;
    case Kind::Name:
      out += '/';
      out += utf8::lossy_utf8(*object.as_name());
      return;
    case Kind::String: out += decode_pdf_text_string(*object.as_string()); return;
    case Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : *object.as_array()) {
        if (!first) {
          out += ", ";
        }
        first = false;
        // Elements are joined by a comma and a space: [1 /A null] becomes [1, /A, null].
        append_text_form(out, item);
      }
      out += ']';
      return;
    }
    case Kind::Dictionary:
      // Dictionaries and streams show only their entry count or data length, never their contents.
      out += fmt::format("dictionary(size = {})", object.as_dictionary()->size());
      return;
    case Kind::Stream:
      out += fmt::format("stream(size = {})", object.as_stream()->data().size());
      return;
    case Kind::Reference: {
      const auto id = *object.as_reference();
      // Printed as object number, generation and R, such as 12 0 R, without resolving the target.
      out += fmt::format("{} {} R", id.object_number, id.generation);
      return;
    }
  }
}

}  // namespace

char32_t pdfdoc_codepoint(unsigned char byte) {
  if (byte >= 0x18 && byte <= 0x1F) {
    return kPdfDoc18[byte - 0x18];
  }
  if (byte >= 0x80 && byte <= 0x9E) {
    return kPdfDoc80[byte - 0x80];
  }
  // 0xA0 maps to U+20AC, not to itself.
  if (byte == 0xA0) {
    return 0x20AC;
  }
  // 0x9F lies outside the 0x80 to 0x9E table, so it reaches this test.
  if (byte == 0x7F || byte == 0x9F) {
    return kReplacement;
  }
  // Every other byte, ASCII and 0xA1 to 0xFF among them, maps to the code point of the same value.
  return byte;
}

std::string decode_pdf_text_string(std::string_view bytes) {
  // The UTF-16BE mark is tested first and stripped before decoding.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return decode_utf16be(bytes.substr(2));
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return utf8::lossy_utf8(bytes.substr(3));
  }
  std::string out;
  // One output byte per input byte is the least each byte can give, so this only saves regrowth.
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    utf8::append_utf8(out, pdfdoc_codepoint(static_cast<unsigned char>(byte)));
  }
  return out;
}

std::string object_text_form(const platform::PdfObject& object) {
  std::string out;
  append_text_form(out, object);
  return out;
}

std::string signature(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    // The cast keeps bytes from 0x80 up from turning negative; each of them takes two UTF-8 bytes.
    utf8::append_utf8(out, static_cast<unsigned char>(byte));
  }
  return out;
}

AsciiHexOutcome decode_ascii_hex_stream(const platform::PdfStream& stream,
                                        std::uint64_t max_decoded_size) {
  const platform::PdfObject* filter = stream.dictionary.find("Filter");
  // Only a direct name counts: a filter array, even one holding only ASCIIHexDecode, or any other
  // object kind gives AsciiHexNotApplicable.
  if (filter == nullptr || filter->as_name() == nullptr || *filter->as_name() != "ASCIIHexDecode") {
    return AsciiHexNotApplicable{};
  }
  auto decoded = ascii_hex::decode(stream.data(), max_decoded_size, ascii_hex::Spacing::WithoutNul);
  if (decoded) return std::move(*decoded);
  // A size-limit failure is told apart so the message can quote the configured bound.
  if (decoded.error().size_limit) {
    return AsciiHexFailure{
        fmt::format("decoded stream exceeds configured limit of {} bytes", max_decoded_size)};
  }
  return AsciiHexFailure{"invalid ASCII hexadecimal stream"};
}

}  // namespace vorn::model
