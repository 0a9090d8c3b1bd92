#include "content/content_resources.hpp"

#include <array>
#include <vector>

#include "document/text_form.hpp"
#include "document/unicode_names.hpp"

namespace vorn::content_support {

using platform::PdfDictionary;
using platform::PdfObject;

PdfResult<const PdfObject*> resource_once(const platform::ReaderDocument& document, const SafetyLimits& limits,
                                          const PdfDictionary* resources, std::string_view category,
                                          std::string_view name) {
  if (resources == nullptr) return nullptr;
  const auto* entry = resources->find(category);
  if (entry == nullptr) return nullptr;
  const auto resolved = object_resolution::resolve_optional(document, *entry, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return nullptr;
  const auto* dictionary = (*resolved)->as_dictionary();
  if (dictionary == nullptr) return nullptr;
  return dictionary->find(name);
}

PdfResult<const PdfObject*> resource(const platform::ReaderDocument& document, const SafetyLimits& limits,
                                     const PdfDictionary* resources, const PdfDictionary* page_resources,
                                     bool resources_are_inherited, std::string_view category, std::string_view name,
                                     std::set<std::string>* inherited_names) {
  auto own = resource_once(document, limits, resources, category, name);
  if (!own) return own;
  if (*own != nullptr) {
    if (resources_are_inherited && inherited_names != nullptr) inherited_names->insert(name_text(name));
    return own;
  }
  auto page = resource_once(document, limits, page_resources, category, name);
  if (page && *page != nullptr && inherited_names != nullptr) inherited_names->insert(name_text(name));
  return page;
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

bool is_pdf_1_4_operator(std::string_view name) {
  static constexpr std::array<std::string_view, 73> kOperators = {
      "b",  "B",  "b*", "B*", "BDC", "BI", "BMC", "BT", "BX", "c",  "cm", "CS", "cs",  "d",  "d0",
      "d1", "Do", "DP", "EI", "EMC", "ET", "EX",  "f",  "F",  "f*", "g",  "G",  "gs",  "h",  "i",
      "ID", "j",  "J",  "k",  "K",   "l",  "m",   "M",  "MP", "n",  "q",  "Q",  "re",  "RG", "rg",
      "ri", "s",  "S",  "SC", "sc",  "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf",  "Tj", "TJ",
      "TL", "Tm", "Tr", "Ts", "Tw",  "Tz", "v",   "w",  "W",  "W*", "y",  "'",  "\""};
  for (const auto op : kOperators) {
    if (op == name) return true;
  }
  return false;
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

PdfResult<bool> resolves_to_device_color_space(const platform::ReaderDocument& document, const PdfObject& object,
                                               const SafetyLimits& limits) {
  const auto resolved = object_resolution::resolve_optional(document, object, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return false;
  const auto* name = (*resolved)->as_name();
  if (name == nullptr) return false;
  return *name == "DeviceGray" || *name == "DeviceRGB" || *name == "DeviceCMYK" || *name == "G" || *name == "RGB" ||
         *name == "CMYK";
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
  const auto components = object_resolution::resolved_integer(document, stream->dictionary, "N", depth);
  if (!components) return std::unexpected(components.error());
  return *components == 4;
}

std::string name_text(std::string_view bytes) {
  if (unicode_names::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  std::size_t position = 0;
  while (position < bytes.size()) text_form::append_utf8(out, text_form::next_code_point(bytes, position));
  return out;
}

}  // namespace vorn::content_support
