/*
 * Checks the tagging rules against a feature summary: mark information, suspects, structure tree
 * root presence and, for level A, structure tree validity and role map. Each case starts from
 * tagged(), which passes every rule, and applies one change. It then runs either the PDF/UA-1 or
 * the level-A rule sequence into a fresh failure list and compares the result, in order, with the
 * expected failures. The expected object ids show where a rule reports: on MarkInfo or the root
 * when they have an id, then on the catalog, and otherwise on no object; the standard-remap rule
 * never falls back to the catalog.
 */
#include "engine/rules/tagging.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/rules/expected_failures.hpp"

namespace vorn::validation {
namespace {

using Features = DocumentFeatureSummary;
using testing::ExpectedFailure;

// Distinct ids let each expectation show which object a rule named.
constexpr PdfObjectId kCatalog{1, 0};
constexpr PdfObjectId kMarkInfo{5, 0};
constexpr PdfObjectId kStructTreeRoot{3, 0};

const char* const kMarked =
    "the document catalog MarkInfo dictionary must contain boolean /Marked true";
const char* const kSuspects =
    "the document catalog MarkInfo dictionary must not contain boolean /Suspects true";
const char* const kRoot =
    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
    "hierarchy";
const char* const kCycle = "the StructTreeRoot RoleMap must not contain a circular mapping";
const char* const kUnmapped =
    "every non-standard structure type must resolve through RoleMap to a standard structure type";
const char* const kStandard = "a standard structure type must not be remapped";

// A tagged catalog that passes every rule of this group.
Features tagged() {
  Features f;
  f.catalog_id = kCatalog;
  f.mark_info_object_id = kMarkInfo;
  f.mark_info_is_dictionary = true;
  f.marked = true;
  f.suspects = false;
  // A set root_object_id models an indirect StructTreeRoot; cases that reset it while present
  // stays true model a direct root.
  f.structure_tree.root_object_id = kStructTreeRoot;
  f.structure_tree.present = true;
  f.structure_tree.valid = true;
  return f;
}

// The PDF/UA-1 rows (mark information, suspects, presence) and the level-A rows (mark
// information, structure tree), in the order of their sequences.
void ua_rows(const Features& f, ValidationFailures& failures) {
  // The profile argument selects the rule ids, PDFUA1 here and PDFA1A in level_a_rows, for the
  // same mark-information check.
  validate_mark_info(f, ValidationProfile::PdfUa1, failures);
  validate_suspects(f, failures);
  validate_struct_tree_root_presence(f, failures);
}
void level_a_rows(const Features& f, ValidationFailures& failures) {
  validate_mark_info(f, ValidationProfile::PdfA1a, failures);
  // The PDF/UA-1 rows have no validity or role-map step, so an invalid but present tree fails only
  // under level A.
  validate_structure_tree(f, failures);
}

TEST(TaggingRules, MarkInfoAndStructureTree) {
  struct Case {
    const char* name;
    // Chooses which of the two rule sequences a case runs.
    void (*rows)(const Features&, ValidationFailures&);
    std::function<void(Features&)> change;
    std::vector<ExpectedFailure> expected;
  };
  const std::vector<Case> cases = {
      {"tagged, PDF/UA-1", ua_rows, [](Features&) {}, {}},
      {"tagged, level A", level_a_rows, [](Features&) {}, {}},
      {"no MarkInfo: the catalog is named",
       ua_rows,
       [](Features& f) {
         // With every MarkInfo fact cleared, the catalog is the only object left to name, and an
         // absent /Suspects raises nothing.
         f.mark_info_object_id.reset();
         f.mark_info_is_dictionary = false;
         f.marked.reset();
         f.suspects.reset();
       },
       {{"PDFUA1-TAGGED-DOCUMENT-001", kMarked, kCatalog}}},
      {"MarkInfo 5 0 with /Marked false and /Suspects true",
       ua_rows,
       [](Features& f) {
         // Both failures name the MarkInfo object and come in sequence order, mark information
         // before suspects.
         f.marked = false;
         f.suspects = true;
       },
       {{"PDFUA1-TAGGED-DOCUMENT-001", kMarked, kMarkInfo},
        {"PDFUA1-SUSPECTS-001", kSuspects, kMarkInfo}}},
      {"MarkInfo that is not a dictionary, level A",
       level_a_rows,
       [](Features& f) { f.mark_info_is_dictionary = false; },
       {{"PDFA1A-TAGGED-DOCUMENT-001", kMarked, kMarkInfo}}},
      {"no catalog object and no MarkInfo",
       level_a_rows,
       [](Features& f) {
         // With neither id known, the failure has no object; the two-element expectation leaves
         // its object empty.
         f.catalog_id.reset();
         f.mark_info_object_id.reset();
         f.marked.reset();
       },
       {{"PDFA1A-TAGGED-DOCUMENT-001", kMarked}}},
      {"StructTreeRoot present but not valid, PDF/UA-1",
       ua_rows,
       [](Features& f) { f.structure_tree.valid = false; },
       {}},
      {"StructTreeRoot present but not valid, level A",
       level_a_rows,
       [](Features& f) { f.structure_tree.valid = false; },
       {{"PDFA1A-STRUCT-TREE-ROOT-001", kRoot, kStructTreeRoot}}},
      {"no StructTreeRoot, PDF/UA-1",
       ua_rows,
       [](Features& f) {
         // PDF/UA-1 names the catalog when the root has no id.
         f.structure_tree.root_object_id.reset();
         f.structure_tree.present = false;
         f.structure_tree.valid = false;
       },
       {{"PDFUA1-STRUCT-TREE-ROOT-001", kRoot, kCatalog}}},
      {"role map with a cycle and an unmapped type",
       level_a_rows,
       [](Features& f) {
         f.structure_tree.role_map_has_cycle = true;
         f.structure_tree.has_unmapped_type = true;
       },
       {{"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", kCycle, kStructTreeRoot},
        {"PDFA1A-STRUCT-TREE-ROLE-MAP-001", kUnmapped, kStructTreeRoot}}},
      {"direct StructTreeRoot remapping a standard type",
       level_a_rows,
       [](Features& f) {
         // Even with the catalog id still set, the remap failure of a direct root names no object.
         f.structure_tree.root_object_id.reset();
         f.structure_tree.role_map_has_standard_remap = true;
       },
       {{"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", kStandard}}},
      {"direct StructTreeRoot, every level-A rule",
       level_a_rows,
       [](Features& f) {
         // Validity, cycle and unmapped failures all fall back to the catalog; only the remap
         // failure stays without an object.
         f.structure_tree.root_object_id.reset();
         f.structure_tree.valid = false;
         f.structure_tree.role_map_has_cycle = true;
         f.structure_tree.has_unmapped_type = true;
         f.structure_tree.role_map_has_standard_remap = true;
       },
       {{"PDFA1A-STRUCT-TREE-ROOT-001", kRoot, kCatalog},
        {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", kCycle, kCatalog},
        {"PDFA1A-STRUCT-TREE-ROLE-MAP-001", kUnmapped, kCatalog},
        {"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", kStandard}}},
  };
  for (const Case& c : cases) {
    // A fresh summary per case keeps one case's change out of the next.
    Features features = tagged();
    c.change(features);
    ValidationFailures failures;
    c.rows(features, failures);
    // Passes one failed check per expected failure as the expected check count.
    testing::expect_failures(failures, c.expected, c.expected.size(), c.name);
  }
}

}  // namespace
}  // namespace vorn::validation
