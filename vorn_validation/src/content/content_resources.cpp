/*
 * Finds named entries in a page's or a stream's resource dictionaries and gives them keys. It also
 * classifies content-stream operators and gathers the bytes that text operators show. It tests
 * whether a colour-space object is a device space or an ICC profile with four components.
 * `resource` calls `resource_once` on the stream's own resources and then on the page's, and
 * records which names came from the page. Operator names are packed into integers and looked up in
 * a perfect hash table that is built and checked at compile time. Reference-depth errors from
 * resolving objects are returned through `PdfResult` rather than turned into misses.
 */
#include "content/content_resources.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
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
  // Only the category dictionary is resolved: the entry found inside it is returned as written,
  // possibly a reference, for the caller to resolve.
  const auto resolved =
      object_resolution::resolve_optional(document, *entry, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  // A category that resolves to nothing, for example a reference to an absent object, counts as a
  // miss rather than an error.
  if (*resolved == nullptr) return nullptr;
  const auto* dictionary = (*resolved)->as_dictionary();
  if (dictionary == nullptr) return nullptr;
  return dictionary->find(name);
}

PdfResult<FoundResource> resource(const platform::ReaderDocument& document,
                                  const SafetyLimits& limits, const PdfDictionary* resources,
                                  const PdfDictionary* page_resources,
                                  bool resources_are_inherited, std::string_view category,
                                  std::string_view name, std::set<std::string>* inherited_names) {
  // An error in the stream's own lookup ends the search at once, so the page's resources are never
  // consulted in that case.
  const auto own = resource_once(document, limits, resources, category, name);
  if (!own) return std::unexpected(own.error());
  if (*own != nullptr) {
    // An own hit is recorded only when the stream's resources are themselves the page's inherited
    // ones; otherwise it belongs to the stream alone.
    if (resources_are_inherited && inherited_names != nullptr)
      inherited_names->insert(utf8::lossy_utf8(name));
    return FoundResource{*own, ResourceOrigin::Own};
  }
  const auto page = resource_once(document, limits, page_resources, category, name);
  if (!page) return std::unexpected(page.error());
  if (*page == nullptr) return FoundResource{};
  // A page hit is recorded even when `resources_are_inherited` is false, because the stream lacked
  // the name and fell back to the page.
  if (inherited_names != nullptr) inherited_names->insert(utf8::lossy_utf8(name));
  return FoundResource{*page, ResourceOrigin::Page};
}

