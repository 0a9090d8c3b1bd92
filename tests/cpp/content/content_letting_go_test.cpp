#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content/content_executor.hpp"
#include "content/graphics_state.hpp"
#include "document/load.hpp"
#include "engine/json.hpp"
#include "engine/staged_run.hpp"
#include "engine/validation.hpp"
#include "pdf_builder.hpp"

// Content execution lets go of what a page read once it is done, and reads it again when a later
// page meets it; the graphics inspection lets go of each page it judges. The report must be the one of a run whose
// content and graphics stages read a table that holds every object, whatever pages share.
// Under the sanitizer, an address kept past its page shows as a use after free.
namespace vorn {
namespace {

using validation::validate_bytes_with_mode;

// A page: its /Resources value, its content, and its /Annots value (none when empty).
struct PageSpec {
  std::string resources;
  std::string content;
  std::string annots = "";
};

// Objects 1 (catalog), 2 (page tree, with `pages_entries`), the `shared` objects as numbered,
// then each page at 100 + 2i with its content stream at 101 + 2i; `kids` lists the pages in
// page-tree order by their index in `pages` (a page may come twice).
struct LettingGoFile {
  const char* name;
  std::vector<std::pair<int, std::string>> shared;
  std::vector<PageSpec> pages;
  std::vector<int> kids;
  std::string pages_entries = "";
};

// Page groups in turn: a transparency group with a blending space, one without, and another
// kind of group.
constexpr std::string_view kGroups[] = {"<< /S /Transparency /CS /DeviceRGB >>",
                                        "<< /S /Transparency >>", "<< /S /Other >>"};

std::string build(const LettingGoFile& file) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (const int kid : file.kids) kids += fmt::format("{} 0 R ", 100 + 2 * kid);
  pdf.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} {} >>", kids, file.kids.size(),
                            file.pages_entries));
  for (const auto& [number, body] : file.shared) {
    if (body.starts_with("stream:")) {
      const auto split = body.find('|');
      pdf.stream(number, body.substr(7, split - 7), body.substr(split + 1));
    } else {
      pdf.object(number, body);
    }
  }
  for (std::size_t i = 0; i < file.pages.size(); ++i) {
    const auto& page = file.pages[i];
    const int number = 100 + 2 * static_cast<int>(i);
    const auto resources = page.resources.empty() ? "" : "/Resources " + page.resources;
    const auto annots = page.annots.empty() ? "" : "/Annots " + page.annots;
    pdf.object(number, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] {} {} "
                                   "/Group {} /Contents {} 0 R >>",
                                   resources, annots, kGroups[i % 3], number + 1));
    pdf.stream(number + 1, "", page.content);
  }
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

// An ICC profile stream's head is enough here: both runs judge the same bytes.
constexpr std::string_view kProfile = "stream:/N 3|icc-profile-bytes";
constexpr std::string_view kOtherProfile = "stream:/N 3|other-profile-bytes";

// Direct resources of one page: colour spaces by name (one an ICC-based space, one a name that
// leads straight to a stream), a direct and an indirect ExtGState, a form and a pattern.
std::string own_resources(int page) {
  return fmt::format(
      "<< /ColorSpace << /CS0 [/ICCBased 10 0 R] /CS1 {} 0 R /Shared 12 0 R >> "
      "/ExtGState << /GD << /CA 0.5 >> /GI 13 0 R >> /XObject << /Fm0 14 0 R >> "
      "/Pattern << /P0 15 0 R >> /Font << /F1 16 0 R >> >>",
      page % 2 == 0 ? 10 : 11);
}

constexpr std::string_view kContent =
    "/CS0 cs 0.1 0.2 0.3 sc /CS1 CS 1 0 0 SC /Shared cs /GD gs /GI gs 0 0 10 10 re f "
    "/Pattern cs /P0 scn 0 0 5 5 re f /Fm0 Do BT /F1 12 Tf (Hi) Tj ET";

