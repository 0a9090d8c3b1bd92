// Whole files whose content relies on resources it does not carry, or shows text in a font the
// file does not hold, beside controls that differ only in that: the rules on inherited resources
// and font embedding they fail under every profile.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/validation_profile.hpp"
#include "engine/profiles.hpp"
#include "engine/validation.hpp"

#include "pdf_builder.hpp"

namespace vorn {
namespace {

using P = ValidationProfile;
using Object = fixtures::FixtureObject;

constexpr P kProfiles[] = {P::PdfA1b, P::PdfA1a, P::PdfA2b, P::PdfA2a, P::PdfA2u,
                           P::PdfA3b, P::PdfA3a, P::PdfA3u, P::PdfUa1};

// One page (3) whose content (4) is `content`, with the page entries `page` and the objects
// `objects` (10 on).
struct ScopeFile {
  std::string content;
  std::string page;
  std::vector<Object> objects;
};

std::string build(const ScopeFile& file) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en) >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R " +
                    file.page + " >>");
  pdf.stream(4, "", file.content);
  pdf.objects(file.objects);
  pdf.finish_with_table("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                        "<00112233445566778899AABBCCDDEEFF>]");
  return pdf.bytes();
}

// The rules of interest that the file fails under `profile`, without their family, with the
// message of each.
std::map<std::string, std::string> failed(const ScopeFile& file, P profile) {
  static const std::set<std::string, std::less<>> kTopics = {"CONTENT-RESOURCES-001",
                                                             "FONT-EMBEDDING-001"};
  const auto report = validation::validate_bytes_with_mode(build(file), profile, SafetyLimits{},
                                                           ValidationMode::Exhaustive);
  EXPECT_TRUE(report) << report.error().message();
  std::map<std::string, std::string> out;
  if (!report) return out;
  for (const auto& failure : report->failures) {
    const std::string_view id = failure.rule_id;
    const auto topic = std::string(id.substr(id.find('-') + 1));
    if (kTopics.contains(topic)) out.emplace(topic, failure.message);
  }
  return out;
}

constexpr const char* kForm = "/Type /XObject /Subtype /Form /BBox [0 0 1 1]";
constexpr const char* kTiling =
    "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1";
