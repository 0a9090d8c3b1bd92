/*
 * Inspects the colour spaces that content execution selected, once execution has finished. For
 * each selection an Inspector walks the space twice through its Indexed bases and its DeviceN or
 * Separation alternates. The first walk notes the first context of each device family and judges
 * DeviceN arrays; the second decodes and judges the header of each ICCBased profile. Profile
 * decoding shares one byte budget with the content already decoded. A document-wide DeviceN scan
 * and the Separation consistency check then run, finish merges every finding into one summary, and
 * any error ends inspect with no summary.
 */
#include "content/icc_based.hpp"

#include <fmt/format.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/content_resources.hpp"
#include "content/devicen_separation.hpp"
#include "content/nesting_limit.hpp"
#include "document/model.hpp"
#include "document/object_resolution.hpp"
#include "document/text_form.hpp"

namespace vorn::icc_based {

using platform::PdfArray;
using platform::PdfObject;
using platform::PdfStream;
using platform::ReaderDocument;

namespace {

// The bytes of an ICC profile header: all that the checks read.
constexpr std::uint64_t kIccHeaderBytes = 128;

// The name that starts a colour-space array; null for anything else.
const std::string* family_of(const PdfArray& items) {
  return items.empty() ? nullptr : items.front().as_name();
}

// The data colour space is the one that /N components describe.
bool components_match(const std::string& color_space, std::optional<std::int64_t> components) {
  // A /N that is absent or not a direct integer never matches. The header signature is four bytes
  // padded with spaces, so "RGB " with /N 3 matches while "GRAY" with /N 3 does not; any other
  // signature never matches.
  if (!components) return false;
  if (color_space == "GRAY") return *components == 1;
  if (color_space == "RGB " || color_space == "Lab ") return *components == 3;
  if (color_space == "CMYK") return *components == 4;
  return false;
}

std::string header_text(const IccHeader& header) {
  // PDF/A-1 and PDF/A-2 failures share this text; the map a failure is recorded in tells which
  // rule failed.
  return fmt::format("ICCBased profile has class {}, colour space {}, and version {}.{}",
                     text_form::quoted_form(header.device_class),
                     text_form::quoted_form(header.color_space), header.version_major,
                     header.version_minor);
}

// The working state of one inspection.
class Inspector {
 public:
  Inspector(const ReaderDocument& document, const SafetyLimits& limits,
            std::uint64_t decoded_content_bytes)
      : document_(document), limits_(limits), decoded_total_(decoded_content_bytes) {}

  // Only the first context of each device family is kept; later selections of the same family
  // leave it unchanged.
  void record_device_color(DeviceColorSpace space, const std::string& context) {
    auto& slot = space == DeviceColorSpace::Gray  ? device_gray_context_
                 : space == DeviceColorSpace::Rgb ? device_rgb_context_
                                                  : device_cmyk_context_;
    if (!slot) slot = context;
  }

  // The device spaces of a selection, through Indexed bases and DeviceN and Separation alternates.
  PdfResult<void> inspect_device_color_space(const PdfObject& selected, std::string context) {
    return walk_bases(
        selected, std::move(context),
        [&](const PdfObject& object, std::string& path) -> PdfResult<const PdfObject*> {
          // A name is a leaf: the full and abbreviated device names record their family, and any
          // other name ends the walk.
          if (const auto* name = object.as_name()) {
            if (*name == "DeviceGray" || *name == "G")
              record_device_color(DeviceColorSpace::Gray, path);
            if (*name == "DeviceRGB" || *name == "RGB")
              record_device_color(DeviceColorSpace::Rgb, path);
            if (*name == "DeviceCMYK" || *name == "CMYK") {
              record_device_color(DeviceColorSpace::Cmyk, path);
            }
            return nullptr;
          }
          const auto* items = object.as_array();
          const auto* family = items != nullptr ? family_of(*items) : nullptr;
          if (family == nullptr) return nullptr;
          // A DeviceN array is judged here, collecting into devicen_, before its alternate is
          // followed.
          if (*family == "DeviceN") {
            const auto judged =
                devicen_separation::judge_devicen(document_, *items, limits_, path, std::nullopt,
                                                devicen_);
            if (!judged) return std::unexpected(judged.error());
          }
          // The path grows before the next element is chosen, so a Separation whose alternate is
          // DeviceRGB records DeviceRGB under "ctx/alternate or base".
          path += "/alternate or base";
          if (*family == "Indexed" && items->size() >= 2) return &(*items)[1];
          if ((*family == "DeviceN" || *family == "Separation") && items->size() >= 3)
            return &(*items)[2];
          return nullptr;
        });
  }

