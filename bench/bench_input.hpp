#pragma once

// Input reading shared by the benchmark programs.

#include <cstdio>
#include <fstream>
#include <ios>
#include <optional>
#include <string>

namespace vorn::bench {

// The whole file at `path`; nothing, after a message on stderr, when it cannot be opened.
inline std::optional<std::string> read_input(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return std::nullopt;
  }
  file.seekg(0, std::ios::end);
  std::string bytes(static_cast<std::size_t>(file.tellg()), '\0');
  file.seekg(0);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

}  // namespace vorn::bench
