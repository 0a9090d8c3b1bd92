// Keeps namespaces following folders: a namespace under `vorn::` (`vorn::syntax`, with everything
// nested in it) declares or defines things in one folder of the core only. A block that only
// declares classes ahead (`class ReaderDocument;`) does not count. The exceptions are named in
// DEVELOPERS.md and listed below.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {
namespace {

// (namespace, folder) pairs allowed beside the namespace's own folder.
const std::set<std::pair<std::string, std::string>>& exceptions() {
  static const std::set<std::pair<std::string, std::string>> table = {
      // The simple-font encodings and their predefined tables, which content execution needs
      // for Type 3 glyphs.
      {"font_embedding", "document"},
      {"font_encodings", "document"},
      // The preparation and the document summary, which call the XMP parser.
      {"model", "engine"},
  };
  return table;
}

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The name of a block that `line` opens ("namespace a::b {"; empty for an anonymous one).
std::optional<std::string_view> opened_block(std::string_view line) {
  if (!line.starts_with("namespace ")) return std::nullopt;
  line = trimmed(line.substr(10));
  if (!line.ends_with('{')) return std::nullopt;
  line = trimmed(line.substr(0, line.size() - 1));
  for (const char c : line)
    if (!is_name_byte(c) && c != ':') return std::nullopt;
  return line;
}

bool closes_block(std::string_view line) {
  return line.starts_with('}') && trimmed(line.substr(1)).starts_with("// namespace");
}

// "class Name;" or "struct Name;": a class declared ahead.
bool declares_ahead(std::string_view line) {
  line = trimmed(line);
  if (line.starts_with("class ")) {
    line.remove_prefix(6);
  } else if (line.starts_with("struct ")) {
    line.remove_prefix(7);
  } else {
    return false;
  }
  if (!line.ends_with(';') || line.size() < 2) return false;
  for (const char c : line.substr(0, line.size() - 1))
    if (!is_name_byte(c)) return false;
  return true;
}

// The namespaces under `vorn::` that a source text declares or defines something in: the first
// name after `vorn` of every namespace block holding a line of code other than a class
// declared ahead. Blocks open with `namespace a::b {` and close with `}  // namespace` lines.
std::set<std::string> namespaces_used(std::istream& text) {
  std::vector<std::string> names;  // the components of the open blocks, in order
  std::vector<std::size_t> sizes;  // how many components each open block added
  std::set<std::string> used;
  std::string line;
  while (std::getline(text, line)) {
    if (const auto name = opened_block(line)) {
      std::size_t added = 0;
      for (std::size_t start = 0; start <= name->size(); ++added) {
        const auto end = std::min(name->find("::", start), name->size());
        names.emplace_back(name->substr(start, end - start));
        start = end + 2;
      }
      sizes.push_back(added);
    } else if (closes_block(line)) {
      if (sizes.empty()) continue;
      names.resize(names.size() - sizes.back());
      sizes.pop_back();
    } else if (names.size() >= 2 && names[0] == "vorn" && !names[1].empty()) {
      const auto code = trimmed(line);
      if (code.empty() || code.starts_with("//") || code.starts_with('#')) continue;
      if (!declares_ahead(code)) used.insert(names[1]);
    }
  }
  return used;
}

std::set<std::string> used_in(std::string text) {
  std::istringstream in(std::move(text));
  return namespaces_used(in);
}

TEST(NamespaceFolders, BlocksNameTheirNamespace) {
  using Set = std::set<std::string>;
  EXPECT_EQ(used_in("namespace vorn::syntax {\nint f();\n}  // namespace vorn::syntax\n"),
            Set{"syntax"});
  EXPECT_EQ(used_in("namespace vorn {\nnamespace syntax {\nnamespace {\nint f();\n}  // "
                    "namespace\n}  // namespace syntax\nint g();\n}  // namespace vorn\n"),
            Set{"syntax"});
  EXPECT_EQ(used_in("namespace vorn::platform {\nclass ReaderDocument;\n}  // namespace "
                    "vorn::platform\n"),
            Set{});
  EXPECT_EQ(used_in("namespace vorn::a::b {\n// a comment\n\nint f();\n}  // namespace "
                    "vorn::a::b\nnamespace vorn {\nint g();\n}  // namespace vorn\n"),
            Set{"a"});
}

TEST(NamespaceFolders, EveryNamespaceStaysInItsFolder) {
  const std::filesystem::path root =
      std::filesystem::path(VORN_SOURCE_DIR) / "vorn_validation" / "src";
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  std::map<std::string, std::map<std::string, std::string>> folders;  // name -> folder -> a file
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const auto extension = entry.path().extension();
    if (extension != ".hpp" && extension != ".cpp") continue;
    const auto relative = entry.path().lexically_relative(root);
    std::ifstream in(entry.path());
    for (const auto& name : namespaces_used(in))
      folders[name].emplace(relative.begin()->string(), relative.string());
  }
  ASSERT_TRUE(folders.contains("syntax"));
  std::vector<std::string> violations;
  for (const auto& [name, places] : folders) {
    std::vector<std::pair<std::string, std::string>> others;
    for (const auto& place : places)
      if (!exceptions().contains({name, place.first})) others.push_back(place);
    if (others.size() <= 1) continue;
    std::string text = name + " is used in";
    for (const auto& [folder, file] : others) text += " " + file;
    violations.push_back(text);
  }
  EXPECT_TRUE(violations.empty()) << ::testing::PrintToString(violations);
}

}  // namespace
}  // namespace vorn