  // The ICC profile of a selection, through Indexed bases and DeviceN and Separation alternates.
  PdfResult<void> inspect_icc_color_space(const PdfObject& selected, std::string context) {
    return walk_bases(
        selected, std::move(context),
        [&](const PdfObject& object, std::string& path) -> PdfResult<const PdfObject*> {
          const auto* items = object.as_array();
          const auto* family = items != nullptr ? family_of(*items) : nullptr;
          if (family == nullptr) return nullptr;
          // For [/Indexed [/ICCBased ref] 255 lookup] the walk steps to the base with path
          // "ctx/Indexed base", and the next level judges the profile.
          if (*family == "Indexed" && items->size() >= 2) {
            path += "/Indexed base";
            return &(*items)[1];
          }
          if ((*family == "Separation" || *family == "DeviceN") && items->size() >= 3) {
            path += "/alternate";
            return &(*items)[2];
          }
          // An ICCBased space ends the walk once its profile is judged; an error from
          // judge_profile aborts the whole inspection.
          if (*family == "ICCBased" && items->size() >= 2) {
            const auto judged = judge_profile((*items)[1], path);
            if (!judged) return std::unexpected(judged.error());
          }
          return nullptr;
        });
  }

  // The findings are moved out of the maps, so only the first call yields them; map-held findings
  // come out in ResourceKey order, not walk order.
  IccBasedSummary finish(devicen_separation::DeviceNFindings scan, std::vector<RuleFailure> inconsistent_separations) {
    IccBasedSummary summary;
    summary.failures = values_of(failures_);
    summary.failures_pdfa2 = values_of(failures_pdfa2_);
    summary.component_failures = values_of(component_failures_);
    summary.device_gray_context = std::move(device_gray_context_);
    summary.device_rgb_context = std::move(device_rgb_context_);
    summary.device_cmyk_context = std::move(device_cmyk_context_);
    summary.invalid_devicen_components =
        joined_and_sorted(std::move(devicen_.components), scan.components);
    summary.invalid_devicen_components_pdfa2 =
        joined_and_sorted(std::move(devicen_.components_pdfa2), scan.components_pdfa2);
    summary.invalid_devicen_colorants =
        joined_and_sorted(std::move(devicen_.colorants), scan.colorants);
    summary.inconsistent_separations = std::move(inconsistent_separations);
    return summary;
  }

 private:
  using FindingMap = std::map<ResourceKey, RuleFailure>;

  static std::vector<RuleFailure> values_of(FindingMap& map) {
    std::vector<RuleFailure> out;
    out.reserve(map.size());
    for (auto& [key, finding] : map) out.push_back(std::move(finding));
    return out;
  }

  // The document-wide scan's findings are appended to the selections' findings, and the whole list
  // passes through sort_and_deduplicate.
  static std::vector<RuleFailure> joined_and_sorted(std::vector<RuleFailure> selected,
                                                    std::vector<RuleFailure>& scanned) {
    selected.insert(selected.end(), std::make_move_iterator(scanned.begin()),
                    std::make_move_iterator(scanned.end()));
    sort_and_deduplicate(selected);
    return selected;
  }

  // Follows a colour space level by level: `step` sees each resolved level with the context
  // path that led there and gives the element to follow next (having extended the path), or null
  // to stop. The levels form one chain, followed in a loop; a missing target ends it, and so
  // does a reference met again (the levels from there on were seen already).
  template <typename Step>
  PdfResult<void> walk_bases(const PdfObject& selected, std::string context, Step step) {
    const PdfObject* value = &selected;
    Visited followed;
    for (std::uint64_t depth = 0;; ++depth) {
      // Only references are tracked: a reference already followed ends the walk without error,
      // while direct nesting is bounded by the depth check below.
      if (const auto id = value->as_reference(); id && !followed.insert(*id)) return {};
      // The depth check runs before each level is resolved, so a chain of direct arrays deeper
      // than the limit fails even though it has no cycle.
      if (content_support::color_space_too_deep(limits_, depth))
        return std::unexpected(content_support::color_space_depth_error(limits_, depth));
      const auto resolved =
          object_resolution::resolve_optional(document_, *value, limits_.max_reference_depth);
      if (!resolved) return std::unexpected(resolved.error());
      // A dangling reference ends the walk quietly.
      if (*resolved == nullptr) return {};
      const auto next = step(**resolved, context);
      if (!next) return std::unexpected(next.error());
      if (*next == nullptr) return {};
      value = *next;
    }
  }

  // The first finding of each profile wins.
  static void record(FindingMap& map, const ResourceKey& key, std::string text) {
    // try_emplace keeps an existing entry, so a later message for the same key never replaces the
    // first.
    map.try_emplace(key, RuleFailure{key.object_id(), std::move(text)});
  }

