/*
 * Gathers document-level facts from a loaded reader document: encryption state and permissions,
 * sorted trailer keys and the trailer /ID, Info text, the catalog's /Metadata stream shape, output
 * intents with their ICC profile headers, and font counts. Most functions follow references with
 * the `max_reference_depth` of `SafetyLimits` and pass resolution errors up through `PdfResult`.
 * An absent or wrongly typed value does not fail; it leaves the matching flags false or the
 * optional empty. The functions share no state and can be called in any order.
 */
#include "document/summary.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "document/catalog.hpp"
#include "document/model_text.hpp"
#include "document/object_resolution.hpp"
#include "document/page_tree.hpp"

namespace vorn::model {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

namespace {

// Whether the value stored under `key` is, as written, the name `name`.
bool has_direct_name(const PdfDictionary& dictionary, std::string_view key, std::string_view name) {
  // References are not followed, so a /Type that points to the name /Font gives false.
  const PdfObject* value = dictionary.find(key);
  const std::string* bytes = value != nullptr ? value->as_name() : nullptr;
  return bytes != nullptr && *bytes == name;
}

// An explicit null /Encrypt counts the same as a missing one.
const PdfObject* trailer_encrypt(const ReaderDocument& document) {
  const PdfObject* encrypt = document.trailer().find("Encrypt");
  return encrypt != nullptr && !encrypt->is_null() ? encrypt : nullptr;
}

// One Info key and the rule for turning its value into text.
struct InfoKey {
  std::string_view name;
  // Title to Producer: a trailing NUL is dropped and other kinds of values are shown in their
  // text form. The dates and /Trapped keep their text whole and take strings only.
  bool descriptive;
};

// Entries are read in this order, and each value is stored under its key's name.
constexpr std::array<InfoKey, 9> kInfoKeys{{
    {"Title", true},
    {"Author", true},
    {"Subject", true},
    {"Keywords", true},
    {"Creator", true},
    {"Producer", true},
    {"CreationDate", false},
    {"ModDate", false},
    {"Trapped", false},
}};

// The text of one Info value; nothing for a value that gives no entry.
std::optional<std::string> object_text(const PdfObject& value, const InfoKey& key) {
  if (value.is_null()) return std::nullopt;
  if (const std::string* bytes = value.as_string()) {
    std::string text = decode_pdf_text_string(*bytes);
    // Only one trailing NUL goes: "Report\0" becomes "Report", and "A\0\0" becomes "A\0".
    if (key.descriptive && !text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  // A date or /Trapped given as a name, number or other non-string yields no entry.
  if (!key.descriptive) return std::nullopt;
  return object_text_form(value);
}

}  // namespace

// Nothing for a direct object; only an indirect reference carries an id.
std::optional<PdfObjectId> reference_id(const PdfObject& object) { return object.as_reference(); }

EncryptionStatus encryption_status(const ReaderDocument& document) {
  // The first flag comes from the trailer alone; the second says whether the reader set up
  // decryption, so the two can disagree.
  return EncryptionStatus{trailer_encrypt(document) != nullptr, document.decryption().has_value()};
}

std::optional<std::uint64_t> encryption_permissions(const ReaderDocument& document) {
  const PdfObject* encrypt = document.trailer().find("Encrypt");
  // /P is taken from the dictionary the trailer reference points to, looked up directly without
  // depth-limited resolution. A direct /Encrypt dictionary is not read here and falls through to
  // the reader's decryption permissions.
  if (const auto id = encrypt != nullptr ? encrypt->as_reference() : std::nullopt) {
    const PdfObject* target = document.find(*id);
    const PdfDictionary* dictionary = target != nullptr ? target->as_dictionary() : nullptr;
    const PdfObject* permissions = dictionary != nullptr ? dictionary->find("P") : nullptr;
    if (const auto bits = permissions != nullptr ? permissions->as_integer() : std::nullopt) {
      // A negative /P, such as -4, becomes 2^64 - 4 after the conversion, keeping its bit pattern.
      return static_cast<std::uint64_t>(*bits);
    }
  }
  if (const auto& decryption = document.decryption())
    return static_cast<std::uint64_t>(decryption->permissions);
  return std::nullopt;
}

std::optional<PdfObjectId> encryption_dictionary_object(const ReaderDocument& document) {
  const PdfObject* encrypt = document.trailer().find("Encrypt");
  // The trailer reference wins over the id the reader recorded for decryption.
  if (const auto id = encrypt != nullptr ? encrypt->as_reference() : std::nullopt) return id;
  if (const auto& decryption = document.decryption()) return decryption->encryption_dictionary;
  return std::nullopt;
}

std::vector<std::string> trailer_keys(const ReaderDocument& document) {
  std::vector<std::string> keys;
  keys.reserve(document.trailer().size());
  // Keys are converted to UTF-8 lossily before sorting, so the order is byte order of the
  // converted text, not file order.
  for (const auto& entry : document.trailer().entries())
    keys.push_back(utf8::lossy_utf8(entry.key));
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::optional<std::vector<std::string>> extract_trailer_id(const ReaderDocument& document) {
  const PdfObject* id = document.trailer().find("ID");
  const platform::PdfArray* array = id != nullptr ? id->as_array() : nullptr;
  // Accepted only as an array of exactly two strings; any other shape gives nothing.
  if (array == nullptr || array->size() != 2) return std::nullopt;
  const std::string* first = (*array)[0].as_string();
  const std::string* second = (*array)[1].as_string();
  if (first == nullptr || second == nullptr) return std::nullopt;
  return std::vector<std::string>{*first, *second};
}

PdfResult<InfoExtraction> extract_info(const ReaderDocument& document, const SafetyLimits& limits) {
  InfoExtraction result;
  const PdfObject* info = document.trailer().find("Info");
  // No /Info gives an empty result with no object id.
  if (info == nullptr) return result;
  result.object_id = reference_id(*info);
  const auto dictionary =
      object_resolution::resolve_dictionary(document, *info, limits.max_reference_depth);
  if (!dictionary) return std::unexpected(dictionary.error());
  // A non-dictionary /Info keeps its object id but contributes no values.
  if (*dictionary == nullptr) return result;
  for (const auto& key : kInfoKeys) {
    const PdfObject* value = (*dictionary)->find(key.name);
    if (value == nullptr) continue;
    // Any failure to resolve one value only drops that value.
    const PdfObject* target =
        object_resolution::tolerant(document, *value, limits.max_reference_depth);
    if (target == nullptr) continue;
    if (auto text = object_text(*target, key))
      result.info.values.emplace(std::string(key.name), std::move(*text));
  }
  return result;
}

PdfResult<CatalogMetadataStream> inspect_catalog_metadata(const ReaderDocument& document,
                                                          const PdfDictionary* catalog,
                                                          const SafetyLimits& limits) {
  CatalogMetadataStream facts;
  const PdfObject* metadata = catalog != nullptr ? catalog->find("Metadata") : nullptr;
  if (metadata == nullptr) return facts;
  // Set before resolution, so a reference to a non-stream reports present but not a stream.
  facts.present = true;
  const auto resolved =
      object_resolution::resolve_stream(document, *metadata, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  const platform::PdfStream* stream = *resolved;
  if (stream == nullptr) return facts;
  facts.is_stream = true;
  // Both names must be written directly in the stream dictionary.
  facts.type_is_metadata = has_direct_name(stream->dictionary, "Type", "Metadata");
  facts.subtype_is_xml = has_direct_name(stream->dictionary, "Subtype", "XML");
  facts.has_filter = object_resolution::contains_key(stream->dictionary, "Filter");
  return facts;
}

PdfResult<OutputIntentSummary> inspect_output_intent(const ReaderDocument& document,
                                                     const PdfObject& element,
                                                     const SafetyLimits& limits) {
  const auto depth = limits.max_reference_depth;
  OutputIntentSummary entry;
  entry.object_id = reference_id(element);
  const auto resolved =
      object_resolution::resolve_as(document, element, depth, object_resolution::dictionary_based);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfDictionary* dictionary = *resolved;
  if (dictionary == nullptr) return entry;
  entry.is_dictionary_based = true;

  if (const PdfObject* subtype = dictionary->find("S")) {
    entry.subtype_present = true;
    // Unlike /Type elsewhere in this file, /S is followed through references to find the name.
    const auto name = object_resolution::resolve_as(document, *subtype, depth, &PdfObject::as_name);
    if (!name) return std::unexpected(name.error());
    if (*name != nullptr) entry.subtype = signature(**name);
  }

  entry.dest_output_profile_ref_present =
      object_resolution::contains_key(*dictionary, "DestOutputProfileRef");

  const PdfObject* profile = dictionary->find("DestOutputProfile");
  if (profile == nullptr) return entry;
  entry.dest_output_profile_present = true;
  entry.dest_output_profile_id = reference_id(*profile);
  const auto target = object_resolution::resolve_stream(document, *profile, depth);
  if (!target) return std::unexpected(target.error());
  const platform::PdfStream* stream = *target;
  if (stream == nullptr) return entry;
  entry.dest_output_profile_is_stream = true;

  // Decoding is capped at `max_decoded_stream_size`; hitting the cap is a hard `icc_decode_limit`
  // error, while any other failure falls back to hexadecimal decoding.
  auto decoded = document.decode_stream(*stream, limits.max_decoded_stream_size);
  if (decoded) {
    entry.dest_output_profile_header = IccHeader::parse(std::string_view(*decoded));
    return entry;
  }
  if (decoded.error().is_size_limit())
    return std::unexpected(PdfError::icc_decode_limit(decoded.error().text()));
  // The reader could not decode the profile: our own hexadecimal decoder gets a try.
  const auto fallback = decode_ascii_hex_stream(*stream, limits.max_decoded_stream_size);
  // A decoded string gives the header; a hexadecimal failure records that message; any other
  // outcome keeps the reader's own error text.
  if (const auto* bytes = std::get_if<std::string>(&fallback)) {
    entry.dest_output_profile_header = IccHeader::parse(std::string_view(*bytes));
  } else if (const auto* failure = std::get_if<AsciiHexFailure>(&fallback)) {
    entry.dest_output_profile_decode_error =
        fmt::format("could not decode ICC output profile stream: {}", failure->message);
  } else {
    entry.dest_output_profile_decode_error =
        fmt::format("could not decode ICC output profile stream: {}", decoded.error().text());
  }
  return entry;
}

PdfResult<OutputIntentsSummary> extract_output_intents(const ReaderDocument& document,
                                                       const PdfDictionary* catalog,
                                                       const SafetyLimits& limits) {
  OutputIntentsSummary summary;
  const PdfObject* intents = catalog != nullptr ? catalog->find("OutputIntents") : nullptr;
  if (intents == nullptr) return summary;
  summary.present = true;
  const auto resolved =
      object_resolution::resolve_array(document, *intents, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  const platform::PdfArray* array = *resolved;
  if (array == nullptr) return summary;
  summary.is_array = true;
  summary.entries.reserve(array->size());
  for (const PdfObject& element : *array) {
    auto entry = inspect_output_intent(document, element, limits);
    // One failing element fails the whole summary, dropping entries already read.
    if (!entry) return std::unexpected(entry.error());
    summary.entries.push_back(std::move(*entry));
  }
  return summary;
}

// Presence of the key is enough; its value is not checked.
bool font_is_embedded(const PdfDictionary& descriptor) {
  return descriptor.contains("FontFile") || descriptor.contains("FontFile2") ||
         descriptor.contains("FontFile3");
}

PdfResult<FontSummary> summarize_fonts(const ReaderDocument& document, const SafetyLimits& limits) {
  FontSummary fonts;
  // Candidates are the objects the reader's survey links to /Font, so pages and resource
  // dictionaries appear too.
  for (const PdfObjectId id : document.survey().naming("Font")) {
    // Each candidate is let go as soon as it is counted (a page names /Font in its resources).
    const platform::ObjectTable::Scope counted(document.objects());
    const PdfObject* object = document.find(id);
    const PdfDictionary* dictionary =
        object != nullptr ? object_resolution::dictionary_based(*object) : nullptr;
    // Only dictionaries whose /Type is written directly as /Font are counted in the total.
    if (dictionary == nullptr || !has_direct_name(*dictionary, "Type", "Font")) continue;
    ++fonts.total;
    const PdfObject* descriptor = dictionary->find("FontDescriptor");
    if (descriptor == nullptr) continue;
    const auto descriptor_dictionary =
        object_resolution::resolve_dictionary(document, *descriptor, limits.max_reference_depth);
    // A descriptor that fails to resolve fails the whole count; one that resolves to a
    // non-dictionary still leaves the font in the total but not among the embedded.
    if (!descriptor_dictionary) return std::unexpected(descriptor_dictionary.error());
    if (*descriptor_dictionary != nullptr && font_is_embedded(**descriptor_dictionary))
      ++fonts.embedded;
  }
  return fonts;
}

}  // namespace vorn::model
