#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <cstring>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "content/content_resources.hpp"

// Colour-space selections as the summary records them: each resolved space with its context,
// repeated equal selections counted on one entry, and the Default spaces that stand in for the
// device spaces.

namespace vorn {

using content_support::is_name;
using platform::PdfObject;

namespace {

// A text that two objects share exactly when they are equal values: used to intern repeated
// colour selections. Streams are told apart by identity (the document holds each once).
// Containers are walked with an explicit stack.
std::string object_fingerprint(const PdfObject& root) {
  std::string out;
  struct Pending {
    const PdfObject* value;
    const char* suffix;  // written after the value (closing brackets)
  };
  std::vector<Pending> pending{{&root, ""}};
  while (!pending.empty()) {
    const auto [value, suffix] = pending.back();
    pending.pop_back();
    if (value == nullptr) {
      out += suffix;
      continue;
    }
    switch (value->kind()) {
      case PdfObject::Kind::Null: out += "n;"; break;
      case PdfObject::Kind::Boolean: out += *value->as_bool() ? "t;" : "f;"; break;
      case PdfObject::Kind::Integer: out += fmt::format("i{};", *value->as_integer()); break;
      case PdfObject::Kind::Real: {
        const double real = *value->as_real();
        char bytes[sizeof real];
        std::memcpy(bytes, &real, sizeof real);
        out += 'r';
        out.append(bytes, sizeof bytes);
        break;
      }
      case PdfObject::Kind::Name:
        out += fmt::format("/{}:{}", value->as_name()->size(), *value->as_name());
        break;
      case PdfObject::Kind::String:
        out += fmt::format("({}:{}", value->as_string()->size(), *value->as_string());
        break;
      case PdfObject::Kind::Array: {
        out += '[';
        pending.push_back({nullptr, "]"});
        const auto& items = *value->as_array();
        for (auto it = items.rbegin(); it != items.rend(); ++it) pending.push_back({&*it, ""});
        break;
      }
      case PdfObject::Kind::Dictionary: {
        // The keys first (length-prefixed), then the values in key order.
        const auto& entries = value->as_dictionary()->entries();
        out += fmt::format("<{}:", entries.size());
        for (const auto& entry : entries)
          out += fmt::format("{}:{},", entry.key.size(), entry.key.str());
        pending.push_back({nullptr, ">"});
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
          pending.push_back({&it->value, ""});
        break;
      }
      case PdfObject::Kind::Stream:
        out += fmt::format("s{};", static_cast<const void*>(value->as_stream()));
        break;
      case PdfObject::Kind::Reference: {
        const auto id = *value->as_reference();
        out += fmt::format("R{}.{};", id.object_number, id.generation);
        break;
      }
    }
  }
  return out;
}

}  // namespace

PdfResult<ColorSpaceSelection> ContentExecutor::record_color_space(
    PdfObject value, const ResourceContext& resources, std::string context,
    std::set<std::string>& inherited_names) {
  PdfObject resolved;
  std::size_t value_id = 0;
  ColorSpaceSelection selection;
  const auto answer = [&](const PdfObject& space) -> PdfResult<ColorSpaceSelection> {
    ColorSpaceSelection answered;
    if (is_name(space, "Pattern")) {
      answered.is_pattern = true;
    } else if (const auto* items = space.as_array(); items != nullptr && !items->empty()) {
      answered.is_pattern = is_name(items->front(), "Pattern");
    }
    const auto icc_cmyk = content_support::is_icc_cmyk(document_, space, limits_);
    if (!icc_cmyk) return std::unexpected(icc_cmyk.error());
    answered.is_icc_cmyk = *icc_cmyk;
    return answered;
  };
  if (auto key_value = color_space_key_value(value)) {
    const auto entry =
        memoised_color_space(value, std::move(*key_value), resources, &inherited_names, 0);
    if (!entry) return std::unexpected(entry.error());
    auto& memo = **entry;
    if (!memo.value_id) {
      const auto answered = answer(memo.value);
      if (!answered) return std::unexpected(answered.error());
      memo.selection = *answered;
      memo.value_id = color_space_value_id(memo.value);
    }
    resolved = memo.value;
    value_id = *memo.value_id;
    selection = memo.selection;
  } else {
    auto step = resolve_color_space(std::move(value), resources, &inherited_names, 0);
    if (!step) return std::unexpected(step.error());
    const auto answered = answer(*step);
    if (!answered) return std::unexpected(answered.error());
    selection = *answered;
    value_id = color_space_value_id(*step);
    resolved = std::move(*step);
  }

  auto key = fmt::format("{}:{}", value_id, context);
  const auto [found, fresh] =
      color_space_positions_.try_emplace(std::move(key), summary_.selected_color_spaces.size());
  if (fresh) {
    summary_.selected_color_spaces.push_back(
        SelectedColorSpace{std::move(resolved), std::move(context), 1});
  } else {
    auto& earlier = summary_.selected_color_spaces[found->second];
    earlier.occurrences = saturating_add(earlier.occurrences, 1);
  }
  if (!recording_.empty()) ++recording_.back().color_space_selections[found->second];
  return selection;
}

std::size_t ContentExecutor::color_space_value_id(const PdfObject& value) {
  return color_space_value_ids_
      .try_emplace(object_fingerprint(value), color_space_value_ids_.size())
      .first->second;
}

PdfResult<const PdfObject*> ContentExecutor::default_color_space(
    std::string_view name, const ResourceContext& resources) {
  auto found =
      content_support::resource_once(document_, limits_, resources.resources, "ColorSpace", name);
  if (!found || *found != nullptr) return found;
  return content_support::resource_once(document_, limits_, resources.page_resources,
                                        "ColorSpace", name);
}

PdfResult<ColorSpaceSelection> ContentExecutor::record_default_color_space(
    std::string_view name, std::string_view fallback, const ResourceContext& resources,
    std::string_view context) {
  const auto found = default_color_space(name, resources);
  if (!found) return std::unexpected(found.error());
  return record_found_default(*found != nullptr ? **found : PdfObject::name(std::string(fallback)),
                              name, resources, context);
}

PdfResult<ColorSpaceSelection> ContentExecutor::record_found_default(
    PdfObject value, std::string_view name, const ResourceContext& resources,
    std::string_view context) {
  ResourceContext own = resources;
  own.resources_are_inherited = false;
  std::set<std::string> dropped;
  return record_color_space(std::move(value), own,
                            fmt::format("{}/{}", context, utf8::lossy_utf8(name)), dropped);
}

}  // namespace vorn
