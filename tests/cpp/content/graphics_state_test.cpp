/*
 * Tests graphics::inspect, which turns a document and the summary of its executed content into
 * lists of graphics-state rule failures: transfer functions, soft masks, blend modes, alpha,
 * rendering intents, halftones and transparency groups. Most tests describe a small file as a
 * GraphicsFile, build it with PdfBuilder, load it, run its pages through
 * content_support::execute_content and inspect the result. findings flattens a summary into "list:
 * description @object" strings, which are compared with expected vectors whose order follows the
 * summary's fields. The HandFilledSummary tests fill a ContentExecutionSummary by hand over a
 * loaded file, and the last test follows one finding into a full validation report.
 */
#include "content/graphics_state.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../document/inspection_fixture.hpp"
#include "../engine/validation_fixture.hpp"
#include "content/content_executor.hpp"
#include "engine/validation.hpp"
#include "pdf_builder.hpp"

namespace vorn {
namespace {

using fixtures::PdfBuilder;
using platform::PdfObject;

// A catalog (1), the page tree (2) and one page per entry of `pages` (objects 3, 4, ...), each
// page with its own content stream (objects 100, 101, ...) and the page entries given; then
// `objects` as they stand, a body starting with "stream:" written as a stream whose data follows
// (dictionary entries before the first '|', data after it).
struct GraphicsFile {
  // The text of a page's content stream and the extra entries of its page dictionary; by default
  // the page has an empty resource dictionary.
  struct Page {
    std::string content;
    std::string entries = "/Resources << >>";
  };
  std::vector<Page> pages;
  // Numbered by the caller; the tests use 10 and up, apart from the catalog (1), the page tree
  // (2), the pages (from 3) and the content streams (from 100).
  std::vector<std::pair<int, std::string>> objects = {};
};

std::string build(const GraphicsFile& file) {
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // For two pages this gives "3 0 R 4 0 R ", and the trailing space sits harmlessly inside the
  // array.
  for (std::size_t i = 0; i < file.pages.size(); ++i) kids += fmt::format("{} 0 R ", 3 + i);
  pdf.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, file.pages.size()));
  for (std::size_t i = 0; i < file.pages.size(); ++i) {
    const int number = static_cast<int>(3 + i);
    // Page i is object 3 + i and its content is object 100 + i, so the second page is object 4
    // with /Contents 101 0 R.
    pdf.object(number, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R {} >>", 100 + i,
                                   file.pages[i].entries));
    // The content stream gets no dictionary entries of its own.
    pdf.stream(static_cast<int>(100 + i), "", file.pages[i].content);
  }
  for (const auto& [number, body] : file.objects) {
    // A body such as "stream:/HalftoneType 6|\xff" gives the entries "/HalftoneType 6" (from just
    // after the 7-character prefix up to the bar) and the data "\xff".
    if (body.starts_with("stream:")) {
      const auto bar = body.find('|');
      pdf.stream(number, body.substr(7, bar - 7), body.substr(bar + 1));
    } else {
      pdf.object(number, body);
    }
  }
  // Ends the file with a cross-reference table and a trailer whose /Root is the catalog.
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

// Mirrors the numbering of build: page i is the indirect reference 3 + i, generation 0, so the ids
// match the page objects written.
std::vector<PageEntry> page_list(std::size_t count) {
  std::vector<PageEntry> pages;
  for (std::size_t i = 0; i < count; ++i)
    pages.push_back(PageEntry::indirect({static_cast<std::uint32_t>(3 + i), 0}));
  return pages;
}

