#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "base/validation_profile.hpp"

namespace vorn {

// Which parts of the document-features inspection to compute, as flags in one 16-bit value.
struct FeatureDemand {
  std::uint16_t bits = 0;

  static const FeatureDemand TAGGED_STRUCTURE;  // structure walk, role map, tagged-text language
  static const FeatureDemand STRUCTURE_RULES;   // per-element rules and their language findings
  static const FeatureDemand STRUCTURE_NAMES;   // /S names must be valid UTF-8
  static const FeatureDemand ELEMENT_LANGUAGE_PDFA;    // element /Lang, PDF/A grammars
  static const FeatureDemand ELEMENT_LANGUAGE_PDFUA;   // element /Lang, PDF/UA grammar
  static const FeatureDemand OPTIONAL_CONTENT;         // empty /Name, /AS of configurations
  static const FeatureDemand OPTIONAL_CONTENT_STRICT;  // duplicate /Name, incomplete /Order
  static const FeatureDemand EMBEDDED_FILE_SPECS;      // name-tree values must not carry /EF
  static const FeatureDemand EMBEDDED_FILE_NAMES;    // /EF specifications need non-empty /F and /UF
  // The judgement of every filespec with /EF: objects, and the direct ones of the EmbeddedFiles
  // name tree, of /AF arrays and of FileAttachment /FS.
  static const FeatureDemand FILE_SPECIFICATIONS;
  static const FeatureDemand EMBEDDED_FILE_ENTRIES;  // /F, /UF and /EF streams in that judgement
  static const FeatureDemand EMBEDDED_PDFA;          // embedded files must pass as PDF/A
  static const FeatureDemand ASSOCIATED_FILES;       // /AF associations and MIME subtypes

  // The demand of a profile (see the definition below).
  static constexpr FeatureDemand for_profile(ValidationProfile profile);

  // Whether every flag of `flags` is set.
  constexpr bool contains(FeatureDemand flags) const { return (bits & flags.bits) == flags.bits; }
  // Whether any flag of `flags` is set.
  constexpr bool contains_any(FeatureDemand flags) const { return (bits & flags.bits) != 0; }

