#include "document/load.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "document/repair.hpp"
#include "document/syntax_scan.hpp"
#include "engine/preparation.hpp"
#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"

namespace vorn {
namespace {

using platform::ReaderDocument;
using platform::ReaderError;
using platform::ReaderLoadOptions;

// Catalog, page tree and one page; `extra` lands in the catalog, `trailer` in the trailer.
std::string small_document(std::string_view catalog_extra = "", std::string_view trailer_extra = "",
                           std::string_view junk = "") {
  fixtures::PdfBuilder pdf;
  pdf.raw(junk);
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(catalog_extra) + ">>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  pdf.finish_with_table("/Root 1 0 R " + std::string(trailer_extra));
  return pdf.bytes();
}

// A document whose cross-reference stream lists 70,000 objects, all but its three at the
// catalog's header: a strict load would open that table only to fail.
std::string entries_at_one_header() {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  for (int number = 4; number < 70000; ++number)
    pdf.list(fixtures::XrefEntry::in_use(number, *pdf.offset_of(1)));
  fixtures::XrefStreamStyle style;
  style.encode = [](const std::string& data) {
    return std::pair{fixtures::flate(data), std::string("/Filter /FlateDecode")};
  };
  pdf.finish_with_xref_stream(70000, "/Root 1 0 R", style);
  return pdf.bytes();
}

// One scripted outcome of a load attempt.
enum class Outcome { Succeed, Damaged, InvalidObject, NotRuledOut };

struct Attempt {
  std::string bytes;  // "input" or "copy"
  bool strict = false;
  std::uint64_t cap = 0;
  bool stand_in = false;
  friend bool operator==(const Attempt&, const Attempt&) = default;
};

void PrintTo(const Attempt& attempt, std::ostream* os) {
  *os << "(" << attempt.bytes << ", "
      << (attempt.stand_in ? "stand-in" : attempt.strict ? "strict" : "lenient") << ")";
}

// A reader that records (bytes, mode) of every attempt and answers from a script. A success is a
// real load of a valid document; an error carries the text "attempt N".
class RecordingReader {
 public:
  RecordingReader(std::string_view input, std::vector<Outcome> script)
      : input_(input), script_(std::move(script)) {}

  model::ReaderLoadFunction function() {
    return [this](std::string_view bytes, const ReaderLoadOptions& options) {
      return load(bytes, options);
    };
  }
  const std::vector<Attempt>& attempts() const { return attempts_; }

 private:
  std::expected<ReaderDocument, ReaderError> load(std::string_view bytes,
                                                  const ReaderLoadOptions& options) {
    attempts_.push_back({bytes.data() == input_.data() ? "input" : "copy", options.strict,
                         options.max_decoded_stream_size, options.stand_in_for_strict});
    const auto index = attempts_.size() - 1;
    const Outcome outcome = index < script_.size() ? script_[index] : Outcome::Damaged;
    if (outcome == Outcome::Succeed) return ReaderDocument::load(valid_, ReaderLoadOptions{});
    ReaderError error;
    error.kind = outcome == Outcome::InvalidObject ? ReaderError::Kind::InvalidIndirectObject
                 : outcome == Outcome::NotRuledOut ? ReaderError::Kind::StrictNotRuledOut
                                                   : ReaderError::Kind::Damaged;
    error.message = "attempt " + std::to_string(index + 1);
    return std::unexpected(error);
  }

