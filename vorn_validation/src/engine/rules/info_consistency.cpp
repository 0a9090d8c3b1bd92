/*
 * Checks that a PDF/A-1 document's Info entries agree with their XMP counterparts, pushing one
 * Metadata failure per disagreeing entry and naming the Info object. A constant table pairs each
 * Info key with its XMP name, an XmpMetadata member pointer to the XMP value list, and how values
 * are compared. A templated comparer reads one table entry per rule row, and a separate comparer
 * matches Author against dc:creator. The rows run in table order through evaluate_rows and are
 * listed in the same order.
 */
#include "engine/rules/info_consistency.hpp"

#include <array>
#include <span>

#include "document/text_form.hpp"
#include "metadata/dates.hpp"
#include "metadata/xmp_namespaces.hpp"

namespace vorn::validation {
namespace {

using TextList = std::vector<std::string> XmpMetadata::*;

// SameBytes compares the texts exactly, while SameInstant leaves the judgement to
// metadata::dates_equivalent.
enum class Equivalence : std::uint8_t { SameBytes, SameInstant };

// One Info entry and its XMP counterpart. A date pair is only judged when XMP holds the
// property and its value is not already reported as an invalid date (`invalid_date_name`, the XMP
// basic property).
struct FieldPair {
  std::string_view info_key;
  std::string_view xmp_name;
  // Member pointer applied to the document's XmpMetadata to reach the value list this entry is
  // compared with.
  TextList values;
  Equivalence equivalence;
  // Left empty for the text pairs; only the SameInstant pairs read it, in evaluated.
  std::string_view invalid_date_name = {};
};

// The enumerators index kFieldPairs and are the template argument of compare_field, so their order
// must match the table's.
enum Pair : std::uint8_t { kTitle, kSubject, kKeywords, kCreator, kProducer, kCreated, kModified };

// Indexed by `Pair`.
constexpr std::array<FieldPair, 7> kFieldPairs{{
    {"Title", "dc:title['x-default']", &XmpMetadata::title_x_default, Equivalence::SameBytes},
    {"Subject", "dc:description['x-default']", &XmpMetadata::description_x_default,
     Equivalence::SameBytes},
    {"Keywords", "pdf:Keywords", &XmpMetadata::keywords, Equivalence::SameBytes},
    {"Creator", "xmp:CreatorTool", &XmpMetadata::creator_tools, Equivalence::SameBytes},
    {"Producer", "pdf:Producer", &XmpMetadata::producers, Equivalence::SameBytes},
    {"CreationDate", "xmp:CreateDate", &XmpMetadata::create_dates, Equivalence::SameInstant,
     "CreateDate"},
    {"ModDate", "xmp:ModifyDate", &XmpMetadata::modify_dates, Equivalence::SameInstant,
     "ModifyDate"},
}};

bool equivalent(Equivalence equivalence, std::string_view info, std::string_view xmp) {
  if (equivalence == Equivalence::SameInstant) return metadata::dates_equivalent(info, xmp);
  return info == xmp;
}

// The returned view points into the document's stored value and lives as long as the document. The
// key is copied into a std::string for the lookup.
std::optional<std::string_view> info_value(const PdfDocument& document, std::string_view key) {
  const auto found = document.info.values.find(std::string(key));
  if (found == document.info.values.end()) return std::nullopt;
  return found->second;
}

// Whether the rule of `pair` is evaluated at all (dates need XMP holding a valid value).
bool evaluated(const FieldPair& pair, const PdfDocument& document) {
  // Text pairs are always judged, even without XMP, in which case the empty value list makes them
  // fail.
  if (pair.equivalence == Equivalence::SameBytes) return true;
  if (!document.xmp || (*document.xmp.*pair.values).empty()) return false;
  // Builds the key "{" + the XMP basic namespace + "}" + the property + " (date)". A date already
  // reported as an invalid value type under that key is not judged a second time.
  std::string invalid_entry = "{";
  invalid_entry += metadata::ns::kXmpBasic;
  invalid_entry += '}';
  invalid_entry += pair.invalid_date_name;
  invalid_entry += " (date)";
  return !document.xmp->invalid_predefined_xmp_value_types.contains(invalid_entry);
}

template <Pair Index>
void compare_field(std::string_view id, const PdfDocument& document, ValidationProfile,
                   ValidationFailures& failures) {
  const FieldPair& pair = kFieldPairs[Index];
  const auto info = info_value(document, pair.info_key);
  // An Info dictionary without this key has nothing to compare, so the rule passes.
  if (!info || !evaluated(pair, document)) return;
  // A static empty list, so that `values` can refer to something that lives on when the document
  // has no XMP.
  static const std::vector<std::string> kNone;
  const std::vector<std::string>& values = document.xmp ? *document.xmp.*pair.values : kNone;
  // Passes only with exactly one XMP value. For example, two dc:title values fail even if one of
  // them matches the Info Title.
  if (values.size() == 1 && equivalent(pair.equivalence, *info, values.front())) return;
  std::string message = "Info ";
  message += pair.info_key;
  message += ' ';
  message += text_form::quoted_form(*info);
  message += " is not equivalent to ";
  message += pair.xmp_name;
  message += ' ';
  message += text_form::list_form(values);
  failures.push(failure(id, message, document.info_object, FailureCategory::Metadata));
}

// The Info Author against the one dc:creator sequence holding exactly one entry.
void compare_author(std::string_view id, const PdfDocument& document, ValidationProfile,
                    ValidationFailures& failures) {
  const auto author = info_value(document, "Author");
  if (!author) return;
  const XmpMetadata* xmp = document.xmp ? &*document.xmp : nullptr;
  // Passes only when there is exactly one dc:creator container holding exactly one entry that is
  // byte-equal to Author. For example, one container with two entries fails.
  if (xmp != nullptr && xmp->creator_container_count == 1 && xmp->creators.size() == 1 &&
      xmp->creators.front() == *author)
    return;
  // Without XMP the creators are passed as absent rather than as an empty list, so the message
  // tells "no XMP" apart from "no entries".
  const auto creators =
      xmp != nullptr ? std::optional(text_form::list_form(xmp->creators)) : std::nullopt;
  failures.push(failure(id,
                        "Info Author " + text_form::quoted_form(*author) +
                            " does not equal the sole dc:creator entry " +
                            text_form::option_form(creators),
                        document.info_object, FailureCategory::Metadata));
}

template <Pair Index>
constexpr RuleRow<PdfDocument> pair_row(std::string_view id) {
  // Each pair row is a Written rule for the PDF/A-1 profiles that calls the comparer instantiated
  // for its table index.
  return {.id = id, .kind = RuleKind::Written, .profiles = kPdfa1, .written = compare_field<Index>};
}

// In evaluation order; the Author rule runs between Title and Subject.
const RuleRow<PdfDocument> kInfoRows[] = {
    pair_row<kTitle>("PDFA1B-INFO-TITLE-001"),
    {.id = "PDFA1B-INFO-AUTHOR-001",
     .kind = RuleKind::Written,
     .profiles = kPdfa1,
     .written = compare_author},
    pair_row<kSubject>("PDFA1B-INFO-SUBJECT-001"),
    pair_row<kKeywords>("PDFA1B-INFO-KEYWORDS-001"),
    pair_row<kCreator>("PDFA1B-INFO-CREATOR-001"),
    pair_row<kProducer>("PDFA1B-INFO-PRODUCER-001"),
    pair_row<kCreated>("PDFA1B-INFO-CREATIONDATE-001"),
    pair_row<kModified>("PDFA1B-INFO-MODDATE-001"),
};

}  // namespace

// The rows hold for PDF/A-1, whose sequence alone calls this.
void validate_info_consistency(const PdfDocument& document, ValidationFailures& failures) {
  // The profile argument is fixed at PdfA1b; both comparers ignore it.
  evaluate_rows<PdfDocument>(kInfoRows, document, ValidationProfile::PdfA1b, failures);
}

void list_info_consistency_rules(RuleCatalogue& catalogue) {
  list_rows(kInfoRows, catalogue);
}

}  // namespace vorn::validation
