#pragma once

// Helpers of the reader and document tests (their files are written with fixtures::PdfBuilder):
// encoders of the filters the reader decodes itself (fuzz/plain_objects_fuzz.cpp uses them too,
// so they need nothing linked but the library), a file of objects written inside one another
// (it links the fixture builder), a load that must succeed, exact texts of loads and their
// comparison, the qpdf command line, and files in a temporary folder.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "../../fixtures/builder/flate.hpp"
#include "../../fixtures/builder/pdf_builder.hpp"
#include "platform/reader.hpp"

namespace vorn::test_pdf {

// Encoders of the filters the reader decodes itself, for stored data of test files.

inline std::string hex_encode(const std::string& data) {
  std::string out;
  for (const char c : data) out += fmt::format("{:02x}", static_cast<unsigned char>(c));
  return out + ">";
}

inline std::string ascii85_encode(const std::string& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    const std::size_t n = std::min<std::size_t>(4, data.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
    }
    char digits[5];
    for (int k = 4; k >= 0; --k) {
      digits[k] = static_cast<char>('!' + group % 85);
      group /= 85;
    }
    out.append(digits, n + 1);
  }
  return out + "~>";
}

// Literal runs of at most 128 bytes; runs of a repeated byte as (257 - count, byte).
inline std::string run_length_encode(const std::string& data) {
  std::string out;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t run = 1;
    while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      out += static_cast<char>(257 - run);
      out += data[i];
      i += run;
      continue;
    }
    const std::size_t take = std::min<std::size_t>(128, data.size() - i);
    std::size_t literal = 1;
    while (literal < take &&
           !(i + literal + 1 < data.size() && data[i + literal] == data[i + literal + 1])) {
      ++literal;
    }
    out += static_cast<char>(literal - 1);
    out += data.substr(i, literal);
    i += literal;
  }
  return out + static_cast<char>(128);
}

// LZW codes of 9 bits, one per byte, with a clear code every 250 codes so that the code width
// never grows; the end-of-data code closes the data.
inline std::string lzw_encode(const std::string& data) {
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  const auto put = [&](std::uint32_t code) {
    bits = (bits << 9) | code;
    held += 9;
    while (held >= 8) {
      out += static_cast<char>((bits >> (held - 8)) & 0xFFU);
      held -= 8;
    }
  };
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i % 250 == 0) put(256);
    put(static_cast<unsigned char>(data[i]));
  }
  put(257);
  if (held > 0) out += static_cast<char>((bits << (8 - held)) & 0xFFU);
  return out;
}

// `data` (under 64 KiB) as a Brotli stream of one stored meta-block and an empty last one.
inline std::string brotli_stored(const std::string& data) {
  // Window bits 16 (one 0 bit), not last, four length nibbles, the length - 1, stored: 21 bits,
  // least significant first, padded to three bytes.
  const std::uint32_t header = (static_cast<std::uint32_t>(data.size() - 1) << 4) | (1U << 20);
  std::string out;
  for (int i = 0; i < 3; ++i) out += static_cast<char>((header >> (8 * i)) & 0xFFU);
  return out + data + '\x03';  // last, empty
}

// `data` (padded with spaces to whole rows of `columns` bytes) with the PNG Up predictor on each
// row, compressed: what /Predictor 12 /Columns `columns` decodes.
inline std::string png_up_deflate(const std::string& data, std::size_t columns) {
  std::string padded = data + std::string((columns - data.size() % columns) % columns, ' ');
  std::string rows;
  std::string above(columns, '\0');
  for (std::size_t at = 0; at < padded.size(); at += columns) {
    rows += '\x02';
    for (std::size_t k = 0; k < columns; ++k)
      rows += static_cast<char>(static_cast<unsigned char>(padded[at + k]) -
                                static_cast<unsigned char>(above[k]));
    above = padded.substr(at, columns);
  }
  return fixtures::flate(rows);
}

// `data` (padded to whole rows) with the TIFF predictor of one 8-bit colour, compressed: what
// /Predictor 2 /Columns `columns` decodes.
inline std::string tiff_deflate(const std::string& data, std::size_t columns) {
  std::string padded = data + std::string((columns - data.size() % columns) % columns, ' ');
  std::string out = padded;
  for (std::size_t at = 0; at < padded.size(); ++at) {
    if (at % columns == 0) continue;
    out[at] = static_cast<char>(static_cast<unsigned char>(padded[at]) -
                                static_cast<unsigned char>(padded[at - 1]));
  }
  return fixtures::flate(out);
}

// A file of objects 3 to 2 + `count` each written inside the one before, on one line: object 3's
// body is `opening`, then "n 0 obj" and `opening` again for each further object (listed at its
// header by the table), then `closing`.
inline std::string objects_inside_one_another(int count, std::string_view opening,
                                              std::string_view closing) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  std::string body(opening);
  std::vector<std::size_t> inside;  // where each later header starts within the body
  for (int n = 4; n < 3 + count; ++n) {
    body += ' ';
    inside.push_back(body.size());
    body += fmt::format("{} 0 obj {}", n, opening);
  }
  body += closing;
  pdf.add(body);
  const std::size_t body_start = pdf.bytes().rfind(body);
  for (int n = 4; n < 3 + count; ++n) {
    pdf.add_absent();
    pdf.list(fixtures::XrefEntry::in_use(n, body_start + inside[n - 4]));
  }
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

