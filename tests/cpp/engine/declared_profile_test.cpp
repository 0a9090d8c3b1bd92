/*
 * Tests validation::declared_profile, which turns the XMP PDF/A or PDF/UA identification of a
 * PdfDocument into a ValidationProfile or a ValidationError. The helpers build XMP with one schema
 * flagged present and its raw part and conformance strings. The cases fix the accepted spellings
 * and the exact detail of each bad declaration. They also check that an XMP parse error takes
 * precedence, and which documents count as having no declaration at all.
 */
#include "engine/declared_profile.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using P = ValidationProfile;
using Strings = std::vector<std::string>;

// The lists hold raw values as read; passing none or several exercises the count checks.
XmpMetadata pdfa(Strings parts, Strings conformances) {
  XmpMetadata xmp;
  xmp.pdfa_identification_present = true;
  xmp.pdfa_parts = std::move(parts);
  xmp.pdfa_conformances = std::move(conformances);
  return xmp;
}

// Sets only the PDF/UA flag and parts; PDF/UA carries no conformance value here.
XmpMetadata pdfua(Strings parts) {
  XmpMetadata xmp;
  xmp.pdfua_identification_present = true;
  xmp.pdfua_parts = std::move(parts);
  return xmp;
}

// Only xmp is set; the document's other fields keep their defaults.
PdfDocument with_xmp(XmpMetadata xmp) {
  PdfDocument document;
  document.xmp = std::move(xmp);
  return document;
}

// Part values are read as integers, so "01", "+2" and "+01" map like "1" and "2"; conformance
// letters must be upper case, as the invalid cases show.
TEST(DeclaredProfile, SupportedDeclarations) {
  const std::pair<XmpMetadata, P> cases[] = {
      {pdfa({"1"}, {"B"}), P::PdfA1b},  {pdfa({"1"}, {"A"}), P::PdfA1a},
      {pdfa({"2"}, {"B"}), P::PdfA2b},  {pdfa({"2"}, {"A"}), P::PdfA2a},
      {pdfa({"2"}, {"U"}), P::PdfA2u},  {pdfa({"3"}, {"B"}), P::PdfA3b},
      {pdfa({"3"}, {"A"}), P::PdfA3a},  {pdfa({"3"}, {"U"}), P::PdfA3u},
      {pdfua({"1"}), P::PdfUa1},        {pdfa({"01"}, {"B"}), P::PdfA1b},
      {pdfa({"+2"}, {"U"}), P::PdfA2u}, {pdfua({"+01"}), P::PdfUa1},
  };
  for (const auto& [xmp, profile] : cases) {
    const auto declared = validation::declared_profile(with_xmp(xmp));
    ASSERT_TRUE(declared.has_value()) << declared.error().message();
    EXPECT_EQ(*declared, profile);
  }
}

