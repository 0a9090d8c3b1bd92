#include "platform/reader.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "corpus_files.hpp"
#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"
#include "platform/reader_values.hpp"

namespace vorn::platform {
namespace {

using fixtures::flate;
using fixtures::PdfBuilder;
using fixtures::stream_body;
using test_pdf::ascii85_encode;
using test_pdf::hex_encode;
using test_pdf::load_or_die;
using test_pdf::run_length_encode;

// Catalog 1, pages 2, one page 3, after `header` (written as it stands) or the usual one.
PdfBuilder minimal(std::optional<std::string_view> header = std::nullopt) {
  PdfBuilder pdf;
  if (header) {
    pdf.raw(*header);
  } else {
    pdf.header();
  }
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return pdf;
}

PdfStream stream_of(const ReaderDocument& document, std::uint32_t number) {
  const PdfObject* object = document.find({number, 0});
  EXPECT_TRUE(object != nullptr && object->as_stream() != nullptr) << "object " << number;
  return object != nullptr && object->as_stream() != nullptr ? *object->as_stream() : PdfStream{};
}

TEST(ReaderLoad, ReadsObjectsXrefTrailerAndVersion) {
  PdfBuilder pdf = minimal();
  pdf.add("null");
  pdf.add("[1 2.5 /N#41me (str) true 9 0 R << /K null >>]");
  for (int n = 6; n <= 9; ++n) pdf.add_absent();  // free entries
  pdf.add("(ten)");
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
  const ReaderDocument document = load_or_die(bytes);

  EXPECT_EQ(document.version(), "1.7");
  EXPECT_FALSE(document.has_xref_stream());
  EXPECT_FALSE(document.encrypted_content_unavailable());
  EXPECT_FALSE(document.decryption().has_value());
  // The count of objects, not the highest object number.
  ASSERT_EQ(document.object_count(), 6u);
  ASSERT_EQ(document.objects().size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(document.objects()[i].id, (PdfObjectId{static_cast<std::uint32_t>(i + 1), 0}));
  }
  EXPECT_EQ(document.objects()[5].id, (PdfObjectId{10, 0}));
  ASSERT_EQ(document.xref_entries().size(), 6u);
  for (const XrefEntry& entry : document.xref_entries()) {
    EXPECT_EQ(entry.kind(), XrefEntry::Kind::InUse);
    const std::string header = fmt::format("{} 0 obj", entry.id().object_number);
    EXPECT_EQ(bytes.substr(entry.offset(), header.size()), header);
  }
  const PdfObject* root = document.trailer().find("Root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->as_reference(), (PdfObjectId{1, 0}));
  EXPECT_NE(document.trailer().find("Size"), nullptr);

  // A stored null object is found as null; an object that does not exist is not found.
  ASSERT_NE(document.find({4, 0}), nullptr);
  EXPECT_TRUE(document.find({4, 0})->is_null());
  EXPECT_EQ(document.find({9, 0}), nullptr);
  EXPECT_EQ(document.find({4, 1}), nullptr);

  const PdfArray& array = *document.find({5, 0})->as_array();
  ASSERT_EQ(array.size(), 7u);
  EXPECT_EQ(array[0].as_integer(), 1);
  EXPECT_EQ(array[1].as_real(), 2.5);
  EXPECT_EQ(*array[2].as_name(), "NAme");
  EXPECT_EQ(*array[3].as_string(), "str");
  EXPECT_EQ(array[4].as_bool(), true);
  EXPECT_EQ(array[5].as_reference(), (PdfObjectId{9, 0}));
  const PdfDictionary& inner = *array[6].as_dictionary();
  ASSERT_NE(inner.find("K"), nullptr);  // a null value is kept, not hidden
  EXPECT_TRUE(inner.find("K")->is_null());
}

// Objects are found by id, and listed with their ids in ascending order, whether their numbers
// run one after another (from 1 or another number), are dense or sparse, and whatever
// generations share a number.
TEST(ReaderDocument, FindsEveryObjectByIdAndNothingElse) {
  const std::vector<std::vector<PdfObjectId>> layouts = {
      {{1, 0}, {2, 0}, {3, 0}, {4, 0}},
      {{7, 0}, {8, 0}, {9, 0}},
      {{1, 0}, {2, 0}, {3, 0}, {3, 1}},
      {{1, 0}, {2, 0}, {3, 0}, {5, 0}},
      {{1, 0}, {2, 0}, {2, 1}, {2, 7}, {3, 2}, {4, 0}},
      {{1, 0}, {70000, 0}, {70000, 3}, {4000000000U, 65535}},
      {},
  };
  for (const auto& ids : layouts) {
    std::vector<ReaderDocument::ObjectEntry> objects;
    for (std::size_t i = 0; i < ids.size(); ++i)
      objects.push_back({ids[i], PdfObject::integer(static_cast<std::int64_t>(i))});
    const auto document = ReaderDocument::from_objects(objects, PdfDictionary());
    std::vector<PdfObjectId> listed;
    for (const auto& [id, object] : document.objects()) {
      EXPECT_EQ(document.find(id), &object);
      listed.push_back(id);
    }
    EXPECT_EQ(listed, ids);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const PdfObject* found = document.find(ids[i]);
      ASSERT_NE(found, nullptr) << ids[i].object_number << " " << ids[i].generation;
      EXPECT_EQ(found->as_integer(), static_cast<std::int64_t>(i));
    }
    for (const PdfObjectId absent : {PdfObjectId{0, 0}, PdfObjectId{2, 3}, PdfObjectId{4, 1},
                                     PdfObjectId{6, 0}, PdfObjectId{70000, 1},
                                     PdfObjectId{4000000000U, 0}})
      EXPECT_EQ(document.find(absent), nullptr) << absent.object_number << " " << absent.generation;
  }
}

// The entries read back as they were listed, and are found by id, in the compact form (in use,
// numbered one after another with generation 0, below 4 GiB) and in every list that breaks it.
TEST(XrefTableTest, ReadsBackEveryEntryAsListed) {
  const auto in_use = [](std::uint32_t number, std::uint64_t offset) {
    return XrefEntry::in_use({number, 0}, offset);
  };
  const struct {
    const char* label;
    std::vector<XrefEntry> entries;
  } cases[] = {
      {"empty", {}},
      {"a run from 1", {in_use(1, 15), in_use(2, 9), in_use(3, 4000000000U)}},
      {"a run from 8", {in_use(8, 15), in_use(9, 90)}},
      {"a gap", {in_use(1, 15), in_use(3, 9)}},
      {"descending", {in_use(2, 9), in_use(1, 15)}},
      {"a generation", {in_use(1, 15), XrefEntry::in_use({2, 1}, 9)}},
      {"past 4 GiB", {in_use(1, 15), in_use(2, std::uint64_t{1} << 32)}},
      {"compressed", {in_use(1, 15), XrefEntry::compressed({2, 0}, 1, 0)}},
  };
  for (const auto& c : cases) {
    const XrefTable table(c.entries);
    EXPECT_EQ(table.size(), c.entries.size()) << c.label;
    EXPECT_TRUE(std::ranges::equal(table, c.entries)) << c.label;
    for (std::size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(table[i], c.entries[i]) << c.label;
    // Each entry of an ascending list is found at its place, and an id the list lacks nowhere.
    if (!std::ranges::is_sorted(c.entries, {}, &XrefEntry::id)) continue;
    for (std::size_t i = 0; i < c.entries.size(); ++i)
      EXPECT_EQ(table.place_of(c.entries[i].id()), i) << c.label;
    for (const PdfObjectId absent : {PdfObjectId{0, 0}, PdfObjectId{2, 2}, PdfObjectId{5, 0}})
      EXPECT_EQ(table.place_of(absent), std::nullopt) << c.label;
  }
  // Tables compare entry by entry, whichever form holds them.
  const std::vector<XrefEntry> run = {in_use(1, 15), in_use(2, 9)};
  EXPECT_TRUE(XrefTable(run) == XrefTable(run));
  EXPECT_FALSE(XrefTable(run) == XrefTable({in_use(1, 15)}));
  EXPECT_FALSE(XrefTable(run) == XrefTable({in_use(1, 15), XrefEntry::compressed({2, 0}, 1, 0)}));
}

TEST(ReaderLoad, VersionTextComesFromTheHeaderBytes) {
  const struct {
    std::string header;
    std::string version;
  } cases[] = {
      {"%PDF-1.4\n", "1.4"},
      {"%PDF-1.5junk\n", "1.5junk"},
      {"%PDF-2.0 \n", "2.0"},
      {"garbage\n%PDF-1.6\n", "1.6"},
  };
  for (const auto& c : cases) {
    PdfBuilder pdf = minimal(c.header);
    pdf.finish_with_table("/Root 1 0 R");
    auto document = ReaderDocument::load(pdf.bytes(), {false, 1 << 20});
    ASSERT_TRUE(document.has_value()) << c.header;
    EXPECT_EQ(document->version(), c.version) << c.header;
  }
}

TEST(ReaderLoad, WrongObjectOffsetIsAnInvalidObjectStrictlyAndRepairedLeniently) {
  PdfBuilder pdf = minimal();
  pdf.list(fixtures::XrefEntry::in_use(3, 20));  // inside the binary comment line
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();

  auto strict = ReaderDocument::load(bytes, {true, 1 << 20});
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error().kind, ReaderError::Kind::InvalidIndirectObject);
  EXPECT_FALSE(strict.error().message.empty());

  auto lenient = ReaderDocument::load(bytes, {false, 1 << 20});
  ASSERT_TRUE(lenient.has_value()) << lenient.error().message;
  const PdfObject* page = lenient->find({3, 0});
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->as_dictionary(), nullptr);
  EXPECT_EQ(*page->as_dictionary()->find("Type")->as_name(), "Page");
}

// An object qpdf cannot read where its entry points (an integer beyond 64 bits; a string that
// never closes, over the table and trailer after it) fails a strict load with an error naming
// it, and a lenient load drops it and names it as unreadable: neither an object nor a missing one.
TEST(ReaderLoad, ObjectsQpdfCannotReadAreNamed) {
  for (const std::string value : {"[1 99999999999999999999]", "(never closed"}) {
    PdfBuilder pdf = minimal();
    pdf.add(value);
    const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();

    auto strict = ReaderDocument::load(bytes, {true, 1 << 20});
    ASSERT_FALSE(strict.has_value()) << value;
    EXPECT_EQ(strict.error().kind, ReaderError::Kind::InvalidIndirectObject) << value;
    EXPECT_EQ(strict.error().object, (PdfObjectId{4, 0})) << value;

    auto lenient = ReaderDocument::load(bytes, {false, 1 << 20});
    ASSERT_TRUE(lenient.has_value()) << value << lenient.error().message;
    EXPECT_EQ(lenient->find({4, 0}), nullptr) << value;
    const auto unreadable = lenient->unreadable({4, 0});
    ASSERT_TRUE(unreadable) << value;
    EXPECT_EQ(unreadable->kind, ReaderError::Kind::InvalidIndirectObject) << value;
    EXPECT_EQ(unreadable->object, (PdfObjectId{4, 0})) << value;
    EXPECT_FALSE(lenient->unreadable({3, 0})) << value;
    EXPECT_FALSE(lenient->unreadable({5, 0})) << value;
  }
}

// qpdf looks for "startxref" only within the last 1054 bytes: data after the end-of-file marker
// longer than that would hide the table from it, so the load reads the input up to the end of
// that marker's line, whatever follows, strictly too.
TEST(ReaderLoad, TableIsFoundHoweverMuchDataFollowsTheEndOfFile) {
  for (const std::size_t after : {std::size_t{0}, std::size_t{500}, std::size_t{2000},
                                  std::size_t{11000}}) {
    PdfBuilder pdf = minimal();
    pdf.finish_with_table("/Root 1 0 R");
    pdf.raw(std::string(after, ' ') + (after > 0 ? "junk\n" : ""));
    auto strict = ReaderDocument::load(pdf.bytes(), {true, 1 << 20});
    ASSERT_TRUE(strict.has_value()) << after << " " << strict.error().message;
    EXPECT_EQ(strict->object_count(), 3u) << after;
  }
}

// A lenient load copies each object at its first read: a table rebuilt later (here because
// object 5 is not where its entry says) finds a second "4 0 obj" further on, but object 4 keeps
// the value it was first read with, as qpdf keeps it; object 5 is found where it really is.
TEST(ReaderLoad, LenientLoadKeepsTheValueOfTheFirstRead) {
  PdfBuilder pdf = minimal();
  pdf.add("(first)");
  const std::size_t five = pdf.object(5, "(five)");
  pdf.add("(six)\nendobj\n4 0 obj\n(second)");
  pdf.list(fixtures::XrefEntry::in_use(5, five + 3));
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
  auto lenient = ReaderDocument::load(bytes, {false, 1 << 20});
  ASSERT_TRUE(lenient.has_value()) << lenient.error().message;
  ASSERT_NE(lenient->find({4, 0}), nullptr);
  EXPECT_EQ(*lenient->find({4, 0})->as_string(), "first");
  ASSERT_NE(lenient->find({5, 0}), nullptr);
  EXPECT_EQ(*lenient->find({5, 0})->as_string(), "five");
  EXPECT_EQ(*lenient->find({6, 0})->as_string(), "six");
}

TEST(ReaderLoad, UnreadableStreamsAreInvalidObjectsStrictlyAndRepairedLeniently) {
  for (const std::string dictionary : {"<< /Length 3 >>", "<< >>", "<< /Length 99 0 R >>"}) {
    PdfBuilder pdf = minimal();
    pdf.add(dictionary + "\nstream\nhello world\nendstream");
    const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();

    auto strict = ReaderDocument::load(bytes, {true, 1 << 20});
    ASSERT_FALSE(strict.has_value()) << dictionary;
    EXPECT_EQ(strict.error().kind, ReaderError::Kind::InvalidIndirectObject) << dictionary;
    EXPECT_FALSE(strict.error().message.empty());

    auto lenient = ReaderDocument::load(bytes, {false, 1 << 20});
    ASSERT_TRUE(lenient.has_value()) << dictionary << lenient.error().message;
    // qpdf's recovered length runs up to "endstream".
    EXPECT_EQ(stream_of(*lenient, 4).data().substr(0, 11), "hello world") << dictionary;
  }
}

// Objects that qpdf reads completely, with a warning about their syntax, load strictly.
TEST(ReaderLoad, SyntaxWarningsOfReadableObjectsDoNotFailTheStrictLoad) {
  PdfBuilder pdf = minimal();
  pdf.add("<< /Length 5 >>\nstream\rhello\nendstream");
  pdf.add("<< /A 1 >> junk");
  pdf.finish_with_table("/Root 1 0 R");
  auto document = ReaderDocument::load(pdf.bytes(), {true, 1 << 20});
  ASSERT_TRUE(document.has_value()) << document.error().message;
  EXPECT_EQ(stream_of(*document, 4).data(), "hello");
  EXPECT_EQ(document->find({5, 0})->as_dictionary()->find("A")->as_integer(), 1);
}

// qpdf reads an object its parser gives up on as null; some of those warnings do not name the
// object (an integer beyond 64 bits). Such an object is an invalid object strictly and a
// missing one leniently, never a null that the file did not write; a written null stays.
TEST(ReaderLoad, ObjectsTheParserGivesUpOnAreNeverReadAsNull) {
  const struct {
    std::string body;
    bool written_null;
  } cases[] = {
      {"<< /Big 99999999999999999999999999 >>", false},
      {"[1 -99999999999999999999999999]", false},
      {"null", true},
  };
  for (const auto& c : cases) {
    PdfBuilder pdf = minimal();
    pdf.add(c.body);
    const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
    auto strict = ReaderDocument::load(bytes, {true, 1 << 20});
    auto lenient = ReaderDocument::load(bytes, {false, 1 << 20});
    ASSERT_TRUE(lenient.has_value()) << c.body.substr(0, 40) << lenient.error().message;
    const PdfObject* object = lenient->find({4, 0});
    if (c.written_null) {
      ASSERT_TRUE(strict.has_value()) << strict.error().message;
      ASSERT_NE(strict->find({4, 0}), nullptr);
      EXPECT_TRUE(strict->find({4, 0})->is_null());
      ASSERT_NE(object, nullptr);
      EXPECT_TRUE(object->is_null());
      continue;
    }
    // A later qpdf may read the value (clamped, say); it must then be the value, not null.
    if (strict.has_value()) {
      ASSERT_NE(strict->find({4, 0}), nullptr) << c.body.substr(0, 40);
      EXPECT_FALSE(strict->find({4, 0})->is_null()) << c.body.substr(0, 40);
    } else {
      EXPECT_EQ(strict.error().kind, ReaderError::Kind::InvalidIndirectObject)
          << c.body.substr(0, 40);
      EXPECT_FALSE(strict.error().message.empty());
    }
    EXPECT_TRUE(object == nullptr || !object->is_null()) << c.body.substr(0, 40);
    EXPECT_EQ(lenient->object_count(), object == nullptr ? 3u : 4u);
  }
}

// A loaded array or dictionary holds one value per element: everything larger than a number
// lives behind a pointer so that the many small values of a large array stay at 16 bytes. The
// copies of a stream value share its record.
TEST(ReaderValues, ValuesStaySmallAndStreamCopiesShareTheirRecord) {
  EXPECT_EQ(sizeof(PdfObject), 16u);
  PdfStream stream;
  stream.stored_data = std::make_shared<const std::string>("data");
  const PdfObject original = PdfObject::stream(stream);
  const PdfObject copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
  ASSERT_NE(copy.as_stream(), nullptr);
  EXPECT_EQ(copy.as_stream(), original.as_stream());
  EXPECT_EQ(copy.kind(), PdfObject::Kind::Stream);
  EXPECT_EQ(copy.as_stream()->data(), "data");
}

// Dictionaries built in memory (a font dictionary made to ask for an encoding, say).
TEST(ReaderValues, DictionarySetKeepsKeysSortedAndUnique) {
  PdfDictionary dictionary;
  dictionary.set("Type", PdfObject::name("Font"));
  dictionary.set("Encoding", PdfObject::name("WinAnsiEncoding"));
  dictionary.set("Type", PdfObject::name("Pattern"));
  dictionary.set("", PdfObject::null());
  ASSERT_EQ(dictionary.size(), 3u);
  std::vector<std::string> keys;
  for (const auto& entry : dictionary.entries()) keys.push_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "Encoding", "Type"}));
  EXPECT_EQ(*dictionary.find("Type")->as_name(), "Pattern");
  EXPECT_TRUE(dictionary.find("")->is_null());
}

