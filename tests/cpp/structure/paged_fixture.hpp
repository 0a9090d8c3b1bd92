#pragma once

// Small documents with pages for the interactive-feature tests: catalog 1 (with extra entries),
// page tree 2, pages 3, 4, ... (each with a 100 x 100 media box and its own entries), then the
// given objects; loaded, with the page list collected.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/catalog.hpp"
#include "document/page_tree.hpp"
#include "pdf_builder.hpp"
#include "platform/reader.hpp"

namespace vorn::testing {

struct PagedDocument {
  // The file, which a document that reads its objects again views.
  std::unique_ptr<const std::string> bytes;
  platform::ReaderDocument document;
  std::vector<PageEntry> pages;
};

// `reading_again`: loaded as a validation loads a plainly written file, with a table that lets go
// of its objects and reads them again when asked (`ReaderLoadOptions::read_again`).
inline PagedDocument load_paged(const std::string& catalog_entries,
                                const std::vector<std::string>& pages,
                                const std::vector<fixtures::FixtureObject>& objects,
                                bool reading_again = false) {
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
  pdf.finish_with_table("/Root 1 0 R");
  auto bytes = std::make_unique<const std::string>(pdf.bytes());
  platform::ReaderLoadOptions options{false, 1 << 20};
  if (reading_again) {
    options.strict = true;
    options.view_input = true;
    options.read_again = true;
  }
  auto document = platform::ReaderDocument::load(*bytes, options);
  EXPECT_TRUE(document.has_value()) << document.error().text();
  PagedDocument loaded{
      std::move(bytes),
      document ? std::move(*document) : platform::ReaderDocument::from_objects({}, {}),
      {}};
  const auto catalog = catalog::resolve_catalog(loaded.document, SafetyLimits{});
  EXPECT_TRUE(catalog && *catalog);
  if (!catalog || !*catalog) return loaded;
  auto collected =
      page_tree::collect_pages(loaded.document, *(*catalog)->dictionary, SafetyLimits{});
  EXPECT_TRUE(collected.has_value());
  if (collected) loaded.pages = std::move(*collected);
  return loaded;
}

// An inspection over the document `load(false)` gives, whose table holds every object, and over
// the one `load(true)` gives, whose table lets go of them: `run` gives the same over both, and
// something `found` in it.
template <typename Load, typename Run, typename Found>
void expect_alike_when_letting_go(Load&& load, Run&& run, Found&& found) {
  const auto held = load(false);
  const auto let_go = load(true);
  const auto expected = run(held);
  const auto inspected = run(let_go);
  ASSERT_TRUE(expected.has_value() && inspected.has_value());
  EXPECT_FALSE(found(*expected).empty());
  EXPECT_EQ(*inspected, *expected);
}

}  // namespace vorn::testing
