/*
 * Tests the output intent rules with summaries built by hand, so no PDF is parsed.
 * validate_output_intents judges each intent's ICC destination profile header for the chosen
 * profile and checks that the intents share one destination profile. pdfa_output_color_space picks
 * the output colour space from the PDF/A intents, and validate_device_color_spaces compares device
 * colour use against a given output space. expect_failures compares the entries and the expected
 * number of failed checks.
 */
#include "engine/rules/output_intents.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/expect_failures.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

using Expected = testing::ExpectedFailure;

// Catalog reference the document carries; the identity and profile-reference failures point at it.
constexpr PdfObjectId kCatalog{1, 0};

// The minor version defaults to 0, which is why a version 5 header is printed as "5.0".
IccHeader header(std::string device_class, std::string color_space, std::uint8_t major,
                 std::uint8_t minor = 0) {
  return IccHeader{std::move(device_class), std::move(color_space), major, minor};
}

// A dictionary intent with a stream destination profile.
OutputIntentSummary intent(std::string subtype, std::optional<PdfObjectId> profile_id,
                           std::optional<IccHeader> icc) {
  // Builds a dictionary intent with a subtype and a stream DestOutputProfile; the cases then flip
  // single fields to build the unusual forms.
  OutputIntentSummary entry;
  entry.is_dictionary_based = true;
  entry.subtype_present = true;
  entry.subtype = std::move(subtype);
  entry.dest_output_profile_present = true;
  entry.dest_output_profile_id = profile_id;
  entry.dest_output_profile_is_stream = true;
  entry.dest_output_profile_header = std::move(icc);
  return entry;
}

// Marks the OutputIntents entry as present and an array so that the rules look at the given
// entries.
PdfDocument document_with(std::vector<OutputIntentSummary> intents) {
  PdfDocument document;
  document.catalog_reference = kCatalog;
  document.output_intents_summary.present = true;
  document.output_intents_summary.is_array = true;
  document.output_intents_summary.entries = std::move(intents);
  return document;
}

// Message expected for a stream profile summarised without a header, as intent(..., std::nullopt)
// gives.
const char* const kShort =
    "ICC output profile is shorter than the 20-byte header prefix required by this check";

