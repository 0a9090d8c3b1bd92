#include "content/icc_based.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/content_executor.hpp"
#include "content/nesting_limit.hpp"
#include "content/content_resources.hpp"
#include "document/model.hpp"
#include "document/model_text.hpp"
#include "document/object_resolution.hpp"
#include "document/text_form.hpp"

namespace vorn::icc_based {

using content_support::is_name;
using platform::PdfArray;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::PdfStream;
using platform::ReaderDocument;

namespace {

// The bytes of an ICC profile header: all that the checks read.
constexpr std::uint64_t kIccHeaderBytes = 128;

// Every walk here counts its levels against the depth limit and against this ceiling, so that the
// call stack stays small even when the limits are lifted.
constexpr std::uint64_t kCeiling = ContentExecutor::kNestingCeiling;

bool too_deep(std::uint64_t depth, const SafetyLimits& limits) {
  return content_support::nesting_exceeded(limits, depth, kCeiling);
}

PdfError depth_error(const SafetyLimits& limits, std::uint64_t depth = UINT64_MAX) {
  return content_support::nesting_error(limits, depth, kCeiling, "levels of colour-space nesting");
}

// The name that starts a colour-space array; null for anything else.
const std::string* family_of(const PdfArray& items) {
  return items.empty() ? nullptr : items.front().as_name();
}

// The data colour space is the one that /N components describe.
bool components_match(const std::string& color_space, std::optional<std::int64_t> components) {
  if (!components) return false;
  if (color_space == "GRAY") return *components == 1;
  if (color_space == "RGB " || color_space == "Lab ") return *components == 3;
  if (color_space == "CMYK") return *components == 4;
  return false;
}

std::string header_text(const IccHeader& header) {
  return fmt::format("ICCBased profile has class {}, colour space {}, and version {}.{}",
                     text_form::quoted_form(header.device_class),
                     text_form::quoted_form(header.color_space), header.version_major,
                     header.version_minor);
}

// The lists of the document-wide DeviceN scan.
struct DeviceNFindings {
  std::vector<RuleFailure> components;
  std::vector<RuleFailure> components_pdfa2;
  std::vector<RuleFailure> colorants;
};

// Appends the findings of one DeviceN array. `subject` begins the texts of a selected space (its
// context); the scan passes none and its own texts.
PdfResult<void> judge_devicen(const ReaderDocument& document, const PdfArray& devicen,
                              const SafetyLimits& limits, const std::optional<std::string>& subject,
                              std::optional<PdfObjectId> holder, DeviceNFindings& out) {
  const auto count = devicen_component_count(document, devicen, limits);
  if (!count) return std::unexpected(count.error());
  const auto components_text = [&] {
    return subject
               ? fmt::format("{} uses a DeviceN colour space with {} components", *subject, *count)
               : fmt::format("an object uses a DeviceN colour space with {} components", *count);
  };
  if (*count > 8) out.components.push_back(RuleFailure{holder, components_text()});
  if (*count > 32) out.components_pdfa2.push_back(RuleFailure{holder, components_text()});
  const auto present = devicen_colorants_present(document, devicen, limits);
  if (!present) return std::unexpected(present.error());
  if (!*present) {
    out.colorants.push_back(RuleFailure{
        holder,
        subject
            ? fmt::format("{} uses a spot colour without a matching DeviceN /Colorants entry",
                          *subject)
            : std::string(
                  "a DeviceN colour space has a spot colour without a matching /Colorants entry")});
  }
  return {};
}

// The working state of one inspection.
class Inspector {
 public:
  Inspector(const ReaderDocument& document, const SafetyLimits& limits,
            std::uint64_t decoded_content_bytes)
      : document_(document), limits_(limits), decoded_total_(decoded_content_bytes) {}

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
          if (*family == "DeviceN") {
            const auto judged =
                judge_devicen(document_, *items, limits_, path, std::nullopt, devicen_);
            if (!judged) return std::unexpected(judged.error());
          }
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
          if (*family == "Indexed" && items->size() >= 2) {
            path += "/Indexed base";
            return &(*items)[1];
          }
          if ((*family == "Separation" || *family == "DeviceN") && items->size() >= 3) {
            path += "/alternate";
            return &(*items)[2];
          }
          if (*family == "ICCBased" && items->size() >= 2) {
            const auto judged = judge_profile((*items)[1], path);
            if (!judged) return std::unexpected(judged.error());
          }
          return nullptr;
        });
  }

  IccBasedSummary finish(DeviceNFindings scan, std::vector<RuleFailure> inconsistent_separations) {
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

  static std::vector<RuleFailure> joined_and_sorted(std::vector<RuleFailure> selected,
                                                    std::vector<RuleFailure>& scanned) {
    selected.insert(selected.end(), std::make_move_iterator(scanned.begin()),
                    std::make_move_iterator(scanned.end()));
    sort_and_deduplicate(selected);
    return selected;
  }

  // Follows a colour space level by level: `step` sees each resolved level with the context
  // path that led there and gives the element to follow next (having extended the path), or null
  // to stop. The levels
  // form one chain, followed in a loop; a missing target ends it.
  template <typename Step>
  PdfResult<void> walk_bases(const PdfObject& selected, std::string context, Step step) {
    const PdfObject* value = &selected;
    for (std::uint64_t depth = 0;; ++depth) {
      if (too_deep(depth, limits_)) return std::unexpected(depth_error(limits_, depth));
      const auto resolved =
          object_resolution::resolve_optional(document_, *value, limits_.max_reference_depth);
      if (!resolved) return std::unexpected(resolved.error());
      if (*resolved == nullptr) return {};
      const auto next = step(**resolved, context);
      if (!next) return std::unexpected(next.error());
      if (*next == nullptr) return {};
      value = *next;
    }
  }

  // The first finding of each profile wins.
  static void record(FindingMap& map, const ResourceKey& key, std::string text) {
    map.try_emplace(key, RuleFailure{key.object_id(), std::move(text)});
  }

  // Decodes and judges one profile, once per key.
  PdfResult<void> judge_profile(const PdfObject& profile, const std::string& context) {
    const ResourceKey key = content_support::resource_key(profile, context);
    if (!inspected_profiles_.insert(key).second) return {};
    const auto resolved =
        object_resolution::resolve_optional(document_, profile, limits_.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    const PdfStream* stream = *resolved != nullptr ? (*resolved)->as_stream() : nullptr;
    if (stream == nullptr) return {};

    // Only the header is read: the profile is decoded no further than its end where the
    // filters allow, and what was decoded counts against the validation's decoded total.
    const auto decoded =
        document_.decode_stream_prefix(*stream, kIccHeaderBytes, limits_.max_decoded_stream_size);
    if (!decoded) {
      if (decoded.error().is_size_limit()) {
        return std::unexpected(PdfError::icc_decode_limit(
            fmt::format("ICCBased profile: {}", decoded.error().text())));
      }
      record(failures_, key,
             fmt::format("could not decode ICCBased profile stream: {}", decoded.error().text()));
      record(component_failures_, key, "could not decode the ICCBased profile colour space");
      return {};
    }
    decoded_total_ = saturating_add(decoded_total_, decoded->decoded);
    if (decoded_total_ > limits_.max_total_decoded_content_size) {
      return std::unexpected(PdfError::icc_decode_limit(
          fmt::format("ICCBased profiles and content decode to more than the total of {} bytes "
                      "(max_total_decoded_content_size)",
                      limits_.max_total_decoded_content_size)));
    }
    const auto header = IccHeader::parse(std::string_view(decoded->data));
    if (!header) {
      record(failures_, key,
             "ICCBased profile is shorter than the 20-byte header prefix required by this check");
      record(component_failures_, key,
             "ICCBased profile is too short to determine its data colour space");
      return {};
    }
    if (!header->conforms_to_pdfa_1_input_profile()) record(failures_, key, header_text(*header));
    if (!header->conforms_to_pdfa_2_input_profile())
      record(failures_pdfa2_, key, header_text(*header));

    // Only a direct integer counts as /N here.
    const PdfObject* n = stream->dictionary.find("N");
    const std::optional<std::int64_t> components = n != nullptr ? n->as_integer() : std::nullopt;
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
  std::set<ResourceKey> inspected_profiles_;
  FindingMap failures_;
  FindingMap failures_pdfa2_;
  FindingMap component_failures_;
  std::optional<std::string> device_gray_context_;
  std::optional<std::string> device_rgb_context_;
  std::optional<std::string> device_cmyk_context_;
  DeviceNFindings devicen_;
};

// Every DeviceN array of the document, once per holding object. Each object of the table is
// walked once as its own holder; a reference inside it leads to an object of the table, which is
// walked as its own holder in turn, so references are not followed here. Nesting is walked with an
// explicit work list; stream data is never read.
PdfResult<DeviceNFindings> inspect_all_devicen_components(const ReaderDocument& document,
                                                          const SafetyLimits& limits) {
  DeviceNFindings findings;
  std::vector<const PdfObject*> pending;
  for (const auto& entry : document.objects()) {
    pending.assign(1, &entry.object);
    while (!pending.empty()) {
      const PdfObject& object = *pending.back();
      pending.pop_back();
      const PdfDictionary* dictionary = object_resolution::dictionary_based(object);
      if (const auto* items = object.as_array()) {
        if (!items->empty() && is_name(items->front(), "DeviceN")) {
          const auto judged =
              judge_devicen(document, *items, limits, std::nullopt, entry.id, findings);
          if (!judged) return std::unexpected(judged.error());
        }
        for (auto it = items->rbegin(); it != items->rend(); ++it) pending.push_back(&*it);
      } else if (dictionary != nullptr) {
        const auto& entries = dictionary->entries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) pending.push_back(&it->value);
      }
    }
  }
  return findings;
}

// Separation spaces that share a colourant name must carry equivalent alternate spaces and tint
// transforms. The first occurrence of each name is the reference for every later one.
class SeparationCheck {
 public:
  SeparationCheck(const ReaderDocument& document, const SafetyLimits& limits)
      : document_(document), limits_(limits) {}

  // Walks one selected colour space. A reference already walked, in this selection or an earlier
  // one, is passed over: its Separations were compared then, and each name keeps its first
  // occurrence for good, so walking it again would only repeat those findings (and a colour space
  // that reaches far into the document would be walked once per selection). A reference met again
  // on the path being walked is a cycle.
  PdfResult<void> walk(const PdfObject& value, std::uint64_t occurrences) {
    const std::size_t first_finding = findings_.size();
    auto walked = collect(value, 0);
    if (!walked) return walked;
    // The same selection made again finds the same inconsistencies again.
    const std::size_t found = findings_.size() - first_finding;
    for (std::uint64_t repeat = 1; repeat < occurrences && found > 0; ++repeat) {
      for (std::size_t i = 0; i < found; ++i) {
        RuleFailure again = findings_[first_finding + i];
        if (!add_finding(std::move(again))) return {};
      }
    }
    return {};
  }

  std::vector<RuleFailure> take_findings() { return std::move(findings_); }

 private:
  enum class Comparison : std::uint8_t { Running, Equivalent, Different };

  // Keeps at most as many findings as content execution keeps in one list; false once full.
  bool add_finding(RuleFailure finding) {
    if (findings_.size() >= ContentExecutor::kMaxFindingsPerList) return false;
    findings_.push_back(std::move(finding));
    return true;
  }

  PdfResult<void> collect(const PdfObject& object, std::uint64_t depth) {
    if (too_deep(depth, limits_)) return std::unexpected(depth_error(limits_, depth));
    if (const auto id = object.as_reference()) {
      if (on_path_.contains(*id)) return std::unexpected(depth_error(limits_));
      if (!walked_.insert(*id)) return {};
      const auto resolved =
          object_resolution::resolve_optional(document_, object, limits_.max_reference_depth);
      if (!resolved) return std::unexpected(resolved.error());
      if (*resolved == nullptr) return {};
      on_path_.insert(*id);
      auto collected = collect(**resolved, depth + 1);
      on_path_.erase(*id);
      return collected;
    }
    if (const auto* items = object.as_array()) {
      if (items->size() >= 4 && is_name((*items)[0], "Separation") &&
          (*items)[1].as_name() != nullptr) {
        const auto compared = compare_separation(*items, depth);
        if (!compared) return compared;
      }
      for (const auto& item : *items) {
        auto collected = collect(item, depth + 1);
        if (!collected) return collected;
      }
      return {};
    }
    if (const auto* dictionary = object_resolution::dictionary_based(object)) {
      for (const auto& entry : dictionary->entries()) {
        auto collected = collect(entry.value, depth + 1);
        if (!collected) return collected;
      }
    }
    return {};
  }

  PdfResult<void> compare_separation(const PdfArray& separation, std::uint64_t depth) {
    std::string colorant = decode_pdf_text_string(*separation[1].as_name());
    const auto stored = first_occurrence_.find(colorant);
    if (stored == first_occurrence_.end()) {
      first_occurrence_.emplace(std::move(colorant), std::pair(separation[2], separation[3]));
      return {};
    }
    auto same = equivalent(stored->second.first, separation[2], depth + 1);
    if (same && *same) same = equivalent(stored->second.second, separation[3], depth + 1);
    if (!same) return std::unexpected(same.error());
    if (!*same) {
      add_finding(RuleFailure{
          std::nullopt,
          fmt::format("Separation /{} has inconsistent alternate space or tint transform",
                      colorant)});
    }
    return {};
  }

  // Whether two values are the same PDF value, references followed. A pair of references is
  // compared once; meeting it again while it is being compared is a cycle.
  PdfResult<bool> equivalent(const PdfObject& left, const PdfObject& right, std::uint64_t depth) {
    if (too_deep(depth, limits_)) return std::unexpected(depth_error(limits_, depth));
    const auto left_id = left.as_reference();
    const auto right_id = right.as_reference();
    if (!left_id || !right_id) return equivalent_values(left, right, depth);
    const auto [memo, fresh] =
        comparisons_.try_emplace(std::pair(*left_id, *right_id), Comparison::Running);
    if (!fresh) {
      if (memo->second == Comparison::Running) return std::unexpected(depth_error(limits_));
      return memo->second == Comparison::Equivalent;
    }
    const auto same = equivalent_values(left, right, depth);
    if (same) memo->second = *same ? Comparison::Equivalent : Comparison::Different;
    return same;
  }

  PdfResult<bool> equivalent_values(const PdfObject& left_value, const PdfObject& right_value,
                                    std::uint64_t depth) {
    const auto left_resolved =
        object_resolution::resolve_optional(document_, left_value, limits_.max_reference_depth);
    if (!left_resolved) return std::unexpected(left_resolved.error());
    const auto right_resolved =
        object_resolution::resolve_optional(document_, right_value, limits_.max_reference_depth);
    if (!right_resolved) return std::unexpected(right_resolved.error());
    // A reference to a missing object stays itself.
    const PdfObject& left = *left_resolved != nullptr ? **left_resolved : left_value;
    const PdfObject& right = *right_resolved != nullptr ? **right_resolved : right_value;

    if (left.kind() != right.kind()) return false;
    switch (left.kind()) {
      case PdfObject::Kind::Array: {
        const auto& a = *left.as_array();
        const auto& b = *right.as_array();
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
          const auto same = equivalent(a[i], b[i], depth + 1);
          if (!same || !*same) return same;
        }
        return true;
      }
      case PdfObject::Kind::Dictionary:
        return equivalent_entries(*left.as_dictionary(), *right.as_dictionary(), {}, depth);
      case PdfObject::Kind::Stream: {
        // Entries that only describe the stored encoding are left out: streams whose data
        // differ only in compression are the same value.
        static constexpr std::string_view kEncodingKeys[] = {"Filter", "DecodeParms", "Length"};
        const auto& a = *left.as_stream();
        const auto& b = *right.as_stream();
        const auto same = equivalent_entries(a.dictionary, b.dictionary, kEncodingKeys, depth);
        if (!same || !*same) return same;
        const auto a_data = decode_separation_stream(a);
        if (!a_data) return std::unexpected(a_data.error());
        const auto b_data = decode_separation_stream(b);
        if (!b_data) return std::unexpected(b_data.error());
        return *a_data == *b_data;
      }
      case PdfObject::Kind::Null: return true;
      case PdfObject::Kind::Boolean: return left.as_bool() == right.as_bool();
      case PdfObject::Kind::Integer: return left.as_integer() == right.as_integer();
      case PdfObject::Kind::Real: return left.as_real() == right.as_real();
      case PdfObject::Kind::Name: return *left.as_name() == *right.as_name();
      case PdfObject::Kind::String: return *left.as_string() == *right.as_string();
      case PdfObject::Kind::Reference: return left.as_reference() == right.as_reference();
    }
    return false;
  }

  // The same number of entries outside `skipped`, and every such entry of `left` present in
  // `right` with an equivalent value.
  PdfResult<bool> equivalent_entries(const PdfDictionary& left, const PdfDictionary& right,
                                     std::span<const std::string_view> skipped,
                                     std::uint64_t depth) {
    const auto counted = [&](const PdfDictionary& dictionary) {
      std::size_t count = 0;
      for (const auto& entry : dictionary.entries()) {
        if (std::ranges::find(skipped, std::string_view(entry.key)) == skipped.end()) ++count;
      }
      return count;
    };
    if (counted(left) != counted(right)) return false;
    for (const auto& entry : left.entries()) {
      if (std::ranges::find(skipped, std::string_view(entry.key)) != skipped.end()) continue;
      const PdfObject* other = right.find(entry.key);
      if (other == nullptr) return false;
      const auto same = equivalent(entry.value, *other, depth + 1);
      if (!same || !*same) return same;
    }
    return true;
  }

  // A size limit is a safety limit, never a fault of the file's syntax.
  PdfResult<std::string> decode_separation_stream(const PdfStream& stream) const {
    auto decoded = document_.decode_stream(stream, limits_.max_decoded_stream_size);
    if (decoded) return std::move(*decoded);
    if (decoded.error().is_size_limit()) {
      return std::unexpected(PdfError::content_decode_limit(limits_.max_decoded_stream_size));
    }
    return std::unexpected(PdfError::unexpected_object("could not decode Separation stream"));
  }

  const ReaderDocument& document_;
  const SafetyLimits& limits_;
  std::map<std::string, std::pair<PdfObject, PdfObject>> first_occurrence_;
  std::vector<RuleFailure> findings_;
  Visited walked_;
  std::set<PdfObjectId> on_path_;
  std::map<std::pair<PdfObjectId, PdfObjectId>, Comparison> comparisons_;
};

}  // namespace

