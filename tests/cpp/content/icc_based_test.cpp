#include "content/icc_based.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "../document/inspection_fixture.hpp"
#include "../platform/pdf_bytes.hpp"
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
  std::string bytes(size, '\0');
  if (size > 9) {
    bytes[8] = static_cast<char>(major);
    bytes[9] = static_cast<char>(minor << 4);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (12 + i < size) bytes[12 + i] = device_class[i];
    if (16 + i < size) bytes[16 + i] = color_space[i];
  }
  return bytes;
}

using Objects = std::vector<std::pair<int, std::string>>;
using Streams = std::vector<std::tuple<int, std::string, std::string>>;

std::string file_with(const Objects& objects, const Streams& streams = {}) {
  return testing::table_file([&](PdfBuilder& pdf) {
    for (const auto& [number, body] : objects) pdf.object(number, body);
    for (const auto& [number, entries, data] : streams) pdf.stream(number, entries, data);
  });
}

PdfObject ref(std::uint32_t number) { return PdfObject::reference({number, 0}); }

SelectedColorSpace selection(PdfObject value, std::string context, std::uint64_t occurrences = 1) {
  return SelectedColorSpace{std::move(value), std::move(context), occurrences};
}

struct Run {
  std::optional<testing::LoadedFixture> loaded;
  PdfResult<IccBasedSummary> result = IccBasedSummary{};
};

// Inspects the selections over the document of `bytes`. The selections are made from the
// loaded document by `select`, so they may copy its objects.
template <typename Select>
Run inspect_file(const std::string& bytes, Select select, const SafetyLimits& limits = {},
                 bool uses_default_gray = false) {
  Run run;
  run.loaded = testing::load_fixture(bytes, limits);
  EXPECT_TRUE(run.loaded);
  if (!run.loaded) return run;
  ContentExecutionSummary content;
  content.uses_default_gray = uses_default_gray;
  content.selected_color_spaces = select(run.loaded->document);
  run.result = icc_based::inspect(run.loaded->document, content, limits);
  return run;
}

Run inspect_file(const std::string& bytes, std::vector<SelectedColorSpace> selections,
                 const SafetyLimits& limits = {}, bool uses_default_gray = false) {
  return inspect_file(
      bytes, [&](const platform::ReaderDocument&) { return selections; }, limits,
      uses_default_gray);
}

IccBasedSummary summary_of(const Run& run) {
  EXPECT_TRUE(run.result) << (run.result ? "" : run.result.error().message());
  return run.result ? *run.result : IccBasedSummary{};
}

std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
  std::vector<std::string> out;
  for (const auto& failure : failures) out.push_back(failure.description);
  return out;
}

using Texts = std::vector<std::string>;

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
    const auto bytes = file_with({{5, "[/ICCBased 6 0 R]"}, {7, "3"}}, {{6, c.entries, c.profile}});
    const auto summary = summary_of(inspect_file(bytes, {selection(ref(5), "page 1/cs")}));
    EXPECT_EQ(texts(summary.failures), c.failures);
    EXPECT_EQ(texts(summary.failures_pdfa2), c.failures_pdfa2);
    EXPECT_EQ(texts(summary.component_failures), c.components);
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
  auto header = icc_profile("scnr", "GRAY", 4, 0, 128);
  const auto bytes = file_with(
      {{5, "[/ICCBased 6 0 R]"}},
      {{6, "/N 1 /Filter /FlateDecode", test_pdf::deflate(header + std::string(1 << 20, '\0'))}});
  SafetyLimits limits;
  limits.max_decoded_stream_size = 1024;
  const auto summary = summary_of(inspect_file(bytes, {selection(ref(5), "page 1/cs")}, limits));
  EXPECT_EQ(texts(summary.failures),
            Texts{R"(ICCBased profile has class "scnr", colour space "GRAY", and version 4.0)"});
  EXPECT_TRUE(summary.failures_pdfa2.empty());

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
  const auto bytes = file_with({{5, "[/ICCBased 6 0 R]"}, {8, "[/Indexed 5 0 R 1 <000000FFFFFF>]"}},
                               {{6, "/N 3", icc_profile("mntr", "RGB ", 4, 0)}});
  const auto indirect = summary_of(
      inspect_file(bytes, {selection(ref(5), "page 1/cs"), selection(ref(5), "page 2/CS"),
                           selection(ref(8), "page 3/cs")}));
  ASSERT_EQ(indirect.failures.size(), 1u);
  EXPECT_EQ(indirect.failures[0].object_id, (PdfObjectId{6, 0}));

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
  EXPECT_EQ(direct.failures.size(), 3u);
  for (const auto& finding : direct.failures) EXPECT_EQ(finding.object_id, std::nullopt);
}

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
  const auto bytes =
      file_with({{5, "[/DeviceN [/Cyan] 6 0 R 9 0 R]"}, {6, "/DeviceCMYK"}, {9, "<< >>"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto summary = summary_of(inspect_file(bytes, c.selections, {}, c.uses_default_gray));
    EXPECT_EQ(summary.device_gray_context, c.gray);
    EXPECT_EQ(summary.device_rgb_context, c.rgb);
    EXPECT_EQ(summary.device_cmyk_context, c.cmyk);
  }
}

// A colour space that is its own base ends with the depth error; under lifted limits with the
// error of the nesting ceiling.
TEST(IccBasedInspection, SelfReferringColourSpaceEndsWithTheDepthError) {
  const auto bytes = file_with({{5, "[/Indexed 5 0 R 1 <00>]"}});
  for (const auto& [limits, kind] :
       {std::pair{SafetyLimits{}, PdfError::Kind::ReferenceDepth},
        std::pair{unlimited_limits(), PdfError::Kind::BoundExceeded}}) {
    const auto run = inspect_file(bytes, {selection(ref(5), "page 1/cs")}, limits);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().kind(), kind);
  }
  const auto lifted = inspect_file(bytes, {selection(ref(5), "page 1/cs")}, unlimited_limits());
  ASSERT_FALSE(lifted.result);
  EXPECT_EQ(lifted.result.error().message(),
            "levels of colour-space nesting exceed the limit of 1024 (internal ceiling)");
}

