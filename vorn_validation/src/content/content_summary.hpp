#pragma once

// The summaries that content execution and the colour, XObject and graphics inspections return,
// with the records they hold. They stay in namespace vorn, as the other inspectors' summaries do
// (`FontEmbeddingSummary`, `DocumentFeatureSummary`), because the engine's rules and the font
// inspection read them by these names. The one exception is `content_support::FontUse`, whose
// name the font inspection's `font_embedding::FontUse` shares.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "content/block_list.hpp"
#include "content/shown_bytes.hpp"
#include "document/object_resolution.hpp"
#include "platform/reader.hpp"

namespace vorn {

// One text-showing operator that used a font, in 40 bytes: a document may hold millions.
class FontTextRun {
 public:
  FontTextRun() = default;
  FontTextRun(std::string_view shown_bytes, bool actual_text_present,
              std::optional<PdfObjectId> page_object_id,
              std::optional<std::int64_t> marked_content_id, std::uint64_t occurrences = 1)
      : shown_bytes(shown_bytes),
        occurrences(occurrences),
        marked_content_id_(marked_content_id.value_or(0)),
        page_number_(page_object_id ? page_object_id->object_number : 0),
        page_generation_(page_object_id ? page_object_id->generation : 0),
        flags_(static_cast<std::uint8_t>((actual_text_present ? kActualText : 0) |
                                         (page_object_id ? kPage : 0) |
                                         (marked_content_id ? kMarkedContentId : 0))) {}

  // The string bytes of the operator: a view into the stream it ran from, when that stream is
  // kept for the whole run, or into bytes its font use keeps (see `FontUse`). A font that is not
  // composite is judged byte by byte: its runs are told apart by their other fields alone, and
  // each holds every byte value its operators showed, once, in ascending order.
  std::string_view shown_bytes;
  // How many text-showing operators showed this same run (equal in every field): runs are
  // interned in order of first occurrence.
  std::uint64_t occurrences = 1;

  // Some open marked-content sequence carried an /ActualText string.
  bool actual_text_present() const { return (flags_ & kActualText) != 0; }
  // The page being executed, when its page-list entry is indirect. A run of a font that is not
  // composite keeps it, and its MCID, only where a structure element's /ActualText covers the
  // two, the one thing they are read for (its other runs are one for the document, by
  // /ActualText presence).
  std::optional<PdfObjectId> page_object_id() const {
    if ((flags_ & kPage) == 0) return std::nullopt;
    return PdfObjectId{page_number_, page_generation_};
  }
  // MCID of the innermost open marked-content sequence that has one.
  std::optional<std::int64_t> marked_content_id() const {
    if ((flags_ & kMarkedContentId) == 0) return std::nullopt;
    return marked_content_id_;
  }

  // Absent fields hold zero, so equal fields are equal members.
  friend bool operator==(const FontTextRun&, const FontTextRun&) = default;
  // Equal in every field but the occurrences.
  bool same_run_as(const FontTextRun& other) const {
    return shown_bytes == other.shown_bytes && marked_content_id_ == other.marked_content_id_ &&
           page_number_ == other.page_number_ && page_generation_ == other.page_generation_ &&
           flags_ == other.flags_;
  }

 private:
  static constexpr std::uint8_t kActualText = 1;
  static constexpr std::uint8_t kPage = 2;
  static constexpr std::uint8_t kMarkedContentId = 4;
  std::int64_t marked_content_id_ = 0;
  std::uint32_t page_number_ = 0;
  std::uint16_t page_generation_ = 0;
  std::uint8_t flags_ = 0;
};
static_assert(sizeof(FontTextRun) <= 40);

using FontTextRuns = content_support::BlockList<FontTextRun>;

namespace content_support {

// One font resource with which content showed text, as first met.
struct FontUse {
  ResourceKey key;
  // The font entry as found in the resources, unresolved.
  platform::PdfObject object;
  // "font object {} {}" or "direct font /{} in {}".
  std::string description;
  // The text rendering mode in effect at the first use.
  std::int64_t rendering_mode = 0;
  // The bytes of every text-showing operator that used the font while the rendering mode was
  // not 3, concatenated in order. Only a composite font, whose codes may run from one operator
  // into the next, keeps them; any other font keeps the byte values shown.
  ShownBytes shown_bytes;
  // One run per text-showing operator that used the font, whatever the rendering mode (for a
  // font that is not composite, one per operators equal but for their bytes; see
  // `FontTextRun`). A run views its bytes where they stand in the stream it ran from when that
  // stream is kept for the whole run (`viewed_streams` holds it, so the view outlives the run's
  // cache), else in `shown_bytes`, else in `run_bytes`.
  FontTextRuns text_runs;
  std::vector<std::shared_ptr<const std::string>> viewed_streams;
  ShownBytes run_bytes;
};

}  // namespace content_support

// One colour-space selection made by content.
struct SelectedColorSpace {
  // The colour space after resolution: a device-space name, an array with its base or
  // alternate space resolved, or whatever the selection resolved to.
  platform::PdfObject value;
  // Where the selection happened.
  std::string context;
  // How many selections had this value and context: selections are interned in order of
  // first occurrence. A bare name (a device space, Pattern, a name that resolved to nothing)
  // is interned by its value alone, under its first context: what is judged of a name is the
  // first place each device space was used, so a name selected on every page is held once.
  std::uint64_t occurrences = 1;
};

// How content reached an XObject.
enum class XObjectUseKind : std::uint8_t { Painted, Appearance, Alternate, ExplicitMask, SoftMask };

// Every use of one XObject resource.
struct XObjectUse {
  ResourceKey key;
  // The resolved object at its first use.
  platform::PdfObject object;
  bool painted = false;
  bool alternate = false;
  bool explicit_mask = false;
  bool soft_mask = false;
  bool appearance = false;
  std::uint64_t occurrences = 0;

