#pragma once

// The lazy road's preflight: a cheap subset of the identification, header, trailer, encryption,
// catalog and metadata rules, judged on the document summary and the raw syntax alone, before
// any inspector runs.

#include "document/model.hpp"
#include "document/syntax_summary.hpp"
#include "engine/profiles.hpp"

namespace vorn::validation {

// Whether one of the preflight tests of `profile` fails; the tests run in a fixed order and the
// first that fails answers (no further test is made).
bool has_preflight_failure(const PdfDocument& document, const SyntaxSummary& syntax,
                           ValidationProfile profile);

}  // namespace vorn::validation
