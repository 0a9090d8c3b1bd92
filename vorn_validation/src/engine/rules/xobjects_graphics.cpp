/*
 * Binds PDF/A XObject, graphics state, halftone and content-operator findings to rule identifiers
 * across the PDF/A parts. Rows limit themselves to parts either through finding helpers such as
 * pdfa_1_only, pdfa_2_3_only, every_pdfa and by_pdfa_part, or through a profiles field on Written
 * and Single rows. Several identifiers appear in more than one row, split by part or reported from
 * separate lists. validate_xobjects evaluates the XObject rows. validate_graphics evaluates the
 * graphics, transparency-group colour space, halftone, content resource, halftone transfer and
 * content operator rows, in that order. The colour space rows run only when no output colour space
 * is given. list_xobject_graphics_rules lists every row, including the conditional ones.
 */
#include "engine/rules/xobjects_graphics.hpp"

#include <string>

namespace vorn::validation {
namespace {

using XObjects = XObjectSummary;
using Graphics = GraphicsSummary;
using Content = ContentExecutionSummary;

// A JPEG 2000 rule (PDF/A-2/3) over one list of `jpeg2000_failures`.
template <XObjects::Jpeg2000Check Check>
constexpr RuleRow<XObjects> jpeg2000_row(std::string_view id) {
  // The check is a template parameter, so the lambda needs no capture. Each instantiation reads
  // its own slot of jpeg2000_failures, chosen at compile time.
  return {.id = id,
          .kind = RuleKind::Written,
          .profiles = kPdfa23,
          .written = [](std::string_view rule, const XObjects& xobjects, ValidationProfile,
                        ValidationFailures& failures) {
            // The whole list for this check goes to aggregate_failures under the row's identifier,
            // with no location argument.
            aggregate_failures(xobjects.jpeg2000_failures[Check], rule, failures);
          }};
}

// PDF/A-1 reports form OPI and PostScript findings under two identifiers; PDF/A-2/3 join them
// under the PostScript one.
const RuleRow<XObjects> kXObjectRows[] = {
    {.id = "PDFA1B-XOBJECT-OPI-001", .findings = pdfa_1_only(&XObjects::form_opi)},
    {.id = "PDFA1B-FORM-POSTSCRIPT-001", .findings = pdfa_1_only(&XObjects::form_postscript)},
    {.id = "PDFA1B-FORM-POSTSCRIPT-001",
     .kind = RuleKind::Written,
     .profiles = kPdfa23,
     .written = [](std::string_view id, const XObjects& xobjects, ValidationProfile,
                   ValidationFailures& failures) {
       // For PDF/A-2/3 the form OPI findings come before the form PostScript findings in the
       // joined list, and both are reported under the PostScript identifier. The OPI identifier
       // still reports image OPI findings through its own row below.
       aggregate_failures(joined_findings(xobjects.form_opi, xobjects.form_postscript), id,
                          failures);
     }},
    {.id = "PDFA1B-IMAGE-ALTERNATES-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&XObjects::image_alternates)},
    {.id = "PDFA1B-XOBJECT-OPI-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&XObjects::image_opi)},
    {.id = "PDFA1B-IMAGE-INTERPOLATE-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&XObjects::image_interpolate)},
    {.id = "PDFA1B-IMAGE-BPC-001",
     .kind = RuleKind::Located,
     .findings = by_pdfa_part(&XObjects::image_bits_per_component,
                              &XObjects::image_bits_per_component_pdfa2)},
    {.id = "PDFA1B-IMAGE-MASK-BPC-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&XObjects::mask_bits_per_component)},
    {.id = "PDFA1B-FORM-REFERENCE-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&XObjects::form_reference)},
    {.id = "PDFA1B-XOBJECT-POSTSCRIPT-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&XObjects::postscript_xobject)},
    // The JPEG 2000 rules, in list order.
    jpeg2000_row<XObjects::kJpeg2000Channels>("PDFA1B-JPEG2000-CHANNELS-001"),
    jpeg2000_row<XObjects::kJpeg2000ColourSpecifications>("PDFA1B-JPEG2000-COLOR-SPECS-001"),
    jpeg2000_row<XObjects::kJpeg2000ColourMethod>("PDFA1B-JPEG2000-COLOR-METHOD-001"),
    jpeg2000_row<XObjects::kJpeg2000ColourSpace>("PDFA1B-JPEG2000-COLOR-SPACE-001"),
    jpeg2000_row<XObjects::kJpeg2000BitDepth>("PDFA1B-JPEG2000-BIT-DEPTH-001"),
};

// By part: the two transfer-function rows and the rendering-intent row apply to every PDF/A part.
// Both soft-mask rows, the transparency group row and both alpha rows apply to PDF/A-1 only. The
// blend-mode row uses by_pdfa_part to switch to a separate list after part 1.
const RuleRow<Graphics> kGraphicsStateRows[] = {
    {.id = "PDFA1B-EXTGSTATE-TR-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&Graphics::transfer_functions)},
    {.id = "PDFA1B-EXTGSTATE-TR2-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&Graphics::transfer_functions_2)},
    {.id = "PDFA1B-RENDERING-INTENT-001",
     .kind = RuleKind::Located,
     .findings = every_pdfa(&Graphics::rendering_intents)},
    {.id = "PDFA1B-EXTGSTATE-SMASK-001",
     .kind = RuleKind::Located,
     .findings = pdfa_1_only(&Graphics::extgstate_soft_masks)},
    {.id = "PDFA1B-XOBJECT-SMASK-001",
     .kind = RuleKind::Located,
     .findings = pdfa_1_only(&Graphics::xobject_soft_masks)},
    {.id = "PDFA1B-TRANSPARENCY-GROUP-001",
     .kind = RuleKind::Located,
     .findings = pdfa_1_only(&Graphics::transparency_groups)},
    {.id = "PDFA1B-EXTGSTATE-BLEND-MODE-001",
     .kind = RuleKind::Located,
     .findings = by_pdfa_part(&Graphics::blend_modes, &Graphics::blend_modes_pdfa2)},
    {.id = "PDFA1B-EXTGSTATE-STROKE-ALPHA-001",
     .kind = RuleKind::Located,
     .findings = pdfa_1_only(&Graphics::stroke_alpha)},
    {.id = "PDFA1B-EXTGSTATE-FILL-ALPHA-001",
     .kind = RuleKind::Located,
     .findings = pdfa_1_only(&Graphics::fill_alpha)},
};

// Evaluated only when the document has no PDF/A output colour space: two separate failures
// under one identifier.
const RuleRow<Graphics> kTransparencyGroupColorSpaceRows[] = {
    {.id = "PDFA1B-TRANSPARENCY-GROUP-CS-001",
     .kind = RuleKind::Located,
     .findings = pdfa_2_3_only(&Graphics::transparency_groups_missing_cs)},
    {.id = "PDFA1B-TRANSPARENCY-GROUP-CS-001",
     .kind = RuleKind::Located,
     .findings = pdfa_2_3_only(&Graphics::pages_with_transparency_missing_cs)},
};

// The PDF/A-2/3 halftone and content rules, in their order of evaluation: three halftone rows,
// two content rows, one more halftone row.
const RuleRow<Graphics> kHalftoneRows[] = {
    {.id = "PDFA1B-EXTGSTATE-HTP-001",
     .kind = RuleKind::Located,
     .findings = pdfa_2_3_only(&Graphics::extgstate_htp)},
    {.id = "PDFA1B-HALFTONE-TYPE-001",
     .kind = RuleKind::Located,
     .findings = pdfa_2_3_only(&Graphics::halftone_types)},
    {.id = "PDFA1B-HALFTONE-NAME-001",
     .kind = RuleKind::Located,
     .findings = pdfa_2_3_only(&Graphics::halftone_names)},
};

// These rows read ContentExecutionSummary, so they need their own array. validate_graphics places
// them between the first three halftone rows and the halftone transfer row.
const RuleRow<Content> kContentResourceRows[] = {
    {.id = "PDFA1B-ICCBased-CMYK-OVERPRINT-001",
     .kind = RuleKind::Located,
     .findings = pdfa_2_3_only(&Content::icc_cmyk_overprint)},
    {.id = "PDFA1B-CONTENT-RESOURCES-001",
     .kind = RuleKind::Located,
     .findings = pdfa_2_3_only(&Content::inherited_resources)},
};

// A separate constant because it is evaluated after the content resource rows, although it reads
// the graphics summary like the other halftone rows.
const RuleRow<Graphics> kHalftoneTransferRow = {
    .id = "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001",
    .kind = RuleKind::Located,
    .findings = pdfa_2_3_only(&Graphics::halftone_transfer_functions)};

// "context: operator" for every undefined operator, in operator-name order, joined by "; ".
std::string undefined_operator_message(const Content& content, ValidationProfile) {
  // Builds one message for the whole rule. With entries "xy" used in "page 2" and "zz" used in
  // "form (5, 0)", the result is the prefix followed by "page 2: xy; form (5, 0): zz".
  std::string message = "content uses operators not defined by PDF 1.4: ";
  // Puts a separator only between entries. An empty map would leave the prefix alone, but the
  // row's fails predicate is false for an empty map.
  bool first = true;
  for (const auto& [name, context] : content.undefined_operators) {
    if (!first) message += "; ";
    first = false;
    message += context;
    message += ": ";
    message += name;
  }
  return message;
}

// Each Single row pairs a fails predicate with a compose function that reads the same member the
// predicate tests. The interpolate identifier here covers inline images, while the row of the same
// identifier in kXObjectRows covers image XObjects.
const RuleRow<Content> kContentOperatorRows[] = {
    {.id = "PDFA1B-CONTENT-OPERATOR-001",
     .kind = RuleKind::Single,
     .profiles = kPdfa,
     .fails = [](const Content& c, ValidationProfile) { return !c.undefined_operators.empty(); },
     .compose = undefined_operator_message},
    {.id = "PDFA1B-INLINE-IMAGE-LZW-001",
     .kind = RuleKind::Single,
     .profiles = kPdfa,
     .fails = [](const Content& c,
                 ValidationProfile) { return c.inline_image_lzw_context.has_value(); },
     .compose =
         [](const Content& c, ValidationProfile) {
           // The stored context string starts the message and the fixed wording follows it.
           return *c.inline_image_lzw_context + " declares the forbidden LZW inline-image filter";
         }},
    {.id = "PDFA1B-IMAGE-INTERPOLATE-001",
     .kind = RuleKind::Single,
     .profiles = kPdfa,
     .fails = [](const Content& c,
                 ValidationProfile) { return c.inline_image_interpolate_context.has_value(); },
     .compose =
         [](const Content& c, ValidationProfile) {
           return *c.inline_image_interpolate_context +
                  " sets the forbidden true inline-image interpolation flag";
         }},
};

}  // namespace

// Takes the profile and the summary directly rather than a RuleContext; all XObject rows are
// evaluated in their array order.
void validate_xobjects(ValidationProfile profile, const XObjectSummary& xobjects,
                       ValidationFailures& failures) {
  evaluate_rows<XObjects>(kXObjectRows, xobjects, profile, failures);
}

void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content,
                       std::optional<std::string_view> output_color_space,
                       ValidationFailures& failures) {
  evaluate_rows<Graphics>(kGraphicsStateRows, graphics, profile, failures);
  // Only the presence of output_color_space matters here, not its text. When it is present, both
  // TRANSPARENCY-GROUP-CS rows are skipped.
  if (!output_color_space)
    evaluate_rows<Graphics>(kTransparencyGroupColorSpaceRows, graphics, profile, failures);
  evaluate_rows<Graphics>(kHalftoneRows, graphics, profile, failures);
  evaluate_rows<Content>(kContentResourceRows, content, profile, failures);
  evaluate_row(kHalftoneTransferRow, graphics, profile, failures);
  // The operator and inline-image rows come last, so their failures follow every graphics and
  // halftone failure.
  evaluate_rows<Content>(kContentOperatorRows, content, profile, failures);
}

// The conditional colour space rows are listed unconditionally, so the catalogue holds them
// whether or not a document has an output colour space.
void list_xobject_graphics_rules(RuleCatalogue& catalogue) {
  list_rows(kXObjectRows, catalogue);
  list_rows(kGraphicsStateRows, catalogue);
  list_rows(kTransparencyGroupColorSpaceRows, catalogue);
  list_rows(kHalftoneRows, catalogue);
  list_rows(kContentResourceRows, catalogue);
  list_row(kHalftoneTransferRow, catalogue);
  list_rows(kContentOperatorRows, catalogue);
}

}  // namespace vorn::validation
