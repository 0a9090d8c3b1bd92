#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/object_id.hpp"
#include "platform/reader_error.hpp"

namespace vorn {

// An error value that is not the PDF reader's own: it carries only its text.
struct PlainError {
  std::string message;
};

// An exception that escaped the core and was caught by the last guard of an entry operation.
// Its text begins with "internal error: ".
struct InternalFault {
  std::string message;
};

// The document-level error that ends a validation. Errors travel as values; the first
// one ends the whole validation. Each variant carries its own named fields; the numeric ones
// are the sizes, counts and limits its text shows.
class PdfError {
 public:
  enum class Kind : std::uint8_t {
    InputTooLarge,
    Parse,
    TooManyObjects,
    ReferenceDepth,
    UnexpectedObject,
    XmpDecodeLimit,
    IccDecodeLimit,
    ContentDecodeLimit,
    TotalContentDecodeLimit,
    TotalDecodedStreamLimit,
    FormInvocationLimit,
    TableSpanLimit,
    TableGridLimit,
    UnicodeCmapMappingLimit,
    FontDecodeLimit,
    XfaDecodeLimit,
    BoundExceeded,
    UnicodeCmapHeldLimit,
    ReferenceCycle,
    OutOfMemory,
  };
  using ParseCause = std::variant<platform::ReaderError, PlainError, InternalFault>;

  // The fields of each variant, in the order of `Kind`.
  struct InputTooLarge {
    std::uint64_t actual = 0;
    std::uint64_t limit = 0;
  };
  struct Parse {
    ParseCause cause;
  };
  // What a count of objects counted: objects the file holds (the raw scan's object headers, the
  // loaded objects), or objects its cross-reference information declares in use.
  enum class ObjectCount : std::uint8_t { Held, Declared };
  struct TooManyObjects {
    std::uint64_t actual = 0;
    std::uint64_t limit = 0;
    ObjectCount counted = ObjectCount::Held;
  };
  // What a depth bound held: a chain of references (or a nested walk), or the revisions of the
  // cross-reference information followed through /Prev and /XRefStm.
  enum class DepthOf : std::uint8_t { References, XrefRevisions };
  struct ReferenceDepth {
    std::uint64_t limit = 0;
    DepthOf of = DepthOf::References;
  };
  struct UnexpectedObject {
    std::string what;  // a fixed text of the raising code
  };
  struct XmpDecodeLimit {
    std::string text;  // the description of the failed decode
  };
  struct IccDecodeLimit {
    std::string text;
    std::string limit_field;  // the safety limit that was exceeded
  };
  struct ContentDecodeLimit {
    std::uint64_t limit = 0;
  };
  struct TotalContentDecodeLimit {
    std::uint64_t limit = 0;
  };
  struct TotalDecodedStreamLimit {
    std::uint64_t limit = 0;
  };
  struct FormInvocationLimit {
    std::uint64_t limit = 0;
  };
  struct TableSpanLimit {
    std::uint64_t actual = 0;
    std::uint64_t limit = 0;
  };
  struct TableGridLimit {
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    std::uint64_t max_rows = 0;
    std::uint64_t max_columns = 0;
    std::uint64_t max_cells = 0;
  };
  struct UnicodeCmapMappingLimit {
    std::uint64_t actual = 0;
    std::uint64_t limit = 0;
  };
  struct FontDecodeLimit {
    std::uint64_t limit = 0;
  };
  struct XfaDecodeLimit {
    std::uint64_t limit = 0;
  };
  // A bound on work that no other variant names: what was counted (plural, e.g. "structure tree
  // kid visits"), the bound, and where the bound comes from (the safety limit it is taken from,
  // e.g. "max_object_count", or "internal ceiling" for one that holds under every limit).
  struct BoundExceeded {
    std::string quantity;
    std::uint64_t limit = 0;
    std::string bound;
  };
  // The bytes that the parsed ToUnicode CMaps of one validation hold together, and their bound
  // (a fixed number of bytes per mapping that `max_unicode_cmap_mappings` allows).
  struct UnicodeCmapHeldLimit {
    std::uint64_t actual = 0;
    std::uint64_t limit = 0;
  };
  // A walk met again, on its own path, what it cannot pass over: a reference chain that leads
  // back into itself has no value, a colour space that is its own base no family. `walk` names
  // what runs in the cycle (a fixed text of the caller); the cycle is named by the object met
  // again, or by the resource name met again where no object is.
  struct ReferenceCycle {
    std::string walk;
    std::optional<PdfObjectId> object;
    std::string name;
  };
  // An allocation failed: the validation ran out of memory, wherever that happened.
  struct OutOfMemory {};
  using Fields =
      std::variant<InputTooLarge, Parse, TooManyObjects, ReferenceDepth, UnexpectedObject,
                   XmpDecodeLimit, IccDecodeLimit, ContentDecodeLimit, TotalContentDecodeLimit,
                   TotalDecodedStreamLimit, FormInvocationLimit, TableSpanLimit, TableGridLimit,
                   UnicodeCmapMappingLimit, FontDecodeLimit, XfaDecodeLimit, BoundExceeded,
                   UnicodeCmapHeldLimit, ReferenceCycle, OutOfMemory>;

