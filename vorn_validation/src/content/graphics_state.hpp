#pragma once

// Graphics-state inspection: judges what content execution recorded as used (the ExtGStates
// selected by gs, the XObjects that content invoked, the pages and their transparency groups)
// and scans every dictionary object of the document for /HTP and halftone keys.
//
// Every list of the summary keeps the order in which the walk met its findings; nothing is
// sorted or de-duplicated. A finding about an indirect resource or page carries its object id;
// one about a direct resource carries none. Names in finding texts are the name bytes read as
// UTF-8 with ill-formed sequences replaced.
//
// Errors: only those of resolving an entry: `ReferenceDepth` (carrying `max_reference_depth`) and
// `ReferenceCycle`. Wrong
// value types, dangling references and missing objects give no finding and no error. Every walk
// is flat: one dictionary's entries, the summary's lists, the page list and the object table,
// each at most once, so the work is linear in the input and nothing recurses.

#include <optional>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "content/content_summary.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"

namespace vorn::graphics {

// The whole inspection, in this order: the non-standard rendering intents content met (one per
// name, in name order, with the first context), every used ExtGState once per resource key (at
// its first use), every invoked XObject in resource-key order, every page of `pages` (numbered
// from 1; a page that does not resolve is skipped), then the document scan.
PdfResult<GraphicsSummary> inspect(const platform::ReaderDocument& document,
                                   const ContentExecutionSummary& content,
                                   const std::vector<PageEntry>& pages, const SafetyLimits& limits);

// The checks of one used ExtGState dictionary: /HTP, /TR, /TR2 other than /Default, /SMask other
// than /None, /BM, /CA and /ca, and the rendering intent.
PdfResult<void> inspect_extgstate(const platform::ReaderDocument& document,
                                  const platform::PdfDictionary& extgstate,
                                  std::optional<PdfObjectId> id, const SafetyLimits& limits,
                                  GraphicsSummary& summary);

// The halftone of a used ExtGState (/HT, a dictionary or a stream), reported with the
// ExtGState's id.
PdfResult<void> inspect_extgstate_halftone(const platform::ReaderDocument& document,
                                           const platform::PdfDictionary& extgstate,
                                           std::optional<PdfObjectId> id,
                                           const SafetyLimits& limits, GraphicsSummary& summary);

// /HalftoneType (as written) other than 1 or 5, /HalftoneName, the halftone's own
// /TransferFunction and, for a type 5 halftone, that of each component given as a dictionary or
// stream (the component's own type and name are not examined).
PdfResult<void> inspect_halftone_dictionary(const platform::ReaderDocument& document,
                                            const platform::PdfDictionary& halftone,
                                            std::optional<PdfObjectId> id,
                                            const SafetyLimits& limits, GraphicsSummary& summary);

// Whether a halftone's /TransferFunction is where it must be: absent on the top halftone (no
// colourant name) and on the Cyan, Magenta, Yellow and Black components, either way on Default,
// present on every other colourant.
PdfResult<void> inspect_halftone_transfer_function(const platform::ReaderDocument& document,
                                                   const platform::PdfDictionary& halftone,
                                                   std::optional<PdfObjectId> id,
                                                   std::optional<std::string_view> colorant_name,
                                                   const SafetyLimits& limits,
                                                   GraphicsSummary& summary);

// A constant alpha under `key` that is a number other than 1 (within 1e-6 in single precision;
// NaN passes) appends "used ExtGState dictionary has {kind} alpha {value} instead of 1".
PdfResult<void> inspect_alpha(const platform::ReaderDocument& document,
                              const platform::PdfDictionary& dictionary, std::string_view key,
                              std::optional<PdfObjectId> id, std::string_view kind,
                              const SafetyLimits& limits, std::vector<RuleFailure>& findings);

// /RI when the dictionary has that key, else /Intent: a name other than the four standard
// intents appends "{context} uses rendering intent /{name}".
PdfResult<void> inspect_rendering_intent(const platform::ReaderDocument& document,
                                         const platform::PdfDictionary& dictionary,
                                         std::optional<PdfObjectId> id, std::string_view context,
                                         const SafetyLimits& limits, GraphicsSummary& summary);

// A /Group dictionary whose /S is Transparency appends "{context} contains a transparency group".
PdfResult<void> inspect_group(const platform::ReaderDocument& document,
                              const platform::PdfDictionary& owner, std::optional<PdfObjectId> id,
                              std::string_view context, const SafetyLimits& limits,
                              GraphicsSummary& summary);

// True only for a /Group dictionary whose /S is Transparency and which has a non-null /CS.
PdfResult<bool> page_has_group_cs(const platform::ReaderDocument& document,
                                  const platform::PdfDictionary& page, const SafetyLimits& limits);

// The document scan: every object of the object table that is a dictionary (not a stream), in
// ascending id, whether content uses it or not. /HTP gives an /HTP finding; an integer
// /HalftoneType (as written) other than 1 or 5 a type finding, and with an integer
// /HalftoneType a /HalftoneName gives a name finding. Nested direct dictionaries are not visited.
void inspect_all_halftones_and_extgstates(const platform::ReaderDocument& document,
                                          GraphicsSummary& summary);

}  // namespace vorn::graphics