inline platform::ReaderDocument load_or_die(const std::string& bytes, bool strict = true,
                                            std::uint64_t cap = 33554432) {
  auto document = platform::ReaderDocument::load(bytes, {strict, cap});
  if (!document) {
    std::fprintf(stderr, "load failed: %s\n", document.error().message.c_str());
    std::abort();
  }
  return std::move(*document);
}

// `bytes` loaded as a validation loads a plainly written file: the table lets go of every
// object and reads it again from `bytes` when it is asked for it (`ReaderLoadOptions::read_again`),
// so `bytes` must outlive the document.
inline platform::ReaderDocument load_reading_again(const std::string& bytes) {
  platform::ReaderLoadOptions options;
  options.view_input = true;
  options.read_again = true;
  auto document = platform::ReaderDocument::load(bytes, options);
  if (!document) {
    std::fprintf(stderr, "load failed: %s\n", document.error().message.c_str());
    std::abort();
  }
  return std::move(*document);
}

// An exact text of a value: reals in hexadecimal, bytes of names and strings escaped.
inline std::string dump(const platform::PdfObject& object) {
  const auto bytes = [](const std::string& text) {
    std::string out;
    for (const unsigned char c : text) out += fmt::format("{:02x}", c);
    return out;
  };
  switch (object.kind()) {
    case platform::PdfObject::Kind::Null: return "null";
    case platform::PdfObject::Kind::Boolean: return *object.as_bool() ? "true" : "false";
    case platform::PdfObject::Kind::Integer: return fmt::format("i{}", *object.as_integer());
    case platform::PdfObject::Kind::Real: return fmt::format("r{:a}", *object.as_real());
    case platform::PdfObject::Kind::Name: return "/" + bytes(*object.as_name());
    case platform::PdfObject::Kind::String: return "(" + bytes(*object.as_string()) + ")";
    case platform::PdfObject::Kind::Reference:
      return fmt::format("{}R{}", object.as_reference()->object_number,
                         object.as_reference()->generation);
    case platform::PdfObject::Kind::Stream: {
      const platform::PdfStream& stream = *object.as_stream();
      return fmt::format("stream@{}{}:{}", stream.data_offset ? *stream.data_offset : 0,
                         dump(platform::PdfObject::dictionary(stream.dictionary)),
                         bytes(std::string(stream.data())));
    }
    case platform::PdfObject::Kind::Array: {
      std::string out = "[";
      for (const platform::PdfObject& item : *object.as_array()) out += dump(item) + " ";
      return out + "]";
    }
    case platform::PdfObject::Kind::Dictionary: {
      std::string out = "<<";
      for (const auto& entry : object.as_dictionary()->entries())
        out += "/" + bytes(entry.key) + " " + dump(entry.value) + " ";
      return out + ">>";
    }
  }
  return "?";
}

// Every object, the trailer and the table of a load, or its error.
inline std::string dump(
    const std::expected<platform::ReaderDocument, platform::ReaderError>& document) {
  if (!document) {
    return fmt::format("error {} {}", static_cast<int>(document.error().kind),
                       document.error().message);
  }
  std::string out;
  for (const auto& entry : document->objects())
    out +=
        fmt::format("{} {}: {}\n", entry.id.object_number, entry.id.generation, dump(entry.object));
  out += "trailer " + dump(platform::PdfObject::dictionary(document->trailer()));
  out += fmt::format(" stream {} count {}\nxref", document->has_xref_stream(),
                     document->object_count());
  for (const platform::XrefEntry& e : document->xref_entries())
    out += fmt::format(" {}/{}:{}@{}.{}.{}", e.id().object_number, e.id().generation,
                       static_cast<int>(e.kind()), e.offset(), e.object_stream(), e.index());
  return out;
}

// Whether two loads read the same: the same error, or the same objects, table and trailer,
// compared value by value (`dump` shows a difference).
inline bool same_load(const std::expected<platform::ReaderDocument, platform::ReaderError>& a,
                      const std::expected<platform::ReaderDocument, platform::ReaderError>& b) {
  using platform::PdfObject;
  if (!a || !b)
    return !a && !b && a.error().kind == b.error().kind && a.error().message == b.error().message;
  if (a->objects().size() != b->objects().size()) return false;
  for (std::size_t i = 0; i < a->objects().size(); ++i) {
    const auto& x = a->objects()[i];
    const auto& y = b->objects()[i];
    if (x.id != y.id || !same_value(x.object, y.object)) return false;
  }
  return std::ranges::equal(a->xref_entries(), b->xref_entries()) &&
         a->has_xref_stream() == b->has_xref_stream() &&
         a->object_count() == b->object_count() &&
         same_value(PdfObject::dictionary(a->trailer()), PdfObject::dictionary(b->trailer()));
}

// Runs the qpdf command line; false when it is not installed or fails badly.
inline bool run_qpdf(const std::string& arguments) {
  const std::string command = "qpdf " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // qpdf exits with 3 when it succeeded with warnings.
  return status != -1 && WIFEXITED(status) &&
         (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A fresh temporary folder for one test, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-reader-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vorn::test_pdf