// Every finding as "list: description @object" ("@-" without an object id), lists in the
// summary's field order.
std::vector<std::string> findings(const GraphicsSummary& summary) {
  // The order of this table fixes the order of the findings, which every expected vector depends
  // on.
  const std::pair<const char*, const std::vector<RuleFailure>*> lists[] = {
      {"transfer_functions", &summary.transfer_functions},
      {"transfer_functions_2", &summary.transfer_functions_2},
      {"rendering_intents", &summary.rendering_intents},
      {"extgstate_soft_masks", &summary.extgstate_soft_masks},
      {"xobject_soft_masks", &summary.xobject_soft_masks},
      {"transparency_groups", &summary.transparency_groups},
      {"transparency_groups_missing_cs", &summary.transparency_groups_missing_cs},
      {"pages_with_transparency_missing_cs", &summary.pages_with_transparency_missing_cs},
      {"blend_modes", &summary.blend_modes},
      {"blend_modes_pdfa2", &summary.blend_modes_pdfa2},
      {"stroke_alpha", &summary.stroke_alpha},
      {"fill_alpha", &summary.fill_alpha},
      {"extgstate_htp", &summary.extgstate_htp},
      {"halftone_types", &summary.halftone_types},
      {"halftone_names", &summary.halftone_names},
      {"halftone_transfer_functions", &summary.halftone_transfer_functions},
  };
  std::vector<std::string> out;
  for (const auto& [name, list] : lists) {
    for (const auto& failure : *list) {
      out.push_back(
          fmt::format("{}: {} @{}", name, failure.description,
                      failure.object_id ? std::to_string(failure.object_id->object_number) : "-"));
    }
  }
  return out;
}

// Executes the file's pages and inspects what they used.
PdfResult<GraphicsSummary> inspect_file(const GraphicsFile& file, const SafetyLimits& limits = {}) {
  const auto bytes = build(file);
  auto loaded = testing::load_fixture(bytes, limits);
  // EXPECT rather than ASSERT lets a helper that returns a value record the failure and still hand
  // an error back to the caller.
  EXPECT_TRUE(loaded);
  if (!loaded) return std::unexpected(PdfError::unexpected_object("fixture"));
  const auto pages = page_list(file.pages.size());
  // A fresh cache per call, so decoded content never carries over from one file to the next.
  content_support::DecodedContentCache cache;
  // The empty braces take the default execution options; the file's byte length goes along with
  // the limits.
  const auto content = content_support::execute_content(loaded->document, pages, cache, {}, limits,
                                                        bytes.size());
  EXPECT_TRUE(content) << (content ? "" : content.error().message());
  if (!content) return std::unexpected(content.error());
  // Inspection uses the same page list that was executed, so page numbers in the content summary
  // line up with page ids.
  return graphics::inspect(loaded->document, *content, pages, limits);
}

std::vector<std::string> findings_of(const GraphicsFile& file) {
  const auto summary = inspect_file(file);
  EXPECT_TRUE(summary) << (summary ? "" : summary.error().message());
  // A failed inspection yields the single entry "error", so the comparison with the expected
  // findings fails visibly rather than matching an empty list.
  return summary ? findings(*summary) : std::vector<std::string>{"error"};
}

using Expected = std::vector<std::string>;

// One page that selects the ExtGState object 10 (`extgstate`) once; `extra` are more objects.
GraphicsFile one_extgstate(const std::string& extgstate,
                           std::vector<std::pair<int, std::string>> extra = {}) {
  // The page's content "/G gs" selects resource G, which refers to object 10, and the given
  // entries are wrapped in << >> to make that object.
  GraphicsFile file{{{"/G gs", "/Resources << /ExtGState << /G 10 0 R >> >>"}},
                    {{10, "<< " + extgstate + " >>"}}};
  // Extra objects are written after object 10, in the order given.
  for (auto& object : extra) file.objects.push_back(std::move(object));
  return file;
}

// One row of a table over the ExtGState of `one_extgstate`.
struct ExtGStateCase {
  const char* name;
  std::string extgstate;
  std::vector<std::pair<int, std::string>> extra;
  Expected expected;
};

template <std::size_t N>
void expect_extgstate_cases(const ExtGStateCase (&cases)[N]) {
  for (const auto& c : cases) {
    // The row's name is streamed with the failure so that a broken row can be told apart from the
    // others.
    EXPECT_EQ(findings_of(one_extgstate(c.extgstate, c.extra)), c.expected) << c.name;
  }
}

// The single page is object 3; this finding is expected whenever that page uses transparency and
// has no group with a /CS.
const char* const kMissingCs =
    "pages_with_transparency_missing_cs: page contains transparency without a /Group /CS "
    "blending colour space @3";

