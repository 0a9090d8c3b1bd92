#include "content/content_resources.hpp"

#include <unordered_map>
#include <vector>

#include "base/utf8.hpp"

namespace vorn::content_support {

using platform::PdfDictionary;
using platform::PdfObject;

PdfResult<const PdfObject*> resource_once(const platform::ReaderDocument& document,
                                          const SafetyLimits& limits,
                                          const PdfDictionary* resources, std::string_view category,
                                          std::string_view name) {
  if (resources == nullptr) return nullptr;
  const auto* entry = resources->find(category);
  if (entry == nullptr) return nullptr;
  const auto resolved =
      object_resolution::resolve_optional(document, *entry, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return nullptr;
  const auto* dictionary = (*resolved)->as_dictionary();
  if (dictionary == nullptr) return nullptr;
  return dictionary->find(name);
}

PdfResult<const PdfObject*> resource(const platform::ReaderDocument& document,
                                     const SafetyLimits& limits, const PdfDictionary* resources,
                                     const PdfDictionary* page_resources,
                                     bool resources_are_inherited, std::string_view category,
                                     std::string_view name,
                                     std::set<std::string>* inherited_names) {
  auto own = resource_once(document, limits, resources, category, name);
  if (!own) return own;
  if (*own != nullptr) {
    if (resources_are_inherited && inherited_names != nullptr)
      inherited_names->insert(utf8::lossy_utf8(name));
    return own;
  }
  auto page = resource_once(document, limits, page_resources, category, name);
  if (page && *page != nullptr && inherited_names != nullptr)
    inherited_names->insert(utf8::lossy_utf8(name));
  return page;
}

bool is_name(const PdfObject& object, std::string_view name) {
  const auto* bytes = object.as_name();
  return bytes != nullptr && *bytes == name;
}

ResourceKey resource_key(const PdfObject& object, std::string_view context) {
  if (const auto id = object.as_reference()) return ResourceKey::indirect(*id);
  return ResourceKey::direct(std::string(context));
}

PdfResult<std::optional<bool>> resolved_bool(const platform::ReaderDocument& document,
                                             const PdfDictionary& dictionary, std::string_view key,
                                             std::uint64_t maximum_depth) {
  return object_resolution::resolved_bool(document, dictionary, key, maximum_depth);
}

ContentOperator classify_operator(std::string_view name) {
  using enum ContentOperator;
  // Built once, read-only afterwards: safe to share between threads.
  static const std::unordered_map<std::string_view, ContentOperator> kOperators = {
      {"b", FillStroke}, {"B", FillStroke}, {"b*", FillStroke}, {"B*", FillStroke},
      {"BDC", BDC},      {"BI", BI},        {"BMC", BMC},       {"BT", Passive},
      {"BX", Passive},   {"c", Passive},    {"cm", Passive},    {"CS", CS},
      {"cs", cs},        {"d", Passive},    {"d0", Passive},    {"d1", Passive},
      {"Do", Do},        {"DP", DP},        {"EI", Passive},    {"EMC", EMC},
      {"ET", Passive},   {"EX", Passive},   {"f", Fill},        {"F", Fill},
      {"f*", Fill},      {"g", g},          {"G", G},           {"gs", gs},
      {"h", Passive},    {"i", Passive},    {"ID", Passive},    {"j", Passive},
      {"J", Passive},    {"k", k},          {"K", K},           {"l", Passive},
      {"m", Passive},    {"M", Passive},    {"MP", Passive},    {"n", Passive},
      {"q", q},          {"Q", Q},          {"re", Passive},    {"RG", RG},
      {"rg", rg},        {"ri", ri},        {"s", Stroke},      {"S", Stroke},
      {"SC", Passive},   {"sc", Passive},   {"SCN", SCN},       {"scn", scn},
      {"sh", sh},        {"T*", Passive},   {"Tc", Passive},    {"Td", Passive},
      {"TD", Passive},   {"Tf", Tf},        {"Tj", ShowText},   {"TJ", ShowText},
      {"TL", Passive},   {"Tm", Passive},   {"Tr", Tr},         {"Ts", Passive},
      {"Tw", Passive},   {"Tz", Passive},   {"v", Passive},     {"w", Passive},
      {"W", Passive},    {"W*", Passive},   {"y", Passive},     {"'", ShowText},
      {"\"", ShowText}};
  const auto found = kOperators.find(name);
  return found == kOperators.end() ? Undefined : found->second;
}

bool is_pdf_1_4_operator(std::string_view name) {
  return classify_operator(name) != ContentOperator::Undefined;
}

void collect_shown_text_bytes(const std::vector<PdfObject>& operands, std::string& out) {
  // Arrays are descended with an explicit stack, in order.
  std::vector<const PdfObject*> pending;
  for (auto it = operands.rbegin(); it != operands.rend(); ++it) pending.push_back(&*it);
  while (!pending.empty()) {
    const auto* value = pending.back();
    pending.pop_back();
    if (const auto* bytes = value->as_string()) {
      out += *bytes;
    } else if (const auto* items = value->as_array()) {
      for (auto it = items->rbegin(); it != items->rend(); ++it) pending.push_back(&*it);
    }
  }
}

PdfResult<bool> resolves_to_device_color_space(const platform::ReaderDocument& document,
                                               const PdfObject& object,
                                               const SafetyLimits& limits) {
  const auto resolved =
      object_resolution::resolve_optional(document, object, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return false;
  const auto* name = (*resolved)->as_name();
  if (name == nullptr) return false;
  return *name == "DeviceGray" || *name == "DeviceRGB" || *name == "DeviceCMYK" || *name == "G" ||
         *name == "RGB" || *name == "CMYK";
}

PdfResult<bool> is_icc_cmyk(const platform::ReaderDocument& document, const PdfObject& object,
                            const SafetyLimits& limits) {
  const auto depth = limits.max_reference_depth;
  const auto resolved = object_resolution::resolve_optional(document, object, depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return false;
  const auto* items = (*resolved)->as_array();
  if (items == nullptr || items->size() < 2) return false;
  const auto* family = (*items)[0].as_name();
  if (family == nullptr || *family != "ICCBased") return false;
  const auto profile = object_resolution::resolve_optional(document, (*items)[1], depth);
  if (!profile) return std::unexpected(profile.error());
  if (*profile == nullptr) return false;
  const auto* stream = (*profile)->as_stream();
  if (stream == nullptr) return false;
  const auto components =
      object_resolution::resolved_integer(document, stream->dictionary, "N", depth);
  if (!components) return std::unexpected(components.error());
  return *components == 4;
}

}  // namespace vorn::content_support