  // Counts one more use of the given kind.
  void record(XObjectUseKind kind) {
    occurrences = saturating_add(occurrences, 1);
    switch (kind) {
      case XObjectUseKind::Painted: painted = true; break;
      case XObjectUseKind::Appearance: appearance = true; break;
      case XObjectUseKind::Alternate: alternate = true; break;
      case XObjectUseKind::ExplicitMask: explicit_mask = true; break;
      case XObjectUseKind::SoftMask: soft_mask = true; break;
    }
  }
  // Painted, used as an alternate or as a soft mask.
  bool is_ordinary_image() const { return painted || alternate || soft_mask; }
  // Any use but as an annotation appearance.
  bool has_declared_xobject_role() const { return is_ordinary_image() || explicit_mask; }
};

// One gs operator that found a dictionary.
struct ExtGStateUse {
  platform::PdfDictionary dictionary;
  ResourceKey key;
};

// One form XObject given by reference, over the whole execution.
struct FormXObjectUse {
  // Marked content with an MCID ran while the form, or a form it invoked, was executing.
  bool contains_mcid = false;
  // How many times content execution invoked the form.
  std::uint64_t references = 0;

  friend bool operator==(const FormXObjectUse&, const FormXObjectUse&) = default;
};

// What content execution saw. Lists keep the order in which findings were met; maps from a
// name to a context keep the first context that used the name.
struct ContentExecutionSummary {
  // Decoded content bytes of the whole execution, for the shared decode budget.
  std::uint64_t decoded_content_bytes = 0;
  // One entry per distinct colour-space selection (value and context), in order of first
  // occurrence, with the number of times it was made.
  std::vector<SelectedColorSpace> selected_color_spaces;
  // XObject uses, by resource key.
  std::map<ResourceKey, XObjectUse> xobjects;
  // Some page's /Annots resolves to a non-empty array.
  bool has_annotations = false;
  // Some annotation's /Subtype is Widget.
  bool has_widget_annotations = false;
  // Some page has /AA, or some annotation has /A or /AA.
  bool has_page_or_annotation_actions = false;
  // Executed form XObjects, by object id.
  std::map<PdfObjectId, FormXObjectUse> form_xobjects;
  // The first gs use of each ExtGState resource key.
  std::vector<ExtGStateUse> extgstates;
  // One per font resource key, in order of first use.
  std::vector<content_support::FontUse> fonts;
  // "{} reaches graphics-state nesting depth {}".
  std::vector<RuleFailure> excessive_graphics_state_nesting;
  // Non-standard rendering intent name -> first context.
  std::map<std::string, std::string> invalid_rendering_intents;
  // Operator not defined by PDF 1.4 -> first context.
  std::map<std::string, std::string> undefined_operators;
  // First "{}/inline image" context with an LZW filter.
  std::optional<std::string> inline_image_lzw_context;
  // First inline-image context with a filter outside the PDF/A-2 set.
  std::optional<std::string> inline_image_invalid_filter_context;
  // First inline-image context with /Interpolate true.
  std::optional<std::string> inline_image_interpolate_context;
  bool has_odd_hex_string = false;
  bool has_non_hex_character = false;
  std::vector<RuleFailure> out_of_range_integers;
  std::vector<RuleFailure> out_of_range_reals;
  std::vector<RuleFailure> out_of_range_reals_pdfa_2;
  std::vector<RuleFailure> underflow_reals_pdfa_2;
  std::vector<RuleFailure> overlong_names;
  std::vector<RuleFailure> overlong_strings;
  std::vector<RuleFailure> overlong_strings_pdfa_2;
  // Invalid /Lang of marked-content property lists, by the PDF/A-1, PDF/A-2/3 and PDF/UA-1
  // grammars.
  std::vector<RuleFailure> language_failures;
  std::vector<RuleFailure> language_failures_pdfa23;
  std::vector<RuleFailure> language_failures_pdfua1;
  // Shown text whose natural language cannot be determined.
  std::vector<RuleFailure> text_language_failures;
  // /ActualText, /Alt and /E of Span marked content whose language cannot be determined.
  std::vector<RuleFailure> span_actual_text_language_failures;
  std::vector<RuleFailure> span_alt_text_language_failures;
  std::vector<RuleFailure> span_expansion_text_language_failures;
  std::vector<RuleFailure> artifacts_inside_tagged_content;
  std::vector<RuleFailure> tagged_content_inside_artifacts;
  std::vector<RuleFailure> untagged_content;
  // Text shown or a path painted before any colour space was selected for the side used.
  bool uses_default_gray = false;
  std::vector<RuleFailure> inherited_resources;
  std::vector<RuleFailure> icc_cmyk_overprint;
  // Visible text shown after Tf named a font that leads to no font dictionary: defined in no
  // resource dictionary in scope, or defined as another kind of object.
  std::vector<RuleFailure> missing_fonts;
  // Page numbers (from 1) whose content uses transparency.
  std::set<std::uint32_t> pages_with_transparency;
};

// ICC-based, device and DeviceN/Separation colour findings.
struct IccBasedSummary {
  // ICC-based spaces and their profiles judged for PDF/A-1 and for PDF/A-2/3; a finding for a
  // profile given directly has no object id.
  std::vector<RuleFailure> failures;
  std::vector<RuleFailure> failures_pdfa2;
  // Profiles whose number of components does not match the colour space.
  std::vector<RuleFailure> component_failures;
  // First context selecting DeviceGray, DeviceRGB or DeviceCMYK, directly or as a default.
  std::optional<std::string> device_gray_context;
  std::optional<std::string> device_rgb_context;
  std::optional<std::string> device_cmyk_context;
  // DeviceN spaces with too many components, for PDF/A-1 and PDF/A-2/3.
  std::vector<RuleFailure> invalid_devicen_components;
  std::vector<RuleFailure> invalid_devicen_components_pdfa2;
  // DeviceN spot colourants without a /Colorants entry.
  std::vector<RuleFailure> invalid_devicen_colorants;
  // Separation spaces inconsistent with another of the same colourant.
  std::vector<RuleFailure> inconsistent_separations;