  std::string_view input_;
  std::vector<Outcome> script_;
  std::vector<Attempt> attempts_;
  std::string valid_ = small_document();
};

TEST(LoadDocument, AttemptOrder) {
  const std::string well_formed = small_document();
  const std::string needs_repair = small_document("/Bad <4G> ");
  const std::string junk_header = small_document("", "", "0123456789");
  const std::string one_header = entries_at_one_header();
  ASSERT_FALSE(syntax::repair_for_reader(well_formed));
  ASSERT_FALSE(syntax::repair_for_reader(one_header));
  ASSERT_TRUE(syntax::repair_for_reader(needs_repair));
  ASSERT_TRUE(syntax::header_is_offset(junk_header));

  using O = Outcome;
  const Attempt input_strict{"input", true, 33554432};
  const Attempt input_lenient{"input", false, 33554432};
  const Attempt copy_strict{"copy", true, 33554432};
  const Attempt copy_lenient{"copy", false, 33554432};
  const Attempt input_stand_in{"input", false, 33554432, true};
  struct Case {
    std::string name;
    const std::string* input;
    std::vector<Outcome> script;
    std::vector<Attempt> expected;
    std::optional<std::string> error;  // the carried reader text when every attempt fails
  };
  const Case cases[] = {
      {"no repair: one strict load", &well_formed, {O::Succeed}, {input_strict}, {}},
      {"no repair: damaged, no lenient load",
       &well_formed,
       {O::Damaged},
       {input_strict},
       "attempt 1"},
      {"no repair: invalid object, lenient load",
       &well_formed,
       {O::InvalidObject, O::Succeed},
       {input_strict, input_lenient},
       {}},
      {"no repair: invalid object, lenient fails too",
       &well_formed,
       {O::InvalidObject, O::Damaged},
       {input_strict, input_lenient},
       "attempt 1"},
      {"large table at one header: the stand-in's document",
       &one_header,
       {O::Succeed},
       {input_stand_in},
       {}},
      {"large table: not ruled out, the usual order",
       &one_header,
       {O::NotRuledOut, O::InvalidObject, O::Succeed},
       {input_stand_in, input_strict, input_lenient},
       {}},
      {"large table: the stand-in fails, the usual order and the strict error",
       &one_header,
       {O::Damaged, O::InvalidObject, O::Damaged},
       {input_stand_in, input_strict, input_lenient},
       "attempt 2"},
      {"repaired: copy loads strictly", &needs_repair, {O::Succeed}, {copy_strict}, {}},
      {"repaired: input strict after the copy",
       &needs_repair,
       {O::Damaged, O::Succeed},
       {copy_strict, input_strict},
       {}},
      {"repaired: input damaged, no lenient load",
       &needs_repair,
       {O::Damaged, O::Damaged},
       {copy_strict, input_strict},
       "attempt 2"},
      {"repaired: invalid object, input then copy leniently",
       &needs_repair,
       {O::Damaged, O::InvalidObject, O::Damaged, O::Succeed},
       {copy_strict, input_strict, input_lenient, copy_lenient},
       {}},
      {"repaired: invalid object, all fail",
       &needs_repair,
       {O::Damaged, O::InvalidObject, O::Damaged, O::Damaged},
       {copy_strict, input_strict, input_lenient, copy_lenient},
       "attempt 2"},
      {"offset header: input lenient second",
       &junk_header,
       {O::Damaged, O::Succeed},
       {copy_strict, input_lenient},
       {}},
      {"offset header: copy lenient third",
       &junk_header,
       {O::Damaged, O::Damaged, O::Succeed},
       {copy_strict, input_lenient, copy_lenient},
       {}},
      {"offset header: all fail, the input's strict error",
       &junk_header,
       {O::Damaged, O::InvalidObject, O::Damaged, O::Damaged},
       {copy_strict, input_lenient, copy_lenient, input_strict},
       "attempt 4"},
  };
  for (const auto& c : cases) {
    const auto scan = syntax::scan_raw_index(*c.input, SafetyLimits{});
    ASSERT_TRUE(scan) << c.name;
    RecordingReader reader(*c.input, c.script);
    const auto loaded = model::load_document(*c.input, SafetyLimits{}, *scan, reader.function());
    EXPECT_EQ(reader.attempts(), c.expected) << c.name;
    if (c.error) {
      ASSERT_FALSE(loaded) << c.name;
      EXPECT_EQ(loaded.error().kind(), PdfError::Kind::Parse);
      EXPECT_EQ(loaded.error().message(), "PDF parser rejected the input: " + *c.error) << c.name;
    } else {
      EXPECT_TRUE(loaded) << c.name;
    }
  }
}

TEST(LoadDocument, LoadOptionsCarryTheStreamCap) {
  const std::string input = small_document();
  SafetyLimits limits;
  limits.max_decoded_stream_size = 1234;
  const auto scan = syntax::scan_raw_index(input, limits);
  ASSERT_TRUE(scan);
  RecordingReader reader(input, {Outcome::InvalidObject, Outcome::Succeed});
  ASSERT_TRUE(model::load_document(input, limits, *scan, reader.function()));
  ASSERT_EQ(reader.attempts().size(), 2u);
  EXPECT_EQ(reader.attempts()[0].cap, 1234u);
  EXPECT_EQ(reader.attempts()[1].cap, 1234u);
}

TEST(LoadDocument, RawObjectEstimateAboveTheLimitNeverCallsTheReader) {
  const std::string input = small_document();
  SafetyLimits limits;
  limits.max_object_count = 2;  // the table declares 3 objects in use
  const auto scan = syntax::scan_raw_index(input, limits);
  ASSERT_TRUE(scan);
  RecordingReader reader(input, {Outcome::Succeed});
  const auto loaded = model::load_document(input, limits, *scan, reader.function());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), PdfError::Kind::TooManyObjects);
  EXPECT_EQ(loaded.error().message(), "PDF contains 3 objects, exceeding the 2-object limit");
  EXPECT_TRUE(reader.attempts().empty());
}

