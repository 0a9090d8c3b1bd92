// Keeps the layers of the core: every #include of a source file under vorn_validation/src/ must
// follow an edge of the table below. The layers, low to high: base, platform, document, then
// metadata, content, fonts and structure side by side (structure may read XML with the bounds of
// metadata: XFA forms are parsed as XMP packets are; fonts reads what content execution recorded),
// then engine. A folder includes itself and the folders below it; the Python module includes
// everything, as do tests, benchmarks and fuzz targets (which are not read).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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

}  // namespace
}  // namespace vorn
