/*
 * Judges a document's output intents and the device colour spaces its content selects, against the
 * PDF/A output intent rules. One output intent row gathers the problems of every usable intent's
 * destination profile into a single failure. Another reports the first indirect destination
 * profile that differs from the first one, and a third flags PDF/X intents carrying
 * DestOutputProfileRef. The device colour rows read a DeviceColorFacts built from the colour space
 * summary and an output colour space that the caller passes in, typically obtained from
 * pdfa_output_color_space. Both tables are listed to the catalogue, output intents first.
 */
#include "engine/rules/output_intents.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "document/text_form.hpp"

namespace vorn::validation {
namespace {

using text_form::quoted_form;

// An intent whose destination profile can be judged: a dictionary with a stream profile.
bool is_usable(const OutputIntentSummary& intent) {
  // Both conditions must hold. Intents failing either one are skipped by the profile check and by
  // pdfa_output_color_space.
  return intent.is_dictionary_based && intent.dest_output_profile_is_stream;
}

// What is wrong with one usable intent's destination profile, if anything.
std::optional<std::string> destination_profile_problem(ValidationProfile profile,
                                                       const OutputIntentSummary& intent) {
  const auto& header = intent.dest_output_profile_header;
  // Without a parsed header, the decode error text is reported if there is one; otherwise the
  // short-profile message is used.
  if (!header) {
    if (intent.dest_output_profile_decode_error) return *intent.dest_output_profile_decode_error;
    return "ICC output profile is shorter than the 20-byte header prefix required by this check";
  }
  // PDF/A-2 and PDF/A-3 profiles use the part-2 header criteria, and every other profile uses the
  // part-1 criteria.
  const bool conforms = is_pdfa_2_or_3(profile) ? header->conforms_to_pdfa_2_output_intent()
                                                : header->conforms_to_pdfa_1_output_intent();
  if (conforms) return std::nullopt;
  // The version is shown as major.minor, for example 2.1 for version_major 2 and version_minor 1.
  return fmt::format("ICC output profile has class {}, colour space {}, and version {}.{}",
                     quoted_form(header->device_class), quoted_form(header->color_space),
                     header->version_major, header->version_minor);
}

// One failure naming every unusable destination profile, one check.
void report_output_intent_profiles(std::string_view id, const PdfDocument& document,
                                   ValidationProfile profile, ValidationFailures& failures) {
  // Each finding keeps the destination profile's object id, which is absent for a direct profile.
  std::vector<RuleFailure> findings;
  for (const OutputIntentSummary& intent : document.output_intents_summary.entries) {
    if (!is_usable(intent)) continue;
    if (auto problem = destination_profile_problem(profile, intent)) {
      findings.push_back(RuleFailure{intent.dest_output_profile_id, std::move(*problem)});
    }
  }
  // Without findings no failure is pushed, including when there are no usable intents at all.
  if (findings.empty()) return;
  std::string message;
  // Findings are joined with "; ", each prefixed by "number generation: " or "direct profile: ".
  // For example: "12 0: <problem>; direct profile: <problem>".
  for (const RuleFailure& finding : findings) {
    if (!message.empty()) message += "; ";
    if (finding.object_id) {
      message += fmt::format("{} {}: {}", finding.object_id->object_number,
                             finding.object_id->generation, finding.description);
    } else {
      message += "direct profile: " + finding.description;
    }
  }
  // The failure names an object only when there is a single finding; with several findings it
  // names none.
  const std::optional<PdfObjectId> object =
      findings.size() == 1 ? findings.front().object_id : std::nullopt;
  failures.push(failure(id, message, object, FailureCategory::Conformance));
}

// The first intent whose destination profile is another object than the first one's; later
// differences are not reported.
void report_output_intent_identity(std::string_view id, const PdfDocument& document,
                                   ValidationProfile, ValidationFailures& failures) {
  // The first indirect destination profile among the dictionary-based intents. Intents without a
  // profile id are skipped, so direct profiles never take part in this comparison.
  std::optional<PdfObjectId> reference;
  for (const OutputIntentSummary& intent : document.output_intents_summary.entries) {
    if (!intent.is_dictionary_based || !intent.dest_output_profile_id) continue;
    const PdfObjectId profile = *intent.dest_output_profile_id;
    if (!reference) {
      reference = profile;
    } else if (profile != *reference) {
      failures.push(failure(
          id,
          fmt::format("output intents reference different indirect destination profiles: {} {} "
                      "and {} {}",
                      reference->object_number, reference->generation, profile.object_number,
                      profile.generation),
          document.catalog_reference, FailureCategory::Conformance));
      // Stops at the first difference, so this rule pushes at most one failure, naming the
      // catalog.
      return;
    }
  }
}

const RuleRow<PdfDocument> kOutputIntentRows[] = {
    {.id = "PDFA1B-OUTPUTINTENT-001",
     .kind = RuleKind::Written,
     .profiles = kPdfa,
     .written = report_output_intent_profiles},
    {.id = "PDFA1B-OUTPUTINTENT-IDENTITY-001",
     .kind = RuleKind::Written,
     .profiles = kPdfa,
     .written = report_output_intent_identity},
    {.id = "PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
     .kind = RuleKind::Single,
     .message = "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry",
     .profiles = kPdfa23,
     .fails =
         [](const PdfDocument& document, ValidationProfile) {
           // Only GTS_PDFX intents are inspected; a DestOutputProfileRef on any other subtype does
           // not fail.
           for (const OutputIntentSummary& intent : document.output_intents_summary.entries) {
             if (intent.subtype == "GTS_PDFX" && intent.dest_output_profile_ref_present)
               return true;
           }
           return false;
         },
     .object = [](const PdfDocument& document,
                  ValidationProfile) { return document.catalog_reference; }},
};

// The device colour rules read the first selecting context and the output colour space.
struct DeviceColorFacts {
  // Held by reference, so the facts must not outlive the summary. validate_device_color_spaces
  // builds them as a temporary.
  const IccBasedSummary& spaces;
  std::optional<std::string_view> output;
};

// The output colour space as messages show it: None, or Some("...").
std::string output_form(const DeviceColorFacts& facts) {
  return text_form::option_form(facts.output ? std::optional(quoted_form(*facts.output))
                                             : std::nullopt);
}

// The RGB and CMYK rows compare an optional against a four-character ICC colour space name, so an
// absent output colour space also fails them. The Gray row fails only when there is no output
// colour space at all.
const RuleRow<DeviceColorFacts> kDeviceColorRows[] = {
    {.id = "PDFA1B-DEVICE-RGB-001",
     .kind = RuleKind::Single,
     .profiles = kPdfa,
     .fails = [](const DeviceColorFacts& f,
                 ValidationProfile) { return f.spaces.device_rgb_context && f.output != "RGB "; },
     .compose =
         [](const DeviceColorFacts& f, ValidationProfile) {
           // Reports the recorded DeviceRGB context and the output colour space in the None or
           // Some("...") form.
           return fmt::format(
               "DeviceRGB is selected in {}, but the PDF/A-1 output colour space is {}",
               *f.spaces.device_rgb_context, output_form(f));
         }},
    {.id = "PDFA1B-DEVICE-CMYK-001",
     .kind = RuleKind::Single,
     .profiles = kPdfa,
     .fails = [](const DeviceColorFacts& f,
                 ValidationProfile) { return f.spaces.device_cmyk_context && f.output != "CMYK"; },
     .compose =
         [](const DeviceColorFacts& f, ValidationProfile) {
           // Same form as the RGB message, for the recorded DeviceCMYK context.
           return fmt::format(
               "DeviceCMYK is selected in {}, but the PDF/A-1 output colour space is {}",
               *f.spaces.device_cmyk_context, output_form(f));
         }},
    {.id = "PDFA1B-DEVICE-GRAY-001",
     .kind = RuleKind::Single,
     .profiles = kPdfa,
     .fails = [](const DeviceColorFacts& f,
                 ValidationProfile) { return f.spaces.device_gray_context && !f.output; },
     .compose =
         [](const DeviceColorFacts& f, ValidationProfile) {
           // Only the DeviceGray context is reported, because this row fails only when there is no
           // output colour space to show.
           return fmt::format(
               "DeviceGray is selected in {}, but no PDF/A-1 output colour space is defined",
               *f.spaces.device_gray_context);
         }},
};

}  // namespace

void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             ValidationFailures& failures) {
  evaluate_rows<PdfDocument>(kOutputIntentRows, document, profile, failures);
}