TEST(LoadDocument, ValueBeyondTheLimitNeverCallsTheReader) {
  // The catalog holds 14 values: itself, /Catalog, the reference, the array and its ten zeros.
  const std::string input = small_document("/Big [0 0 0 0 0 0 0 0 0 0] ");
  SafetyLimits limits;
  limits.max_object_count = 8;
  const auto scan = syntax::scan_raw_index(input, limits);
  ASSERT_TRUE(scan);
  RecordingReader reader(input, {Outcome::Succeed});
  const auto loaded = model::load_document(input, limits, *scan, reader.function());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), PdfError::Kind::BoundExceeded);
  EXPECT_EQ(loaded.error().message(),
            "values of one object exceed the limit of 8 (max_object_count)");
  EXPECT_TRUE(reader.attempts().empty());
}

// The values of an object inside an object stream are counted once the reader has decoded the
// stream, before it parses them: too many end the load at its first attempt, with an error that
// names the values of one object (the file holds only a few objects).
TEST(LoadDocument, ObjectStreamValueBeyondTheLimit) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.5");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::string thirty_zeros = "[";
  for (int i = 0; i < 30; ++i) thirty_zeros += "0 ";
  pdf.object_stream(6, {{5, thirty_zeros + "]"}});
  pdf.finish_with_xref_stream(7, "/Root 1 0 R");
  const std::string input = pdf.bytes();
  SafetyLimits limits;
  limits.max_object_count = 20;
  const auto scan = syntax::scan_raw_index(input, limits);
  ASSERT_TRUE(scan);
  // The raw scan does not look inside stream data.
  ASSERT_TRUE(scan->enforce_object_limit(limits));
  std::vector<Attempt> attempts;
  const auto loaded = model::load_document(
      input, limits, *scan, [&](std::string_view bytes, const ReaderLoadOptions& options) {
        attempts.push_back({bytes.data() == input.data() ? "input" : "copy", options.strict,
                            options.max_decoded_stream_size});
        return ReaderDocument::load(bytes, options);
      });
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), PdfError::Kind::BoundExceeded);
  EXPECT_EQ(loaded.error().message(),
            "values of one object exceed the limit of 20 (max_object_count)");
  EXPECT_EQ(attempts.size(), 1u);
  const auto prepared = model::prepare_for_validation(input, limits);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().message(),
            "values of one object exceed the limit of 20 (max_object_count)");

  // A limit the value meets, and the unlimited limits, load it.
  for (const std::uint64_t limit : {std::uint64_t{31}, std::numeric_limits<std::uint64_t>::max()}) {
    limits.max_object_count = limit;
    const auto accepted = model::load_document(input, limits, *scan);
    ASSERT_TRUE(accepted) << limit << ": " << accepted.error().message();
    const auto* five = accepted->find({5, 0});
    ASSERT_TRUE(five != nullptr && five->as_array() != nullptr) << limit;
    EXPECT_EQ(five->as_array()->size(), 30u) << limit;
  }
}

// The reader is given the ceiling on the values it holds: more values than the object limit
// must cost no more than six times the input plus 128 MiB. A load that meets it ends at its
// first attempt with an error that names the values held and both bounds; the unlimited limits
// set none.
TEST(LoadDocument, HeldValuesBeyondTheCeilingEndTheLoad) {
  const std::string input = small_document();
  SafetyLimits limits;
  limits.max_object_count = 100;
  const auto scan = syntax::scan_raw_index(input, limits);
  ASSERT_TRUE(scan);
  std::vector<ReaderLoadOptions> seen;
  const auto loaded = model::load_document(
      input, limits, *scan, [&](std::string_view, const ReaderLoadOptions& options) {
        seen.push_back(options);
        ReaderError error{ReaderError::Kind::TooManyValues, {}, "held"};
        error.held_values = 4321;
        return std::expected<ReaderDocument, ReaderError>(std::unexpected(error));
      });
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), PdfError::Kind::BoundExceeded);
  EXPECT_EQ(loaded.error().message(),
            "values held by the loaded objects exceed the limit of 100 (max_object_count, with "
            "their memory past six times the input plus 128 MiB)");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].max_held_values, 100u);
  EXPECT_EQ(seen[0].max_held_bytes, 6 * input.size() + (std::uint64_t{128} << 20));

  const auto unlimited = unlimited_limits();
  seen.clear();
  ASSERT_TRUE(model::load_document(input, unlimited, *scan,
                                   [&](std::string_view bytes, const ReaderLoadOptions& options) {
                                     seen.push_back(options);
                                     return ReaderDocument::load(bytes, options);
                                   }));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].max_held_values, std::numeric_limits<std::uint64_t>::max());
}

