// Compares, over the accessibility files of a corpus folder, the verdict of the document-level
// accessibility rules with the verdict that each file name announces ("-pass" or "-fail").
//
//   vorn_ua_agreement FOLDER
//
// Each file is validated exhaustively under PDF/UA-1. The document verdict counts only the rules
// whose facts the file, its header and its XMP give (identification, header, encryption
// permissions, metadata stream, title and language); the viewer preferences and role map rules
// read the structure inspection and are listed apart. One line per file:
// "EXPECTED DOCUMENT-VERDICT RULES PATH", then a summary line per folder and in total.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_input.hpp"
#include "engine/validation.hpp"

namespace {

using namespace vorn;

const std::set<std::string> kDocumentRules = {
    "PDFUA1-ID-SCHEMA-001",      "PDFUA1-ID-PART-001",
    "PDFUA1-ID-PART-PREFIX-001", "PDFUA1-ID-AMD-PREFIX-001",
    "PDFUA1-ID-CORR-PREFIX-001", "PDFUA1-HEADER-001",
    "PDFUA1-ENCRYPTION-P-001",   "PDFUA1-METADATA-STRUCTURE-001",
    "PDFUA1-METADATA-TITLE-001", "PDFUA1-METADATA-LANGUAGE-001"};

struct Tally {
  int files = 0;
  int agree = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vorn_ua_agreement FOLDER\n", stdout);
    return 2;
  }
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    if (entry.is_regular_file() && entry.path().extension() == ".pdf")
      paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::map<std::string, Tally> folders;
  Tally total;
  for (const auto& path : paths) {
    const std::string name = path.filename().string();
    const bool expect_fail = name.find("-fail") != std::string::npos;
    const auto bytes = bench::read_input(path.c_str());
    if (!bytes) continue;
    ValidationOptions options;
    options.profile = ValidationProfile::PdfUa1;
    const auto report = validation::validate_pdf_bytes(*bytes, options);
    std::string rules;
    bool document_fails = false;
    if (!report) {
      rules = "error: " + report.error().message();
    } else {
      for (const auto& f : report->failures) {
        if (kDocumentRules.contains(f.rule_id)) {
          document_fails = true;
          rules += f.rule_id + " ";
        }
      }
    }
    const bool agrees = report && document_fails == expect_fail;
    Tally& folder = folders[path.parent_path().filename().string()];
    ++folder.files;
    ++total.files;
    if (agrees) {
      ++folder.agree;
      ++total.agree;
    }
    fmt::print("{} {} {} {}\n", expect_fail ? "fail" : "pass", document_fails ? "fail" : "pass",
               rules.empty() ? "-" : rules, path.string());
  }
  for (const auto& [folder, tally] : folders)
    fmt::print("folder {}: {}/{} agree\n", folder, tally.agree, tally.files);
  fmt::print("total: {}/{} agree\n", total.agree, total.files);
  return 0;
}