TEST(GraphicsState, UsedExtGStateEntries) {
  // A type 2 function, used as a non-default value for /TR2 and as the soft mask's /G.
  const std::string function = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
  // Per the rows: /Default, /None, null and dangling references raise nothing, and neither do
  // /Compatible or an array for /BM; /TR is reported even as /Identity.
  const ExtGStateCase cases[] = {
      {"tr2 default", "/TR2 /Default", {}, {}},
      {"tr2 function",
       "/TR2 11 0 R",
       {{11, function}},
       {"transfer_functions_2: used ExtGState dictionary has /TR2 other than /Default @10"}},
      {"tr2 dangling", "/TR2 99 0 R", {}, {}},
      {"tr identity",
       "/TR /Identity",
       {},
       {"transfer_functions: used ExtGState dictionary contains /TR @10"}},
      {"tr null", "/TR null", {}, {}},
      {"smask none", "/SMask /None", {}, {}},
      {"smask null", "/SMask null", {}, {}},
      {"smask dictionary",
       "/SMask << /S /Luminosity /G 11 0 R >>",
       {{11, function}},
       {"extgstate_soft_masks: used ExtGState dictionary has /SMask other than /None @10",
        kMissingCs}},
      {"bm multiply",
       "/BM /Multiply",
       {},
       {kMissingCs,
        "blend_modes: used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed set "
        "@10"}},
      {"bm unknown",
       "/BM /Foo",
       {},
       {kMissingCs,
        "blend_modes: used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set @10",
        "blend_modes_pdfa2: used ExtGState dictionary has unsupported blend mode /Foo @10"}},
      {"bm compatible", "/BM /Compatible", {}, {}},
      {"bm array", "/BM [/Multiply]", {}, {}},
      {"alpha one", "/CA 1 /ca 1.0", {}, {}},
      // Transparency for content execution, which compares with 1 exactly, but not here.
      {"alpha within 1e-6", "/CA 0.9999995", {}, {kMissingCs}},
      {"stroke alpha half",
       "/CA 0.5",
       {},
       {kMissingCs,
        "stroke_alpha: used ExtGState dictionary has stroke alpha 0.5 instead of 1 @10"}},
      {"fill alpha two",
       "/ca 2",
       {},
       {"fill_alpha: used ExtGState dictionary has fill alpha 2 instead of 1 @10"}},
      {"alpha shortest text",
       "/CA 0.3 /ca 0.99",
       {},
       {kMissingCs, "stroke_alpha: used ExtGState dictionary has stroke alpha 0.3 instead of 1 @10",
        "fill_alpha: used ExtGState dictionary has fill alpha 0.99 instead of 1 @10"}},
      {"alpha without exponent",
       "/CA 3000000001 /ca 11 0 R",
       {{11, "0.0000001"}},
       {kMissingCs,
        "stroke_alpha: used ExtGState dictionary has stroke alpha 3000000000 instead of 1 @10",
        "fill_alpha: used ExtGState dictionary has fill alpha 0.0000001 instead of 1 @10"}},
      {"alpha not a number", "/CA /One /ca 99 0 R", {}, {}},
      {"rendering intent",
       "/RI /Foo",
       {},
       {"rendering_intents: used ExtGState uses rendering intent /Foo @10"}},
      {"standard rendering intent", "/RI /Perceptual", {}, {}},
      // Used, and a dictionary object of the file: reported by both checks.
      {"htp",
       "/HTP [1 2]",
       {},
       {"extgstate_htp: a used ExtGState dictionary contains /HTP @10",
        "extgstate_htp: an ExtGState dictionary contains /HTP @10"}},
  };
  // The findings of each row also take in the document-wide scan, which is why the /HTP row
  // expects two findings.
  expect_extgstate_cases(cases);
}