// An indirect object whose whole value is a reference loads as that reference (qpdf alone
// reads its first number as an integer); any other value after the first number is left to qpdf.
TEST(ReaderLoad, IndirectObjectThatIsAReferenceLoadsAsTheReference) {
  const struct {
    std::string body;
    std::optional<PdfObjectId> reference;
    std::optional<std::int64_t> integer;
  } cases[] = {
      {"3 0 R", PdfObjectId{3, 0}, std::nullopt},
      {"3 0 R % note", PdfObjectId{3, 0}, std::nullopt},
      {"% note\n3\n0\nR", PdfObjectId{3, 0}, std::nullopt},
      {"99 7 R", PdfObjectId{99, 7}, std::nullopt},
      {"3", std::nullopt, 3},
      {"3 0 Q", std::nullopt, 3},
  };
  for (const auto& c : cases) {
    PdfBuilder pdf;
    pdf.header();
    pdf.add("<< /Type /Catalog /Pages 3 0 R >>");
    pdf.add(c.body);
    pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.finish_with_table("/Root 1 0 R");
    for (const bool strict : {true, false}) {
      auto document = ReaderDocument::load(pdf.bytes(), {strict, 1 << 20});
      ASSERT_TRUE(document.has_value()) << c.body << document.error().message;
      const PdfObject* object = document->find({2, 0});
      ASSERT_NE(object, nullptr) << c.body;
      EXPECT_EQ(object->as_reference(), c.reference) << c.body << strict;
      EXPECT_EQ(object->as_integer(), c.integer) << c.body << strict;
    }
  }
}

