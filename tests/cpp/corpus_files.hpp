#pragma once

// The PDF files of the shared corpus (../shared/corpus beside the source tree), for the tests
// that run over it and skip when it is absent. The optimised build runs them over every file; the
// sanitizer build over the fixed sample of corpus_sample.txt (every folder, every rule that fires
// on the corpus, every file whose verdict was once wrong; scripts/corpus-sample chose it).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_sizes.hpp"

namespace vorn::test {

inline std::filesystem::path corpus_root() {
  return std::filesystem::path(VORN_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// The sampled files, relative to the corpus root, as corpus_sample.txt lists them.
inline std::vector<std::filesystem::path> corpus_sample() {
  std::vector<std::filesystem::path> names;
  std::ifstream list(std::filesystem::path(VORN_SOURCE_DIR) / "tests" / "cpp" / "corpus_sample.txt");
  for (std::string line; std::getline(list, line);)
    if (!line.empty() && line[0] != '#') names.emplace_back(line);
  return names;
}

// Every .pdf file below the corpus root (the sample's in the sanitizer build), sorted; empty when
// there is no corpus.
inline std::vector<std::filesystem::path> corpus_pdf_files() {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(corpus_root())) return files;
  if (kSanitizerSizes) {
    for (const auto& name : corpus_sample()) files.push_back(corpus_root() / name);
  } else {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus_root()))
      if (entry.is_regular_file() && entry.path().extension() == ".pdf")
        files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vorn::test
