/*
 * Tests the ICCBased checks over small files built by file_with. Each file holds a colour space
 * array, the objects it refers to and, where needed, a profile stream whose header icc_profile
 * writes byte by byte. inspect_file runs the check over chosen selections, each tagged with a
 * context string. The tests then compare the three failure lists (general, PDF/A-2 and component)
 * and the first contexts recorded for DeviceGray, DeviceRGB and DeviceCMYK. SafetyLimits bound how
 * much of a profile is decoded. The last test runs content_support::execute_content first and
 * passes its summary to icc_based::inspect.
 */
#include "content/icc_based.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../document/inspection_fixture.hpp"
#include "color_inspection_run.hpp"
#include "content/content_executor.hpp"
#include "pdf_builder.hpp"

namespace vorn {
namespace {

using fixtures::PdfBuilder;
using platform::PdfObject;

// A profile of `size` bytes whose header carries the version, the device class and the data
// colour space.
std::string icc_profile(std::string_view device_class, std::string_view color_space, int major,
                        int minor, std::size_t size = 128) {
  // Every byte starts as zero, so a 128-byte profile carries only the fields written below. The
  // version is the major number in byte 8 and the minor number in the high nibble of byte 9: minor
  // 2 gives 0x20, which the check reports as version 4.2.
  std::string bytes(size, '\0');
  // Each field byte is written only when it falls inside `size`. With size 19, the version and all
  // four class bytes are written, but only three of the four colour space bytes, leaving the
  // profile one byte short of the 20-byte prefix.
  if (size > 9) {
    bytes[8] = static_cast<char>(major);
    bytes[9] = static_cast<char>(minor << 4);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    // device_class and color_space must each hold at least four characters, since indices 0 to 3
    // are read without a check.
    if (12 + i < size) bytes[12 + i] = device_class[i];
    if (16 + i < size) bytes[16 + i] = color_space[i];
  }
  return bytes;
}

using color_testing::file_with;
using color_testing::inspect_file;
using color_testing::ref;
using color_testing::selection;
using color_testing::summary_of;
using color_testing::texts;
using color_testing::Texts;

// The rows separate the verdicts: version 2.1 passes, 4.2 fails only the general check, 5.0 and
// the abstract class fail both, and a 19-byte profile fails only the general check. Component
// failures come from /N and the data colour space disagreeing, or from a colour space whose
// component count is not known, as "XYZ " shows even with /N 3.
TEST(IccBasedInspection, ProfileHeadersAndComponents) {
  struct Case {
    const char* name;
    std::string profile;
    std::string entries;
    Texts failures;
    Texts failures_pdfa2;
    Texts components;
  };
  const std::string v42 =
      R"(ICCBased profile has class "mntr", colour space "RGB ", and version 4.2)";
  const std::string v50 =
      R"(ICCBased profile has class "prtr", colour space "CMYK", and version 5.0)";
  const std::string abstract =
      R"(ICCBased profile has class "abst", colour space "Lab ", and version 2.0)";
  const std::string escaped =
      R"(ICCBased profile has class "\"\\\t\u{1}", colour space "GRAY", and version 2.0)";
  const std::string unknown =
      R"(ICCBased profile has class "scnr", colour space "XYZ ", and version 2.0)";
  const std::string short_text =
      "ICCBased profile is shorter than the 20-byte header prefix required by this check";
  const std::string short_components =
      "ICCBased profile is too short to determine its data colour space";
  const Case cases[] = {
      {"version 2 monitor RGB", icc_profile("mntr", "RGB ", 2, 1), "/N 3", {}, {}, {}},
      {"version 4 monitor RGB", icc_profile("mntr", "RGB ", 4, 2), "/N 3", {v42}, {}, {}},
      {"version 5 printer CMYK", icc_profile("prtr", "CMYK", 5, 0), "/N 4", {v50}, {v50}, {}},
      {"abstract class", icc_profile("abst", "Lab ", 2, 0), "/N 3", {abstract}, {abstract}, {}},
      {"escaped class", icc_profile("\"\\\t\x01", "GRAY", 2, 0), "/N 1", {escaped}, {escaped}, {}},
      {"unknown colour space",
       icc_profile("scnr", "XYZ ", 2, 0),
       "/N 3",
       {unknown},
       {unknown},
       {R"(ICCBased profile has /N Some(3) and data colour space "XYZ ")"}},
      {"/N 3 on a gray profile",
       icc_profile("scnr", "GRAY", 2, 0),
       "/N 3",
       {},
       {},
       {R"(ICCBased profile has /N Some(3) and data colour space "GRAY")"}},
      {"/N by reference",
       icc_profile("mntr", "RGB ", 2, 0),
       "/N 7 0 R",
       {},
       {},
       {R"(ICCBased profile has /N None and data colour space "RGB ")"}},
      {"/N real",
       icc_profile("mntr", "RGB ", 2, 0),
       "/N 3.0",
       {},
       {},
       {R"(ICCBased profile has /N None and data colour space "RGB ")"}},
      {"/N absent",
       icc_profile("spac", "CMYK", 2, 0),
       "",
       {},
       {},
       {R"(ICCBased profile has /N None and data colour space "CMYK")"}},
      {"19 bytes",
       icc_profile("mntr", "RGB ", 2, 0, 19),
       "/N 3",
       {short_text},
       {},
       {short_components}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Object 7 is the integer 3, so "/N 7 0 R" resolves to 3. The row still expects "/N None":
    // only a direct integer counts, and the real 3.0 and an absent /N give the same result.
    const auto bytes = file_with({{5, "[/ICCBased 6 0 R]"}, {7, "3"}}, {{6, c.entries, c.profile}});
    const auto summary = summary_of(inspect_file(bytes, {selection(ref(5), "page 1/cs")}));
    EXPECT_EQ(texts(summary.failures), c.failures);
    EXPECT_EQ(texts(summary.failures_pdfa2), c.failures_pdfa2);
    EXPECT_EQ(texts(summary.component_failures), c.components);
    // Every finding names the profile stream 6 0, not the colour space array 5 that was selected.
    for (const auto* list :
         {&summary.failures, &summary.failures_pdfa2, &summary.component_failures}) {
      for (const auto& finding : *list) EXPECT_EQ(finding.object_id, (PdfObjectId{6, 0}));
    }
  }
}

TEST(IccBasedInspection, ProfileThatCannotBeDecoded) {
  const auto bytes =
      file_with({{5, "[/ICCBased 6 0 R]"}}, {{6, "/N 3 /Filter /FlateDecode", "not deflate data"}});
  const auto summary = summary_of(inspect_file(bytes, {selection(ref(5), "page 1/cs")}));
  ASSERT_EQ(summary.failures.size(), 1u);
  // Only the prefix is fixed; the rest of the message comes from the decoder's error, so the test
  // matches with starts_with.
  EXPECT_TRUE(
      summary.failures[0].description.starts_with("could not decode ICCBased profile stream: "))
      << summary.failures[0].description;
  EXPECT_TRUE(summary.failures_pdfa2.empty());
  EXPECT_EQ(texts(summary.component_failures),
            Texts{"could not decode the ICCBased profile colour space"});
}

// Only the header is read: a profile that inflates beyond the stream limit is judged by it, and
// what was decoded counts against the total.
TEST(IccBasedInspection, ProfileIsDecodedOnlyAsFarAsItsHeader) {
  // After the 128 header bytes come 1 MiB of zeros, all compressed. The 1024-byte stream limit is
  // far below the inflated size, yet the header verdict comes out, because decoding stops once the
  // header is read.
  auto header = icc_profile("scnr", "GRAY", 4, 0, 128);
  const auto bytes = file_with(
      {{5, "[/ICCBased 6 0 R]"}},
      {{6, "/N 1 /Filter /FlateDecode", fixtures::flate(header + std::string(1 << 20, '\0'))}});
  SafetyLimits limits;
  limits.max_decoded_stream_size = 1024;
  const auto summary = summary_of(inspect_file(bytes, {selection(ref(5), "page 1/cs")}, limits));
  EXPECT_EQ(texts(summary.failures),
            Texts{R"(ICCBased profile has class "scnr", colour space "GRAY", and version 4.0)"});
  EXPECT_TRUE(summary.failures_pdfa2.empty());

  // The 128 decoded header bytes exceed a total of 100. The run then ends with an error in
  // run.result, not with a finding.
  limits.max_total_decoded_content_size = 100;
  const auto run = inspect_file(bytes, {selection(ref(5), "page 1/cs")}, limits);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().message(),
            "ICC profile stream exceeds the decoded-size limit: ICCBased profiles and content "
            "decode to more than the total of 100 bytes (max_total_decoded_content_size)");
}

// An indirect profile is judged once however often it is selected; a profile given directly is
// judged once per context, and its findings name no object.
TEST(IccBasedInspection, EachProfileIsJudgedOncePerKey) {
  // Object 8 is an Indexed space whose base is 5 0 R, so the third selection reaches profile 6
  // through another path.
  const auto bytes = file_with({{5, "[/ICCBased 6 0 R]"}, {8, "[/Indexed 5 0 R 1 <000000FFFFFF>]"}},
                               {{6, "/N 3", icc_profile("mntr", "RGB ", 4, 0)}});
  const auto indirect = summary_of(
      inspect_file(bytes, {selection(ref(5), "page 1/cs"), selection(ref(5), "page 2/CS"),
                           selection(ref(8), "page 3/cs")}));
  // Three selections across three contexts all reach stream 6 0, yet there is one finding.
  ASSERT_EQ(indirect.failures.size(), 1u);
  EXPECT_EQ(indirect.failures[0].object_id, (PdfObjectId{6, 0}));

  // This overload builds selections from the loaded document. The profile stream is fetched by id
  // and placed directly inside a new array, so it has no object of its own.
  const auto direct = summary_of(inspect_file(bytes, [](const platform::ReaderDocument& document) {
    const PdfObject direct_space =
        PdfObject::array({PdfObject::name("ICCBased"), *document.find(PdfObjectId{6, 0})});
    const PdfObject indexed =
        PdfObject::array({PdfObject::name("Indexed"), direct_space, PdfObject::integer(1),
                          PdfObject::string("abcdef")});
    // The Indexed base is judged under its own context, which the third selection repeats.
    return std::vector{selection(direct_space, "page 1/cs"), selection(direct_space, "page 2/cs"),
                       selection(indexed, "page 3/cs"),
                       selection(direct_space, "page 3/cs/Indexed base")};
  }));
  // There are four selections, but the fourth repeats the context the Indexed space gives its
  // base. That leaves three distinct contexts and three findings.
  EXPECT_EQ(direct.failures.size(), 3u);
  for (const auto& finding : direct.failures) EXPECT_EQ(finding.object_id, std::nullopt);
}

// Each device space records only the first context that uses it. Each level reached through an
// Indexed base or an alternate appends "/alternate or base". The abbreviations G and RGB count as
// the full names.
TEST(IccBasedInspection, DeviceContexts) {
  struct Case {
    const char* name;
    std::vector<SelectedColorSpace> selections;
    bool uses_default_gray;
    std::optional<std::string> gray, rgb, cmyk;
  };
  const auto name = [](const char* text) { return PdfObject::name(text); };
  const auto array = [](std::vector<PdfObject> items) {
    return PdfObject::array(std::move(items));
  };
  const Case cases[] = {
      {"names and abbreviations",
       {selection(name("RGB"), "page 1/cs"), selection(name("G"), "page 1/DefaultGray"),
        selection(name("DeviceCMYK"), "page 2/CS")},
       false,
       "page 1/DefaultGray",
       "page 1/cs",
       "page 2/CS"},
      {"the first context wins",
       {selection(name("DeviceRGB"), "page 1/cs"), selection(name("DeviceRGB"), "page 2/cs")},
       false,
       std::nullopt,
       "page 1/cs",
       std::nullopt},
      {"painting before any selection wins over a later gray",
       {selection(name("DeviceGray"), "page 1/cs")},
       true,
       "content default DeviceGray",
       std::nullopt,
       std::nullopt},
      {"base of an Indexed space",
       {selection(array({name("Indexed"), name("DeviceCMYK"), PdfObject::integer(1),
                         PdfObject::string("")}),
                  "page 1/cs")},
       false,
       std::nullopt,
       std::nullopt,
       "page 1/cs/alternate or base"},
      {"alternate of an alternate",
       {selection(array({name("Separation"), name("Spot"),
                         array({name("Indexed"), name("DeviceRGB"), PdfObject::integer(1),
                                PdfObject::string("")}),
                         ref(9)}),
                  "page 1/sh")},
       false,
       std::nullopt,
       "page 1/sh/alternate or base/alternate or base",
       std::nullopt},
      {"by reference",
       {selection(ref(5), "page 1/cs")},
       false,
       std::nullopt,
       std::nullopt,
       "page 1/cs/alternate or base"},
      {"other spaces record nothing",
       {selection(name("Pattern"), "page 1/cs"),
        selection(array({name("CalRGB"), ref(9)}), "page 1/cs")},
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt},
  };
  // Object 5 is a DeviceN space whose alternate, object 6, is the name /DeviceCMYK. Object 9 is an
  // empty dictionary used as the tint function.
  const auto bytes =
      file_with({{5, "[/DeviceN [/Cyan] 6 0 R 9 0 R]"}, {6, "/DeviceCMYK"}, {9, "<< >>"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fourth argument says whether content painted before any selection, which puts the
    // implicit DeviceGray first under "content default DeviceGray".
    const auto summary = summary_of(inspect_file(bytes, c.selections, {}, c.uses_default_gray));
    EXPECT_EQ(summary.device_gray_context, c.gray);
    EXPECT_EQ(summary.device_rgb_context, c.rgb);
    EXPECT_EQ(summary.device_cmyk_context, c.cmyk);
  }
}

// A colour space that is its own base (or alternate) is walked once round: its levels were seen
// when it is met again, under the default and under lifted limits.
TEST(IccBasedInspection, SelfReferringColourSpaceIsWalkedOnce) {
  const std::pair<const char*, const char*> spaces[] = {
      {"own base", "[/Indexed 5 0 R 1 <00>]"},
      {"own alternate", "[/Separation /S 5 0 R << /FunctionType 2 /N 1 >>]"},
  };
  for (const auto& [name, space] : spaces) {
    SCOPED_TRACE(name);
    const auto bytes = file_with({{5, space}});
    // Both the default limits and unlimited_limits() must end the walk, so it stops because the
    // level was already seen, not because a depth limit was reached.
    for (const auto& limits : {SafetyLimits{}, unlimited_limits()}) {
      const auto run = inspect_file(bytes, {selection(ref(5), "page 1/cs")}, limits);
      ASSERT_TRUE(run.result) << run.result.error().message();
      EXPECT_FALSE(run.result->device_gray_context);
    }
  }
}

TEST(IccBasedInspection, AfterContentExecution) {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3,
             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /ColorSpace << /CS0 "
             "[/ICCBased 6 0 R] "
             "/CS1 [/Indexed /DeviceCMYK 1 <0000000000000000>] >> >> >>");
  // "/CS0 cs" selects the ICCBased space, and "/CS1 CS" selects the Indexed one whose base is
  // DeviceCMYK. "rg" sets DeviceRGB, which the executor records under "page 1/DefaultRGB". Nothing
  // selects gray.
  pdf.stream(4, "", "/CS0 cs 0 0 1 sc 0 0 1 1 re f /CS1 CS 1 0 0 rg 0 0 1 1 re B");
  pdf.stream(6, "/N 1", icc_profile("mntr", "RGB ", 2, 0));
  pdf.finish_with_table("/Root 1 0 R");
  auto loaded = testing::load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  content_support::DecodedContentCache cache;
  // Only page 3 is executed. The final argument passes the file size alongside the limits.
  const auto content = content_support::execute_content(
      loaded->document, {PageEntry::indirect({3, 0})}, cache, {}, SafetyLimits{},
      pdf.bytes().size());
  ASSERT_TRUE(content) << content.error().message();
  // inspect reads the selections recorded in the execution summary, so the contexts below come
  // from the operators, not from a hand-made list.
  const auto summary = icc_based::inspect(loaded->document, *content, SafetyLimits{});
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->device_rgb_context, "page 1/DefaultRGB");
  EXPECT_EQ(summary->device_cmyk_context, "page 1/CS/alternate or base");
  EXPECT_EQ(summary->device_gray_context, std::nullopt);
  // The stream declares /N 1 but its header says "RGB ", which produces the component failure.
  EXPECT_EQ(texts(summary->component_failures),
            Texts{R"(ICCBased profile has /N Some(1) and data colour space "RGB ")"});
}

}  // namespace
}  // namespace vorn