// A cross-reference stream of entries at offset 0, which name no object: qpdf would read each as
// null. Past 65,536 of them the load ends before qpdf reads any, under the unlimited limits too.
TEST(LoadDocument, EntriesNamingObjectsWrittenNowhereEndTheLoadPastTheCeiling) {
  for (const int entries : {65536, 65537}) {
    SCOPED_TRACE(entries);
    fixtures::PdfBuilder pdf;
    pdf.header("1.7");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (int number = 3; number < 3 + entries; ++number)
      pdf.list(fixtures::XrefEntry::in_use(number, 0));
    fixtures::XrefStreamStyle style;
    style.encode = [](const std::string& data) {
      return std::pair{fixtures::flate(data), std::string("/Filter /FlateDecode")};
    };
    pdf.finish_with_xref_stream(3 + entries, "/Root 1 0 R", style);
    for (const SafetyLimits& limits : {SafetyLimits{}, unlimited_limits()}) {
      const auto scan = syntax::scan_raw_index(pdf.bytes(), limits);
      ASSERT_TRUE(scan);
      const auto loaded = model::load_document(pdf.bytes(), limits, *scan);
      if (entries == 65536) {
        EXPECT_TRUE(loaded) << loaded.error().message();
        continue;
      }
      ASSERT_FALSE(loaded);
      ASSERT_EQ(loaded.error().kind(), PdfError::Kind::BoundExceeded);
      const auto& bound = std::get<PdfError::BoundExceeded>(loaded.error().fields());
      EXPECT_EQ(bound.quantity, "cross-reference entries in use that name objects written nowhere");
      EXPECT_EQ(bound.limit, 65536u);
      EXPECT_EQ(bound.bound, "internal ceiling");
    }
  }
}

// What qpdf goes through to recover stream lengths that the reader's own parser leaves to it
// (here: 70 streams whose /Length names a stream of an indirect /Length) is held to 64 walks of
// a table as large as `max_object_count`; the unlimited limits set no bound.
TEST(LoadDocument, QpdfRecoveriesBeyondTheCeilingEndTheLoad) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  int number = 3;
  for (int i = 0; i < 70; ++i, number += 3) {
    pdf.object(number,
               fmt::format("<< /Length {} 0 R >>stream\nabcdefghij\nendstream", number + 1));
    pdf.object(number + 1, fmt::format("<< /Length {} 0 R >>stream\nxy\nendstream", number + 2));
    pdf.object(number + 2, "2");
  }
  pdf.finish_with_table("/Root 1 0 R");
  const std::string input = pdf.bytes();
  SafetyLimits limits;
  limits.max_object_count = static_cast<std::uint64_t>(number - 1);
  const auto scan = syntax::scan_raw_index(input, limits);
  ASSERT_TRUE(scan);
  std::vector<ReaderLoadOptions> seen;
  const auto load = [&](std::string_view bytes, const ReaderLoadOptions& options) {
    seen.push_back(options);
    return ReaderDocument::load(bytes, options);
  };
  const auto loaded = model::load_document(input, limits, *scan, load);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), PdfError::Kind::BoundExceeded);
  EXPECT_EQ(loaded.error().message(),
            fmt::format("cross-reference entries and bytes that qpdf went through to recover "
                        "stream lengths exceed the limit of {} (64 x max_object_count)",
                        64 * limits.max_object_count));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].max_recovery_work, 64 * limits.max_object_count);

  seen.clear();
  const auto unlimited = model::load_document(input, unlimited_limits(), *scan, load);
  ASSERT_TRUE(unlimited) << unlimited.error().message();
  EXPECT_EQ(seen[0].max_recovery_work, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(unlimited->find({3, 0})->as_stream()->data(), "abcdefghij\n");
}

