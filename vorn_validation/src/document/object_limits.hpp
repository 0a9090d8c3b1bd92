#pragma once

// The implementation-limit walks over one value: the raw walk over a value parsed from the
// input bytes, and the reader walk over a value of the loaded document (used for objects the
// raw walk did not reach, such as those stored inside object streams). Both walks keep their
// own stack, so the nesting of a value never deepens the call stack.

#include "base/object_id.hpp"
#include "document/syntax_parser.hpp"
#include "document/syntax_summary.hpp"
#include "platform/reader.hpp"

namespace vorn::syntax {

// Adds the findings of `value` and of everything nested in it, reported under `id`: integers
// outside the signed 32-bit range, reals outside the PDF/A ranges, overlong strings and names,
// oversized arrays and dictionaries (a dictionary is judged by its effective entries: the last
// value of a repeated key, keys in ascending byte order), and the two hexadecimal-string flags.
void collect_value_findings(const RawValue& value, PdfObjectId id, SyntaxSummary& summary);

// The same limits over a reader object. References are not followed; the hexadecimal flags are
// not touched. A dictionary (or a stream's dictionary) reports its own size finding after the
// findings of its entries.
void collect_reader_value_findings(const platform::PdfObject& object, PdfObjectId id,
                                   SyntaxSummary& summary);
void collect_reader_dictionary_findings(const platform::PdfDictionary& dictionary, PdfObjectId id,
                                        SyntaxSummary& summary);

}  // namespace vorn::syntax
