/*
 * Calls validate_xobjects and validate_graphics directly, with a profile and hand-filled summaries
 * but no document. The tests show which summary lists each PDF/A profile reads and which rule
 * identifier each list reports under. Two helpers fill every list with one finding on a distinct
 * object number, so each profile's expected failures and check counts show at once which lists it
 * reads and in what order. Findings built with finding(text, number) carry an object id;
 * direct_finding ones have none. The last test runs both validators into one failure list to show
 * that the two interpolation checks share one identifier.
 */
#include "engine/rules/xobjects_graphics.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/rules/expected_failures.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;
using testing::direct_finding;
using testing::ExpectedFailure;
using testing::finding;

// One finding, on object `number`, in every list of the XObject summary.
XObjectSummary every_xobject_list() {
  // Object numbers 10 to 24 are distinct, so each expected failure shows which list it came from.
  XObjectSummary x;
  x.image_alternates = {finding("image 10 0 has /Alternates", 10)};
  x.image_opi = {finding("image 11 0 has /OPI", 11)};
  x.image_interpolate = {finding("image 12 0 has /Interpolate true", 12)};
  x.image_bits_per_component = {finding("image 13 0 has /BitsPerComponent 16", 13)};
  // PDF/A-3u reads this list instead of the one above; PDF/A-1b reads the one above and not this
  // one.
  x.image_bits_per_component_pdfa2 = {finding("image 14 0 has /BitsPerComponent 3", 14)};
  x.mask_bits_per_component = {finding("mask 15 0 has /BitsPerComponent 2", 15)};
  x.form_opi = {finding("form 16 0 has /OPI", 16)};
  // The only list with two findings. Under PDF/A-1b they merge into one failure with the first
  // text and no object id, and count two checks.
  x.form_postscript = {finding("form 17 0 has /Subtype2 /PS", 17),
                       finding("form 18 0 has /PS", 18)};
  x.form_reference = {finding("form 19 0 has /Ref", 19)};
  // A direct finding has no object, so its expected failure gives only the identifier and the
  // text.
  x.postscript_xobject = {direct_finding("direct XObject has /Subtype /PS")};
  // Five JPEG 2000 findings, one per kind, on objects 20 to 24. PDF/A-1b ignores them all;
  // PDF/A-3u reports each under its own identifier.
  x.jpeg2000_failures = {{{finding("JPX 20 0 has 0 channels", 20)},
                          {finding("JPX 21 0 has 2 colour specifications", 21)},
                          {finding("JPX 22 0 uses method 3", 22)},
                          {finding("JPX 23 0 uses colour space 99", 23)},
                          {finding("JPX 24 0 has bit depth 39", 24)}}};
  return x;
}

