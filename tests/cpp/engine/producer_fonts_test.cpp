// Files that real producers wrote (tests/fixtures/producers, made by make_producer_fixtures.py
// from small sources): Ghostscript, LibreOffice and pdfLaTeX with pdfx embed their fonts the way
// the font rules ask, so none of those rules may fire on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/profiles.hpp"
#include "engine/validation.hpp"

namespace vorn::validation {
namespace {

bool is_font_rule(std::string_view rule_id) {
  const auto dash = rule_id.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view rule = rule_id.substr(dash + 1);
  constexpr std::array<std::string_view, 8> kFamilies = {
      "FONT-", "CID", "CMAP-", "TRUETYPE-", "TYPE0-", "TYPE1-", "NOTDEF-", "UNICODE-"};
  return std::ranges::any_of(kFamilies,
                             [&](std::string_view family) { return rule.starts_with(family); });
}

// The profiles a file is checked under: the one its name says; files that declare none under
// PDF/A-1b and -2b (tagged ones under PDF/A-2b and PDF/UA-1).
std::vector<ValidationProfile> profiles_for(std::string_view name) {
  if (name.find("pdfua") != std::string_view::npos) return {ValidationProfile::PdfUa1};
  if (name.find("a-1b") != std::string_view::npos || name.find("pdfa1") != std::string_view::npos)
    return {ValidationProfile::PdfA1b};
  if (name.find("a-2b") != std::string_view::npos || name.find("pdfa2") != std::string_view::npos)
    return {ValidationProfile::PdfA2b};
  if (name.find("pdfa3") != std::string_view::npos) return {ValidationProfile::PdfA3b};
  if (name.find("tagged") != std::string_view::npos)
    return {ValidationProfile::PdfA2b, ValidationProfile::PdfUa1};
  return {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b};
}

// What the producers really break, with the evidence in the file.
struct Exception {
  std::string_view file;
  std::string_view rule_id;
};
// LibreOffice embeds a Type 1 subset (BAAAAA+NimbusRomanRegular) whose descriptor has no
// /CharSet, which PDF/A-1 requires of Type 1 subsets.
constexpr std::array<Exception, 1> kProducerFaults = {
    Exception{"lo-type1-pdfa1b.pdf", "PDFA1B-TYPE1-SUBSET-CHARSET-001"}};

bool is_producer_fault(std::string_view file, std::string_view rule_id) {
  return std::ranges::any_of(kProducerFaults, [&](const Exception& fault) {
    return fault.file == file && fault.rule_id == rule_id;
  });
}

TEST(ProducerFonts, NoFontRuleFires) {
  const std::filesystem::path folder = std::filesystem::path(VORN_FIXTURE_DIR) / "producers";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  std::ranges::sort(files);
  ASSERT_GE(files.size(), 20U);
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const auto profile : profiles_for(file.filename().string())) {
      SCOPED_TRACE(file.filename().string() + " as " + std::string(as_str(profile)));
      const auto report =
          validate_bytes_with_mode(bytes, profile, SafetyLimits{}, ValidationMode::Exhaustive);
      ASSERT_TRUE(report.has_value());
      for (const auto& failure : report->failures) {
        if (is_producer_fault(file.filename().string(), failure.rule_id)) continue;
        EXPECT_FALSE(is_font_rule(failure.rule_id)) << failure.rule_id << ": " << failure.message;
      }
    }
  }
}

}  // namespace
}  // namespace vorn::validation