// Objects written inside one another's literal strings. Left open to the end of the input,
// each makes qpdf read that string again for every object it is given, so the bytes it reads
// so are held to four times the input plus 64 MiB (3,000 objects in 100 KB would make it read
// about 150 MB). Closed further on (right before the next "endobj", or only at the end), each
// string is read again for every object inside it, by the reader and by qpdf (4,000 objects in
// 150 KB would read about 300 MB), so the bytes the reader reads of objects are held to four
// times the input and its decoded object streams plus 64 MiB: the members of an object stream
// too, read before qpdf reads them all at once. The unlimited limits set neither bound.
// An object stream whose `count` members each start at the next "(" of one string: member i is
// the string from its "(" to the matching ")", `filler` bytes and more, so the members together
// hold about `count` x `filler` bytes (its data are stored compressed).
struct MembersInside {
  std::string bytes;
  std::uint64_t decoded = 0;
};
MembersInside members_inside_one_another(int count, std::size_t filler) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::string index;
  for (int i = 0; i < count; ++i) index += fmt::format("{} {} ", 10 + i, i);
  const std::string data =
      index + std::string(count, '(') + std::string(filler, 'x') + std::string(count, ')');
  pdf.stream(3,
             fmt::format("/Type /ObjStm /N {} /First {} /Filter /FlateDecode", count, index.size()),
             fixtures::flate(data));
  for (int i = 0; i < count; ++i)
    pdf.list(fixtures::XrefEntry::compressed(10 + i, 3, static_cast<std::uint64_t>(i)));
  pdf.finish_with_xref_stream(10 + count, "/Root 1 0 R");
  return {pdf.bytes(), data.size()};
}

TEST(LoadDocument, StringsBeyondTheirCeilingsEndTheLoad) {
  constexpr std::uint64_t kBase = std::uint64_t{64} << 20;
  constexpr const char* kReadBound = "4 x the input and its decoded object streams + 64 MiB";
  std::string closing;
  for (int n = 1; n < 4000; ++n) closing += ")endobj ";
  closing += ")";
  // Each string closes only at the end, where every object but the first is declined.
  const std::string far_closing = std::string(4000, ')') + "]";
  // Each object is declined at its "endobj" inside the array; qpdf reads on over its string, and
  // so does the reader.
  std::string closing_for_qpdf;
  for (int n = 0; n < 4000; ++n) closing_for_qpdf += ")]endobj ";
  const MembersInside members = members_inside_one_another(100, 1 << 20);
  const struct {
    const char* label;
    std::string input;
    std::uint64_t inputs;
    const char* quantity;
    const char* bound;
    std::uint64_t ReaderLoadOptions::* option;
    std::uint64_t option_value;
    std::uint64_t decoded = 0;  // the bytes of the object streams, decoded
  } cases[] = {
      {"open to the end", test_pdf::objects_inside_one_another(3000, "[(", ""), 4,
       "bytes of strings left open to the end of the input that qpdf read",
       "4 x the input + 64 MiB", &ReaderLoadOptions::max_open_string_bytes, 0},
      // The reader reads each string to its end before it holds it.
      {"closed before endobj", test_pdf::objects_inside_one_another(4000, "(", closing), 4,
       "bytes of objects that the reader read", kReadBound,
       &ReaderLoadOptions::read_inputs, 4},
      {"declined at a keyword, closed before endobj",
       test_pdf::objects_inside_one_another(4000, "[endobj (", closing_for_qpdf), 4,
       "bytes of objects that the reader read", kReadBound,
       &ReaderLoadOptions::read_inputs, 4},
      // Every member is read before qpdf reads them all at once.
      {"members of an object stream", members.bytes, 4, "bytes of objects that the reader read",
       kReadBound, &ReaderLoadOptions::read_inputs, 4, members.decoded},
      {"closed far away", test_pdf::objects_inside_one_another(4000, "[(", far_closing), 4,
       "bytes of objects that the reader read", kReadBound,
       &ReaderLoadOptions::read_inputs, 4},
  };
  for (const auto& c : cases) {
    const SafetyLimits limits;
    const auto scan = syntax::scan_raw_index(c.input, limits);
    ASSERT_TRUE(scan) << c.label;
    std::vector<ReaderLoadOptions> seen;
    const auto load = [&](std::string_view bytes, const ReaderLoadOptions& options) {
      seen.push_back(options);
      return ReaderDocument::load(bytes, options);
    };
    const std::uint64_t ceiling = c.inputs * (c.input.size() + c.decoded) + kBase;
    const auto loaded = model::load_document(c.input, limits, *scan, load);
    ASSERT_FALSE(loaded) << c.label;
    EXPECT_EQ(loaded.error().kind(), PdfError::Kind::BoundExceeded) << c.label;
    EXPECT_EQ(loaded.error().message(),
              fmt::format("{} exceed the limit of {} ({})", c.quantity, ceiling, c.bound));
    ASSERT_FALSE(seen.empty()) << c.label;
    EXPECT_EQ(seen[0].*c.option, c.option_value != 0 ? c.option_value : ceiling) << c.label;

    // Under the unlimited limits only the options are looked at: the load would go on.
    seen.clear();
    const auto options_only = [&](std::string_view, const ReaderLoadOptions& options)
        -> std::expected<ReaderDocument, ReaderError> {
      seen.push_back(options);
      return std::unexpected(ReaderError{ReaderError::Kind::Damaged, {}, "not loaded"});
    };
    EXPECT_FALSE(model::load_document(c.input, unlimited_limits(), *scan, options_only));
    ASSERT_FALSE(seen.empty()) << c.label;
    EXPECT_EQ(seen[0].*c.option, std::numeric_limits<std::uint64_t>::max()) << c.label;
  }
}