TEST(DeclaredProfile, InvalidDeclarations) {
  XmpMetadata both = pdfa({"1"}, {"B"});
  both.pdfua_identification_present = true;
  both.pdfua_parts = {"1"};
  // Both schemas make the declaration invalid whatever values they carry.
  XmpMetadata both_unusable = pdfa({}, {"b", "c"});
  both_unusable.pdfua_identification_present = true;
  both_unusable.pdfua_parts = {"2", "x"};
  // Details quote offending values in escaped form, such as a newline written as \n, and show
  // conformance as Some("…") or None. 2147483648, one above the largest 32-bit signed integer, is
  // rejected as not an integer, while -4 parses and is then unsupported.
  const std::pair<XmpMetadata, std::string_view> cases[] = {
      {both, "both PDF/A and PDF/UA identification schemas are present"},
      {both_unusable, "both PDF/A and PDF/UA identification schemas are present"},
      {pdfa({}, {"B"}), "expected exactly one pdfaid:part value, found []"},
      {pdfa({"1", "2"}, {"B"}), "expected exactly one pdfaid:part value, found [\"1\", \"2\"]"},
      {pdfa({"2.0"}, {"B"}), "pdfaid:part value \"2.0\" is not an integer"},
      {pdfa({" 1"}, {"B"}), "pdfaid:part value \" 1\" is not an integer"},
      {pdfa({"\"1\"\n"}, {"B"}), "pdfaid:part value \"\\\"1\\\"\\n\" is not an integer"},
      {pdfa({"1"}, {"A", "B"}),
       "expected at most one pdfaid:conformance value, found [\"A\", \"B\"]"},
      {pdfa({"1"}, {"U"}),
       "pdfaid:part 1 and pdfaid:conformance Some(\"U\") do not identify a supported PDF/A "
       "profile"},
      {pdfa({"2"}, {"b"}),
       "pdfaid:part 2 and pdfaid:conformance Some(\"b\") do not identify a supported PDF/A "
       "profile"},
      {pdfa({"2"}, {"BB"}),
       "pdfaid:part 2 and pdfaid:conformance Some(\"BB\") do not identify a supported PDF/A "
       "profile"},
      {pdfa({"2"}, {}),
       "pdfaid:part 2 and pdfaid:conformance None do not identify a supported PDF/A profile"},
      {pdfa({"-4"}, {"B"}),
       "pdfaid:part -4 and pdfaid:conformance Some(\"B\") do not identify a supported PDF/A "
       "profile"},
      {pdfa({"4"}, {"B"}),
       "pdfaid:part 4 and pdfaid:conformance Some(\"B\") do not identify a supported PDF/A "
       "profile"},
      {pdfua({}), "expected exactly one pdfuaid:part value, found []"},
      {pdfua({"1", "1"}), "expected exactly one pdfuaid:part value, found [\"1\", \"1\"]"},
      {pdfua({"one"}), "pdfuaid:part value \"one\" is not an integer"},
      {pdfua({"2"}), "pdfuaid:part 2 does not identify a supported PDF/UA profile"},
      {pdfua({"2147483648"}), "pdfuaid:part value \"2147483648\" is not an integer"},
  };
  // Every case must be an InvalidProfileDeclaration whose detail is exactly the reason text.
  for (const auto& [xmp, reason] : cases) {
    const auto declared = validation::declared_profile(with_xmp(xmp));
    ASSERT_FALSE(declared.has_value()) << reason;
    EXPECT_EQ(declared.error().variant(), ValidationError::Kind::InvalidProfileDeclaration);
    EXPECT_EQ(declared.error().detail(), reason);
  }
}

// A parse error makes the declaration invalid, with the parse message in full, even when the
// parsed values would identify PDF/A-1b.
TEST(DeclaredProfile, ParseErrorWinsOverEverythingElse) {
  PdfDocument document = with_xmp(pdfa({"1"}, {"B"}));
  document.xmp_parse_error = "bad packet";
  const auto declared = validation::declared_profile(document);
  ASSERT_FALSE(declared.has_value());
  EXPECT_EQ(declared.error().variant(), ValidationError::Kind::InvalidProfileDeclaration);
  EXPECT_EQ(declared.error().message(),
            "document has an invalid validation profile declaration: XMP metadata could not be "
            "parsed: bad packet");

  // With xmp reset, the parse error alone still gives an invalid declaration rather than a missing
  // one.
  document.xmp.reset();
  EXPECT_EQ(validation::declared_profile(document).error().variant(),
            ValidationError::Kind::InvalidProfileDeclaration);
}

// No XMP, empty XMP, and values without the schema flag all count as no declaration.
TEST(DeclaredProfile, MissingDeclaration) {
  XmpMetadata parts_without_schema;  // values alone do not make a declaration
  parts_without_schema.pdfa_parts = {"1"};
  parts_without_schema.pdfa_conformances = {"B"};
  for (const PdfDocument& document :
       {PdfDocument{}, with_xmp(XmpMetadata{}), with_xmp(parts_without_schema)}) {
    const auto declared = validation::declared_profile(document);
    ASSERT_FALSE(declared.has_value());
    EXPECT_EQ(declared.error().variant(), ValidationError::Kind::MissingProfileDeclaration);
  }
}

}  // namespace
}  // namespace vorn