  friend bool operator==(const IccBasedSummary&, const IccBasedSummary&) = default;
};

// Findings on the XObjects that content used, in resource-key order.
struct XObjectSummary {
  // Positions of the JPEG 2000 lists in `jpeg2000_failures`.
  enum Jpeg2000Check : std::size_t {
    kJpeg2000Channels = 0,
    kJpeg2000ColourSpecifications = 1,
    kJpeg2000ColourMethod = 2,
    kJpeg2000ColourSpace = 3,
    kJpeg2000BitDepth = 4,
  };

  std::vector<RuleFailure> image_alternates;
  std::vector<RuleFailure> image_opi;
  std::vector<RuleFailure> image_interpolate;
  std::vector<RuleFailure> image_bits_per_component;
  std::vector<RuleFailure> image_bits_per_component_pdfa2;
  // Channels, colour specifications, colour method, colour space, bit depth.
  std::array<std::vector<RuleFailure>, 5> jpeg2000_failures;
  std::vector<RuleFailure> mask_bits_per_component;
  std::vector<RuleFailure> form_opi;
  std::vector<RuleFailure> form_postscript;
  std::vector<RuleFailure> form_reference;
  std::vector<RuleFailure> postscript_xobject;

  friend bool operator==(const XObjectSummary&, const XObjectSummary&) = default;
};

// Findings on the ExtGStates, XObjects and pages that content used, and on halftones.
struct GraphicsSummary {
  std::vector<RuleFailure> transfer_functions;
  std::vector<RuleFailure> transfer_functions_2;
  std::vector<RuleFailure> rendering_intents;
  std::vector<RuleFailure> extgstate_soft_masks;
  std::vector<RuleFailure> xobject_soft_masks;
  std::vector<RuleFailure> transparency_groups;
  // Always empty; read together with `pages_with_transparency_missing_cs`.
  std::vector<RuleFailure> transparency_groups_missing_cs;
  std::vector<RuleFailure> pages_with_transparency_missing_cs;
  std::vector<RuleFailure> blend_modes;
  std::vector<RuleFailure> blend_modes_pdfa2;
  std::vector<RuleFailure> stroke_alpha;
  std::vector<RuleFailure> fill_alpha;
  std::vector<RuleFailure> extgstate_htp;
  std::vector<RuleFailure> halftone_types;
  std::vector<RuleFailure> halftone_names;
  std::vector<RuleFailure> halftone_transfer_functions;

  friend bool operator==(const GraphicsSummary&, const GraphicsSummary&) = default;
};

}  // namespace vorn