TEST(LoadDocument, JunkBeforeTheHeaderLoadsTheRepairedCopyStrictly) {
  // Offsets counted from the start of the junk.
  const std::string input = small_document("", "", "0123456789");
  const auto scan = syntax::scan_raw_index(input, SafetyLimits{});
  ASSERT_TRUE(scan);
  std::vector<Attempt> attempts;
  const auto loaded = model::load_document(
      input, SafetyLimits{}, *scan, [&](std::string_view bytes, const ReaderLoadOptions& options) {
        attempts.push_back({bytes.data() == input.data() ? "input" : "copy", options.strict,
                            options.max_decoded_stream_size});
        return ReaderDocument::load(bytes, options);
      });
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(attempts, (std::vector<Attempt>{{"copy", true, 33554432}}));
  EXPECT_EQ(loaded->object_count(), 3u);
  // The raw scan still describes the input, junk included: its revision sits where the input
  // has "xref".
  ASSERT_FALSE(scan->revisions.empty());
  EXPECT_EQ(scan->revisions.front().offset, input.find("xref"));
}

TEST(LoadDocument, ValueNestedTooDeepEndsEveryAttempt) {
  // Without and with junk before the header (the repaired copy, then lenient attempts): no
  // attempt may load the document without the object that holds the value.
  for (const std::string junk : {"", "0123456789"}) {
    SCOPED_TRACE(junk);
    fixtures::PdfBuilder pdf;
    pdf.raw(junk);
    pdf.header("1.7");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object(3, "<< /K " + std::string(600, '[') + std::string(600, ']') + " >>");
    pdf.finish_with_table("/Root 1 0 R");
    const auto prepared = model::prepare_for_validation(pdf.bytes(), SafetyLimits{});
    ASSERT_FALSE(prepared);
    ASSERT_EQ(prepared.error().kind(), PdfError::Kind::Parse);
    const auto& cause = std::get<PdfError::Parse>(prepared.error().fields()).cause;
    ASSERT_TRUE(std::holds_alternative<ReaderError>(cause));
    EXPECT_EQ(std::get<ReaderError>(cause).kind, ReaderError::Kind::NestingTooDeep);
  }
}

TEST(LoadDocument, LoadedObjectCountAboveTheLimit) {
  const auto document = ReaderDocument::load(small_document(), ReaderLoadOptions{});
  ASSERT_TRUE(document);
  SafetyLimits limits;
  limits.max_object_count = 3;
  EXPECT_TRUE(model::enforce_object_limit(*document, limits));
  limits.max_object_count = 2;
  const auto refused = model::enforce_object_limit(*document, limits);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "PDF contains 3 objects, exceeding the 2-object limit");
}

// --- Preparation -------------------------------------------------------------------------------

TEST(PrepareForValidation, InputSizeLimitIsInclusive) {
  const std::string input = small_document();
  SafetyLimits limits;
  limits.max_input_size = input.size();
  EXPECT_TRUE(model::prepare_for_validation(input, limits));
  limits.max_input_size = input.size() - 1;
  const auto refused = model::prepare_for_validation(input, limits);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), PdfError::Kind::InputTooLarge);
  EXPECT_EQ(std::get<PdfError::InputTooLarge>(refused.error().fields()).actual, input.size());
  EXPECT_EQ(std::get<PdfError::InputTooLarge>(refused.error().fields()).limit, input.size() - 1);
  // Whatever the bytes are.
  const auto garbage = model::prepare_for_validation(std::string(11, '\xff'),
                                                           SafetyLimits{.max_input_size = 10});
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().message(), "input is 11 bytes, exceeding the 10-byte limit");
}

