#include "document/internal_error.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vorn {
namespace {

// The entry operations answer with a `ValidationResult`; the guard serves them as it serves the
// preparation's `PdfResult`.
TEST(CatchInternalErrors, ServesValidationResults) {
  const auto thrown = catch_internal_errors([]() -> ValidationResult<int> {
    const std::string text = "abc";
    return static_cast<int>(text.substr(7).size());
  });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().kind(), ValidationErrorKind::Parser);
  ASSERT_NE(thrown.error().pdf_error(), nullptr);
  EXPECT_EQ(thrown.error().pdf_error()->kind(), PdfError::Kind::Parse);
  EXPECT_TRUE(
      thrown.error().message().starts_with("PDF parser rejected the input: internal error: "))
      << thrown.error().message();
  const auto* cause = thrown.error().pdf_error()->parse_cause();
  ASSERT_NE(cause, nullptr);
  EXPECT_TRUE(std::holds_alternative<InternalFault>(*cause))
      << "known by its type, not by its text";

  // What the body returns passes unchanged, value or error.
  const auto answered = catch_internal_errors([]() -> ValidationResult<int> { return 7; });
  ASSERT_TRUE(answered);
  EXPECT_EQ(*answered, 7);
  const auto refused = catch_internal_errors([]() -> ValidationResult<int> {
    return std::unexpected(ValidationError::missing_profile_declaration());
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().variant(), ValidationError::Kind::MissingProfileDeclaration);
}

// An allocation that fails, in a library or in our code, is no fault of the input.
TEST(CatchInternalErrors, FailedAllocationIsOutOfMemory) {
  const auto exhausted = catch_internal_errors([]() -> ValidationResult<int> {
    throw std::bad_alloc();
  });
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error().kind(), ValidationErrorKind::OutOfMemory);
  ASSERT_NE(exhausted.error().pdf_error(), nullptr);
  EXPECT_EQ(exhausted.error().pdf_error()->kind(), PdfError::Kind::OutOfMemory);
  // A vector asked for more than any allocator gives throws `std::length_error`: a fault of
  // the code that asked, not an exhausted allocator.
  const auto oversized = catch_internal_errors([]() -> PdfResult<int> {
    std::vector<char> huge;
    huge.reserve(huge.max_size() + 1);
    return 0;
  });
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error().kind(), PdfError::Kind::Parse);
}

}  // namespace
}  // namespace vorn
