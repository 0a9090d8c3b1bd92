#include "engine/rules/info_consistency.hpp"

#include <array>
#include <span>

#include "document/text_form.hpp"
#include "metadata/dates.hpp"
#include "metadata/xmp_namespaces.hpp"

namespace vorn::validation {
namespace {

using TextList = std::vector<std::string> XmpMetadata::*;

enum class Equivalence : std::uint8_t { SameBytes, SameInstant };

// One Info entry and its XMP counterpart. A date pair is only judged when XMP holds the
// property and its value is not already reported as an invalid date (`invalid_date_name`, the XMP
// basic property).
struct FieldPair {
  std::string_view info_key;
  std::string_view xmp_name;
  TextList values;
  Equivalence equivalence;
  std::string_view rule_id;
  std::string_view invalid_date_name = {};
};

// In evaluation order; the Author rule runs between Title and Subject.
constexpr std::array<FieldPair, 7> kFieldPairs{{
    {"Title", "dc:title['x-default']", &XmpMetadata::title_x_default, Equivalence::SameBytes,
     "PDFA1B-INFO-TITLE-001"},
    {"Subject", "dc:description['x-default']", &XmpMetadata::description_x_default,
     Equivalence::SameBytes, "PDFA1B-INFO-SUBJECT-001"},
    {"Keywords", "pdf:Keywords", &XmpMetadata::keywords, Equivalence::SameBytes,
     "PDFA1B-INFO-KEYWORDS-001"},
    {"Creator", "xmp:CreatorTool", &XmpMetadata::creator_tools, Equivalence::SameBytes,
     "PDFA1B-INFO-CREATOR-001"},
    {"Producer", "pdf:Producer", &XmpMetadata::producers, Equivalence::SameBytes,
     "PDFA1B-INFO-PRODUCER-001"},
    {"CreationDate", "xmp:CreateDate", &XmpMetadata::create_dates, Equivalence::SameInstant,
     "PDFA1B-INFO-CREATIONDATE-001", "CreateDate"},
    {"ModDate", "xmp:ModifyDate", &XmpMetadata::modify_dates, Equivalence::SameInstant,
     "PDFA1B-INFO-MODDATE-001", "ModifyDate"},
}};

bool equivalent(Equivalence equivalence, std::string_view info, std::string_view xmp) {
  if (equivalence == Equivalence::SameInstant) return metadata::dates_equivalent(info, xmp);
  return info == xmp;
}

std::optional<std::string_view> info_value(const PdfDocument& document, std::string_view key) {
  const auto found = document.info.values.find(std::string(key));
  if (found == document.info.values.end()) return std::nullopt;
  return found->second;
}

// Whether the rule of `pair` is evaluated at all (dates need XMP holding a valid value).
bool evaluated(const FieldPair& pair, const PdfDocument& document) {
  if (pair.equivalence == Equivalence::SameBytes) return true;
  if (!document.xmp || (*document.xmp.*pair.values).empty()) return false;
  std::string invalid_entry = "{";
  invalid_entry += metadata::ns::kXmpBasic;
  invalid_entry += '}';
  invalid_entry += pair.invalid_date_name;
  invalid_entry += " (date)";
  return !document.xmp->invalid_predefined_xmp_value_types.contains(invalid_entry);
}

void compare_field(const PdfDocument& document, const FieldPair& pair,
                   ValidationFailures& failures) {
  const auto info = info_value(document, pair.info_key);
  if (!info || !evaluated(pair, document)) return;
  static const std::vector<std::string> kNone;
  const std::vector<std::string>& values = document.xmp ? *document.xmp.*pair.values : kNone;
  if (values.size() == 1 && equivalent(pair.equivalence, *info, values.front())) return;
  std::string message = "Info ";
  message += pair.info_key;
  message += ' ';
  message += text_form::quoted_form(*info);
  message += " is not equivalent to ";
  message += pair.xmp_name;
  message += ' ';
  message += text_form::list_form(values);
  failures.push(failure(pair.rule_id, message, document.info_object, FailureCategory::Metadata));
}

// The Info Author against the one dc:creator sequence holding exactly one entry.
void compare_author(const PdfDocument& document, ValidationFailures& failures) {
  const auto author = info_value(document, "Author");
  if (!author) return;
  const XmpMetadata* xmp = document.xmp ? &*document.xmp : nullptr;
  if (xmp != nullptr && xmp->creator_container_count == 1 && xmp->creators.size() == 1 &&
      xmp->creators.front() == *author)
    return;
  const auto creators =
      xmp != nullptr ? std::optional(text_form::list_form(xmp->creators)) : std::nullopt;
  failures.push(failure("PDFA1B-INFO-AUTHOR-001",
                        "Info Author " + text_form::quoted_form(*author) +
                            " does not equal the sole dc:creator entry " +
                            text_form::option_form(creators),
                        document.info_object, FailureCategory::Metadata));
}

}  // namespace

void validate_info_consistency(const PdfDocument& document, ValidationFailures& failures) {
  compare_field(document, kFieldPairs.front(), failures);
  compare_author(document, failures);
  for (const FieldPair& pair : std::span(kFieldPairs).subspan(1))
    compare_field(document, pair, failures);
}

}  // namespace vorn::validation