TEST(PrepareForValidation, WellFormedDocument) {
  const std::string input = small_document("", "/Info 4 0 R");
  const auto prepared = model::prepare_for_validation(input, SafetyLimits{});
  ASSERT_TRUE(prepared) << prepared.error().message();
  ASSERT_TRUE(prepared->pages.has_value());
  ASSERT_EQ(prepared->pages->size(), 1u);
  EXPECT_EQ(prepared->pages->front().object_id(), (PdfObjectId{3, 0}));
  EXPECT_EQ(prepared->normalized.page_count, 1u);
  EXPECT_TRUE(prepared->normalized.catalog_present);
  EXPECT_EQ(prepared->normalized.object_count, 3u);
  EXPECT_EQ(prepared->raw_scan.object_header_count, 3u);
}

// A document loaded from the input views its stream data there; one loaded from the repaired
// copy (dropped once the load is over) holds its own.
TEST(PrepareForValidation, StreamsViewTheInputUnlessTheCopyWasLoaded) {
  for (const std::string junk : {"", "junk before the header\n"}) {
    fixtures::PdfBuilder pdf;
    pdf.raw(junk);
    pdf.header("1.7");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
    pdf.stream(4, "", "0 0 m 5 5 l S");
    pdf.finish_with_table("/Root 1 0 R");
    const std::string input = pdf.bytes();
    const auto prepared = model::prepare_for_validation(input, SafetyLimits{});
    ASSERT_TRUE(prepared) << prepared.error().message();
    const platform::PdfStream* stream = prepared->document.find({4, 0})->as_stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->data(), "0 0 m 5 5 l S");
    const bool viewed = stream->data().data() == input.data() + input.find("0 0 m");
    EXPECT_EQ(viewed, junk.empty()) << junk;
    EXPECT_EQ(stream->stored_data == nullptr, junk.empty()) << junk;
  }
}

TEST(PrepareForValidation, EncryptionAndCatalogCases) {
  struct Case {
    std::string name;
    std::string input;
    bool has_pages;
    std::uint64_t page_count;
    bool encrypted;
    // Newer qpdf versions refuse a file whose /Root does not lead to a dictionary; older ones
    // load it. Where the reader refuses it, the preparation fails with the reader's text.
    bool reader_may_refuse = false;
  };
  fixtures::PdfBuilder no_catalog;
  no_catalog.header("1.7");
  no_catalog.object(1, "<< /Type /Pages /Kids [] /Count 0 >>");
  no_catalog.finish_with_table("/Root 5 0 R");
  const Case cases[] = {
      {"an /Encrypt reference that leads nowhere", small_document("", "/Encrypt 9 0 R"), false, 0,
       true},
      {"an /Encrypt that is null counts as absent", small_document("", "/Encrypt null"), true, 1,
       false},
      {"no resolvable catalog: empty page list", no_catalog.bytes(), true, 0, false, true},
  };
  for (const auto& c : cases) {
    const auto prepared = model::prepare_for_validation(c.input, SafetyLimits{});
    if (c.reader_may_refuse) {
      const auto read = ReaderDocument::load(c.input, ReaderLoadOptions{});
      if (!read) {
        ASSERT_FALSE(prepared) << c.name;
        EXPECT_EQ(prepared.error().kind(), PdfError::Kind::Parse) << c.name;
        EXPECT_EQ(prepared.error().message(),
                  "PDF parser rejected the input: " + read.error().text())
            << c.name;
        continue;
      }
    }
    ASSERT_TRUE(prepared) << c.name << ": " << prepared.error().message();
    EXPECT_EQ(prepared->pages.has_value(), c.has_pages) << c.name;
    if (prepared->pages) {
      EXPECT_EQ(prepared->pages->size(), c.page_count) << c.name;
    }
    EXPECT_EQ(prepared->normalized.page_count, c.page_count) << c.name;
    EXPECT_EQ(prepared->normalized.encrypted, c.encrypted) << c.name;
    EXPECT_EQ(prepared->normalized.encrypted_content_unavailable, c.encrypted) << c.name;
  }
}

TEST(PrepareForValidation, ErrorsOfTheSteps) {
  // Unreadable input: every attempt fails.
  const auto unreadable = model::prepare_for_validation("not a PDF at all", SafetyLimits{});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind(), PdfError::Kind::Parse);

  // Revision chain longer than the limit.
  SafetyLimits no_revisions;
  no_revisions.max_xref_revisions = 0;
  const auto revisions = model::prepare_for_validation(small_document(), no_revisions);
  ASSERT_FALSE(revisions);
  EXPECT_EQ(revisions.error().kind(), PdfError::Kind::ReferenceDepth);
  EXPECT_EQ(revisions.error().message(),
            "cross-reference revisions exceed the limit of 0 (max_xref_revisions)");

  // A page-tree node of an unknown type.
  fixtures::PdfBuilder bad_tree;
  bad_tree.header("1.7");
  bad_tree.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  bad_tree.object(2, "<< /Type /Pagess /Kids [] >>");
  bad_tree.finish_with_table("/Root 1 0 R");
  const auto tree = model::prepare_for_validation(bad_tree.bytes(), SafetyLimits{});
  ASSERT_FALSE(tree);
  EXPECT_EQ(
      tree.error().message(),
      "required object has an unexpected type: page tree node has a missing or unrecognized /Type");
}

