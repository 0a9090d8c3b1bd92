// Differential target of the reader's own parser of plain objects and of its own reading of
// plain cross-reference tables. The input is the text of one indirect object in an otherwise
// fixed file, the data of an object stream holding objects 3 and 4 (its /First just after the
// input's first line), and the cross-reference section of a fixed file (`file_with_table`); each
// file is loaded once with that parser and once with every object left to qpdf, strictly and
// leniently. A fourth file stores that object stream (the input after its first byte) through a
// filter the reader decodes itself, chosen by the first byte, which also says whether the data
// is encoded or stored as it stands (so the decoders meet arbitrary bytes). The two loads must
// agree: both fail alike or give the same objects, trailer and cross-reference entries, and so
// must a load whose table lets go of its objects and reads them again. A third load counts what the reader reads and the entries that name objects written nowhere, with
// ceilings a 4 KB input cannot reach: counting changes nothing it gives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/cpp/platform/test_pdf.hpp"  // the encoders of the test files
#include "platform/reader.hpp"

namespace {

using vorn::platform::ReaderDocument;
using vorn::platform::ReaderLoadOptions;

// The start of a file: the header, then a catalog (1) and an empty page tree (2); `add` writes
// the next numbered object and keeps its offset.
struct FileStart {
  std::string file = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  FileStart() {
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [] /Count 0 >>");
  }
  void add(std::string_view text) {
    offsets.push_back(file.size());
    file += std::to_string(offsets.size()) + " 0 obj\n";
    file += text;
    file += "\nendobj\n";
  }
};

std::string file_with(std::string_view body) {
  FileStart start;
  auto& file = start.file;
  auto& offsets = start.offsets;
  start.add(body);
  start.add("<< /Length 5 >>\nstream\nabcde\nendstream");
  start.add("5");  // an integer for a stream's /Length to name ("5 0 R")
  const std::size_t xref = file.size();
  file += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (const auto offset : offsets) {
    std::string number = std::to_string(offset);
    file += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  file += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
          " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return file;
}

// A file whose objects 3 and 4 are stored in object stream 5, whose decoded data is `data`,
// stored as `stored` with the dictionary entries `filter`; object 6 is the cross-reference
// stream.
std::string file_with_object_stream(std::string_view data, std::string_view stored,
                                    std::string_view filter = "") {
  const std::size_t line = data.find('\n');
  const std::size_t first = line == std::string_view::npos ? 0 : line + 1;
  FileStart start;
  auto& file = start.file;
  auto& offsets = start.offsets;
  offsets.push_back(0);  // objects 3 and 4 are compressed
  offsets.push_back(0);
  offsets.push_back(file.size());
  file += "5 0 obj\n<< /Type /ObjStm /N 2 /First " + std::to_string(first) + " " +
          std::string(filter) + " /Length " + std::to_string(stored.size()) + " >>\nstream\n";
  file += stored;
  file += "\nendstream\nendobj\n";
  const std::size_t xref = file.size();
  // Entries of /W [1 4 2]: type, offset or stream number, generation or index.
  std::string entries;
  const auto entry = [&](int type, std::size_t field, int last) {
    entries += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) entries += static_cast<char>(field >> shift);
    entries += static_cast<char>(last >> 8);
    entries += static_cast<char>(last);
  };
  entry(0, 0, 65535);
  entry(1, offsets[0], 0);
  entry(1, offsets[1], 0);
  entry(2, 5, 0);
  entry(2, 5, 1);
  entry(1, offsets[4], 0);
  entry(1, xref, 0);
  file += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R /Length " +
          std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\n";
  file += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return file;
}

// A file of objects 1-3 whose cross-reference section is the input: "xref", its table and
// trailer as written there, each "@N" (N from 1 to 3) standing for object N's ten-digit offset,
// then "startxref" naming the input's start. It meets the reader's own reading of plain tables
// whenever the input writes a plain table.
std::string file_with_table(std::string_view input) {
  FileStart start;
  start.add("<< /Length 5 >>\nstream\nabcde\nendstream");
  std::string& file = start.file;
  const std::size_t xref = file.size();
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char next = i + 1 < input.size() ? input[i + 1] : '\0';
    if (input[i] == '@' && next >= '1' && next <= '3') {
      const std::string offset = std::to_string(start.offsets[static_cast<std::size_t>(next - '1')]);
      file += std::string(10 - offset.size(), '0') + offset;
      ++i;
    } else {
      file += input[i];
    }
  }
  file += "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return file;
}

