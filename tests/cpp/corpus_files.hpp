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

// A corpus file's key in corpus_sample.txt: its first two folders and its file name
// ("verapdf/PDF_A-1b/NAME.pdf"), unique over the corpus and shorter than the whole path.
inline std::string corpus_sample_key(const std::filesystem::path& file) {
  const auto relative = file.lexically_relative(corpus_root());
  std::string key;
  auto part = relative.begin();
  for (int folder = 0; folder < 2 && part != relative.end(); ++folder, ++part)
    key += part->string() + "/";
  return key + file.filename().string();
}

// The keys that corpus_sample.txt lists.
inline std::vector<std::string> corpus_sample() {
  std::vector<std::string> keys;
  std::ifstream list(std::filesystem::path(VORN_SOURCE_DIR) / "tests" / "cpp" / "corpus_sample.txt");
  for (std::string line; std::getline(list, line);)
    if (!line.empty() && line[0] != '#') keys.push_back(line);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Every .pdf file below the corpus root (the sample's in the sanitizer build), sorted; empty when
// there is no corpus.
inline std::vector<std::filesystem::path> corpus_pdf_files() {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(corpus_root())) return files;
  const auto sample = kSanitizerSizes ? corpus_sample() : std::vector<std::string>{};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus_root())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
    if (kSanitizerSizes &&
        !std::ranges::binary_search(sample, corpus_sample_key(entry.path())))
      continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace vorn::test
