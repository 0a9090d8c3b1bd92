// The checks of a recorded font's dictionary: /Type, /BaseFont, the /FirstChar, /LastChar and
// /Widths of the simple fonts that need them, and the kinds of its embedded font files.

#include <algorithm>
#include <array>

#include "base/utf8.hpp"
#include "fonts/font_dictionaries.hpp"
#include "fonts/font_inspection.hpp"

namespace vorn::font_embedding {
namespace {

using platform::PdfDictionary;

// The standard fonts: a Type 1 font of these names needs no /Widths.
constexpr std::array<std::string_view, 14> kStandard14 = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

}  // namespace

// Each finding is appended to its own list in `findings`. The only early return besides errors is
// a font without a descriptor, which ends the checks after /Widths.
PdfResult<void> Scanner::inspect_font_dictionary(const PdfDictionary& font,
                                                 std::optional<PdfObjectId> object_id,
                                                 std::string_view description,
                                                 std::string_view subtype) {
  // Every finding of this font carries its object id and reads "{description} {detail}".
  const auto add = [&](std::vector<RuleFailure>& list, std::string_view detail) {
    list.push_back(font_failure(object_id, description, detail));
  };
  const auto type = resolved_name(document, font, "Type", limits);
  if (!type) return std::unexpected(type.error());
  // A missing or non-name /Type reads as none, which differs from "Font" and is reported like a
  // wrong name.
  if (*type != "Font")
    add(findings.invalid_types, "has a missing or invalid /Type instead of /Font");

  const auto base_font = resolved_name(document, font, "BaseFont", limits);
  if (!base_font) return std::unexpected(base_font.error());
  // A Type 3 font without /BaseFont raises no finding here; any other recorded subtype does.
  if (subtype != "Type3" && !*base_font)
    add(findings.invalid_base_fonts, "has a missing or invalid /BaseFont");

  // The name must match one of the fourteen exactly. A subset name such as "ABCDEF+Helvetica" is
  // not standard and still needs /Widths.
  const bool standard =
      *base_font && std::ranges::find(kStandard14, **base_font) != kStandard14.end();
  // TrueType and Type 3 fonts always need /Widths, and Type 1 and MMType1 need it unless standard.
  // Type0 and the CIDFont subtypes are never checked here.
  const bool widths_apply = subtype == "TrueType" || subtype == "Type3" ||
                            ((subtype == "Type1" || subtype == "MMType1") && !standard);
  if (widths_apply) {
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    // A /FirstChar that is a real or does not resolve reads as none and gets the same finding as
    // an absent one.
    if (const auto* value = font.find("FirstChar")) {
      auto read = resolved_integer(document, *value, limits);
      if (!read) return std::unexpected(read.error());
      first = *read;
    }
    if (const auto* value = font.find("LastChar")) {
      auto read = resolved_integer(document, *value, limits);
      if (!read) return std::unexpected(read.error());
      last = *read;
    }
    if (!first) add(findings.invalid_first_chars, "has a missing or invalid /FirstChar");
    if (!last) add(findings.invalid_last_chars, "has a missing or invalid /LastChar");
    const auto widths = resolved_array(document, font, limits);
    if (!widths) return std::unexpected(widths.error());
    bool widths_match = false;
    std::int64_t difference = 0;
    std::int64_t count = 0;
    // For example, /FirstChar 32 and /LastChar 126 give 94 + 1 = 95 widths. With 10 and 5 the
    // count is -4, which never matches. When the subtraction or the addition overflows, the result
    // is a mismatch instead of a wrapped count.
    if (first && last && *widths != nullptr &&
        !__builtin_sub_overflow(*last, *first, &difference) &&
        !__builtin_add_overflow(difference, std::int64_t{1}, &count)) {
      widths_match = count >= 0 && static_cast<std::uint64_t>(count) == (*widths)->size();
    }
    if (!widths_match) {
      add(findings.invalid_widths,
          "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1");
    }
  }

  const auto descriptor = font_descriptor_dictionary(document, font, limits);
  if (!descriptor) return std::unexpected(descriptor.error());
  // Without a descriptor dictionary there is no font file whose kind could be checked.
  if (*descriptor == nullptr) return {};
  const auto file_subtype = invalid_embedded_font_subtype(document, **descriptor, limits);
  if (!file_subtype) return std::unexpected(file_subtype.error());
  if (*file_subtype) {
    const auto detail =
        "uses unsupported embedded font subtype /" + utf8::lossy_utf8(**file_subtype);
    add(findings.invalid_font_file_subtypes, detail);
    // An OpenType font file goes only to the first list; every other unsupported kind goes to both
    // lists.
    if (**file_subtype != "OpenType") add(findings.invalid_font_file_subtypes_pdfa2, detail);
  }
  return {};
}

}  // namespace vorn::font_embedding