// A text that two objects share exactly when they are equal values: used to intern repeated
// colour selections. Streams are told apart by identity (the document holds each once).
// Containers are walked with an explicit stack.
std::string object_fingerprint(const PdfObject& root) {
  std::string out;
  struct Pending {
    const PdfObject* value;
    const char* suffix;  // written after the value (closing brackets)
  };
  // The empty suffix on the root means nothing is written after it. Each container pushes its own
  // closing entry below its children, so brackets close after the children.
  std::vector<Pending> pending{{&root, ""}};
  while (!pending.empty()) {
    const auto [value, suffix] = pending.back();
    pending.pop_back();
    if (value == nullptr) {
      out += suffix;
      continue;
    }
    switch (value->kind()) {
      // Each scalar ends with ';' or carries a length prefix, so adjacent values cannot run
      // together. For example, [1 /A] is written as "[i1;/1:A]".
      case PdfObject::Kind::Null: out += "n;"; break;
      case PdfObject::Kind::Boolean: out += *value->as_bool() ? "t;" : "f;"; break;
      case PdfObject::Kind::Integer: out += fmt::format("i{};", *value->as_integer()); break;
      case PdfObject::Kind::Real: {
        const double real = *value->as_real();
        // The double's raw bytes are copied rather than formatted, so 0.0 and -0.0 give different
        // texts. The output may hold any byte, including NUL.
        char bytes[sizeof real];
        std::memcpy(bytes, &real, sizeof real);
        out += 'r';
        out.append(bytes, sizeof bytes);
        break;
      }
      case PdfObject::Kind::Name:
        // The length before the bytes keeps names that contain ':' or ';' from colliding with a
        // longer sequence. For example, /A is written as "/1:A".
        out += fmt::format("/{}:{}", value->as_name()->size(), *value->as_name());
        break;
      case PdfObject::Kind::String:
        out += fmt::format("({}:{}", value->as_string()->size(), *value->as_string());
        break;
      case PdfObject::Kind::Array: {
        out += '[';
        pending.push_back({nullptr, "]"});
        const auto& items = *value->as_array();
        // Items are pushed in reverse so that the first item is on top of the stack and is written
        // first.
        for (auto it = items.rbegin(); it != items.rend(); ++it) pending.push_back({&*it, ""});
        break;
      }
      case PdfObject::Kind::Dictionary: {
        // The keys first (length-prefixed), then the values in key order.
        const auto& entries = value->as_dictionary()->entries();
        // For example, << /Type /Font >> is written as "<1:4:Type,/4:Font>": the key count, each
        // key with its length, then the values in the same order.
        out += fmt::format("<{}:", entries.size());
        for (const auto& entry : entries)
          out += fmt::format("{}:{},", entry.key.size(), entry.key.str());
        pending.push_back({nullptr, ">"});
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
          pending.push_back({&it->value, ""});
        break;
      }
      case PdfObject::Kind::Stream:
        // The address of the stream object is used, so the text is only comparable within one
        // loaded document in one process.
        out += fmt::format("s{};", static_cast<const void*>(value->as_stream()));
        break;
      case PdfObject::Kind::Reference: {
        const auto id = *value->as_reference();
        // References are not resolved here, so a reference and the direct object it points to give
        // different texts.
        out += fmt::format("R{}.{};", id.object_number, id.generation);
        break;
      }
    }
  }
  return out;
}

bool is_name(const PdfObject& object, std::string_view name) {
  const auto* bytes = object.as_name();
  return bytes != nullptr && *bytes == name;
}

ResourceKey resource_key(const PdfObject& object, std::string_view context) {
  // A direct object has no id of its own, so the caller's context string has to tell it apart from
  // other direct objects.
  if (const auto id = object.as_reference()) return ResourceKey::indirect(*id);
  return ResourceKey::direct(std::string(context));
}

