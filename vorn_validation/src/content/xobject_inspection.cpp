/*
 * Checks the XObjects that content execution recorded. `inspect` walks `content.xobjects`,
 * resolves each /Subtype, sends images to `inspect_image`, sends forms with a declared role and
 * all appearances to `inspect_form`, and notes PostScript XObjects, appending `RuleFailure`
 * entries to the lists of an `XObjectSummary`. `inspect_image` runs the JPEG 2000 checks only for
 * ordinary uses whose /Filter names JPXDecode. It gets the bytes through `jpx_stream_bytes`, which
 * either views the stored data or undoes the filters before the codec into a buffer that the
 * caller owns. Every resolution is bounded by `max_reference_depth`, and the first error ends the
 * whole inspection.
 */
#include "content/xobject_inspection.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "content/content_resources.hpp"
#include "content/jpeg2000.hpp"
#include "document/object_resolution.hpp"

namespace vorn::xobject {
namespace {

using content_support::is_name;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::PdfStream;
using platform::ReaderDocument;

constexpr std::string_view kJpxDecode = "JPXDecode";

// The debug form of an optional depth: "Some(16)".
std::string bits_text(std::string_view subject, std::int64_t depth) {
  // For example, "image dictionary has" with 12 gives "image dictionary has /BitsPerComponent
  // Some(12)".
  return fmt::format("{} /BitsPerComponent Some({})", subject, depth);
}

RuleFailure jpx_failure(std::optional<PdfObjectId> id, std::string description) {
  return RuleFailure{id, std::move(description)};
}

// One image's JPEG 2000 data and the five checks over its facts.
PdfResult<void> inspect_jpeg2000(const ReaderDocument& document, const PdfStream& stream,
                                 std::optional<PdfObjectId> id, const SafetyLimits& limits,
                                 XObjectSummary& summary) {
  // `decoded` must outlive `data`, which may view it.
  std::string decoded;
  const auto data = jpx_stream_bytes(document, stream, limits.max_decoded_stream_size, decoded);
  if (!data) return std::unexpected(data.error());
  // When no JPEG 2000 data can be reached (another image codec comes first), no check runs.
  if (!*data) return {};
  const Jpeg2000Facts facts = read_jpeg2000_facts(**data);
  auto& lists = summary.jpeg2000_failures;
  // The channel count is judged only when it is known; 1, 3 and 4 pass, and 2 gives "has 2 colour
  // channels".
  if (facts.channels && *facts.channels != 1 && *facts.channels != 3 && *facts.channels != 4) {
    lists[XObjectSummary::kJpeg2000Channels].push_back(
        jpx_failure(id, fmt::format("has {} colour channels", *facts.channels)));
  }
  // A single colour specification is never judged here; with two or more, `approx_one` must be
  // exactly 1.
  if (facts.methods.size() >= 2 && facts.approx_one != 1) {
    lists[XObjectSummary::kJpeg2000ColourSpecifications].push_back(
        jpx_failure(id, "has an invalid number of APPROX=1 colour specifications"));
  }
  // Colour methods 1 to 3 pass; a 0, or anything above 3, adds one finding however many methods
  // are bad.
  if (std::ranges::any_of(facts.methods,
                          [](std::uint8_t method) { return method == 0 || method > 3; })) {
    lists[XObjectSummary::kJpeg2000ColourMethod].push_back(
        jpx_failure(id, "has an invalid JPEG2000 colour method"));
  }
  if (facts.enum_cs == 19U) {
    lists[XObjectSummary::kJpeg2000ColourSpace].push_back(
        jpx_failure(id, "uses enumerated colour space 19 (CIEJab)"));
  }
  // Every depth must lie in 1..38 and equal the first. For example, {8, 8, 16} fails as
  // inconsistent and {0} fails as out of range; an empty list is not judged.
  if (!facts.depths.empty()) {
    const auto first = facts.depths.front();
    const bool invalid = std::ranges::any_of(facts.depths, [first](std::uint32_t depth) {
      return depth < 1 || depth > 38 || depth != first;
    });
    if (invalid) {
      lists[XObjectSummary::kJpeg2000BitDepth].push_back(
          jpx_failure(id, "has an invalid or inconsistent bit depth"));
    }
  }
  return {};
}

// One image use: `ordinary` (painted, an alternate or a soft mask) and `explicit_mask` (another
// image's /Mask) select the checks.
PdfResult<void> inspect_image(const ReaderDocument& document, const XObjectUse& use,
                              const PdfDictionary& image, std::optional<PdfObjectId> id,
                              bool ordinary, const SafetyLimits& limits, XObjectSummary& summary) {
  const auto depth = limits.max_reference_depth;
  // The JPEG 2000 data is read only when the used object is a stream; a dictionary-only use skips
  // it.
  if (ordinary && has_jpx_filter(image)) {
    if (const auto* stream = use.object.as_stream()) {
      if (auto checked = inspect_jpeg2000(document, *stream, id, limits, summary); !checked)
        return checked;
    }
  }
  // /OPI and /Alternates are flagged by their presence alone, whatever their values.
  if (object_resolution::contains_key(image, "OPI")) {
    summary.image_opi.push_back({id, "image dictionary contains /OPI"});
  }
  if (object_resolution::contains_key(image, "Alternates")) {
    summary.image_alternates.push_back({id, "image dictionary contains /Alternates"});
  }
  if (object_resolution::contains_key(image, "Interpolate")) {
    const auto interpolate =
        object_resolution::resolved_bool(document, image, "Interpolate", depth);
    if (!interpolate) return std::unexpected(interpolate.error());
    // Any present /Interpolate that does not resolve to the boolean false is flagged, including
    // one that resolves to a non-boolean.
    if (*interpolate != false) {
      summary.image_interpolate.push_back({id, "image dictionary /Interpolate is not false"});
    }
  }
  // An absent /BitsPerComponent gives no depth finding in either list below.
  const auto bits = object_resolution::resolved_integer(document, image, "BitsPerComponent", depth);
  if (!bits) return std::unexpected(bits.error());
  // /ImageMask is read as stored, without resolving, so an indirect true counts as not a mask
  // here.
  const auto* image_mask_entry = image.find("ImageMask");
  const bool image_mask =
      image_mask_entry != nullptr && image_mask_entry->as_bool().value_or(false);
  // An image used as another image's /Mask must have 1 bit per component when the depth is given.
  if (use.explicit_mask && *bits && **bits != 1) {
    summary.mask_bits_per_component.push_back({id, bits_text("image mask dictionary has", **bits)});
  }
  if (ordinary && !image_mask && *bits) {
    const std::int64_t n = **bits;
    // 1, 2, 4 and 8 pass both lists; 16 enters only `image_bits_per_component`, and 12 enters
    // both.
    const bool pdfa1_depth = n == 1 || n == 2 || n == 4 || n == 8;
    if (!pdfa1_depth)
      summary.image_bits_per_component.push_back({id, bits_text("image dictionary has", n)});
    if (!pdfa1_depth && n != 16) {
      summary.image_bits_per_component_pdfa2.push_back({id, bits_text("image dictionary has", n)});
    }
  }
  return {};
}

PdfResult<void> inspect_form(const ReaderDocument& document, const PdfDictionary& form,
                             std::optional<PdfObjectId> id, const SafetyLimits& limits,
                             XObjectSummary& summary) {
  const auto depth = limits.max_reference_depth;
  // /Subtype2 is resolved and compared with PS; /PS counts only when it resolves to a stream.
  const auto subtype2 = object_resolution::resolved_name(document, form, "Subtype2", depth);
  if (!subtype2) return std::unexpected(subtype2.error());
  bool postscript_stream = false;
  if (const auto* ps = form.find("PS")) {
    const auto resolved = object_resolution::resolve_optional(document, *ps, depth);
    if (!resolved) return std::unexpected(resolved.error());
    postscript_stream = *resolved != nullptr && (*resolved)->as_stream() != nullptr;
  }
  if (object_resolution::contains_key(form, "OPI")) {
    summary.form_opi.push_back({id, "Form dictionary contains /OPI"});
  }
  // Either condition adds one finding, never two.
  if (*subtype2 == "PS" || postscript_stream) {
    summary.form_postscript.push_back({id, "Form dictionary contains /PS or /Subtype2 /PS"});
  }
  // /Ref is flagged by its presence alone.
  if (object_resolution::contains_key(form, "Ref")) {
    summary.form_reference.push_back({id, "Form dictionary contains /Ref"});
  }
  return {};
}

}  // namespace

// Neither /Filter nor its elements are resolved: an indirect array, or an indirect name inside the
// array, is not found.
bool has_jpx_filter(const PdfDictionary& image) {
  const auto* filter = image.find("Filter");
  if (filter == nullptr) return false;
  if (is_name(*filter, kJpxDecode)) return true;
  const auto* array = filter->as_array();
  return array != nullptr && std::ranges::any_of(*array, [](const PdfObject& item) {
           return is_name(item, kJpxDecode);
         });
}

PdfResult<std::optional<std::string_view>> jpx_stream_bytes(const ReaderDocument& document,
                                                            const PdfStream& stream,
                                                            std::uint64_t max_decoded_stream_size,
                                                            std::string& decoded) {
  const auto* filter = stream.dictionary.find("Filter");
  // For the lone name, the stored bytes are returned in place, checked only against the cap and
  // not decoded.
  if (filter != nullptr && is_name(*filter, kJpxDecode)) {
    const auto data = stream.data();
    if (data.size() > max_decoded_stream_size) {
      return std::unexpected(PdfError::content_decode_limit(max_decoded_stream_size));
    }
    return data;
  }
  // A filter chain: the filters before the image codec are undone within the cap; the codec
  // itself is never run.
  auto partial = document.decode_stream_partially(stream, max_decoded_stream_size);
  if (!partial) {
    // Outgrowing the cap maps to `ContentDecodeLimit`; any other failure of the earlier filters is
    // wrapped as `Parse`.
    if (partial.error().is_size_limit()) {
      return std::unexpected(PdfError::content_decode_limit(max_decoded_stream_size));
    }
    return std::unexpected(PdfError::parse(std::move(partial.error())));
  }
  // When every filter was undone, or when the first filter left is another codec, there is no JPEG
  // 2000 data and no error.
  if (partial->remaining_filters.empty() || partial->remaining_filters.front() != kJpxDecode) {
    return std::optional<std::string_view>();
  }
  // The bytes are moved into the caller's buffer so that the returned view outlives `partial`.
  decoded = std::move(partial->data);
  return std::optional<std::string_view>(decoded);
}

PdfResult<XObjectSummary> inspect(const ReaderDocument& document,
                                  const ContentExecutionSummary& content,
                                  const SafetyLimits& limits, InspectionNeed need) {
  XObjectSummary summary;
  // `NotApplicable` returns the empty summary before any object is read.
  if (need == InspectionNeed::NotApplicable) return summary;
  for (const auto& [key, use] : content.xobjects) {
    const auto* dictionary = object_resolution::dictionary_based(use.object);
    // Uses whose object is not dictionary-based are passed over.
    if (dictionary == nullptr) continue;
    // A direct key gives no id, so its findings carry none.
    const auto id = key.object_id();
    const auto subtype = object_resolution::resolved_name(document, *dictionary, "Subtype",
                                                          limits.max_reference_depth);
    if (!subtype) return std::unexpected(subtype.error());
    if (*subtype == "Image") {
      // Both ordinary images and explicit masks are inspected; `ordinary` chooses the JPEG 2000
      // and depth checks, and `use.explicit_mask` chooses the 1-bit mask check.
      if (use.is_ordinary_image() || use.explicit_mask) {
        if (auto checked = inspect_image(document, use, *dictionary, id, use.is_ordinary_image(),
                                         limits, summary);
            !checked) {
          return std::unexpected(checked.error());
        }
      }
    }
    // An appearance is inspected as a form whatever its /Subtype, since appearance streams ran as
    // forms during execution; its /Subtype must still resolve without error.
    if ((*subtype == "Form" && use.has_declared_xobject_role()) || use.appearance) {
      if (auto checked = inspect_form(document, *dictionary, id, limits, summary); !checked) {
        return std::unexpected(checked.error());
      }
    }
    // A /Subtype of PS is flagged only for a use with a declared XObject role.
    if (*subtype == "PS" && use.has_declared_xobject_role()) {
      summary.postscript_xobject.push_back({id, "XObject has /Subtype /PS"});
    }
  }
  return summary;
}

}  // namespace vorn::xobject
