#pragma once

// The form inspection: the catalog AcroForm (/NeedAppearances, dynamic XFA, the language of
// field descriptions) and every Widget annotation of every page (appearance dictionary, /TU or
// /Alt description, nesting in a Form structure element). Every list is filled for every
// profile; no list receives two findings for one AcroForm, field or Widget.
//
// Limits: `max_reference_depth` (every resolution, the field-tree depth, /Parent climbs),
// `max_decoded_stream_size` (XFA streams) and, through the structure element lookups,
// `max_object_count`. Errors: `ReferenceDepth`, `XfaDecodeLimit`; an error ends
// the run without a partial summary. Everything else that is malformed counts as absent.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "document/error.hpp"
#include "document/inspection_need.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"
#include "structure/feature_summary.hpp"

namespace vorn::forms {

// With `NotApplicable` the empty summary comes back at once, without reading the document.
PdfResult<FormSummary> inspect(const platform::ReaderDocument& document,
                               const std::vector<PageEntry>& pages, const SafetyLimits& limits,
                               InspectionNeed need);

// Receives each field's dictionary, its object id (none for a direct dictionary), its context
// ("AcroForm field 2 child 0") and its depth below /Fields (0 for the entries of /Fields).
using FieldVisitor = std::function<PdfResult<void>(const platform::PdfDictionary& field,
                                                   std::optional<PdfObjectId> object_id,
                                                   std::string_view context, std::uint64_t depth)>;

// Walks the field tree of `acro_form` in /Fields order, each field before its /Kids. A kid
// without /T is a Widget, not a field: neither it nor its kids are visited (entries of /Fields are
// visited with or without /T). A field reached through a reference is visited once, at its first
// occurrence. Errors: `ReferenceDepth` for a field nested deeper than `max_reference_depth` below
// /Fields and from every resolution; the visitor's error. The walk keeps its own stack.
PdfResult<void> for_each_form_field(const platform::ReaderDocument& document,
                                    const platform::PdfDictionary& acro_form,
                                    const SafetyLimits& limits, const FieldVisitor& visitor);

// The /XFA value declares a dynamic form: a stream is examined alone; in a packet list, the
// stream after a "config" entry settles it when there is one, otherwise every stream packet is
// examined in order. Errors: `ReferenceDepth` from a resolution, `XfaDecodeLimit` from decoding.
PdfResult<bool> xfa_is_dynamic(const platform::ReaderDocument& document,
                               const platform::PdfObject* xfa, const SafetyLimits& limits);

// One XFA stream declares a dynamic form: some element named dynamicRender (in any namespace)
// whose first child is the text "required". Data that does not decode, is not UTF-8 or is not
// well-formed XML is not dynamic. Errors: `XfaDecodeLimit` (max_decoded_stream_size) when the
// stream decodes beyond the limit; `BoundExceeded` (internal ceiling) for XML beyond the bounds
// of xml_safety.
PdfResult<bool> xfa_stream_is_dynamic(const platform::ReaderDocument& document,
                                      const platform::PdfStream& stream,
                                      const SafetyLimits& limits);

// The Widget's description: the /TU of its field (the /Parent that has /FT) or, without such a
// parent, of the Widget, inherited through /Parent, is a string of at least one byte.
PdfResult<bool> widget_has_non_empty_tu(const platform::ReaderDocument& document,
                                        const platform::PdfDictionary& widget,
                                        const SafetyLimits& limits);

}  // namespace vorn::forms
