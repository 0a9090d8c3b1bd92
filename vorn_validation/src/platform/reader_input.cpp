/*
 * Reads a few facts straight from a PDF's raw bytes: where the header starts, how far the loaded
 * input reaches, which object a lone reference object points to, and the version text after the
 * header. Each function looks only at a bounded window of bytes near where it starts.
 */
#include "platform/reader_input.hpp"

#include <algorithm>
#include <limits>

#include "base/decimal.hpp"
#include "base/pdf_bytes.hpp"
#include "base/utf8.hpp"

namespace vorn::platform::input_text {

std::optional<std::size_t> header_position(std::string_view bytes) {
  const std::size_t pos = bytes.substr(0, 1024).find("%PDF-");
  if (pos == std::string_view::npos) {
    return std::nullopt;
  }
  return pos;
}

// The whole input is kept when its last `kStartxrefWindow` bytes hold "startxref". Otherwise, if a
// "startxref" comes before the last "%%EOF", the input is cut just after that "%%EOF" and its
// end-of-line. For example, "...startxref 9 %%EOF\n" followed by junk ends at the "\n".
std::string_view loaded_input(std::string_view bytes) {
  if (bytes.size() <= kStartxrefWindow ||
      bytes.substr(bytes.size() - kStartxrefWindow).find("startxref") != std::string_view::npos)
    return bytes;
  const auto eof = bytes.rfind("%%EOF");
  if (eof == std::string_view::npos ||
      bytes.substr(0, eof).rfind("startxref") == std::string_view::npos)
    return bytes;
  return bytes.substr(0, eof + 5 + pdf_bytes::eol_length(bytes, eof + 5));
}

// Matches "n g obj target gen R endobj" within 1024 bytes of `offset` and gives the target's id.
// Target 0, any other shape, or a number beyond its range gives nullopt. Comments are skipped only
// from "obj" on.
std::optional<PdfObjectId> written_reference(std::string_view input, std::uint64_t offset) {
  constexpr std::size_t kWindow = 1024;
  if (offset >= input.size()) return std::nullopt;
  const std::size_t end = std::min<std::size_t>(input.size(), offset + kWindow);
  const std::string_view bytes = input.substr(0, end);
  std::size_t pos = offset;
  const auto white = [&](bool comments) {
    while (pos < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[pos]);
      if (pdf_bytes::is_pdf_whitespace(c)) {
        ++pos;
      } else if (comments && c == '%') {
        pos = pdf_bytes::comment_end(bytes, pos);
      } else {
        break;
      }
    }
  };
  // At most 12 digits are read, so that a long run is not read on.
  const auto number = [&](std::uint64_t maximum) -> std::optional<std::uint64_t> {
    const std::size_t start = pos;
    pos = decimal::digits_end(bytes, pos, 12);
    return decimal::unsigned_value(bytes.substr(start, pos - start), maximum);
  };
  const auto keyword = [&](std::string_view word) {
    if (!pdf_bytes::keyword_at(bytes, pos, word)) return false;
    pos += word.size();
    return true;
  };
  if (!number(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  white(false);
  if (!number(65535)) return std::nullopt;
  white(false);
  if (!keyword("obj")) return std::nullopt;
  white(true);
  const auto target = number(std::numeric_limits<std::uint32_t>::max());
  white(true);
  const auto generation = number(65535);
  white(true);
  if (!target || *target == 0 || !generation || !keyword("R")) return std::nullopt;
  white(true);
  if (!keyword("endobj")) return std::nullopt;
  return PdfObjectId{static_cast<std::uint32_t>(*target), static_cast<std::uint16_t>(*generation)};
}

// Takes up to 32 regular characters after "%PDF-", made lossy UTF-8: "%PDF-1.7\n" gives "1.7".
// Without a header it gives the empty string.
std::string version_text(std::string_view bytes, std::optional<std::size_t> header) {
  if (!header) {
    return {};
  }
  std::size_t end = *header + 5;
  while (end < bytes.size() && end < *header + 5 + 32 &&
         pdf_bytes::is_pdf_regular(static_cast<unsigned char>(bytes[end]))) {
    ++end;
  }
  return utf8::lossy_utf8(bytes.substr(*header + 5, end - *header - 5));
}

}  // namespace vorn::platform::input_text
