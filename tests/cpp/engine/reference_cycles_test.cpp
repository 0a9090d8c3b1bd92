// Documents whose walks meet a node again on its own path: a node already seen adds nothing, so
// each validates as its control (the same document without the cycle) does, under every profile
// and the lifted limits too, with the failure of a rule where one forbids the cycle. A reference
// chain that leads back into itself has no value: there the error names the object met again.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/profiles.hpp"
#include "engine/validation.hpp"
#include "pdf_builder.hpp"
#include "validation_fixture.hpp"

namespace vorn {
namespace {

// A one-page document: catalog 1, page-tree root 2 (/Kids `kids`), page 3, metadata 4, content
// 5, and `objects` from 10 on.
struct Layout {
  std::string catalog = {};  // entries added to the catalog
  // The default lists only page 3, which matches /Count 1. Cyclic shapes keep /Count at 1 even
  // when they add nodes to /Kids.
  std::string kids = "[3 0 R]";
  std::string pages = {};  // entries added to the page-tree root
  std::string page = {};   // entries added to the page
  // Extra objects, written after object 5 in the given order. Numbers need not ascend: the
  // parent-tree case writes 14 before 12.
  std::vector<std::pair<int, std::string>> objects = {};
  // Saves and restores the graphics state and paints nothing. Cases that must invoke a resource
  // replace it.
  std::string content = "q Q";
};

// Builds a PDF 1.7 file: objects 1 to 5, then each extra object, then a cross-reference table
// whose trailer has /Root 1 0 R. Layout strings are spliced into the dictionaries as raw text, so
// each must be valid PDF syntax by itself.
std::string document(const Layout& layout) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R " + layout.catalog + " >>");
  pdf.object(2, "<< /Type /Pages /Kids " + layout.kids + " /Count 1 " + layout.pages + " >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R " +
                    layout.page + " >>");
  // The XMP packet declares PDF/A part 2, conformance B, whatever profile a run uses. Shape and
  // control share it, so anything it yields under a profile appears on both sides and cancels in
  // the comparison.
  const std::string packet =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
      testing::pdfa_identification("2", "B") + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  pdf.stream(4, "/Type /Metadata /Subtype /XML", packet);
  // Object 5 gets no extra dictionary entries, so the page content is exactly layout.content.
  pdf.stream(5, "", layout.content);
  for (const auto& [number, body] : layout.objects) pdf.object(number, body);
  pdf.finish_with_table("/Root 1 0 R");
  return pdf.bytes();
}

// One scenario. The two documents differ only in the cycle, and the remaining fields say how their
// results may legitimately differ.
struct Case {
  const char* name;
  Layout shape;
  // Must validate without error under every profile and both limit sets, because the test asserts
  // this before looking at the shape.
  Layout control;
  // A rule that forbids the cycle: the end of its id and the profiles it fails under.
  std::string added_rule = {};
  // Left empty when no rule forbids the cycle; the sorted failure lists must then match exactly.
  std::vector<ValidationProfile> added_under = {};
  // The object that a chain without a value meets again.
  std::optional<PdfObjectId> cycle_at = {};
};

// Joins each failure as "rule: message" and sorts, so reports compare regardless of emission
// order. Duplicates are kept, so a node whose findings were reported again on a second visit would
// show up as an extra entry.
std::vector<std::string> failures_of(const ValidationReport& report) {
  std::vector<std::string> out;
  for (const auto& failure : report.failures) out.push_back(failure.rule_id + ": " + failure.message);
  std::ranges::sort(out);
  return out;
}

// A text-field widget on page 3. Cases append /T and, in the cyclic shapes, a /Parent that points
// back at the widget itself.
const std::string kWidget = "/Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 5 5] /P 3 0 R";

// Built once on first call and kept in a function-local static. Example: "page-tree node among its
// own kids" lists 2 inside its own /Kids [3 0 R 2 0 R], while the control keeps the default [3 0
// R]. In the form XObject case both forms name themselves in /Resources; only the shape's stream
// runs /X Do, and each /Length fits its stream: 5 for "/X Do", 3 for "q Q". Only the role-map case
// adds a rule, and only under the A-level and UA profiles.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"page-tree node among its own kids", {.kids = "[3 0 R 2 0 R]"}, {}},
      {"page-tree node below its own kid",
       {.kids = "[3 0 R 10 0 R]", .objects = {{10, "<< /Type /Pages /Kids [2 0 R] >>"}}},
       {.kids = "[3 0 R 10 0 R]", .objects = {{10, "<< /Type /Pages /Kids [] >>"}}}},
      {"page-tree node that is its own /Parent", {.pages = "/Parent 2 0 R"}, {}},
      {"three widgets that are their own /Parent",
       {.catalog = "/AcroForm << /Fields [10 0 R 11 0 R 12 0 R] >>",
        .page = "/Annots [10 0 R 11 0 R 12 0 R]",
        .objects = {{10, "<< " + kWidget + " /T (a) /Parent 10 0 R >>"},
                    {11, "<< " + kWidget + " /T (b) /Parent 11 0 R >>"},
                    {12, "<< " + kWidget + " /T (c) /Parent 12 0 R >>"}}},
       {.catalog = "/AcroForm << /Fields [10 0 R 11 0 R 12 0 R] >>",
        .page = "/Annots [10 0 R 11 0 R 12 0 R]",
        .objects = {{10, "<< " + kWidget + " /T (a) >>"},
                    {11, "<< " + kWidget + " /T (b) >>"},
                    {12, "<< " + kWidget + " /T (c) >>"}}}},
      {"form field among its own kids",
       {.catalog = "/AcroForm << /Fields [10 0 R] >>",
        .page = "/Annots [11 0 R]",
        .objects = {{10, "<< /T (a) /FT /Tx /Kids [10 0 R 11 0 R] >>"},
                    {11, "<< " + kWidget + " /T (b) /Parent 10 0 R >>"}}},
       {.catalog = "/AcroForm << /Fields [10 0 R] >>",
        .page = "/Annots [11 0 R]",
        .objects = {{10, "<< /T (a) /FT /Tx /Kids [11 0 R] >>"},
                    {11, "<< " + kWidget + " /T (b) /Parent 10 0 R >>"}}}},
      {"name tree whose leaf names its root",
       {.catalog = "/Names << /EmbeddedFiles 10 0 R >>",
        .objects = {{10, "<< /Kids [11 0 R] >>"},
                    {11, "<< /Kids [10 0 R] /Names [(a) << /Type /Filespec /F (a) >>] >>"}}},
       {.catalog = "/Names << /EmbeddedFiles 10 0 R >>",
        .objects = {{10, "<< /Kids [11 0 R] >>"},
                    {11, "<< /Names [(a) << /Type /Filespec /F (a) >>] >>"}}}},
      {"JavaScript name tree node among its own kids",
       {.catalog = "/Names << /JavaScript 10 0 R >>",
        .objects = {{10, "<< /Kids [10 0 R] /Names [(a) << /S /JavaScript /JS () >>] >>"}}},
       {.catalog = "/Names << /JavaScript 10 0 R >>",
        .objects = {{10, "<< /Names [(a) << /S /JavaScript /JS () >>] >>"}}}},
      {"action /Next chain that loops",
       {.catalog = "/OpenAction 10 0 R",
        .objects = {{10, "<< /S /GoTo /D [3 0 R /Fit] /Next 11 0 R >>"},
                    {11, "<< /S /GoTo /D [3 0 R /Fit] /Next [10 0 R 11 0 R] >>"}}},
       {.catalog = "/OpenAction 10 0 R",
        .objects = {{10, "<< /S /GoTo /D [3 0 R /Fit] /Next 11 0 R >>"},
                    {11, "<< /S /GoTo /D [3 0 R /Fit] >>"}}}},
      {"outline item that is its own sibling and child",
       {.catalog = "/Outlines 10 0 R",
        .objects = {{10, "<< /First 11 0 R >>"},
                    {11, "<< /Title (a) /Parent 10 0 R /First 11 0 R /Next 11 0 R >>"}}},
       {.catalog = "/Outlines 10 0 R",
        .objects = {{10, "<< /First 11 0 R >>"}, {11, "<< /Title (a) /Parent 10 0 R >>"}}}},
      {"structure element among its own descendants",
       {.catalog = "/StructTreeRoot 10 0 R /MarkInfo << /Marked true >>",
        .objects = {{10, "<< /Type /StructTreeRoot /K 11 0 R >>"},
                    {11, "<< /Type /StructElem /S /Document /P 10 0 R /K [12 0 R] >>"},
                    {12, "<< /Type /StructElem /S /Sect /P 11 0 R /K [11 0 R 10 0 R] >>"}}},
       {.catalog = "/StructTreeRoot 10 0 R /MarkInfo << /Marked true >>",
        .objects = {{10, "<< /Type /StructTreeRoot /K 11 0 R >>"},
                    {11, "<< /Type /StructElem /S /Document /P 10 0 R /K [12 0 R] >>"},
                    {12, "<< /Type /StructElem /S /Sect /P 11 0 R /K [] >>"}}}},
      {"structure /K array inside itself",
       {.catalog = "/StructTreeRoot 10 0 R /MarkInfo << /Marked true >>",
        .objects = {{10, "<< /Type /StructTreeRoot /K 11 0 R >>"},
                    {11, "[12 0 R 11 0 R]"},
                    {12, "<< /Type /StructElem /S /Document /P 10 0 R >>"}}},
       {.catalog = "/StructTreeRoot 10 0 R /MarkInfo << /Marked true >>",
        .objects = {{10, "<< /Type /StructTreeRoot /K 11 0 R >>"},
                    {11, "[12 0 R]"},
                    {12, "<< /Type /StructElem /S /Document /P 10 0 R >>"}}}},
      {"parent tree whose kid names its root",
       {.catalog = "/StructTreeRoot 10 0 R /MarkInfo << /Marked true >>",
        .page = "/Annots [13 0 R]",
        .objects = {{10, "<< /Type /StructTreeRoot /K 12 0 R /ParentTree 11 0 R >>"},
                    {11, "<< /Kids [14 0 R] >>"},
                    {14, "<< /Kids [11 0 R] /Nums [0 12 0 R] >>"},
                    {12, "<< /Type /StructElem /S /Link /P 10 0 R /Pg 3 0 R >>"},
                    {13, "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] /StructParent 0 >>"}}},
       {.catalog = "/StructTreeRoot 10 0 R /MarkInfo << /Marked true >>",
        .page = "/Annots [13 0 R]",
        .objects = {{10, "<< /Type /StructTreeRoot /K 12 0 R /ParentTree 11 0 R >>"},
                    {11, "<< /Kids [14 0 R] >>"},
                    {14, "<< /Nums [0 12 0 R] >>"},
                    {12, "<< /Type /StructElem /S /Link /P 10 0 R /Pg 3 0 R >>"},
                    {13, "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] /StructParent 0 >>"}}}},
      {"role map that maps a type back onto itself",
       {.catalog = "/StructTreeRoot 10 0 R /MarkInfo << /Marked true >>",
        .objects = {{10, "<< /Type /StructTreeRoot /K 11 0 R /RoleMap << /A /B /B /A >> >>"},
                    {11, "<< /Type /StructElem /S /A /P 10 0 R >>"}}},
       {.catalog = "/StructTreeRoot 10 0 R /MarkInfo << /Marked true >>",
        .objects = {{10, "<< /Type /StructTreeRoot /K 11 0 R /RoleMap << /A /B >> >>"},
                    {11, "<< /Type /StructElem /S /A /P 10 0 R >>"}}},
       "STRUCT-TREE-ROLE-MAP-CYCLE-001",
       {ValidationProfile::PdfA1a, ValidationProfile::PdfA2a, ValidationProfile::PdfA3a,
        ValidationProfile::PdfUa1}},
      {"/Contents array inside itself",
       {.page = "/Contents 10 0 R", .objects = {{10, "[5 0 R 10 0 R]"}}},
       {.page = "/Contents 10 0 R", .objects = {{10, "[5 0 R]"}}}},
      {"form XObject that paints itself",
       {.page = "/Resources << /XObject << /X 10 0 R >> >>",
        .objects = {{10, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 5 "
                         "/Resources << /XObject << /X 10 0 R >> >> >>\nstream\n/X Do\nendstream"}},
        .content = "/X Do"},
       {.page = "/Resources << /XObject << /X 10 0 R >> >>",
        .objects = {{10, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 3 "
                         "/Resources << /XObject << /X 10 0 R >> >> >>\nstream\nq Q\nendstream"}},
        .content = "/X Do"}},
      {"Indexed colour space that is its own base",
       {.page = "/Resources << /ColorSpace << /C 10 0 R >> >>",
        .objects = {{10, "[/Indexed 10 0 R 0 <00>]"}},
        .content = "/C cs 0 sc"},
       {.page = "/Resources << /ColorSpace << /C 10 0 R >> >>",
        .objects = {{10, "[/Indexed 99 0 R 0 <00>]"}},
        .content = "/C cs 0 sc"}},
      {"colour-space names that name each other",
       {.page = "/Resources << /ColorSpace << /A /B /B /A >> >>", .content = "/A cs 0 sc"},
       {.page = "/Resources << /ColorSpace << /B /C >> >>", .content = "/A cs 0 sc"}},
      {"reference chain that leads back into itself",
       {.page = "/Resources 10 0 R", .objects = {{10, "11 0 R"}, {11, "10 0 R"}}},
       {.page = "/Resources 10 0 R", .objects = {{10, "11 0 R"}, {11, "<< >>"}}},
       {},
       {},
       PdfObjectId{10, 0}},
  };
  // The chain case has no value: /Resources goes 10 → 11 → 10, so object 10 is the one met again
  // and becomes cycle_at.
  return all;
}

