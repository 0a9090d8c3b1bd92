#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "document/error.hpp"
#include "platform/xml.hpp"

// Turning packet bytes into text, and keeping hostile XML away from the parser.
namespace vorn::metadata {

// Detects the encoding of a packet and decodes it, repairing what it cannot read. Never fails.
std::string decode_xml(std::string_view bytes);
// The same text without a copy where none is needed: a view of `bytes` (a UTF-8 mark skipped)
// when they are well-formed UTF-8 already, else a view of `storage`, which receives the text.
std::string_view decode_xml_view(std::string_view bytes, std::string& storage);

// Four-byte units; a unit that is not a scalar value, and a partial unit at the end, become
// U+FFFD.
std::string decode_utf32(std::string_view bytes, bool big_endian);

// Two-byte units; an odd last byte and every unpaired surrogate become U+FFFD.
std::string decode_utf16_lossy(std::string_view bytes, bool big_endian);

// Keeps structurally complete multi-byte sequences and reads every stray byte as Windows-1252.
std::string repair_latin1_utf8(std::string_view bytes);

// Appends the Windows-1252 character of `byte` as UTF-8; the five unassigned bytes give a space.
void push_cp1252_as_utf8(std::string& out, std::uint8_t byte);

// A numeric character reference "&#" + 1-5 decimal digits + ";" or "&#x" + 1-4 hexadecimal
// digits + ";" starting at `start` (the "&"): its value and its length in bytes.
struct CharacterReference {
  std::uint32_t value = 0;
  std::size_t length = 0;
};
std::optional<CharacterReference> numeric_character_reference(std::string_view text,
                                                              std::size_t start);

// A control character that XML forbids: below 0x20 except TAB, LF and CR, or 0x7F.
bool is_xmp_ascii_control(std::uint32_t value);

// Replaces forbidden control characters, raw or written as numeric character references, by
// one space each.
void repair_xml_controls(std::string& text);

// A trial parse with the bounded options; only tells whether the control repair must run.
bool xmp_xml_parses(std::string_view text);

}  // namespace vorn::metadata

namespace vorn::xml_safety {

// The nesting bound of every XML document read (XMP packets, XFA forms).
inline constexpr std::size_t kMaxXmlDepth = 128;
inline constexpr std::size_t kMaxXmlNodes = 100000;

// Where `delimiter` next occurs at or after `from`.
std::optional<std::size_t> find_xml_delimiter(std::string_view text, std::size_t from,
                                              std::string_view delimiter);

// The ">" that ends a tag whose name starts at `from`, skipping quoted values.
std::optional<std::size_t> find_xml_tag_end(std::string_view text, std::size_t from);

// The error of nesting beyond `max_depth` (kind `Bound`), the same wherever it is found.
platform::xml::XmlError depth_error(std::size_t max_depth);

// The error that ends a validation when XML it reads (`where`: "the XMP packet", "an XFA
// stream") passes one of the bounds above, which hold under every limit: `BoundExceeded`
// "{quantity} in {where} exceed the limit of {n} (internal ceiling)". What lies beyond the bound
// was never read, so the XML is no more known to be malformed than well-formed.
PdfError ceiling_error(const platform::xml::XmlBound& bound, std::string_view where);

// A scan of the raw text before any parse: refuses declarations other than comments, CDATA
// sections and processing instructions (`DocumentType`), unterminated markup (`Malformed`), and
// nesting beyond `max_depth` (`Bound`).
std::expected<void, platform::xml::XmlError> preflight_xml_depth(std::string_view text,
                                                                 std::size_t max_depth);

// The parser options shared by the XMP and XFA readers.
platform::xml::ParseOptions bounded_parsing_options();

// Checks that no element of the parsed tree lies deeper than `max_depth`.
std::expected<void, platform::xml::XmlError> validate_xml_depth(const platform::xml::XmlTree& tree,
                                                                std::size_t max_depth);

}  // namespace vorn::xml_safety