namespace {

struct OperatorRow {
  std::string_view name;
  ContentOperator code;
};

// Several spellings map to one code when the executor treats them alike, such as every fill
// operator mapping to `Fill`. The static asserts below check that each name appears once and is
// one to three bytes long.
constexpr OperatorRow kOperatorRows[] = {
    {"b", ContentOperator::FillStroke}, {"B", ContentOperator::FillStroke},
    {"b*", ContentOperator::FillStroke}, {"B*", ContentOperator::FillStroke},
    {"BDC", ContentOperator::BDC},      {"BI", ContentOperator::BI},
    {"BMC", ContentOperator::BMC},      {"BT", ContentOperator::Passive},
    {"BX", ContentOperator::Passive},   {"c", ContentOperator::Passive},
    {"cm", ContentOperator::Passive},   {"CS", ContentOperator::CS},
    {"cs", ContentOperator::cs},        {"d", ContentOperator::Passive},
    {"d0", ContentOperator::Passive},   {"d1", ContentOperator::Passive},
    {"Do", ContentOperator::Do},        {"DP", ContentOperator::DP},
    {"EI", ContentOperator::Passive},   {"EMC", ContentOperator::EMC},
    {"ET", ContentOperator::Passive},   {"EX", ContentOperator::Passive},
    {"f", ContentOperator::Fill},       {"F", ContentOperator::Fill},
    {"f*", ContentOperator::Fill},      {"g", ContentOperator::g},
    {"G", ContentOperator::G},          {"gs", ContentOperator::gs},
    {"h", ContentOperator::Passive},    {"i", ContentOperator::Passive},
    {"ID", ContentOperator::Passive},   {"j", ContentOperator::Passive},
    {"J", ContentOperator::Passive},    {"k", ContentOperator::k},
    {"K", ContentOperator::K},          {"l", ContentOperator::Passive},
    {"m", ContentOperator::Passive},    {"M", ContentOperator::Passive},
    {"MP", ContentOperator::Passive},   {"n", ContentOperator::Passive},
    {"q", ContentOperator::q},          {"Q", ContentOperator::Q},
    {"re", ContentOperator::Passive},   {"RG", ContentOperator::RG},
    {"rg", ContentOperator::rg},        {"ri", ContentOperator::ri},
    {"s", ContentOperator::Stroke},     {"S", ContentOperator::Stroke},
    {"SC", ContentOperator::Passive},   {"sc", ContentOperator::Passive},
    {"SCN", ContentOperator::SCN},      {"scn", ContentOperator::scn},
    {"sh", ContentOperator::sh},        {"T*", ContentOperator::Passive},
    {"Tc", ContentOperator::Passive},   {"Td", ContentOperator::Passive},
    {"TD", ContentOperator::Passive},   {"Tf", ContentOperator::Tf},
    {"Tj", ContentOperator::ShowText},  {"TJ", ContentOperator::ShowText},
    {"TL", ContentOperator::Passive},   {"Tm", ContentOperator::Passive},
    {"Tr", ContentOperator::Tr},        {"Ts", ContentOperator::Passive},
    {"Tw", ContentOperator::Passive},   {"Tz", ContentOperator::Passive},
    {"v", ContentOperator::Passive},    {"w", ContentOperator::Passive},
    {"W", ContentOperator::Passive},    {"W*", ContentOperator::Passive},
    {"y", ContentOperator::Passive},    {"'", ContentOperator::ShowText},
    {"\"", ContentOperator::ShowText}};

// Operator names have one to three bytes: packed into one number (the length in the top byte),
// a name is found by comparing integers.
constexpr std::size_t kLongestOperator = 3;

// `name` has one to kLongestOperator bytes.
constexpr std::uint32_t packed_operator(std::string_view name) {
  // Each byte goes through unsigned char so that a byte above 0x7F is not sign-extended into the
  // higher bytes of the key.
  const auto byte = [name](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[at]));
  };
  // For example, "cm" packs to 2<<24 | 0x63<<16 | 0x6D<<8 = 0x02636D00. The size is at least one,
  // so the key is never zero.
  auto key = static_cast<std::uint32_t>(name.size()) << 24 | byte(0) << 16;
  if (name.size() > 1) key |= byte(1) << 8;
  if (name.size() > 2) key |= byte(2);
  return key;
}

struct PackedOperator {
  std::uint32_t key = 0;  // 0: an empty slot (no name packs to 0)
  ContentOperator code = ContentOperator::Undefined;
};

// The names by their key in a table where no two share a slot, so that a name is known by one
// probe and one compare (this runs once per operation). The multiplier is the first odd one that
// spreads the keys apart, which the assertion below holds.
constexpr std::size_t kOperatorSlots = 256;
constexpr std::uint32_t kOperatorMultiplier = 60785;

constexpr std::size_t operator_slot(std::uint32_t key) {
  // The product wraps in 32 bits, and its top byte picks the slot. The mask keeps the result
  // within 0..255 for the 256 slots.
  return static_cast<std::uint32_t>(key * kOperatorMultiplier) >> 24 & (kOperatorSlots - 1);
}

struct OperatorTable {
  std::array<PackedOperator, kOperatorSlots> slots{};
  bool names_apart = true;  // no two names share a slot
};

// Evaluated at compile time. A later row would overwrite a colliding slot, but `names_apart`
// records any collision, and the assertion below rejects one.
constexpr auto kPackedOperators = [] {
  OperatorTable table;
  for (const auto& row : kOperatorRows) {
    const auto key = packed_operator(row.name);
    auto& slot = table.slots[operator_slot(key)];
    if (slot.key != 0) table.names_apart = false;
    slot = {key, row.code};
  }
  return table;
}();
static_assert(kPackedOperators.names_apart, "every operator name has a slot of its own");

