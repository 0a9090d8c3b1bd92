#pragma once

// The PDF files of the shared corpus (../shared/corpus beside the source tree), for the tests
// that run over all of them and skip when it is absent.
#include <algorithm>
#include <filesystem>
#include <vector>

namespace vorn::test {

inline std::filesystem::path corpus_root() {
  return std::filesystem::path(VORN_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// Every .pdf file below the corpus root, sorted; empty when there is no corpus.
inline std::vector<std::filesystem::path> corpus_pdf_files() {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(corpus_root())) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus_root()))
    if (entry.is_regular_file() && entry.path().extension() == ".pdf")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vorn::test