// "/Spot0 /Spot1 ..." with `value` after each name when one is given.
std::string spot_names(int count, std::string_view value = "") {
  std::string names;
  for (int i = 0; i < count; ++i) names += fmt::format("/Spot{} {} ", i, value);
  return names;
}

TEST(IccBasedInspection, DeviceNComponentCounts) {
  struct Case {
    const char* name;
    int colourants;
    Texts components;
    Texts components_pdfa2;
  };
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

TEST(IccBasedInspection, DeviceNColorants) {
  struct Case {
    const char* name;
    std::string space;
    bool present;
  };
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
    const auto bytes = file_with(
        {{5, c.space}, {8, "<< /Spot1 [/Separation /Spot1 /DeviceGray 9 0 R] >>"}, {9, "<< >>"}});
    const auto summary = summary_of(inspect_file(bytes, {selection(ref(5), "page 1/cs")}));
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
TEST(IccBasedInspection, DocumentWideDeviceNScan) {
  const std::string nine = fmt::format("[/DeviceN [{}] /DeviceCMYK 9 0 R]", spot_names(9));
  const auto bytes =
      file_with({{12, fmt::format("<< /Resources << /ColorSpace << /A {0} /B {0} >> >> >>", nine)},
                 {3, fmt::format("[[[{}]]]", nine)},
                 {9, "<< >>"}},
                {{14, fmt::format("/ColorSpace {}", nine), "data"}});
  const auto summary = summary_of(inspect_file(bytes, std::vector<SelectedColorSpace>{}));
  std::vector<std::optional<PdfObjectId>> holders;
  for (const auto& finding : summary.invalid_devicen_components)
    holders.push_back(finding.object_id);
  EXPECT_EQ(holders, (std::vector<std::optional<PdfObjectId>>{PdfObjectId{3, 0}, PdfObjectId{12, 0},
                                                              PdfObjectId{14, 0}}));
  EXPECT_EQ(summary.invalid_devicen_colorants.size(), 3u);
}

std::string separation(std::string_view alternate, std::string_view tint) {
  return fmt::format("[/Separation /Spot1 {} {}]", alternate, tint);
}

TEST(IccBasedInspection, SeparationConsistency) {
  struct Case {
    const char* name;
    std::vector<std::string> spaces;  // objects 20, 21, ... each selected in turn
    std::size_t findings;
  };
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
    Objects objects = {{10, "<< /FunctionType 2 /Domain [0 1] /C1 [1 0 0 0] /N 1 >>"}};
    std::vector<SelectedColorSpace> selections;
    for (std::size_t i = 0; i < c.spaces.size(); ++i) {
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

TEST(IccBasedInspection, SeparationNamesAndRepeatedSelections) {
  const auto bytes = file_with({{20, "[/Separation /Spot#20One /DeviceCMYK 10 0 R]"},
                                {21, "[/Separation /Spot#20One /DeviceRGB 10 0 R]"},
                                {10, "<< /FunctionType 2 >>"}});
  // Content made the second selection three times.
  const auto summary = summary_of(
      inspect_file(bytes, {selection(ref(20), "page 1/cs"), selection(ref(21), "page 1/CS", 3)}));
  EXPECT_EQ(texts(summary.inconsistent_separations),
            Texts(3, "Separation /Spot One has inconsistent alternate space or tint transform"));
  EXPECT_EQ(summary.inconsistent_separations[0].object_id, std::nullopt);
}

// A tint transform that must be compared and cannot be decoded ends the validation: a size limit
// as the safety limit it is, any other failure as an unexpected object.
TEST(IccBasedInspection, SeparationStreamsThatCannotBeDecoded) {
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
    limits.max_decoded_stream_size = 1024;
    const auto run = inspect_file(
        bytes, {selection(ref(20), "page 1/cs"), selection(ref(21), "page 2/cs")}, limits);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().kind(), c.kind);
    EXPECT_EQ(run.result.error().is_safety_limit(), c.kind == PdfError::Kind::ContentDecodeLimit);
    if (c.kind == PdfError::Kind::UnexpectedObject) {
      EXPECT_EQ(std::get<PdfError::UnexpectedObject>(run.result.error().fields()).what,
                "could not decode Separation stream");
    }
  }
}

// Two tint transforms built as 40 levels of functions that each refer twice to the level below:
// walking and comparing them visits each level once, not 2^40 times.
TEST(IccBasedInspection, SeparationWalksOfSharedLevelsStayLinear) {
  for (const bool differ : {false, true}) {
    SCOPED_TRACE(differ ? "differing leaves" : "equal leaves");
    Objects objects;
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
    EXPECT_EQ(summary.inconsistent_separations.size(), differ ? 1u : 0u);
  }
}

// A reference cycle on the path being walked still ends with the depth error, under the default
// and under lifted limits.
TEST(IccBasedInspection, SeparationCyclesEndWithTheDepthError) {
  struct Case {
    const char* name;
    Objects objects;
  };
  const Case cases[] = {
      {"walk", {{20, separation("/DeviceCMYK", "10 0 R")}, {10, "<< /Next 10 0 R >>"}}},
      {"cycle through two objects",
       {{20, separation("/DeviceCMYK", "[10 0 R]")},
        {10, "<< /Next 11 0 R >>"},
        {11, "[0 10 0 R]"}}},
  };
  for (const auto& c : cases) {
    for (const auto& [limits, kind] :
         {std::pair{SafetyLimits{}, PdfError::Kind::ReferenceDepth},
          std::pair{unlimited_limits(), PdfError::Kind::BoundExceeded}}) {
      SCOPED_TRACE(c.name);
      const auto run =
          inspect_file(file_with(c.objects), {selection(ref(20), "page 1/cs")}, limits);
      ASSERT_FALSE(run.result);
      EXPECT_EQ(run.result.error().kind(), kind);
    }
  }
}

// From a page's content through content execution: the contexts that the executor records reach
// the summary.
TEST(IccBasedInspection, AfterContentExecution) {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3,
             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /ColorSpace << /CS0 "
             "[/ICCBased 6 0 R] "
             "/CS1 [/Indexed /DeviceCMYK 1 <0000000000000000>] >> >> >>");
  pdf.stream(4, "", "/CS0 cs 0 0 1 sc 0 0 1 1 re f /CS1 CS 1 0 0 rg 0 0 1 1 re B");
  pdf.stream(6, "/N 1", icc_profile("mntr", "RGB ", 2, 0));
  pdf.finish_with_table("/Root 1 0 R");
  auto loaded = testing::load_fixture(pdf.bytes());
  ASSERT_TRUE(loaded);
  content_support::DecodedContentCache cache;
  const auto content = content_support::execute_content(
      loaded->document, {PageEntry::indirect({3, 0})}, cache, {}, SafetyLimits{});
  ASSERT_TRUE(content) << content.error().message();
  const auto summary = icc_based::inspect(loaded->document, *content, SafetyLimits{});
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->device_rgb_context, "page 1/DefaultRGB");
  EXPECT_EQ(summary->device_cmyk_context, "page 1/CS/alternate or base");
  EXPECT_EQ(summary->device_gray_context, std::nullopt);
  EXPECT_EQ(texts(summary->component_failures),
            Texts{R"(ICCBased profile has /N Some(1) and data colour space "RGB ")"});
}

}  // namespace
}  // namespace vorn