// checks holds the failed check count that expect_failures must see, which can differ from the
// number of entries.
TEST(OutputIntentRules, Intents) {
  struct Case {
    const char* name;
    ValidationProfile profile;
    std::vector<OutputIntentSummary> intents;
    std::vector<Expected> expected;
    std::uint64_t checks;
  };
  // A destination profile that is not a stream is not judged at all, even though it has no header.
  OutputIntentSummary not_a_stream = intent("GTS_PDFA1", PdfObjectId{7, 0}, std::nullopt);
  not_a_stream.dest_output_profile_is_stream = false;
  // A decode error is reported in place of the header message for that profile.
  OutputIntentSummary decode_error = intent("GTS_PDFA1", PdfObjectId{8, 0}, std::nullopt);
  decode_error.dest_output_profile_decode_error = "stream data cannot be decoded: bad zlib header";
  // A PDF/X intent with no destination profile id that carries /DestOutputProfileRef.
  OutputIntentSummary pdfx_reference = intent("GTS_PDFX", std::nullopt, std::nullopt);
  pdfx_reference.dest_output_profile_is_stream = false;
  pdfx_reference.dest_output_profile_ref_present = true;
  OutputIntentSummary not_a_dictionary =
      intent("GTS_PDFA1", PdfObjectId{9, 0}, header("scnr", "RGB ", 2));
  // Has a valid header, but is not dictionary based, so the identity check passes over its
  // different profile id.
  not_a_dictionary.is_dictionary_based = false;

  // Per the cases: version 4.2 fails under PDF/A-1 but not PDF/A-2, while version 5 fails under
  // PDF/A-3. Unusable profiles are joined into one failure with "; ", and a profile with no id is
  // named "direct profile" with no object. The identity message names only the first two different
  // ids, and one id shared by two subtypes passes. The PDF/X reference fails once however often it
  // appears, and only under PDF/A-2 and PDF/A-3.
  const std::vector<Case> cases = {
      {"no intents", P::PdfA1b, {}, {}, 0},
      {"conforming printer profile",
       P::PdfA1b,
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, header("prtr", "CMYK", 2, 1))},
       {},
       0},
      {"version 4.2 printer profile under PDF/A-1",
       P::PdfA1b,
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, header("prtr", "CMYK", 4, 2))},
       {{"PDFA1B-OUTPUTINTENT-001",
         "7 0: ICC output profile has class \"prtr\", colour space \"CMYK\", and version 4.2",
         PdfObjectId{7, 0}}},
       1},
      {"version 4.2 printer profile under PDF/A-2",
       P::PdfA2b,
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, header("prtr", "CMYK", 4, 2))},
       {},
       0},
      {"version 5 monitor profile under PDF/A-3",
       P::PdfA3b,
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, header("mntr", "RGB ", 5))},
       {{"PDFA1B-OUTPUTINTENT-001",
         "7 0: ICC output profile has class \"mntr\", colour space \"RGB \", and version 5.0",
         PdfObjectId{7, 0}}},
       1},
      {"input-class Lab profile, direct",
       P::PdfA2u,
       {intent("GTS_PDFA1", std::nullopt, header("scnr", "Lab\x01", 2))},
       {{"PDFA1B-OUTPUTINTENT-001",
         "direct profile: ICC output profile has class \"scnr\", colour space \"Lab\\u{1}\", and "
         "version 2.0",
         std::nullopt}},
       1},
      {"two unusable profiles: one failure, one check",
       P::PdfA1a,
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, std::nullopt), decode_error},
       {{"PDFA1B-OUTPUTINTENT-001",
         std::string("7 0: ") + kShort + "; 8 0: stream data cannot be decoded: bad zlib header"},
        {"PDFA1B-OUTPUTINTENT-IDENTITY-001",
         "output intents reference different indirect destination profiles: 7 0 and 8 0",
         kCatalog}},
       2},
      {"profiles that are not streams are not judged", P::PdfA1b, {not_a_stream}, {}, 0},
      {"three destination profiles, one identity failure",
       P::PdfA2b,
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, header("prtr", "CMYK", 2)),
        intent("GTS_PDFA1", PdfObjectId{9, 0}, header("prtr", "CMYK", 2)),
        intent("GTS_PDFA1", PdfObjectId{11, 0}, header("prtr", "CMYK", 2))},
       {{"PDFA1B-OUTPUTINTENT-IDENTITY-001",
         "output intents reference different indirect destination profiles: 7 0 and 9 0",
         kCatalog}},
       1},
      {"the same destination profile twice",
       P::PdfA2b,
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, header("prtr", "CMYK", 2)),
        intent("GTS_PDFX", PdfObjectId{7, 0}, header("prtr", "CMYK", 2))},
       {},
       0},
      {"identity looks past intents that are not dictionaries",
       P::PdfA1b,
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, header("prtr", "CMYK", 2)), not_a_dictionary},
       {},
       0},
      {"PDF/X reference under PDF/A-2",
       P::PdfA2b,
       {pdfx_reference},
       {{"PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
         "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry", kCatalog}},
       1},
      {"PDF/X reference under PDF/A-3a",
       P::PdfA3a,
       {pdfx_reference, pdfx_reference},
       {{"PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
         "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry", kCatalog}},
       1},
      {"PDF/X reference under PDF/A-1", P::PdfA1b, {pdfx_reference}, {}, 0},
  };
  // Fresh failures per case, so each count covers one case only.
  for (const Case& c : cases) {
    ValidationFailures failures;
    validate_output_intents(c.profile, document_with(c.intents), failures);
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

TEST(OutputIntentRules, OutputColorSpace) {
  // A PDF/A intent whose stream profile has no header.
  OutputIntentSummary no_header = intent("GTS_PDFA1", PdfObjectId{8, 0}, std::nullopt);
  // Has a header, but it is not a stream, so it cannot supply a colour space.
  OutputIntentSummary not_a_stream =
      intent("GTS_PDFA2", PdfObjectId{9, 0}, header("prtr", "GRAY", 2));
  not_a_stream.dest_output_profile_is_stream = false;
  struct Case {
    const char* name;
    std::vector<OutputIntentSummary> intents;
    std::optional<std::string_view> expected;
  };
  // Only GTS_PDFA subtypes count and the last usable one decides: a later intent without a header
  // clears an earlier CMYK result to nullopt, while a later non-stream intent is skipped.
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt},
      {"one PDF/A intent",
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, header("mntr", "RGB ", 2))},
       "RGB "},
      {"a PDF/A-3 subtype counts for any profile",
       {intent("GTS_PDFA3", PdfObjectId{7, 0}, header("prtr", "CMYK", 4))},
       "CMYK"},
      {"PDF/X intents do not count",
       {intent("GTS_PDFX", PdfObjectId{7, 0}, header("prtr", "CMYK", 2))},
       std::nullopt},
      {"the last match decides, even without header",
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, header("prtr", "CMYK", 2)), no_header},
       std::nullopt},
      {"an unusable intent does not decide",
       {intent("GTS_PDFA1", PdfObjectId{7, 0}, header("prtr", "CMYK", 2)), not_a_stream},
       "CMYK"},
  };
  for (const Case& c : cases) {
    const PdfDocument document = document_with(c.intents);
    EXPECT_EQ(pdfa_output_color_space(document), c.expected) << c.name;
  }
}

