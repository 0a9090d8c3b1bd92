#include "content/content_operation.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

namespace vorn::content_support {

using platform::PdfObject;

namespace {

PdfObject scalar_object(const ContentValue& value) {
  using Kind = ContentValue::Kind;
  switch (value.kind()) {
    case Kind::Boolean: return PdfObject::boolean(*value.as_boolean());
    case Kind::Integer: return PdfObject::integer(*value.as_integer());
    case Kind::Real: return PdfObject::real(*value.as_real());
    case Kind::Name: return PdfObject::name(std::string(*value.as_name()));
    case Kind::String: return PdfObject::string(std::string(*value.as_string()));
    default: return PdfObject::null();
  }
}

// The dictionary of `items` read as key and value in turn (see `to_object`); `key` and `value`
// make an item into a key or a value.
template <typename Item, typename Key, typename Value>
PdfObject dictionary_of(std::span<Item> items, Key key, Value value) {
  std::vector<platform::PdfDictionary::Entry> entries;
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (!items[at].as_name()) continue;
    auto made = at + 1 < items.size() ? value(items[at + 1]) : PdfObject::null();
    entries.push_back({key(items[at]), std::move(made)});
    ++at;
  }
  return PdfObject::dictionary(platform::PdfDictionary::from_entries(std::move(entries)));
}

}  // namespace

PdfObject ContentValue::to_object() const {
  if (!is_container()) return scalar_object(*this);
  // A dictionary of scalars only (a property list, nearly always) is made from its items at once.
  const std::span inside(this + 1, payload_.extent.values);
  if (kind_ == Kind::Dictionary && std::ranges::none_of(inside, &ContentValue::is_container)) {
    return dictionary_of(
        inside,
        [](const ContentValue& item) { return platform::PdfName(*item.as_name()); },
        scalar_object);
  }
  // The values are made last to first: the items of a container are then made before it, and
  // stand on `made` with the first item uppermost.
  std::vector<PdfObject> made;
  std::vector<PdfObject> items;
  const ContentValue* const last = next_sibling();
  for (const ContentValue* at = last; at != this;) {
    --at;
    if (!at->is_container()) {
      made.push_back(scalar_object(*at));
      continue;
    }
    const auto count = at->payload_.extent.items;
    items.clear();
    for (std::uint64_t taken = 0; taken < count; ++taken) {
      items.push_back(std::move(made.back()));
      made.pop_back();
    }
    if (at->kind_ == Kind::Array) {
      made.push_back(PdfObject::array(std::move(items)));
      continue;
    }
    made.push_back(dictionary_of(
        std::span(items), [](const PdfObject& item) { return platform::PdfName(item); },
        [](PdfObject& item) { return std::move(item); }));
  }
  return std::move(made.back());
}

const ContentValue* ContentValue::find(std::string_view key) const {
  static const ContentValue kNull = ContentValue::null();
  if (kind_ != Kind::Dictionary) return nullptr;
  const auto items = this->items();
  const ContentValue* found = nullptr;
  for (auto at = items.begin(); at != items.end();) {
    const auto name = at->as_name();
    ++at;
    if (!name) continue;
    const bool last = at == items.end();
    // A key given twice keeps its last value.
    if (*name == key) found = last ? &kNull : &*at;
    if (!last) ++at;
  }
  return found;
}

OwnedContentOperation copied_out(const ContentOperation& operation) {
  OwnedContentOperation owned{std::string(operation.operator_name), {}};
  owned.operands.reserve(operation.size());
  for (const auto& operand : operation) owned.operands.push_back(operand.to_object());
  return owned;
}

}  // namespace vorn::content_support