TEST(GraphicsState, Halftones) {
  // A well-formed type 1 screen that raises nothing by itself; the rows add to it.
  const std::string screen = "/HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round";
  // In the type 5 row, component findings come out sorted by name (Black, Cyan, Spot1), all under
  // the ExtGState's id 10, and /Default with /TransferFunction /Identity raises nothing.
  const ExtGStateCase cases[] = {
      {"type 1", "/HT << " + screen + " >>", {}, {}},
      {"root transfer function",
       "/HT << " + screen + " /TransferFunction /Identity >>",
       {},
       {"halftone_transfer_functions: a root halftone has an invalid /TransferFunction entry @10"}},
      {"dangling transfer function", "/HT << " + screen + " /TransferFunction 99 0 R >>", {}, {}},
      {"type 5 components",
       "/HT 11 0 R",
       {{11, "<< /Type /Halftone /HalftoneType 5 /Cyan << " + screen +
                 " /TransferFunction /Identity >> /Spot1 << " + screen + " >> /Default << " +
                 screen + " /TransferFunction /Identity >> /Black 12 0 R /Magenta << " + screen +
                 " >> >>"},
        {12, "stream:/HalftoneType 6 /Width 1 /Height 1 /TransferFunction /Identity|\xff"}},
       {"halftone_transfer_functions: a /Black halftone has an invalid /TransferFunction entry @10",
        "halftone_transfer_functions: a /Cyan halftone has an invalid /TransferFunction entry @10",
        "halftone_transfer_functions: a /Spot1 halftone has an invalid /TransferFunction entry "
        "@10"}},
      // The halftone object is also met by the document scan, under its own id.
      {"type and name",
       "/HT 11 0 R",
       {{11, "<< /HalftoneType 6 /HalftoneName (x) /Width 1 /Height 1 >>"}},
       {"halftone_types: a halftone dictionary has /HalftoneType 6 instead of 1 or 5 @10",
        "halftone_types: a halftone dictionary has /HalftoneType 6 instead of 1 or 5 @11",
        "halftone_names: a halftone dictionary contains /HalftoneName @10",
        "halftone_names: a halftone dictionary contains /HalftoneName @11"}},
      // Unused dictionary objects: the scan reads /HalftoneType as written.
      {"scan of unused objects",
       "",
       {{11, "<< /HalftoneType 16 >>"},
        {12, "<< /HalftoneType 13 0 R /HalftoneName (y) >>"},
        {13, "6"},
        {14, "<< /HalftoneName (z) >>"},
        {15, "stream:/HalftoneType 6|\xff"},
        {16, "<< /Type /ExtGState /HTP 1 >>"}},
       {"extgstate_htp: an ExtGState dictionary contains /HTP @16",
        "halftone_types: a halftone dictionary has /HalftoneType 16 instead of 1 or 5 @11"}},
  };
  // The "scan of unused objects" row expects nothing from streams, or from objects whose
  // /HalftoneType is a reference or absent, even when they carry /HalftoneName.
  expect_extgstate_cases(cases);
}

// Each distinct ExtGState resource yields one finding, however many times it is selected.
TEST(GraphicsState, EachExtGStateResourceIsJudgedOnce) {
  std::string content;
  // Ten selections of G1 still give one finding for object 10.
  for (int i = 0; i < 10; ++i) content += "/G1 gs ";
  content += "/G2 gs /D gs";
  const GraphicsFile file{
      {{content, "/Resources << /ExtGState << /G1 10 0 R /G2 11 0 R /D << /TR /Identity >> >> >>"}},
      {{10, "<< /TR /Identity >>"}, {11, "<< /TR /Identity >>"}}};
  // D is a direct dictionary inside the resources, so its finding has no object id and prints
  // "@-".
  EXPECT_EQ(findings_of(file),
            (Expected{"transfer_functions: used ExtGState dictionary contains /TR @10",
                      "transfer_functions: used ExtGState dictionary contains /TR @11",
                      "transfer_functions: used ExtGState dictionary contains /TR @-"}));
}

