// A lenient load standing in for the strict load of the same input: it gives a document only
// where the strict load fails with an invalid object, and then the lenient load's document, or
// where it read every object as the strict load reads them, and then the strict load's
// document.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_builder.hpp"
#include "platform/reader.hpp"
#include "platform/test_pdf.hpp"

namespace vorn::platform {
namespace {

using fixtures::PdfBuilder;
using fixtures::XrefEntry;

// Catalog 1, pages 2 and page 3, then what `more` writes or lists, then the table or stream.
template <typename More>
std::string written(bool xref_stream, More more) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  more(pdf);
  if (xref_stream) {
    pdf.finish_with_xref_stream(pdf.next_number() + 40, "/Root 1 0 R");
  } else {
    pdf.finish_with_table("/Root 1 0 R");
  }
  return pdf.bytes();
}

// Lists objects `first`... (`count` of them) at the catalog's header.
void listed_at_the_catalog(PdfBuilder& pdf, int first, int count, std::uint64_t generation = 0) {
  for (int number = first; number < first + count; ++number)
    pdf.list(XrefEntry::in_use(number, *pdf.offset_of(1), generation));
}

std::expected<ReaderDocument, ReaderError> load(const std::string& bytes, bool strict,
                                                bool stand_in = false) {
  ReaderLoadOptions options;
  options.strict = strict;
  options.stand_in_for_strict = stand_in;
  return ReaderDocument::load(bytes, options);
}

TEST(ReaderStandIn, GivesTheLenientDocumentOnlyWhereTheStrictLoadFails) {
  const auto at_catalog = [](PdfBuilder& pdf) { listed_at_the_catalog(pdf, 4, 30); };
  // What the stand-in shows: that the strict load fails, that it gives the same document, or
  // neither.
  enum class Shown { Fails, Same, Nothing };
  const struct {
    std::string name;
    std::string bytes;
    Shown shown;
  } cases[] = {
      {"xref stream: entries at another object's header", written(true, at_catalog),
       Shown::Fails},
      {"table: entries at another object's header", written(false, at_catalog), Shown::Fails},
      {"a bad entry after good objects",
       written(true,
               [](PdfBuilder& pdf) {
                 pdf.add("(four)");
                 pdf.add("<< /Length 5 >>\nstream\nhello\nendstream");
                 listed_at_the_catalog(pdf, 6, 1);
               }),
       Shown::Fails},
      {"well-formed: the strict load succeeds alike", written(true, [](PdfBuilder&) {}),
       Shown::Same},
      {"a table of free entries", written(false, [](PdfBuilder& pdf) {
         for (int i = 0; i < 30; ++i) pdf.add_absent();
       }),
       Shown::Same},
      {"a catalog that is no dictionary",
       [] {
         PdfBuilder pdf;
         pdf.header();
         pdf.add("[/Catalog]");
         return pdf.finish_with_xref_stream(10, "/Root 1 0 R").bytes();
       }(),
       Shown::Nothing},
      // The strict load leaves out an object of such a generation; qpdf reads it here.
      {"an entry of a generation the reader does not keep",
       written(false, [](PdfBuilder& pdf) { listed_at_the_catalog(pdf, 4, 1, 90000); }),
       Shown::Nothing},
      // Only a load that recovers lengths reads object 4: the strict load fails there, on an
      // object qpdf reads without rebuilding its table.
      {"a stream whose length is recovered, before the bad entries",
       written(true,
               [&](PdfBuilder& pdf) {
                 pdf.add("<< /Length 3 >>\nstream\nhello world\nendstream");
                 listed_at_the_catalog(pdf, 5, 3);
               }),
       Shown::Nothing},
      {"an object qpdf reads with a warning and no new table",
       written(true,
               [&](PdfBuilder& pdf) {
                 pdf.add("<< /A 1 >> junk");
                 listed_at_the_catalog(pdf, 5, 3);
               }),
       Shown::Nothing},
      {"objects in an object stream",
       written(true,
               [&](PdfBuilder& pdf) {
                 pdf.object_stream(4, {{5, "(five)"}});
                 listed_at_the_catalog(pdf, 6, 3);
               }),
       Shown::Nothing},
  };
  for (const auto& c : cases) {
    const auto stand_in = load(c.bytes, false, true);
    const auto strict = load(c.bytes, true);
    if (c.shown == Shown::Nothing) {
      ASSERT_FALSE(stand_in) << c.name;
      EXPECT_EQ(stand_in.error().kind, ReaderError::Kind::StrictNotRuledOut) << c.name;
      continue;
    }
    ASSERT_TRUE(stand_in) << c.name << ": " << stand_in.error().message;
    if (c.shown == Shown::Same) {
      ASSERT_TRUE(strict) << c.name;
      EXPECT_EQ(test_pdf::dump(stand_in), test_pdf::dump(strict)) << c.name;
      continue;
    }
    ASSERT_FALSE(strict) << c.name;
    EXPECT_EQ(strict.error().kind, ReaderError::Kind::InvalidIndirectObject) << c.name;
    const auto lenient = load(c.bytes, false);
    if (!test_pdf::same_load(stand_in, lenient)) {
      EXPECT_EQ(test_pdf::dump(stand_in), test_pdf::dump(lenient)) << c.name;
    }
  }
}

// qpdf warned while it opened the file (here: it found no table where "startxref" points), so
// the strict opening may have failed: nothing is shown. (qpdf 11 rebuilds a table and the
// lenient load succeeds; qpdf 12 gives up on this file.)
TEST(ReaderStandIn, NothingIsShownWhenQpdfWarnedWhileOpening) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  listed_at_the_catalog(pdf, 3, 30);
  const std::size_t table = pdf.xref_table();
  pdf.trailer("/Root 1 0 R");
  pdf.startxref(table + 7);
  const auto stand_in = load(pdf.bytes(), false, true);
  const auto lenient = load(pdf.bytes(), false);
  ASSERT_FALSE(stand_in);
  EXPECT_EQ(stand_in.error().kind,
            lenient ? ReaderError::Kind::StrictNotRuledOut : lenient.error().kind);
}

}  // namespace
}  // namespace vorn::platform
