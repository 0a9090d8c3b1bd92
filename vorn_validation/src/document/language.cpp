/*
 * Checks the /Lang entry of a dictionary against one of three tag grammars. All three share
 * subtags_match, which walks the text hyphen by hyphen; they differ only in whether digits may
 * follow the first subtag and in how they treat the empty text. inspect_dictionary_with resolves
 * and decodes /Lang and applies whichever predicate it is given. The three inspect_dictionary
 * variants only bind a predicate to it.
 */
#include "document/language.hpp"

#include <fmt/format.h>

#include "document/model_text.hpp"
#include "document/object_resolution.hpp"

namespace vorn::language {
namespace {

// Accepts ASCII letters only, so a decoded letter outside A to Z and a to z, such as an accented
// one, fails every grammar.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether every subtag is 1 to 8 characters, the first of letters and the later ones of letters
// or (when `digits_after_first`) digits.
bool subtags_match(std::string_view value, bool digits_after_first) {
  // start is the offset of the current subtag; first stays true only while the first subtag is
  // being checked.
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    const auto hyphen = value.find('-', start);
    // When no hyphen remains, taking the substring up to npos makes the rest of the text the last
    // subtag.
    const auto subtag = value.substr(
        start, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - start);
    // Rejects a leading, trailing or doubled hyphen, each of which gives an empty subtag, and any
    // subtag of nine or more characters; "en--US" fails on its second subtag.
    if (subtag.empty() || subtag.size() > 8) return false;
    for (const char c : subtag) {
      // A digit passes only when digits_after_first is set and the subtag is not the first. So
      // "de-1996" passes with digits allowed and fails without, while "1996-de" fails either way.
      if (!is_letter(c) && !(digits_after_first && !first && is_digit(c))) return false;
    }
    if (hyphen == std::string_view::npos) return true;
    start = hyphen + 1;
    first = false;
  }
}

}  // namespace

bool is_language_tag(std::string_view value) {
  // Accepts the empty text before subtags_match runs, because subtags_match would reject it as one
  // empty subtag.
  return value.empty() || subtags_match(value, false);
}
bool is_language_tag_pdfa23(std::string_view value) {
  return value.empty() || subtags_match(value, true);
}
// Has no empty-text case, so "" reaches subtags_match and fails on its empty first subtag.
bool is_language_tag_pdfua1(std::string_view value) { return subtags_match(value, true); }

std::optional<RuleFailure> inspect_dictionary_with(const platform::ReaderDocument& document,
                                                   const SafetyLimits& limits,
                                                   const platform::PdfDictionary& dictionary,
                                                   std::optional<PdfObjectId> object_id,
                                                   std::string_view context, Grammar grammar) {
  const auto* entry = dictionary.find("Lang");
  if (entry == nullptr) return std::nullopt;
  const auto resolved =
      object_resolution::resolve_optional(document, *entry, limits.max_reference_depth);
  // A resolution error and a reference to nothing both give no finding; only a resolved string is
  // judged.
  if (!resolved || *resolved == nullptr) return std::nullopt;
  const auto* bytes = (*resolved)->as_string();
  if (bytes == nullptr) return std::nullopt;
  // The grammar judges the decoded text string, not the raw bytes of the PDF string.
  if (grammar(decode_pdf_text_string(*bytes))) return std::nullopt;
  return RuleFailure{object_id,
                     fmt::format("{} /Lang is not an RFC 1766 language identifier", context)};
}

std::optional<RuleFailure> inspect_dictionary(const platform::ReaderDocument& document,
                                              const SafetyLimits& limits,
                                              const platform::PdfDictionary& dictionary,
                                              std::optional<PdfObjectId> object_id,
                                              std::string_view context) {
  return inspect_dictionary_with(document, limits, dictionary, object_id, context, is_language_tag);
}

std::optional<RuleFailure> inspect_dictionary_pdfa23(const platform::ReaderDocument& document,
                                                     const SafetyLimits& limits,
                                                     const platform::PdfDictionary& dictionary,
                                                     std::optional<PdfObjectId> object_id,
                                                     std::string_view context) {
  return inspect_dictionary_with(document, limits, dictionary, object_id, context,
                                 is_language_tag_pdfa23);
}

std::optional<RuleFailure> inspect_dictionary_pdfua1(const platform::ReaderDocument& document,
                                                     const SafetyLimits& limits,
                                                     const platform::PdfDictionary& dictionary,
                                                     std::optional<PdfObjectId> object_id,
                                                     std::string_view context) {
  return inspect_dictionary_with(document, limits, dictionary, object_id, context,
                                 is_language_tag_pdfua1);
}

}  // namespace vorn::language
