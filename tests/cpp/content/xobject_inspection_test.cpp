/*
 * Tests the XObject inspection pass by building small PDFs in which object 10 is an XObject
 * stream, with any extra objects written beside it, then loading each file and recording how that
 * XObject was used (painted, explicit mask, soft mask, alternate or appearance). `inspect` runs
 * over that one use, and `findings` flattens its summary into "list: text @N" strings so that each
 * table row can give its expected findings as a plain vector. The layers run build -> use_of ->
 * inspect_file -> run_cases. The table tests cover image depth, /Interpolate, /OPI, /Alternates,
 * Form PostScript and /Ref entries, PostScript XObjects and JPEG 2000 header checks. Other tests
 * cover the inspection need, key order, reference depth, decoded-size caps, filter failures and
 * one full PDF/A-2b validation.
 */
#include "content/xobject_inspection.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../document/inspection_fixture.hpp"
#include "engine/validation.hpp"
#include "jpeg2000_bytes.hpp"
#include "pdf_builder.hpp"

namespace vorn::xobject {
namespace {

using fixtures::PdfBuilder;
using Kind = XObjectUseKind;
using namespace testing::jpeg2000;

// Every finding of a summary as "list: text" (the JPEG 2000 lists as "jpeg2000[i]: text"), in
// field order, with the XObject's object number when it has one.
std::vector<std::string> findings(const XObjectSummary& summary) {
  // Lists are appended in a fixed field order, not by key, so a row's expected vector must follow
  // this order whenever one XObject yields several findings.
  std::vector<std::string> out;
  // The " @N" suffix appears only when a failure carries an object id; a use under a direct key
  // yields a finding with no suffix, as the key-order test expects.
  const auto add = [&](std::string_view list, const std::vector<RuleFailure>& failures) {
    for (const auto& failure : failures) {
      out.push_back(
          std::string(list) + ": " + failure.description +
          (failure.object_id ? " @" + std::to_string(failure.object_id->object_number) : ""));
    }
  };
  add("image_alternates", summary.image_alternates);
  add("image_opi", summary.image_opi);
  add("image_interpolate", summary.image_interpolate);
  add("image_bpc", summary.image_bits_per_component);
  add("image_bpc2", summary.image_bits_per_component_pdfa2);
  // Each JPEG 2000 check has its own list, labelled by position; the tables expect channel count
  // at 0, APPROX count at 1, colour method at 2, enumerated space at 3 and bit depth at 4.
  for (std::size_t i = 0; i < summary.jpeg2000_failures.size(); ++i) {
    add("jpeg2000[" + std::to_string(i) + "]", summary.jpeg2000_failures[i]);
  }
  add("mask_bpc", summary.mask_bits_per_component);
  add("form_opi", summary.form_opi);
  add("form_postscript", summary.form_postscript);
  add("form_reference", summary.form_reference);
  add("postscript_xobject", summary.postscript_xobject);
  return out;
}

// One XObject (object 10, a stream with `entries` and `data`) used in the given ways, with
// `objects` written beside it.
struct XObjectFile {
  // Dictionary entries without the enclosing << >>, handed to PdfBuilder::stream together with
  // `data`.
  std::string entries;
  std::string data = "x";
  // Extra objects by number; a body starting with "stream:" becomes a stream with an empty
  // dictionary, and any other body is written as plain object text.
  std::vector<std::pair<int, std::string>> objects = {};
};

std::string build(const XObjectFile& file) {
  return testing::table_file([&](PdfBuilder& pdf) {
    pdf.stream(10, file.entries, file.data);
    for (const auto& [number, body] : file.objects) {
      // The prefix is seven characters, so "stream:showpage" becomes a stream whose data is
      // "showpage".
      if (body.starts_with("stream:")) {
        pdf.stream(number, "", body.substr(7));
      } else {
        pdf.object(number, body);
      }
    }
  });
}

// The use of object `number` of `document` under its indirect key, or, with `direct`, under
// a direct key.
XObjectUse use_of(const platform::ReaderDocument& document, int number,
                  std::initializer_list<Kind> kinds, bool direct = false) {
  // Fixtures always use generation 0.
  const PdfObjectId id{static_cast<std::uint32_t>(number), 0};
  // The direct key is a fixed label, so the same object can sit in the summary twice, once under
  // each kind of key.
  const auto key = direct ? ResourceKey::direct("page 1 /Im0") : ResourceKey::indirect(id);
  const auto* object = document.find(id);
  // A number with no object still gives a use, holding a default PdfObject, so inspect sees uses
  // whose target is missing or not a stream.
  XObjectUse use{key, object != nullptr ? *object : platform::PdfObject()};
  // Every kind is recorded on the one use; Painted together with ExplicitMask makes both the image
  // and the mask depth checks apply.
  for (const auto kind : kinds) use.record(kind);
  return use;
}

PdfResult<XObjectSummary> inspect_file(const XObjectFile& file, std::initializer_list<Kind> kinds,
                                       const SafetyLimits& limits = {},
                                       InspectionNeed need = InspectionNeed::Required) {
  auto loaded = testing::load_fixture(build(file));
  // EXPECT rather than ASSERT because the helper returns a value; the error returned below makes
  // the caller's ASSERT_TRUE fail with a message naming the fixture.
  EXPECT_TRUE(loaded);
  if (!loaded) return std::unexpected(PdfError::unexpected_object("fixture"));
  // The content summary holds only this single use, so every finding comes from object 10.
  ContentExecutionSummary content;
  auto use = use_of(loaded->document, 10, kinds);
  content.xobjects.emplace(use.key, std::move(use));
  return inspect(loaded->document, content, limits, need);
}

struct Case {
  const char* name;
  XObjectFile file;
  std::initializer_list<Kind> kinds;
  std::vector<std::string> expected;
};

// ASSERT_TRUE inside the loop returns from run_cases, so a row that fails to inspect skips every
// row after it.
void run_cases(const std::vector<Case>& cases) {
  for (const auto& row : cases) {
    const auto summary = inspect_file(row.file, row.kinds);
    ASSERT_TRUE(summary) << row.name << ": " << summary.error().message();
    EXPECT_EQ(findings(*summary), row.expected) << row.name;
  }
}

// The trailing space lets rows append further entries directly.
constexpr const char* kImage =
    "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray ";

// Depth 16 fails only the first depth list, while 3, 0, -8 and 32 fail both; a real 16.0 and an
// /ImageMask given by reference are treated as absent or false, and an image used only as an
// appearance gets no image checks.
TEST(XObjectInspection, ImageTable) {
  const std::string image = kImage;
  run_cases({
      {"depth 16",
       {image + "/BitsPerComponent 16"},
       {Kind::Painted},
       {"image_bpc: image dictionary has /BitsPerComponent Some(16) @10"}},
      {"depth 3",
       {image + "/BitsPerComponent 3"},
       {Kind::Painted},
       {"image_bpc: image dictionary has /BitsPerComponent Some(3) @10",
        "image_bpc2: image dictionary has /BitsPerComponent Some(3) @10"}},
      {"depths 1, 2, 4, 8 pass", {image + "/BitsPerComponent 8"}, {Kind::Painted}, {}},
      {"depth 0",
       {image + "/BitsPerComponent 0"},
       {Kind::Alternate},
       {"image_bpc: image dictionary has /BitsPerComponent Some(0) @10",
        "image_bpc2: image dictionary has /BitsPerComponent Some(0) @10"}},
      {"depth -8 as a soft mask",
       {image + "/BitsPerComponent -8"},
       {Kind::SoftMask},
       {"image_bpc: image dictionary has /BitsPerComponent Some(-8) @10",
        "image_bpc2: image dictionary has /BitsPerComponent Some(-8) @10"}},
      {"depth through a reference",
       {image + "/BitsPerComponent 20 0 R", "x", {{20, "32"}}},
       {Kind::Painted},
       {"image_bpc: image dictionary has /BitsPerComponent Some(32) @10",
        "image_bpc2: image dictionary has /BitsPerComponent Some(32) @10"}},
      {"a real depth reads as absent", {image + "/BitsPerComponent 16.0"}, {Kind::Painted}, {}},
      {"painted stencil mask is not tested",
       {image + "/ImageMask true /BitsPerComponent 2"},
       {Kind::Painted},
       {}},
      {"stencil mask used as another image's /Mask",
       {image + "/ImageMask true /BitsPerComponent 2"},
       {Kind::ExplicitMask},
       {"mask_bpc: image mask dictionary has /BitsPerComponent Some(2) @10"}},
      {"explicit mask of depth 8 keeps its other checks",
       {image + "/BitsPerComponent 8 /OPI << >> /Interpolate true"},
       {Kind::ExplicitMask},
       {"image_opi: image dictionary contains /OPI @10",
        "image_interpolate: image dictionary /Interpolate is not false @10",
        "mask_bpc: image mask dictionary has /BitsPerComponent Some(8) @10"}},
      {"explicit mask of depth 1", {image + "/BitsPerComponent 1"}, {Kind::ExplicitMask}, {}},
      {"painted and a mask",
       {image + "/BitsPerComponent 16"},
       {Kind::Painted, Kind::ExplicitMask},
       {"image_bpc: image dictionary has /BitsPerComponent Some(16) @10",
        "mask_bpc: image mask dictionary has /BitsPerComponent Some(16) @10"}},
      {"/ImageMask through a reference counts as false",
       {image + "/ImageMask 20 0 R /BitsPerComponent 2", "x", {{20, "true"}}},
       {Kind::Painted},
       {}},
      {"/Alternates",
       {image + "/BitsPerComponent 8 /Alternates []"},
       {Kind::Painted},
       {"image_alternates: image dictionary contains /Alternates @10"}},
      {"/OPI null", {image + "/BitsPerComponent 8 /OPI null"}, {Kind::Painted}, {}},
      {"/Interpolate false",
       {image + "/BitsPerComponent 8 /Interpolate false"},
       {Kind::Painted},
       {}},
      {"/Interpolate null", {image + "/BitsPerComponent 8 /Interpolate null"}, {Kind::Painted}, {}},
      {"/Interpolate true",
       {image + "/BitsPerComponent 8 /Interpolate true"},
       {Kind::Painted},
       {"image_interpolate: image dictionary /Interpolate is not false @10"}},
      {"/Interpolate 1",
       {image + "/BitsPerComponent 8 /Interpolate 1"},
       {Kind::Painted},
       {"image_interpolate: image dictionary /Interpolate is not false @10"}},
      {"/Interpolate to a missing object",
       {image + "/BitsPerComponent 8 /Interpolate 99 0 R"},
       {Kind::Painted},
       {"image_interpolate: image dictionary /Interpolate is not false @10"}},
      {"/Interpolate to false",
       {image + "/BitsPerComponent 8 /Interpolate 20 0 R", "x", {{20, "false"}}},
       {Kind::Painted},
       {}},
      {"an image used only as an appearance is not judged as an image",
       {image + "/BitsPerComponent 16 /Interpolate true"},
       {Kind::Appearance},
       {}},
  });
}

// /PS counts only when it resolves to a stream, while /Ref counts even when dangling; without
// /Subtype, a Form is assumed only for an appearance use, and a PostScript XObject is flagged
// unless it is used only as an appearance.
TEST(XObjectInspection, FormAndPostScriptTable) {
  run_cases({
      {"/Subtype2 /PS",
       {"/Subtype /Form /BBox [0 0 1 1] /Subtype2 /PS"},
       {Kind::Painted},
       {"form_postscript: Form dictionary contains /PS or /Subtype2 /PS @10"}},
      {"/PS stream",
       {"/Subtype /Form /BBox [0 0 1 1] /PS 20 0 R", "x", {{20, "stream:showpage"}}},
       {Kind::Painted},
       {"form_postscript: Form dictionary contains /PS or /Subtype2 /PS @10"}},
      {"/PS dictionary", {"/Subtype /Form /PS << >>"}, {Kind::Painted}, {}},
      {"/PS dangling", {"/Subtype /Form /PS 99 0 R"}, {Kind::Painted}, {}},
      {"/PS null", {"/Subtype /Form /PS null"}, {Kind::Painted}, {}},
      {"/OPI and /Ref",
       {"/Subtype /Form /OPI << >> /Ref << /F (a.pdf) /Page 0 >>"},
       {Kind::Painted},
       {"form_opi: Form dictionary contains /OPI @10",
        "form_reference: Form dictionary contains /Ref @10"}},
      {"/Ref to a missing object still counts",
       {"/Subtype /Form /Ref 99 0 R"},
       {Kind::Painted},
       {"form_reference: Form dictionary contains /Ref @10"}},
      {"appearance without /Subtype",
       {"/BBox [0 0 1 1] /Ref << >>"},
       {Kind::Appearance},
       {"form_reference: Form dictionary contains /Ref @10"}},
      {"painted without /Subtype", {"/BBox [0 0 1 1] /Ref << >>"}, {Kind::Painted}, {}},
      {"PostScript XObject",
       {"/Subtype /PS"},
       {Kind::Painted},
       {"postscript_xobject: XObject has /Subtype /PS @10"}},
      {"PostScript XObject as a mask",
       {"/Subtype /PS"},
       {Kind::ExplicitMask},
       {"postscript_xobject: XObject has /Subtype /PS @10"}},
      {"PostScript XObject only as an appearance", {"/Subtype /PS"}, {Kind::Appearance}, {}},
      {"names are case-sensitive", {"/Subtype /form /Subtype2 /PS"}, {Kind::Painted}, {}},
  });
}

// NotApplicable gives an empty default summary, while Unknown still inspects: depth 3 fails both
// depth lists, plus /OPI and /Interpolate, which makes four findings.
TEST(XObjectInspection, NotApplicableReadsNothing) {
  const XObjectFile file{std::string(kImage) + "/BitsPerComponent 3 /OPI << >> /Interpolate true"};
  const auto summary = inspect_file(file, {Kind::Painted}, {}, InspectionNeed::NotApplicable);
  ASSERT_TRUE(summary);
  EXPECT_EQ(*summary, XObjectSummary{});
  const auto unknown = inspect_file(file, {Kind::Painted}, {}, InspectionNeed::Unknown);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(findings(*unknown).size(), 4U);
}

// Object 13 is an array, not a stream, and yields nothing; object 11 appears under both an
// indirect and a direct key, and within the form_reference list the indirect use comes before the
// direct one, which has no number.
TEST(XObjectInspection, KeyOrderDirectKeysAndSkippedUses) {
  auto loaded = testing::load_fixture(testing::table_file([](PdfBuilder& pdf) {
    pdf.stream(11, "/Subtype /Form /Ref << >>", "x");
    pdf.stream(12, "/Subtype /Form /OPI << >>", "x");
    pdf.object(13, "[0 1]");
  }));
  ASSERT_TRUE(loaded);
  ContentExecutionSummary content;
  for (auto use : {use_of(loaded->document, 12, {Kind::Painted}),
                   use_of(loaded->document, 11, {Kind::Painted}),
                   use_of(loaded->document, 11, {Kind::Painted}, true),
                   use_of(loaded->document, 13, {Kind::Painted})}) {
    content.xobjects.emplace(use.key, std::move(use));
  }
  const auto summary = inspect(loaded->document, content, {}, InspectionNeed::Required);
  ASSERT_TRUE(summary);
  EXPECT_EQ(findings(*summary),
            (std::vector<std::string>{"form_opi: Form dictionary contains /OPI @12",
                                      "form_reference: Form dictionary contains /Ref @11",
                                      "form_reference: Form dictionary contains /Ref"}));
}

// With a depth limit of 1, each listed entry points to 20, which points on to 21; following that
// second reference ends the whole inspection with reference_depth(1) rather than producing a
// finding.
TEST(XObjectInspection, ReferenceDepthEndsTheInspection) {
  SafetyLimits limits;
  limits.max_reference_depth = 1;
  for (const char* entries : {"/Subtype 20 0 R", "/Subtype /Image /Interpolate 20 0 R",
                              "/Subtype /Image /BitsPerComponent 20 0 R",
                              "/Subtype /Form /Subtype2 20 0 R", "/Subtype /Form /PS 20 0 R"}) {
    const auto summary =
        inspect_file({entries, "x", {{20, "21 0 R"}, {21, "/Image"}}}, {Kind::Painted}, limits);
    ASSERT_FALSE(summary) << entries;
    EXPECT_EQ(summary.error(), PdfError::reference_depth(1)) << entries;
  }
}

// Unlike kImage, this prefix has no /Type entry and no /ColorSpace.
constexpr const char* kJpx = "/Subtype /Image /Width 1 /Height 1 /Filter /JPXDecode ";

// Going by the row names, codestream takes each component's depth minus one ({7, 11, 7} is 8, 12
// and 8 bits), and a single colr box never counts as a duplicate. A later colr box replaces an
// earlier CIEJab space. Data read only as a mask, or behind a DCT filter or a /Filter given by
// reference, is not read as JPEG 2000.
TEST(XObjectInspection, Jpeg2000Table) {
  const std::string jpx = kJpx;
  run_cases({
      {"well-formed JP2", {jpx, jp2(ihdr(3, 7) + colr(1, 0))}, {Kind::Painted}, {}},
      {"two channels in SIZ",
       {jpx, codestream({7, 7})},
       {Kind::Painted},
       {"jpeg2000[0]: has 2 colour channels @10"}},
      {"8 and 12 bits",
       {jpx, codestream({7, 11, 7})},
       {Kind::Painted},
       {"jpeg2000[4]: has an invalid or inconsistent bit depth @10"}},
      {"all 16 bits", {jpx, codestream({15, 15, 15})}, {Kind::Painted}, {}},
      {"39 bits",
       {jpx, codestream({38})},
       {Kind::Painted},
       {"jpeg2000[4]: has an invalid or inconsistent bit depth @10"}},
      {"five channels in ihdr",
       {jpx, jp2(ihdr(5, 7))},
       {Kind::Painted},
       {"jpeg2000[0]: has 5 colour channels @10"}},
      {"ihdr depth byte 255",
       {jpx, jp2(ihdr(3, 0xFF))},
       {Kind::Painted},
       {"jpeg2000[4]: has an invalid or inconsistent bit depth @10"}},
      {"two colour specifications without APPROX 1",
       {jpx, jp2(ihdr(3, 7) + colr(1, 0) + colr(2, 0))},
       {Kind::Painted},
       {"jpeg2000[1]: has an invalid number of APPROX=1 colour specifications @10"}},
      {"two colour specifications, one APPROX 1",
       {jpx, jp2(ihdr(3, 7) + colr(1, 1) + colr(2, 0))},
       {Kind::Painted},
       {}},
      {"two colour specifications, both APPROX 1",
       {jpx, jp2(colr(1, 1) + colr(2, 1))},
       {Kind::Painted},
       {"jpeg2000[1]: has an invalid number of APPROX=1 colour specifications @10"}},
      {"one colr box never counts", {jpx, jp2(colr(1, 0))}, {Kind::Painted}, {}},
      {"METH 4 and METH 0 give one finding",
       {jpx, jp2(colr(4, 1) + colr(0, 0))},
       {Kind::Painted},
       {"jpeg2000[2]: has an invalid JPEG2000 colour method @10"}},
      {"CIEJab",
       {jpx, jp2(colr(1, 0, 19U))},
       {Kind::Painted},
       {"jpeg2000[3]: uses enumerated colour space 19 (CIEJab) @10"}},
      {"CIEJab replaced by a later box",
       {jpx, jp2(colr(1, 1, 19U) + colr(1, 0, 16U))},
       {Kind::Painted},
       {}},
      {"neither codestream nor boxes", {jpx, "not JPEG 2000 data"}, {Kind::Painted}, {}},
      {"only ordinary images are read", {jpx, codestream({7, 7})}, {Kind::ExplicitMask}, {}},
      {"an array naming JPXDecode, no filter before",
       {"/Subtype /Image /Filter [/JPXDecode]", codestream({7, 7})},
       {Kind::Painted},
       {"jpeg2000[0]: has 2 colour channels @10"}},
      {"undone Flate before JPXDecode",
       {"/Subtype /Image /Filter [/FlateDecode /JPXDecode]", fixtures::flate(jp2(colr(4, 1)))},
       {Kind::Painted},
       {"jpeg2000[2]: has an invalid JPEG2000 colour method @10"}},
      {"undone ASCIIHex and Flate before JPXDecode",
       {"/Subtype /Image /Filter [/AHx /Fl /JPXDecode]",
        [] {
          // Upper-case hex, two digits per Flate output byte; the closing '>' ends the ASCIIHex
          // data before Flate and JPXDecode apply.
          std::string hex;
          for (const unsigned char byte : fixtures::flate(codestream({7, 7})))
            hex += fmt::format("{:02X}", byte);
          return hex + ">";
        }()},
       {Kind::Painted},
       {"jpeg2000[0]: has 2 colour channels @10"}},
      {"another image codec before JPXDecode is not read",
       {"/Subtype /Image /Filter [/DCTDecode /JPXDecode]", codestream({7, 7})},
       {Kind::Painted},
       {}},
      {"a reference as /Filter is no JPEG 2000 filter",
       {"/Subtype /Image /Filter 20 0 R", codestream({7, 7}), {{20, "/JPXDecode"}}},
       {Kind::Painted},
       {}},
  });
}

TEST(XObjectInspection, Jpeg2000DataLimitsAndFilterFailures) {
  SafetyLimits limits;
  limits.max_decoded_stream_size = 64;
  // The 200 zero bytes alone exceed the 64-byte cap, so every row using `big` in full is over it;
  // substr(0, 64) sits exactly at the cap and passes.
  const std::string big = jp2(ihdr(3, 7) + std::string(200, '\0'));
  struct Row {
    const char* name;
    XObjectFile file;
    std::optional<PdfError::Kind> error;
  };
  // The decode cap applies to raw data under a lone /JPXDecode name as well as to Flate output,
  // while corrupt Flate data and an unknown earlier filter fail as Parse errors.
  const std::vector<Row> rows = {
      {"raw data of the lone name over the cap", {kJpx, big}, PdfError::Kind::ContentDecodeLimit},
      {"raw data at the cap", {kJpx, big.substr(0, 64)}, std::nullopt},
      {"Flate output over the cap",
       {"/Subtype /Image /Filter [/FlateDecode /JPXDecode]", fixtures::flate(big)},
       PdfError::Kind::ContentDecodeLimit},
      {"array without earlier filters over the cap",
       {"/Subtype /Image /Filter [/JPXDecode]", big},
       PdfError::Kind::ContentDecodeLimit},
      {"broken Flate data",
       {"/Subtype /Image /Filter [/FlateDecode /JPXDecode]", "not zlib"},
       PdfError::Kind::Parse},
      {"unknown filter before JPXDecode",
       {"/Subtype /Image /Filter [/Foo /JPXDecode]", "x"},
       PdfError::Kind::Parse},
  };
  for (const auto& row : rows) {
    const auto summary = inspect_file(row.file, {Kind::Painted}, limits);
    if (!row.error) {
      EXPECT_TRUE(summary) << row.name << ": " << summary.error().message();
      continue;
    }
    ASSERT_FALSE(summary) << row.name;
    EXPECT_EQ(summary.error().kind(), *row.error) << row.name << ": " << summary.error().message();
    // For decode-limit rows, the error must also carry the configured cap of 64, not just the
    // right kind.
    if (*row.error == PdfError::Kind::ContentDecodeLimit) {
      EXPECT_EQ(summary.error(), PdfError::content_decode_limit(64)) << row.name;
    }
  }
}

// A one-page document whose content paints object 10 as /Im0, validated as PDF/A-2b.
ValidationResult<ValidationReport> validate_painted_image(std::string_view entries,
                                                          std::string_view data) {
  // Builds a minimal one-page file whose page resources map /Im0 to object 10, so the validator
  // reaches the image only by executing the content stream.
  PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /XObject << /Im0 10 "
             "0 R >> >> "
             "/Contents 4 0 R >>");
  // The content stream scales the unit image to 10 by 10 and paints it inside q/Q.
  pdf.stream(4, "", "q 10 0 0 10 0 0 cm /Im0 Do Q");
  pdf.stream(10, entries, data);
  // The trailer names object 1 as /Root; the builder writes the cross-reference table.
  pdf.finish_with_table("/Root 1 0 R");
  ValidationOptions options;
  // The PDF/A-2b profile runs the JPEG 2000 checks that the inspection tests exercise directly.
  options.profile = ValidationProfile::PdfA2b;
  return validation::validate_pdf_bytes(pdf.bytes(), options);
}

TEST(XObjectInspection, FilterChainBeforeJpxDecodeInAValidation) {
  const std::string entries =
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /Filter [/FlateDecode /JPXDecode]";
  // A Flate-wrapped JP2 whose only colr box uses METH 4 should raise only the colour-method rule
  // once validation undoes the Flate layer.
  const auto report =
      validate_painted_image(entries, fixtures::flate(jp2(ihdr(3, 7) + colr(4, 1))));
  ASSERT_TRUE(report) << report.error().message();
  std::vector<std::string> jpeg2000_rules;
  for (const auto& failure : report->failures) {
    // Only rule ids containing "JPEG2000" are compared, whatever other rules this minimal file
    // fails.
    if (failure.rule_id.find("JPEG2000") != std::string::npos)
      jpeg2000_rules.push_back(failure.rule_id);
  }
  EXPECT_EQ(jpeg2000_rules, (std::vector<std::string>{"PDFA2B-JPEG2000-COLOR-METHOD-001"}));

  // Corrupt Flate data makes the whole validation return an error whose underlying PdfError is a
  // Parse error, not a rule failure in the report.
  const auto broken = validate_painted_image(entries, "not zlib");
  ASSERT_FALSE(broken);
  ASSERT_NE(broken.error().pdf_error(), nullptr);
  EXPECT_EQ(broken.error().pdf_error()->kind(), PdfError::Kind::Parse);
}

}  // namespace
}  // namespace vorn::xobject