// For each case, profile and limit set, validates the control exhaustively, the shape exhaustively
// and the shape lazily, then compares.
TEST(ReferenceCycles, ANodeMetAgainAddsNothing) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string shape = document(c.shape);
    const std::string control = document(c.control);
    for (const ValidationProfile profile : kAllValidationProfiles) {
      SCOPED_TRACE(std::string(as_str(profile)));
      // Runs under both the default SafetyLimits and unlimited_limits(), so agreement with the
      // control cannot come from a limit stopping the walk early.
      for (const SafetyLimits& limits : {SafetyLimits{}, unlimited_limits()}) {
        const auto expected = validation::validate_bytes_with_mode(control, profile, limits,
                                                                   ValidationMode::Exhaustive);
        // The control must succeed; otherwise its report is not a baseline.
        ASSERT_TRUE(expected) << expected.error().message();
        const auto report = validation::validate_bytes_with_mode(shape, profile, limits,
                                                                 ValidationMode::Exhaustive);
        const auto lazy = validation::validate_bytes_lazy(shape, profile, limits);
        // A chain without a value makes exhaustive validation fail as a whole, so there is no
        // report to compare with the control.
        if (c.cycle_at) {
          ASSERT_FALSE(report);
          // Checks that the error wraps a PdfError before dereferencing it below.
          ASSERT_NE(report.error().pdf_error(), nullptr);
          const PdfError& error = *report.error().pdf_error();
          ASSERT_EQ(error.kind(), PdfError::Kind::ReferenceCycle) << error.message();
          // The cycle error names the object met again: {10, 0} for the chain 10 → 11 → 10.
          EXPECT_EQ(std::get<PdfError::ReferenceCycle>(error.fields()).object, c.cycle_at);
          EXPECT_EQ(report.error().kind(), ValidationErrorKind::Parser) << "no limit lifts it";
          // The yes/no answer stops at its first failure, which may come before the cycle.
          if (lazy) {
            EXPECT_FALSE(lazy->is_compliant);
          } else {
            EXPECT_EQ(lazy.error().pdf_error()->kind(), PdfError::Kind::ReferenceCycle);
          }
          // Skips the report comparison; the shape produced no report.
          continue;
        }
        ASSERT_TRUE(report) << report.error().message();
        auto wanted = failures_of(*expected);
        auto found = failures_of(*report);
        // Where the cycle is forbidden, one failure of the added rule must appear and is removed
        // before comparing. Matching on the rule text followed by ":" ties it to the end of the
        // id, since failures_of joins id and message with ": ". Only one entry is removed, so a
        // second copy would still fail the comparison.
        if (std::ranges::find(c.added_under, profile) != c.added_under.end()) {
          const auto added = std::ranges::find_if(found, [&](const std::string& failure) {
            return failure.find(c.added_rule + ":") != std::string::npos;
          });
          ASSERT_NE(added, found.end()) << c.added_rule;
          found.erase(added);
        }
        // Exact equality, duplicates included, so revisiting a node must not repeat any finding.
        EXPECT_EQ(found, wanted);
        ASSERT_TRUE(lazy) << lazy.error().message();
        // The lazy yes/no answer for the shape must equal the control's compliance.
        EXPECT_EQ(lazy->is_compliant, expected->is_compliant);
      }
    }
  }
}

}  // namespace
}  // namespace vorn
