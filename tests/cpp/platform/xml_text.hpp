#pragma once

// Helpers shared by the XML tests: nested markup and the check of an expected outcome.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::test_xml {

// `depth` nested <a> elements around `inner`.
inline std::string nested(std::size_t depth, std::string_view inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "<a>";
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// Expects `result` to hold a value when `error` is empty, and else to fail with exactly
// `error`; failures name the first `shown` bytes of `text`.
template <typename Result>
void expect_outcome(const Result& result, std::string_view text, const std::string& error,
                    std::size_t shown) {
  if (error.empty()) {
    EXPECT_TRUE(result) << text.substr(0, shown) << ": " << result.error().message;
  } else {
    ASSERT_FALSE(result) << text.substr(0, shown);
    EXPECT_EQ(result.error().message, error) << text.substr(0, shown);
  }
}

}  // namespace vorn::test_xml