  friend constexpr FeatureDemand operator|(FeatureDemand a, FeatureDemand b) {
    return FeatureDemand{static_cast<std::uint16_t>(a.bits | b.bits)};
  }
  friend constexpr bool operator==(FeatureDemand, FeatureDemand) = default;
};

inline constexpr FeatureDemand FeatureDemand::TAGGED_STRUCTURE{0x1};
inline constexpr FeatureDemand FeatureDemand::STRUCTURE_RULES{0x2};
inline constexpr FeatureDemand FeatureDemand::STRUCTURE_NAMES{0x4};
inline constexpr FeatureDemand FeatureDemand::ELEMENT_LANGUAGE_PDFA{0x8};
inline constexpr FeatureDemand FeatureDemand::ELEMENT_LANGUAGE_PDFUA{0x10};
inline constexpr FeatureDemand FeatureDemand::OPTIONAL_CONTENT{0x20};
inline constexpr FeatureDemand FeatureDemand::OPTIONAL_CONTENT_STRICT{0x40};
inline constexpr FeatureDemand FeatureDemand::EMBEDDED_FILE_SPECS{0x80};
inline constexpr FeatureDemand FeatureDemand::EMBEDDED_FILE_NAMES{0x100};
inline constexpr FeatureDemand FeatureDemand::FILE_SPECIFICATIONS{0x200};
inline constexpr FeatureDemand FeatureDemand::EMBEDDED_FILE_ENTRIES{0x400};
inline constexpr FeatureDemand FeatureDemand::EMBEDDED_PDFA{0x800};
inline constexpr FeatureDemand FeatureDemand::ASSOCIATED_FILES{0x1000};

constexpr FeatureDemand FeatureDemand::for_profile(ValidationProfile profile) {
  using P = ValidationProfile;
  using D = FeatureDemand;
  if (profile == P::PdfUa1) {
    return D::TAGGED_STRUCTURE | D::STRUCTURE_RULES | D::ELEMENT_LANGUAGE_PDFUA |
           D::OPTIONAL_CONTENT | D::EMBEDDED_FILE_NAMES | D::FILE_SPECIFICATIONS;
  }
  const bool level_a = profile == P::PdfA1a || profile == P::PdfA2a || profile == P::PdfA3a;
  const bool part_1 = profile == P::PdfA1b || profile == P::PdfA1a;
  const bool part_2 = profile == P::PdfA2b || profile == P::PdfA2a || profile == P::PdfA2u;
  FeatureDemand demand{};
  if (level_a) demand = demand | D::TAGGED_STRUCTURE | D::STRUCTURE_RULES | D::ELEMENT_LANGUAGE_PDFA;
  if (part_1) return demand | D::EMBEDDED_FILE_SPECS;
  demand = demand | D::STRUCTURE_NAMES | D::OPTIONAL_CONTENT | D::OPTIONAL_CONTENT_STRICT |
           D::FILE_SPECIFICATIONS | D::EMBEDDED_FILE_ENTRIES;
  return demand | (part_2 ? D::EMBEDDED_PDFA : D::ASSOCIATED_FILES);
}

// A tagged (page object, marked-content id) pair whose language is known.
using TaggedContentId = std::pair<PdfObjectId, std::int64_t>;

// What the structure tree walk gathers; the empty value means no /StructTreeRoot. Lists keep the
// order in which the walk met their findings, each equal finding (same object and text) once with
// its occurrences (`DistinctFindings`).
struct StructureTreeSummary {
  std::optional<PdfObjectId> root_object_id;
  bool present = false;
  bool valid = false;
  // The RoleMap maps a type back onto itself through a chain.
  bool role_map_has_cycle = false;
  // A non-standard type resolves through the RoleMap to no standard type.
  bool has_unmapped_type = false;
  // A standard type is itself remapped.
  bool role_map_has_standard_remap = false;
  // The element and table rules' findings.
  std::vector<RuleFailure> structure_elements_missing_parent;
  std::vector<RuleFailure> form_elements_without_role_with_invalid_children;
  std::vector<RuleFailure> toci_elements_not_contained_in_toc;
  std::vector<RuleFailure> tr_elements_not_contained_in_table_section;
  std::vector<RuleFailure> li_elements_not_contained_in_list;
  std::vector<RuleFailure> lbody_elements_not_contained_in_li;
  std::vector<RuleFailure> thead_elements_not_contained_in_table;
  std::vector<RuleFailure> tbody_elements_not_contained_in_table;
  std::vector<RuleFailure> tfoot_elements_not_contained_in_table;
  std::vector<RuleFailure> th_elements_not_contained_in_tr;
  std::vector<RuleFailure> td_elements_not_contained_in_tr;
  std::vector<RuleFailure> tr_elements_with_invalid_children;
  std::vector<RuleFailure> toc_elements_with_invalid_children;
  std::vector<RuleFailure> toc_elements_with_caption_not_first;
  std::vector<RuleFailure> list_elements_with_caption_not_first;
  std::vector<RuleFailure> list_elements_with_invalid_children;
  std::vector<RuleFailure> list_items_with_invalid_children;
  std::vector<RuleFailure> table_elements_with_invalid_children;
  std::vector<RuleFailure> thead_elements_with_invalid_children;
  std::vector<RuleFailure> tbody_elements_with_invalid_children;
  std::vector<RuleFailure> tfoot_elements_with_invalid_children;
  std::vector<RuleFailure> table_elements_with_multiple_captions;
  std::vector<RuleFailure> table_elements_with_caption_not_first_or_last;
  std::vector<RuleFailure> table_elements_with_multiple_theads;
  std::vector<RuleFailure> table_elements_with_multiple_tfoots;
  std::vector<RuleFailure> table_elements_with_tfoot_without_tbody;
  std::vector<RuleFailure> table_elements_with_thead_without_tbody;
  std::vector<RuleFailure> table_elements_with_unequal_column_row_spans;
  std::vector<RuleFailure> table_elements_with_unequal_row_column_spans;
  std::vector<RuleFailure> table_cells_with_intersections;
  std::vector<RuleFailure> table_cells_with_undetermined_headers;
  std::vector<RuleFailure> table_cells_with_undefined_headers;
  std::vector<RuleFailure> figure_elements_missing_alternative_text;
  std::vector<RuleFailure> formula_elements_missing_alternative_text;
  std::vector<RuleFailure> note_elements_missing_id;
  std::vector<RuleFailure> note_elements_with_duplicate_id;
  std::vector<RuleFailure> heading_elements_with_invalid_nesting;
  std::vector<RuleFailure> structure_elements_with_multiple_h_children;
  // The H findings, kept only when some numbered heading H1-H6 is met.
  std::vector<RuleFailure> heading_elements_with_h_in_presence_of_hn;
  // Element /ActualText, /Alt and /E whose language cannot be determined.
  std::vector<RuleFailure> actual_text_language_failures;
  std::vector<RuleFailure> alt_text_language_failures;
  std::vector<RuleFailure> expansion_text_language_failures;
  // Tagged content that a structure element with a language covers.
  std::set<TaggedContentId> tagged_text_language;
  // Every /S name met.
  std::set<std::string> structure_types;
  // Invalid /Lang tags by the PDF/A-1, PDF/A-2/3 and PDF/UA-1 grammars: the elements' in walk
  // order, then the catalog's (added by the document-features inspection).
  std::vector<RuleFailure> language_failures;
  std::vector<RuleFailure> language_failures_pdfa23;
  std::vector<RuleFailure> language_failures_pdfua1;
  // /S names that are not valid UTF-8.
  std::vector<RuleFailure> invalid_unicode_structure_types;

