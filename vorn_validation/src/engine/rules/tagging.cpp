#include "engine/rules/tagging.hpp"

namespace vorn::validation {
namespace {

using Features = DocumentFeatureSummary;

// These rules do not depend on the profile: their rows hold for every profile and are evaluated
// with this one.
constexpr ValidationProfile kAnyProfile = ValidationProfile::PdfA1a;

constexpr std::string_view kStructTreeRootMessage =
    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
    "hierarchy";

std::optional<PdfObjectId> mark_info_or_catalog(const Features& f, ValidationProfile) {
  return f.mark_info_object_id ? f.mark_info_object_id : f.catalog_id;
}

std::optional<PdfObjectId> struct_tree_root_or_catalog(const Features& f, ValidationProfile) {
  return f.structure_tree.root_object_id ? f.structure_tree.root_object_id : f.catalog_id;
}

// The identifier is the caller's (see validate_mark_info).
const RuleRow<Features> kMarkInfoRow = {
    .id = {},
    .kind = RuleKind::Single,
    .message = "the document catalog MarkInfo dictionary must contain boolean /Marked true",
    .fails = [](const Features& f,
                ValidationProfile) { return !(f.mark_info_is_dictionary && f.marked == true); },
    .object = mark_info_or_catalog};

const RuleRow<Features> kSuspectsRow = {
    .id = "PDFUA1-SUSPECTS-001",
    .kind = RuleKind::Single,
    .message = "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
    .fails = [](const Features& f, ValidationProfile) { return f.suspects == true; },
    .object = mark_info_or_catalog};

const RuleRow<Features> kStructTreeRootPresenceRow = {
    .id = "PDFUA1-STRUCT-TREE-ROOT-001",
    .kind = RuleKind::Single,
    .message = kStructTreeRootMessage,
    .fails = [](const Features& f, ValidationProfile) { return !f.structure_tree.present; },
    .object = struct_tree_root_or_catalog};

const RuleRow<Features> kStructureTreeRows[] = {
    {.id = "PDFA1A-STRUCT-TREE-ROOT-001",
     .kind = RuleKind::Single,
     .message = kStructTreeRootMessage,
     .fails =
         [](const Features& f, ValidationProfile) {
           return !(f.structure_tree.present && f.structure_tree.valid);
         },
     .object = struct_tree_root_or_catalog},
    {.id = "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
     .kind = RuleKind::Single,
     .message = "the StructTreeRoot RoleMap must not contain a circular mapping",
     .fails = [](const Features& f,
                 ValidationProfile) { return f.structure_tree.role_map_has_cycle; },
     .object = struct_tree_root_or_catalog},
    {.id = "PDFA1A-STRUCT-TREE-ROLE-MAP-001",
     .kind = RuleKind::Single,
     .message = "every non-standard structure type must resolve through RoleMap to a standard "
                "structure type",
     .fails = [](const Features& f,
                 ValidationProfile) { return f.structure_tree.has_unmapped_type; },
     .object = struct_tree_root_or_catalog},
    {.id = "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001",
     .kind = RuleKind::Single,
     .message = "a standard structure type must not be remapped",
     .fails = [](const Features& f,
                 ValidationProfile) { return f.structure_tree.role_map_has_standard_remap; },
     .object = [](const Features& f,
                  ValidationProfile) { return f.structure_tree.root_object_id; }},
};

}  // namespace

void validate_mark_info(const DocumentFeatureSummary& features, ValidationFailures& failures,
                        std::string_view rule_id) {
  RuleRow<Features> row = kMarkInfoRow;
  row.id = rule_id;
  evaluate_row(row, features, kAnyProfile, failures);
}

void validate_suspects(const DocumentFeatureSummary& features, ValidationFailures& failures) {
  evaluate_row(kSuspectsRow, features, kAnyProfile, failures);
}

void validate_struct_tree_root_presence(const DocumentFeatureSummary& features,
                                        ValidationFailures& failures) {
  evaluate_row(kStructTreeRootPresenceRow, features, kAnyProfile, failures);
}

void validate_structure_tree(const DocumentFeatureSummary& features, ValidationFailures& failures) {
  evaluate_rows<Features>(kStructureTreeRows, features, kAnyProfile, failures);
}

}  // namespace vorn::validation
