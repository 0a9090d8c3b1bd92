#pragma once

// Loads a fixture the way a validation does for the inspections: the raw scan of the bytes and
// the reader's document (strict first, then lenient).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "document/limits.hpp"
#include "document/syntax_scan.hpp"
#include "pdf_builder.hpp"
#include "platform/reader.hpp"

namespace vorn::testing {

struct LoadedFixture {
  std::string bytes;
  RawScanIndex raw;
  platform::ReaderDocument document;
};

inline std::optional<LoadedFixture> load_fixture(std::string bytes,
                                                 const SafetyLimits& limits = {}) {
  auto raw = syntax::scan_raw_index(bytes, limits);
  if (!raw) return std::nullopt;
  platform::ReaderLoadOptions options;
  options.max_decoded_stream_size = limits.max_decoded_stream_size;
  auto document = platform::ReaderDocument::load(bytes, options);
  if (!document) {
    options.strict = false;
    document = platform::ReaderDocument::load(bytes, options);
  }
  if (!document) return std::nullopt;
  return LoadedFixture{std::move(bytes), std::move(*raw), std::move(*document)};
}

// A PDF 1.4 file with a catalog (1) and an empty page tree (2), then whatever `write` adds
// to the builder, closed by a cross-reference table.
template <typename Write>
std::string table_file(Write write) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.4");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  write(pdf);
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

}  // namespace vorn::testing
