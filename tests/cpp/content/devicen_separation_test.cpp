/*
 * Runs the colour inspection over small built files to check its DeviceN and Separation findings.
 * file_with builds a file from numbered objects and streams, and inspect_file runs the inspection
 * with the colour spaces content selected (a reference, a context text and optionally a count).
 * summary_of and texts then pull the findings out for comparison. The tests cover DeviceN
 * component counts and /Colorants entries, the document-wide scan for DeviceN arrays, agreement
 * between Separations of one colourant, tint streams that cannot be decoded, and walks over shared
 * or cyclic function graphs.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "../platform/test_pdf.hpp"
#include "color_inspection_run.hpp"
#include "content/devicen_separation.hpp"

// DeviceN and Separation spaces through the colour inspection.

namespace vorn {
namespace {

using color_testing::file_with;
using color_testing::inspect_file;
using color_testing::ref;
using color_testing::selection;
using color_testing::summary_of;
using color_testing::texts;
using color_testing::Objects;
using color_testing::Texts;

// "/Spot0 /Spot1 ..." with `value` after each name when one is given.
std::string spot_names(int count, std::string_view value = "") {
  std::string names;
  // With count 2 and value "[]" this gives "/Spot0 [] /Spot1 [] ".
  for (int i = 0; i < count; ++i) names += fmt::format("/Spot{} {} ", i, value);
  return names;
}

TEST(DeviceNSeparationInspection, DeviceNComponentCounts) {
  struct Case {
    const char* name;
    int colourants;
    Texts components;
    Texts components_pdfa2;
  };
  // Eight colourants give nothing, nine give a finding in the first list only, and 33 give one in
  // both. Each finding appears twice, once for the selection with its context and once from the
  // document scan of object 5.
  const Case cases[] = {
      {"8 colourants", 8, {}, {}},
      {"9 colourants",
       9,
       {"page 1/cs uses a DeviceN colour space with 9 components",
        "an object uses a DeviceN colour space with 9 components"},
       {}},
      {"33 colourants",
       33,
       {"page 1/cs uses a DeviceN colour space with 33 components",
        "an object uses a DeviceN colour space with 33 components"},
       {"page 1/cs uses a DeviceN colour space with 33 components",
        "an object uses a DeviceN colour space with 33 components"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // /Colorants maps each spot to an empty array, so no colourant finding arises, as the check at
    // the end of the loop confirms.
    const auto space = fmt::format("[/DeviceN [{}] /DeviceCMYK 9 0 R << /Colorants << {} >> >>]",
                                   spot_names(c.colourants), spot_names(c.colourants, "[]"));
    const auto bytes = file_with({{5, space}, {9, "<< >>"}});
    const auto summary = summary_of(inspect_file(bytes, {selection(ref(5), "page 1/cs")}));
    // The finding of the selected space has no object and sorts before the scan's.
    EXPECT_EQ(texts(summary.invalid_devicen_components), c.components);
    EXPECT_EQ(texts(summary.invalid_devicen_components_pdfa2), c.components_pdfa2);
    if (!c.components.empty()) {
      EXPECT_EQ(summary.invalid_devicen_components[0].object_id, std::nullopt);
      EXPECT_EQ(summary.invalid_devicen_components[1].object_id, (PdfObjectId{5, 0}));
    }
    EXPECT_TRUE(summary.invalid_devicen_colorants.empty());
  }
}

TEST(DeviceNSeparationInspection, DeviceNColorants) {
  struct Case {
    const char* name;
    std::string space;
    bool present;
  };
  // Cyan and Black need no /Colorants entry, but Spot1 does, either in a direct dictionary or in
  // object 8. A missing key, a colourant that is not a name, or attributes without /Colorants are
  // findings, while malformed or missing name lists are passed over.
  const Case cases[] = {
      {"spot colourant without attributes", "[/DeviceN [/Cyan /Spot1] /DeviceCMYK 9 0 R]", false},
      {"spot colourant with a /Colorants key",
       "[/DeviceN [/Cyan /Spot1] /DeviceCMYK 9 0 R << /Colorants << /Spot1 null >> >>]", true},
      {"/Colorants by reference",
       "[/DeviceN [/Cyan /Spot1] /DeviceCMYK 9 0 R << /Colorants 8 0 R >>]", true},
      {"/Colorants without that key",
       "[/DeviceN [/Spot1 /Spot2] /DeviceCMYK 9 0 R << /Colorants 8 0 R >>]", false},
      {"process colourants only", "[/DeviceN [/Cyan /Black] /DeviceCMYK 9 0 R]", true},
      {"a colourant that is not a name",
       "[/DeviceN [/Cyan (Spot1)] /DeviceCMYK 9 0 R << /Colorants 8 0 R >>]", false},
      {"no colourant names", "[/DeviceN [] /DeviceCMYK 9 0 R]", true},
      {"names not an array", "[/DeviceN /Spot1 /DeviceCMYK 9 0 R]", true},
      {"names missing", "[/DeviceN 77 0 R /DeviceCMYK 9 0 R]", true},
      {"attributes without /Colorants", "[/DeviceN [/Spot1] /DeviceCMYK 9 0 R 9 0 R]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Object 8 is a /Colorants dictionary holding only Spot1. Object 9 is an empty dictionary,
    // used as the tint transform and, in the last case, as the attributes.
    const auto bytes = file_with(
        {{5, c.space}, {8, "<< /Spot1 [/Separation /Spot1 /DeviceGray 9 0 R] >>"}, {9, "<< >>"}});
    const auto summary = summary_of(inspect_file(bytes, {selection(ref(5), "page 1/cs")}));
    // A finding gives two texts, one for the selected space and one from the document scan.
    const Texts expected =
        c.present
            ? Texts{}
            : Texts{"page 1/cs uses a spot colour without a matching DeviceN /Colorants entry",
                    "a DeviceN colour space has a spot colour without a matching /Colorants entry"};
    EXPECT_EQ(texts(summary.invalid_devicen_colorants), expected);
  }
}

// Every DeviceN array anywhere in the document is judged once per object that holds it, nested
// in dictionaries, arrays and stream dictionaries, whether content uses it or not.
TEST(DeviceNSeparationInspection, DocumentWideDeviceNScan) {
  const std::string nine = fmt::format("[/DeviceN [{}] /DeviceCMYK 9 0 R]", spot_names(9));
  // Object 12 holds the nine-colourant space twice, object 3 nests it three arrays deep, and
  // stream 14 holds it in its dictionary.
  const auto bytes =
      file_with({{12, fmt::format("<< /Resources << /ColorSpace << /A {0} /B {0} >> >> >>", nine)},
                 {3, fmt::format("[[[{}]]]", nine)},
                 {9, "<< >>"}},
                {{14, fmt::format("/ColorSpace {}", nine), "data"}});
  // No colour space is selected, so every finding comes from the document scan.
  const auto summary = summary_of(inspect_file(bytes, std::vector<SelectedColorSpace>{}));
  std::vector<std::optional<PdfObjectId>> holders;
  for (const auto& finding : summary.invalid_devicen_components)
    holders.push_back(finding.object_id);
  // There is one finding per holder, in order of object number, even though object 12 holds two
  // copies.
  EXPECT_EQ(holders, (std::vector<std::optional<PdfObjectId>>{PdfObjectId{3, 0}, PdfObjectId{12, 0},
                                                              PdfObjectId{14, 0}}));
  // Each holder also lacks /Colorants for its nine spots, which gives three more findings.
  EXPECT_EQ(summary.invalid_devicen_colorants.size(), 3u);
}

std::string separation(std::string_view alternate, std::string_view tint) {
  return fmt::format("[/Separation /Spot1 {} {}]", alternate, tint);
}

TEST(DeviceNSeparationInspection, SeparationConsistency) {
  struct Case {
    const char* name;
    std::vector<std::string> spaces;  // objects 20, 21, ... each selected in turn
    std::size_t findings;
  };
  // In the /Range case the two selections of object 13 each disagree with object 11 and give two
  // findings. Streams 11 and 12 differ only in their filter, and an integer 1 and a real 1.0 count
  // as different. Other colourants are not compared, but a Separation inside a DeviceN's
  // /Colorants is.
  const Case cases[] = {
      {"same tint directly and by reference",
       {separation("/DeviceCMYK", "<< /FunctionType 2 /Domain [0 1] /C1 [1 0 0 0] /N 1 >>"),
        separation("/DeviceCMYK", "10 0 R")},
       0},
      {"tint data differing only in compression",
       {separation("/DeviceCMYK", "11 0 R"), separation("/DeviceCMYK", "12 0 R")},
       0},
      {"differing /Range",
       {separation("/DeviceCMYK", "11 0 R"), separation("/DeviceCMYK", "13 0 R"),
        separation("/DeviceCMYK", "13 0 R")},
       2},
      {"differing alternate",
       {separation("/DeviceCMYK", "10 0 R"), separation("/DeviceRGB", "10 0 R")},
       1},
      {"integer and real",
       {separation("/DeviceCMYK", "[1]"), separation("/DeviceCMYK", "[1.0]")},
       1},
      {"other colourants",
       {separation("/DeviceCMYK", "10 0 R"), "[/Separation /Spot2 /DeviceRGB 10 0 R]"},
       0},
      {"nested in a DeviceN",
       {separation("/DeviceCMYK", "10 0 R"),
        fmt::format("[/DeviceN [/Spot1] /DeviceCMYK 10 0 R << /Colorants << /Spot1 {} >> >>]",
                    separation("/DeviceRGB", "10 0 R"))},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Object 10 is the same function that the first case also writes out directly.
    Objects objects = {{10, "<< /FunctionType 2 /Domain [0 1] /C1 [1 0 0 0] /N 1 >>"}};
    std::vector<SelectedColorSpace> selections;
    for (std::size_t i = 0; i < c.spaces.size(); ++i) {
      // The spaces become objects 20, 21 and so on, each selected under its own page context.
      objects.emplace_back(20 + static_cast<int>(i), c.spaces[i]);
      selections.push_back(
          selection(ref(20 + static_cast<std::uint32_t>(i)), fmt::format("page {}/cs", i + 1)));
    }
    const auto bytes = file_with(
        objects,
        {{11, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ }"},
         {12, "/FunctionType 4 /Domain [0 1] /Range [0 1] /Filter /ASCIIHexDecode", "7B207D>"},
         {13, "/FunctionType 4 /Domain [0 1] /Range [0 0.5]", "{ }"}});
    const auto summary = summary_of(inspect_file(bytes, selections));
    EXPECT_EQ(
        texts(summary.inconsistent_separations),
        Texts(c.findings, "Separation /Spot1 has inconsistent alternate space or tint transform"));
  }
}

TEST(DeviceNSeparationInspection, SeparationNamesAndRepeatedSelections) {
  const auto bytes = file_with({{20, "[/Separation /Spot#20One /DeviceCMYK 10 0 R]"},
                                {21, "[/Separation /Spot#20One /DeviceRGB 10 0 R]"},
                                {10, "<< /FunctionType 2 >>"}});
  // Content made the second selection three times.
  const auto summary = summary_of(
      inspect_file(bytes, {selection(ref(20), "page 1/cs"), selection(ref(21), "page 1/CS", 3)}));
  // The second selection counts three uses, so it gives three findings; the #20 in the name is
  // decoded, and the first finding has no object id.
  EXPECT_EQ(texts(summary.inconsistent_separations),
            Texts(3, "Separation /Spot One has inconsistent alternate space or tint transform"));
  EXPECT_EQ(summary.inconsistent_separations[0].object_id, std::nullopt);
}

// A tint transform that must be compared and cannot be decoded ends the validation: a size limit
// as the safety limit it is, any other failure as an unexpected object.
TEST(DeviceNSeparationInspection, SeparationStreamsThatCannotBeDecoded) {
  struct Case {
    const char* name;
    std::string entries;
    std::string data;
    PdfError::Kind kind;
  };
  const Case cases[] = {
      {"beyond the decode limit", "/FunctionType 4", std::string(2048, ' '),
       PdfError::Kind::ContentDecodeLimit},
      {"broken filter", "/FunctionType 4 /Filter /FlateDecode", "not deflate data",
       PdfError::Kind::UnexpectedObject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = file_with(
        {{20, separation("/DeviceCMYK", "11 0 R")}, {21, separation("/DeviceCMYK", "12 0 R")}},
        {{11, c.entries, c.data}, {12, c.entries, c.data}});
    SafetyLimits limits;
    // A 1024-byte limit with 2048 bytes of stream data triggers the decode limit in the first
    // case.
    limits.max_decoded_stream_size = 1024;
    const auto run = inspect_file(
        bytes, {selection(ref(20), "page 1/cs"), selection(ref(21), "page 2/cs")}, limits);
    // The run fails instead of recording a finding.
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().kind(), c.kind);
    // Only the decode limit counts as a safety limit.
    EXPECT_EQ(run.result.error().is_safety_limit(), c.kind == PdfError::Kind::ContentDecodeLimit);
    if (c.kind == PdfError::Kind::UnexpectedObject) {
      EXPECT_EQ(std::get<PdfError::UnexpectedObject>(run.result.error().fields()).what,
                "could not decode Separation stream");
    }
  }
}

// Two tint transforms built as 40 levels of functions that each refer twice to the level below:
// walking and comparing them visits each level once, not 2^40 times.
TEST(DeviceNSeparationInspection, SeparationWalksOfSharedLevelsStayLinear) {
  for (const bool differ : {false, true}) {
    SCOPED_TRACE(differ ? "differing leaves" : "equal leaves");
    Objects objects;
    // Chains 100 and 200 each have 40 levels that name the next level twice. Each chain ends in a
    // leaf whose /N is 1, or 2 for chain 200 when the leaves differ, so a walk without shared
    // visits would take 2^40 steps.
    for (int chain : {100, 200}) {
      for (int level = 0; level < 40; ++level) {
        objects.emplace_back(
            chain + level,
            fmt::format("<< /FunctionType 3 /Functions [{0} 0 R {0} 0 R] >>", chain + level + 1));
      }
      objects.emplace_back(
          chain + 40, fmt::format("<< /FunctionType 2 /N {} >>", differ && chain == 200 ? 2 : 1));
    }
    objects.emplace_back(20, separation("/DeviceCMYK", "100 0 R"));
    objects.emplace_back(21, separation("/DeviceCMYK", "200 0 R"));
    const auto bytes = file_with(objects);
    const auto summary = summary_of(
        inspect_file(bytes, {selection(ref(20), "page 1/cs"), selection(ref(21), "page 2/cs")}));
    // Differing leaves give one finding and equal ones give none.
    EXPECT_EQ(summary.inconsistent_separations.size(), differ ? 1u : 0u);
  }
}

// A value met again inside itself is being walked (or compared) already: the walk goes on, under
// the default and under lifted limits. Tint transforms that contain themselves alike are the
// same value; when they differ after all, what was found equal on the way is compared afresh.
TEST(DeviceNSeparationInspection, CyclesAreWalkedAndComparedOnce) {
  const auto spot = [](std::string_view colorant, std::string_view tint) {
    return fmt::format("[/Separation /{} /DeviceCMYK {}]", colorant, tint);
  };
  struct Case {
    const char* name;
    Objects objects;
    std::vector<int> selected;
    std::size_t inconsistent;
  };
  // Object 10 refers to itself, and 10 and 11 form a cycle. 30 and 40 each contain themselves,
  // either alike or with different /N. In the last case 30 and 40 differ, so the S2 pair built on
  // them differs too, giving two findings.
  const Case cases[] = {
      {"walk", {{20, separation("/DeviceCMYK", "10 0 R")}, {10, "<< /Next 10 0 R >>"}}, {20}, 0},
      {"cycle through two objects",
       {{20, separation("/DeviceCMYK", "[10 0 R]")},
        {10, "<< /Next 11 0 R >>"},
        {11, "[0 10 0 R]"}},
       {20},
       0},
      {"tints that loop alike",
       {{20, spot("S1", "30 0 R")},
        {21, spot("S1", "40 0 R")},
        {30, "<< /FunctionType 3 /Functions [30 0 R] /N 1 >>"},
        {40, "<< /FunctionType 3 /Functions [40 0 R] /N 1 >>"}},
       {20, 21},
       0},
      {"tints that loop and differ",
       {{20, spot("S1", "30 0 R")},
        {21, spot("S1", "40 0 R")},
        {30, "<< /FunctionType 3 /Functions [30 0 R] /N 1 >>"},
        {40, "<< /FunctionType 3 /Functions [40 0 R] /N 2 >>"}},
       {20, 21},
       1},
      // 31 and 41 were taken to be equal while 30 and 40 were compared; 30 and 40 differ, so
      // 31 and 41 (which hold them) differ too.
      {"pairs found equal on an assumption that fails",
       {{20, spot("S1", "30 0 R")},
        {21, spot("S1", "40 0 R")},
        {22, spot("S2", "31 0 R")},
        {23, spot("S2", "41 0 R")},
        {30, "<< /F [31 0 R] /N 1 >>"},
        {31, "<< /G [30 0 R] >>"},
        {40, "<< /F [41 0 R] /N 2 >>"},
        {41, "<< /G [40 0 R] >>"}},
       {20, 21, 22, 23},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SelectedColorSpace> selections;
    for (const int id : c.selected)
      selections.push_back(selection(ref(static_cast<std::uint32_t>(id)), "page 1/cs"));
    // Each case must give the same count under the default and the lifted limits.
    for (const auto& limits : {SafetyLimits{}, unlimited_limits()}) {
      const auto summary = summary_of(inspect_file(file_with(c.objects), selections, limits));
      EXPECT_EQ(summary.inconsistent_separations.size(), c.inconsistent);
    }
  }
}

}  // namespace
}  // namespace vorn
