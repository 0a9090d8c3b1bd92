/*
 * Judges what content execution recorded as used and appends findings to the lists of a
 * `GraphicsSummary`. It checks the non-standard rendering intents content met, each used ExtGState
 * and its halftone, each invoked XObject's soft mask, transparency group and image intent, and
 * each page's transparency group and blending colour space, then scans the object table for /HTP
 * and halftone keys. The helpers in the unnamed namespace only read dictionaries through
 * `object_resolution`. A resolution error stops `inspect` at once and the partly filled summary is
 * dropped, so a caller sees either every finding or an error.
 */
#include "content/graphics_state.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "content/content_syntax.hpp"
#include "document/object_resolution.hpp"

namespace vorn::graphics {
namespace {

using object_resolution::contains_key;
using object_resolution::dictionary_based;
using object_resolution::resolve_optional;
using object_resolution::resolved_entry;
using object_resolution::resolved_name;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// Appends without looking for an equal finding already in the list, so a resource met twice by
// different walks is reported twice. Fields other than the id and the text keep their defaults.
void add(std::vector<RuleFailure>& findings, std::optional<PdfObjectId> id,
         std::string description) {
  findings.push_back(RuleFailure{.object_id = id, .description = std::move(description)});
}

// The blend modes that PDF/A-2 and later accept: the separable and non-separable modes of
// PDF 1.4 and the old name Compatible.
constexpr std::array<std::string_view, 17> kKnownBlendModes = {
    "Normal",    "Compatible", "Multiply",   "Screen",    "Overlay",   "Darken",
    "Lighten",   "ColorDodge", "ColorBurn",  "HardLight", "SoftLight", "Difference",
    "Exclusion", "Hue",        "Saturation", "Color",     "Luminosity"};

// A byte-exact linear search over the 17 names, so case matters: /normal is not a known mode.
bool is_known_blend_mode(std::string_view name) {
  for (const auto known : kKnownBlendModes) {
    if (known == name) return true;
  }
  return false;
}

// A value resolves to a present object other than `name`. A dangling reference reads as null and
// gives false, like a missing key.
PdfResult<bool> resolves_to_other_than(const ReaderDocument& document,
                                       const PdfDictionary& dictionary, std::string_view key,
                                       std::string_view name, const SafetyLimits& limits) {
  const auto value = resolved_entry(document, dictionary, key, limits.max_reference_depth);
  if (!value) return std::unexpected(value.error());
  // A missing key and an entry that resolves to null both give false, so no finding.
  if (*value == nullptr || (*value)->is_null()) return false;
  const auto* value_name = (*value)->as_name();
  // Any value that is not a name counts as other than `name`: /TR2 given as a function or /SMask
  // given as a dictionary gives true, while /SMask /None gives false.
  return value_name == nullptr || *value_name != name;
}

// A number as single precision: an integer to the nearest float, a real beyond the float range
// to the infinity of its sign.
float single_precision(const PdfObject& number, double value) {
  // An integer converts to the nearest float and never overflows the float range: 16777217 becomes
  // 16777216.
  if (number.as_integer()) return static_cast<float>(*number.as_integer());
  // NaN is passed on so that the caller can let it through.
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  // These bounds come before the cast because converting a double outside the float range to float
  // is undefined behaviour. For example, 1e39 gives +infinity and -1e39 gives -infinity.
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  // Rounding here can bring a value onto 1: 0.99999999 becomes 1.0F and then passes the alpha
  // test.
  return static_cast<float>(value);
}

// The /Group dictionary of `owner` when its /S is Transparency; null for a missing or dangling
// /Group, a value that is not a dictionary, or another /S.
PdfResult<const PdfDictionary*> transparency_group(const ReaderDocument& document,
                                                   const PdfDictionary& owner,
                                                   const SafetyLimits& limits) {
  const auto* entry = owner.find("Group");
  if (entry == nullptr) return nullptr;
  // Only the value of /Group is resolved; a dangling reference gives null and so no group.
  const auto group = resolve_optional(document, *entry, limits.max_reference_depth);
  if (!group) return std::unexpected(group.error());
  const auto* dictionary = *group != nullptr ? (*group)->as_dictionary() : nullptr;
  if (dictionary == nullptr) return nullptr;
  // A missing /S gives an empty optional, which compares unequal to Transparency, so the result is
  // null.
  const auto subtype = resolved_name(document, *dictionary, "S", limits.max_reference_depth);
  if (!subtype) return std::unexpected(subtype.error());
  return *subtype == "Transparency" ? dictionary : nullptr;
}

// The top halftone and the process colourants may not carry a transfer function; Default may or
// may not; every other colourant must.
enum class TransferFunctionRule : std::uint8_t { MustBeAbsent, Either, MustBePresent };

TransferFunctionRule transfer_function_rule(std::optional<std::string_view> colorant) {
  // No colourant name means the top halftone.
  if (!colorant) return TransferFunctionRule::MustBeAbsent;
  if (*colorant == "Cyan" || *colorant == "Magenta" || *colorant == "Yellow" ||
      *colorant == "Black") {
    return TransferFunctionRule::MustBeAbsent;
  }
  if (*colorant == "Default") return TransferFunctionRule::Either;
  return TransferFunctionRule::MustBePresent;
}

// The /HalftoneType as written (a reference is not followed).
std::optional<std::int64_t> written_halftone_type(const PdfDictionary& dictionary) {
  // The value is not resolved: /HalftoneType written as a reference to an integer reads as absent.
  // That gives no type finding and skips the type 5 branch.
  const auto* value = dictionary.find("HalftoneType");
  return value != nullptr ? value->as_integer() : std::nullopt;
}

void check_halftone_type_and_name(const PdfDictionary& dictionary, std::optional<std::int64_t> type,
                                  std::optional<PdfObjectId> id, GraphicsSummary& summary) {
  // An absent type gives no finding; type 6, for example, appends "a halftone dictionary has
  // /HalftoneType 6 instead of 1 or 5".
  if (type && *type != 1 && *type != 5) {
    add(summary.halftone_types, id,
        fmt::format("a halftone dictionary has /HalftoneType {} instead of 1 or 5", *type));
  }
  if (contains_key(dictionary, "HalftoneName")) {
    add(summary.halftone_names, id, "a halftone dictionary contains /HalftoneName");
  }
}

}  // namespace

PdfResult<void> inspect_alpha(const ReaderDocument& document, const PdfDictionary& dictionary,
                              std::string_view key, std::optional<PdfObjectId> id,
                              std::string_view kind, const SafetyLimits& limits,
                              std::vector<RuleFailure>& findings) {
  const auto* entry = dictionary.find(key);
  if (entry == nullptr) return {};
  const auto value = resolve_optional(document, *entry, limits.max_reference_depth);
  if (!value) return std::unexpected(value.error());
  // A key that resolves to nothing gives no finding.
  if (*value == nullptr) return {};
  const auto number = object_resolution::object_number(**value);
  // A value that is not a number, such as a name, is not judged.
  if (!number) return {};
  const float alpha = single_precision(**value, *number);
  // The test is made on the single-precision value: /ca 0.5 appends "used ExtGState dictionary has
  // fill alpha 0.5 instead of 1", while /CA 1.0000001 passes.
  if (std::isnan(alpha) || std::fabs(alpha - 1.0F) < 1e-6F) return {};
  add(findings, id,
      fmt::format("used ExtGState dictionary has {} alpha {} instead of 1", kind,
                  content_support::format_shortest_decimal(alpha)));
  return {};
}

PdfResult<void> inspect_rendering_intent(const ReaderDocument& document,
                                         const PdfDictionary& dictionary,
                                         std::optional<PdfObjectId> id, std::string_view context,
                                         const SafetyLimits& limits, GraphicsSummary& summary) {
  // Once /RI is written, /Intent is not read, even when /RI is not a name.
  const std::string_view key = dictionary.contains("RI") ? "RI" : "Intent";
  const auto intent = resolved_name(document, dictionary, key, limits.max_reference_depth);
  if (!intent) return std::unexpected(intent.error());
  // A value that is not a name gives no finding.
  if (*intent && !content_support::is_standard_rendering_intent(**intent)) {
    add(summary.rendering_intents, id,
        fmt::format("{} uses rendering intent /{}", context, utf8::lossy_utf8(**intent)));
  }
  return {};
}

PdfResult<void> inspect_group(const ReaderDocument& document, const PdfDictionary& owner,
                              std::optional<PdfObjectId> id, std::string_view context,
                              const SafetyLimits& limits, GraphicsSummary& summary) {
  const auto group = transparency_group(document, owner, limits);
  if (!group) return std::unexpected(group.error());
  // Any transparency group is reported, on invoked forms and on pages alike.
  if (*group != nullptr) {
    add(summary.transparency_groups, id, fmt::format("{} contains a transparency group", context));
  }
  return {};
}

PdfResult<bool> page_has_group_cs(const ReaderDocument& document, const PdfDictionary& page,
                                  const SafetyLimits& limits) {
  const auto group = transparency_group(document, page, limits);
  if (!group) return std::unexpected(group.error());
  return *group != nullptr && contains_key(**group, "CS");
}

PdfResult<void> inspect_halftone_transfer_function(const ReaderDocument& document,
                                                   const PdfDictionary& halftone,
                                                   std::optional<PdfObjectId> id,
                                                   std::optional<std::string_view> colorant_name,
                                                   const SafetyLimits& limits,
                                                   GraphicsSummary& summary) {
  // An entry that resolves to null counts as absent.
  const auto present = object_resolution::has_non_null_entry(document, halftone, "TransferFunction",
                                                             limits.max_reference_depth);
  if (!present) return std::unexpected(present.error());
  const auto rule = transfer_function_rule(colorant_name);
  // The Either rule is never invalid, so a /Default component passes with or without a function.
  const bool invalid = (rule == TransferFunctionRule::MustBeAbsent && *present) ||
                       (rule == TransferFunctionRule::MustBePresent && !*present);
  if (invalid) {
    // The text names the colourant or the root: a Cyan component with a function gives "a /Cyan
    // halftone has an invalid /TransferFunction entry", and the top halftone gives "a root
    // halftone ...".
    const std::string which =
        colorant_name ? " /" + utf8::lossy_utf8(*colorant_name) : std::string(" root");
    add(summary.halftone_transfer_functions, id,
        fmt::format("a{} halftone has an invalid /TransferFunction entry", which));
  }
  return {};
}

PdfResult<void> inspect_halftone_dictionary(const ReaderDocument& document,
                                            const PdfDictionary& halftone,
                                            std::optional<PdfObjectId> id,
                                            const SafetyLimits& limits, GraphicsSummary& summary) {
  const auto type = written_halftone_type(halftone);
  check_halftone_type_and_name(halftone, type, id, summary);
  // The halftone itself is checked as the top halftone, so it must carry no /TransferFunction
  // whatever its type.
  if (auto root =
          inspect_halftone_transfer_function(document, halftone, id, std::nullopt, limits, summary);
      !root) {
    return root;
  }
  // An absent or unresolved type also returns here, since an empty optional is unequal to 5.
  if (type != 5) return {};
  // A type 5 halftone maps colourant names to component halftones; every other entry (/Type,
  // /HalftoneType, names) resolves to something that is neither a dictionary nor a stream.
  for (const auto& entry : halftone.entries()) {
    const auto component = resolve_optional(document, entry.value, limits.max_reference_depth);
    if (!component) return std::unexpected(component.error());
    const auto* dictionary = *component != nullptr ? dictionary_based(**component) : nullptr;
    if (dictionary == nullptr) continue;
    // The entry's key is the colourant name: a component /Spot1 without a function is a finding,
    // and a /Black component with one is too.
    if (auto checked = inspect_halftone_transfer_function(document, *dictionary, id, entry.key,
                                                          limits, summary);
        !checked) {
      return checked;
    }
  }
  return {};
}

PdfResult<void> inspect_extgstate_halftone(const ReaderDocument& document,
                                           const PdfDictionary& extgstate,
                                           std::optional<PdfObjectId> id,
                                           const SafetyLimits& limits, GraphicsSummary& summary) {
  const auto* entry = extgstate.find("HT");
  if (entry == nullptr) return {};
  const auto halftone = resolve_optional(document, *entry, limits.max_reference_depth);
  if (!halftone) return std::unexpected(halftone.error());
  // A name such as /Default, or a dangling reference, gives nothing to inspect.
  const auto* dictionary = *halftone != nullptr ? dictionary_based(**halftone) : nullptr;
  if (dictionary == nullptr) return {};
  return inspect_halftone_dictionary(document, *dictionary, id, limits, summary);
}

PdfResult<void> inspect_extgstate(const ReaderDocument& document, const PdfDictionary& extgstate,
                                  std::optional<PdfObjectId> id, const SafetyLimits& limits,
                                  GraphicsSummary& summary) {
  // Both keys are reported whatever their value.
  if (contains_key(extgstate, "HTP"))
    add(summary.extgstate_htp, id, "a used ExtGState dictionary contains /HTP");
  if (contains_key(extgstate, "TR"))
    add(summary.transfer_functions, id, "used ExtGState dictionary contains /TR");

  const auto tr2 = resolves_to_other_than(document, extgstate, "TR2", "Default", limits);
  if (!tr2) return std::unexpected(tr2.error());
  if (*tr2)
    add(summary.transfer_functions_2, id, "used ExtGState dictionary has /TR2 other than /Default");

  const auto soft_mask = resolves_to_other_than(document, extgstate, "SMask", "None", limits);
  if (!soft_mask) return std::unexpected(soft_mask.error());
  if (*soft_mask)
    add(summary.extgstate_soft_masks, id, "used ExtGState dictionary has /SMask other than /None");

  // An array of blend modes is not judged.
  const auto blend_mode = resolved_name(document, extgstate, "BM", limits.max_reference_depth);
  if (!blend_mode) return std::unexpected(blend_mode.error());
  // /Normal and /Compatible give no finding. /Multiply gives only the PDF/A-1 finding, and an
  // unknown name such as /Foo gives both findings.
  if (*blend_mode && **blend_mode != "Normal" && **blend_mode != "Compatible") {
    const auto name = utf8::lossy_utf8(**blend_mode);
    add(summary.blend_modes, id,
        fmt::format("used ExtGState dictionary has /BM /{} outside PDF/A-1's allowed set", name));
    if (!is_known_blend_mode(**blend_mode)) {
      add(summary.blend_modes_pdfa2, id,
          fmt::format("used ExtGState dictionary has unsupported blend mode /{}", name));
    }
  }

  // The checks run in this order; an error in one leaves the later ones undone.
  if (auto stroke =
          inspect_alpha(document, extgstate, "CA", id, "stroke", limits, summary.stroke_alpha);
      !stroke) {
    return stroke;
  }
  if (auto fill = inspect_alpha(document, extgstate, "ca", id, "fill", limits, summary.fill_alpha);
      !fill) {
    return fill;
  }
  return inspect_rendering_intent(document, extgstate, id, "used ExtGState", limits, summary);
}

void inspect_all_halftones_and_extgstates(const ReaderDocument& document,
                                          GraphicsSummary& summary) {
  const platform::ObjectSurvey& survey = document.survey();
  // The candidates are the objects that the survey lists as naming either key, taken together in
  // one pass.
  platform::MergedIds candidates(survey.naming("HTP"), survey.naming("HalftoneType"));
  while (const auto next = candidates.next()) {
    const PdfObjectId id = *next;
    const PdfObject* object = document.find(id);
    // An id with no object, a stream, or any other value that is not a plain dictionary is
    // skipped.
    const auto* dictionary = object != nullptr ? object->as_dictionary() : nullptr;
    if (dictionary == nullptr) continue;
    // An ExtGState used by content and also met here gets both /HTP findings, with different
    // texts.
    if (contains_key(*dictionary, "HTP"))
      add(summary.extgstate_htp, id, "an ExtGState dictionary contains /HTP");
    // Only a dictionary with an integer /HalftoneType counts as a halftone here.
    if (const auto type = written_halftone_type(*dictionary)) {
      check_halftone_type_and_name(*dictionary, type, id, summary);
    }
  }
}

PdfResult<GraphicsSummary> inspect(const ReaderDocument& document,
                                   const ContentExecutionSummary& content,
                                   const std::vector<PageEntry>& pages,
                                   const SafetyLimits& limits) {
  GraphicsSummary summary;

  // These findings carry no object id; the context names where the intent was met.
  for (const auto& [intent, context] : content.invalid_rendering_intents) {
    add(summary.rendering_intents, std::nullopt,
        fmt::format("content in {} uses rendering intent /{}", context, utf8::lossy_utf8(intent)));
  }

  // Each ExtGState resource is judged once, at its first use.
  std::set<ResourceKey> judged;
  for (const auto& use : content.extgstates) {
    // A later use of a key already judged is skipped, so its dictionary is read once.
    if (!judged.insert(use.key).second) continue;
    const auto id = use.key.object_id();
    if (auto checked = inspect_extgstate(document, use.dictionary, id, limits, summary); !checked) {
      return std::unexpected(checked.error());
    }
    if (auto checked = inspect_extgstate_halftone(document, use.dictionary, id, limits, summary);
        !checked) {
      return std::unexpected(checked.error());
    }
  }

  for (const auto& [key, use] : content.xobjects) {
    // Image and form XObjects are streams, so their stream dictionaries are read here.
    const auto* dictionary = dictionary_based(use.object);
    if (dictionary == nullptr) continue;
    const auto id = key.object_id();
    // /SMask is reported by presence alone, for an XObject of any subtype.
    if (contains_key(*dictionary, "SMask")) {
      add(summary.xobject_soft_masks, id, "invoked XObject dictionary contains /SMask");
    }
    const auto subtype =
        resolved_name(document, *dictionary, "Subtype", limits.max_reference_depth);
    if (!subtype) return std::unexpected(subtype.error());
    // An XObject used in an appearance is checked for a group whatever its /Subtype; a form used
    // otherwise is checked only with a declared XObject role.
    if ((*subtype == "Form" && use.has_declared_xobject_role()) || use.appearance) {
      if (auto checked = inspect_group(document, *dictionary, id, "invoked Form", limits, summary);
          !checked) {
        return std::unexpected(checked.error());
      }
    }
    // Images used only as explicit masks or only in appearances are not judged.
    if (*subtype == "Image" && use.is_ordinary_image()) {
      if (auto checked =
              inspect_rendering_intent(document, *dictionary, id, "invoked image", limits, summary);
          !checked) {
        return std::unexpected(checked.error());
      }
    }
  }

  // The pages judged: those whose value names /Group, and those whose content is transparent
  // (whose missing /Group is a finding); the others are not read. The findings keep ids and
  // texts: what each page reads is let go when it is judged.
  platform::SurveyIds judged_pages = document.survey().naming("Group");
  std::uint64_t number = 0;
  for (const PageEntry& entry : pages) {
    // The counter advances for every entry, including one without an id, so `number` stays the
    // entry's position from 1.
    ++number;
    const auto id = entry.object_id();
    // Transparent pages are recorded under 32-bit numbers, so a position past that range is never
    // counted as transparent.
    if (id && number <= std::numeric_limits<std::uint32_t>::max() &&
        content.pages_with_transparency.contains(static_cast<std::uint32_t>(number)))
      judged_pages.push_back(*id);
  }
  // This is called once every id has been pushed, before the page walk reads the list.
  judged_pages.finish();
  auto paged = page_tree::for_each_page(
      document, pages, limits.max_reference_depth, page_tree::PageReads::LetGoEachPage,
      [&](const PageEntry& entry, const PdfDictionary& page,
          std::uint64_t page_number) -> PdfResult<void> {
        const auto id = entry.object_id();
        // Every judged page with a transparency group gets a finding, whether its content is
        // transparent or not.
        if (auto checked = inspect_group(document, page, id, "page", limits, summary); !checked)
          return checked;
        const bool transparent =
            page_number <= std::numeric_limits<std::uint32_t>::max() &&
            content.pages_with_transparency.contains(static_cast<std::uint32_t>(page_number));
        // Only transparent content calls for a blending colour space.
        if (!transparent) return {};
        const auto has_cs = page_has_group_cs(document, page, limits);
        if (!has_cs) return std::unexpected(has_cs.error());
        // A transparent page without /Group, or whose group is not a transparency group, or whose
        // group lacks /CS, gets this finding.
        if (!*has_cs) {
          add(summary.pages_with_transparency_missing_cs, id,
              "page contains transparency without a /Group /CS blending colour space");
        }
        return {};
      },
      &judged_pages);
  if (!paged) return std::unexpected(paged.error());

  // The scan runs last, so its findings follow those of the pages in each list.
  inspect_all_halftones_and_extgstates(document, summary);
  return summary;
}

}  // namespace vorn::graphics