TEST(ReaderLoad, InputWithoutFileStructureIsDamagedAndNothingIsPrinted) {
  for (const bool strict : {true, false}) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto document = ReaderDocument::load("this is not a PDF file at all", {strict, 1 << 20});
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().kind, ReaderError::Kind::Damaged);
    EXPECT_FALSE(document.error().message.empty());
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "");
  }
}

// qpdf's position of a stream's data is the first byte after the end of line that follows the
// "stream" keyword. With junk before the header, qpdf counts offsets from the header; the
// reader reports positions in the input.
TEST(ReaderStreams, DataOffsetIsTheFirstDataByte) {
  for (const std::string junk : {"", "0123456789"}) {
    for (const std::string eol : {"\n", "\r\n"}) {
      PdfBuilder pdf = minimal();
      pdf.add("<< /Length 7 >>\nstream" + eol + "PAYLOAD\nendstream");
      const std::string bytes = junk + pdf.finish_with_table("/Root 1 0 R").bytes();
      auto document = ReaderDocument::load(bytes, {true, 1 << 20});
      ASSERT_TRUE(document.has_value()) << document.error().message;
      const PdfStream stream = stream_of(*document, 4);
      ASSERT_TRUE(stream.data_offset.has_value());
      EXPECT_EQ(*stream.data_offset, bytes.find("PAYLOAD")) << junk.size() << eol.size();
      EXPECT_EQ(stream.data(), "PAYLOAD");
      for (const XrefEntry& entry : document->xref_entries()) {
        EXPECT_EQ(bytes.substr(entry.offset(), 7),
                  fmt::format("{} 0 obj", entry.id().object_number));
      }
    }
  }
}

