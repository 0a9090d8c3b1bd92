/*
 * Builds the rule catalogue once, on the first call, as a function-local static, and returns the
 * same instance on every later call. Each rule file's listing function appends its table rows in
 * the fixed order given here. The catalogue order therefore follows this list, and identifiers
 * repeated across tables stay as separate entries.
 */
#include "engine/rule_catalogue.hpp"

#include "engine/rules/annotations_actions_forms.hpp"
#include "engine/rules/color_language_unicode.hpp"
#include "engine/rules/document_features.hpp"
#include "engine/rules/document_structure.hpp"
#include "engine/rules/file_structure.hpp"
#include "engine/rules/fonts.hpp"
#include "engine/rules/identification_xmp.hpp"
#include "engine/rules/info_consistency.hpp"
#include "engine/rules/output_intents.hpp"
#include "engine/rules/tagging.hpp"
#include "engine/rules/ua_document.hpp"
#include "engine/rules/ua_fonts.hpp"
#include "engine/rules/ua_language_annotations.hpp"
#include "engine/rules/ua_structure.hpp"
#include "engine/rules/xobjects_graphics.hpp"

namespace vorn::validation {

const RuleCatalogue& rule_catalogue() {
  static const RuleCatalogue catalogue = [] {
    RuleCatalogue entries;
    // Each listing function receives the same catalogue by reference and appends to it. Reordering
    // this list reorders the catalogue entries.
    for (const auto list : {
             list_identification_xmp_rules,
             list_info_consistency_rules,
             list_document_structure_rules,
             list_color_language_unicode_rules,
             list_ua_document_rules,
             list_ua_structure_rules,
             list_ua_language_annotation_rules,
             list_ua_font_rules,
             list_file_structure_rules,
             list_output_intent_rules,
             list_xobject_graphics_rules,
             list_font_rules,
             list_document_feature_rules,
             list_tagging_rules,
             list_annotation_action_form_rules,
         })
      list(entries);
    return entries;
  }();
  return catalogue;
}

}  // namespace vorn::validation