// The page sets intent /Foo with ri, paints the image and the form, and draws an inline image
// whose /Intent is /Bar.
TEST(GraphicsState, InvokedXObjectsAndContentIntents) {
  const GraphicsFile file{
      {{"/Foo ri /Im Do /Fm Do BI /W 1 /H 1 /BPC 8 /CS /G /Intent /Bar ID \xff EI",
        "/Resources << /XObject << /Im 20 0 R /Fm 21 0 R >> >> /Group << /S /Transparency /CS "
        "/DeviceRGB >>"}},
      {{20,
        "stream:/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
        "/DeviceGray "
        "/Intent /Foo /SMask 22 0 R|\xff"},
       {21, "stream:/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>|"},
       {22,
        "stream:/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
        "/DeviceGray|\xff"}}};
  // The content intents come sorted by name (/Bar before /Foo). Only the page's group counts for
  // the missing-CS check: the page group has a /CS, so the form's group without one raises no
  // missing-CS finding.
  EXPECT_EQ(
      findings_of(file),
      (Expected{"rendering_intents: content in page 1/inline image uses rendering intent /Bar @-",
                "rendering_intents: content in page 1 uses rendering intent /Foo @-",
                "rendering_intents: invoked image uses rendering intent /Foo @20",
                "xobject_soft_masks: invoked XObject dictionary contains /SMask @20",
                "transparency_groups: invoked Form contains a transparency group @21",
                "transparency_groups: page contains a transparency group @3"}));
}

// The image 20 carries both a soft mask (22) and an explicit mask (23).
TEST(GraphicsState, MaskImagesOfAPaintedImage) {
  // The soft mask is an ordinary image use and its intent is judged; the explicit mask is not.
  const std::string image =
      "stream:/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
      "/ColorSpace /DeviceGray";
  const GraphicsFile file{{{"/Im Do",
                            "/Resources << /XObject << /Im 20 0 R >> >> /Group << /S /Transparency "
                            "/CS /DeviceGray >>"}},
                          {{20, image + " /SMask 22 0 R /Mask 23 0 R|\xff"},
                           {22, image + " /Intent /Soft|\xff"},
                           {23,
                            "stream:/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask "
                            "true /Intent /Hard|\xff"}}};
  // /Soft on the soft mask is reported, /Hard on the explicit mask is not, and no finding names
  // object 23.
  EXPECT_EQ(findings_of(file),
            (Expected{"rendering_intents: invoked image uses rendering intent /Soft @22",
                      "xobject_soft_masks: invoked XObject dictionary contains /SMask @20",
                      "transparency_groups: page contains a transparency group @3"}));
}

TEST(GraphicsState, PageGroupsAndTransparency) {
  struct Case {
    const char* name;
    std::string content;
    std::string group;
    Expected expected;
  };
  const std::string page_group = "transparency_groups: page contains a transparency group @3";
  const std::string fill_alpha =
      "fill_alpha: used ExtGState dictionary has fill alpha 0.5 instead of 1 @10";
  // A page group counts only with /S /Transparency, even when given by reference as object 11.
  // Fill alpha below 1 marks the page transparent.
  const Case cases[] = {
      {"transparent without group", "/G gs", "", {kMissingCs, fill_alpha}},
      {"transparent with group cs",
       "/G gs",
       "/Group << /S /Transparency /CS /DeviceRGB >>",
       {page_group, fill_alpha}},
      {"transparent with group without cs",
       "/G gs",
       "/Group << /S /Transparency >>",
       {page_group, kMissingCs, fill_alpha}},
      {"cs of a group of another kind",
       "/G gs",
       "/Group << /S /Other /CS /DeviceRGB >>",
       {kMissingCs, fill_alpha}},
      {"group without transparent content", "", "/Group 11 0 R", {page_group}},
      {"nothing", "", "", {}},
  };
  for (const auto& c : cases) {
    // Object 11 is written for every case but referred to only by the "group without transparent
    // content" case.
    const GraphicsFile file{
        {{c.content, "/Resources << /ExtGState << /G 10 0 R >> >> " + c.group}},
        {{10, "<< /ca 0.5 >>"}, {11, "<< /S /Transparency /CS /DeviceGray >>"}}};
    EXPECT_EQ(findings_of(file), c.expected) << c.name;
  }
}

