#include "content/devicen_separation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "content/content_executor.hpp"
#include "content/content_resources.hpp"
#include "content/nesting_limit.hpp"
#include "document/model.hpp"
#include "document/model_text.hpp"
#include "document/object_resolution.hpp"

namespace vorn::devicen_separation {

using content_support::color_space_depth_error;
using content_support::color_space_too_deep;
using content_support::is_name;
using platform::PdfArray;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::PdfStream;
using platform::ReaderDocument;

namespace {

// Separation spaces that share a colourant name must carry equivalent alternate spaces and tint
// transforms. The first occurrence of each name is the reference for every later one.
class SeparationCheck {
 public:
  SeparationCheck(const ReaderDocument& document, const SafetyLimits& limits)
      : document_(document), limits_(limits) {}

  // Walks one selected colour space. A reference already walked, in this selection or an earlier
  // one, is passed over: its Separations were compared then (or are being compared, for one met
  // again inside itself), and each name keeps its first occurrence for good, so walking it again
  // would only repeat those findings (and a colour space that reaches far into the document would
  // be walked once per selection).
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
    if (findings_.size() >= content_support::ContentExecutor::kMaxFindingsPerList) return false;
    findings_.push_back(std::move(finding));
    return true;
  }

  PdfResult<void> collect(const PdfObject& object, std::uint64_t depth) {
    if (color_space_too_deep(limits_, depth)) return std::unexpected(color_space_depth_error(limits_, depth));
    if (const auto id = object.as_reference()) {
      if (!walked_.insert(*id)) return {};
      const auto resolved =
          object_resolution::resolve_optional(document_, object, limits_.max_reference_depth);
      if (!resolved) return std::unexpected(resolved.error());
      if (*resolved == nullptr) return {};
      return collect(**resolved, depth + 1);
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
    const std::size_t first_assumption = assumed_equivalent_.size();
    assuming_ = false;
    auto same = equivalent(stored->second.first, separation[2], depth + 1);
    if (same && *same) same = equivalent(stored->second.second, separation[3], depth + 1);
    // Pairs found equivalent on the assumption that a pair met again inside itself is: when the
    // values differ after all, that assumption may not hold, and those pairs are compared afresh
    // whenever they are met again.
    if (!(same && *same) && assuming_) {
      for (std::size_t i = first_assumption; i < assumed_equivalent_.size(); ++i)
        comparisons_.erase(assumed_equivalent_[i]);
    }
    assumed_equivalent_.resize(first_assumption);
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
  // compared once. A pair met again while it is being compared (values that contain themselves)
  // is taken to be equivalent: the values differ only if a difference is found elsewhere, so
  // two structures that loop alike are the same value.
  PdfResult<bool> equivalent(const PdfObject& left, const PdfObject& right, std::uint64_t depth) {
    if (color_space_too_deep(limits_, depth))
      return std::unexpected(color_space_depth_error(limits_, depth));
    const auto left_id = left.as_reference();
    const auto right_id = right.as_reference();
    if (!left_id || !right_id) return equivalent_values(left, right, depth);
    const auto pair = std::pair(*left_id, *right_id);
    const auto [memo, fresh] = comparisons_.try_emplace(pair, Comparison::Running);
    if (!fresh) {
      if (memo->second == Comparison::Running) assuming_ = true;
      return memo->second != Comparison::Different;
    }
    const auto same = equivalent_values(left, right, depth);
    if (!same) {
      comparisons_.erase(pair);
      return same;
    }
    // Found through `memo`'s node, which later insertions leave in place.
    memo->second = *same ? Comparison::Equivalent : Comparison::Different;
    if (*same && assuming_) assumed_equivalent_.push_back(pair);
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
  std::map<std::pair<PdfObjectId, PdfObjectId>, Comparison> comparisons_;
  // Whether the comparison of the current colourant took a pair met again inside itself to be
  // equivalent, and the pairs it found equivalent since it did.
  bool assuming_ = false;
  std::vector<std::pair<PdfObjectId, PdfObjectId>> assumed_equivalent_;
};

}  // namespace

PdfResult<std::size_t> devicen_component_count(const ReaderDocument& document,
                                               const PdfArray& devicen,
                                               const SafetyLimits& limits) {
  if (devicen.size() < 2) return std::size_t{0};
  const auto names =
      object_resolution::resolve_array(document, devicen[1], limits.max_reference_depth);
  if (!names) return std::unexpected(names.error());
  return *names != nullptr ? (*names)->size() : std::size_t{0};
}

bool is_process_colorant(const PdfObject& object) {
  return is_name(object, "Cyan") || is_name(object, "Magenta") || is_name(object, "Yellow") ||
         is_name(object, "Black");
}

PdfResult<bool> devicen_colorants_present(const ReaderDocument& document, const PdfArray& devicen,
                                          const SafetyLimits& limits) {
  const auto depth = limits.max_reference_depth;
  if (devicen.size() < 2) return true;
  const auto names = object_resolution::resolve_array(document, devicen[1], depth);
  if (!names) return std::unexpected(names.error());
  const PdfArray* items = *names;
  if (items == nullptr) return true;

  const PdfDictionary* colorants = nullptr;
  if (devicen.size() >= 5) {
    const auto attributes = object_resolution::resolve_dictionary(document, devicen[4], depth);
    if (!attributes) return std::unexpected(attributes.error());
    if (*attributes != nullptr) {
      const auto found = object_resolution::resolved_as(document, **attributes, "Colorants", depth,
                                                        &PdfObject::as_dictionary);
      if (!found) return std::unexpected(found.error());
      colorants = *found;
    }
  }
  return std::ranges::all_of(*items, [&](const PdfObject& item) {
    if (is_process_colorant(item)) return true;
    const auto* name = item.as_name();
    return colorants != nullptr && name != nullptr && colorants->contains(*name);
  });
}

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

PdfResult<DeviceNFindings> inspect_all_devicen_components(const ReaderDocument& document,
                                                          const SafetyLimits& limits) {
  DeviceNFindings findings;
  std::vector<const PdfObject*> pending;
  for (const PdfObjectId id : document.survey().naming("DeviceN")) {
    const PdfObject* candidate = document.find(id);
    if (candidate == nullptr) continue;
    pending.assign(1, candidate);
    while (!pending.empty()) {
      const PdfObject& object = *pending.back();
      pending.pop_back();
      const PdfDictionary* dictionary = object_resolution::dictionary_based(object);
      if (const auto* items = object.as_array()) {
        if (!items->empty() && is_name(items->front(), "DeviceN")) {
          const auto judged =
              judge_devicen(document, *items, limits, std::nullopt, id, findings);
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

PdfResult<std::vector<RuleFailure>> inconsistent_separations(
    const ReaderDocument& document, const std::vector<SelectedColorSpace>& selections,
    const SafetyLimits& limits) {
  SeparationCheck separations(document, limits);
  for (const auto& selection : selections) {
    const auto walked = separations.walk(selection.value, selection.occurrences);
    if (!walked) return std::unexpected(walked.error());
  }
  return separations.take_findings();
}

}  // namespace vorn::devicen_separation