// A load asked to view its input holds no copy of stored stream data: streams read by the
// reader's own parser and streams copied through qpdf (an indirect /Length, a lenient load) view
// their data where it stands in the input. Without the option every stream holds its own copy.
TEST(ReaderStreams, ViewedLoadsPointIntoTheInput) {
  PdfBuilder pdf = minimal();
  pdf.add("<< /Length 7 >>\nstream\nDIRECT!\nendstream");
  pdf.add("<< /Length 6 0 R >>\nstream\nINDIRECT\nendstream");
  pdf.add("8");
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
  const struct {
    const char* name;
    bool strict;
    bool view;
  } cases[] = {
      {"strict, viewed", true, true},
      {"lenient, viewed", false, true},
      {"strict, copied", true, false},
  };
  for (const auto& c : cases) {
    ReaderLoadOptions options{c.strict, 1 << 20};
    options.view_input = c.view;
    auto document = ReaderDocument::load(bytes, options);
    ASSERT_TRUE(document.has_value()) << c.name << ": " << document.error().message;
    for (const auto& [number, text] : {std::pair{4u, "DIRECT!"}, std::pair{5u, "INDIRECT"}}) {
      const PdfStream stream = stream_of(*document, number);
      EXPECT_EQ(stream.data(), text) << c.name;
      const bool viewed = stream.data().data() == bytes.data() + bytes.find(text);
      EXPECT_EQ(viewed, c.view) << c.name << " " << number;
      EXPECT_EQ(stream.stored_data == nullptr, c.view) << c.name << " " << number;
    }
  }
}

// The copy releases qpdf's values as it goes: values a later object names (its filter, its
// parameters, its length, an earlier stream) must still be copied whole, in either mode.
TEST(ReaderLoad, ValuesNamedByLaterObjectsAreCopiedWhole) {
  const std::string data = flate("released early, still decoded");
  for (const bool strict : {true, false}) {
    PdfBuilder pdf = minimal();
    pdf.add("/FlateDecode");               // 4
    pdf.add("<< /Columns 1 >>");           // 5
    pdf.add(std::to_string(data.size()));  // 6
    pdf.add("<< /Filter 4 0 R /DecodeParms 5 0 R /Length 6 0 R >>\nstream\n" + data +
            "\nendstream");                                              // 7
    pdf.add("<< /Data 7 0 R /Filters [4 0 R 4 0 R] /Names [/A /B] >>");  // 8
    pdf.finish_with_table("/Root 1 0 R");
    const ReaderDocument document = load_or_die(pdf.bytes(), strict);
    ASSERT_EQ(document.object_count(), 8u) << strict;
    ASSERT_NE(document.find({4, 0})->as_name(), nullptr);
    EXPECT_EQ(*document.find({4, 0})->as_name(), "FlateDecode");
    EXPECT_EQ(document.find({5, 0})->as_dictionary()->size(), 1u);
    EXPECT_EQ(document.find({6, 0})->as_integer(), static_cast<std::int64_t>(data.size()));
    const PdfStream stream = stream_of(document, 7);
    EXPECT_EQ(stream.data(), data);
    EXPECT_EQ(stream.dictionary.find("Length")->as_reference(), (PdfObjectId{6, 0}));
    const auto decoded = document.decode_stream(stream, 1 << 20);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(*decoded, "released early, still decoded");
    const PdfDictionary* holder = document.find({8, 0})->as_dictionary();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->find("Data")->as_reference(), (PdfObjectId{7, 0}));
    EXPECT_EQ(holder->find("Filters")->as_array()->size(), 2u);
    EXPECT_EQ(*(*holder->find("Names")->as_array())[1].as_name(), "B");
  }
}

// Streams 4 to 53 each run to one shared "endstream": every stream's data holds all later
// streams. Copying all that data would take memory quadratic in the input; the load refuses.
TEST(ReaderLoad, OverlappingStreamDataIsRefused) {
  constexpr int kStreams = 50;
  std::vector<std::string> prefixes;
  for (int n = 4; n < 4 + kStreams; ++n) {
    prefixes.push_back(fmt::format("{} 0 obj\n<< /Length {:06} >>\nstream\n", n, 0));
  }
  // The data of stream i is every later prefix followed by one byte.
  std::size_t tail = 1;
  for (int i = kStreams - 1; i >= 0; --i) {
    prefixes[static_cast<std::size_t>(i)] =
        fmt::format("{} 0 obj\n<< /Length {:06} >>\nstream\n", i + 4, tail);
    tail += prefixes[static_cast<std::size_t>(i)].size();
  }
  PdfBuilder pdf = minimal();
  for (int i = 0; i < kStreams; ++i) {
    pdf.list(fixtures::XrefEntry::in_use(i + 4, pdf.size()));
    pdf.raw(prefixes[static_cast<std::size_t>(i)]);
  }
  pdf.raw("X\nendstream\nendobj\n");
  const std::string out = pdf.finish_with_table("/Root 1 0 R").bytes();
  for (const bool strict : {true, false}) {
    auto document = ReaderDocument::load(out, {strict, 1 << 20});
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().kind, ReaderError::Kind::Damaged);
    EXPECT_NE(document.error().message.find("overlaps"), std::string::npos)
        << document.error().message;
  }
}

// Values nested deeper than the reader keeps end every load with their own error: the object
// holding them is never read as null or missing (a structure tree would look empty).
TEST(ReaderLoad, ValuesNestedBeyondTheKeptDepthEndTheLoad) {
  const auto nested = [](std::size_t depth) {
    return "<< /K " + std::string(depth, '[') + "1" + std::string(depth, ']') + " >>";
  };
  const struct {
    const char* name;
    std::size_t depth;
    bool in_object_stream;
    bool loads;
  } cases[] = {
      {"read by the reader's parser", values::kMaxPlainDepth - 10, false, true},
      {"read by qpdf", values::kMaxDepth - 10, false, true},
      {"beyond qpdf", values::kMaxDepth + 10, false, false},
      {"far beyond, without exhausting the stack", 100000, false, false},
      {"in an object stream", values::kMaxDepth - 10, true, true},
      {"beyond qpdf in an object stream", values::kMaxDepth + 10, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::PdfBuilder pdf;
    pdf.header("1.7");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    if (c.in_object_stream) {
      pdf.object_stream(5, {{4, nested(c.depth)}});
      pdf.finish_with_xref_stream(6, "/Root 1 0 R");
    } else {
      pdf.object(4, nested(c.depth));
      pdf.finish_with_table("/Root 1 0 R");
    }
    for (const bool strict : {true, false}) {
      auto document = ReaderDocument::load(pdf.bytes(), {strict, 1 << 20});
      if (c.loads) {
        ASSERT_TRUE(document.has_value()) << document.error().message;
        const PdfObject* root = document->find({4, 0});
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->as_dictionary(), nullptr);
        EXPECT_NE(root->as_dictionary()->find("K"), nullptr);
      } else {
        ASSERT_FALSE(document.has_value());
        EXPECT_EQ(document.error().kind, ReaderError::Kind::NestingTooDeep);
        EXPECT_FALSE(document.error().message.empty());
      }
    }
  }
}