static_assert(std::ranges::all_of(kOperatorRows,
                                  [](const OperatorRow& row) {
                                    return !row.name.empty() &&
                                           row.name.size() <= kLongestOperator;
                                  }),
              "every operator name packs into one key");
static_assert(std::ranges::all_of(kOperatorRows,
                                  [](const OperatorRow& row) {
                                    return std::ranges::count(kOperatorRows, row.name,
                                                              &OperatorRow::name) == 1;
                                  }),
              "operator names are listed once");

}  // namespace

ContentOperator classify_operator(std::string_view name) {
  // This guard ensures `packed_operator`'s precondition of one to kOperatorSlots bytes, so longer
  // words cannot read past the name or be cut short.
  if (name.empty() || name.size() > kLongestOperator) return ContentOperator::Undefined;
  const auto key = packed_operator(name);
  const auto& entry = kPackedOperators.slots[operator_slot(key)];
  // An unknown name can still hash to an occupied slot, so the full key is compared. An empty
  // slot's key of 0 never matches a real key.
  return entry.key == key ? entry.code : ContentOperator::Undefined;
}

std::string_view shown_text_bytes(const ContentOperation& operands, std::string& out) {
  std::optional<std::string_view> single;
  bool joined = false;
  // The first pass only decides whether joining is needed: it stops at the first array or at a
  // second string. A lone string is returned without copying.
  for (const auto& operand : operands) {
    const auto bytes = operand.as_string();
    if (operand.kind() == ContentValue::Kind::Array || (single && bytes)) {
      joined = true;
      break;
    }
    if (bytes) single = bytes;
  }
  // With no string operand at all, the result is an empty view and `out` is left untouched.
  if (!joined) return single.value_or(std::string_view());
  // The values inside an array follow it in written order at every depth: the strings among
  // them, read in turn, are the strings of its arrays descended in order. A dictionary's are
  // passed over.
  for (const auto& operand : operands) {
    if (const auto bytes = operand.as_string()) {
      out += *bytes;
      continue;
    }
    if (operand.kind() != ContentValue::Kind::Array) continue;
    // Operands are stored flat, so an array's contents follow it up to its next sibling. Stepping
    // with ++value enters nested arrays, while a nested dictionary is jumped over whole.
    for (const auto* value = &operand + 1; value != operand.next_sibling();) {
      if (value->kind() == ContentValue::Kind::Dictionary) {
        value = value->next_sibling();
        continue;
      }
      if (const auto bytes = value->as_string()) out += *bytes;
      ++value;
    }
  }
  // `out` is appended to and not cleared, so the returned view covers anything it held before the
  // call as well.
  return out;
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
  // The short forms G, RGB and CMYK are accepted alongside the full device names. Any other
  // object, or a name outside these six, gives false.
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
  // The array needs at least a family and a profile: a one-item [/ICCBased] gives false rather
  // than an out-of-range read.
  if (items == nullptr || items->size() < 2) return false;
  const auto* family = (*items)[0].as_name();
  if (family == nullptr || *family != "ICCBased") return false;
  // The profile is resolved separately, since the array usually holds it as a reference to a
  // stream.
  const auto profile = object_resolution::resolve_optional(document, (*items)[1], depth);
  if (!profile) return std::unexpected(profile.error());
  if (*profile == nullptr) return false;
  const auto* stream = (*profile)->as_stream();
  if (stream == nullptr) return false;
  const auto components =
      object_resolution::resolved_integer(document, stream->dictionary, "N", depth);
  if (!components) return std::unexpected(components.error());
  // Only exactly four components counts as CMYK; for example, a profile stream with /N 3 gives
  // false. An error from reading N is passed on.
  return *components == 4;
}

}  // namespace vorn::content_support