// Summaries filled by hand over the objects of a small file: the roles of XObject uses, the page
// list and the order of the content's intents.
class HandFilledSummary : public ::testing::Test {
 protected:
  // A single page with empty content, plus objects that tests refer to by number: an image with an
  // intent (20), a form with a group (21), a dictionary with a group and an intent but no subtype
  // (22), a bare number (23) and the reference cycle 30 → 31 → 30.
  void SetUp() override {
    auto loaded = testing::load_fixture(build(
        {{{""}},
         {{20,
           "stream:/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
           "/Intent /Foo|\xff"},
          {21, "stream:/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>|"},
          {22, "<< /Group << /S /Transparency >> /RI /Foo >>"},
          {23, "42"},
          {30, "31 0 R"},
          {31, "30 0 R"}}}));
    ASSERT_TRUE(loaded);
    // Kept in an optional that SetUp fills, so the fixture exists before the document is loaded.
    document_.emplace(std::move(loaded->document));
  }

  // Makes a use keyed by the indirect id (number, 0) holding that object as found in the document;
  // find must succeed for the given number, and each kind is recorded on the use.
  XObjectUse use(std::uint32_t number, std::vector<XObjectUseKind> kinds) const {
    XObjectUse out{ResourceKey::indirect({number, 0}), *document_->find({number, 0})};
    for (const auto kind : kinds) out.record(kind);
    return out;
  }

  std::optional<platform::ReaderDocument> document_;
};

TEST_F(HandFilledSummary, XObjectRoles) {
  using K = XObjectUseKind;
  struct Case {
    const char* name;
    std::uint32_t object;
    std::vector<K> kinds;
    Expected expected;
  };
  const std::string image_intent =
      "rendering_intents: invoked image uses rendering intent /Foo @20";
  // Per the rows: an image's intent is judged when it is painted, a soft mask or an alternate, but
  // not as an explicit mask or an appearance. A form's group is judged when it is painted or used
  // as an explicit mask.
  const Case cases[] = {
      {"painted image", 20, {K::Painted}, {image_intent}},
      {"soft-mask image", 20, {K::SoftMask}, {image_intent}},
      {"alternate image", 20, {K::Alternate}, {image_intent}},
      {"explicit-mask image", 20, {K::ExplicitMask}, {}},
      {"appearance image", 20, {K::Appearance}, {}},
      {"painted form",
       21,
       {K::Painted},
       {"transparency_groups: invoked Form contains a transparency group @21"}},
      {"explicit-mask form",
       21,
       {K::ExplicitMask},
       {"transparency_groups: invoked Form contains a transparency group @21"}},
      // An appearance is judged as a form whatever its subtype; nothing without a subtype reads an
      // intent.
      {"appearance without subtype",
       22,
       {K::Appearance},
       {"transparency_groups: invoked Form contains a transparency group @22"}},
      {"painted without subtype", 22, {K::Painted}, {}},
      {"not a dictionary", 23, {K::Painted}, {}},
  };
  // With no pages, the page-group and missing-CS checks add nothing.
  const std::vector<PageEntry> no_pages;
  for (const auto& c : cases) {
    ContentExecutionSummary content;
    const auto recorded = use(c.object, c.kinds);
    // The map is keyed by the use's own key, as content execution would store it.
    content.xobjects.emplace(recorded.key, recorded);
    const auto summary = graphics::inspect(*document_, content, no_pages, {});
    ASSERT_TRUE(summary) << c.name;
    // No object of the file has /HTP or /HalftoneType: the document scan adds nothing.
    EXPECT_EQ(findings(*summary), c.expected) << c.name;
  }
}