  // Decodes and judges one profile, once per key.
  PdfResult<void> judge_profile(const PdfObject& profile, const std::string& context) {
    const ResourceKey key = content_support::resource_key(profile, context);
    // A key already judged is skipped before it is resolved, so a profile reached through several
    // selections under one key is decoded only once.
    if (!inspected_profiles_.insert(key).second) return {};
    const auto resolved =
        object_resolution::resolve_optional(document_, profile, limits_.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfStream* stream = *resolved != nullptr ? (*resolved)->as_stream() : nullptr;
    // A profile that does not resolve to a stream is passed over with no finding.
    if (stream == nullptr) return {};

    // Only the header is read: the profile is decoded no further than its end where the
    // filters allow, and what was decoded counts against the validation's decoded total.
    const auto decoded =
        document_.decode_stream_prefix(*stream, kIccHeaderBytes, limits_.max_decoded_stream_size);
    if (!decoded) {
      // Exceeding the per-stream decode limit aborts the inspection. Any other decode failure
      // becomes a PDF/A-1 finding and a component finding, with no PDF/A-2 finding.
      if (decoded.error().is_size_limit()) {
        return std::unexpected(PdfError::icc_decode_limit(
            fmt::format("ICCBased profile: {}", decoded.error().text())));
      }
      record(failures_, key,
             fmt::format("could not decode ICCBased profile stream: {}", decoded.error().text()));
      record(component_failures_, key, "could not decode the ICCBased profile colour space");
      return {};
    }
    // The budget starts at the content's decoded bytes and grows by each profile prefix;
    // saturating_add keeps a huge sum from wrapping back under the limit.
    decoded_total_ = saturating_add(decoded_total_, decoded->decoded);
    if (decoded_total_ > limits_.max_total_decoded_content_size) {
      return std::unexpected(PdfError::icc_decode_limit(
          fmt::format("ICCBased profiles and content decode to more than the total of {} bytes",
                      limits_.max_total_decoded_content_size),
          "max_total_decoded_content_size"));
    }
    const auto header = IccHeader::parse(std::string_view(decoded->data));
    // Any parse failure is reported as a profile too short for the header fields.
    if (!header) {
      record(failures_, key,
             "ICCBased profile is shorter than the 20-byte header prefix required by this check");
      record(component_failures_, key,
             "ICCBased profile is too short to determine its data colour space");
      return {};
    }
    // Both PDF/A levels are judged on the same header, which may fail one and pass the other.
    if (!header->conforms_to_pdfa_1_input_profile()) record(failures_, key, header_text(*header));
    if (!header->conforms_to_pdfa_2_input_profile())
      record(failures_pdfa2_, key, header_text(*header));

    // Only a direct integer counts as /N here.
    const PdfObject* n = stream->dictionary.find("N");
    const std::optional<std::int64_t> components = n != nullptr ? n->as_integer() : std::nullopt;
    // For /N 4 with signature "RGB " the finding reads "/N Some(4)" followed by the quoted
    // signature; a missing or non-integer /N prints None.
    if (!components_match(header->color_space, components)) {
      record(component_failures_, key,
             fmt::format("ICCBased profile has /N {} and data colour space {}",
                         components ? fmt::format("Some({})", *components) : std::string("None"),
                         text_form::quoted_form(header->color_space)));
    }
    return {};
  }

  const ReaderDocument& document_;
  const SafetyLimits& limits_;
  // Decoded bytes of the validation so far: content, then the profiles judged here.
  std::uint64_t decoded_total_;
  // Keys of profiles already judged, which keeps each to one decode per inspection.
  std::set<ResourceKey> inspected_profiles_;
  // Per-rule findings, at most one per profile key.
  FindingMap failures_;
  FindingMap failures_pdfa2_;
  FindingMap component_failures_;
  std::optional<std::string> device_gray_context_;
  std::optional<std::string> device_rgb_context_;
  std::optional<std::string> device_cmyk_context_;
  // DeviceN findings from the selected arrays, merged in finish with the document-wide scan.
  devicen_separation::DeviceNFindings devicen_;
};

}  // namespace

PdfResult<IccBasedSummary> inspect(const ReaderDocument& document,
                                   const ContentExecutionSummary& content,
                                   const SafetyLimits& limits) {
  // The decode budget starts from what content execution already decoded.
  Inspector inspector(document, limits, content.decoded_content_bytes);
  // Painting before any colour space was selected wins over every later gray context.
  if (content.uses_default_gray)
    inspector.record_device_color(DeviceColorSpace::Gray, "content default DeviceGray");
  for (const auto& selection : content.selected_color_spaces) {
    auto checked = inspector.inspect_device_color_space(selection.value, selection.context);
    // The ICC walk runs only when the device walk succeeded; an error from either ends inspect.
    if (checked) checked = inspector.inspect_icc_color_space(selection.value, selection.context);
    if (!checked) return std::unexpected(checked.error());
  }
  // The document-wide DeviceN scan and the Separation check run only after every selection has
  // passed both walks.
  auto scan = devicen_separation::inspect_all_devicen_components(document, limits);
  if (!scan) return std::unexpected(scan.error());
  auto separations =
      devicen_separation::inconsistent_separations(document, content.selected_color_spaces, limits);
  if (!separations) return std::unexpected(separations.error());
  return inspector.finish(std::move(*scan), std::move(*separations));
}

}  // namespace vorn::icc_based