PdfResult<std::size_t> devicen_component_count(const ReaderDocument& document,
                                               const PdfArray& devicen,
                                               const SafetyLimits& limits) {
  if (devicen.size() < 2) return std::size_t{0};
  const auto names =
      object_resolution::resolve_optional(document, devicen[1], limits.max_reference_depth);
  if (!names) return std::unexpected(names.error());
  const auto* items = *names != nullptr ? (*names)->as_array() : nullptr;
  return items != nullptr ? items->size() : std::size_t{0};
}

bool is_process_colorant(const PdfObject& object) {
  return is_name(object, "Cyan") || is_name(object, "Magenta") || is_name(object, "Yellow") ||
         is_name(object, "Black");
}

PdfResult<bool> devicen_colorants_present(const ReaderDocument& document, const PdfArray& devicen,
                                          const SafetyLimits& limits) {
  const auto depth = limits.max_reference_depth;
  if (devicen.size() < 2) return true;
  const auto names = object_resolution::resolve_optional(document, devicen[1], depth);
  if (!names) return std::unexpected(names.error());
  const auto* items = *names != nullptr ? (*names)->as_array() : nullptr;
  if (items == nullptr) return true;

  const PdfDictionary* colorants = nullptr;
  if (devicen.size() >= 5) {
    const auto attributes = object_resolution::resolve_optional(document, devicen[4], depth);
    if (!attributes) return std::unexpected(attributes.error());
    const auto* dictionary = *attributes != nullptr ? (*attributes)->as_dictionary() : nullptr;
    if (dictionary != nullptr && object_resolution::contains_key(*dictionary, "Colorants")) {
      const auto found =
          object_resolution::resolve_optional(document, *dictionary->find("Colorants"), depth);
      if (!found) return std::unexpected(found.error());
      if (*found != nullptr) colorants = (*found)->as_dictionary();
    }
  }
  return std::ranges::all_of(*items, [&](const PdfObject& item) {
    if (is_process_colorant(item)) return true;
    const auto* name = item.as_name();
    return colorants != nullptr && name != nullptr && colorants->contains(*name);
  });
}

PdfResult<IccBasedSummary> inspect(const ReaderDocument& document,
                                   const ContentExecutionSummary& content,
                                   const SafetyLimits& limits) {
  Inspector inspector(document, limits, content.decoded_content_bytes);
  // Painting before any colour space was selected wins over every later gray context.
  if (content.uses_default_gray)
    inspector.record_device_color(DeviceColorSpace::Gray, "content default DeviceGray");
  for (const auto& selection : content.selected_color_spaces) {
    auto checked = inspector.inspect_device_color_space(selection.value, selection.context);
    if (checked) checked = inspector.inspect_icc_color_space(selection.value, selection.context);
    if (!checked) return std::unexpected(checked.error());
  }
  auto scan = inspect_all_devicen_components(document, limits);
  if (!scan) return std::unexpected(scan.error());
  SeparationCheck separations(document, limits);
  for (const auto& selection : content.selected_color_spaces) {
    const auto walked = separations.walk(selection.value, selection.occurrences);
    if (!walked) return std::unexpected(walked.error());
  }
  return inspector.finish(std::move(*scan), separations.take_findings());
}

}  // namespace vorn::icc_based
