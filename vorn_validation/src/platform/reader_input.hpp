#pragma once

// What the load reads from the input's own text beside qpdf: where the header stands, the
// version it names, a reference written as the whole value of an object, and the object
// identities written anywhere in it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/decimal.hpp"
#include "base/object_id.hpp"
#include "base/pdf_bytes.hpp"

namespace vorn::platform::input_text {

// Where qpdf finds the header: the first "%PDF-" in the first 1024 bytes.
std::optional<std::size_t> header_position(std::string_view bytes);

// qpdf looks for "startxref" within this many bytes of the end of its input.
inline constexpr std::size_t kStartxrefWindow = 1054;

// The input as the load hands it to qpdf: all of it, unless no "startxref" stands within its last
// `kStartxrefWindow` bytes while one stands before its last "%%EOF": then the input up to the end
// of that "%%EOF"'s line, so that qpdf finds the table the file names however much data follows
// the end of the file (which the syntax inspection reports, whatever its length). A prefix of
// `bytes`: positions in it are positions in the input.
std::string_view loaded_input(std::string_view bytes);

// The version text after "%PDF-" at `header` (at most 32 regular bytes, as UTF-8 with
// replacement); empty without a header.
std::string version_text(std::string_view bytes, std::optional<std::size_t> header);

// A written reference as the whole value of the indirect object at `offset`:
// "n g obj m h R endobj". qpdf reads such an object as the integer m (with a warning), so the
// reference is read from the input itself, within a short window: objects whose text overlaps
// are not rescanned without end.
std::optional<PdfObjectId> written_reference(std::string_view input, std::uint64_t offset);

// The value of a token of at most ten decimal digits, or `kNotANumber`.
inline constexpr std::uint64_t kNotANumber = ~std::uint64_t{0};
inline std::uint64_t token_number(std::string_view token) {
  if (token.size() > 10) return kNotANumber;
  return decimal::unsigned_value(token).value_or(kNotANumber);
}

// Calls `reference(number, generation)` for each "n g R" and `header(number, generation)` for
// each "n g obj" written in raw PDF text, with an object number from 1 to 2^31 - 1 and a
// generation below 65535. Tokens end at white space and delimiters; strings, comments and stream
// data are read as text too, so a stray match is found as well.
template <typename OnReference, typename OnHeader>
void for_each_identity(std::string_view data, OnReference reference, OnHeader header) {
  constexpr std::uint64_t kNone = kNotANumber;
  constexpr std::uint64_t kMaxNumber = 0x7fffffff;
  constexpr std::uint64_t kMaxGeneration = 65535;
  std::uint64_t first = kNone;
  std::uint64_t second = kNone;
  std::size_t i = 0;
  while (i < data.size()) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (pdf_bytes::is_pdf_whitespace(c)) {
      ++i;
      continue;
    }
    if (pdf_bytes::is_pdf_delimiter(c)) {
      first = second = kNone;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < data.size() && !pdf_bytes::is_pdf_whitespace(static_cast<unsigned char>(data[i])) &&
           !pdf_bytes::is_pdf_delimiter(static_cast<unsigned char>(data[i]))) {
      ++i;
    }
    const std::string_view token = data.substr(start, i - start);
    if (token == "R" || token == "obj") {
      if (first >= 1 && first <= kMaxNumber && second < kMaxGeneration) {
        if (token == "R") {
          reference(first, second);
        } else {
          header(first, second);
        }
      }
      first = second = kNone;
      continue;
    }
    first = second;
    second = token_number(token);
  }
}

}  // namespace vorn::platform::input_text
