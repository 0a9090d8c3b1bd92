#include "document/error.hpp"

#include <fmt/format.h>

#include <cstring>
#include <utility>

namespace vorn {


PdfError PdfError::input_too_large(std::uint64_t actual, std::uint64_t limit) {
  PdfError e(Kind::InputTooLarge);
  e.values_[0] = actual;
  e.values_[1] = limit;
  return e;
}

PdfError PdfError::parse(platform::ReaderError error) {
  PdfError e(Kind::Parse);
  e.cause_ = std::move(error);
  return e;
}

PdfError PdfError::parse(PlainError error) {
  PdfError e(Kind::Parse);
  e.cause_ = std::move(error);
  return e;
}

PdfError PdfError::too_many_objects(std::uint64_t actual, std::uint64_t limit) {
  PdfError e(Kind::TooManyObjects);
  e.values_[0] = actual;
  e.values_[1] = limit;
  return e;
}

PdfError PdfError::reference_depth(std::uint64_t limit) {
  PdfError e(Kind::ReferenceDepth);
  e.values_[0] = limit;
  return e;
}

PdfError PdfError::unexpected_object(std::string_view what) {
  PdfError e(Kind::UnexpectedObject);
  e.text_ = std::string(what);
  return e;
}

PdfError PdfError::xmp_decode_limit(std::string text) {
  PdfError e(Kind::XmpDecodeLimit);
  e.text_ = std::move(text);
  return e;
}

PdfError PdfError::icc_decode_limit(std::string text) {
  PdfError e(Kind::IccDecodeLimit);
  e.text_ = std::move(text);
  return e;
}

#define VORN_SINGLE_LIMIT(function, kind)      \
  PdfError PdfError::function(std::uint64_t limit) { \
    PdfError e(Kind::kind);                    \
    e.values_[0] = limit;                      \
    return e;                                  \
  }
VORN_SINGLE_LIMIT(content_decode_limit, ContentDecodeLimit)
VORN_SINGLE_LIMIT(total_content_decode_limit, TotalContentDecodeLimit)
VORN_SINGLE_LIMIT(total_decoded_stream_limit, TotalDecodedStreamLimit)
VORN_SINGLE_LIMIT(form_invocation_limit, FormInvocationLimit)
VORN_SINGLE_LIMIT(font_decode_limit, FontDecodeLimit)
VORN_SINGLE_LIMIT(xfa_decode_limit, XfaDecodeLimit)
#undef VORN_SINGLE_LIMIT

PdfError PdfError::table_span_limit(std::uint64_t actual, std::uint64_t limit) {
  PdfError e(Kind::TableSpanLimit);
  e.values_[0] = actual;
  e.values_[1] = limit;
  return e;
}

PdfError PdfError::table_grid_limit(std::uint64_t rows, std::uint64_t columns, std::uint64_t max_rows,
                                    std::uint64_t max_columns, std::uint64_t max_cells) {
  PdfError e(Kind::TableGridLimit);
  e.values_[0] = rows;
  e.values_[1] = columns;
  e.values_[2] = max_rows;
  e.values_[3] = max_columns;
  e.values_[4] = max_cells;
  return e;
}

PdfError PdfError::unicode_cmap_mapping_limit(std::uint64_t actual, std::uint64_t limit) {
  PdfError e(Kind::UnicodeCmapMappingLimit);
  e.values_[0] = actual;
  e.values_[1] = limit;
  return e;
}

std::string PdfError::message() const {
  const auto& v = values_;
  switch (kind_) {
    case Kind::InputTooLarge:
      return fmt::format("input is {} bytes, exceeding the {}-byte limit", v[0], v[1]);
    case Kind::Parse: {
      const std::string& inner = std::visit([](const auto& c) -> const std::string& { return c.message; }, cause_);
      return fmt::format("PDF parser rejected the input: {}", inner);
    }
    case Kind::TooManyObjects:
      return fmt::format("PDF contains {} objects, exceeding the {}-object limit", v[0], v[1]);
    case Kind::ReferenceDepth:
      return fmt::format("reference chain exceeds the configured depth of {}", v[0]);
    case Kind::UnexpectedObject:
      return fmt::format("required object has an unexpected type: {}", text_);
    case Kind::XmpDecodeLimit:
      return fmt::format("XMP metadata stream exceeds the decoded-size limit: {}", text_);
    case Kind::IccDecodeLimit:
      return fmt::format("ICC profile stream exceeds the decoded-size limit: {}", text_);
    case Kind::ContentDecodeLimit:
      return fmt::format("a content stream exceeds the decoded-size limit of {} bytes", v[0]);
    case Kind::TotalContentDecodeLimit:
      return fmt::format("content streams exceed the total decoded-size limit of {} bytes", v[0]);
    case Kind::TotalDecodedStreamLimit:
      return fmt::format(
          "decoded content and retained font streams exceed the total decoded-size limit of {} bytes", v[0]);
    case Kind::FormInvocationLimit:
      return fmt::format("Form XObject invocations exceed the configured limit of {}", v[0]);
    case Kind::TableSpanLimit:
      return fmt::format("table cell span {} exceeds the configured {} span limit", v[0], v[1]);
    case Kind::TableGridLimit:
      return fmt::format(
          "table grid dimensions {}x{} violate configured limits: at most {} rows, {} columns, and {} cells", v[0],
          v[1], v[2], v[3], v[4]);
    case Kind::UnicodeCmapMappingLimit:
      return fmt::format("ToUnicode CMap expands to {} mappings, exceeding the configured {}-mapping limit", v[0],
                         v[1]);
    case Kind::FontDecodeLimit:
      return fmt::format("embedded font program exceeds the decoded-size limit of {} bytes", v[0]);
    case Kind::XfaDecodeLimit:
      return fmt::format("an XFA stream exceeds the decoded-size limit of {} bytes", v[0]);
  }
  return {};
}

bool PdfError::is_safety_limit() const {
  switch (kind_) {
    case Kind::UnexpectedObject:
      return false;
    case Kind::Parse:
      if (const auto* reader = std::get_if<platform::ReaderError>(&cause_)) return reader->is_size_limit();
      return false;
    default:
      return true;
  }
}

ValidationError::ValidationError(Kind variant, std::string detail) : variant_(variant), detail_(std::move(detail)) {}

ValidationError::ValidationError(PdfError error) : variant_(Kind::Pdf), pdf_(std::move(error)) {}

ValidationError ValidationError::input_io(std::string os_message, int os_error) {
  ValidationError e(Kind::InputIo, std::move(os_message));
  e.os_error_ = os_error;
  return e;
}

ValidationError ValidationError::input_io_from_errno(int os_error) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* description = strerror_r(os_error, buffer, sizeof buffer);
  return input_io(fmt::format("{} (os error {})", description, os_error), os_error);
}

ValidationError ValidationError::missing_profile_declaration() {
  return ValidationError(Kind::MissingProfileDeclaration, {});
}

ValidationError ValidationError::invalid_profile_declaration(std::string detail) {
  return ValidationError(Kind::InvalidProfileDeclaration, std::move(detail));
}

ValidationErrorKind ValidationError::kind() const {
  switch (variant_) {
    case Kind::InputIo:
      return ValidationErrorKind::InputIo;
    case Kind::Pdf:
      return pdf_.is_safety_limit() ? ValidationErrorKind::SafetyLimit : ValidationErrorKind::Parser;
    case Kind::MissingProfileDeclaration:
    case Kind::InvalidProfileDeclaration:
      return ValidationErrorKind::Profile;
  }
  return ValidationErrorKind::Parser;
}

std::string ValidationError::message() const {
  switch (variant_) {
    case Kind::InputIo:
      return fmt::format("could not read input: {}", detail_);
    case Kind::Pdf:
      return pdf_.message();
    case Kind::MissingProfileDeclaration:
      return "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required";
    case Kind::InvalidProfileDeclaration:
      return fmt::format("document has an invalid validation profile declaration: {}", detail_);
  }
  return {};
}

}  // namespace vorn
