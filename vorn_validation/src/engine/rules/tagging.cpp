/*
 * Defines the tagging rules as rows over DocumentFeatureSummary: MarkInfo /Marked, /Suspects,
 * StructTreeRoot presence, and the structure tree and RoleMap checks. Each validate operation
 * evaluates one table or row. MarkInfo takes the caller's profile, whose sequence picks which of
 * its two identically checked rows applies, and the other operations fix the profile of their own
 * sequence. list_tagging_rules lists every row in declaration order.
 */
#include "engine/rules/tagging.hpp"

namespace vorn::validation {
namespace {

using Features = DocumentFeatureSummary;

// The structure tree rows hold for the level-A profiles and the suspects and presence rows for
// PDF/UA-1; their operations are called by those sequences alone and evaluate them as these.
constexpr ValidationProfile kLevelAProfile = ValidationProfile::PdfA1a;
// The profile passed to the suspects and structure tree root presence rows.
constexpr ValidationProfile kPdfua1Profile = ValidationProfile::PdfUa1;

constexpr std::string_view kStructTreeRootMessage =
    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
    "hierarchy";

// Failures name the MarkInfo object when it has an id, otherwise the catalog.
std::optional<PdfObjectId> mark_info_or_catalog(const Features& f, ValidationProfile) {
  return f.mark_info_object_id ? f.mark_info_object_id : f.catalog_id;
}

// Failures name the structure tree root when it has an id, otherwise the catalog.
std::optional<PdfObjectId> struct_tree_root_or_catalog(const Features& f, ValidationProfile) {
  return f.structure_tree.root_object_id ? f.structure_tree.root_object_id : f.catalog_id;
}

// Fails unless MarkInfo is a dictionary whose Marked compares equal to true, so a Marked that is
// missing or false fails.
bool not_marked(const Features& f, ValidationProfile) {
  return !(f.mark_info_is_dictionary && f.marked == true);
}

constexpr std::string_view kMarkInfoMessage =
    "the document catalog MarkInfo dictionary must contain boolean /Marked true";

// One rule per sequence.
const RuleRow<Features> kMarkInfoRows[] = {
    {.id = "PDFA1A-TAGGED-DOCUMENT-001",
     .kind = RuleKind::Single,
     .message = kMarkInfoMessage,
     .profiles = kLevelA,
     .fails = not_marked,
     .object = mark_info_or_catalog},
    {.id = "PDFUA1-TAGGED-DOCUMENT-001",
     .kind = RuleKind::Single,
     .message = kMarkInfoMessage,
     .profiles = kPdfua1,
     .fails = not_marked,
     .object = mark_info_or_catalog},
};

// Fails only when Suspects compares equal to true; a missing or false Suspects passes.
const RuleRow<Features> kSuspectsRow = {
    .id = "PDFUA1-SUSPECTS-001",
    .kind = RuleKind::Single,
    .message = "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
    .profiles = kPdfua1,
    .fails = [](const Features& f, ValidationProfile) { return f.suspects == true; },
    .object = mark_info_or_catalog};

// The PDF/UA-1 row only requires that the tree is present, whereas the level-A root row also
// requires it to be valid.
const RuleRow<Features> kStructTreeRootPresenceRow = {
    .id = "PDFUA1-STRUCT-TREE-ROOT-001",
    .kind = RuleKind::Single,
    .message = kStructTreeRootMessage,
    .profiles = kPdfua1,
    .fails = [](const Features& f, ValidationProfile) { return !f.structure_tree.present; },
    .object = struct_tree_root_or_catalog};

// Each level-A row is judged on its own, so a single tree can fail several of them. The
// standard-remap row names the root id with no catalog fallback, so its failure can name no
// object.
const RuleRow<Features> kStructureTreeRows[] = {
    {.id = "PDFA1A-STRUCT-TREE-ROOT-001",
     .kind = RuleKind::Single,
     .message = kStructTreeRootMessage,
     .profiles = kLevelA,
     .fails =
         [](const Features& f, ValidationProfile) {
           return !(f.structure_tree.present && f.structure_tree.valid);
         },
     .object = struct_tree_root_or_catalog},
    {.id = "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
     .kind = RuleKind::Single,
     .message = "the StructTreeRoot RoleMap must not contain a circular mapping",
     .profiles = kLevelA,
     .fails = [](const Features& f,
                 ValidationProfile) { return f.structure_tree.role_map_has_cycle; },
     .object = struct_tree_root_or_catalog},
    {.id = "PDFA1A-STRUCT-TREE-ROLE-MAP-001",
     .kind = RuleKind::Single,
     .message = "every non-standard structure type must resolve through RoleMap to a standard "
                "structure type",
     .profiles = kLevelA,
     .fails = [](const Features& f,
                 ValidationProfile) { return f.structure_tree.has_unmapped_type; },
     .object = struct_tree_root_or_catalog},
    {.id = "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001",
     .kind = RuleKind::Single,
     .message = "a standard structure type must not be remapped",
     .profiles = kLevelA,
     .fails = [](const Features& f,
                 ValidationProfile) { return f.structure_tree.role_map_has_standard_remap; },
     .object = [](const Features& f,
                  ValidationProfile) { return f.structure_tree.root_object_id; }},
};

}  // namespace

void validate_mark_info(const DocumentFeatureSummary& features, ValidationProfile profile,
                        ValidationFailures& failures) {
  // Both MarkInfo rows carry the same message and check; the profile decides which identifier is
  // reported.
  evaluate_rows<Features>(kMarkInfoRows, features, profile, failures);
}

void validate_suspects(const DocumentFeatureSummary& features, ValidationFailures& failures) {
  // Evaluated under PDF/UA-1 whatever sequence calls it.
  evaluate_row(kSuspectsRow, features, kPdfua1Profile, failures);
}

void validate_struct_tree_root_presence(const DocumentFeatureSummary& features,
                                        ValidationFailures& failures) {
  evaluate_row(kStructTreeRootPresenceRow, features, kPdfua1Profile, failures);
}

void validate_structure_tree(const DocumentFeatureSummary& features, ValidationFailures& failures) {
  // Every structure tree row is evaluated under PdfA1a for all level-A sequences.
  evaluate_rows<Features>(kStructureTreeRows, features, kLevelAProfile, failures);
}

// Listing order: the MarkInfo rows, then suspects, then presence, then the structure tree rows.
void list_tagging_rules(RuleCatalogue& catalogue) {
  list_rows(kMarkInfoRows, catalogue);
  list_row(kSuspectsRow, catalogue);
  list_row(kStructTreeRootPresenceRow, catalogue);
  list_rows(kStructureTreeRows, catalogue);
}

}  // namespace vorn::validation
