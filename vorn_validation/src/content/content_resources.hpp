#pragma once

// Resource lookup for content execution, and the small value tests that the executor shares
// with the inspectors that read its summary.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "content/content_operation.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/object_resolution.hpp"
#include "platform/reader.hpp"

namespace vorn::content_support {

// The entry `name` of the category (ColorSpace, Font, XObject, ...) of `resources`, unresolved.
// None without resources, when the category is missing or not a dictionary, or without the
// entry. Errors: the reference-depth error of resolving the category.
PdfResult<const platform::PdfObject*> resource_once(const platform::ReaderDocument& document,
                                                    const SafetyLimits& limits,
                                                    const platform::PdfDictionary* resources,
                                                    std::string_view category,
                                                    std::string_view name);

// Where `resource` found an entry: nowhere, in the stream's own resources or in the page's.
enum class ResourceOrigin : std::uint8_t { Nowhere, Own, Page };

struct FoundResource {
  // The entry as found, unresolved; null when it was found nowhere.
  const platform::PdfObject* entry = nullptr;
  ResourceOrigin origin = ResourceOrigin::Nowhere;
};

// Looks `name` up in `resources` first and then in `page_resources`. When a set is given, the
// name (as text) is added to it for a hit that comes from the page: a hit in `resources` when
// `resources_are_inherited`, and every hit in `page_resources`.
PdfResult<FoundResource> resource(const platform::ReaderDocument& document,
                                  const SafetyLimits& limits,
                                  const platform::PdfDictionary* resources,
                                  const platform::PdfDictionary* page_resources,
                                  bool resources_are_inherited, std::string_view category,
                                  std::string_view name, std::set<std::string>* inherited_names);

// A text that two objects share exactly when they are equal values (references compared by id,
// streams by identity, since the document holds each once). Containers are walked with an
// explicit stack.
std::string object_fingerprint(const platform::PdfObject& root);

// Whether `object` is the name `name`.
bool is_name(const platform::PdfObject& object, std::string_view name);

// A reference is keyed by its id; any other object by `context`.
ResourceKey resource_key(const platform::PdfObject& object, std::string_view context);

// The operators that content execution tells apart. `Undefined`: not defined by PDF 1.4;
// `Passive`: defined, with nothing to record.
enum class ContentOperator : std::uint8_t {
  Undefined,
  Passive,
  q,
  Q,
  BMC,
  BDC,
  DP,
  EMC,
  CS,
  cs,
  G,
  g,
  RG,
  rg,
  K,
  k,
  SCN,
  scn,
  ri,
  gs,
  Tf,
  Tr,
  ShowText,
  Do,
  sh,
  Fill,
  Stroke,
  FillStroke,
  BI,
};
ContentOperator classify_operator(std::string_view name);

// The bytes of every string among `operands`, descending into arrays in order: a view of the
// operand itself when it is the only string and no array is among them, else the bytes joined in
// `out` (which the answer then views).
std::string_view shown_text_bytes(const ContentOperation& operands, std::string& out);

// The object resolves to one of the names DeviceGray, DeviceRGB, DeviceCMYK, G, RGB, CMYK.
PdfResult<bool> resolves_to_device_color_space(const platform::ReaderDocument& document,
                                               const platform::PdfObject& object,
                                               const SafetyLimits& limits);

// The object resolves to [/ICCBased stream ...] whose stream has /N 4.
PdfResult<bool> is_icc_cmyk(const platform::ReaderDocument& document,
                            const platform::PdfObject& object, const SafetyLimits& limits);

}  // namespace vorn::content_support
