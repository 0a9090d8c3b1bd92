#pragma once

// What the load reads from the input's own text beside qpdf: where the header stands, the
// version it names, and a reference written as the whole value of an object.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/object_id.hpp"

namespace vorn::platform::input_text {

// Where qpdf finds the header: the first "%PDF-" in the first 1024 bytes.
std::optional<std::size_t> header_position(std::string_view bytes);

// qpdf looks for "startxref" within this many bytes of the end of its input.
inline constexpr std::size_t kStartxrefWindow = 1054;

// The input as the load hands it to qpdf: all of it, unless no "startxref" stands within its last
// `kStartxrefWindow` bytes while one stands before its last "%%EOF": then the input up to the end
// of that "%%EOF"'s line, so that qpdf finds the table the file names however much data follows
// the end of the file (which the syntax inspection reports, whatever its length). A prefix of
// `bytes`: positions in it are positions in the input.
std::string_view loaded_input(std::string_view bytes);

// The version text after "%PDF-" at `header` (at most 32 regular bytes, as UTF-8 with
// replacement); empty without a header.
std::string version_text(std::string_view bytes, std::optional<std::size_t> header);

// A written reference as the whole value of the indirect object at `offset`:
// "n g obj m h R endobj". qpdf reads such an object as the integer m (with a warning), so the
// reference is read from the input itself, within a short window: objects whose text overlaps
// are not rescanned without end.
std::optional<PdfObjectId> written_reference(std::string_view input, std::uint64_t offset);

}  // namespace vorn::platform::input_text
