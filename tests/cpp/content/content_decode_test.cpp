/*
 * Tests how page content streams are decoded and checked against a per-stream limit and a running
 * total, and how a page's /Contents value is walked. Each test builds a small one-page file with
 * PdfBuilder, loads it with load_fixture, and then calls decode_content_stream_cached,
 * check_content_streams or check_content_limits. Each call gets a DecodedContentCache and a
 * running total that it updates. The decode cases also check that a refused decode leaves the
 * total and the cache as they were. The check cases also require that the check of one /Contents
 * value and the whole-document check agree on success or failure.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../document/inspection_fixture.hpp"
#include "content/content_support.hpp"
#include "pdf_builder.hpp"

namespace vorn::content_support {
namespace {

using fixtures::FixtureObject;
using fixtures::PdfBuilder;

// A one-page file: catalog 1, page tree 2, page 3 with the given /Contents entry text, then
// the given content streams and other objects.
std::string page_file(const std::string& contents_entry,
                      const std::vector<FixtureObject>& streams,
                      const std::vector<FixtureObject>& objects = {}) {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The entry text is spliced in as it stands, so an empty string gives a page with no /Contents
  // key at all.
  pdf.object(3, "<< /Type /Page /Parent 2 0 R " + contents_entry + " >>");
  pdf.objects(streams).objects(objects);
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

// Dereferences the lookup and the stream cast without checking them, so the number must name a
// stream of generation 0 in the loaded file.
const platform::PdfStream& stream_of(const testing::LoadedFixture& loaded, std::uint32_t number) {
  return *loaded.document.find({number, 0})->as_stream();
}

// One row holds max_stream, the limit for this stream's decoded size; max_total, the limit for the
// running total; and total_before, the running total's value before the call.
struct DecodeCase {
  const char* name;
  std::string entries;  // of stream 10
  std::string data;
  std::uint64_t max_stream;
  std::uint64_t max_total;
  std::uint64_t total_before;
  std::optional<std::string> decoded;  // none: an error is expected
  std::optional<PdfError> error;
};

class DecodeCached : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCached, HoldsEachStreamAndTheTotalToTheirLimits) {
  const auto& c = GetParam();
  const auto loaded =
      testing::load_fixture(page_file("/Contents 10 0 R", {{10, c.entries, c.data}}));
  ASSERT_TRUE(loaded);
  DecodedContentCache cache;
  // Starting the total at total_before lets a row test the running limit without decoding other
  // streams first.
  std::uint64_t total = c.total_before;
  const auto result =
      decode_content_stream_cached(loaded->document, stream_of(*loaded, 10), PdfObjectId{10, 0},
                                   cache, c.max_stream, c.max_total, total);
  if (c.decoded) {
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(**result, *c.decoded);
    // The total grows by the decoded size, e.g. in the Flate row 5 + 15 = 20.
    EXPECT_EQ(total, c.total_before + c.decoded->size());
    EXPECT_EQ(cache.kept_count(), 1U);
    // The cache hands back the very buffer it kept, so the found pointer equals the returned one.
    EXPECT_EQ(cache.find({10, 0}), *result);
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), *c.error);
    // A refused decode adds nothing to the total, keeps nothing and does not mark the id as
    // counted.
    EXPECT_EQ(total, c.total_before);
    EXPECT_EQ(cache.kept_count(), 0U);
    EXPECT_FALSE(cache.counted({10, 0}));
  }
}

// The limit rows turn on this 15: a stream limit of 15 passes and 14 is refused.
const std::string kFlated = fixtures::flate("0 0 m 10 10 l S");  // 15 bytes decoded

// Running-total rows: 7 + 3 bytes reach the limit of 10 exactly and pass, while 8 + 3 = 11 is
// refused. In the overflow row, kUnlimited - 1 + 3 would wrap around, and it is refused against
// kUnlimited. For filters that cannot be used, the 5 stored bytes are read as they stand and are
// still held to the stream limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeCached,
    ::testing::Values(
        DecodeCase{"Plain", "", "q Q", 100, 100, 0, "q Q", std::nullopt},
        DecodeCase{"Flate", "/Filter /FlateDecode", kFlated, 100, 100, 5, "0 0 m 10 10 l S",
                   std::nullopt},
        DecodeCase{"ExactlyTheStreamLimit", "/Filter /FlateDecode", kFlated, 15, 100, 0,
                   "0 0 m 10 10 l S", std::nullopt},
        DecodeCase{"OneByteOverTheStreamLimit", "/Filter /FlateDecode", kFlated, 14, 100, 0,
                   std::nullopt, PdfError::content_decode_limit(14)},
        DecodeCase{"UnusableFilterReadsStoredBytes", "/Filter /DCTDecode", "BT ET", 5, 100, 0,
                   "BT ET", std::nullopt},
        DecodeCase{"UnusableFilterStoredBytesOverTheLimit", "/Filter /NoSuchDecode", "BT ET", 4,
                   100, 0, std::nullopt, PdfError::content_decode_limit(4)},
        DecodeCase{"ExactlyTheTotalLimit", "", "q Q", 100, 10, 7, "q Q", std::nullopt},
        DecodeCase{"OverTheTotalLimit", "", "q Q", 100, 10, 8, std::nullopt,
                   PdfError::total_content_decode_limit(10)},
        DecodeCase{"TotalThatWouldOverflow", "", "q Q", 100, kUnlimited, kUnlimited - 1,
                   std::nullopt, PdfError::total_content_decode_limit(kUnlimited)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The same id decoded twice shares one cached buffer and counts once, so limits of 3 and 3 hold
// for both calls with the total at 3.
TEST(DecodeCached, ACachedStreamIsSharedAndNotCountedAgain) {
  const auto loaded = testing::load_fixture(page_file("/Contents 10 0 R", {{10, "", "q Q"}}));
  ASSERT_TRUE(loaded);
  DecodedContentCache cache;
  std::uint64_t total = 0;
  const auto& stream = stream_of(*loaded, 10);
  const auto first = decode_content_stream_cached(loaded->document, stream, PdfObjectId{10, 0},
                                                  cache, 3, 3, total);
  const auto again = decode_content_stream_cached(loaded->document, stream, PdfObjectId{10, 0},
                                                  cache, 3, 3, total);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(*first, *again);  // the same buffer
  EXPECT_EQ(total, 3U);
  // Without an id nothing is cached, and every decode counts.
  const auto direct =
      decode_content_stream_cached(loaded->document, stream, std::nullopt, cache, 3, 6, total);
  ASSERT_TRUE(direct);
  // 3 from the cached decode plus 3 from the uncached one reaches the total limit of 6 exactly.
  // The uncached decode adds no entry to the cache.
  EXPECT_EQ(total, 6U);
  EXPECT_EQ(cache.kept_count(), 1U);
}

struct CheckCase {
  const char* name;
  std::string contents_entry;  // of page 3
  std::vector<FixtureObject> streams;
  std::vector<FixtureObject> objects;
  std::uint64_t max_reference_depth;
  std::uint64_t max_total;
  std::optional<PdfError> error;  // none: success with `total`
  std::uint64_t total;
};

class CheckContents : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckContents, DecodesEveryStreamOnceWithinTheLimits) {
  const auto& c = GetParam();
  const auto loaded = testing::load_fixture(page_file(c.contents_entry, c.streams, c.objects));
  ASSERT_TRUE(loaded);
  // Only the depth and total limits come from the row; every other limit keeps its default.
  SafetyLimits limits;
  limits.max_reference_depth = c.max_reference_depth;
  limits.max_total_decoded_content_size = c.max_total;
  const auto* page = loaded->document.find({3, 0})->as_dictionary();
  // A page without /Contents is checked as a null object, which the NoContents row expects to pass
  // with a total of 0.
  const platform::PdfObject null_contents;
  const platform::PdfObject* contents = page->find("Contents");
  DecodedContentCache cache;
  std::uint64_t total = 0;
  const auto checked = check_content_streams(
      loaded->document, contents != nullptr ? *contents : null_contents, cache, limits, total, 0);
  if (c.error) {
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), *c.error);
  } else {
    ASSERT_TRUE(checked) << checked.error().message();
    EXPECT_EQ(total, c.total);
  }
  // The whole-document check agrees with the check of the page's one /Contents value.
  const std::optional<std::vector<PageEntry>> pages =
      std::vector<PageEntry>{PageEntry::indirect({3, 0})};
  const auto whole = check_content_limits(loaded->document, pages, limits);
  EXPECT_EQ(whole.has_value(), checked.has_value());
}

const std::vector<FixtureObject> kTwoStreams = {{10, "", "q Q"}, {11, "", "BT ET"}};

// The two streams hold 3 and 5 bytes, so any row reaching both totals 8, and a stream named twice
// still counts once. In the SharedArray rows, object 20 is two levels deep on its own and is met
// once more inside a direct array. That second meeting needs one more level than the first: a
// depth limit of 3 refuses it and 4 passes. Missing targets and values that are not streams or
// arrays add nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckContents,
    ::testing::Values(
        CheckCase{"NoContents", "", {}, {}, 256, kUnlimited, std::nullopt, 0},
        CheckCase{
            "OneStream", "/Contents 10 0 R", kTwoStreams, {}, 256, kUnlimited, std::nullopt, 3},
        CheckCase{"Array",
                  "/Contents [10 0 R 11 0 R]",
                  kTwoStreams,
                  {},
                  256,
                  kUnlimited,
                  std::nullopt,
                  8},
        CheckCase{"RepeatedStreamCountsOnce",
                  "/Contents [10 0 R 11 0 R 10 0 R]",
                  kTwoStreams,
                  {},
                  256,
                  kUnlimited,
                  std::nullopt,
                  8},
        CheckCase{"NestedAndIndirectArrays",
                  "/Contents [[10 0 R] 20 0 R]",
                  kTwoStreams,
                  {{20, "[[11 0 R]]"}},
                  256,
                  kUnlimited,
                  std::nullopt,
                  8},
        CheckCase{"MissingTargetsAndOtherValuesArePassedOver",
                  "/Contents [99 0 R 10 0 R 5 /Name null]",
                  kTwoStreams,
                  {},
                  256,
                  kUnlimited,
                  std::nullopt,
                  3},
        CheckCase{
            "MissingContentsTarget", "/Contents 99 0 R", {}, {}, 256, kUnlimited, std::nullopt, 0},
        CheckCase{"TotalOverTheLimit",
                  "/Contents [10 0 R 11 0 R]",
                  kTwoStreams,
                  {},
                  256,
                  7,
                  PdfError::total_content_decode_limit(7),
                  0},
        CheckCase{"DepthWithinTheLimit",
                  "/Contents [[10 0 R]]",
                  kTwoStreams,
                  {},
                  2,
                  kUnlimited,
                  std::nullopt,
                  3},
        CheckCase{"DepthOverTheLimit",
                  "/Contents [[10 0 R]]",
                  kTwoStreams,
                  {},
                  1,
                  kUnlimited,
                  PdfError::reference_depth(1),
                  0},
        // Met a second time, an indirect array still counts its levels against the limit.
        CheckCase{"SharedArrayDeeperTheSecondTime",
                  "/Contents [20 0 R [20 0 R]]",
                  kTwoStreams,
                  {{20, "[[10 0 R]]"}},
                  3,
                  kUnlimited,
                  PdfError::reference_depth(3),
                  0},
        CheckCase{"SharedArrayWithinTheLimit",
                  "/Contents [20 0 R [20 0 R]]",
                  kTwoStreams,
                  {{20, "[[10 0 R]]"}},
                  4,
                  kUnlimited,
                  std::nullopt,
                  3},
        // Met again inside itself, an array is being walked already: it adds nothing, under
        // a lifted depth limit too (where a walk that followed it would nest without end).
        CheckCase{"ArrayInsideItself",
                  "/Contents 20 0 R",
                  kTwoStreams,
                  {{20, "[10 0 R 21 0 R]"}, {21, "[20 0 R 11 0 R]"}},
                  kUnlimited,
                  kUnlimited,
                  std::nullopt,
                  8}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CheckContents, SharedArraysAreWalkedOnce) {
  // Forty levels of arrays that each name the next level twice: walked naively that is 2^40
  // visits; the check stays linear and counts the one stream once.
  std::vector<FixtureObject> levels;
  // Objects 20 to 59 each name the next one twice, and the last names stream 10 twice. That makes
  // forty levels of arrays above a single stream of 3 bytes.
  for (int level = 0; level < 40; ++level) {
    const std::string next = level == 39 ? "10 0 R" : std::to_string(21 + level) + " 0 R";
    levels.push_back({20 + level, "[" + next + " " + next + "]"});
  }
  const auto loaded =
      testing::load_fixture(page_file("/Contents 20 0 R", {{10, "", "q Q"}}, levels));
  ASSERT_TRUE(loaded);
  const std::optional<std::vector<PageEntry>> pages =
      std::vector<PageEntry>{PageEntry::indirect({3, 0})};
  // Default limits pass, and the result must come back without following every one of the 2^40
  // paths.
  EXPECT_TRUE(check_content_limits(loaded->document, pages, SafetyLimits{}));
  SafetyLimits shallow;
  // Forty levels of arrays do not fit under a depth limit of 39, so the walk is refused with that
  // limit in the error.
  shallow.max_reference_depth = 39;
  const auto refused = check_content_limits(loaded->document, pages, shallow);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), PdfError::reference_depth(39));
}

TEST(CheckContentLimits, RefusesPagesThatAreNotDictionariesAndSkipsUnavailableContent) {
  const auto loaded =
      testing::load_fixture(page_file("/Contents 10 0 R", {{10, "", "q Q"}}, {{4, "[1 2]"}}));
  ASSERT_TRUE(loaded);
  const std::optional<std::vector<PageEntry>> pages =
      std::vector<PageEntry>{PageEntry::indirect({3, 0}), PageEntry::indirect({4, 0})};
  // Page 4 is an array, which fails the whole check even though page 3 alone would pass.
  const auto refused = check_content_limits(loaded->document, pages, SafetyLimits{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), PdfError::unexpected_object("page is not a dictionary"));
  // With no page list there is nothing to check, and the check succeeds.
  EXPECT_TRUE(check_content_limits(loaded->document, std::nullopt, SafetyLimits{}));
  // One running total for the whole document: a stream shared by two pages counts once, two
  // streams of 3 and 5 bytes on two pages count together.
  SafetyLimits limits;
  // The limit of 5 is shared across pages: stream 10 on both pages is 3 bytes counted once and
  // passes, while streams 10 and 11 come to 3 + 5 = 8 and are refused.
  limits.max_total_decoded_content_size = 5;
  // Builds a direct page dictionary whose only entry is /Contents, naming the given stream.
  const auto page_with = [](std::uint32_t stream) {
    return PageEntry::direct(platform::PdfDictionary::from_entries(
        {{"Contents", platform::PdfObject::reference({stream, 0})}}));
  };
  const auto two = testing::load_fixture(page_file("/Contents 10 0 R", kTwoStreams));
  ASSERT_TRUE(two);
  EXPECT_TRUE(check_content_limits(
      two->document, std::vector<PageEntry>{PageEntry::indirect({3, 0}), page_with(10)}, limits));
  const auto over = check_content_limits(
      two->document, std::vector<PageEntry>{PageEntry::indirect({3, 0}), page_with(11)}, limits);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), PdfError::total_content_decode_limit(5));
}

}  // namespace
}  // namespace vorn::content_support
