/*
 * Checks the message text of each PdfError variant and whether it counts as a safety limit. It
 * also checks that wrapping a PdfError in a ValidationError keeps that exact text and maps the
 * classification to the SafetyLimit or Parser kind. Further tests cover the named fields of the
 * variants, the ValidationError constructors for I/O and profile errors, the default SafetyLimits
 * values and unlimited_limits().
 */
#include "document/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <variant>

#include "document/limits.hpp"

namespace vorn {
namespace {

// One row of the table: an error, its exact message and whether is_safety_limit() must hold for
// it.
struct MessageCase {
  PdfError error;
  const char* text;
  bool safety_limit;
};

TEST(PdfError, MessagesAndClassification) {
  // These two reader errors differ only in their Decompression sub-kind. Wrapped as parse errors,
  // the SizeLimit one must count as a safety limit and the Failed one must not, so a Parse error's
  // class depends on its cause.
  platform::ReaderError size_limit{platform::ReaderError::Kind::Decompression,
                                   platform::ReaderError::Decompression::SizeLimit,
                                   "stream data too large"};
  platform::ReaderError bad_flate{platform::ReaderError::Kind::Decompression,
                                  platform::ReaderError::Decompression::Failed,
                                  "flate: data error"};
  // Messages interpolate the numbers in argument order; for example, input_too_large(5, 0) reads
  // "input is 5 bytes, exceeding the 0-byte limit".
  const MessageCase cases[] = {
      {PdfError::input_too_large(5, 0), "input is 5 bytes, exceeding the 0-byte limit", true},
      {PdfError::parse(bad_flate), "PDF parser rejected the input: flate: data error", false},
      {PdfError::parse(size_limit), "PDF parser rejected the input: stream data too large", true},
      {PdfError::parse(PlainError{"raw object offset is outside the input"}),
       "PDF parser rejected the input: raw object offset is outside the input", false},
      {PdfError::too_many_objects(7, 3), "PDF contains 7 objects, exceeding the 3-object limit",
       true},
      {PdfError::too_many_declared_objects(2147483646, 1000000),
       "the cross-reference declares 2147483646 objects, exceeding the 1000000-object limit", true},
      {PdfError::reference_depth(256), "reference chain exceeds the configured depth of 256", true},
      {PdfError::xref_revisions(1024),
       "cross-reference revisions exceed the limit of 1024 (max_xref_revisions)", true},
      {PdfError::unexpected_object("page tree node"),
       "required object has an unexpected type: page tree node", false},
      {PdfError::xmp_decode_limit("too big"),
       "XMP metadata stream exceeds the decoded-size limit: too big", true},
      {PdfError::icc_decode_limit("ICCBased profile: x"),
       "ICC profile stream exceeds the decoded-size limit: ICCBased profile: x", true},
      {PdfError::content_decode_limit(9),
       "a content stream exceeds the decoded-size limit of 9 bytes", true},
      {PdfError::total_content_decode_limit(9),
       "content streams exceed the total decoded-size limit of 9 bytes", true},
      {PdfError::total_decoded_stream_limit(9),
       "decoded content and retained font streams exceed the total decoded-size limit of 9 bytes",
       true},
      {PdfError::form_invocation_limit(10000),
       "Form XObject invocations exceed the configured limit of 10000", true},
      {PdfError::table_span_limit(2000, 1024),
       "table cell span 2000 exceeds the configured 1024 span limit", true},
      {PdfError::table_grid_limit(3, 4, 1, 2, 5),
       "table grid dimensions 3x4 violate configured limits: at most 1 rows, 2 columns, and 5 "
       "cells",
       true},
      {PdfError::unicode_cmap_mapping_limit(11, 10),
       "ToUnicode CMap expands to 11 mappings, exceeding the configured 10-mapping limit", true},
      {PdfError::font_decode_limit(8),
       "embedded font program exceeds the decoded-size limit of 8 bytes", true},
      {PdfError::xfa_decode_limit(8), "an XFA stream exceeds the decoded-size limit of 8 bytes",
       true},
      {PdfError::bound_exceeded("embedded-file nesting levels", 8, "internal ceiling"),
       "embedded-file nesting levels exceed the limit of 8 (internal ceiling)", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.text);
    EXPECT_EQ(c.error.is_safety_limit(), c.safety_limit) << c.text;
    // The Pdf variant of ValidationError adds no prefix of its own, so the text is exactly the
    // PdfError message.
    EXPECT_EQ(ValidationError(c.error).message(), c.text) << "no prefix for the Pdf variant";
    // A safety-limit PdfError becomes the SafetyLimit kind; every other PdfError here becomes the
    // Parser kind.
    EXPECT_EQ(ValidationError(c.error).kind(),
              c.safety_limit ? ValidationErrorKind::SafetyLimit : ValidationErrorKind::Parser);
  }
}

// Every variant carries its values by name, and its kind is the variant it holds.
TEST(PdfError, NamedFields) {
  // The arguments go in this order: rows, columns, max_rows, max_columns, max_cells. The field
  // checks below pin that order.
  const auto grid = PdfError::table_grid_limit(3, 4, 1, 2, 5);
  ASSERT_EQ(grid.kind(), PdfError::Kind::TableGridLimit);
  const auto& dimensions = std::get<PdfError::TableGridLimit>(grid.fields());
  EXPECT_EQ(dimensions.rows, 3u);
  EXPECT_EQ(dimensions.columns, 4u);
  EXPECT_EQ(dimensions.max_rows, 1u);
  EXPECT_EQ(dimensions.max_columns, 2u);
  EXPECT_EQ(dimensions.max_cells, 5u);

  const auto large = PdfError::input_too_large(5, 0);
  EXPECT_EQ(std::get<PdfError::InputTooLarge>(large.fields()).actual, 5u);
  EXPECT_EQ(std::get<PdfError::InputTooLarge>(large.fields()).limit, 0u);
  EXPECT_EQ(std::get<PdfError::FontDecodeLimit>(PdfError::font_decode_limit(8).fields()).limit, 8u);
  EXPECT_EQ(std::get<PdfError::UnexpectedObject>(PdfError::unexpected_object("page").fields()).what,
            "page");
  EXPECT_EQ(std::get<PdfError::IccDecodeLimit>(PdfError::icc_decode_limit("x").fields()).text, "x");
  // parse_cause() is null for every variant but Parse.
  EXPECT_EQ(PdfError::reference_depth(1).parse_cause(), nullptr);

  // An escaped exception is a parse error of its own cause type; it is no safety limit.
  const auto internal = PdfError::parse(InternalFault{"internal error: boom"});
  EXPECT_EQ(internal.kind(), PdfError::Kind::Parse);
  ASSERT_NE(internal.parse_cause(), nullptr);
  EXPECT_TRUE(std::holds_alternative<InternalFault>(*internal.parse_cause()));
  EXPECT_EQ(internal.message(), "PDF parser rejected the input: internal error: boom");
  EXPECT_FALSE(internal.is_safety_limit());
}

TEST(ValidationError, KindsAndTexts) {
  auto io = ValidationError::input_io("No such file or directory");
  EXPECT_EQ(io.kind(), ValidationErrorKind::InputIo);
  EXPECT_EQ(io.message(), "could not read input: No such file or directory");
  // An error built from a text carries no OS error code, so os_error() is 0.
  EXPECT_EQ(io.os_error(), 0);
  auto os = ValidationError::input_io_from_errno(ENOENT);
  EXPECT_EQ(os.kind(), ValidationErrorKind::InputIo);
  EXPECT_EQ(os.os_error(), ENOENT);
  // The detail is the system's text for the errno, followed by "(os error N)". This expectation
  // relies on ENOENT being 2, as it is on common POSIX systems.
  EXPECT_EQ(os.detail(), "No such file or directory (os error 2)");
  EXPECT_EQ(os.message(), "could not read input: No such file or directory (os error 2)");
  auto missing = ValidationError::missing_profile_declaration();
  EXPECT_EQ(missing.kind(), ValidationErrorKind::Profile);
  EXPECT_EQ(missing.message(),
            "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile "
            "is required");
  auto invalid = ValidationError::invalid_profile_declaration("bad part");
  EXPECT_EQ(invalid.kind(), ValidationErrorKind::Profile);
  EXPECT_EQ(invalid.message(), "document has an invalid validation profile declaration: bad part");
}

// The values follow the member order of `actual` below. For example, 268435456 is 2^28 bytes (256
// MiB) and 33554432 is 2^25 bytes (32 MiB).
TEST(SafetyLimits, DefaultsInDeclarationOrder) {
  const SafetyLimits limits;
  const std::uint64_t expected[] = {268435456, 33554432, 268435456, 10000, 1000000, 256,
                                    1024,      1024,     1024,      1024,  1000000, 1000000};
  const std::uint64_t actual[] = {limits.max_input_size,
                                  limits.max_decoded_stream_size,
                                  limits.max_total_decoded_content_size,
                                  limits.max_form_invocations,
                                  limits.max_object_count,
                                  limits.max_reference_depth,
                                  limits.max_xref_revisions,
                                  limits.max_table_span,
                                  limits.max_table_grid_rows,
                                  limits.max_table_grid_columns,
                                  limits.max_table_grid_cells,
                                  limits.max_unicode_cmap_mappings};
  // The streamed index names the position of the field whose default differs.
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(actual[i], expected[i]) << i;
}

// The test walks kSafetyLimitFields through its pointers to members. A SafetyLimits member left
// out of that list is not checked here.
TEST(SafetyLimits, UnlimitedLiftsEveryLimitOfTheList) {
  const SafetyLimits unlimited = unlimited_limits();
  for (const SafetyLimitField& field : kSafetyLimitFields)
    EXPECT_EQ(unlimited.*field.member, kUnlimited) << field.name;
}

}  // namespace
}  // namespace vorn
