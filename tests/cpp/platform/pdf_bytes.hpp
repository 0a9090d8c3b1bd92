#pragma once

// Small PDFs written byte by byte for the reader and document tests: object n is bodies[n-1]
// (generation 0), followed by a cross-reference table or stream with the true offsets unless a
// test overrides one.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "platform/reader.hpp"

namespace vorn::test_pdf {

// Appends one cross-reference stream entry laid out as /W [1 4 2]: the type byte, `a` in four
// bytes and `b` in two, both big-endian.
inline void append_xref_entry(std::string& entries, int type, std::uint64_t a, int b) {
  entries.push_back(static_cast<char>(type));
  for (int k = 3; k >= 0; --k) entries.push_back(static_cast<char>((a >> (8 * k)) & 0xFF));
  entries.push_back(static_cast<char>((b >> 8) & 0xFF));
  entries.push_back(static_cast<char>(b & 0xFF));
}

struct PdfBytes {
  std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  // Object bodies; an empty optional leaves the object out of the file (it lives in an object
  // stream, or it is meant to be missing).
  std::vector<std::optional<std::string>> bodies;
  std::string trailer = "/Root 1 0 R";
  // Offsets written into the cross-reference table instead of the true ones.
  std::map<int, std::uint64_t> offset_override;
  // For a cross-reference stream: compressed objects, number -> (object stream, index).
  std::map<int, std::pair<int, int>> compressed;

  int add(std::string body) {
    bodies.emplace_back(std::move(body));
    return static_cast<int>(bodies.size());
  }
  int add_absent() {
    bodies.emplace_back(std::nullopt);
    return static_cast<int>(bodies.size());
  }

  // Writes the objects; returns the offsets of the written ones.
  std::map<int, std::uint64_t> write_objects(std::string& out) const {
    std::map<int, std::uint64_t> offsets;
    out = header;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      if (!bodies[i]) continue;
      const int n = static_cast<int>(i + 1);
      offsets[n] = out.size();
      out += fmt::format("{} 0 obj\n{}\nendobj\n", n, *bodies[i]);
    }
    for (const auto& [n, offset] : offset_override) offsets[n] = offset;
    return offsets;
  }

  std::string build() const {
    std::string out;
    const auto offsets = write_objects(out);
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies.size() + 1);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const auto it = offsets.find(static_cast<int>(i + 1));
      if (it == offsets.end()) {
        out += "0000000000 65535 f \n";
      } else {
        out += fmt::format("{:010} 00000 n \n", it->second);
      }
    }
    out += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", bodies.size() + 1,
                       trailer, xref);
    return out;
  }

  // The cross-reference information as a stream object numbered after the last body, with
  // /W [1 4 2] and the trailer entries in its dictionary. `encode` takes the raw entry bytes and
  // returns the stored data and the dictionary entries that describe it (a /Filter and its
  // parameters); the form without `encode` stores the entries as they are.
  template <typename Encode>
  std::string build_with_xref_stream(Encode encode) const {
    std::string out;
    const auto offsets = write_objects(out);
    const int self = static_cast<int>(bodies.size()) + 1;
    std::string entries;
    auto put = [&](int type, std::uint64_t a, int b) { append_xref_entry(entries, type, a, b); };
    put(0, 0, 65535);
    for (int n = 1; n < self; ++n) {
      if (const auto c = compressed.find(n); c != compressed.end()) {
        put(2, static_cast<std::uint64_t>(c->second.first), c->second.second);
      } else if (const auto o = offsets.find(n); o != offsets.end()) {
        put(1, o->second, 0);
      } else {
        put(0, 0, 65535);
      }
    }
    const std::size_t xref = out.size();
    put(1, xref, 0);
    auto [data, extra] = encode(entries);
    out += fmt::format("{} 0 obj\n<< /Type /XRef /Size {} /W [1 4 2] /Length {} {} {} >>\nstream\n",
                       self, self + 1, data.size(), extra, trailer);
    out += data;
    out += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref);
    return out;
  }
  std::string build_with_xref_stream() const {
    return build_with_xref_stream(
        [](const std::string& e) { return std::pair<std::string, std::string>(e, ""); });
  }
};

// A file of objects 3 to 2 + `count` each written inside the one before, on one line: object 3's
// body is `opening`, then "n 0 obj" and `opening` again for each further object (listed at its
// header by the table), then `closing`.
inline std::string objects_inside_one_another(int count, std::string_view opening,
                                       std::string_view closing) {
  PdfBytes pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  std::string body(opening);
  for (int n = 4; n < 3 + count; ++n) body += fmt::format(" {} 0 obj {}", n, opening);
  body += closing;
  pdf.add(body);
  for (int n = 4; n < 3 + count; ++n) pdf.add_absent();
  std::string bytes = pdf.build();
  for (int n = 4; n < 3 + count; ++n)
    pdf.offset_override[n] = bytes.find(fmt::format(" {} 0 obj ", n)) + 1;
  return pdf.build();
}

// `data` compressed at the highest zlib level, as a FlateDecode stream stores it.
inline std::string deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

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
  return deflate(rows);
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
  return deflate(out);
}

// A stream object body with the given dictionary entries and stored data.
inline std::string stream_body(const std::string& entries, const std::string& data) {
  return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", entries, data.size(), data);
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