TEST(ReaderStreams, DecodesEachFilterAndPredictor) {
  // Sample of the LZW section of the PDF reference: "-----A---B".
  const std::string lzw = "\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01";
  // PNG Up predictor over two rows of three bytes: rows 1 2 3 and 2 4 6.
  const std::string png_rows = std::string("\x02\x01\x02\x03\x02\x01\x02\x03", 8);
  // TIFF predictor, 8 bits, one colour, three columns: 1 +1 +1 gives 1 2 3.
  const std::string tiff_rows = std::string("\x01\x01\x01", 3);
  std::string brotli = test_pdf::read_file(VORN_FIXTURE_DIR "/pdf/brotli_content.bin");
  ASSERT_FALSE(brotli.empty());
  std::string brotli_text;
  for (int i = 0; i < 40; ++i) {
    brotli_text += "BT /F1 12 Tf 72 720 Td (Brotli stream decoded by the reader) Tj ET\n";
  }
  const struct {
    std::string entries;
    std::string data;
    std::string decoded;
  } cases[] = {
      {"/Filter /FlateDecode", flate("flate text"), "flate text"},
      {"/Filter /Fl", flate("abbreviated"), "abbreviated"},
      {"/Filter /ASCIIHexDecode", "48 65 6c6C 6\n>ignored", "Hell`"},
      {"/Filter /ASCII85Decode", "87cURD]i,\"Ebo80~>", "Hello World!"},
      {"/Filter /RunLengthDecode",
       std::string("\x02"
                   "abc"
                   "\xFE"
                   "z"
                   "\x80",
                   7),
       "abczzz"},
      {"/Filter /LZWDecode", lzw, "-----A---B"},
      {"/Filter /BrotliDecode", brotli, brotli_text},
      {"/Filter [/ASCIIHexDecode /FlateDecode]", "", "chained"},
      {"/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >>", flate(png_rows),
       std::string("\x01\x02\x03\x02\x04\x06", 6)},
      {"/Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 3 >>", flate(tiff_rows),
       std::string("\x01\x02\x03", 3)},
      {"/Filter /FlateDecode /DecodeParms << /Predictor 11 /Colors 3 /Columns 2 >>",
       flate(std::string("\x01\x0A\x14\x1E\x01\x02\x03", 7)),
       std::string("\x0A\x14\x1E\x0B\x16\x21", 6)},  // Sub, three bytes per pixel
      {"/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 2 >>",
       flate(std::string("\x00\x05\x06\x04\x01\x01", 6)),
       std::string("\x05\x06\x06\x07", 4)},  // None, then Paeth
      {"/Filter /FlateDecode /DecodeParms << /Predictor 2 /BitsPerComponent 4 /Columns 4 >>",
       flate(std::string("\x11\x11", 2)), std::string("\x12\x34", 2)},
      {"/Filter /FlateDecode /DecodeParms << /Predictor 2 /BitsPerComponent 16 /Columns 2 >>",
       flate(std::string("\x00\x01\x00\x02", 4)), std::string("\x00\x01\x00\x03", 4)},
      {"/Filter [/Crypt] /DecodeParms [<< /Name /Identity >>]", "as stored", "as stored"},
      {"", "no filter", "no filter"},
  };
  PdfBuilder pdf = minimal();
  for (const auto& c : cases) {
    std::string data = c.data;
    if (c.decoded == "chained") {
      const std::string compressed = flate("chained");
      data.clear();
      for (const unsigned char b : compressed) data += fmt::format("{:02x}", b);
    }
    pdf.add(stream_body(c.entries, data));
  }
  const ReaderDocument document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PdfStream stream = stream_of(document, static_cast<std::uint32_t>(4 + i));
    auto decoded = document.decode_stream(stream, 1 << 20);
    ASSERT_TRUE(decoded.has_value()) << cases[i].entries << ": " << decoded.error().message;
    EXPECT_EQ(*decoded, cases[i].decoded) << cases[i].entries;
  }
}

TEST(ReaderStreams, FailuresAreDecompressionErrorsWithText) {
  const struct {
    std::string entries;
    std::string data;
  } cases[] = {
      {"/Filter /FlateDecode", "not zlib data at all"},
      {"/Filter /ASCIIHexDecode", "4G"},
      {"/Filter /ASCII85Decode", "abc\x7f"},
      {"/Filter /DCTDecode", "\xFF\xD8"},
      {"/Filter /Unheard", "x"},
      {"/Filter 5", "x"},
      {"/Filter /Crypt /DecodeParms << /Name /StdCF >>", "x"},
      {"/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 0 >>", flate("x")},
  };
  PdfBuilder pdf = minimal();
  for (const auto& c : cases) pdf.add(stream_body(c.entries, c.data));
  const ReaderDocument document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto decoded =
        document.decode_stream(stream_of(document, 4 + static_cast<std::uint32_t>(i)), 1 << 20);
    ASSERT_FALSE(decoded.has_value()) << cases[i].entries;
    EXPECT_EQ(decoded.error().kind, ReaderError::Kind::Decompression);
    EXPECT_FALSE(decoded.error().is_size_limit()) << cases[i].entries;
    EXPECT_FALSE(decoded.error().message.empty());
  }
}

// The TIFF predictor adds each sample to the one `Colors` places before it, within a row.
TEST(ReaderStreams, TiffPredictorOverSeveralColoursAndDepths) {
  const struct {
    std::string parameters;
    std::string data;
    std::string expected;
  } cases[] = {
      {"/Colors 2 /Columns 3", std::string("\x0A\x14\x01\x02\x03\x04\x01\x01\x00\x00\x00\x00", 12),
       std::string("\x0A\x14\x0B\x16\x0E\x1A\x01\x01\x01\x01\x01\x01", 12)},
      {"/BitsPerComponent 4 /Columns 4", "\x12\x34", "\x13\x6A"},
      {"/BitsPerComponent 16 /Columns 2", std::string("\xFF\xFF\x00\x02", 4),
       std::string("\xFF\xFF\x00\x01", 4)},
  };
  PdfBuilder pdf = minimal();
  for (const auto& c : cases) {
    pdf.add(stream_body("/Filter /FlateDecode /DecodeParms << /Predictor 2 " + c.parameters + " >>",
                        flate(c.data)));
  }
  const ReaderDocument document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto decoded =
        document.decode_stream(stream_of(document, 4 + static_cast<std::uint32_t>(i)), 1 << 20);
    ASSERT_TRUE(decoded.has_value()) << cases[i].parameters << decoded.error().message;
    EXPECT_EQ(*decoded, cases[i].expected) << cases[i].parameters;
  }
}

// A predictor row wider than the cap is the size-limit error, found before any row buffer is
// allocated: a few bytes of data declaring 256 MB rows leave the peak memory where it was.
TEST(ReaderStreams, PredictorRowWiderThanTheCapIsRefusedBeforeItsBuffers) {
  const std::string wide = "/Colors 16 /BitsPerComponent 8 /Columns 16777216";
  PdfBuilder pdf = minimal();
  for (const std::string predictor : {"12", "2"}) {
    pdf.add(stream_body(
        "/Filter /FlateDecode /DecodeParms << /Predictor " + predictor + " " + wide + " >>",
        flate(std::string(10, '\0'))));
  }
  const ReaderDocument document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  for (std::uint32_t number : {4u, 5u}) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    auto decoded = document.decode_stream(stream_of(document, number), 1 << 20);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_FALSE(decoded.has_value()) << number;
    EXPECT_TRUE(decoded.error().is_size_limit()) << number << decoded.error().message;
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << number;  // kilobytes
  }
}