// The result is overwritten by each matching intent, so the last one wins. A last matching intent
// without a header resets the result to absent, even if an earlier intent had a header.
std::optional<std::string_view> pdfa_output_color_space(const PdfDocument& document) {
  std::optional<std::string_view> result;
  for (const OutputIntentSummary& intent : document.output_intents_summary.entries) {
    if (!is_usable(intent)) continue;
    // Intents of other subtypes, such as GTS_PDFX, never supply the output colour space.
    if (intent.subtype != "GTS_PDFA1" && intent.subtype != "GTS_PDFA2" &&
        intent.subtype != "GTS_PDFA3")
      continue;
    // The view points into the intent's header, which is stored in the document.
    result = intent.dest_output_profile_header
                 ? std::optional<std::string_view>(intent.dest_output_profile_header->color_space)
                 : std::nullopt;
  }
  return result;
}

void validate_device_color_spaces(std::optional<std::string_view> output_color_space,
                                  const IccBasedSummary& color_spaces,
                                  ValidationFailures& failures) {
  // The device rules hold for every PDF/A profile; the profile does not take part.
  evaluate_rows<DeviceColorFacts>(kDeviceColorRows,
                                  DeviceColorFacts{color_spaces, output_color_space},
                                  ValidationProfile::PdfA1b, failures);
}

// The output intent rows are listed first, then the device colour rows.
void list_output_intent_rules(RuleCatalogue& catalogue) {
  list_rows(kOutputIntentRows, catalogue);
  list_rows(kDeviceColorRows, catalogue);
}

}  // namespace vorn::validation
