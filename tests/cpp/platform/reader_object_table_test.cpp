#include <gtest/gtest.h>

#include <string>

#include "pdf_builder.hpp"
#include "platform/reader.hpp"

// A table that lets go of its objects reads each again, where the load read it, when it is next
// asked for; a scope decides how long what it reads again is held.
namespace vorn::platform {
namespace {

// Catalog 1, pages 2, page 3, a stream 4 whose /Length is object 5, a nested dictionary 6.
std::string plain_file() {
  fixtures::PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
  pdf.add("<< /Length 5 0 R >>\nstream\nabcde\nendstream");
  pdf.add("5");
  pdf.add("<< /A [1 2.5 (x) /N << /B [true null] >>] /R 3 0 R >>");
  return pdf.finish_with_table("/Root 1 0 R").bytes();
}

ReaderDocument load(const std::string& bytes, bool read_again) {
  ReaderLoadOptions options;
  options.view_input = true;
  options.read_again = read_again;
  auto document = ReaderDocument::load(bytes, options);
  EXPECT_TRUE(document.has_value());
  return std::move(*document);
}

constexpr PdfObjectId kPage{3, 0};
constexpr PdfObjectId kStream{4, 0};

TEST(ObjectTableLettingGo, ObjectsReadAgainAreTheObjectsReadFirst) {
  const std::string bytes = plain_file();
  const ReaderDocument held = load(bytes, false);
  const ReaderDocument let_go = load(bytes, true);
  ASSERT_EQ(held.objects().size(), let_go.objects().size());
  const auto before = let_go.objects().reads_again();  // the load's own checks read some again
  for (const auto [id, object] : held.objects()) {
    const PdfObject* again = let_go.find(id);
    ASSERT_NE(again, nullptr) << id.object_number;
    EXPECT_TRUE(same_value(object, *again)) << id.object_number;
  }
  // Each once but the integer 5, the stream's /Length, which the load read again and which
  // stayed: letting go of a value without a node would free nothing.
  EXPECT_EQ(let_go.objects().reads_again() - before, held.objects().size() - 1);
  // The stream's data is viewed where it stands, as the load viewed it.
  EXPECT_EQ(let_go.find(kStream)->as_stream()->data(), "abcde");
}

TEST(ObjectTableLettingGo, AScopeHoldsWhatItReadsUntilItEnds) {
  const std::string bytes = plain_file();
  const ReaderDocument document = load(bytes, true);
  const ObjectTable& table = document.objects();
  const auto before = table.reads_again();
  {
    const ObjectTable::Scope scope(table);
    const PdfObject* page = document.find(kPage);
    EXPECT_EQ(document.find(kPage), page);
    EXPECT_EQ(table.reads_again() - before, 1U);
  }
  document.find(kPage);
  EXPECT_EQ(table.reads_again() - before, 2U);
  // Outside every scope what is read again stays, until the table lets go of everything.
  document.find(kPage);
  EXPECT_EQ(table.reads_again() - before, 2U);
  table.let_go();
  document.find(kPage);
  EXPECT_EQ(table.reads_again() - before, 3U);
}

TEST(ObjectTableLettingGo, ScopesNestAndCopiesKeepTheirValue) {
  const std::string bytes = plain_file();
  const ReaderDocument document = load(bytes, true);
  const ObjectTable& table = document.objects();
  const ObjectTable::Scope outer(table);
  const PdfObject* page = document.find(kPage);
  PdfObject copy;
  const PdfDictionary* kept = nullptr;
  {
    const ObjectTable::Scope inner(table);
    EXPECT_EQ(document.find(kPage), page);  // read by the outer scope: not again
    document.find({6, 0});
    copy = *document.find({6, 0});
    kept = document.find({6, 0})->as_dictionary();
    document.find(kStream);
  }
  const auto reads = table.reads_again();
  EXPECT_EQ(document.find(kPage), page);
  // The copy holds object 6: it stays where it was, and is not read again.
  EXPECT_EQ(document.find({6, 0})->as_dictionary(), kept);
  EXPECT_EQ(table.reads_again(), reads);
  // The stream was let go of (not its /Length, an integer).
  document.find(kStream);
  EXPECT_EQ(table.reads_again(), reads + 1);
}

TEST(ObjectTableLettingGo, ReadingAgainStopsAtItsBoundAndThenHolds) {
  const std::string bytes = plain_file();
  const ReaderDocument document = load(bytes, true);
  const ObjectTable& table = document.objects();
  std::uint64_t reads = 0;
  for (int round = 0; round < 10000 && table.reads_again() != reads; ++round) {
    reads = table.reads_again();
    const ObjectTable::Scope scope(table);
    document.find(kStream);
    if (round == 0) reads = 0;
  }
  // Each round read the stream (and its length) again until the bytes read passed the bound;
  // from then on the stream stays.
  EXPECT_GT(table.bytes_read_again(), 16 * bytes.size());
  EXPECT_LT(table.bytes_read_again(), 16 * bytes.size() + bytes.size());
  const auto at_bound = table.reads_again();
  {
    const ObjectTable::Scope scope(table);
    document.find(kStream);
  }
  document.find(kStream);
  EXPECT_EQ(table.reads_again(), at_bound);
}

TEST(ObjectTableLettingGo, TablesNotAskedToReadAgainHoldEverything) {
  const std::string bytes = plain_file();
  const ReaderDocument document = load(bytes, false);
  const PdfObject* page = document.find(kPage);
  {
    const ObjectTable::Scope scope(document.objects());
    document.find(kStream);
  }
  document.objects().let_go();
  EXPECT_EQ(document.find(kPage), page);
  EXPECT_EQ(document.objects().reads_again(), 0U);
}

}  // namespace
}  // namespace vorn::platform