TEST_F(HandFilledSummary, PagesKeepTheirNumbersAndIntentsTheirNameOrder) {
  ContentExecutionSummary content;
  // The intents are given Zeta first, yet the expected findings list Alpha first: findings follow
  // intent name order, not insertion order.
  content.invalid_rendering_intents = {{"Zeta", "page 2"}, {"Alpha", "page 1/XObject /X"}};
  // Page numbers count from 1. Page 2 is object 22, whose group has no /CS, so it gets both
  // findings at @22. Page 3 is direct and has no group, so it gets the missing-CS finding at @-.
  content.pages_with_transparency = {2, 3};
  platform::PdfDictionary direct_page;
  direct_page.set("Type", PdfObject::name("Page"));
  // Page 1 does not resolve; page 2 is the dictionary object 22; page 3 a direct dictionary.
  const std::vector<PageEntry> pages{PageEntry::indirect({99, 0}), PageEntry::indirect({22, 0}),
                                     PageEntry::direct(direct_page)};
  const auto summary = graphics::inspect(*document_, content, pages, {});
  ASSERT_TRUE(summary);
  EXPECT_EQ(
      findings(*summary),
      (Expected{"rendering_intents: content in page 1/XObject /X uses rendering intent /Alpha @-",
                "rendering_intents: content in page 2 uses rendering intent /Zeta @-",
                "transparency_groups: page contains a transparency group @22",
                "pages_with_transparency_missing_cs: page contains transparency without a /Group "
                "/CS blending "
                "colour space @22",
                "pages_with_transparency_missing_cs: page contains transparency without a /Group "
                "/CS blending "
                "colour space @-"}));
}

TEST_F(HandFilledSummary, ReferenceCyclesEndTheInspection) {
  const std::vector<PageEntry> no_pages;
  // Each key's value is a reference into the 30 → 31 → 30 cycle, so resolving it never reaches a
  // value.
  for (const char* key : {"CA", "TR2", "SMask", "BM", "RI", "Group", "HT"}) {
    platform::PdfDictionary extgstate;
    extgstate.set(key, PdfObject::reference({30, 0}));
    ContentExecutionSummary content;
    content.extgstates.push_back(
        ExtGStateUse{extgstate, ResourceKey::direct("page 1/ExtGState /G")});
    // /Group is read on an appearance XObject, which is judged as a form whatever its subtype.
    if (std::string_view(key) == "Group") {
      // A group is read on XObjects and pages, not on ExtGStates.
      content.extgstates.clear();
      XObjectUse appearance{ResourceKey::direct("x"), PdfObject::dictionary(extgstate)};
      appearance.record(XObjectUseKind::Appearance);
      content.xobjects.emplace(appearance.key, appearance);
    }
    // Default and unlimited limits must both end in a ReferenceCycle error.
    for (const auto& limits : {SafetyLimits{}, unlimited_limits()}) {
      const auto summary = graphics::inspect(*document_, content, no_pages, limits);
      ASSERT_FALSE(summary) << key;
      EXPECT_EQ(summary.error().kind(), PdfError::Kind::ReferenceCycle) << key;
    }
  }
}

// A reference chain that leads back into itself has no value: the error names the object met
// again.
TEST(GraphicsState, HalftoneComponentCycleEndsTheInspection) {
  const auto summary = inspect_file(
      one_extgstate("/HT << /HalftoneType 5 /Spot 30 0 R >>", {{30, "31 0 R"}, {31, "30 0 R"}}));
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().kind(), PdfError::Kind::ReferenceCycle);
  // Resolution starts at 30, goes through 31 and comes back to 30, so 30 is the object met again.
  EXPECT_EQ(std::get<PdfError::ReferenceCycle>(summary.error().fields()).object,
            (PdfObjectId{30, 0}));
}

TEST(GraphicsState, FindingsReachTheReport) {
  // A fixture file whose page content sets the rendering intent /Foo.
  const auto bytes = testing::identified_pdf({.descriptions = "", .content = "/Foo ri"});
  const auto report = validation::validate_bytes_with_mode(bytes, ValidationProfile::PdfA1b, {},
                                                           ValidationMode::Exhaustive);
  ASSERT_TRUE(report);
  std::vector<std::string> intents;
  for (const auto& failure : report->failures) {
    // Only messages of the rendering-intent rule are kept, so findings from other rules in the
    // same report do not disturb the comparison.
    if (failure.rule_id == "PDFA1B-RENDERING-INTENT-001") intents.push_back(failure.message);
  }
  // The report message is the bare description, without the list name or the object suffix that
  // findings adds.
  EXPECT_EQ(intents, (std::vector<std::string>{"content in page 1 uses rendering intent /Foo"}));
}

}  // namespace
}  // namespace vorn
