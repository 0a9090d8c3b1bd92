/*
 * Builds each PdfError through a factory that fills one variant alternative, then renders its text
 * and the safety limit it exceeded by visiting that alternative. is_safety_limit treats every kind
 * except UnexpectedObject, ReferenceCycle and OutOfMemory as a limit, and counts a Parse error
 * only when it carries the reader's size-limit error. limit_field gives empty text for every kind
 * that is not a limit. ValidationError wraps either a PdfError or its own input and profile cases,
 * and maps both onto the coarser ValidationErrorKind.
 */
#include "document/error.hpp"

#include <fmt/format.h>

#include <cstring>
#include <type_traits>
#include <utility>

namespace vorn {

namespace {

// The variant list follows `Kind`, so the index of the fields is the kind.
template <PdfError::Kind kind, typename Fields>
constexpr bool fields_at =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(kind), PdfError::Fields>,
                   Fields>;
// kind() casts the variant index straight to Kind, so these asserts make the build fail when an
// alternative is added, dropped or reordered without the same change to Kind; otherwise every
// later kind would be misreported.
static_assert(std::variant_size_v<PdfError::Fields> ==
              static_cast<std::size_t>(PdfError::Kind::OutOfMemory) + 1);
static_assert(fields_at<PdfError::Kind::InputTooLarge, PdfError::InputTooLarge>);
static_assert(fields_at<PdfError::Kind::Parse, PdfError::Parse>);
static_assert(fields_at<PdfError::Kind::TooManyObjects, PdfError::TooManyObjects>);
static_assert(fields_at<PdfError::Kind::ReferenceDepth, PdfError::ReferenceDepth>);
static_assert(fields_at<PdfError::Kind::UnexpectedObject, PdfError::UnexpectedObject>);
static_assert(fields_at<PdfError::Kind::XmpDecodeLimit, PdfError::XmpDecodeLimit>);
static_assert(fields_at<PdfError::Kind::IccDecodeLimit, PdfError::IccDecodeLimit>);
static_assert(fields_at<PdfError::Kind::ContentDecodeLimit, PdfError::ContentDecodeLimit>);
static_assert(
    fields_at<PdfError::Kind::TotalContentDecodeLimit, PdfError::TotalContentDecodeLimit>);
static_assert(
    fields_at<PdfError::Kind::TotalDecodedStreamLimit, PdfError::TotalDecodedStreamLimit>);
static_assert(fields_at<PdfError::Kind::FormInvocationLimit, PdfError::FormInvocationLimit>);
static_assert(fields_at<PdfError::Kind::TableSpanLimit, PdfError::TableSpanLimit>);
static_assert(fields_at<PdfError::Kind::TableGridLimit, PdfError::TableGridLimit>);
static_assert(
    fields_at<PdfError::Kind::UnicodeCmapMappingLimit, PdfError::UnicodeCmapMappingLimit>);
static_assert(fields_at<PdfError::Kind::FontDecodeLimit, PdfError::FontDecodeLimit>);
static_assert(fields_at<PdfError::Kind::XfaDecodeLimit, PdfError::XfaDecodeLimit>);
static_assert(fields_at<PdfError::Kind::BoundExceeded, PdfError::BoundExceeded>);
static_assert(fields_at<PdfError::Kind::UnicodeCmapHeldLimit, PdfError::UnicodeCmapHeldLimit>);
static_assert(fields_at<PdfError::Kind::ReferenceCycle, PdfError::ReferenceCycle>);
static_assert(fields_at<PdfError::Kind::OutOfMemory, PdfError::OutOfMemory>);

// This merges the lambdas passed to std::visit into one visitor. Overload resolution then prefers
// an exact non-template lambda over the generic one, so the catch-all in limit_field handles only
// the alternatives that have no lambda of their own.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

PdfError PdfError::input_too_large(std::uint64_t actual, std::uint64_t limit) {
  return PdfError(InputTooLarge{actual, limit});
}
PdfError PdfError::parse(platform::ReaderError error) { return PdfError(Parse{std::move(error)}); }
PdfError PdfError::parse(PlainError error) { return PdfError(Parse{std::move(error)}); }
PdfError PdfError::parse(InternalFault error) { return PdfError(Parse{std::move(error)}); }
PdfError PdfError::too_many_objects(std::uint64_t actual, std::uint64_t limit) {
  return PdfError(TooManyObjects{actual, limit});
}
// This differs from too_many_objects only in marking the count as Declared, which changes the
// message wording but not the limit field.
PdfError PdfError::too_many_declared_objects(std::uint64_t actual, std::uint64_t limit) {
  return PdfError(TooManyObjects{actual, limit, ObjectCount::Declared});
}
PdfError PdfError::reference_depth(std::uint64_t limit) { return PdfError(ReferenceDepth{limit}); }
// DepthOf::XrefRevisions selects both the revisions wording and the max_xref_revisions field
// instead of max_reference_depth.
PdfError PdfError::xref_revisions(std::uint64_t limit) {
  return PdfError(ReferenceDepth{limit, DepthOf::XrefRevisions});
}
PdfError PdfError::unexpected_object(std::string_view what) {
  return PdfError(UnexpectedObject{std::string(what)});
}
PdfError PdfError::xmp_decode_limit(std::string text) {
  return PdfError(XmpDecodeLimit{std::move(text)});
}
// The caller's field name is stored as given and returned unchanged by limit_field.
PdfError PdfError::icc_decode_limit(std::string text, std::string_view limit_field) {
  return PdfError(IccDecodeLimit{std::move(text), std::string(limit_field)});
}
PdfError PdfError::content_decode_limit(std::uint64_t limit) {
  return PdfError(ContentDecodeLimit{limit});
}
PdfError PdfError::total_content_decode_limit(std::uint64_t limit) {
  return PdfError(TotalContentDecodeLimit{limit});
}
PdfError PdfError::total_decoded_stream_limit(std::uint64_t limit) {
  return PdfError(TotalDecodedStreamLimit{limit});
}
PdfError PdfError::form_invocation_limit(std::uint64_t limit) {
  return PdfError(FormInvocationLimit{limit});
}
PdfError PdfError::table_span_limit(std::uint64_t actual, std::uint64_t limit) {
  return PdfError(TableSpanLimit{actual, limit});
}
PdfError PdfError::table_grid_limit(std::uint64_t rows, std::uint64_t columns,
                                    std::uint64_t max_rows, std::uint64_t max_columns,
                                    std::uint64_t max_cells) {
  return PdfError(TableGridLimit{rows, columns, max_rows, max_columns, max_cells});
}
PdfError PdfError::unicode_cmap_mapping_limit(std::uint64_t actual, std::uint64_t limit) {
  return PdfError(UnicodeCmapMappingLimit{actual, limit});
}
PdfError PdfError::font_decode_limit(std::uint64_t limit) {
  return PdfError(FontDecodeLimit{limit});
}
PdfError PdfError::xfa_decode_limit(std::uint64_t limit) { return PdfError(XfaDecodeLimit{limit}); }
PdfError PdfError::bound_exceeded(std::string_view quantity, std::uint64_t limit,
                                  std::string_view bound) {
  return PdfError(BoundExceeded{std::string(quantity), limit, std::string(bound)});
}
PdfError PdfError::unicode_cmap_held_limit(std::uint64_t actual, std::uint64_t limit) {
  return PdfError(UnicodeCmapHeldLimit{actual, limit});
}
PdfError PdfError::reference_cycle(std::string_view walk, PdfObjectId object) {
  // The name is left empty because message() prints the object whenever one is present.
  return PdfError(ReferenceCycle{std::string(walk), object, {}});
}
PdfError PdfError::reference_cycle(std::string_view walk, std::string_view name) {
  // With no object, message() falls back to the resource name.
  return PdfError(ReferenceCycle{std::string(walk), std::nullopt, std::string(name)});
}
PdfError PdfError::out_of_memory() { return PdfError(OutOfMemory{}); }

std::string PdfError::message() const {
  std::string text = std::visit(
      Overloaded{
          [](const InputTooLarge& e) {
            return fmt::format("input is {} bytes, exceeding the {}-byte limit", e.actual, e.limit);
          },
          [](const Parse& e) {
            // Every ParseCause alternative must expose a `message` string. The reference returned
            // here points into this error's own fields, so it stays valid while the text is
            // formatted.
            const std::string& inner =
                std::visit([](const auto& c) -> const std::string& { return c.message; }, e.cause);
            return fmt::format("PDF parser rejected the input: {}", inner);
          },
          [](const TooManyObjects& e) {
            // Declared counts come from the cross-reference information rather than from objects
            // found, so only the wording differs.
            if (e.counted == ObjectCount::Declared)
              return fmt::format(
                  "the cross-reference declares {} objects, exceeding the {}-object limit",
                  e.actual, e.limit);
            return fmt::format("PDF contains {} objects, exceeding the {}-object limit", e.actual,
                               e.limit);
          },
          [](const ReferenceDepth& e) {
            if (e.of == DepthOf::XrefRevisions)
              return fmt::format("cross-reference revisions exceed the limit of {}", e.limit);
            return fmt::format("reference chain exceeds the configured depth of {}", e.limit);
          },
          [](const UnexpectedObject& e) {
            return fmt::format("required object has an unexpected type: {}", e.what);
          },
          [](const XmpDecodeLimit& e) {
            return fmt::format("XMP metadata stream exceeds the decoded-size limit: {}", e.text);
          },
          [](const IccDecodeLimit& e) {
            return fmt::format("ICC profile stream exceeds the decoded-size limit: {}", e.text);
          },
          [](const ContentDecodeLimit& e) {
            return fmt::format("a content stream exceeds the decoded-size limit of {} bytes",
                               e.limit);
          },
          [](const TotalContentDecodeLimit& e) {
            return fmt::format("content streams exceed the total decoded-size limit of {} bytes",
                               e.limit);
          },
          [](const TotalDecodedStreamLimit& e) {
            return fmt::format(
                "decoded content and retained font streams exceed the total decoded-size limit of "
                "{} bytes",
                e.limit);
          },
          [](const FormInvocationLimit& e) {
            return fmt::format("Form XObject invocations exceed the configured limit of {}",
                               e.limit);
          },
          [](const TableSpanLimit& e) {
            return fmt::format("table cell span {} exceeds the configured {} span limit", e.actual,
                               e.limit);
          },
          [](const TableGridLimit& e) {
            return fmt::format(
                "table grid dimensions {}x{} violate configured limits: at most {} rows, {} "
                "columns, and {} cells",
                e.rows, e.columns, e.max_rows, e.max_columns, e.max_cells);
          },
          [](const UnicodeCmapMappingLimit& e) {
            return fmt::format(
                "ToUnicode CMap expands to {} mappings, exceeding the configured {}-mapping limit",
                e.actual, e.limit);
          },
          [](const FontDecodeLimit& e) {
            return fmt::format("embedded font program exceeds the decoded-size limit of {} bytes",
                               e.limit);
          },
          [](const XfaDecodeLimit& e) {
            return fmt::format("an XFA stream exceeds the decoded-size limit of {} bytes", e.limit);
          },
          [](const BoundExceeded& e) {
            return fmt::format("{} exceed the limit of {}", e.quantity, e.limit);
          },
          [](const UnicodeCmapHeldLimit& e) {
            return fmt::format("ToUnicode CMaps hold {} bytes, beyond the bound of {} bytes",
                               e.actual, e.limit);
          },
          [](const ReferenceCycle& e) {
            // For example, walk "colour space" meeting object 12 0 again reads "colour space runs
            // in a cycle through object 12 0", and without an object it reads "colour space runs
            // in a cycle through /CS0" for the name CS0.
            if (e.object)
              return fmt::format("{} runs in a cycle through object {} {}", e.walk,
                                 e.object->object_number, e.object->generation);
            return fmt::format("{} runs in a cycle through /{}", e.walk, e.name);
          },
          [](const OutOfMemory&) { return std::string("the validation ran out of memory"); },
      },
      fields_);
  // Every safety-limit error names what bounded it, so that a caller knows which limit to raise.
  if (const std::string field = limit_field(); !field.empty()) {
    text += " (";
    text += field;
    text += ')';
  }
  return text;
}

std::string PdfError::limit_field() const {
  return std::visit(
      Overloaded{
          [](const InputTooLarge&) -> std::string { return "max_input_size"; },
          [](const Parse& e) -> std::string {
            const auto* reader = std::get_if<platform::ReaderError>(&e.cause);
            // This mirrors is_safety_limit: only the reader's size-limit error makes a parse
            // failure a limit.
            return reader != nullptr && reader->is_size_limit() ? "max_decoded_stream_size" : "";
          },
          [](const TooManyObjects&) -> std::string { return "max_object_count"; },
          [](const ReferenceDepth& e) -> std::string {
            return e.of == DepthOf::XrefRevisions ? "max_xref_revisions" : "max_reference_depth";
          },
          [](const XmpDecodeLimit&) -> std::string { return "max_decoded_stream_size"; },
          [](const IccDecodeLimit& e) -> std::string { return e.limit_field; },
          [](const ContentDecodeLimit&) -> std::string { return "max_decoded_stream_size"; },
          [](const TotalContentDecodeLimit&) -> std::string {
            // Both total-size kinds report the same field, so raising that one limit addresses
            // either of them.
            return "max_total_decoded_content_size";
          },
          [](const TotalDecodedStreamLimit&) -> std::string {
            return "max_total_decoded_content_size";
          },
          [](const FormInvocationLimit&) -> std::string { return "max_form_invocations"; },
          [](const TableSpanLimit&) -> std::string { return "max_table_span"; },
          [](const TableGridLimit& e) -> std::string {
            // The first dimension found over its maximum is named, with rows checked first. With
            // 50x10 against at most 40 rows and 5 columns, this gives max_table_grid_rows even
            // though the columns exceed as well. If neither rows nor columns exceed, the cell
            // count must have.
            if (e.rows > e.max_rows) return "max_table_grid_rows";
            if (e.columns > e.max_columns) return "max_table_grid_columns";
            return "max_table_grid_cells";
          },
          [](const UnicodeCmapMappingLimit&) -> std::string { return "max_unicode_cmap_mappings"; },
          [](const FontDecodeLimit&) -> std::string { return "max_decoded_stream_size"; },
          [](const XfaDecodeLimit&) -> std::string { return "max_decoded_stream_size"; },
          [](const BoundExceeded& e) -> std::string { return e.bound; },
          [](const UnicodeCmapHeldLimit&) -> std::string { return "max_unicode_cmap_mappings"; },
          [](const auto&) -> std::string { return {}; },
      },
      fields_);
}

bool PdfError::is_safety_limit() const {
  // Any kind not listed here counts as a safety limit, so a new kind that is not a limit must be
  // added to the false cases.
  switch (kind()) {
    case Kind::UnexpectedObject:
    case Kind::ReferenceCycle:
    case Kind::OutOfMemory: return false;
    case Kind::Parse: {
      // parse_cause() is non-null here because the kind is Parse.
      const auto* reader = std::get_if<platform::ReaderError>(parse_cause());
      return reader != nullptr && reader->is_size_limit();
    }
    default: return true;
  }
}

// pdf_ keeps its placeholder default, which kind(), message() and pdf_error() read only when
// variant_ is Kind::Pdf.
ValidationError::ValidationError(Kind variant, std::string detail)
    : variant_(variant), detail_(std::move(detail)) {}

// detail_ stays empty and os_error_ stays 0 for a wrapped PdfError.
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
  // The description is copied into the formatted text here, while `buffer`, which it may point
  // into, is still in scope.
  return input_io(fmt::format("{} (os error {})", description, os_error), os_error);
}

ValidationError ValidationError::missing_profile_declaration() {
  // This variant carries no detail; message() supplies its fixed text.
  return ValidationError(Kind::MissingProfileDeclaration, {});
}

ValidationError ValidationError::invalid_profile_declaration(std::string detail) {
  return ValidationError(Kind::InvalidProfileDeclaration, std::move(detail));
}

ValidationErrorKind ValidationError::kind() const {
  switch (variant_) {
    case Kind::InputIo: return ValidationErrorKind::InputIo;
    case Kind::Pdf:
      // OutOfMemory is tested first. is_safety_limit returns false for it, so without this check
      // it would be classed as Parser.
      if (pdf_.kind() == PdfError::Kind::OutOfMemory) return ValidationErrorKind::OutOfMemory;
      return pdf_.is_safety_limit() ? ValidationErrorKind::SafetyLimit
                                    : ValidationErrorKind::Parser;
    case Kind::MissingProfileDeclaration:
    case Kind::InvalidProfileDeclaration: return ValidationErrorKind::Profile;
  }
  // This is reached only for a variant_ value outside the enumerators, since the switch covers all
  // four of them.
  return ValidationErrorKind::Parser;
}

std::string ValidationError::message() const {
  switch (variant_) {
    case Kind::InputIo: return fmt::format("could not read input: {}", detail_);
    case Kind::Pdf: return pdf_.message();
    case Kind::MissingProfileDeclaration:
      return "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile "
             "is required";
    case Kind::InvalidProfileDeclaration:
      return fmt::format("document has an invalid validation profile declaration: {}", detail_);
  }
  // As in kind(), this is reached only for a value outside the enumerators, and gives an empty
  // message.
  return {};
}

}  // namespace vorn
