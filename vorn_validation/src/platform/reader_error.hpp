#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/object_id.hpp"

namespace vorn::platform {

// An error of the PDF reader. Callers branch on `kind` (and, for a failed decompression,
// on `decompression`), never on the message text.
struct ReaderError {
  enum class Kind {
    // The file could not be opened as a PDF (damaged beyond what the load mode accepts).
    Damaged,
    // An indirect object could not be read at the offset its cross-reference entry gives.
    InvalidIndirectObject,
    // A stream's filter chain failed while the reader decoded it.
    Decompression,
    // The document is encrypted and cannot be opened without a password.
    Password,
    // The caller's check of an object stream refused it (`ReaderLoadOptions::check_object_stream`).
    Refused,
    // The values of the document outgrew the load's ceiling (`ReaderLoadOptions::max_held_values`
    // and `max_held_bytes`); `held_values` tells how many values the load held then.
    TooManyValues,
    // qpdf went through more cross-reference entries and bytes to recover the lengths of
    // streams than the load allows (`ReaderLoadOptions::max_recovery_work`).
    RecoveryWork,
    // qpdf read more bytes of strings left open to the end of the input than the load allows
    // (`ReaderLoadOptions::max_open_string_bytes`).
    OpenStrings,
    // The strings and long names of the loaded values held more bytes than the load allows
    // (`ReaderLoadOptions::held_string_inputs` and `held_string_base`); `limit` tells the
    // ceiling they passed.
    TooManyStringBytes,
    // The bytes the reader's own parser read of objects passed the load's ceiling
    // (`ReaderLoadOptions::read_inputs` and `read_base`); `limit` tells the ceiling.
    TooManyBytesRead,
    // More in-use entries of the cross-reference information than the load allows name objects
    // written nowhere (`ReaderLoadOptions::max_unwritten_entries`); `limit` tells the ceiling.
    UnwrittenEntries,
    // A value nests arrays and dictionaries deeper than the reader keeps (`values::kMaxDepth`,
    // qpdf's own bound): rather than lose the object that holds it, the load ends.
    NestingTooDeep,
    // A lenient load standing in for a strict one (`ReaderLoadOptions::stand_in_for_strict`)
    // could show neither that the strict load would fail nor that it would give the same
    // document: the strict load has to be made.
    StrictNotRuledOut,
    // Anything else the reader reported.
    Other,
  };
  enum class Decompression {
    // The decoded data outgrew the size cap the reader was given.
    SizeLimit,
    // Any other filter failure.
    Failed,
  };

  Kind kind = Kind::Other;
  Decompression decompression = Decompression::Failed;
  std::string message;
  std::uint64_t held_values = 0;
  std::uint64_t limit = 0;
  // The object an `InvalidIndirectObject` error names.
  std::optional<PdfObjectId> object = std::nullopt;

  bool is_size_limit() const {
    return kind == Kind::Decompression && decompression == Decompression::SizeLimit;
  }
  const std::string& text() const { return message; }
};

// The `InvalidIndirectObject` error of object `id`: "object n g could not be read".
ReaderError unreadable_object_error(PdfObjectId id);

}  // namespace vorn::platform