  friend bool operator==(const StructureTreeSummary&, const StructureTreeSummary&) = default;
};

// Document-level facts: catalog flags, structure tree, language, embedded files, optional
// content and the catalog entries that the archival profiles forbid. Lists keep the order in
// which the checks met their findings.
struct DocumentFeatureSummary {
  // The trailer's /Root reference, also when the catalog cannot be resolved.
  std::optional<PdfObjectId> catalog_id;
  bool catalog_contains_lang = false;
  bool catalog_has_acro_form = false;
  // The catalog has /AA, /OpenAction, /Outlines or /AcroForm, or its name dictionary has
  // /JavaScript: actions may be present.
  bool catalog_has_action_candidates = false;
  std::optional<PdfObjectId> mark_info_object_id;
  bool mark_info_is_dictionary = false;
  std::optional<bool> marked;
  std::optional<bool> suspects;
  std::optional<PdfObjectId> viewer_preferences_object_id;
  bool viewer_preferences_is_dictionary = false;
  std::optional<bool> display_doc_title;
  bool contains_embedded_files_name = false;
  bool contains_optional_content = false;
  // EmbeddedFiles name-tree values that carry /EF.
  std::vector<RuleFailure> file_specs_with_embedded_files;
  // The structure tree walk's record (empty when no walk was asked for).
  StructureTreeSummary structure_tree;
  std::vector<RuleFailure> invalid_page_boundaries;
  std::vector<RuleFailure> pages_with_pres_steps;
  std::vector<RuleFailure> catalog_with_requirements;
  std::vector<RuleFailure> catalog_with_alternate_presentations;
  std::vector<RuleFailure> catalog_with_needs_rendering;
  std::vector<RuleFailure> permissions_with_invalid_keys;
  std::vector<RuleFailure> signature_refs_with_digest_keys;
  std::vector<RuleFailure> acro_forms_with_xfa;
  std::vector<RuleFailure> embedded_files_with_invalid_mime;
  std::vector<RuleFailure> embedded_files_not_pdfa;
  std::vector<RuleFailure> file_specs_missing_f_or_uf;
  std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf;
  std::vector<RuleFailure> file_specs_missing_af_relationship;
  std::vector<RuleFailure> file_specs_not_associated;
  std::vector<RuleFailure> optional_content_missing_names;
  std::vector<RuleFailure> optional_content_duplicate_names;
  std::vector<RuleFailure> optional_content_invalid_orders;
  std::vector<RuleFailure> optional_content_as_entries;