  static PdfError input_too_large(std::uint64_t actual, std::uint64_t limit);
  static PdfError parse(platform::ReaderError error);
  static PdfError parse(PlainError error);
  static PdfError parse(InternalFault error);
  static PdfError too_many_objects(std::uint64_t actual, std::uint64_t limit);
  // `TooManyObjects` for a count the cross-reference information declares: "the cross-reference
  // declares {actual} objects, exceeding the {limit}-object limit".
  static PdfError too_many_declared_objects(std::uint64_t actual, std::uint64_t limit);
  static PdfError reference_depth(std::uint64_t limit);
  // `ReferenceDepth` for the revisions of the cross-reference information:
  // "cross-reference revisions exceed the limit of {limit} (max_xref_revisions)".
  static PdfError xref_revisions(std::uint64_t limit);
  // `what` names what was wrong; it is a fixed text of the raising code.
  static PdfError unexpected_object(std::string_view what);
  static PdfError xmp_decode_limit(std::string text);
  // `limit_field` names the safety limit the decode passed.
  static PdfError icc_decode_limit(std::string text,
                                   std::string_view limit_field = "max_decoded_stream_size");
  static PdfError content_decode_limit(std::uint64_t limit);
  static PdfError total_content_decode_limit(std::uint64_t limit);
  static PdfError total_decoded_stream_limit(std::uint64_t limit);
  static PdfError form_invocation_limit(std::uint64_t limit);
  static PdfError table_span_limit(std::uint64_t actual, std::uint64_t limit);
  static PdfError table_grid_limit(std::uint64_t rows, std::uint64_t columns,
                                   std::uint64_t max_rows, std::uint64_t max_columns,
                                   std::uint64_t max_cells);
  static PdfError unicode_cmap_mapping_limit(std::uint64_t actual, std::uint64_t limit);
  static PdfError font_decode_limit(std::uint64_t limit);
  static PdfError xfa_decode_limit(std::uint64_t limit);
  // "{quantity} exceed the limit of {limit} ({bound})"; both texts are fixed texts of the caller.
  static PdfError bound_exceeded(std::string_view quantity, std::uint64_t limit,
                                 std::string_view bound);
  static PdfError unicode_cmap_held_limit(std::uint64_t actual, std::uint64_t limit);
  // "{walk} runs in a cycle through object {n} {g}"; `walk` is a fixed text of the caller.
  static PdfError reference_cycle(std::string_view walk, PdfObjectId object);
  // "{walk} runs in a cycle through /{name}": a cycle of resource names.
  static PdfError reference_cycle(std::string_view walk, std::string_view name);
  static PdfError out_of_memory();

  Kind kind() const { return static_cast<Kind>(fields_.index()); }
  // The fields of the variant: `std::get<PdfError::TooManyObjects>(error.fields()).actual`.
  const Fields& fields() const { return fields_; }
  // The message text of the error, with its values filled in.
  std::string message() const;
  // Whether the error stands for an exceeded safety limit. A parse error counts only when
  // it carries the reader's decompression size-limit error (decided by type and variant).
  bool is_safety_limit() const;
  // For an exceeded safety limit, what bounded it: the name of the `SafetyLimits` field (the
  // one its text names, so that a caller knows which to raise), or "internal ceiling" for a
  // bound that holds under every limit, or the bound's own description; empty for every other
  // error.
  std::string limit_field() const;

  // The carried error of Parse; null for every other kind.
  const ParseCause* parse_cause() const {
    const auto* parse = std::get_if<Parse>(&fields_);
    return parse != nullptr ? &parse->cause : nullptr;
  }

  friend bool operator==(const PdfError& a, const PdfError& b) {
    return a.message() == b.message() && a.kind() == b.kind();
  }

 private:
  explicit PdfError(Fields fields) : fields_(std::move(fields)) {}

  Fields fields_;
};

// The class of a validation error. `OutOfMemory` is no fault of the input: an allocation
// failed, wherever that happened.
enum class ValidationErrorKind : std::uint8_t { InputIo, Parser, SafetyLimit, Profile, OutOfMemory };

// The error of a whole validation call.
class ValidationError {
 public:
  enum class Kind : std::uint8_t {
    InputIo,
    Pdf,
    MissingProfileDeclaration,
    InvalidProfileDeclaration
  };

  // `os_message` is the operating system's text for the failed read; `os_error` its error
  // number, 0 when none is known.
  static ValidationError input_io(std::string os_message, int os_error = 0);
  // The failed read of an operating-system call: its description followed by
  // " (os error <number>)", e.g. "No such file or directory (os error 2)".
  static ValidationError input_io_from_errno(int os_error);
  static ValidationError missing_profile_declaration();
  static ValidationError invalid_profile_declaration(std::string detail);
  // A document-level error becomes a validation error unchanged.
  ValidationError(PdfError error);  // NOLINT: implicit on purpose

  Kind variant() const { return variant_; }
  ValidationErrorKind kind() const;
  std::string message() const;
  const PdfError* pdf_error() const { return variant_ == Kind::Pdf ? &pdf_ : nullptr; }
  // The detail text of InputIo and InvalidProfileDeclaration.
  const std::string& detail() const { return detail_; }
  // The operating-system error number of InputIo; 0 when unknown and for every other variant.
  int os_error() const { return os_error_; }

 private:
  ValidationError(Kind variant, std::string detail);

  Kind variant_;
  std::string detail_;
  int os_error_ = 0;
  PdfError pdf_ = PdfError::reference_depth(0);
};

template <typename T>
using PdfResult = std::expected<T, PdfError>;
template <typename T>
using ValidationResult = std::expected<T, ValidationError>;

}  // namespace vorn
