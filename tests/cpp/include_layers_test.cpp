// Keeps the layers of the core: every #include of a source file under vorn_validation/src/ must
// follow an edge of the table below. The layers, low to high: base, platform, document, then
// metadata, content, fonts and structure side by side (structure may read XML with the bounds of
// metadata: XFA forms are parsed as XMP packets are; fonts reads what content execution recorded),
// then engine. A folder includes itself and the folders below it; the Python module includes
// everything, as do tests, benchmarks and fuzz targets (which are not read). A member of a class
// is defined in the folder that declares the class, so that no lower folder declares what a
// higher one defines. Within fonts/, the font-program readers include nothing of the inspection.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {
namespace {

const std::map<std::string, std::set<std::string>, std::less<>>& allowed_layers() {
  static const std::map<std::string, std::set<std::string>, std::less<>> table = {
      {"base", {}},
      {"platform", {"base"}},
      {"document", {"base", "platform"}},
      {"metadata", {"base", "platform", "document"}},
      {"content", {"base", "platform", "document"}},
      {"fonts", {"base", "platform", "document", "content"}},
      {"structure", {"base", "platform", "document", "metadata"}},
      {"engine", {"base", "platform", "document", "metadata", "content", "fonts", "structure"}},
  };
  return table;
}

// The folder of the core that an include line names ("document" for
// `#include "document/model.hpp"`); nothing for a line that is no include of a core header.
std::optional<std::string> included_folder(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] != '#') return std::nullopt;
  line.remove_prefix(first + 1);
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(7);
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (line.empty() || (line[0] != '"' && line[0] != '<')) return std::nullopt;
  // A relative path names the folder it climbs into: "../engine/x.hpp" is engine.
  line.remove_prefix(1);
  while (line.starts_with("../") || line.starts_with("./")) line.remove_prefix(line.find('/') + 1);
  const auto slash = line.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string folder(line.substr(0, slash));
  if (!allowed_layers().contains(folder)) return std::nullopt;
  return folder;
}

// Whether a file of folder `from` may include a header of folder `to`.
bool edge_allowed(std::string_view from, std::string_view to) {
  if (from == to) return true;
  const auto found = allowed_layers().find(from);
  return found != allowed_layers().end() && found->second.contains(std::string(to));
}

// The class a source line declares (`struct Name {`, `class Name : Base {`); nothing for a
// forward declaration, a friend or an enumeration.
std::optional<std::string> declared_class(const std::string& line) {
  static const std::regex declaration(R"(^\s*(?:struct|class)\s+(\w+)\b[^;]*$)");
  if (line.find("struct ") == std::string::npos && line.find("class ") == std::string::npos)
    return std::nullopt;
  std::smatch match;
  if (!std::regex_search(line, match, declaration)) return std::nullopt;
  return match[1].str();
}

// The class whose member an out-of-class definition at the start of a line defines
// ("Scanner" for `PdfResult<void> Scanner::record_font(`); nothing for any other
// line, an indented call or an initialised variable among them.
std::optional<std::string> defined_member_class(const std::string& line) {
  static const std::regex definition(
      R"(^(?:[A-Za-z_][\w:<>,*& ]*[ *&])?(?:\w+::)*(\w+)::~?\w+\()");
  if (line.empty() || !std::isalpha(static_cast<unsigned char>(line[0])) ||
      line.find("::") == std::string::npos)
    return std::nullopt;
  std::smatch match;
  if (!std::regex_search(line, match, definition)) return std::nullopt;
  return match[1].str();
}

