/*
 * Checks a document's XMP metadata against the PDF/A packet, extension-schema and identification
 * rules, and reports every failure as category Metadata against the XMP object. Most rules are
 * RuleRows over the whole RuleContext, and the per-property sets of the packet are built through
 * the set_row template. Extension-schema and prefix tests arrive as numbers recorded on the
 * metadata. kExtensionSchemaRules and kPrefixRules map those numbers to rule ids, and
 * static_asserts check that each test has exactly one row. The parse and schema rows test for XMP
 * themselves, while the packet and value functions return early without it, before any row
 * dereferences it.
 */
#include "engine/rules/identification_xmp.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "document/text_form.hpp"
#include "metadata/xmp_numbers.hpp"

namespace vorn::validation {
namespace {

using C = RuleContext;

// Shared object callback for every metadata row: whatever the profile, a failure points at the XMP
// stream's object id, which may itself be empty.
std::optional<PdfObjectId> metadata_object(const C& c, ValidationProfile) {
  return c.document.xmp_object;
}

// Only called when the document has XMP.
const XmpMetadata& xmp(const C& c) { return *c.document.xmp; }

// The entries of a set in byte order, joined with ", ".
std::string joined(const std::set<std::string>& entries) {
  std::string text;
  // std::set iterates in ascending order, so {"xmp:B", "dc:a"} joins as "dc:a, xmp:B", and an
  // empty set gives an empty string.
  for (const auto& entry : entries) {
    if (!text.empty()) text += ", ";
    text += entry;
  }
  return text;
}

using TextSet = std::set<std::string> XmpMetadata::*;

// A Single row over one text set of the packet: fails when the set is not empty; its message is
// `Lead` followed by the set's entries.
template <TextSet Set>
bool set_not_empty(const C& c, ValidationProfile) {
  // Set is a pointer to member fixed at compile time, so each packet set gets its own
  // instantiation of this test.
  return !(xmp(c).*Set).empty();
}
template <TextSet Set, const std::string_view& Lead>
std::string set_message(const C& c, ValidationProfile) {
  // Lead is a reference template parameter, so each lead must be a named object with static
  // storage, like the constexpr constants below.
  return std::string(Lead) + joined(xmp(c).*Set);
}
template <TextSet Set, const std::string_view& Lead>
constexpr RuleRow<C> set_row(std::string_view id) {
  // Every set row shares one shape: a Metadata category, the kPdfa gate, the XMP object, and a
  // message listing the offending entries.
  return {.id = id,
          .kind = RuleKind::Single,
          .category = FailureCategory::Metadata,
          .profiles = kPdfa,
          .fails = set_not_empty<Set>,
          .object = metadata_object,
          .compose = set_message<Set, Lead>};
}

constexpr std::string_view kPredefinedPropertyLead =
    "XMP uses undefined predefined-schema properties: ";
constexpr std::string_view kPredefinedValueTypeLead =
    "XMP predefined-schema properties use incompatible value shapes: ";
constexpr std::string_view kExtensionPropertyLead =
    "XMP extension properties are absent from the current extension schemas: ";
constexpr std::string_view kExtensionValueTypeLead =
    "XMP extension properties use incompatible declared value shapes: ";

// This row runs even without XMP, because it reads only xmp_parse_error. compose dereferences that
// error, so it relies on fails having found one.
const RuleRow<C> kParseRow = {
    .id = "PDFA1B-XMP-001",
    .kind = RuleKind::Single,
    .category = FailureCategory::Metadata,
    .profiles = kPdfa,
    .fails = [](const C& c, ValidationProfile) { return c.document.xmp_parse_error.has_value(); },
    .object = metadata_object,
    .compose =
        [](const C& c, ValidationProfile) {
          return "XMP metadata cannot be parsed: " + *c.document.xmp_parse_error;
        }};

// Rules 1 to 8 of the packet, in order; the extension schema and prefix rules follow in code.
const RuleRow<C> kPacketRows[] = {
    {.id = "PDFA1B-XMP-PACKET-BYTES-001",
     .kind = RuleKind::Single,
     .message = "the XMP packet header contains the forbidden bytes attribute",
     .category = FailureCategory::Metadata,
     .profiles = kPdfa,
     .fails = [](const C& c, ValidationProfile) { return xmp(c).packet_header_has_bytes; },
     .object = metadata_object},
    {.id = "PDFA1B-XMP-PACKET-ENCODING-001",
     .kind = RuleKind::Single,
     .message = "the XMP packet header contains the forbidden encoding attribute",
     .category = FailureCategory::Metadata,
     .profiles = kPdfa,
     .fails = [](const C& c, ValidationProfile) { return xmp(c).packet_header_has_encoding; },
     .object = metadata_object},
    {.id = "PDFA1B-XMP-ENCODING-001",
     .kind = RuleKind::Single,
     .message = "the XMP package must be encoded as UTF-8",
     .category = FailureCategory::Metadata,
     .profiles = kPdfa23,
     .fails = [](const C& c, ValidationProfile) { return !xmp(c).actual_encoding_is_utf8; },
     .object = metadata_object},
    set_row<&XmpMetadata::invalid_predefined_xmp_properties, kPredefinedPropertyLead>(
        "PDFA1B-XMP-PREDEFINED-PROPERTY-001"),
    set_row<&XmpMetadata::invalid_predefined_xmp_value_types, kPredefinedValueTypeLead>(
        "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001"),
    set_row<&XmpMetadata::undefined_extension_xmp_properties, kExtensionPropertyLead>(
        "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001"),
    {.id = "PDFA1B-XMP-PROPERTY-DEFINITION-001",
     .kind = RuleKind::Single,
     .message = "XMP contains a property not defined by a predefined or declared extension schema",
     .category = FailureCategory::Metadata,
     .profiles = kPdfa23,
     .fails =
         [](const C& c, ValidationProfile) {
           // Fails when either the predefined-property set or the extension-property set is
           // non-empty. Under PDF/A-2 and PDF/A-3, one stray property can therefore fail this row
           // as well as its own set row.
           return !xmp(c).invalid_predefined_xmp_properties.empty() ||
                  !xmp(c).undefined_extension_xmp_properties.empty();
         },
     .object = metadata_object},
    set_row<&XmpMetadata::invalid_extension_xmp_value_types, kExtensionValueTypeLead>(
        "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001"),
};

// The number a row's test is recorded as.
constexpr auto test_number = [](const auto& row) { return std::to_underlying(row.test); };

// Whether `rows` holds exactly one row for each test numbered from `first` to `last`, and no
// other row: every test of the enumeration then reaches its own rule, whatever the rows' order.
template <typename Rows, typename Test>
constexpr bool one_row_per_test(const Rows& rows, Test first, Test last) {
  const auto low = std::to_underlying(first);
  const auto high = std::to_underlying(last);
  // The size check comes first. With first 2 and last 4 the rows must number exactly 3, and then
  // each of 2, 3 and 4 must appear once; together this rules out gaps, duplicates and stray tests.
  if (std::ranges::size(rows) != std::size_t{high} - low + 1U) return false;
  for (auto number = low; number <= high; ++number)
    if (std::ranges::count(rows, number, test_number) != 1) return false;
  return true;
}

// The rule of the row whose test is recorded as `test`; nothing when no row's is.
template <typename Row, std::size_t N>
std::optional<decltype(Row::rule)> rule_of_test(const Row (&rows)[N], std::uint8_t test) {
  // This is a linear search. A recorded test that no row covers gives nullopt, and the caller
  // skips it.
  const auto* row = std::ranges::find(rows, test, test_number);
  if (row == std::ranges::end(rows)) return std::nullopt;
  return row->rule;
}

// The rule of each extension schema test.
struct ExtensionSchemaRow {
  // The number recorded on the metadata when this extension-schema test fails.
  ExtensionSchemaTest test;
  // The id and fixed message reported for the test.
  NumberedRule rule;
};
using E = ExtensionSchemaTest;
// The table has one row per ExtensionSchemaTest from UndefinedField to FieldDescription. The
// static_assert after it rejects the table if a test in that range has no row or appears twice.
constexpr ExtensionSchemaRow kExtensionSchemaRules[] = {
    {E::UndefinedField,
     {"PDFA1B-XMP-EXTENSION-FIELDS-001",
      "an XMP extension-schema object contains a field not defined by PDF/A-1"}},
    {E::Container,
     {"PDFA1B-XMP-EXTENSION-CONTAINER-001",
      "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"}},
    {E::SchemaName,
     {"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001",
      "an extension schema definition has an invalid pdfaSchema:schema field"}},
    {E::SchemaNamespace,
     {"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001",
      "an extension schema definition has an invalid pdfaSchema:namespaceURI field"}},
    {E::SchemaPrefix,
     {"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001",
      "an extension schema definition has an invalid pdfaSchema:prefix field"}},
    {E::SchemaProperties,
     {"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001",
      "an extension schema definition has an invalid property sequence"}},
    {E::SchemaValueTypes,
     {"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001",
      "an extension schema definition has an invalid value-type sequence"}},
    {E::PropertyName,
     {"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001",
      "an extension-schema property has an invalid pdfaProperty:name field"}},
    {E::PropertyValueType,
     {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001",
      "an extension-schema property has an invalid or undefined value type"}},
    {E::PropertyCategory,
     {"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001",
      "an extension-schema property has an invalid category"}},
    {E::PropertyDescription,
     {"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001",
      "an extension-schema property has an invalid description"}},
    {E::ValueTypeName,
     {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001",
      "an extension-schema value type has an invalid pdfaType:type field"}},
    {E::ValueTypeNamespace,
     {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001",
      "an extension-schema value type has an invalid namespace URI"}},
    {E::ValueTypePrefix,
     {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001",
      "an extension-schema value type has an invalid prefix field"}},
    {E::ValueTypeDescription,
     {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001",
      "an extension-schema value type has an invalid description"}},
    {E::ValueTypeFields,
     {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001",
      "an extension-schema value type has an invalid field sequence"}},
    {E::FieldName,
     {"PDFA1B-XMP-EXTENSION-FIELD-NAME-001",
      "an extension-schema field has an invalid name"}},
    {E::FieldValueType,
     {"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001",
      "an extension-schema field has an invalid or undefined value type"}},
    {E::FieldDescription,
     {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001",
      "an extension-schema field has an invalid description"}},
};
static_assert(one_row_per_test(kExtensionSchemaRules, E::UndefinedField, E::FieldDescription));

// The rule of each identification prefix test, with the property word of its message.
struct PrefixRow {
  PdfaPrefixTest test;
  PrefixRule rule;
};
// Each prefix rule carries the property word for its message and its own profile set: the corr
// rule applies only to kPdfa23, while the other three apply to every PDF/A profile.
constexpr PrefixRow kPrefixRules[] = {
    {PdfaPrefixTest::Part, {"part", "PDFA1B-ID-PART-PREFIX-001", kPdfa}},
    {PdfaPrefixTest::Conformance, {"conformance", "PDFA1B-ID-CONFORMANCE-PREFIX-001", kPdfa}},
    {PdfaPrefixTest::Amd, {"amd", "PDFA1B-ID-AMD-PREFIX-001", kPdfa}},
    {PdfaPrefixTest::Corr, {"corr", "PDFA1B-ID-CORR-PREFIX-001", kPdfa23}},
};
static_assert(one_row_per_test(kPrefixRules, PdfaPrefixTest::Part, PdfaPrefixTest::Corr));

const RuleRow<C> kIdentificationSchemaRow = {
    .id = "PDFA1B-ID-SCHEMA-001",
    .kind = RuleKind::Single,
    .message = "XMP does not contain the PDF/A Identification schema",
    .category = FailureCategory::Metadata,
    .profiles = kPdfa,
    .fails =
        [](const C& c, ValidationProfile) {
          // Fails both when there is no XMP at all and when the XMP lacks the schema, so this row
          // needs no separate guard.
          return !c.document.xmp || !c.document.xmp->pdfa_identification_present;
        },
    .object = metadata_object};

// The conformance rule per profile: the accepted letters and the expected description. Levels
// nest within a part: a level A file meets every level U and level B requirement, and a level U
// file every level B one, so a lower level's profile also accepts the higher levels.
struct ConformanceRule {
  // The letters, any one of which a pdfaid:conformance value may be.
  std::string_view accepted;
  // Text that ends the failure message after "expected exactly ".
  std::string_view expected;
  ProfileSet profiles;
};

constexpr ProfileSet kLevelB =
    profile_set(ValidationProfile::PdfA2b, ValidationProfile::PdfA3b);
constexpr ProfileSet kLevelU =
    profile_set(ValidationProfile::PdfA2u, ValidationProfile::PdfA3u);

// PdfA1b accepts B or A, level A profiles accept only A, level U accepts U or A, and level B
// accepts B, U or A.
constexpr ConformanceRule kConformanceRules[] = {
    {"BA", "one B", profile_set(ValidationProfile::PdfA1b)},
    {"A", "one A", kLevelA},
    {"UA", "one U", kLevelU},
    {"BUA", "one B", kLevelB},
};

// Only called for a PDF/A profile, which one entry holds.
const ConformanceRule& conformance_rule(ValidationProfile profile) {
  // The first entry whose profile set holds the profile wins. For example, PdfA3u matches kLevelU,
  // giving accepted "UA" and expected "one U". A profile held by no entry falls back to the last
  // entry.
  for (const ConformanceRule& rule : kConformanceRules)
    if (rule.profiles.contains(profile)) return rule;
  return kConformanceRules[std::size(kConformanceRules) - 1];
}

void push_if(std::optional<ValidationFailure> failure, ValidationFailures& failures) {
  // Lets the require_ helpers return nothing on success, and pushes only a failure they did
  // produce.
  if (failure) failures.push(std::move(*failure));
}

// The part and conformance rules read the packet's identification (only called when XMP
// declares the identification schema).
void report_part(std::string_view id, const C& c, ValidationProfile profile,
                 ValidationFailures& failures) {
  // PdfA2b gives part 2, and a profile without a part compares against 0. A single declared "2"
  // passes, while "3" fails with expected "one value 2".
  const std::uint8_t part = pdfa_part(profile).value_or(0);
  push_if(require_single_declared_value(
              &xmp(c).pdfa_parts,
              [&](std::string_view value) {
                return metadata::xmp_integer_value(value) == std::int32_t{part};
              },
              id, "PDF/A part", "pdfaid:part", "one value " + std::to_string(part),
              c.document.xmp_object),
          failures);
}

void report_conformance(std::string_view id, const C& c, ValidationProfile profile,
                        ValidationFailures& failures) {
  const ConformanceRule& rule = conformance_rule(profile);
  push_if(require_single_declared_value(
              &xmp(c).pdfa_conformances,
              [&](std::string_view value) {
                // The value must be exactly one character that appears in accepted. Under PdfA1b,
                // "B" and "A" pass, while "b" and "BA" fail, because the match is case-sensitive
                // and one byte long.
                return value.size() == 1 &&
                       rule.accepted.find(value.front()) != std::string_view::npos;
              },
              id, "PDF/A conformance", "pdfaid:conformance", rule.expected,
              c.document.xmp_object),
          failures);
}

// The part rule, then the conformance rule of the profile's level.
const RuleRow<C> kIdentificationValueRows[] = {
    {.id = "PDFA1B-ID-PART-001",
     .kind = RuleKind::Written,
     .profiles = kPdfa,
     .written = report_part},
    {.id = "PDFA1B-ID-CONFORMANCE-001",
     .kind = RuleKind::Written,
     .profiles = profile_set(ValidationProfile::PdfA1b) | kLevelB | kLevelU,
     .written = report_conformance},
    {.id = "PDFA1A-ID-CONFORMANCE-001",
     .kind = RuleKind::Written,
     .profiles = kLevelA,
     .written = report_conformance},
};

}  // namespace

std::optional<ValidationFailure> require_single_declared_value(
    const std::vector<std::string>* values, const std::function<bool(std::string_view)>& accepts,
    std::string_view rule_id, std::string_view noun, std::string_view xmp_name,
    std::string_view expected, std::optional<PdfObjectId> object) {
  // A null list means the property is not declared at all, which gives the "XMP has no <name>
  // declaration" failure rather than a value listing.
  if (values == nullptr)
    return failure(rule_id, "XMP has no " + std::string(xmp_name) + " declaration", object,
                   FailureCategory::Metadata);
  // Success needs exactly one value, and that value must be accepted. Two values fail even if both
  // are acceptable, and an empty list fails too.
  if (values->size() == 1 && accepts(values->front())) return std::nullopt;
  std::string message = "XMP declares ";
  message += noun;
  message += " values ";
  // For example, values ["3"] for the part under PdfA2b end with ", expected exactly one value 2",
  // with the declared values shown through list_form.
  message += text_form::list_form(*values);
  message += ", expected exactly ";
  message += expected;
  return failure(rule_id, message, object, FailureCategory::Metadata);
}

std::optional<NumberedRule> extension_schema_rule(std::uint8_t test) {
  // The uint8_t from the metadata is matched against each row's underlying test number, and the
  // rule is returned by value.
  return rule_of_test(kExtensionSchemaRules, test);
}

std::optional<PrefixRule> identification_prefix_rule(std::uint8_t test) {
  return rule_of_test(kPrefixRules, test);
}

void validate_xmp_parse(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kParseRow, context, context.profile, failures);
}

