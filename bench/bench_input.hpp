#pragma once

// Input reading shared by the benchmark programs.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ios>
#include <optional>
#include <string>
#include <utility>

#include "base/validation_profile.hpp"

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

// The profile that a folder on the path names (PDF_A-1b, PDF_UA-1, ...), as the corpus is laid out.
inline std::optional<ValidationProfile> profile_of(const std::filesystem::path& path) {
  const std::pair<const char*, ValidationProfile> folders[] = {
      {"PDF_A-1a", ValidationProfile::PdfA1a}, {"PDF_A-1b", ValidationProfile::PdfA1b},
      {"PDF_A-2a", ValidationProfile::PdfA2a}, {"PDF_A-2b", ValidationProfile::PdfA2b},
      {"PDF_A-2u", ValidationProfile::PdfA2u}, {"PDF_A-3a", ValidationProfile::PdfA3a},
      {"PDF_A-3b", ValidationProfile::PdfA3b}, {"PDF_A-3u", ValidationProfile::PdfA3u},
      {"PDF_UA-1", ValidationProfile::PdfUa1}};
  for (const auto& part : path) {
    for (const auto& [name, profile] : folders) {
      if (part == name) return profile;
    }
  }
  return std::nullopt;
}

}  // namespace vorn::bench