// What several pages share: profiles, an indirect colour space, an ExtGState, a form with its own
// direct resources, a tiling pattern without resources (it inherits) and a font.
std::vector<std::pair<int, std::string>> shared_objects() {
  return {
      {10, std::string(kProfile)},
      {11, std::string(kOtherProfile)},
      {12, "[/ICCBased 10 0 R]"},
      {13, "<< /Type /ExtGState /OP true /OPM 1 >>"},
      {14, "stream:/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ColorSpace "
           "<< /FC [/ICCBased 11 0 R] >> /ExtGState << /FG << /op true >> >> >>|"
           "/FC cs 0.5 0.5 0.5 sc /FG gs 0 0 1 1 re f /CS0 CS 0 0 0 SC"},
      {15, "stream:/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
           "/YStep 4|/CS0 cs 1 1 1 sc 0 0 2 2 re f"},
      {16, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {17, own_resources(0)},
      {18, "[19 0 R 20 0 R]"},
      {19, "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /F 4 /AP << /N 21 0 R >> >>"},
      {20, "<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /F 4 /AP 22 0 R >>"},
      {21, "stream:/Type /XObject /Subtype /Form /BBox [0 0 5 5]|/DeviceRGB cs 1 0 0 sc "
           "0 0 5 5 re f"},
      {22, "<< /N << /On 21 0 R /Off 23 0 R >> >>"},
      {23, "stream:/Type /XObject /Subtype /Form /BBox [0 0 5 5]|0 g 0 0 5 5 re f"},
  };
}

std::vector<LettingGoFile> letting_go_files() {
  std::vector<LettingGoFile> files;
  // Pages with resources of their own.
  {
    LettingGoFile file{"OwnResources", shared_objects(), {}, {}};
    for (int page = 0; page < 6; ++page) {
      file.pages.push_back({own_resources(page), std::string(kContent)});
      file.kids.push_back(page);
    }
    files.push_back(std::move(file));
  }
  // Pages that share indirect resources, and a form and a pattern that each page paints.
  {
    LettingGoFile file{"SharedResources", shared_objects(), {}, {}};
    for (int page = 0; page < 4; ++page) {
      file.pages.push_back({"17 0 R", std::string(kContent)});
      file.kids.push_back(page);
    }
    files.push_back(std::move(file));
  }
  // Pages met again after others, alternating shared and own resources, sharing an /Annots
  // array: each comes back read again.
  {
    LettingGoFile file{"PagesMetAgain", shared_objects(), {}, {0, 1, 0, 2, 1, 0, 2, 2}};
    file.pages.push_back({"17 0 R", std::string(kContent), "18 0 R"});
    file.pages.push_back({own_resources(1), std::string(kContent), "18 0 R"});
    file.pages.push_back({own_resources(2), std::string(kContent), "[19 0 R]"});
    files.push_back(std::move(file));
  }
  // Pages that inherit the resources of the page tree, and a page of its own among them.
  {
    LettingGoFile file{"InheritedResources", shared_objects(), {}, {0, 1, 2, 1, 0},
                       "/Resources " + own_resources(1)};
    file.pages.push_back({"", std::string(kContent)});
    file.pages.push_back({"", std::string(kContent), "18 0 R"});
    file.pages.push_back({own_resources(0), std::string(kContent)});
    files.push_back(std::move(file));
  }
  // Pages of their own resources that show text in a Type 3 font whose glyph shows itself: the
  // cycle is cut, and its run, kept by the addresses of its resources, is met on later pages
  // (nothing is let go from then on).
  {
    LettingGoFile file{"GlyphCycle", shared_objects(), {}, {}};
    file.shared.push_back({30, "stream:|1000 0 d0 BT /T3 1 Tf (a) Tj ET /CS0 cs 0 0 1 1 re f"});
    file.shared.push_back(
        {31, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 "
             "0] /CharProcs << /a 30 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
             "/LastChar 97 /Widths [1000] /Resources << /Font << /T3 31 0 R >> >> >>"});
    for (int page = 0; page < 3; ++page) {
      auto resources = own_resources(page);
      resources.insert(resources.size() - 2, "/Font << /T3 31 0 R >> ");
      file.pages.push_back({resources, "BT /T3 12 Tf (aa) Tj ET " + std::string(kContent)});
    }
    file.kids = {0, 1, 2, 0, 1, 2};
    files.push_back(std::move(file));
  }
  return files;
}

class ContentLettingGo : public ::testing::TestWithParam<LettingGoFile> {};

TEST_P(ContentLettingGo, ReportsWhatARunOverATableThatHoldsEverythingReports) {
  const auto bytes = build(GetParam());
  // The standard run, noting what its content stage read again.
  std::uint64_t reads_again = 0;
  auto letting_go = inspection::Inspectors::standard();
  letting_go.content = [&](const platform::ReaderDocument& document, auto&&... rest) {
    const auto before = document.objects().reads_again();
    auto summary = content_support::execute_content(document, rest...);
    reads_again += document.objects().reads_again() - before;
    return summary;
  };
  // The same, its content stage run over a table loaded whole, which lets go of nothing.
  const auto whole = [&] {
    auto options = model::strict_load_options(SafetyLimits{});
    options.view_input = true;
    return platform::ReaderDocument::load(bytes, options);
  }();
  ASSERT_TRUE(whole);
  auto holding = inspection::Inspectors::standard();
  holding.content = [&](const platform::ReaderDocument&, auto&&... rest) {
    return content_support::execute_content(*whole, rest...);
  };
  holding.graphics = [&](const platform::ReaderDocument&, auto&&... rest) {
    return graphics::inspect(*whole, rest...);
  };
  for (const auto profile : {ValidationProfile::PdfA2b, ValidationProfile::PdfUa1}) {
    SCOPED_TRACE(static_cast<int>(profile));
    const auto report = validate_bytes_with_mode(bytes, profile, SafetyLimits{},
                                                 ValidationMode::Exhaustive, {&letting_go, 0});
    ASSERT_TRUE(report) << report.error().message();
    const auto held = validate_bytes_with_mode(bytes, profile, SafetyLimits{},
                                               ValidationMode::Exhaustive, {&holding, 0});
    ASSERT_TRUE(held) << held.error().message();
    EXPECT_EQ(json_text(*report), json_text(*held));
  }
  // The letting go was exercised: the content stage read objects again.
  EXPECT_GT(reads_again, 0U);
  EXPECT_EQ(whole->objects().reads_again(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Files, ContentLettingGo, ::testing::ValuesIn(letting_go_files()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vorn