void validate_xmp_packet(const RuleContext& context, ValidationFailures& failures) {
  // Nothing is reported without XMP or outside the PDF/A profiles, because the packet rows and the
  // recorded tests all read the XMP.
  if (!context.document.xmp || !kPdfa.contains(context.profile)) return;
  evaluate_rows(std::span<const RuleRow<C>>(kPacketRows), context, context.profile, failures);
  const XmpMetadata& metadata = *context.document.xmp;
  const auto object = context.document.xmp_object;
  // Extension-schema failures appear in the order the tests were recorded, with no further profile
  // check. A number with no rule is dropped.
  for (const std::uint8_t test : metadata.extension_schema_failed_tests)
    if (const auto rule = extension_schema_rule(test))
      failures.push(failure(rule->id, rule->message, object, FailureCategory::Metadata));
  for (const std::uint8_t test : metadata.identification_prefix_failed_tests) {
    const auto rule = identification_prefix_rule(test);
    // Prefix failures also check the rule's own profile set, so a corr prefix failure is dropped
    // under PDF/A-1.
    if (!rule || !rule->profiles.contains(context.profile)) continue;
    failures.push(failure(rule->id,
                          "the PDF/A identification " + std::string(rule->property) +
                              " property uses a lexical prefix other than pdfaid",
                          object, FailureCategory::Metadata));
  }
}

void validate_identification_schema(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kIdentificationSchemaRow, context, context.profile, failures);
}

void validate_identification_values(const RuleContext& context, ValidationFailures& failures) {
  // report_part and report_conformance dereference the XMP and read its identification, so this
  // guard must come before the rows run.
  if (!context.document.xmp || !context.document.xmp->pdfa_identification_present) return;
  evaluate_rows(std::span<const RuleRow<C>>(kIdentificationValueRows), context, context.profile,
                failures);
}

void list_identification_xmp_rules(RuleCatalogue& catalogue) {
  list_row(kParseRow, catalogue);
  list_rows(kPacketRows, catalogue);
  // Table-driven rules have no RuleRow, so their ids are pushed directly: extension-schema ids
  // under kPdfa, matching the only gate they pass when reported, and prefix ids under their own
  // profile sets.
  for (const ExtensionSchemaRow& row : kExtensionSchemaRules)
    catalogue.push_back({row.rule.id, kPdfa});
  for (const PrefixRow& row : kPrefixRules) catalogue.push_back({row.rule.id, row.rule.profiles});
  list_row(kIdentificationSchemaRow, catalogue);
  list_rows(kIdentificationValueRows, catalogue);
}

}  // namespace vorn::validation
