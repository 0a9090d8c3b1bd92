#pragma once

// Language identifiers given as /Lang: three tag grammars, one per family of profiles, and the
// check of a dictionary's /Lang. The check sits with the document services because the
// document-features walk, the structure-element rules and content execution (for marked-content
// property lists) all call it.
//
// Every grammar splits the text at each hyphen into subtags (a leading, trailing or doubled
// hyphen gives an empty subtag); a subtag has 1 to 8 ASCII letters (either case) or, where the
// grammar allows, digits. Nothing else is tested: no registry of languages or regions.

#include <optional>
#include <string_view>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::language {

// Every subtag letters only; the empty text is accepted.
bool is_language_tag(std::string_view value);
// The first subtag letters only, later ones letters or digits; the empty text is accepted.
bool is_language_tag_pdfa23(std::string_view value);
// As `is_language_tag_pdfa23`, but the empty text is rejected.
bool is_language_tag_pdfua1(std::string_view value);

using Grammar = bool (*)(std::string_view);

// Reads the dictionary's own /Lang (no inheritance), resolving references within
// `max_reference_depth`; a string value is decoded as a text string and judged by `grammar`.
// A rejected value gives one finding "{context} /Lang is not an RFC 1766 language identifier"
// with `object_id`. An absent key, a missing target, a value that is not a string and any
// resolution error (a cycle or a chain too deep included) give none: the check never fails.
std::optional<RuleFailure> inspect_dictionary_with(const platform::ReaderDocument& document,
                                                   const SafetyLimits& limits,
                                                   const platform::PdfDictionary& dictionary,
                                                   std::optional<PdfObjectId> object_id,
                                                   std::string_view context, Grammar grammar);
std::optional<RuleFailure> inspect_dictionary(const platform::ReaderDocument& document,
                                              const SafetyLimits& limits,
                                              const platform::PdfDictionary& dictionary,
                                              std::optional<PdfObjectId> object_id,
                                              std::string_view context);
std::optional<RuleFailure> inspect_dictionary_pdfa23(const platform::ReaderDocument& document,
                                                     const SafetyLimits& limits,
                                                     const platform::PdfDictionary& dictionary,
                                                     std::optional<PdfObjectId> object_id,
                                                     std::string_view context);
std::optional<RuleFailure> inspect_dictionary_pdfua1(const platform::ReaderDocument& document,
                                                     const SafetyLimits& limits,
                                                     const platform::PdfDictionary& dictionary,
                                                     std::optional<PdfObjectId> object_id,
                                                     std::string_view context);

}  // namespace vorn::language