// Loads `file` again as `options` say, with a table that lets go of its objects: every object,
// read again inside a scope and once more after it, is the value `held` holds.
void compare_read_again(const std::string& file, ReaderLoadOptions options,
                        const ReaderDocument& held) {
  options.view_input = true;
  options.read_again = true;
  const auto let_go = ReaderDocument::load(file, options);
  if (!let_go || let_go->objects().size() != held.objects().size()) __builtin_trap();
  for (int round = 0; round < 2; ++round) {
    const vorn::platform::ObjectTable::Scope scope(let_go->objects());
    for (const auto [id, object] : held.objects()) {
      const auto* again = let_go->find(id);
      if (again == nullptr || !vorn::platform::same_value(object, *again)) __builtin_trap();
    }
  }
}

// Loads `file` with and without the reader's own parser, strictly and leniently; traps on any
// difference. The strict load is compared with one that lets go of its objects too.
void compare_loads(const std::string& file) {
  for (const bool strict : {true, false}) {
    ReaderLoadOptions options;
    options.strict = strict;
    options.parse_plain_objects = true;
    const auto plain = ReaderDocument::load(file, options);
    ReaderLoadOptions counting = options;
    counting.read_inputs = 1024;
    counting.read_base = 1 << 20;
    counting.max_unwritten_entries = 1 << 20;
    if (!vorn::test_pdf::same_load(plain, ReaderDocument::load(file, counting))) __builtin_trap();
    if (plain) compare_read_again(file, options, *plain);
    options.parse_plain_objects = false;
    const auto qpdf = ReaderDocument::load(file, options);
    if (plain.has_value() != qpdf.has_value()) __builtin_trap();
    if (!plain) {
      if (plain.error().kind != qpdf.error().kind) __builtin_trap();
      continue;
    }
    if (plain->objects().size() != qpdf->objects().size()) __builtin_trap();
    for (std::size_t i = 0; i < plain->objects().size(); ++i) {
      const auto& a = plain->objects()[i];
      const auto& b = qpdf->objects()[i];
      if (a.id != b.id || !vorn::platform::same_value(a.object, b.object)) __builtin_trap();
    }
    if (!vorn::platform::same_value(vorn::platform::PdfObject::dictionary(plain->trailer()),
                                    vorn::platform::PdfObject::dictionary(qpdf->trailer())))
      __builtin_trap();
    const auto& a = plain->xref_entries();
    const auto& b = qpdf->xref_entries();
    if (a != b || plain->has_xref_stream() != qpdf->has_xref_stream() ||
        plain->object_count() != qpdf->object_count())
      __builtin_trap();
  }
}

// The object stream of `input` (after its first byte) through the filter its first byte picks.
std::string file_with_filtered_object_stream(std::string_view input) {
  namespace test_pdf = vorn::test_pdf;
  using Encode = std::string (*)(const std::string&);
  const struct {
    const char* entries;
    Encode encode;
  } filters[] = {
      {"/Filter /AHx", test_pdf::hex_encode},
      {"/Filter /A85", test_pdf::ascii85_encode},
      {"/Filter /RL", test_pdf::run_length_encode},
      {"/Filter /LZW", test_pdf::lzw_encode},
      {"/Filter /BrotliDecode", test_pdf::brotli_stored},
      {"/Filter /Fl", [](const std::string& d) { return vorn::fixtures::flate(d); }},
      {"/Filter /Fl /DecodeParms << /Predictor 12 /Columns 4 >>",
       [](const std::string& d) { return test_pdf::png_up_deflate(d, 4); }},
      {"/Filter /Fl /DecodeParms << /Predictor 2 /Columns 3 >>",
       [](const std::string& d) { return test_pdf::tiff_deflate(d, 3); }},
      {"/Filter [/AHx /Fl]",
       [](const std::string& d) { return test_pdf::hex_encode(vorn::fixtures::flate(d)); }},
  };
  const auto selector = static_cast<unsigned char>(input.front());
  const auto& filter = filters[(selector & 0x7FU) % std::size(filters)];
  const std::string data(input.substr(1));
  const bool encoded = (selector & 0x80U) == 0 && !data.empty();
  return file_with_object_stream(data, encoded ? filter.encode(data) : data, filter.entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const std::string& file :
       {file_with(input), file_with_object_stream(input, input), file_with_table(input)}) {
    compare_loads(file);
  }
  if (!input.empty()) compare_loads(file_with_filtered_object_stream(input));
  return 0;
}
