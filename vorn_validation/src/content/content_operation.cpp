#include "content/content_operation.hpp"

#include <string>
#include <utility>

namespace vorn::content_support {

using platform::PdfObject;

namespace {

PdfObject dictionary_of(std::vector<PdfObject>::iterator first,
                        std::vector<PdfObject>::iterator last) {
  std::vector<platform::PdfDictionary::Entry> entries;
  for (auto at = first; at != last; ++at) {
    if (at->as_name() == nullptr) continue;
    auto value = at + 1 != last ? std::move(*(at + 1)) : PdfObject::null();
    entries.push_back({platform::PdfName(*at), std::move(value)});
    if (++at == last) break;
  }
  return PdfObject::dictionary(platform::PdfDictionary::from_entries(std::move(entries)));
}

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

}  // namespace

PdfObject ContentValue::to_object() const {
  if (!is_container()) return scalar_object(*this);
  // The values are made last to first: the items of a container are then made before it, and
  // stand on top of `made` first item uppermost.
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
    made.push_back(at->kind_ == Kind::Array ? PdfObject::array(std::move(items))
                                            : dictionary_of(items.begin(), items.end()));
  }
  return std::move(made.back());
}

OwnedContentOperation copied_out(const ContentOperation& operation) {
  OwnedContentOperation owned{std::string(operation.operator_name), {}};
  owned.operands.reserve(operation.size());
  for (const auto& operand : operation) owned.operands.push_back(operand.to_object());
  return owned;
}

}  // namespace vorn::content_support
