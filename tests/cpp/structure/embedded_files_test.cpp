/*
 * Tests EmbeddedFileValidator, which decides whether an embedded file's bytes conform by running a
 * nested validation as PDF/A-1b and then, only if that does not pass, as PDF/A-2b. The nested run
 * is a stub callback that answers from a table and records each profile it was asked. An ordinary
 * error counts as not passing, while a content decode limit error ends the validation at once and
 * becomes the result. Verdicts are remembered per stream object id, and an optional charging
 * callback sees the bytes once before any run.
 */
#include "structure/embedded_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::document_features {
namespace {

using P = ValidationProfile;

// A nested run that answers from a table by profile and records the profiles it was asked.
struct Answers {
  PdfResult<bool> pdfa1b;
  PdfResult<bool> pdfa2b;
  std::vector<P> asked;

  // The lambda captures this, so the Answers must outlive the returned validator.
  EmbeddedFileValidator validator() {
    return EmbeddedFileValidator([this](std::string_view, P profile,
                                        EmbeddedFileValidator::FileState&) {
      asked.push_back(profile);
      // Any profile other than PdfA1b gets the pdfa2b answer.
      return profile == P::PdfA1b ? pdfa1b : pdfa2b;
    });
  }
};

TEST(EmbeddedFileValidator, TriesPdfA1bThenPdfA2b) {
  const PdfError parse = PdfError::parse(PlainError{"broken"});
  const PdfError limit = PdfError::content_decode_limit(7);
  struct Row {
    const char* name;
    PdfResult<bool> pdfa1b;
    PdfResult<bool> pdfa2b;
    PdfResult<bool> verdict;
    std::vector<P> asked;
  };
  // In OtherErrorsCountAsNotPassing, the parse error on PdfA1b is treated as a fail, so PdfA2b is
  // asked and its true becomes the verdict. In SafetyLimitEndsTheValidation, the limit error stops
  // before PdfA2b is asked.
  const Row rows[] = {
      {"FirstPasses", true, false, true, {P::PdfA1b}},
      {"SecondPasses", false, true, true, {P::PdfA1b, P::PdfA2b}},
      {"NeitherPasses", false, false, false, {P::PdfA1b, P::PdfA2b}},
      {"OtherErrorsCountAsNotPassing", std::unexpected(parse), true, true, {P::PdfA1b, P::PdfA2b}},
      {"OtherErrorsBoth",
       std::unexpected(parse),
       std::unexpected(parse),
       false,
       {P::PdfA1b, P::PdfA2b}},
      {"SafetyLimitEndsTheValidation",
       std::unexpected(limit),
       true,
       std::unexpected(limit),
       {P::PdfA1b}},
      {"SafetyLimitOnTheSecond",
       false,
       std::unexpected(limit),
       std::unexpected(limit),
       {P::PdfA1b, P::PdfA2b}},
  };
  for (const Row& row : rows) {
    // A fresh Answers for each row keeps the recorded profiles from leaking between rows.
    Answers answers{row.pdfa1b, row.pdfa2b, {}};
    auto validator = answers.validator();
    EXPECT_EQ(validator.conforms(PdfObjectId{5, 0}, "%PDF"), row.verdict) << row.name;
    EXPECT_EQ(answers.asked, row.asked) << row.name;
  }
}

TEST(EmbeddedFileValidator, RemembersTheVerdictOfEachStreamObject) {
  Answers answers{false, true, {}};
  auto validator = answers.validator();
  EXPECT_EQ(validator.conforms(PdfObjectId{5, 0}, "a"), true);
  EXPECT_EQ(validator.conforms(PdfObjectId{5, 0}, "a"), true);
  // The first call runs PdfA1b (false) and then PdfA2b (true), which is 2 runs; the second call
  // for object 5 0 is answered from memory, so the count stays 2.
  EXPECT_EQ(validator.nested_runs(), 2U);
  // Another stream, and a stream without an id, are validated each time.
  EXPECT_EQ(validator.conforms(PdfObjectId{6, 0}, "a"), true);
  EXPECT_EQ(validator.conforms(std::nullopt, "a"), true);
  EXPECT_EQ(validator.conforms(std::nullopt, "a"), true);
  // Object 6 adds 2 runs and each id-less call adds 2 more: 2 + 2 + 2 + 2 = 8.
  EXPECT_EQ(validator.nested_runs(), 8U);
}

// An embedded file's bytes are charged once, before its first run, however many profiles it is
// tried as; a charge that fails ends the validation before any run.
TEST(EmbeddedFileValidator, ChargesEachFileOnce) {
  std::vector<P> asked;
  std::vector<std::size_t> charged;
  const PdfError spent = PdfError::total_content_decode_limit(10);
  EmbeddedFileValidator validator(
      [&](std::string_view, P profile, EmbeddedFileValidator::FileState&) -> PdfResult<bool> {
        asked.push_back(profile);
        return false;
      },
      [&](std::string_view bytes) -> PdfResult<void> {
        charged.push_back(bytes.size());
        if (bytes.size() > 4) return std::unexpected(spent);
        return {};
      });
  // The 3-byte "abc" passes the charge (3 <= 4), then both profiles run while the charge is
  // recorded only once.
  EXPECT_EQ(validator.conforms(PdfObjectId{5, 0}, "abc"), false);
  EXPECT_EQ(charged, (std::vector<std::size_t>{3}));
  EXPECT_EQ(asked, (std::vector<P>{P::PdfA1b, P::PdfA2b}));
  // The 6-byte input fails the charge, its error becomes the result, and the asked list stays at
  // 2, so no run starts.
  EXPECT_EQ(validator.conforms(std::nullopt, "abcdef"), PdfResult<bool>(std::unexpect, spent));
  EXPECT_EQ(charged, (std::vector<std::size_t>{3, 6}));
  EXPECT_EQ(asked.size(), 2U);
}

}  // namespace
}  // namespace vorn::document_features