TEST(ReaderStreams, PartialDecodeStopsBeforeAnImageFilter) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0 jpeg bytes";
  std::string hex;
  for (const unsigned char b : flate(jpeg)) hex += fmt::format("{:02X}", b);
  PdfBuilder pdf = minimal();
  pdf.add(stream_body("/Filter [/ASCIIHexDecode /FlateDecode /DCTDecode]", hex));
  const ReaderDocument document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  const PdfStream stream = stream_of(document, 4);
  auto partial = document.decode_stream_partially(stream, 1 << 20);
  ASSERT_TRUE(partial.has_value()) << partial.error().message;
  EXPECT_EQ(partial->data, jpeg);
  EXPECT_EQ(partial->remaining_filters, std::vector<std::string>{"DCTDecode"});
  EXPECT_FALSE(document.decode_stream(stream, 1 << 20).has_value());
}

// A prefix decode gives the first bytes of what the filters give; FlateDecode stops there, so a
// stream beyond the size cap still gives its prefix.
TEST(ReaderStreams, PrefixDecodeGivesTheFirstBytes) {
  const std::string data = std::string("header") + std::string(1 << 20, 'x');
  std::string hex;
  for (const unsigned char b : data.substr(0, 512)) hex += fmt::format("{:02X}", b);
  PdfBuilder pdf = minimal();
  pdf.add(stream_body("/Filter /FlateDecode", flate(data)));                   // 4
  pdf.add(stream_body("/Filter /ASCIIHexDecode", hex));                           // 5
  pdf.add(stream_body("", "head"));                                               // 6
  pdf.add(stream_body("/Filter [/ASCIIHexDecode /FlateDecode]", [&] {             // 7
    std::string twice;
    for (const unsigned char b : flate(data)) twice += fmt::format("{:02X}", b);
    return twice;
  }()));
  const ReaderDocument document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  struct Case {
    std::uint32_t number;
    std::string prefix;
  };
  for (const auto& c : {Case{4, "header"}, Case{5, "header"}, Case{6, "head"}, Case{7, "header"}}) {
    SCOPED_TRACE(c.number);
    const auto decoded =
        document.decode_stream_prefix(stream_of(document, c.number), 6, 1 << 16);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(decoded->data, c.prefix);
    // Stored data without filters is not decoded at all.
    EXPECT_GE(decoded->decoded, c.number == 6 ? 0U : c.prefix.size());
  }
  EXPECT_FALSE(document.decode_stream(stream_of(document, 4), 1 << 16).has_value());
}

// About 1 KB of stored data that decodes to 1 GiB through two Flate passes. The inner zlib
// stream repeats one byte-aligned deflate block of 1 MiB of zeros 1024 times.
std::string flate_bomb() {
  std::string block;
  {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(1 << 20, '\0');
    std::string out(1 << 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_SYNC_FLUSH);
    block.assign(out.data(), out.size() - z.avail_out);
    deflateEnd(&z);
  }
  std::string inner = "\x78\xDA";
  for (int i = 0; i < 1024; ++i) inner += block;
  inner += std::string("\x03\x00", 2);  // a final empty block; the checksum is left out
  return flate(inner);
}

TEST(ReaderStreams, FlateBombStopsAtTheCapWithTheLimitError) {
  const std::string bomb = flate_bomb();
  EXPECT_LT(bomb.size(), 4096u);
  PdfBuilder pdf = minimal();
  pdf.add(stream_body("/Filter [/FlateDecode /FlateDecode]", bomb));
  pdf.add(stream_body("/Filter /FlateDecode", flate(std::string(1000, 'a'))));
  const ReaderDocument document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());

  const std::uint64_t cap = 32u << 20;
  const auto started = std::chrono::steady_clock::now();
  auto decoded = document.decode_stream(stream_of(document, 4), cap);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_TRUE(decoded.error().is_size_limit());
  EXPECT_NE(decoded.error().message.find(std::to_string(cap)), std::string::npos);
  (void)started;

  // Exactly at the cap passes; one byte less fails.
  EXPECT_TRUE(document.decode_stream(stream_of(document, 5), 1000).has_value());
  auto short_cap = document.decode_stream(stream_of(document, 5), 999);
  ASSERT_FALSE(short_cap.has_value());
  EXPECT_TRUE(short_cap.error().is_size_limit());
}

// Flate data decoded in pieces that grow with the output: each ending of the data gives what it
// gave before, and the cap holds wherever it falls.
TEST(ReaderStreams, FlateDataEndingsAndSizes) {
  std::string text;
  std::uint32_t state = 12345;
  while (text.size() < 300'000) {
    state = state * 1103515245U + 12345U;
    text += fmt::format("{} ", (state >> 16) % 1000);
  }
  const std::string data = flate(text);
  std::string wrong_check = data;
  wrong_check.back() = static_cast<char>(wrong_check.back() ^ 0x55);
  const struct {
    const char* name;
    std::string data;
    bool whole;  // the whole text, else a shorter part of its start
  } cases[] = {
      {"complete", data, true},
      {"wrong check value", wrong_check, true},
      {"no check value", data.substr(0, data.size() - 4), true},
      {"cut in the middle", data.substr(0, data.size() / 2), false},
  };
  PdfBuilder pdf = minimal();
  for (const auto& c : cases) pdf.add(stream_body("/Filter /FlateDecode", c.data));
  const ReaderDocument document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const PdfStream stream = stream_of(document, 4 + static_cast<std::uint32_t>(i));
    auto decoded = document.decode_stream(stream, 1 << 20);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    if (cases[i].whole) {
      EXPECT_EQ(*decoded, text);
    } else {
      EXPECT_FALSE(decoded->empty());
      EXPECT_LT(decoded->size(), text.size());
      EXPECT_TRUE(text.starts_with(*decoded));
    }
  }
  const PdfStream complete = stream_of(document, 4);
  EXPECT_TRUE(document.decode_stream(complete, text.size()).has_value());
  for (const std::uint64_t cap : {text.size() - 1, std::uint64_t{65'536}, std::uint64_t{0}}) {
    auto refused = document.decode_stream(complete, cap);
    ASSERT_FALSE(refused.has_value()) << cap;
    EXPECT_TRUE(refused.error().is_size_limit()) << cap;
  }
}

TEST(ReaderLoad, ObjectStreamOverTheCapIsTheSizeLimitErrorAtLoad) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  const std::string objects = "4 0 << /Filler true >>" + std::string(1 << 20, ' ');
  pdf.add(stream_body("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", flate(objects)));
  pdf.list(fixtures::XrefEntry::compressed(4, 3, 0));
  const std::string bytes = pdf.finish_with_xref_stream(pdf.next_number(), "/Root 1 0 R").bytes();

  for (const bool strict : {true, false}) {
    auto small = ReaderDocument::load(bytes, {strict, 65536});
    ASSERT_FALSE(small.has_value());
    EXPECT_TRUE(small.error().is_size_limit()) << small.error().message;
  }
  const ReaderDocument document = load_or_die(bytes, true, 2 << 20);
  EXPECT_TRUE(document.has_xref_stream());
  const PdfObject* filler = document.find({4, 0});
  ASSERT_NE(filler, nullptr);
  EXPECT_EQ(filler->as_dictionary()->find("Filler")->as_bool(), true);
  bool found = false;
  for (const XrefEntry& entry : document.xref_entries()) {
    if (entry.id().object_number == 4) {
      found = true;
      EXPECT_EQ(entry.kind(), XrefEntry::Kind::Compressed);
      EXPECT_EQ(entry.object_stream(), 3u);
      EXPECT_EQ(entry.index(), 0u);
    }
  }
  EXPECT_TRUE(found);
}

