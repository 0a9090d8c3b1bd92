#include "structure/context_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn::context_text {
namespace {

TEST(ContextText, ShortTextsGrowAsWritten) {
  EXPECT_EQ(extended("outline item", " child"), "outline item child");
  EXPECT_EQ(extended("AcroForm field 2", " child 0"), "AcroForm field 2 child 0");
}

// A text that a deep walk grows step by step keeps its head and its latest steps, never more
// than the context length, however many steps it takes.
TEST(ContextText, LongTextsKeepTheirHeadAndLatestSteps) {
  std::string text = "AcroForm field 7";
  for (int level = 0; level < 10000; ++level) {
    text = extended(text, " child " + std::to_string(level));
    ASSERT_LE(text.size(), kContextTextBytes);
  }
  EXPECT_TRUE(text.starts_with("AcroForm field 7 child 0 child 1 ")) << text;
  EXPECT_TRUE(text.ends_with(" child 9998 child 9999")) << text;
  EXPECT_EQ(text.find(" ... "), text.rfind(" ... ")) << "one elision";
}

}  // namespace
}  // namespace vorn::context_text
