// Validations on several threads at once give the reports that one thread gives: all state
// belongs to the call. The ThreadSanitizer build runs this test too (its name holds "Thread").

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/json.hpp"
#include "engine/validation.hpp"

namespace vorn::validation {
namespace {

std::vector<std::string> fixture_pdfs() {
  std::vector<std::string> paths{VORN_FIXTURE_DIR "/demo/sample-pdfa2b.pdf"};
  for (const auto& entry : std::filesystem::directory_iterator(VORN_FIXTURE_DIR "/producers")) {
    if (entry.path().extension() == ".pdf") paths.push_back(entry.path().string());
  }
  std::ranges::sort(paths);
  return paths;
}

std::string outcome(const std::string& path) {
  const auto report = validate_pdf(path, ValidationOptions{});
  return report ? json_text(*report) : "error: " + report.error().message();
}

TEST(ValidationThreads, FourThreadsGiveTheReportsOfOneThread) {
  const auto paths = fixture_pdfs();
  ASSERT_GT(paths.size(), 10U);
  std::vector<std::string> expected;
  for (const auto& path : paths) expected.push_back(outcome(path));

  // Each thread starts at another file, so different files are validated at the same time.
  std::vector<std::vector<std::string>> seen(4, std::vector<std::string>(paths.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::size_t file = (i + t * paths.size() / seen.size()) % paths.size();
        seen[t][file] = outcome(paths[file]);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < seen.size(); ++t) EXPECT_EQ(seen[t], expected) << "thread " << t;
}

}  // namespace
}  // namespace vorn::validation