// qpdf decodes object streams itself while loading; the cap holds for every filter it knows,
// under its full name and its abbreviation.
TEST(ReaderLoad, ObjectStreamOverTheCapFailsAtLoadWhateverItsFilter) {
  const std::string objects = "4 0 << /Filler true >>" + std::string(20000, ' ');
  const auto deflate = [](const std::string& data) { return flate(data); };
  const struct {
    const char* filter;
    std::string (*encode)(const std::string&);
  } cases[] = {
      {"/FlateDecode", deflate},
      {"/Fl", deflate},
      {"/RunLengthDecode", run_length_encode},
      {"/RL", run_length_encode},
      {"/ASCIIHexDecode", hex_encode},
      {"/AHx", hex_encode},
      {"/ASCII85Decode", ascii85_encode},
      {"/A85", ascii85_encode},
  };
  for (const auto& c : cases) {
    PdfBuilder pdf;
    pdf.header();
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.add(stream_body(fmt::format("/Type /ObjStm /N 1 /First 4 /Filter {}", c.filter),
                        c.encode(objects)));
    pdf.list(fixtures::XrefEntry::compressed(4, 3, 0));
    const std::string bytes = pdf.finish_with_xref_stream(pdf.next_number(), "/Root 1 0 R").bytes();
    for (const bool strict : {true, false}) {
      auto small = ReaderDocument::load(bytes, {strict, 4096});
      ASSERT_FALSE(small.has_value()) << c.filter << strict;
      EXPECT_TRUE(small.error().is_size_limit()) << c.filter << small.error().message;
      auto enough = ReaderDocument::load(bytes, {strict, objects.size()});
      ASSERT_TRUE(enough.has_value()) << c.filter << enough.error().message;
      const PdfObject* filler = enough->find({4, 0});
      ASSERT_NE(filler, nullptr) << c.filter;
      ASSERT_NE(filler->as_dictionary(), nullptr) << c.filter;
      EXPECT_EQ(filler->as_dictionary()->find("Filler")->as_bool(), true) << c.filter;
    }
  }
}

TEST(ReaderLoad, XrefStreamOverTheCapIsTheSizeLimitErrorAtLoad) {
  PdfBuilder pdf = minimal();
  fixtures::XrefStreamStyle style;
  style.encode = [](const std::string& entries) {
    return std::pair<std::string, std::string>(flate(entries + std::string(1 << 20, '\0')),
                                               "/Filter /FlateDecode");
  };
  const std::string bytes =
      pdf.finish_with_xref_stream(pdf.next_number(), "/Root 1 0 R", style).bytes();
  auto document = ReaderDocument::load(bytes, {true, 4096});
  ASSERT_FALSE(document.has_value());
  EXPECT_TRUE(document.error().is_size_limit()) << document.error().message;
}

class QpdfFixtures : public testing::Test {
 protected:
  void SetUp() override {
    source_ = dir_.path() / "plain.pdf";
    PdfBuilder pdf;
    pdf.header();
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>");
    pdf.add("<< /Title (Secret title) /Producer (vorn test) >>");
    pdf.add(stream_body("", "BT ET"));
    pdf.finish_with_table(
        "/Root 1 0 R /Info 4 0 R /ID [<00112233445566778899aabbccddeeff> "
        "<00112233445566778899aabbccddeeff>]");
    test_pdf::write_file(source_, pdf.bytes());
    if (!test_pdf::run_qpdf("--version")) {
      GTEST_SKIP() << "the qpdf command line is not installed";
    }
  }

  std::string make(const std::string& name, const std::string& arguments) {
    const auto target = dir_.path() / name;
    EXPECT_TRUE(test_pdf::run_qpdf(arguments + " " + source_.string() + " " + target.string()));
    return test_pdf::read_file(target);
  }

  test_pdf::TempDir dir_;
  std::filesystem::path source_;
};

TEST_F(QpdfFixtures, DecryptsEveryCipherWithTheEmptyPassword) {
  const struct {
    const char* name;
    const char* arguments;
    int revision;
  } cases[] = {
      {"rc4-40", "--allow-weak-crypto --encrypt \"\" owner 40 --print=n --", 2},
      {"rc4-128", "--allow-weak-crypto --encrypt \"\" owner 128 --use-aes=n --", 3},
      {"aes-128", "--encrypt \"\" owner 128 --use-aes=y --", 4},
      {"aes-256", "--encrypt \"\" owner 256 --", 6},
      {"aes-256-objstm", "--object-streams=generate --encrypt \"\" owner 256 --", 6},
  };
  for (const auto& c : cases) {
    const std::string bytes = make(std::string(c.name) + ".pdf", c.arguments);
    auto document = ReaderDocument::load(bytes, {true, 1 << 20});
    ASSERT_TRUE(document.has_value()) << c.name << ": " << document.error().message;
    EXPECT_FALSE(document->encrypted_content_unavailable()) << c.name;
    ASSERT_TRUE(document->decryption().has_value()) << c.name;
    EXPECT_EQ(document->decryption()->revision, c.revision) << c.name;
    EXPECT_TRUE(document->decryption()->encryption_dictionary.has_value()) << c.name;
    EXPECT_EQ(document->trailer().find("Encrypt"), nullptr) << c.name;
    // The encryption dictionary's /P, as written, is what the state reports.
    const PdfObject* encrypt = document->find(*document->decryption()->encryption_dictionary);
    ASSERT_NE(encrypt, nullptr);
    EXPECT_EQ(encrypt->as_dictionary()->find("P")->as_integer(),
              document->decryption()->permissions)
        << c.name;
    // Strings and streams are decrypted.
    bool title = false;
    bool content = false;
    for (const auto& entry : document->objects()) {
      if (const auto* d = entry.object.as_dictionary(); d && d->find("Title")) {
        title = *d->find("Title")->as_string() == "Secret title";
      }
      if (const auto* s = entry.object.as_stream(); s && s->dictionary.find("Type") == nullptr) {
        auto decoded = document->decode_stream(*s, 1 << 20);
        content = content || (decoded && *decoded == "BT ET");
      }
    }
    EXPECT_TRUE(title) << c.name;
    EXPECT_TRUE(content) << c.name;
    // Decrypted data stands nowhere in the input: a load that views its input still holds it.
    ReaderLoadOptions viewing{true, 1 << 20};
    viewing.view_input = true;
    auto viewed = ReaderDocument::load(bytes, viewing);
    ASSERT_TRUE(viewed.has_value()) << c.name;
    for (const auto& entry : viewed->objects()) {
      if (const auto* s = entry.object.as_stream()) {
        EXPECT_NE(s->stored_data, nullptr) << c.name;
      }
    }
  }
}