TEST(PrepareForValidation, StartxrefOutsideTheInput) {
  // A startxref value that names no position of the input: the repairs leave the bytes alone
  // and the preparation ends in the reader's own parse error (or a document), never in an
  // exception.
  const auto with_startxref = [](std::string_view value) {
    fixtures::PdfBuilder pdf;
    pdf.header("1.7");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.xref_table();
    pdf.trailer("/Root 1 0 R");
    pdf.raw("startxref\n" + std::string(value) + "\n%%EOF\n");
    return pdf.bytes();
  };
  const std::string beyond_the_end = std::to_string(with_startxref("0").size() + 1000);
  const std::string_view values[] = {beyond_the_end, "-1", "18446744073709551615",
                                     "18446744073709551616", "4294967296"};
  for (const auto value : values) {
    const std::string input = with_startxref(value);
    syntax::RepairBuffer buffer(input);
    syntax::repair_xref_entry_eols(buffer);
    syntax::repair_xref_syntax(buffer);
    EXPECT_FALSE(buffer.changed()) << value;
    EXPECT_FALSE(syntax::repair_for_reader(input)) << value;

    const auto prepared = model::prepare_for_validation(input, SafetyLimits{});
    if (prepared) continue;
    EXPECT_EQ(prepared.error().kind(), PdfError::Kind::Parse) << value;
    // The reader's error, not the last guard's.
    ASSERT_NE(prepared.error().parse_cause(), nullptr) << value;
    EXPECT_TRUE(std::holds_alternative<ReaderError>(*prepared.error().parse_cause()))
        << value << ": " << prepared.error().message();
  }
}

TEST(PrepareForValidation, EscapingExceptionBecomesAnInternalParseError) {
  const std::string input = small_document();
  struct Case {
    std::string name;
    std::function<void()> fault;
    std::string message;
  };
  const Case cases[] = {
      {"an exception with a text", [] { throw std::runtime_error("reader fault"); },
       "PDF parser rejected the input: internal error: reader fault"},
      {"an exhausted allocator", [] { throw std::bad_alloc(); },
       "PDF parser rejected the input: internal error: out of memory"},
      {"something that is no std::exception", [] { throw 42; },
       "PDF parser rejected the input: internal error: unknown exception"},
  };
  for (const bool with_fonts : {true, false}) {
    for (const auto& c : cases) {
      const auto faulty =
          [&](std::string_view,
              const ReaderLoadOptions&) -> std::expected<ReaderDocument, ReaderError> {
        c.fault();
        return std::unexpected(ReaderError{});
      };
      const auto prepared = model::prepare_with_reader(input, SafetyLimits{}, with_fonts, faulty);
      ASSERT_FALSE(prepared) << c.name;
      EXPECT_EQ(prepared.error().kind(), PdfError::Kind::Parse) << c.name;
      EXPECT_EQ(prepared.error().message(), c.message) << c.name;
      // The Python module turns this kind into its parse exception.
      EXPECT_EQ(ValidationError(prepared.error()).kind(), ValidationErrorKind::Parser) << c.name;
    }
  }
  // The same reader without a fault prepares the document.
  EXPECT_TRUE(
      model::prepare_with_reader(input, SafetyLimits{}, true, model::load_with_platform_reader));
}

TEST(PrepareForValidation, FontSummaryOnlyOnTheExhaustivePath) {
  const std::string input = [] {
    fixtures::PdfBuilder pdf;
    pdf.header("1.7");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.finish_with_table("/Root 1 0 R");
    return pdf.bytes();
  }();
  const auto exhaustive = model::prepare_for_validation(input, SafetyLimits{});
  const auto lazy = model::prepare_for_validation_without_font_summary(input, SafetyLimits{});
  ASSERT_TRUE(exhaustive);
  ASSERT_TRUE(lazy);
  EXPECT_EQ(exhaustive->normalized.fonts.total, 1u);
  EXPECT_EQ(lazy->normalized.fonts.total, 0u);
}

}  // namespace
}  // namespace vorn