  friend bool operator==(const DocumentFeatureSummary&, const DocumentFeatureSummary&) = default;
};

// Annotation findings, at most one per annotation in each list, in walk order.
struct AnnotationSummary {
  // Pages with annotations but no /Tabs /S.
  std::vector<RuleFailure> pages_missing_tabs;
  std::vector<RuleFailure> invalid_subtypes;
  std::vector<RuleFailure> invalid_subtypes_pdfa2;
  std::vector<RuleFailure> invalid_opacities;
  std::vector<RuleFailure> invalid_flags;
  std::vector<RuleFailure> invalid_flags_pdfa2;
  std::vector<RuleFailure> missing_flags_pdfa2;
  std::vector<RuleFailure> missing_appearances_pdfa2;
  // Annotations that use /C or /IC.
  std::vector<RuleFailure> color_uses;
  std::vector<RuleFailure> invalid_appearance_entries;
  std::vector<RuleFailure> invalid_button_appearances;
  std::vector<RuleFailure> invalid_other_appearances;
  std::vector<RuleFailure> annotations_not_nested_in_annot;
  std::vector<RuleFailure> links_not_nested_in_link;
  std::vector<RuleFailure> links_missing_contents;
  std::vector<RuleFailure> annotations_missing_contents_or_alt;
  // Visible TrapNet annotations inside the crop box.
  std::vector<RuleFailure> trapnet_annotations;
  // Visible PrinterMark annotations inside the crop box that are in the logical structure.
  std::vector<RuleFailure> printer_mark_annotations;
  // /Contents whose language cannot be determined.
  std::vector<RuleFailure> contents_language_failures;

  friend bool operator==(const AnnotationSummary&, const AnnotationSummary&) = default;
};

// Action findings, in walk order.
struct ActionSummary {
  std::vector<RuleFailure> invalid_action_types;
  std::vector<RuleFailure> invalid_action_types_pdfa2;
  std::vector<RuleFailure> invalid_named_actions;
  std::vector<RuleFailure> widgets_with_actions;
  std::vector<RuleFailure> widgets_with_additional_actions;
  std::vector<RuleFailure> fields_with_additional_actions;
  std::vector<RuleFailure> catalog_with_additional_actions;
  std::vector<RuleFailure> pages_with_additional_actions;
  // Outline items whose language cannot be determined.
  std::vector<RuleFailure> outline_entries;
  // File specifications met while walking GoToR and SubmitForm actions.
  std::vector<RuleFailure> file_specs_with_embedded_files;
  std::vector<RuleFailure> file_specs_missing_f_or_uf;
  std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf;
  // Media clips without /CT, or without a correct /Alt.
  std::vector<RuleFailure> media_clips_missing_ct;
  std::vector<RuleFailure> media_clips_missing_alt;

  friend bool operator==(const ActionSummary&, const ActionSummary&) = default;
};

// Interactive-form findings, at most one per AcroForm, field or Widget in each list.
struct FormSummary {
  // AcroForm /NeedAppearances true or not a boolean.
  std::vector<RuleFailure> invalid_need_appearances;
  std::vector<RuleFailure> widgets_without_appearances;
  // Widgets without /TU (own or inherited) or structure /Alt text.
  std::vector<RuleFailure> widgets_missing_tu_or_alt;
  // Widgets not nested within a Form structure element.
  std::vector<RuleFailure> widgets_not_nested_in_form;
  // Fields with /TU but no determinable language.
  std::vector<RuleFailure> tu_language_failures;
  // A catalog AcroForm holding dynamic XFA.
  std::vector<RuleFailure> dynamic_xfa_forms;

  friend bool operator==(const FormSummary&, const FormSummary&) = default;
};

}  // namespace vorn
