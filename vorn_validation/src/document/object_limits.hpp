#pragma once

// The implementation-limit checks of one value: the raw judgement of a value read from the input
// bytes (judged while it is read, never built), and the reader walk over a value of the loaded
// document (used for objects the raw judgement did not reach, such as those stored inside object
// streams). Both keep their own stack, so the nesting of a value never deepens the call stack.

#include <optional>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "document/syntax_parser.hpp"
#include "document/syntax_summary.hpp"
#include "platform/reader.hpp"

namespace vorn::syntax {

// Reads the value at the parser's position as `RawParser::parse_value(0)` would, without
// building it, and gives the findings of it and of everything nested in it: integers outside the
// signed 32-bit range, reals outside the PDF/A ranges, overlong strings and names, oversized
// arrays and dictionaries (a dictionary is judged by its effective entries: the last value of a
// repeated key), and the two hexadecimal-string flags. A value `parse_value` cannot read is
// judged as written all the same (`RawParser::judge_value`): its strings as read to where they
// end, the end of the data for one that never closes.
RawFindings judge_raw_value(RawParser& parser);

// `RawParser::skim_value` and `judge_raw_value` in one read of the value: the sketch (nothing
// where `parse_value` gives nothing), with the findings in `findings` either way.
std::optional<RawValueSketch> skim_and_judge_raw_value(RawParser& parser,
                                                       const std::vector<std::string_view>& keys,
                                                       RawFindings& findings);

// Adds `findings` to the summary, each finding once under `id`.
void collect_value_findings(const RawFindings& findings, PdfObjectId id, SyntaxSummary& summary);

// The same limits over a reader object. References are not followed; the hexadecimal flags are
// not touched. A dictionary (or a stream's dictionary) reports its own size finding after the
// findings of its entries.
void collect_reader_value_findings(const platform::PdfObject& object, PdfObjectId id,
                                   SyntaxSummary& summary);

}  // namespace vorn::syntax