TEST_F(QpdfFixtures, UserPasswordGivesTheReducedDocument) {
  auto plain = ReaderDocument::load(test_pdf::read_file(source_), {true, 1 << 20});
  ASSERT_TRUE(plain.has_value());
  const struct {
    const char* name;
    const char* arguments;
    std::size_t extra_objects;
  } cases[] = {
      {"user-rc4-40", "--allow-weak-crypto --encrypt user owner 40 --print=n --", 1},
      {"user-rc4-128", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --print=none --",
       1},
      {"user-aes-128", "--encrypt user owner 128 --use-aes=y --print=none --", 1},
      {"user-aes-256", "--encrypt user owner 256 --print=none --", 1},
  };
  for (const auto& c : cases) {
    const std::string bytes = make(std::string(c.name) + ".pdf", c.arguments);
    for (const bool strict : {true, false}) {
      auto document = ReaderDocument::load(bytes, {strict, 1 << 20});
      ASSERT_TRUE(document.has_value()) << c.name << ": " << document.error().message;
      EXPECT_TRUE(document->encrypted_content_unavailable()) << c.name;
      EXPECT_FALSE(document->decryption().has_value()) << c.name;
      const PdfObject* encrypt = document->trailer().find("Encrypt");
      ASSERT_NE(encrypt, nullptr) << c.name;
      ASSERT_TRUE(encrypt->is_reference()) << c.name;
      const PdfObject* dictionary = document->find(*encrypt->as_reference());
      ASSERT_NE(dictionary, nullptr) << c.name;
      const auto p = dictionary->as_dictionary()->find("P")->as_integer();
      ASSERT_TRUE(p.has_value()) << c.name;
      EXPECT_EQ(*p & 4, 0) << c.name;  // printing is not allowed
      // Every object of the file counts: the source's objects plus the encryption dictionary.
      EXPECT_EQ(document->object_count(), plain->object_count() + c.extra_objects) << c.name;
      EXPECT_NE(document->trailer().find("Root"), nullptr) << c.name;
      EXPECT_NE(document->trailer().find("ID"), nullptr) << c.name;
    }
  }
}

// An object stream whose encrypted data is damaged: its Flate data fails after decryption. The
// failure may not unwind through qpdf's decryption stage (that crashed inside the crypto
// library), and the load ends cleanly.
TEST_F(QpdfFixtures, DamagedEncryptedObjectStreamFailsCleanly) {
  // The page tree sits in the catalog, outside the object stream: newer qpdf versions refuse to
  // open a file whose page tree cannot be read.
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R] /Count 1 >> >>");
  pdf.add("<< /Title (Secret title) >>");
  pdf.add("<< /Type /Page /MediaBox [0 0 612 792] /Contents 4 0 R /Info 2 0 R >>");
  pdf.add(stream_body("", "BT ET"));
  test_pdf::write_file(source_, pdf.finish_with_table("/Root 1 0 R").bytes());
  std::string bytes =
      make("aes-objstm.pdf", "--object-streams=generate --encrypt \"\" owner 128 --use-aes=y --");
  const std::size_t objstm = bytes.find("/Type /ObjStm");
  ASSERT_NE(objstm, std::string::npos);
  std::size_t data = bytes.find("stream", objstm) + 6;
  data += bytes[data] == '\r' ? 2 : 1;
  for (std::size_t k = 20; k < 40; ++k) bytes[data + k] = static_cast<char>(bytes[data + k] ^ 0x55);
  auto strict = ReaderDocument::load(bytes, {true, 1 << 20});
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error().kind, ReaderError::Kind::InvalidIndirectObject);
  auto lenient = ReaderDocument::load(bytes, {false, 1 << 20});
  ASSERT_TRUE(lenient.has_value()) << lenient.error().message;
  EXPECT_TRUE(lenient->decryption().has_value());
}

TEST_F(QpdfFixtures, ObjectStreamsAndCrossReferenceStreams) {
  const std::string bytes = make("objstm.pdf", "--object-streams=generate");
  const ReaderDocument document = load_or_die(bytes);
  EXPECT_TRUE(document.has_xref_stream());
  int compressed = 0;
  for (const XrefEntry& entry : document.xref_entries()) {
    if (entry.kind() == XrefEntry::Kind::Compressed) {
      ++compressed;
      const PdfObject* object = document.find(entry.id());
      ASSERT_NE(object, nullptr);
      EXPECT_FALSE(object->is_null());
    }
  }
  EXPECT_GE(compressed, 3);
  ASSERT_NE(document.trailer().find("Root"), nullptr);
  // The object count counts objects, not the highest number.
  EXPECT_EQ(document.object_count(), document.objects().size());
}

// A hybrid file: a classic table whose trailer points with /XRefStm to a stream that holds the
// compressed entries.
TEST(ReaderLoad, HybridFileReadsTheTableAndItsStream) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.object_stream(3, {{4, "<< /Hidden 1 >>"}});
  const ReaderDocument document = load_or_die(pdf.finish_hybrid(5, "/Root 1 0 R").bytes());
  EXPECT_FALSE(document.has_xref_stream());
  const PdfObject* hidden = document.find({4, 0});
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->as_dictionary()->find("Hidden")->as_integer(), 1);
}

// Loads on eight threads at once, strict and lenient, successful and failing: each creates,
// uses and destroys its own qpdf side by side with the others (nothing serialises them).
TEST(ReaderThreads, EightThreadsLoadAndDecodeAtOnce) {
  std::vector<std::string> inputs;
  for (int t = 0; t < 8; ++t) {
    PdfBuilder pdf = minimal();
    const std::string text = fmt::format("thread {} content ", t);
    std::string long_text;
    for (int i = 0; i < 2000; ++i) long_text += text;
    pdf.add(stream_body("/Filter /FlateDecode", flate(long_text)));
    pdf.add(stream_body("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                        flate(fmt::format("6 0 << /T {} >>", t))));
    pdf.list(fixtures::XrefEntry::compressed(6, 5, 0));
    inputs.push_back(pdf.finish_with_xref_stream(pdf.next_number(), "/Root 1 0 R").bytes());
    if (t % 3 == 0) inputs.back() = "broken " + inputs.back().substr(7);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 25; ++round) {
        auto document =
            ReaderDocument::load(inputs[static_cast<std::size_t>(t)], {round % 2 == 0, 1 << 20});
        if (!document) {
          if (t % 3 != 0) ++failures;
          continue;
        }
        const PdfObject* stream = document->find({4, 0});
        auto decoded = stream != nullptr && stream->as_stream() != nullptr
                           ? document->decode_stream(*stream->as_stream(), 1 << 20)
                           : std::expected<std::string, ReaderError>(std::unexpect);
        const PdfObject* inner = document->find({6, 0});
        if (!decoded || decoded->find(fmt::format("thread {} content", t)) != 0 ||
            inner == nullptr || inner->as_dictionary() == nullptr ||
            inner->as_dictionary()->find("T")->as_integer() != t) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(ReaderCorpus, EveryFileLoadsOrFailsCleanly) {
  const auto files = test::corpus_pdf_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << test::corpus_root();
  int strict = 0;
  int lenient = 0;
  int failed = 0;
  // qpdf prints nothing in any path: its warnings and errors stay inside the reader.
  testing::internal::CaptureStderr();
  for (const auto& path : files) {
    const std::string bytes = test_pdf::read_file(path);
    auto document = ReaderDocument::load(bytes, {true, 33554432});
    if (document) {
      ++strict;
    } else if (ReaderDocument::load(bytes, {false, 33554432})) {
      ++lenient;
    } else {
      ++failed;
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::printf("corpus: %d strict, %d lenient only, %d not at all\n", strict, lenient, failed);
  EXPECT_GT(strict + lenient + failed, 0);
}

}  // namespace
}  // namespace vorn::platform
