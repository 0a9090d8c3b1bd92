// References to objects that a file does not hold stay references after a load, whatever the
// qpdf version does with them, in the body and inside compressed object streams alike.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"
#include "platform/reader.hpp"

namespace vorn::platform {
namespace {

using fixtures::flate;
using fixtures::PdfBuilder;
using fixtures::XrefEntry;

constexpr const char* kCatalog = "<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>";
// Object `gone` is never written; object 3 is a free entry; object 1 exists in generation 0 only.
std::string entries(int gone) {
  return fmt::format(
      "<< /Gone {0} 0 R /Free 3 0 R /WrongGeneration 1 1 R /Here 1 0 R /Null null "
      "/InArray [{0} 0 R null] >>",
      gone);
}

void expect_entries(const ReaderDocument& document, PdfObjectId holder, std::uint32_t gone,
                    const std::string& name) {
  SCOPED_TRACE(name);
  const PdfObject* object = document.find(holder);
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->as_dictionary(), nullptr);
  const PdfDictionary& d = *object->as_dictionary();
  const struct {
    const char* key;
    PdfObjectId target;
  } references[] = {
      {"Gone", {gone, 0}}, {"Free", {3, 0}}, {"WrongGeneration", {1, 1}}, {"Here", {1, 0}}};
  for (const auto& r : references) {
    ASSERT_NE(d.find(r.key), nullptr) << r.key;
    EXPECT_EQ(d.find(r.key)->as_reference(), r.target) << r.key;
  }
  ASSERT_NE(d.find("Null"), nullptr);
  EXPECT_TRUE(d.find("Null")->is_null());
  const PdfArray& array = *d.find("InArray")->as_array();
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0].as_reference(), (PdfObjectId{gone, 0}));
  EXPECT_TRUE(array[1].is_null());
  // The missing objects do not join the object table.
  EXPECT_EQ(document.find({gone, 0}), nullptr);
  EXPECT_EQ(document.find({3, 0}), nullptr);
  EXPECT_EQ(document.find({1, 1}), nullptr);
}

TEST(ReaderMissingReferences, StayReferencesInTheBodyAndInObjectStreams) {
  PdfBuilder body;
  body.header();
  body.add(kCatalog);
  body.add(entries(9));
  body.add_absent();
  body.finish_with_table("/Root 1 0 R");

  // Object 5 lives in the compressed object stream 4; its missing object 19 is named nowhere
  // in the file's own bytes.
  PdfBuilder packed;
  packed.header();
  packed.add(kCatalog);
  packed.add(entries(9));
  packed.add_absent();
  const std::string inside = "5 0 " + entries(19);
  packed.stream(4, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", flate(inside));
  packed.list(XrefEntry::compressed(5, 4, 0));
  packed.finish_with_xref_stream(6, "/Root 1 0 R");

  for (const bool strict : {true, false}) {
    const std::string mode = strict ? " strict" : " lenient";
    const auto table = ReaderDocument::load(body.bytes(), {strict, 1 << 20});
    ASSERT_TRUE(table.has_value()) << table.error().message;
    expect_entries(*table, {2, 0}, 9, "table" + mode);

    const auto stream = ReaderDocument::load(packed.bytes(), {strict, 1 << 20});
    ASSERT_TRUE(stream.has_value()) << stream.error().message;
    expect_entries(*stream, {2, 0}, 9, "xref stream" + mode);
    expect_entries(*stream, {5, 0}, 19, "object stream" + mode);
  }
}

// qpdf reads the catalog and the root of the page tree while it opens a file, together with the
// object stream they live in.
TEST(ReaderMissingReferences, TheCatalogThePageTreeAndTheirObjectStreamKeepThemToo) {
  const std::string catalog =
      "<< /Type /Catalog /Pages 2 0 R /Metadata 9 0 R /Extra [9 0 R << /Deep 8 0 R >>] >>";
  const std::string pages = "<< /Type /Pages /Kids [] /Count 0 /Gone 7 0 R >>";
  const std::string neighbour = "<< /Other 6 0 R >>";

  PdfBuilder plain;
  plain.header();
  plain.add(catalog);
  plain.add(pages);
  plain.finish_with_table("/Root 1 0 R");

  // Objects 1, 2 and 4 live in the compressed object stream 3.
  PdfBuilder packed;
  packed.header();
  const std::string objects = catalog + "\n" + pages + "\n" + neighbour + "\n";
  const std::string header =
      fmt::format("1 0 2 {} 4 {}\n", catalog.size() + 1, catalog.size() + pages.size() + 2);
  packed.stream(3, fmt::format("/Type /ObjStm /N 3 /First {} /Filter /FlateDecode", header.size()),
                flate(header + objects));
  packed.list(XrefEntry::compressed(1, 3, 0));
  packed.list(XrefEntry::compressed(2, 3, 1));
  packed.list(XrefEntry::compressed(4, 3, 2));
  packed.finish_with_xref_stream(5, "/Root 1 0 R");

  for (const bool strict : {true, false}) {
    for (const bool in_stream : {false, true}) {
      SCOPED_TRACE(std::string(strict ? "strict" : "lenient") +
                   (in_stream ? ", object stream" : ", body"));
      const auto document = ReaderDocument::load(
          in_stream ? packed.bytes() : plain.bytes(), {strict, 1 << 20});
      ASSERT_TRUE(document.has_value()) << document.error().message;
      const PdfDictionary& root = *document->find({1, 0})->as_dictionary();
      EXPECT_EQ(root.find("Metadata")->as_reference(), (PdfObjectId{9, 0}));
      const PdfArray& extra = *root.find("Extra")->as_array();
      ASSERT_EQ(extra.size(), 2u);
      EXPECT_EQ(extra[0].as_reference(), (PdfObjectId{9, 0}));
      EXPECT_EQ(extra[1].as_dictionary()->find("Deep")->as_reference(), (PdfObjectId{8, 0}));
      const PdfDictionary& tree = *document->find({2, 0})->as_dictionary();
      EXPECT_EQ(tree.find("Gone")->as_reference(), (PdfObjectId{7, 0}));
      if (in_stream) {
        const PdfDictionary& other = *document->find({4, 0})->as_dictionary();
        EXPECT_EQ(other.find("Other")->as_reference(), (PdfObjectId{6, 0}));
      }
    }
  }
}

// A lenient load that rebuilds the table finds an object the table left out, also where another
// object refers to it.
TEST(ReaderMissingReferences, RebuiltTableFindsObjectsTheTableLeftOut) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add(kCatalog);
  // Object 3 is written right after object 2 but its table entry is free; object 2's entry
  // points into the header, so a lenient load rebuilds the table.
  pdf.add("<< /Next 3 0 R >>\nendobj\n3 0 obj\n(found)");
  pdf.add_absent();
  pdf.list(XrefEntry::in_use(2, 3));
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();

  const auto document = ReaderDocument::load(bytes, {false, 1 << 20});
  ASSERT_TRUE(document.has_value()) << document.error().message;
  const PdfObject* next = document->find({2, 0});
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next->as_dictionary(), nullptr);
  EXPECT_EQ(next->as_dictionary()->find("Next")->as_reference(), (PdfObjectId{3, 0}));
  ASSERT_NE(document->find({3, 0}), nullptr);
  EXPECT_EQ(*document->find({3, 0})->as_string(), "found");
}

}  // namespace
}  // namespace vorn::platform