// Every device colour is used somewhere, each at its own place, so each message shows where the
// space was selected.
TEST(OutputIntentRules, DeviceColorSpaces) {
  IccBasedSummary all;
  all.device_gray_context = "page 1";
  all.device_rgb_context = "page 2/XObject /Im0";
  all.device_cmyk_context = "page 3";
  const std::string rgb = "PDFA1B-DEVICE-RGB-001";
  const std::string cmyk = "PDFA1B-DEVICE-CMYK-001";
  const std::string gray = "PDFA1B-DEVICE-GRAY-001";
  struct Case {
    const char* name;
    std::optional<std::string_view> output;
    IccBasedSummary spaces;
    std::vector<Expected> expected;
  };
  // With no output space all three fail and DeviceGray gets its own wording; with any output space
  // DeviceGray passes. RGB and CMYK must match it exactly, so "RGB" without the trailing blank
  // matches neither and both fail.
  const std::vector<Case> cases = {
      {"no device colour", std::nullopt, IccBasedSummary{}, {}},
      {"no output colour space",
       std::nullopt,
       all,
       {{rgb,
         "DeviceRGB is selected in page 2/XObject /Im0, but the PDF/A-1 output colour space is "
         "None"},
        {cmyk, "DeviceCMYK is selected in page 3, but the PDF/A-1 output colour space is None"},
        {gray, "DeviceGray is selected in page 1, but no PDF/A-1 output colour space is defined"}}},
      {"RGB output",
       "RGB ",
       all,
       {{cmyk,
         "DeviceCMYK is selected in page 3, but the PDF/A-1 output colour space is Some(\"RGB "
         "\")"}}},
      {"CMYK output",
       "CMYK",
       all,
       {{rgb,
         "DeviceRGB is selected in page 2/XObject /Im0, but the PDF/A-1 output colour space is "
         "Some(\"CMYK\")"}}},
      {"RGB without the trailing space is another space",
       "RGB",
       all,
       {{rgb,
         "DeviceRGB is selected in page 2/XObject /Im0, but the PDF/A-1 output colour space is "
         "Some(\"RGB\")"},
        {cmyk,
         "DeviceCMYK is selected in page 3, but the PDF/A-1 output colour space is "
         "Some(\"RGB\")"}}},
  };
  for (const Case& c : cases) {
    ValidationFailures failures;
    validate_device_color_spaces(c.output, c.spaces, failures);
    // Each device colour failure is one failed check, so the check count equals the number of
    // expected entries.
    testing::expect_failures(failures, c.expected, c.expected.size(), c.name);
  }
}

}  // namespace
}  // namespace vorn::validation
