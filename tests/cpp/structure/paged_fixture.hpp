#pragma once

// Small documents with pages for the interactive-feature tests: catalog 1 (with extra entries),
// page tree 2, pages 3, 4, ... (each with a 100 x 100 media box and its own entries), then the
// given objects; loaded, with the page list collected.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document/catalog.hpp"
#include "document/page_tree.hpp"
#include "pdf_builder.hpp"
#include "platform/reader.hpp"

namespace vorn::testing {

struct PagedDocument {
  platform::ReaderDocument document;
  std::vector<PageEntry> pages;
};

// The bytes of the document that `load_paged` loads.
inline std::string paged_file(const std::string& catalog_entries,
                              const std::vector<std::string>& pages,
                              const std::vector<fixtures::FixtureObject>& objects) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  std::string kids;
  for (std::size_t index = 0; index < pages.size(); ++index)
    kids += std::to_string(3 + index) + " 0 R ";
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>");
  pdf.object(2,
             "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (std::size_t index = 0; index < pages.size(); ++index) {
    pdf.object(static_cast<int>(3 + index),
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] " + pages[index] + " >>");
  }
  pdf.objects(objects);
  return pdf.finish_with_table("/Root 1 0 R").bytes();
}

// `bytes` loaded with `options`, with the page list collected.
inline PagedDocument load_paged_bytes(const std::string& bytes,
                                      const platform::ReaderLoadOptions& options) {
  auto document = platform::ReaderDocument::load(bytes, options);
  EXPECT_TRUE(document.has_value()) << document.error().text();
  PagedDocument loaded{
      document ? std::move(*document) : platform::ReaderDocument::from_objects({}, {}), {}};
  const auto catalog = catalog::resolve_catalog(loaded.document, SafetyLimits{});
  EXPECT_TRUE(catalog && *catalog);
  if (!catalog || !*catalog) return loaded;
  auto collected =
      page_tree::collect_pages(loaded.document, *(*catalog)->dictionary, SafetyLimits{});
  EXPECT_TRUE(collected.has_value());
  if (collected) loaded.pages = std::move(*collected);
  return loaded;
}

inline PagedDocument load_paged(const std::string& catalog_entries,
                                const std::vector<std::string>& pages,
                                const std::vector<fixtures::FixtureObject>& objects) {
  return load_paged_bytes(paged_file(catalog_entries, pages, objects), {false, 1 << 20});
}

// `bytes` (which must outlive the result) loaded as a validation loads a plainly written file,
// holding every object, or (`let_go`) letting go of each once the pages are collected: each is
// then read again where it is found next.
inline PagedDocument load_paged_letting_go(const std::string& bytes, bool let_go) {
  platform::ReaderLoadOptions options;
  options.view_input = true;
  options.read_again = let_go;
  PagedDocument loaded = load_paged_bytes(bytes, options);
  loaded.document.objects().let_go();
  return loaded;
}

}  // namespace vorn::testing