// Every source file of the core with its folder ("document" for document/model.hpp).
std::vector<std::pair<std::filesystem::path, std::string>> core_files() {
  const std::filesystem::path root =
      std::filesystem::path(VORN_SOURCE_DIR) / "vorn_validation" / "src";
  std::vector<std::pair<std::filesystem::path, std::string>> files;
  if (!std::filesystem::is_directory(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const auto extension = entry.path().extension();
    if (extension != ".hpp" && extension != ".cpp" && extension != ".h") continue;
    files.emplace_back(entry.path(), entry.path().lexically_relative(root).begin()->string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(IncludeLayers, EdgesOfTheTable) {
  struct Case {
    std::string_view from;
    std::string_view to;
    bool allowed;
  };
  const Case cases[] = {
      {"base", "base", true},          {"base", "platform", false},
      {"platform", "base", true},      {"platform", "document", false},
      {"document", "platform", true},  {"document", "metadata", false},
      {"document", "engine", false},   {"metadata", "document", true},
      {"content", "engine", false},    {"content", "fonts", false},
      {"structure", "engine", false},  {"engine", "structure", true},
      {"engine", "base", true},        {"unknown", "base", false},
      {"structure", "metadata", true}, {"metadata", "structure", false},
      {"fonts", "content", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(edge_allowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(IncludeLayers, IncludeLinesNameTheirFolder) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"#include \"document/model.hpp\"", "document"},
      {"  #  include <engine/failures.hpp>", "engine"},
      {"#include \"base/rule_failure.hpp\"  // records", "base"},
      {"#include <fmt/format.h>", std::nullopt},
      {"#include <vector>", std::nullopt},
      {"// #include \"engine/failures.hpp\"", std::nullopt},
      {"#pragma once", std::nullopt},
      {"#include \"../engine/failures.hpp\"", "engine"},
      {"#include \"../../fonts/cff_program.hpp\"", "fonts"},
      {"#include \"./content/content_summary.hpp\"", "content"},
      {"#include \"../unknown/x.hpp\"", std::nullopt},
  };
  for (const auto& [line, folder] : cases) EXPECT_EQ(included_folder(line), folder) << line;
}

TEST(IncludeLayers, DeclarationsAndDefinitionsOfLines) {
  const std::pair<std::string, std::optional<std::string>> declarations[] = {
      {"struct PdfDocument {", "PdfDocument"},
      {"  class Cursor : public Base {", "Cursor"},
      {"struct ValidationPreparation;", std::nullopt},
      {"enum class Kind : std::uint8_t {", std::nullopt},
      {"  friend class Reader;", std::nullopt},
  };
  for (const auto& [line, name] : declarations) EXPECT_EQ(declared_class(line), name) << line;
  const std::pair<std::string, std::optional<std::string>> definitions[] = {
      {"PdfResult<void> Scanner::record_font(const SelectedFont& selected,", "Scanner"},
      {"SyntaxSummary ValidationPreparation::with_syntax(std::string_view bytes,",
       "ValidationPreparation"},
      {"std::string ParseValidationProfileError::message() const {",
       "ParseValidationProfileError"},
      {"Reader::Reader(int fd) : fd_(fd) {}", "Reader"},
      {"const X& Table::Row::cell(std::size_t i) const {", "Row"},
      {"  return PdfError::input_too_large(size, limit);", std::nullopt},
      {"const auto kEmpty = Summary::empty();", std::nullopt},
      {"// Scanner::record_font(...) records", std::nullopt},
  };
  for (const auto& [line, name] : definitions) EXPECT_EQ(defined_member_class(line), name) << line;
}

TEST(IncludeLayers, MembersAreDefinedInTheFolderOfTheirClass) {
  const auto files = core_files();
  ASSERT_FALSE(files.empty());
  std::map<std::string, std::set<std::string>> declaring_folders;
  for (const auto& [path, folder] : files) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      if (const auto name = declared_class(line)) declaring_folders[*name].insert(folder);
  }
  std::vector<std::string> violations;
  for (const auto& [path, folder] : files) {
    if (path.extension() != ".cpp") continue;
    std::ifstream in(path);
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
      const auto name = defined_member_class(line);
      if (!name) continue;
      const auto declared = declaring_folders.find(*name);
      if (declared == declaring_folders.end() || declared->second.contains(folder)) continue;
      violations.push_back(path.filename().string() + ":" + std::to_string(number) + " (" +
                           folder + ") defines a member of " + *name + ", declared in " +
                           *declared->second.begin());
    }
  }
  std::string listing;
  for (const auto& violation : violations) listing += "\n  " + violation;
  EXPECT_TRUE(violations.empty()) << violations.size()
                                  << " member(s) defined outside their class's folder:" << listing;
}

TEST(IncludeLayers, EveryIncludeOfTheCoreFollowsTheTable) {
  const std::filesystem::path root =
      std::filesystem::path(VORN_SOURCE_DIR) / "vorn_validation" / "src";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  std::vector<std::string> violations;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const auto extension = entry.path().extension();
    if (extension != ".hpp" && extension != ".cpp" && extension != ".h") continue;
    ++files;
    const auto relative = entry.path().lexically_relative(root);
    const std::string from = relative.begin()->string();
    if (!allowed_layers().contains(from)) {
      violations.push_back(relative.string() + ": folder " + from + " is not in the layer table");
      continue;
    }
    std::ifstream in(entry.path());
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
      const auto to = included_folder(line);
      if (to && !edge_allowed(from, *to)) {
        violations.push_back(relative.string() + ":" + std::to_string(number) + ": " + from +
                             " may not include " + *to + " (" + line + ")");
      }
    }
  }
  EXPECT_GT(files, 0u);
  std::sort(violations.begin(), violations.end());
  std::string listing;
  for (const auto& violation : violations) listing += "\n  " + violation;
  EXPECT_TRUE(violations.empty()) << violations.size()
                                  << " include(s) outside the layer table:" << listing;
}

// The font-program readers (sfnt, CFF, Type 1, CMap programs) parse programs and know nothing of
// the font inspection: within fonts/ they include each other and the stream cache, the interval
// map and the predefined CMaps, never a check or the inspection's worker.
const std::set<std::string, std::less<>> kFontProgramReaders = {
    "cff_charstring", "cff_program", "cff_structures", "cff_tables",
    "cmap_program",   "truetype_program", "type1_program"};
const std::set<std::string, std::less<>> kBelowTheFontProgramReaders = {
    "font_streams", "interval_map", "predefined_cmap_data", "predefined_cmaps"};

TEST(IncludeLayers, FontProgramReadersIncludeNoInspection) {
  std::vector<std::string> violations;
  std::size_t readers = 0;
  for (const auto& [path, folder] : core_files()) {
    if (folder != "fonts" || !kFontProgramReaders.contains(path.stem().string())) continue;
    ++readers;
    std::ifstream in(path);
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
      if (included_folder(line) != "fonts") continue;
      const auto name = line.substr(line.find("fonts/") + 6);
      const auto stem =
          std::filesystem::path(name.substr(0, name.find_first_of("\">"))).stem().string();
      if (kFontProgramReaders.contains(stem) || kBelowTheFontProgramReaders.contains(stem))
        continue;
      violations.push_back(path.filename().string() + ":" + std::to_string(number) + ": " + line);
    }
  }
  EXPECT_GE(readers, kFontProgramReaders.size());
  std::string listing;
  for (const auto& violation : violations) listing += "\n  " + violation;
  EXPECT_TRUE(violations.empty())
      << violations.size() << " include(s) of the inspection in a program reader:" << listing;
}

}  // namespace
}  // namespace vorn