constexpr const char* kText = "BT /F0 1 Tf (a) Tj ET";
constexpr const char* kUndefinedText = "BT /F9 12 Tf (abc) Tj ET";
// Helvetica (14), not embedded; a Type 3 font (12, its glyph 13), which needs no embedding.
const Object kHelvetica = {14, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
const std::vector<Object> kType3 = {
    {12, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
         "/CharProcs << /a 13 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
         "/LastChar 97 /Widths [1] >>"},
    {13, "", "1 0 d0"}};
const std::string kHelveticaF0 = "/Font << /F0 14 0 R >>";

// The page paints the form A (10) holding `a_resources`, which paints `a_content`; B (11) is a
// form whose dictionary adds `b_entries` and shows `b_content`, and P (15) a tiling pattern whose
// dictionary adds `p_entries` and shows `kText`. Helvetica and the Type 3 font are there too.
ScopeFile painted_from_a_form(const std::string& a_resources, const std::string& a_content,
                              const std::string& b_entries, const std::string& b_content,
                              const std::string& p_entries = "") {
  std::vector<Object> objects = {
      {10, fmt::format("{} /Resources << {} >>", kForm, a_resources), a_content},
      {11, fmt::format("{} {}", kForm, b_entries), b_content},
      {15, fmt::format("{} {}", kTiling, p_entries), kText},
      kHelvetica};
  objects.insert(objects.end(), kType3.begin(), kType3.end());
  return {"/A Do", "/Resources << /XObject << /A 10 0 R >> >>", std::move(objects)};
}

// The page holds `resources` and shows `content`; Helvetica and the Type 3 font are there too.
ScopeFile on_the_page(const std::string& content, const std::string& resources,
                      std::vector<Object> objects = {}) {
  objects.push_back(kHelvetica);
  objects.insert(objects.end(), kType3.begin(), kType3.end());
  return {content, "/Resources << " + resources + " >>", std::move(objects)};
}

// Whether a file fails the rule on inherited resources (under PDF/A-2 and PDF/A-3, the only
// profiles that have it) and the rule on font embedding (under every profile).
struct Verdict {
  bool resources;
  bool embedding;
};

struct Row {
  const char* name;
  ScopeFile fixture;
  Verdict fixture_fails;
  ScopeFile control;
  Verdict control_fails;
  // The fixture's messages of the two rules under PDF/A-2b, where they are checked.
  std::string resources_message = "";
  std::string embedding_message = "";
};

TEST(ResourceScope, FilesFailWhatTheirContentReliesOnAndTheirControlsDoNot) {
  const std::string paint_b = "/XObject << /I 11 0 R >>";
  const std::string own_helvetica = "/Resources << " + kHelveticaF0 + " >>";
  const std::string type3_f0 = "/Font << /F0 12 0 R >>";
  const std::string type3_f9 = "/Font << /F9 12 0 R >>";
  const std::string paint_pattern = "/Pattern cs /P scn 0 0 1 1 re f";
  const Row rows[] = {
      {"a form without resources painted from a form that holds an unembedded font",
       painted_from_a_form(kHelveticaF0 + paint_b, "/I Do", "", kText), {true, true},
       painted_from_a_form(kHelveticaF0 + paint_b, "/I Do", own_helvetica, kText), {false, true},
       "page 1/XObject /A/XObject /I refers to resources inherited from the content that paints "
       "it: /F0",
       "font program is not embedded for font object 14 0"},
      {"the same form painted from the page",
       on_the_page("/I Do", kHelveticaF0 + paint_b, {{11, kForm, kText}}), {true, true},
       on_the_page("/I Do", kHelveticaF0 + paint_b,
                   {{11, fmt::format("{} {}", kForm, own_helvetica), kText}}),
       {false, true}, "page 1/XObject /I refers to resources inherited from its page: /F0"},
      {"a form without resources painted from a form that holds a Type 3 font",
       painted_from_a_form(type3_f0 + paint_b, "/I Do", "", kText), {true, false},
       painted_from_a_form(type3_f0 + paint_b, "/I Do", "/Resources << " + type3_f0 + " >>",
                           kText),
       {false, false}},
      {"a tiling pattern without resources painted from a form",
       painted_from_a_form(kHelveticaF0 + " /Pattern << /P 15 0 R >>", paint_pattern, "", ""),
       {true, true},
       painted_from_a_form(kHelveticaF0 + " /Pattern << /P 15 0 R >>", paint_pattern, "", "",
                           own_helvetica),
       {false, true},
       "page 1/XObject /A/Pattern /P refers to resources inherited from the content that paints "
       "it: /F0"},
      {"text in a font that no resource dictionary defines", on_the_page(kUndefinedText, ""),
       {false, true}, on_the_page(kUndefinedText, type3_f9), {false, false}, "",
       "font program is not embedded for page 1/Font /F9, which no resource dictionary in scope "
       "defines"},
      {"text in a font that only the form painting the stream holds",
       painted_from_a_form(type3_f9 + paint_b, "/I Do", "/Resources << >>", kUndefinedText),
       {false, true},
       painted_from_a_form(type3_f9 + paint_b, "/I Do", "/Resources << " + type3_f9 + " >>",
                           kUndefinedText),
       {false, false}, "",
       "font program is not embedded for page 1/XObject /A/XObject /I/Font /F9, which no "
       "resource dictionary in scope defines"},
      {"a /Font entry that is not a dictionary",
       on_the_page(kUndefinedText, "/Font 16 0 R", {{16, "[1 2]"}}), {false, true},
       on_the_page(kUndefinedText, type3_f9), {false, false}},
      {"a font entry that is not a dictionary",
       on_the_page(kUndefinedText, "/Font << /F9 16 0 R >>", {{16, "5"}}), {false, true},
       on_the_page(kUndefinedText, type3_f9), {false, false}, "",
       "font program is not embedded for page 1/Font /F9, which is not a font dictionary"},
      {"invisible text in a font that no resource dictionary defines",
       on_the_page("3 Tr " + std::string(kUndefinedText), ""), {false, false},
       on_the_page("3 Tr " + std::string(kUndefinedText), type3_f9), {false, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto profile : kProfiles) {
      SCOPED_TRACE(static_cast<int>(profile));
      const bool has_resources_rule = is_pdfa_2_or_3(profile);
      for (const auto& [file, verdict] : {std::pair{&row.fixture, row.fixture_fails},
                                          std::pair{&row.control, row.control_fails}}) {
        const auto fails = failed(*file, profile);
        EXPECT_EQ(fails.contains("CONTENT-RESOURCES-001"), verdict.resources && has_resources_rule);
        EXPECT_EQ(fails.contains("FONT-EMBEDDING-001"), verdict.embedding);
      }
      if (profile != P::PdfA2b) continue;
      const auto fails = failed(row.fixture, profile);
      if (!row.resources_message.empty()) {
        EXPECT_EQ(fails.at("CONTENT-RESOURCES-001"), row.resources_message);
      }
      if (!row.embedding_message.empty()) {
        EXPECT_EQ(fails.at("FONT-EMBEDDING-001"), row.embedding_message);
      }
    }
  }
}

}  // namespace
}  // namespace vorn