TEST(XObjectRules, PerProfile) {
  struct Case {
    const char* name;
    ValidationProfile profile;
    XObjectSummary xobjects;
    std::vector<ExpectedFailure> expected;
    std::uint64_t checks;
  };
  // A form with /OPI on 16 and a PostScript form on 17. Under PDF/A-2b they are reported as one
  // FORM-POSTSCRIPT failure with the OPI text, no object and two checks. Under PDF/A-1b they are
  // two failures under separate identifiers, each keeping its object.
  XObjectSummary forms;
  forms.form_opi = {finding("form 16 0 has /OPI", 16)};
  forms.form_postscript = {finding("form 17 0 has /PS", 17)};
  // OPI on a form and on an image: under PDF/A-1a both use the XOBJECT-OPI identifier as two
  // failures, the form first.
  XObjectSummary two_opi;
  two_opi.form_opi = {finding("form 16 0 has /OPI", 16)};
  two_opi.image_opi = {finding("image 11 0 has /OPI", 11)};
  // With the full lists, PDF/A-1b expects 9 failures from 10 checks, because the two PostScript
  // form findings count twice. PDF/A-3u expects 13 failures from 15 checks: form OPI and
  // PostScript join into one failure from three checks, the 16-bit image on 13 gives way to the
  // 3-bit one on 14, and the five JPEG 2000 findings add five.
  const std::vector<Case> cases = {
      {"nothing found", P::PdfA1b, {}, {}, 0},
      {"form OPI and PostScript joined under PDF/A-2b",
       P::PdfA2b,
       forms,
       {{"PDFA1B-FORM-POSTSCRIPT-001", "form 16 0 has /OPI"}},
       2},
      {"form OPI and PostScript apart under PDF/A-1b",
       P::PdfA1b,
       forms,
       {{"PDFA1B-XOBJECT-OPI-001", "form 16 0 has /OPI", PdfObjectId{16, 0}},
        {"PDFA1B-FORM-POSTSCRIPT-001", "form 17 0 has /PS", PdfObjectId{17, 0}}},
       2},
      {"OPI on forms and images: twice under PDF/A-1a",
       P::PdfA1a,
       two_opi,
       {{"PDFA1B-XOBJECT-OPI-001", "form 16 0 has /OPI", PdfObjectId{16, 0}},
        {"PDFA1B-XOBJECT-OPI-001", "image 11 0 has /OPI", PdfObjectId{11, 0}}},
       2},
      {"every list under PDF/A-1b: no JPEG 2000 rules",
       P::PdfA1b,
       every_xobject_list(),
       {{"PDFA1B-XOBJECT-OPI-001", "form 16 0 has /OPI", PdfObjectId{16, 0}},
        {"PDFA1B-FORM-POSTSCRIPT-001", "form 17 0 has /Subtype2 /PS"},
        {"PDFA1B-IMAGE-ALTERNATES-001", "image 10 0 has /Alternates", PdfObjectId{10, 0}},
        {"PDFA1B-XOBJECT-OPI-001", "image 11 0 has /OPI", PdfObjectId{11, 0}},
        {"PDFA1B-IMAGE-INTERPOLATE-001", "image 12 0 has /Interpolate true", PdfObjectId{12, 0}},
        {"PDFA1B-IMAGE-BPC-001", "image 13 0 has /BitsPerComponent 16", PdfObjectId{13, 0}},
        {"PDFA1B-IMAGE-MASK-BPC-001", "mask 15 0 has /BitsPerComponent 2", PdfObjectId{15, 0}},
        {"PDFA1B-FORM-REFERENCE-001", "form 19 0 has /Ref", PdfObjectId{19, 0}},
        {"PDFA1B-XOBJECT-POSTSCRIPT-001", "direct XObject has /Subtype /PS"}},
       10},
      {"every list under PDF/A-3u",
       P::PdfA3u,
       every_xobject_list(),
       {{"PDFA1B-FORM-POSTSCRIPT-001", "form 16 0 has /OPI"},
        {"PDFA1B-IMAGE-ALTERNATES-001", "image 10 0 has /Alternates", PdfObjectId{10, 0}},
        {"PDFA1B-XOBJECT-OPI-001", "image 11 0 has /OPI", PdfObjectId{11, 0}},
        {"PDFA1B-IMAGE-INTERPOLATE-001", "image 12 0 has /Interpolate true", PdfObjectId{12, 0}},
        {"PDFA1B-IMAGE-BPC-001", "image 14 0 has /BitsPerComponent 3", PdfObjectId{14, 0}},
        {"PDFA1B-IMAGE-MASK-BPC-001", "mask 15 0 has /BitsPerComponent 2", PdfObjectId{15, 0}},
        {"PDFA1B-FORM-REFERENCE-001", "form 19 0 has /Ref", PdfObjectId{19, 0}},
        {"PDFA1B-XOBJECT-POSTSCRIPT-001", "direct XObject has /Subtype /PS"},
        {"PDFA1B-JPEG2000-CHANNELS-001", "JPX 20 0 has 0 channels", PdfObjectId{20, 0}},
        {"PDFA1B-JPEG2000-COLOR-SPECS-001", "JPX 21 0 has 2 colour specifications",
         PdfObjectId{21, 0}},
        {"PDFA1B-JPEG2000-COLOR-METHOD-001", "JPX 22 0 uses method 3", PdfObjectId{22, 0}},
        {"PDFA1B-JPEG2000-COLOR-SPACE-001", "JPX 23 0 uses colour space 99", PdfObjectId{23, 0}},
        {"PDFA1B-JPEG2000-BIT-DEPTH-001", "JPX 24 0 has bit depth 39", PdfObjectId{24, 0}}},
       15},
  };
  for (const Case& c : cases) {
    // Failures start empty for each case; no fixture is shared between cases.
    ValidationFailures failures;
    validate_xobjects(c.profile, c.xobjects, failures);
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

// One finding in every graphics list and in the content lists the graphics rules read.
void fill_every_graphics_list(GraphicsSummary& g, ContentExecutionSummary& content) {
  // Object numbers 30 to 44 are distinct, one per list, so each expected failure points back to
  // its list.
  g.transfer_functions = {finding("ExtGState 30 0 has /TR", 30)};
  g.transfer_functions_2 = {finding("ExtGState 31 0 has /TR2 /Identity", 31)};
  g.rendering_intents = {direct_finding("page 1 uses rendering intent /Fancy")};
  g.extgstate_soft_masks = {finding("ExtGState 32 0 has /SMask", 32)};
  g.xobject_soft_masks = {finding("image 33 0 has /SMask", 33)};
  g.transparency_groups = {finding("form 34 0 has a transparency group", 34)};
  g.transparency_groups_missing_cs = {finding("form 35 0 group has no /CS", 35)};
  g.pages_with_transparency_missing_cs = {finding("page 36 0 group has no /CS", 36)};
  g.blend_modes = {finding("ExtGState 37 0 has /BM /Multiply", 37)};
  g.blend_modes_pdfa2 = {finding("ExtGState 38 0 has /BM /Fancy", 38)};
  g.stroke_alpha = {finding("ExtGState 39 0 has /CA 0.5", 39)};
  g.fill_alpha = {finding("ExtGState 40 0 has /ca 0.5", 40)};
  g.extgstate_htp = {finding("ExtGState 41 0 has /HTP", 41)};
  g.halftone_types = {finding("halftone 42 0 has /HalftoneType 6", 42)};
  g.halftone_names = {finding("halftone 43 0 has /HalftoneName", 43)};
  g.halftone_transfer_functions = {finding("halftone 44 0 has /TransferFunction", 44)};
  // These two content lists hold direct findings. PDF/A-2b reports them and PDF/A-1b does not.
  content.icc_cmyk_overprint = {direct_finding("page 1 overprints ICC-based CMYK with /OPM 1")};
  content.inherited_resources = {direct_finding("page 2 form /F1 inherits resources")};
}

TEST(GraphicsRules, PerProfile) {
  struct Case {
    const char* name;
    ValidationProfile profile;
    // Whether this is present changes the outcome of the page group colour space rule.
    std::optional<std::string_view> output_color_space;
    std::function<void(GraphicsSummary&, ContentExecutionSummary&)> fill;
    std::vector<ExpectedFailure> expected;
    std::uint64_t checks;
  };
  // Both full-list profiles read TR, TR2 and the rendering intent. PDF/A-1b also reads the soft
  // masks, transparency groups, the PDF/A-1 blend list and both alpha lists. PDF/A-2b instead
  // reads the group colour space lists, the PDF/A-2 blend list, HTP, the three halftone lists and
  // the two content lists, and reports halftone transfer functions last. Each list has one
  // finding, so the check counts equal the failure counts, 9 and 12.
  const std::vector<Case> cases = {
      {"nothing found",
       P::PdfA2b,
       std::nullopt,
       [](GraphicsSummary&, ContentExecutionSummary&) {},
       {},
       0},
      {"every list under PDF/A-1b: no halftone or resource rules",
       P::PdfA1b,
       std::nullopt,
       fill_every_graphics_list,
       {{"PDFA1B-EXTGSTATE-TR-001", "ExtGState 30 0 has /TR", PdfObjectId{30, 0}},
        {"PDFA1B-EXTGSTATE-TR2-001", "ExtGState 31 0 has /TR2 /Identity", PdfObjectId{31, 0}},
        {"PDFA1B-RENDERING-INTENT-001", "page 1 uses rendering intent /Fancy"},
        {"PDFA1B-EXTGSTATE-SMASK-001", "ExtGState 32 0 has /SMask", PdfObjectId{32, 0}},
        {"PDFA1B-XOBJECT-SMASK-001", "image 33 0 has /SMask", PdfObjectId{33, 0}},
        {"PDFA1B-TRANSPARENCY-GROUP-001", "form 34 0 has a transparency group", PdfObjectId{34, 0}},
        {"PDFA1B-EXTGSTATE-BLEND-MODE-001", "ExtGState 37 0 has /BM /Multiply", PdfObjectId{37, 0}},
        {"PDFA1B-EXTGSTATE-STROKE-ALPHA-001", "ExtGState 39 0 has /CA 0.5", PdfObjectId{39, 0}},
        {"PDFA1B-EXTGSTATE-FILL-ALPHA-001", "ExtGState 40 0 has /ca 0.5", PdfObjectId{40, 0}}},
       9},
      {"every list under PDF/A-2b without output colour space",
       P::PdfA2b,
       std::nullopt,
       fill_every_graphics_list,
       {{"PDFA1B-EXTGSTATE-TR-001", "ExtGState 30 0 has /TR", PdfObjectId{30, 0}},
        {"PDFA1B-EXTGSTATE-TR2-001", "ExtGState 31 0 has /TR2 /Identity", PdfObjectId{31, 0}},
        {"PDFA1B-RENDERING-INTENT-001", "page 1 uses rendering intent /Fancy"},
        {"PDFA1B-EXTGSTATE-BLEND-MODE-001", "ExtGState 38 0 has /BM /Fancy", PdfObjectId{38, 0}},
        {"PDFA1B-TRANSPARENCY-GROUP-CS-001", "form 35 0 group has no /CS", PdfObjectId{35, 0}},
        {"PDFA1B-TRANSPARENCY-GROUP-CS-001", "page 36 0 group has no /CS", PdfObjectId{36, 0}},
        {"PDFA1B-EXTGSTATE-HTP-001", "ExtGState 41 0 has /HTP", PdfObjectId{41, 0}},
        {"PDFA1B-HALFTONE-TYPE-001", "halftone 42 0 has /HalftoneType 6", PdfObjectId{42, 0}},
        {"PDFA1B-HALFTONE-NAME-001", "halftone 43 0 has /HalftoneName", PdfObjectId{43, 0}},
        {"PDFA1B-ICCBased-CMYK-OVERPRINT-001", "page 1 overprints ICC-based CMYK with /OPM 1"},
        {"PDFA1B-CONTENT-RESOURCES-001", "page 2 form /F1 inherits resources"},
        {"PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", "halftone 44 0 has /TransferFunction",
         PdfObjectId{44, 0}}},
       12},
      {"a page group without colour space, output colour space present",
       P::PdfA3a,
       "CMYK",
       [](GraphicsSummary& g, ContentExecutionSummary&) {
         // With an output colour space under PDF/A-3a, a page group without /CS is not judged: no
         // failure and no check.
         g.pages_with_transparency_missing_cs = {finding("page 36 0 group has no /CS", 36)};
       },
       {},
       0},
      {"a page group without colour space, no output colour space",
       P::PdfA2u,
       std::nullopt,
       [](GraphicsSummary& g, ContentExecutionSummary&) {
         // Without an output colour space, the two page findings merge into one failure with the
         // first text and no object, from two checks.
         g.pages_with_transparency_missing_cs = {finding("page 36 0 group has no /CS", 36),
                                                 finding("page 37 0 group has no /CS", 37)};
       },
       {{"PDFA1B-TRANSPARENCY-GROUP-CS-001", "page 36 0 group has no /CS"}},
       2},
      {"undefined operators in operator-name order",
       P::PdfA1a,
       std::nullopt,
       [](GraphicsSummary&, ContentExecutionSummary& c) {
         // Gives one failure from one check, with entries sorted by operator name. "BX2" comes
         // before "zz" because 'B' sorts before 'z', and each entry is written "context: operator"
         // and joined with "; ".
         c.undefined_operators = {{"zz", "page 1"}, {"BX2", "page 2 form /F1"}};
       },
       {{"PDFA1B-CONTENT-OPERATOR-001",
         "content uses operators not defined by PDF 1.4: page 2 form /F1: BX2; page 1: zz"}},
       1},
      {"inline images under PDF/A-3b",
       P::PdfA3b,
       "RGB ",
       [](GraphicsSummary&, ContentExecutionSummary& c) {
         // Each context string is put in front of a fixed message; the LZW failure comes before
         // the interpolation failure.
         c.inline_image_lzw_context = "page 1/inline image";
         c.inline_image_interpolate_context = "page 3/inline image";
       },
       {{"PDFA1B-INLINE-IMAGE-LZW-001",
         "page 1/inline image declares the forbidden LZW inline-image filter"},
        {"PDFA1B-IMAGE-INTERPOLATE-001",
         "page 3/inline image sets the forbidden true inline-image interpolation flag"}},
       2},
  };
  for (const Case& c : cases) {
    // Fresh summaries for each case, filled only by the case's function.
    GraphicsSummary graphics;
    ContentExecutionSummary content;
    c.fill(graphics, content);
    ValidationFailures failures;
    // The case's output colour space is passed straight through.
    validate_graphics(c.profile, graphics, content, c.output_color_space, failures);
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

// An image XObject and an inline image, both interpolated: two failures under one identifier.
TEST(XObjectRules, InterpolationOfImagesAndInlineImages) {
  XObjectSummary xobjects;
  // An interpolated image XObject on object 12, alongside the inline image context set below.
  xobjects.image_interpolate = {finding("image 12 0 has /Interpolate true", 12)};
  ContentExecutionSummary content;
  content.inline_image_interpolate_context = "page 1/inline image";
  ValidationFailures failures;
  // Both validators append to the same list, and validate_xobjects runs first, so the image
  // XObject failure comes first. The graphics summary is left empty, so only the inline image flag
  // is read.
  validate_xobjects(P::PdfA2b, xobjects, failures);
  validate_graphics(P::PdfA2b, {}, content, std::nullopt, failures);
  testing::expect_failures(
      failures,
      {{"PDFA1B-IMAGE-INTERPOLATE-001", "image 12 0 has /Interpolate true", PdfObjectId{12, 0}},
       {"PDFA1B-IMAGE-INTERPOLATE-001",
        "page 1/inline image sets the forbidden true inline-image interpolation flag"}},
      2, "interpolation");
}

}  // namespace
}  // namespace vorn::validation
