#include "document/text_form.hpp"

#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace vorn::text_form {
namespace {

TEST(QuotedForm, Escapes) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\nb", R"("a\nb")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"nul\0x"s, R"("nul\0x")"},
      {"tab\tcr\r", R"("tab\tcr\r")"},
      {"e\xCC\x81", R"("e\u{301}")"},             // combining acute is a grapheme extender
      {"nb\xC2\xA0sp", R"("nb\u{a0}sp")"},        // a space separator other than the space
      {"zw\xE2\x80\x8Bsp", R"("zw\u{200b}sp")"},  // zero-width space is a format character
      {"it's", R"("it's")"},                      // the apostrophe is kept
      {"\x01", R"("\u{1}")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"bad\xFFutf", "\"bad\xEF\xBF\xBDutf\""},  // ill-formed bytes read as U+FFFD
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(quoted_form(text), expected);
}

TEST(QuotedForm, IllFormedUtf8ReplacedPerMaximalSubpart) {
  // E1 80 is a truncated three-byte sequence: one U+FFFD; then 'A'.
  std::string_view text =
      "\xE1\x80"
      "A\xF0\x80";
  EXPECT_EQ(utf8::lossy_utf8(text),
            "\xEF\xBF\xBD"
            "A\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8::lossy_utf8("valid \xC3\xA9"), "valid \xC3\xA9");
}

TEST(ListAndOptionForms, Compose) {
  EXPECT_EQ(list_form({}), "[]");
  EXPECT_EQ(list_form({"a", "b\"c"}), R"(["a", "b\"c"])");
  EXPECT_EQ(option_form(std::nullopt), "None");
  EXPECT_EQ(option_form(list_form({"x"})), R"(Some(["x"]))");
  EXPECT_EQ(boolean(true), "true");
}

}  // namespace
}  // namespace vorn::text_form
